// Every signal whose default action ends the program, except SIGPIPE and
// SIGXFSZ (below), first removes the files not yet complete, then ends the
// program by that same signal, so that whoever waits for it sees which.
//
// Those sent from outside (hang-up, interrupt, quit, terminate, the user
// and real-time signals, the timers, the CPU time limit, power failure,
// I/O possible, bad system call, trap, abort sent with kill, and the rest
// of that kind) are taken by a thread of their own with every other thread
// blocking them, not by a handler: the cleanup then runs as ordinary code,
// takes the lock on pending files (AtomicFile) and so never meets one half
// made or half renamed, and no read or write elsewhere is cut short by
// EINTR.
//
// Faults a thread brings on itself (a bad address, a bus error, a division
// by zero, an illegal instruction, abort()) cannot wait for another thread:
// a handler on the faulting thread removes the files by a list it reads
// without a lock, passes the fault on to any handler installed before it
// (the sanitizers' reports), and ends the program. A thread that is making
// a file meanwhile gets a moment (at most about 100 ms) to note its name
// first; a fault on that very thread, between the file appearing and its
// name being noted, leaves that one file.
#pragma once

// Call first in main, before any other thread starts: threads inherit the
// blocking from the thread that starts them. A signal ignored when the
// program starts (nohup) stays ignored. SIGPIPE and SIGXFSZ are ignored, so
// that a reader gone or a file-size limit fails the write, which is then
// reported and its temporary file removed. Throws std::system_error when
// the thread cannot start or a handler cannot be installed.
void takeStopSignals();
