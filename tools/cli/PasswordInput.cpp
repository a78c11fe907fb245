#include "PasswordInput.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vantor::cli {

namespace {

// false when the line does not fit; an input without any line is an empty password.
bool FirstLine(std::FILE* in, std::string* password) {
    password->clear();
    for (int c = std::fgetc(in); c != EOF && c != '\n'; c = std::fgetc(in)) {
        if (password->size() >= kPasswordLineMax) {
            return false;
        }
        password->push_back(static_cast<char>(c));
    }
    if (!password->empty() && password->back() == '\r') {
        password->pop_back();
    }
    return true;
}

bool Prompt(std::FILE* in, std::string* password) {
    const int fd = ::fileno(in);
    termios saved{};
    const bool have_tty = ::tcgetattr(fd, &saved) == 0;
    if (have_tty) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    std::fputs("Password: ", stderr);
    std::fflush(stderr);
    const bool ok = FirstLine(in, password);
    if (have_tty) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
    }
    std::fputs("\n", stderr);
    return ok;
}

}  // namespace

bool ReadCliPassword(const std::string& file, std::FILE* in, std::string* password,
                     std::string* error) {
    if (!file.empty() && file != "-") {
        std::FILE* f = std::fopen(file.c_str(), "re");
        if (f == nullptr) {
            *error = "cannot read the password file " + file + ": " + std::strerror(errno);
            return false;
        }
        const bool ok = FirstLine(f, password);
        std::fclose(f);
        if (!ok) {
            *error = "the first line of " + file + " is longer than " +
                     std::to_string(kPasswordLineMax) + " bytes";
        }
        return ok;
    }
    if (const char* env = file.empty() ? std::getenv("VANTOR_PASSWORD") : nullptr; env) {
        if (std::strlen(env) > kPasswordLineMax) {
            *error =
                "VANTOR_PASSWORD is longer than " + std::to_string(kPasswordLineMax) + " bytes";
            return false;
        }
        *password = env;
        return true;
    }
    const bool ok =
        (file.empty() && ::isatty(::fileno(in))) ? Prompt(in, password) : FirstLine(in, password);
    if (!ok) {
        *error = "the password on standard input is longer than " +
                 std::to_string(kPasswordLineMax) + " bytes";
    }
    return ok;
}

}  // namespace vantor::cli
