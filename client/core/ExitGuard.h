// Ends the process at once when something calls exit() while the program runs: Qt's X11
// platform plugin does when the connection to the display breaks (the X server ended under a
// user's session, or a test's Xvfb). exit() would run the destructors of static objects while
// the devices' and the player's threads still use them, and end in std::terminate (a thread
// left joinable) or a crash. Armed, an exit() goes straight to _exit with the same status,
// after stdout and stderr are flushed. What is on disk stays as the last save left it: every
// settings file is written whole and renamed into place, and a recording left open is
// repaired at the next start.
//
// The normal way out (the event loop returns) disarms it first, so the ordinary shutdown
// runs. It skips the static objects made before it was armed and runs those made after it
// first: arm it late, once the libraries are started.
//
// Thread: construct and destroy on the main thread; the exit may come from any thread. One
// object at a time.
#pragma once

namespace vantor::client {

class ExitGuard {
  public:
    ExitGuard();
    ~ExitGuard();
    ExitGuard(const ExitGuard&) = delete;
    ExitGuard& operator=(const ExitGuard&) = delete;
};

}  // namespace vantor::client
