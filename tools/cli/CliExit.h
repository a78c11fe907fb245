// Exit codes of vantor-cli, so that scripts can tell why a connection failed.
#pragma once

namespace vantor::cli {

enum CliExit : int {
    kExitOk = 0,
    kExitFailed = 1,     // the device refused or did not answer a command; local errors
    kExitUsage = 2,      // bad command line
    kExitNotOnline = 3,  // the library reports the device not online (unknown or offline ID)
    kExitRefused = 4,    // the device refused the account (user name or password)
    kExitTimedOut = 5,   // no connection or no account answer within --timeout-ms
    kExitInvalidId = 6,  // the transport refused the device ID itself
};

}  // namespace vantor::cli
