#include "ExitGuard.h"

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace vantor::client {

namespace {

std::atomic<bool> g_armed{false};

void OnExit(int status, void*) {
    if (!g_armed.load()) {
        return;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(status);
}

}  // namespace

ExitGuard::ExitGuard() {
    // The handler stays registered for the process's life (there is no way to take one back);
    // later guards only arm it again, at the first one's place in the exit order.
    static const bool registered = ::on_exit(&OnExit, nullptr) == 0;
    g_armed = registered;
}

ExitGuard::~ExitGuard() {
    g_armed = false;
}

}  // namespace vantor::client
