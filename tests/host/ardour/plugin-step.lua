-- One step on the session's "In" track, then save:
--   insert FORMAT ID        insert the plug-in (VST3 or LV2) first on the track
--   set LABEL=VALUE ...     set parameters through the host's own controls
--   preset NAME             load a preset through the host's preset interface
--   show                    nothing (the session is only reopened)
-- Afterwards every "check LABEL=VALUE" argument is compared with the value the host's control
-- shows, and "check MIDI out" asks that the host sees the plug-in's MIDI output; a mismatch
-- fails the script.
--   ardour7-lua plugin-step.lua SESSION_DIR NAME STEP ARGS...
local dir, name, step = arg[1], arg[2], arg[3]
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

local rest = {}
for i = 4, #arg do rest[#rest + 1] = arg[i] end

if step == "insert" then
	local kind = rest[1] == "VST3" and ARDOUR.PluginType.VST3 or ARDOUR.PluginType.LV2
	local proc = ARDOUR.LuaAPI.new_plugin (s, rest[2], kind, "")
	assert (not proc:isnil (), "the host could not make the plug-in " .. rest[2])
	assert (track:add_processor_by_index (proc, 0, nil, true) == 0, "could not insert the plug-in")
elseif step == "set" then
	for _, a in ipairs (rest) do
		local label, value = a:match ("^(.-)=(.*)$")
		if label and a:sub (1, 6) ~= "check " then
			control (label):set_value (tonumber (value), PBD.GroupControlDisposition.NoGroup)
		end
	end
elseif step == "preset" then
	local plugin = ours ():plugin (0)
	local preset = plugin:preset_by_label (rest[1])
	assert (preset ~= nil and preset.valid, "the host lists no preset named " .. rest[1])
	assert (plugin:load_preset (preset), "the host could not load " .. rest[1])
end

-- The plug-in applies a program on its own message thread; give it a moment.
ARDOUR.LuaAPI.usleep (400000)

local failed = false
for _, a in ipairs (rest) do
	if a == "check MIDI out" then
		local outs = ours ():plugin (0):get_info ().n_outputs
		if outs:n_midi () < 1 then
			print ("ardour-check: the host sees no MIDI output on the plug-in")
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
