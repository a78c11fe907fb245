// One registered Wayland pane (see lumeno_wayland.h): lumeno's own surface, made a
// sub-surface of the application's pane surface, with its viewport, its ring of wl_shm
// buffers, its frame callback and a private event queue on the application's connection.
// Every wl_* object here lives on that queue and is only touched under mutex_; the queue is
// dispatched only by this pane, under the same lock.
// Thread: any; each public call takes mutex_.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "BufferRing.h"
#include "PictureScaler.h"

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;

namespace lumeno {

class WaylandPane {
  public:
    // A frame callback not answered within this long is given up (the compositor may drop the
    // callbacks of a surface it unmapped): the pane then draws at most this often.
    static constexpr std::chrono::milliseconds kFrameWait{500};

    // The pane, or null when the compositor lacks wl_compositor, wl_subcompositor or wl_shm
    // XRGB8888. parent may be null (the pane shows once setParent() gave it one).
    // on_top: the pane goes above every other child of the parent (a copy of a widget that
    // must stay over the pictures) instead of directly above the parent.
    static std::unique_ptr<WaylandPane> create(wl_display* display, wl_surface* parent,
                                               bool on_top = false);
    static bool probe(wl_display* display);
    ~WaylandPane();
    WaylandPane(const WaylandPane&) = delete;
    WaylandPane& operator=(const WaylandPane&) = delete;

    void setParent(wl_surface* parent);
    void setGeometry(int x, int y, int width, int height, int scale, bool visible);
    void clear();
    // False while the application hides the pane or the compositor has left the last frame
    // callback unanswered for kFrameWait (hidden, covered as the compositor judges, minimised):
    // a picture drawn now would not be shown. The callback stays asked for, so its answer
    // tells when the pane shows again.
    bool seen();
    // See LUMENO_WaylandPaneSetOverlay.
    static constexpr int kOverlays = 4;
    void setOverlay(int index, int x, int y, int width, int height, int scale, const uint32_t* argb,
                    int stride);
    // Shows these premultiplied ARGB pixels as the pane's own picture at (x, y) of the parent
    // (see LUMENO_WaylandOverlayShow); a null argb takes it off.
    void showArgb(int x, int y, int width, int height, int scale, const uint32_t* argb, int stride);
    // Unregistered: the surface goes away, draws fail from now on.
    void retire();

    bool retired();
    int width();
    int height();
    int scale();
    // The output's pixels for the pane: its size at the fractional scale when the compositor
    // sent one, else at scale().
    void deviceSize(int* width, int* height);
    // Scales the picture into (x, y, width, height) of the pane and commits it, unless the
    // pane is off screen, the compositor has not yet shown the previous picture, or it holds
    // every buffer (true, nothing drawn). False when the pane is retired or a buffer cannot be
    // made.
    bool draw(const PlaneSet& picture, int x, int y, int width, int height);

    // What the compositor offers (after create()).
    bool hasViewporter() const { return viewporter_ != nullptr; }
    // The compositor's preferred scale of this pane in 120ths, 0 before it sent one or when it
    // offers no fractional scale.
    int preferredScale120();

    // Listener entry points (lumeno's queue, dispatched under mutex_).
    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static void onShmFormat(void* data, wl_shm* shm, uint32_t format);
    static void onRelease(void* data, wl_buffer* buffer);
    static void onFrameDone(void* data, wl_callback* callback, uint32_t time);
    static void onOverlayRelease(void* data, wl_buffer* buffer);
    static void onPreferredScale(void* data, wp_fractional_scale_v1* object, uint32_t scale);

  private:
    // An overlay's surface: a sub-surface of ours, so it moves and hides with the picture.
    // Its pixels change rarely (a text once a second): each change gets a buffer of its own,
    // freed when the compositor lets go of it.
    struct Overlay {
        wl_surface* surface = nullptr;
        wl_subsurface* subsurface = nullptr;
    };
    void dropOverlayLocked(int index);
    // A buffer holding a copy of the pixels, freed when the compositor releases it; null when
    // memory cannot be had.
    wl_buffer* makeArgbBufferLocked(const uint32_t* argb, int stride, int width, int height);
    struct Buffer {
        WaylandPane* owner = nullptr;
        int index = 0;
        wl_buffer* buffer = nullptr;
        uint8_t* pixels = nullptr;
        size_t bytes = 0;
        int stride = 0;
    };

    explicit WaylandPane(wl_display* display);
    bool bindGlobals();
    void makeSubsurfaceLocked();
    void dropSubsurfaceLocked();
    void unmapLocked();
    // Handles the events already queued for us; with read, also reads the socket first.
    void dispatchLocked(bool read);
    bool makeBufferLocked(int slot, int width, int height);
    void destroyBufferLocked(int slot);
    void applySizeLocked();

    std::mutex mutex_;
    wl_display* display_;  // the application's; never closed here
    wl_event_queue* queue_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    uint32_t compositorVersion_ = 0;
    wl_subcompositor* subcompositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    bool xrgb_ = false;
    wp_viewporter* viewporter_ = nullptr;
    wp_fractional_scale_manager_v1* fractionalManager_ = nullptr;

    wl_surface* parent_ = nullptr;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    // Only for our own surface: the application's toolkit may hold one for its window's
    // surface, and a second one for a surface is a protocol error.
    wp_fractional_scale_v1* fractional_ = nullptr;
    int scale120_ = 0;
    wl_callback* frame_ = nullptr;
    std::chrono::steady_clock::time_point frameSent_{};
    bool retired_ = false;
    bool onTop_ = false;
    bool mapped_ = false;  // a buffer is attached and committed

    // The geometry the application set, and what was last sent for it.
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0, scale_ = 1;
    bool visible_ = false;
    int sentX_ = -1, sentY_ = -1;
    int sentWidth_ = 0, sentHeight_ = 0, sentScale_ = 1;
    int madeWidth_ = 0, madeHeight_ = 0;  // the buffer size last made, for the trace

    Overlay overlays_[kOverlays];
    Buffer buffers_[BufferRing::kSlots];
    BufferRing ring_;
    PictureScaler scaler_;
};

}  // namespace lumeno
