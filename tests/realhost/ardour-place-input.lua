-- Puts a stereo file (or one of CHANNELS channels) on the one track of a
-- session that Ardour's Lua session tool made and closed: the session files
-- are edited directly, as this Lua has no file import. The file goes into
-- the session folder and the session file names it, as a source per
-- channel, a region without fades in the track's playlist, and the session
-- range.
-- Used by tests/realhost/ardour-session.lua and scripts/ardour-mixer-session.lua:
--   dofile(folder .. "ardour-place-input.lua")(dir, name, input, frames, rate [, channels])
return function(dir, name, input, frames, rate, channels)
  channels = channels or 2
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
  local sources, regionSources = "", ""
  for c = 0, channels - 1 do
    local id = 900001 + c
    sources = sources .. '<Source name="input.wav" type="audio" flags="" id="' .. id .. '" channel="' .. c
      .. '" origin=""/>'
    regionSources = regionSources .. ' source-' .. c .. '="' .. id .. '" master-source-' .. c .. '="' .. id .. '"'
  end
  put("<Sources/>", '<Sources>' .. sources .. '</Sources>')
  put("(<Playlist [^>]*)/>", '%1><Region name="input" start="a0" length="' .. length .. '@a0"'
    .. ' sync-position="a0" type="audio" id="900010" muted="0" opaque="1" locked="0"'
    .. ' whole-file="0" envelope-active="0" default-fade-in="0" default-fade-out="0"'
    .. ' fade-in-active="0" fade-out-active="0" scale-amplitude="1" channels="' .. channels .. '"'
    .. regionSources .. '/>'
    .. '</Playlist>')
  put("<Locations/>", '<Locations><Location id="900020" name="session" start="a0" end="' .. length
    .. '" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>')
  f = assert(io.open(file, "wb"))
  f:write(xml)
  f:close()
  return file
end
