// vantor-cli's "onvif" commands: a camera of the open standards, found by WS-Discovery or named
// by address, through the ONVIF library.
//
//   vantor-cli onvif [--timeout-ms N] discover
//   vantor-cli onvif --host H [--port N] [--user U] [--password-file F] [--timeout-ms N]
//              [--profile TOKEN] info | profiles | snapshot FILE | ptz ACTION [ARG] |
//              imaging [brightness=N] [contrast=N] | events SECONDS
//
// Thread: the main thread; every call blocks for at most the time-out per request.
#pragma once

namespace vantor::cli {

// argv holds the words after "onvif". The process exit code (CliExit.h).
int RunOnvifCommand(int argc, char** argv);
extern const char kOnvifUsage[];

}  // namespace vantor::cli
