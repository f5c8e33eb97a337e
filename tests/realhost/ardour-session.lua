-- Run by Ardour's Lua session tool on its dummy backend: makes a session in
-- which one stereo track plays a file through one plug-in into the master
-- bus, saves it, closes it, loads it again and exports the master bus with
-- an export preset. A mono file plays on a mono track into a mono master
-- bus, so that no panner touches what the plug-in wrote; the plug-in must
-- leave the track as wide as it was.
-- Arguments: FOLDER NAME INPUT FRAMES RATE BLOCK TYPE PLUGIN FREQ AMOUNT PRESET OUTPUT [OPTION...]
--   TYPE is LXVST, LV2 or VST3, PLUGIN the plug-in's name or URI; FREQ and
--   AMOUNT are Ardour's values for its first two parameters; OUTPUT is the
--   exported file's path without .wav. Prints the block size it ran with.
--   Options:
--   bypass=FRAME, for Dav's LV2 bundle: prints the maker Ardour shows;
--     Ardour's own bypass must drive its lv2:enabled port (and leave the
--     plug-in running), and automation switches that port off at FRAME.
--   preset=NAME, for a VST 3 plug-in: prints "preset LABEL" for each of the
--     plug-in's own presets Ardour lists, in their order, chooses NAME before
--     the save and prints "chosen FREQ AMOUNT", the values Ardour then shows.
io.stdout:setvbuf("no")
-- The folder of this script, where its helper is.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local folder, name, input = arg[1], arg[2], arg[3]
local frames, rate, block = tonumber(arg[4]), tonumber(arg[5]), tonumber(arg[6])
local kind, plugin = arg[7], arg[8]
local freq, amount, preset, output = tonumber(arg[9]), tonumber(arg[10]), arg[11], arg[12]
local options = {}
for i = 13, #arg do
  local key, value = arg[i]:match("^(%w+)=(.*)$")
  assert(key, "not an option: " .. arg[i])
  options[key] = value
end
local bypassAt = tonumber(options.bypass)
local dir = folder .. "/" .. name
-- The input's channels, from its format chunk, first in a WAV as sox writes it.
local channels
do
  local f = assert(io.open(input, "rb"))
  local header = f:read(24)
  f:close()
  assert(header and header:sub(13, 16) == "fmt ", "no WAV format chunk first in " .. input)
  channels = string.unpack("<I2", header, 23)
end

local backend = assert(AudioEngine:set_backend("None (Dummy)", "", ""))
-- Ardour runs the plug-in on silence in whole blocks before the export;
-- large blocks leave fewer amounts of silence to try when lining up.
backend:set_buffer_size(block)
assert(create_session(dir, name, rate), "cannot create the session")
local track = Session:new_audio_track(channels, channels, nil, 1, "Dav", ARDOUR.PresentationInfo.max_order,
                                      ARDOUR.TrackMode.Normal, true):front()
local processor = ARDOUR.LuaAPI.new_plugin(Session, plugin, ARDOUR.PluginType[kind], "")
assert(not processor:isnil(), "Ardour does not know the plug-in " .. plugin)
assert(track:add_processor_by_index(processor, 0, nil, true), "cannot add the plug-in")
-- A stereo plug-in on a mono track would widen it after the plug-in.
assert(processor:to_insert():output_streams():n_audio() == channels and track:n_outputs():n_audio() == channels,
  "the plug-in makes the track " .. track:n_outputs():n_audio() .. " channels wide, not " .. channels)
print("track of " .. channels .. " channels")
assert(ARDOUR.LuaAPI.set_processor_param(processor, 0, freq))
assert(ARDOUR.LuaAPI.set_processor_param(processor, 1, amount))
if options.preset then
  local plugin = processor:to_insert():plugin(0)
  -- This Lua lists no plug-in's presets; Ardour names a VST 3 plug-in's own
  -- by their index in its program list, from 0, and finds them by that URI.
  local index = 0
  while true do
    local listed = plugin:preset_by_uri(string.format("VST3-P:%s:%04d", plugin:unique_id(), index))
    if not listed then break end
    print("preset " .. listed.label)
    index = index + 1
  end
  local chosen = plugin:preset_by_label(options.preset)
  assert(chosen, "Ardour lists no preset " .. options.preset)
  local function shown() return ARDOUR.LuaAPI.get_processor_param(processor, 0), ARDOUR.LuaAPI.get_processor_param(processor, 1) end
  local freqBefore, amountBefore = shown()
  assert(plugin:load_preset(chosen), "Ardour cannot load the preset " .. options.preset)
  -- The plug-in reports the new values as it processes the program change,
  -- in the next block the engine runs.
  for _ = 1, 200 do
    local f, a = shown()
    if f ~= freqBefore or a ~= amountBefore then break end
    ARDOUR.LuaAPI.usleep(10000)
  end
  print(string.format("chosen %.9g %.9g", shown()))
end
-- The track hears its input whenever the transport stands (before the
-- export); unconnected, that is exact silence whatever the backend feeds.
for c = 0, channels - 1 do track:input():audio(c):disconnect_all() end
local master = Session:master_out():input()
while master:n_ports():n_audio() > channels do  -- its outputs follow
  assert(master:remove_port(master:nth(master:n_ports():n_audio() - 1), nil) == 0, "cannot narrow the master bus")
end
-- Ardour connects new tracks to the master bus from another thread, which
-- a save right away can miss.
for c = 0, channels - 1 do
  local port, other = track:output():audio(c), master:audio(c):name()
  if not port:connected_to(other) then track:output():connect(port, other, nil) end
  assert(port:connected_to(other), "cannot connect the track to the master bus")
end
Session:save_state("", false, false, false, false, false)
close_session()

local file = dofile(here .. "ardour-place-input.lua")(dir, name, input, frames, rate, channels)

assert(load_session(dir, name), "cannot load the session")
print("block " .. Session:get_block_size())
if bypassAt then
  local dav = Session:route_by_name("Dav"):nth_plugin(0)
  assert(not dav:isnil(), "the loaded session has no plug-in")
  print("maker " .. dav:to_insert():plugin(0):maker())
  local enabledPort = 6
  local control = dav:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, enabledPort), false)
  assert(not control:isnil(), "the enabled port has no control")
  -- What the bypass button in Ardour's mixer calls.
  dav:to_insert():enable(false)
  assert(control:get_value() == 0 and dav:active(), "Ardour's bypass does not drive the enabled port")
  dav:to_insert():enable(true)
  assert(control:get_value() == 1 and dav:active(), "Ardour's bypass does not drive the enabled port back")
  print("Ardour's bypass drives the enabled port")
  local points = control:alist()
  points:add(Temporal.timepos_t(0), 1, false, false)
  points:add(Temporal.timepos_t(bypassAt - 1), 1, false, false)
  points:add(Temporal.timepos_t(bypassAt), 0, false, false)
  control:set_automation_state(ARDOUR.AutoState.Play)
end
local export = Session:simple_export()
export:set_folder(output:match("^(.*)/"))
export:set_name(output:match("([^/]*)$"))
export:set_range(0, frames)
assert(export:set_preset(preset), "no export preset " .. preset)
assert(export:run_export(), "the export failed")
print("exported")
-- Closing the session after an export crashes Ardour 7.3 (double free), with
-- or without a plug-in; the file is complete by now.
io.stdout:flush()
os.exit(0)
