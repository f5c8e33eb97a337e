// The signals that end dav-render from outside: hang-up, interrupt, quit,
// terminate, the two user signals, the three timers, the CPU time limit and
// power failure. Each removes the files not yet complete, then ends the
// program by that same signal, so that whoever waits for it sees which.
//
// They are taken by a thread of their own with every other thread blocking
// them, not by a handler: the cleanup then runs as ordinary code, takes the
// lock on pending files (AtomicFile) and so never meets one half made or
// half renamed, and no read or write elsewhere is cut short by EINTR.
#pragma once

// Call first in main, before any other thread starts: threads inherit the
// blocking from the thread that starts them. A signal ignored when the
// program starts (nohup) stays ignored. SIGPIPE and SIGXFSZ are ignored, so
// that a reader gone or a file-size limit fails the write, which is then
// reported and its temporary file removed. Throws std::system_error when
// the thread cannot start.
void takeStopSignals();
