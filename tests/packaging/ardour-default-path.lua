-- Run by Ardour's Lua session tool with no plug-in path set.
--   path:         prints the folders Ardour searches for Linux VST 2.x
--                 plug-ins by default, one a line;
--   list FOLDER:  makes a session on the dummy backend in FOLDER and prints
--                 the Linux VST 2.x and VST 3 plug-ins Ardour knows, as
--                 "vst NAME ID PATH" and "vst3 NAME ID PATH" (a VST 3
--                 plug-in's path is its module's, inside the bundle).
io.stdout:setvbuf("no")
local mode = arg[1]
if mode == "path" then
  for folder in string.gmatch(ARDOUR.config():get_plugin_path_lxvst(), "[^:]+") do
    print(folder)
  end
elseif mode == "list" then
  assert(AudioEngine:set_backend("None (Dummy)", "", ""))
  assert(create_session(arg[2] .. "/session", "session", 48000), "cannot create a session")
  for p in ARDOUR.LuaAPI.list_plugins():iter() do
    if p.type == ARDOUR.PluginType.LXVST then print("vst", p.name, p.unique_id, p.path) end
    if p.type == ARDOUR.PluginType.VST3 then print("vst3", p.name, p.unique_id, p.path) end
  end
else
  error("mode: path or list")
end
-- Closing a session crashes Ardour 7.3 on its way out; all is printed by now.
os.exit(0)
