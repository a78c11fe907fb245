// The download program with its window, serving one client (pellion --client HANDLE).
//
// Thread: the main thread runs the Qt event loop until the client closes the program or the
// user closes an idle window.
#pragma once

#include "PellionOptions.h"

namespace pellion {

inline constexpr int kExitAlreadyRunning = 3;

// argc/argv: for QApplication. Returns the exit code.
int RunWindowMode(const PellionOptions& options, int argc, char** argv);

}  // namespace pellion
