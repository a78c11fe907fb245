// The exported Wayland pane functions: argument checks, then the pane table.
#include <memory>

#include "WaylandPane.h"
#include "WaylandPaneRegistry.h"
#include "lumeno_wayland.h"

using lumeno::WaylandPane;
using lumeno::WaylandPaneRegistry;

extern "C" {

// Tries it for real: a temporary pane binds the globals and is dropped again. That takes two round
// trips to the compositor, so the call blocks for that long. A null display gives 0.
LUMENO_EXPORT int LUMENO_WaylandUsable(struct wl_display* display) {
    return WaylandPane::probe(display) ? 1 : 0;
}

// Returns the registry's handle for the new pane, or 0 when the display is null or the pane cannot
// be made. A null parent is accepted: the pane then has no place on screen until
// LUMENO_WaylandPaneSetParent gives it one.
LUMENO_EXPORT LUMENO_HWND LUMENO_WaylandPaneCreate(struct wl_display* display,
                                                   struct wl_surface* parent) {
    if (!display) {
        return 0;
    }
    std::shared_ptr<WaylandPane> pane = WaylandPane::create(display, parent);
    return pane ? WaylandPaneRegistry::add(std::move(pane)) : 0;
}

// A handle the registry does not find is ignored, as in the other calls here that look a pane up.
LUMENO_EXPORT void LUMENO_WaylandPaneSetParent(LUMENO_HWND pane, struct wl_surface* parent) {
    if (auto p = WaylandPaneRegistry::find(pane)) {
        p->setParent(parent);
    }
}

LUMENO_EXPORT void LUMENO_WaylandPaneSetGeometry(LUMENO_HWND pane, int x, int y, int width,
                                                 int height, int scale, int visible) {
    if (auto p = WaylandPaneRegistry::find(pane)) {
        p->setGeometry(x, y, width, height, scale, visible != 0);
    }
}

LUMENO_EXPORT void LUMENO_WaylandPaneClear(LUMENO_HWND pane) {
    if (auto p = WaylandPaneRegistry::find(pane)) {
        p->clear();
    }
}

LUMENO_EXPORT void LUMENO_WaylandPaneSetOverlay(LUMENO_HWND pane, int index, int x, int y,
                                                int width, int height, int scale,
                                                const uint32_t* argb, int stride) {
    // Tested before the lookup, so a bad index costs nothing; the pane tests it again against its
    // own bound.
    if (index < 0 || index >= LUMENO_WAYLAND_OVERLAYS) {
        return;
    }
    if (auto p = WaylandPaneRegistry::find(pane)) {
        p->setOverlay(index, x, y, width, height, scale, argb, stride);
    }
}

// Differs from LUMENO_WaylandPaneCreate only in the last argument, true, which leaves the surface
// at the top of its parent's stack instead of directly above the parent.
LUMENO_EXPORT LUMENO_HWND LUMENO_WaylandOverlayCreate(struct wl_display* display,
                                                      struct wl_surface* parent) {
    if (!display) {
        return 0;
    }
    std::shared_ptr<WaylandPane> pane = WaylandPane::create(display, parent, true);
    return pane ? WaylandPaneRegistry::add(std::move(pane)) : 0;
}

// There is no visible flag: a null argb, a size of 0 or less, or a stride shorter than a row hides
// the overlay.
LUMENO_EXPORT void LUMENO_WaylandOverlayShow(LUMENO_HWND overlay, int x, int y, int width,
                                             int height, int scale, const uint32_t* argb,
                                             int stride) {
    if (auto p = WaylandPaneRegistry::find(overlay)) {
        p->showArgb(x, y, width, height, scale, argb, stride);
    }
}

LUMENO_EXPORT void LUMENO_WaylandPaneDestroy(LUMENO_HWND pane) {
    WaylandPaneRegistry::remove(pane);
}

LUMENO_EXPORT int LUMENO_IsWaylandPane(LUMENO_HWND window) {
    return WaylandPaneRegistry::isPaneHandle(window) ? 1 : 0;
}

}  // extern "C"
