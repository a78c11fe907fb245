// pellion: the record download program of the Vantor client.
#include <cstdio>
#include <string>
#include <vector>

#include "HeadlessDownload.h"
#include "PellionOptions.h"
#include "WindowMode.h"

int main(int argc, char** argv) {
    // Leaves out the program name, so the parser sees only the arguments. argc and argv themselves
    // stay unchanged for QApplication in window mode.
    std::vector<std::string> args(argv + 1, argv + argc);
    pellion::PellionOptions options;
    std::string error;
    if (!pellion::ParsePellionOptions(args, &options, &error)) {
        std::fprintf(stderr, "pellion: %s\n%s", error.c_str(), pellion::PellionUsage());
        return pellion::kExitUsage;
    }
    switch (options.mode) {
        case pellion::PellionOptions::Mode::kHelp:
            std::printf("%s", pellion::PellionUsage());
            return pellion::kExitOk;
        case pellion::PellionOptions::Mode::kVersion:
            std::printf("pellion %s\n", VANTOR_VERSION);
            return pellion::kExitOk;
        case pellion::PellionOptions::Mode::kHeadless:
            // The options are moved from here, which is fine because nothing reads them after this
            // return.
            return pellion::RunHeadlessDownload(std::move(options), stdin, stdout, stderr);
        case pellion::PellionOptions::Mode::kWindow:
            return pellion::RunWindowMode(options, argc, argv);
    }
    // Reached only if mode holds a value that no case above handles; such a value is treated as a
    // usage error.
    return pellion::kExitUsage;
}
