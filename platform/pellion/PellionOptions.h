// The command line of the download program.
//
//   pellion --client HANDLE [--language N]
//                                    window mode: serve the client whose window endpoint is
//                                    HANDLE; requests come over the endpoint, never here
//   pellion --id ID --user USER --file NAME --out DIR [--host H --port P]
//           [--size BYTES] [--time SECONDS] [--nas --channel N [--part P]]
//                                    headless: one download, the written path on standard
//                                    output; the password from VANTOR_PASSWORD or the first
//                                    line of standard input
//   pellion ... --from T --to T [--format mp4|avi]   (with a download above, or --local FILE
//           instead of --id/--host/--user/--file)
//                                    headless clip export: the stretch from T to T (HH:MM:SS
//                                    into the recording, or YYYY-MM-DDTHH:MM:SS with --time)
//                                    as MP4 (default) or AVI with a JSON manifest beside it;
//                                    the clip's path on standard output
//
// Passwords are never taken from the command line: every local user can read it.
// Thread: plain functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ClipCutter.h"
#include "ClipTime.h"
#include "client/ipc/PellionRequest.h"

namespace pellion {

struct PellionOptions {
    enum class Mode { kHelp, kVersion, kWindow, kHeadless };
    Mode mode = Mode::kHelp;
    uint64_t client = 0;                     // window mode
    int language = 1;                        // window mode: the client's language index
    vantor::client::PellionRequest request;  // headless (password not yet filled in)
    // Headless clip export (--from/--to): the points, the format, and a local recording
    // (--local) instead of a device's.
    bool clip = false;
    ClipTime from;
    ClipTime to;
    ClipFormat format = ClipFormat::kMp4;
    std::string local_path;
};

// false with *error (a line for the user) on a bad command line.
bool ParsePellionOptions(const std::vector<std::string>& args, PellionOptions* out,
                         std::string* error);

const char* PellionUsage();

}  // namespace pellion
