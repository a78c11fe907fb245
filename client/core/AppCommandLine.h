// The client's command line: --home, --auto-login, --help and --version.
//
// Thread: main thread, before the application object exists, so that --help and --version work
// without a display.
#pragma once

#include <QStringList>
#include <string>

namespace vantor::client {

struct AppCommandLine {
    enum class Action { kRun, kExit };

    std::string home;  // --home DIR, empty when not given
    bool auto_login = false;
    Action action = Action::kRun;
    int exit_code = 0;   // when action is kExit: 0 after --help/--version, 2 on a bad option
    std::string output;  // what to print before exiting (stdout for 0, stderr otherwise)

    // args[0] is the program name.
    static AppCommandLine Parse(const QStringList& args);

    // The help text, data folder rules included.
    static std::string HelpText();
};

}  // namespace vantor::client
