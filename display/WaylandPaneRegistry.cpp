/*
 * Hands out handles for shared panes under one lock; a pane removed here is retired but lives on
 * until its last holder lets go.
 */
#include "WaylandPaneRegistry.h"

#include <mutex>
#include <unordered_map>

namespace lumeno {

namespace {

std::mutex g_lock;
std::unordered_map<LUMENO_HWND, std::shared_ptr<WaylandPane>> g_panes;  // guarded by g_lock
LUMENO_HWND g_next = 1;                                                 // guarded by g_lock

}  // namespace

LUMENO_HWND WaylandPaneRegistry::add(std::shared_ptr<WaylandPane> pane) {
    std::lock_guard<std::mutex> guard(g_lock);
    // The first handle is 2^62 + 1; removal does not give a number back.
    const LUMENO_HWND handle = kTag | g_next++;
    g_panes.emplace(handle, std::move(pane));
    return handle;
}

std::shared_ptr<WaylandPane> WaylandPaneRegistry::find(LUMENO_HWND window) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto it = g_panes.find(window);
    return it == g_panes.end() ? nullptr : it->second;
}

void WaylandPaneRegistry::remove(LUMENO_HWND window) {
    std::shared_ptr<WaylandPane> pane;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        auto it = g_panes.find(window);
        if (it == g_panes.end()) {
            return;
        }
        pane = std::move(it->second);
        g_panes.erase(it);
    }
    // Called after g_lock is released: retire() takes the pane's own mutex, and waiting for it
    // must not hold up lookups of other panes.
    pane->retire();
}

}  // namespace lumeno
