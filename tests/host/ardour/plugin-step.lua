-- Steps on the session's "In" track, one after the other, then save:
--   insert FORMAT ID        insert the plug-in (VST3 or LV2) first on the track
--   set LABEL=VALUE ...     set parameters through the host's own controls
--   preset NAME             load a preset through the host's preset interface
--   show                    nothing (the session is only reopened)
--   instrument URI          insert an LV2 instrument right after the plug-in
--   strict-io on|off        set the track's Strict I/O
--   midi-pin                connect the plug-in's MIDI output pin (see below)
-- Afterwards every "check LABEL=VALUE" argument is compared with the value the host's control
-- shows, "check MIDI out" asks that the host sees the plug-in's MIDI output, and "check MIDI
-- reaches the instrument" that the processor after the plug-in gets a MIDI stream on its MIDI
-- input; a mismatch fails the script.
--   ardour7-lua plugin-step.lua SESSION_DIR NAME STEP ARGS... [STEP ARGS...]...
-- (each Ardour start costs seconds, so a check runs what it can in one start).
local dir, name = arg[1], arg[2]
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session (dir, name)
assert (s, "could not load the session")
local track = s:route_by_name ("In")
assert (not track:isnil (), "no track")

local function ours ()
	local proc = track:nth_plugin (0)
	assert (not proc:isnil (), "no plug-in on the track")
	return proc:to_insert ()
end

local function control (label)
	local insert = ours ()
	local plugin = insert:plugin (0)
	for j = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_is_input (j) and plugin:parameter_is_control (j) and plugin:parameter_label (j) == label then
			return insert:to_automatable ():automation_control (Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, j), false)
		end
	end
	error ("no control labelled " .. label)
end

local steps = { insert = true, set = true, preset = true, show = true, instrument = true,
	["strict-io"] = true, ["midi-pin"] = true }
local runs, checks = {}, {}
for i = 3, #arg do
	if steps[arg[i]] then
		runs[#runs + 1] = { step = arg[i], rest = {} }
	elseif arg[i]:sub (1, 6) == "check " then
		checks[#checks + 1] = arg[i]
	else
		assert (#runs > 0, "no step before " .. arg[i])
		table.insert (runs[#runs].rest, arg[i])
	end
end

for _, run in ipairs (runs) do
	local step, rest = run.step, run.rest
	if step == "insert" then
		local kind = rest[1] == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
		local proc = ARDOUR.LuaAPI.new_plugin (s, rest[2], kind, "")
		assert (not proc:isnil (), "the host could not make the plug-in " .. rest[2])
		assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "could not insert the plug-in")
	elseif step == "set" then
		for _, a in ipairs (rest) do
			local label, value = a:match ("^(.-)=(.*)$")
			if label then
				control (label):set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
			end
		end
	elseif step == "instrument" then
		local proc = ARDOUR.LuaAPI.new_plugin (s, rest[1], ARDOUR.PluginType.LV2, "")
		assert (not proc:isnil (), "the host could not make the instrument " .. rest[1])
		assert (track:add_processor_by_index (proc, 1, nil, true) == 0, "could not insert the instrument")
	elseif step == "strict-io" then
		track:set_strict_io (rest[1] == "on")
		assert (track:strict_io () == (rest[1] == "on"), "the track's Strict I/O did not change")
	elseif step == "midi-pin" then
		-- With Strict I/O (Ardour's default for new tracks) a plug-in gets only the track's own
		-- streams, two audio, and its MIDI output is dropped: a user adds a MIDI output in the
		-- plug-in's pin dialog and connects the plug-in's MIDI pin to it, as this step does. (In the
		-- same start of Ardour as switching Strict I/O on, Ardour 7.3 aborts: it registers the
		-- track's MIDI output port a second time.)
		local midi = ARDOUR.DataType ("midi")
		local outs = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
		outs:set (midi, 1)
		assert (track:customize_plugin_insert (track:nth_plugin (0), 1, outs, ARDOUR.ChanCount (midi, 0)),
			"the host refused a MIDI output for the plug-in")
		local insert = ours ()
		local map = insert:output_map (0)
		map:set (midi, 0, 0)
		insert:set_output_map (0, map)
	elseif step == "preset" then
		local plugin = ours ():plugin (0)
		local preset = plugin:preset_by_label (rest[1])
		assert (preset ~= nil and preset.valid, "the host lists no preset named " .. rest[1])
		assert (plugin:load_preset (preset), "the host could not load " .. rest[1])
	end
	-- The plug-in applies a program on its own message thread; give it a moment.
	ARDOUR.LuaAPI.usleep (400000)
end

local failed = false
for _, a in ipairs (checks) do
	if a == "check MIDI out" then
		local outs = ours ():plugin (0):get_info ().n_outputs
		if outs:n_midi () < 1 then
			print ("ardour-check: the host sees no MIDI output on the plug-in")
			failed = true
		end
	end
	if a == "check MIDI reaches the instrument" then
		local instrument = track:nth_plugin (1)
		assert (not instrument:isnil (), "no instrument after the plug-in")
		local insert = instrument:to_insert ()
		local midi = ARDOUR.DataType ("midi")
		-- The plug-in's MIDI pin feeds the track's first MIDI stream, and the instrument reads it.
		if ours ():output_map (0):get (midi, 0) ~= 0 or insert:input_map (0):get (midi, 0) ~= 0 then
			print (string.format ("ardour-check: the plug-in's MIDI does not reach %s (the plug-in sends %d MIDI streams on)",
				instrument:name (), ours ():output_streams ():n_midi ()))
			failed = true
		end
	end
	local label, value = a:match ("^check (.-)=(.*)$")
	if label then
		local shown = control (label):get_value ()
		local expected = tonumber (value)
		if math.abs (shown - expected) > 1e-3 * math.max (1, math.abs (expected)) then
			print (string.format ("ardour-check: the host shows %s = %g, expected %g", label, shown, expected))
			failed = true
		end
	end
end

s:save_state ("", false, false, false, false, false)
close_session ()
if failed then os.exit (1) end
