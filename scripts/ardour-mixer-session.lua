-- Run by Ardour's Lua session tool (scripts/ardour-mixer.sh): makes a
-- session on the dummy backend in which one stereo track plays a file
-- through Dav's LV2 bundle into the master bus.
-- Arguments: FOLDER NAME INPUT FRAMES RATE FREQ_HZ AMOUNT_DB
io.stdout:setvbuf("no")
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

-- This Lua has no file import: the file goes into the session folder and the
-- session file names it, as a source per channel, a region in the track's
-- playlist, and the session range.
local from = assert(io.open(input, "rb"))
local data = from:read("a")
from:close()
local to = assert(io.open(dir .. "/interchange/" .. name .. "/audiofiles/input.wav", "wb"))
to:write(data)
to:close()
local clocksPerFrame = 282240000 // rate
assert(clocksPerFrame * rate == 282240000, "no whole number of superclock ticks per frame")
local length = "a" .. frames * clocksPerFrame
local file = dir .. "/" .. name .. ".ardour"
local f = assert(io.open(file, "rb"))
local xml = f:read("a")
f:close()
local function put(pattern, replacement)
  local count
  xml, count = xml:gsub(pattern, replacement, 1)
  assert(count == 1, "the session file has no " .. pattern)
end
put("<Sources/>", '<Sources>'
  .. '<Source name="input.wav" type="audio" flags="" id="900001" channel="0" origin=""/>'
  .. '<Source name="input.wav" type="audio" flags="" id="900002" channel="1" origin=""/>'
  .. '</Sources>')
put("(<Playlist [^>]*)/>", '%1><Region name="input" start="a0" length="' .. length .. '@a0"'
  .. ' sync-position="a0" type="audio" id="900010" muted="0" opaque="1" locked="0"'
  .. ' whole-file="0" envelope-active="0" default-fade-in="0" default-fade-out="0"'
  .. ' fade-in-active="0" fade-out-active="0" scale-amplitude="1" channels="2"'
  .. ' source-0="900001" source-1="900002" master-source-0="900001" master-source-1="900002"/>'
  .. '</Playlist>')
put("<Locations/>", '<Locations><Location id="900020" name="session" start="a0" end="' .. length
  .. '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>')
f = assert(io.open(file, "wb"))
f:write(xml)
f:close()
print("session " .. file)
os.exit(0)
