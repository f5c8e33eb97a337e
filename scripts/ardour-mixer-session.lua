-- Run by Ardour's Lua session tool (scripts/ardour-mixer.sh): makes a
-- session on the dummy backend in which one stereo track plays a file
-- through Dav's LV2 bundle into the master bus.
-- Arguments: FOLDER NAME INPUT FRAMES RATE FREQ_HZ AMOUNT_DB
io.stdout:setvbuf("no")
-- The folder of this script, where its helper is.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local folder, name, input = arg[1], arg[2], arg[3]
local frames, rate, freq, amount = tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6]), tonumber(arg[7])
local dir = folder .. "/" .. name

assert(AudioEngine:set_backend("None (Dummy)", "", ""))
assert(create_session(dir, name, rate), "cannot create the session")
local track = Session:new_audio_track(2, 2, nil, 1, "Dav", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local dav = ARDOUR.LuaAPI.new_plugin(Session, "urn:dav:air-exciter", ARDOUR.PluginType.LV2, "")
assert(not dav:isnil(), "Ardour does not find Dav's LV2 bundle")
assert(track:add_processor_by_index(dav, 0, nil, true), "cannot add Dav")
assert(ARDOUR.LuaAPI.set_processor_param(dav, 0, freq))
assert(ARDOUR.LuaAPI.set_processor_param(dav, 1, amount))
local master = Session:master_out():input()
for c = 0, 1 do
  local port, other = track:output():audio(c), master:audio(c):name()
  if not port:connected_to(other) then track:output():connect(port, other, nil) end
end
Session:save_state("", false, false, false, false, false)
close_session()

local file = dofile(here .. "../tests/realhost/ardour-place-input.lua")(dir, name, input, frames, rate)
print("session " .. file)
os.exit(0)
