// dav-render's command line: the options (Options.h) checked together and
// made into the settings of every render, and the one thing they ask for:
// render one file (RenderOne.h), a batch (RenderBatch.h) or the demo
// (RenderDemo.h), list the parameters or the presets, or print versions.
#pragma once

// Returns the exit status: 0 success, 1 a failure while working (a file,
// a value the plug-in or the tool refuses), 2 a malformed command line.
int runCommandLine(int argc, char** argv);
