// dav-render's command line: parsing (CLI11), the checks made before any
// work, and the four things it does: render files, list the parameters,
// print versions, render the demo.
#pragma once

// Returns the exit status: 0 success, 1 a failure while working (a file,
// a value the plug-in or the tool refuses), 2 a malformed command line.
int runCommandLine(int argc, char** argv);
