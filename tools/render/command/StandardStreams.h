// Standard input, output and error as a well-behaved tool treats them: a
// closed one never lends its number to a file the tool opens, and output
// that did not reach standard output is an error, as in coreutils.
#pragma once

#include <string>

// Opens /dev/null on each of descriptors 0 to 2 that is closed, for the
// opposite of its use (0 write-only, 1 and 2 read-only): the number is taken,
// so no output file gets it and receives what was meant for the terminal,
// and a use of it still fails. Call first in main, before anything opens a
// file. False, with the reason on stderr where that is open, when /dev/null
// cannot be opened.
bool occupyClosedStandardStreams();

// Flushes and closes standard output. A failed write or close is reported
// on stderr and makes a status of 0 into 1; `status` otherwise. A failed
// write to stderr changes nothing: there is nowhere left to say so.
int closeStandardOutput(int status);

// Says `text` on stderr at once, in its place among the lines the tool
// prints on stdout.
void say(const std::string& text);
