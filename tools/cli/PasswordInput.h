// Where vantor-cli takes a device password from. Never from its command line: every user of the
// machine sees a process's arguments (ps, /proc/PID/cmdline).
//
// Thread: the main thread, before any connection.
#pragma once

#include <cstdio>
#include <string>

namespace vantor::cli {

inline constexpr size_t kPasswordLineMax = 256;

// In this order: the first line of file (a path, or "-" for standard input) when file is not
// empty; the environment variable VANTOR_PASSWORD; the first line of in when in is not a terminal
// (an empty input is an empty password); else a prompt on the terminal with echo off. The line
// end is not part of the password. false with error set when the file cannot be read or the
// line is longer than kPasswordLineMax.
bool ReadCliPassword(const std::string& file, std::FILE* in, std::string* password,
                     std::string* error);

}  // namespace vantor::cli
