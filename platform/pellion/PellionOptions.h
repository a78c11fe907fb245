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
//
// Passwords are never taken from the command line: every local user can read it.
// Thread: plain functions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/ipc/PellionRequest.h"

namespace pellion {

struct PellionOptions {
    enum class Mode { kHelp, kVersion, kWindow, kHeadless };
    Mode mode = Mode::kHelp;
    uint64_t client = 0;                     // window mode
    int language = 1;                        // window mode: the client's language index
    vantor::client::PellionRequest request;  // headless (password not yet filled in)
};

// false with *error (a line for the user) on a bad command line.
bool ParsePellionOptions(const std::vector<std::string>& args, PellionOptions* out,
                         std::string* error);

const char* PellionUsage();

}  // namespace pellion
