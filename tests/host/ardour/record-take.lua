-- Makes a session with one stereo track holding a recorded take of about SECONDS (the dummy
-- backend records silence; the caller overwrites the take's files with the real input).
--   ardour7-lua record-take.lua SESSION_DIR NAME SECONDS
local dir, name, seconds = arg[1], arg[2], tonumber (arg[3])
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = create_session (dir, name, 48000)
assert (s, "could not create the session")
local track = s:new_audio_track (2, 2, nil, 1, "In", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
track:rec_enable_control ():set_value (1, PBD.GroupControlDisposition.NoGroup)
s:maybe_enable_record (false)
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (math.floor (seconds * 1e6))
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (500000)
s:disable_record (false, false)
s:save_state ("", false, false, false, false, false)
close_session ()
