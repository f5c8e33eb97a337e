// dav-render: runs the Dav plug-in over audio files as a music host would.
#include <exception>
#include <iostream>

#include "tools/render/ToolError.h"
#include "tools/render/command/CommandLine.h"
#include "tools/render/command/StandardStreams.h"
#include "tools/render/safety/StopSignals.h"

int main(int argc, char** argv) {
    if (!occupyClosedStandardStreams()) return ToolError::kFailure;
    int status = 0;
    try {
        takeStopSignals();
        status = runCommandLine(argc, argv);
    } catch (const ToolError& e) {
        std::cerr << "dav-render: " << e.what() << '\n';
        status = e.status;
    } catch (const std::exception& e) {
        std::cerr << "dav-render: " << e.what() << '\n';
        status = ToolError::kFailure;
    }
    return closeStandardOutput(status);
}
