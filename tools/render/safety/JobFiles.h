// The files of one job as the command line names them: an input and the
// outputs made from it, which succeed or fail together.
#pragma once

#include <string>

struct JobFiles {
    std::string input, output, plot;  // "-" for standard input or output; an empty plot for none
};
