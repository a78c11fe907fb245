/*
 * Routes X protocol errors to the trap registered for the failing connection. Constructing a trap
 * enters it in a process-wide table and destroying it removes it, while the handler stays
 * installed for good.
 */
#include "XErrorTrap.h"

#include <unordered_map>

#include "platform/sync/LockGuard.h"

namespace lumeno {

namespace {

using Handler = int (*)(Display*, XErrorEvent*);

// A function-local static is built at first use, so traps may be created before this file's own
// globals are initialised.
vantor::CriticalLock& tableLock() {
    static vantor::CriticalLock lock;
    return lock;
}

// Guarded by tableLock().
std::unordered_map<Display*, XErrorTrap*>& table() {
    static std::unordered_map<Display*, XErrorTrap*> map;
    return map;
}
Handler g_previous = nullptr;  // guarded by tableLock()
bool g_installed = false;      // guarded by tableLock()

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display) {
    vantor::LockGuard guard(tableLock());
    if (!g_installed) {
        g_previous = XSetErrorHandler(&XErrorTrap::onError);
        g_installed = true;
    }
    table()[display_] = this;
}

XErrorTrap::~XErrorTrap() {
    vantor::LockGuard guard(tableLock());
    table().erase(display_);
}

int XErrorTrap::onError(Display* display, XErrorEvent* event) {
    Handler previous = nullptr;
    {
        vantor::LockGuard guard(tableLock());
        auto it = table().find(display);
        if (it != table().end()) {
            // The code is stored before the count rises, so whoever sees the new count also finds
            // its code.
            it->second->lastCode_.store(event->error_code);
            it->second->count_.fetch_add(1);
            return 0;
        }
        previous = g_previous;
    }
    // Called after the lock is released, so a foreign handler does not run under tableLock().
    return previous ? previous(display, event) : 0;
}

}  // namespace lumeno
