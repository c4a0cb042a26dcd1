// A request from outside to end the program: SIGTERM from a host program or a service manager,
// Ctrl+C in a terminal, the terminal closing. The windows then end one after the other, newest
// first, each the way its own way out ends it: a calibration in progress stops and the instrument
// is put back as it was found before the program exits. Open message boxes and the toolkit's own
// dialogs are answered with their escape button first. A second signal while that runs ends the
// process at once, as if nothing had been installed.
#pragma once

namespace azimbra {

// Installs the handlers for SIGINT, SIGTERM and SIGHUP, and ignores SIGPIPE (a host that stops
// reading the program's output must not kill it in the middle of a run). On the GUI thread, after
// InitGui. Does nothing on Windows.
void WatchTerminationSignals();

// What a signal does once it reaches the GUI thread; tests call it directly. On the GUI thread.
void RequestTermination(int signal);

// The signal that asked the program to end, 0 while none has; also one that arrived while the
// GUI thread was busy and has not reached it yet.
int TerminationSignal();

// Forgets a request once it has been carried out, so that the next signal asks again: for a
// process that runs several programs' lives, as a test program does.
void ClearTerminationRequest();

} // namespace azimbra
