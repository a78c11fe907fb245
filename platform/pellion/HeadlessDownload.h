// The download program without a window: one download for scripts and tests.
//
// Thread: the main thread; it blocks until the download ends. SIGINT and SIGTERM cancel it
// (the partial file is removed).
#pragma once

#include <cstdio>

#include "PellionOptions.h"

namespace pellion {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// Fills in the password (VANTOR_PASSWORD, else the first line of in), downloads, prints the
// written path to out or a message to err. Returns the exit code.
// A clip (options.clip) is exported instead (ClipExport); a local file needs no password.
int RunHeadlessDownload(PellionOptions options, std::FILE* in, std::FILE* out, std::FILE* err);

// The clip export alone, password already filled in, libraries initialised for a device.
int RunHeadlessClip(const PellionOptions& options, std::FILE* out, std::FILE* err);

}  // namespace pellion
