// The process-wide table of registered Wayland panes, by window handle. Handles carry a tag
// bit no X window id has, so one LUMENO_HWND type names windows of either server.
// Thread: any (one lock); a pane found stays alive while the caller holds it.
#pragma once

#include <memory>

#include "WaylandPane.h"
#include "lumeno.h"

namespace lumeno {

class WaylandPaneRegistry {
  public:
    static constexpr LUMENO_HWND kTag = 1UL << 62;

    static bool isPaneHandle(LUMENO_HWND window) { return (window & kTag) != 0; }
    static LUMENO_HWND add(std::shared_ptr<WaylandPane> pane);
    static std::shared_ptr<WaylandPane> find(LUMENO_HWND window);
    // Takes the pane out of the table and retires it.
    static void remove(LUMENO_HWND window);
};

}  // namespace lumeno
