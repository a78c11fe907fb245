// Runs the built vantor-cli with arguments and collects its exit status and output.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vantor::cli::test {

struct CliRun {
    int status = -1;
    std::string output;  // standard output and standard error, interleaved
};

// The tests name a password as "--password P" (no spaces in P); vantor-cli does not take one on
// its command line, so it goes into the environment variable instead. Standard input is empty
// unless the arguments redirect it: a run never waits for a password nobody types.
inline std::string PasswordToEnvironment(std::string args) {
    const std::string flag = "--password ";
    const size_t at = args.find(flag);
    if (at == std::string::npos || (at > 0 && args[at - 1] != ' ')) {
        return args;
    }
    size_t end = args.find(' ', at + flag.size());
    end = end == std::string::npos ? args.size() : end;
    const std::string pw = args.substr(at + flag.size(), end - at - flag.size());
    args.erase(at, end - at);
    return "VANTOR_PASSWORD='" + pw + "' " + std::string(VANTOR_CLI_PATH) + " " + args;
}

inline CliRun Cli(const std::string& args) {
    CliRun r;
    std::string cmd = PasswordToEnvironment(args);
    if (cmd == args) {
        cmd = std::string(VANTOR_CLI_PATH) + " " + args;
    }
    if (args.find('<') == std::string::npos) {
        cmd += " </dev/null";
    }
    cmd += " 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0) {
        r.output.append(buf, n);
    }
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

}  // namespace vantor::cli::test
