// Lumeno on Wayland: panes that the display channels draw into when the application runs on a
// Wayland compositor, where there are no X window ids.
//
// The application registers a pane for a wl_surface of its own window (typically the pane
// widget's surface) on its wl_display connection, and gets back a window handle it passes to
// LUMENO_InitObject / LUMENO_OpenChannel (and to players) like an X window id. Lumeno then
// draws into a wl_subsurface of its own, placed directly above that surface and below any
// other child surface of it (the application's overlays stay on top), from wl_shm buffers in
// a ring of three (none made per picture). Where the compositor offers wp_viewporter the
// compositor does the enlarging: the buffer is never bigger than the picture, and the CPU only
// scales down. A pane draws only when the compositor has shown its last picture (frame
// callbacks), so a hidden, covered or minimised pane costs nothing.
//
// Lumeno uses its own event queue on the application's connection; it never dispatches the
// application's queue. Handles never collide with X window ids (29 bits).
//
// Threads: every function may be called from any thread; the application's toolkit keeps
// owning the parent surface. Geometry and parent changes apply at once (the size at the next
// picture or with a commit of lumeno's own surface; the place within the parent with the
// parent's next commit, as for every sub-surface).
#pragma once

#include "lumeno.h"

#ifdef __cplusplus
extern "C" {
#endif

struct wl_display;
struct wl_surface;

// 1 when the compositor on display offers what a pane needs (wl_compositor, wl_subcompositor,
// wl_shm with XRGB8888), else 0. One round trip on lumeno's own queue.
LUMENO_EXPORT int LUMENO_WaylandUsable(struct wl_display* display);

// Registers a pane drawing above parent (null: none yet, see LUMENO_WaylandPaneSetParent). The
// handle, or 0 when display is null or the compositor lacks what LUMENO_WaylandUsable checks.
LUMENO_EXPORT LUMENO_HWND LUMENO_WaylandPaneCreate(struct wl_display* display,
                                                   struct wl_surface* parent);
// The toolkit made a new surface for the pane (shown again, moved to another window): the
// pane moves above it. A null parent takes the pane off the screen until a parent is set.
LUMENO_EXPORT void LUMENO_WaylandPaneSetParent(LUMENO_HWND pane, struct wl_surface* parent);
// The pane's place in its parent and its size in surface coordinates, the output's integer
// buffer scale (1 normal, 2 HiDPI) and whether it is shown (0: nothing drawn, off screen).
LUMENO_EXPORT void LUMENO_WaylandPaneSetGeometry(LUMENO_HWND pane, int x, int y, int width,
                                                 int height, int scale, int visible);
// Takes the last picture off the screen (the parent shows through) until the next draw.
LUMENO_EXPORT void LUMENO_WaylandPaneClear(LUMENO_HWND pane);
// Puts an overlay (0..LUMENO_WAYLAND_OVERLAYS-1) over the pane's picture: width x height
// pixels of premultiplied ARGB (32-bit 0xAARRGGBB words, rows `stride` bytes apart), drawn at
// (x, y) of the pane in surface coordinates with this buffer scale; the pixels are copied
// during the call. Shown only while the pane shows a picture (the application paints the
// same overlay below it for the other times). A null argb or zero size removes the overlay.
#define LUMENO_WAYLAND_OVERLAYS 4
LUMENO_EXPORT void LUMENO_WaylandPaneSetOverlay(LUMENO_HWND pane, int index, int x, int y,
                                                int width, int height, int scale,
                                                const uint32_t* argb, int stride);
// A pane for a widget that must stay over every pane's picture (a panel over the grid): above
// all other children of parent. Shows copies of the widget's pixels (premultiplied ARGB, as for
// overlays) at (x, y) of parent; a null argb takes it off. Input passes through to the parent.
// Destroyed with LUMENO_WaylandPaneDestroy; LUMENO_WaylandPaneSetParent moves it.
LUMENO_EXPORT LUMENO_HWND LUMENO_WaylandOverlayCreate(struct wl_display* display,
                                                      struct wl_surface* parent);
LUMENO_EXPORT void LUMENO_WaylandOverlayShow(LUMENO_HWND overlay, int x, int y, int width,
                                             int height, int scale, const uint32_t* argb,
                                             int stride);
// Unregisters the pane; display objects drawing on it get 8 from then on.
LUMENO_EXPORT void LUMENO_WaylandPaneDestroy(LUMENO_HWND pane);
// 1 when window is a pane handle (registered or not), else 0.
LUMENO_EXPORT int LUMENO_IsWaylandPane(LUMENO_HWND window);

#ifdef __cplusplus
}
#endif
