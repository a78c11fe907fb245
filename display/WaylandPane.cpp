/*
 * Shows YUV pictures or ready ARGB images on a subsurface of the application's window, over the
 * application's own connection but with a private event queue. draw() scales a picture into a
 * shared-memory buffer taken from a ring, commits it and asks for a frame callback; until that
 * fires or kFrameWait passes, further pictures are skipped. The sent fields remember what the
 * compositor was last told, so unchanged positions and sizes are not sent again. Outside calls
 * lock mutex_, the Locked helpers expect it held, and listeners run inside dispatches made under
 * it, so they must not lock it. retire() ends all drawing for good.
 */
#include "WaylandPane.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

#include "PaneBufferSize.h"
#include "fractional-scale-v1-client-protocol.h"
#include "protocol/DebugOut.h"
#include "viewporter-client-protocol.h"

namespace lumeno {

namespace {

const wl_registry_listener kRegistryListener = {&WaylandPane::onGlobal,
                                                &WaylandPane::onGlobalRemove};
const wl_shm_listener kShmListener = {&WaylandPane::onShmFormat};
const wl_buffer_listener kBufferListener = {&WaylandPane::onRelease};
const wl_callback_listener kFrameListener = {&WaylandPane::onFrameDone};
// ARGB buffers are made for one picture each and stay outside the ring, so their release frees
// them instead of returning a slot.
const wl_buffer_listener kOverlayBufferListener = {&WaylandPane::onOverlayRelease};
const wp_fractional_scale_v1_listener kFractionalListener = {&WaylandPane::onPreferredScale};

// One overlay picture's memory, freed with its buffer.
struct OverlayPixels {
    void* pixels;
    size_t bytes;
};

}  // namespace

WaylandPane::WaylandPane(wl_display* display) : display_(display) {
    for (int i = 0; i < BufferRing::kSlots; ++i) {
        // Each buffer's listener gets the address of its Buffer entry, and owner and index lead
        // from there back to the pane and the ring slot. The pane must therefore stay at one
        // address for its whole life.
        buffers_[i].owner = this;
        buffers_[i].index = i;
    }
}

// Runs once for each global the compositor announces. The null tests keep the first of each kind
// and stop a second from leaking it. Setting either environment variable to anything, even an
// empty value, leaves that optional extension unbound.
void WaylandPane::onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                           uint32_t version) {
    auto* self = static_cast<WaylandPane*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0 && !self->compositor_) {
        // Version 4 brings damage in buffer coordinates.
        self->compositorVersion_ = std::min<uint32_t>(version, 4);
        self->compositor_ = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, self->compositorVersion_));
    } else if (std::strcmp(interface, wl_subcompositor_interface.name) == 0 &&
               !self->subcompositor_) {
        self->subcompositor_ = static_cast<wl_subcompositor*>(
            wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0 && !self->shm_) {
        self->shm_ = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        wl_shm_add_listener(self->shm_, &kShmListener, self);
    } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0 && !self->viewporter_ &&
               !std::getenv("LUMENO_NO_VIEWPORTER")) {
        self->viewporter_ = static_cast<wp_viewporter*>(
            wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
    } else if (std::strcmp(interface, wp_fractional_scale_manager_v1_interface.name) == 0 &&
               !self->fractionalManager_ && !std::getenv("LUMENO_NO_FRACTIONAL_SCALE")) {
        self->fractionalManager_ = static_cast<wp_fractional_scale_manager_v1*>(
            wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
    }
}

void WaylandPane::onGlobalRemove(void*, wl_registry*, uint32_t) {}

void WaylandPane::onShmFormat(void* data, wl_shm*, uint32_t format) {
    if (format == WL_SHM_FORMAT_XRGB8888) {
        static_cast<WaylandPane*>(data)->xrgb_ = true;
    }
}

void WaylandPane::onRelease(void* data, wl_buffer*) {
    auto* b = static_cast<Buffer*>(data);
    // Runs during a dispatch, when the compositor no longer reads the buffer; from here on the
    // slot can be drawn into again.
    b->owner->ring_.released(b->index);
}

// A null frame_ is what tells draw() that the compositor is ready for another picture. The
// comparison keeps a callback other than the current one from clearing it.
void WaylandPane::onFrameDone(void* data, wl_callback* callback, uint32_t) {
    auto* self = static_cast<WaylandPane*>(data);
    if (self->frame_ == callback) {
        self->frame_ = nullptr;
    }
    wl_callback_destroy(callback);
}

void WaylandPane::onPreferredScale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    // Applied with the next picture: the buffer is remade at the new size then.
    static_cast<WaylandPane*>(data)->scale120_ =
        static_cast<int>(std::min<uint32_t>(scale, 1u << 16));
}

// The pixels the pane covers on the output, not the size of the present buffer. With a viewport
// and scale120_ at 180, an 801 x 450 pane gives (801 * 180 + 60) / 120 = 1202 by 675.
void WaylandPane::deviceSize(int* width, int* height) {
    std::lock_guard<std::mutex> guard(mutex_);
    PaneBufferSize::Input in;
    in.width = width_;
    in.height = height_;
    in.scale = scale_;
    in.scale120 = scale120_;
    in.viewport = viewport_ != nullptr;
    const PaneBufferSize::Size size = PaneBufferSize::forPane(in);  // no picture: no bound
    *width = size.width;
    *height = size.height;
}

int WaylandPane::preferredScale120() {
    std::lock_guard<std::mutex> guard(mutex_);
    return scale120_;
}

// The mapping has to last until the compositor has finished reading, so this event, and not the
// end of the drawing call, unmaps it and frees its record.
void WaylandPane::onOverlayRelease(void* data, wl_buffer* buffer) {
    auto* mem = static_cast<OverlayPixels*>(data);
    munmap(mem->pixels, mem->bytes);
    delete mem;
    wl_buffer_destroy(buffer);
}

// The subsurface goes before the surface it gives a role to. The last picture's memory is not
// freed here, since it belongs to its buffer and goes in onOverlayRelease(). Resetting the entry
// makes the next setOverlay() build both objects anew.
void WaylandPane::dropOverlayLocked(int index) {
    Overlay& o = overlays_[index];
    if (o.subsurface) {
        wl_subsurface_destroy(o.subsurface);
    }
    if (o.surface) {
        wl_surface_destroy(o.surface);
    }
    o = Overlay{};
}

void WaylandPane::setOverlay(int index, int x, int y, int width, int height, int scale,
                             const uint32_t* argb, int stride) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_ || !surface_ || index < 0 || index >= kOverlays) {
        return;
    }
    // Unusable pixels are the way to remove an overlay. The stride is in bytes, so a row of 100
    // pixels needs at least 400.
    if (!argb || width <= 0 || height <= 0 || stride < width * 4) {
        dropOverlayLocked(index);
        wl_display_flush(display_);
        return;
    }
    dispatchLocked(true);  // frees the buffers of earlier overlay pictures
    scale = std::clamp(scale, 1, 8);
    Overlay& o = overlays_[index];
    // Made at the first picture and kept for later ones. Its parent is the pane's own surface, so
    // the overlay moves with the pane, and the empty input region lets pointer events through.
    if (!o.surface) {
        o.surface = wl_compositor_create_surface(compositor_);
        wl_region* none = wl_compositor_create_region(compositor_);
        wl_surface_set_input_region(o.surface, none);
        wl_region_destroy(none);
        o.subsurface = wl_subcompositor_get_subsurface(subcompositor_, o.surface, surface_);
        wl_subsurface_set_desync(o.subsurface);
    }
    wl_buffer* buffer = makeArgbBufferLocked(argb, stride, width, height);
    // The surface has not been given anything new yet, so on failure the earlier overlay picture
    // stays up.
    if (!buffer) {
        return;
    }
    wl_subsurface_set_position(o.subsurface, x, y);  // with our next picture
    wl_surface_set_buffer_scale(o.surface, scale);
    wl_surface_attach(o.surface, buffer, 0, 0);
    // Damage counts in surface units here, not pixels: 200 pixels at scale 2 are 100 units.
    wl_surface_damage(o.surface, 0, 0, width / scale, height / scale);
    wl_surface_commit(o.surface);
    // A subsurface's position belongs to its parent's state and waits for the parent's commit. An
    // unmapped pane has no picture to commit, so there the position waits for the next one.
    if (mapped_) {
        wl_surface_commit(surface_);  // the overlay's new place takes effect now
    }
    wl_display_flush(display_);
}

// Copies the image into fresh shared memory, so the caller's pixels are not needed after the
// return. Null means the memory could not be made, and the descriptor is closed on that path too.
// On success the release listener owns the mapping.
wl_buffer* WaylandPane::makeArgbBufferLocked(const uint32_t* argb, int stride, int width,
                                             int height) {
    const size_t bytes = static_cast<size_t>(width) * 4 * height;
    int fd = memfd_create("lumeno-overlay", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return nullptr;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // Row by row, because the source may have padding and the copy has none: with width 10 and
    // stride 64, 40 bytes are taken from every 64 and row 2 lands at byte 80.
    for (int row = 0; row < height; ++row) {
        std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<size_t>(row) * width * 4,
                    reinterpret_cast<const uint8_t*>(argb) + static_cast<size_t>(row) * stride,
                    static_cast<size_t>(width) * 4);
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer, &kOverlayBufferListener, new OverlayPixels{pixels, bytes});
    return buffer;
}

// Puts a finished image on the pane's own surface, without the ring, the scaler or the frame
// callback: each valid call commits a new buffer. Position and scale come from the arguments, not
// from setGeometry().
void WaylandPane::showArgb(int x, int y, int width, int height, int scale, const uint32_t* argb,
                           int stride) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_ || !surface_) {
        return;
    }
    if (!argb || width <= 0 || height <= 0 || stride < width * 4) {
        unmapLocked();
        return;
    }
    dispatchLocked(true);  // frees the buffers of earlier pictures
    wl_buffer* buffer = makeArgbBufferLocked(argb, stride, width, height);
    if (!buffer) {
        return;
    }
    scale = std::clamp(scale, 1, 8);
    if (subsurface_ && (x != sentX_ || y != sentY_)) {
        wl_subsurface_set_position(subsurface_, x, y);  // with the parent's next commit
        sentX_ = x;
        sentY_ = y;
    }
    wl_surface_set_buffer_scale(surface_, scale);
    wl_surface_attach(surface_, buffer, 0, 0);
    wl_surface_damage(surface_, 0, 0, width / scale, height / scale);
    wl_surface_commit(surface_);
    mapped_ = true;
    wl_display_flush(display_);
}

// Must run with mutex_ held, since the listeners write the pane's fields during the round trips.
// On failure it leaves whatever it has made to the destructor.
bool WaylandPane::bindGlobals() {
    queue_ = wl_display_create_queue(display_);
    if (!queue_) {
        return false;
    }
    // A wrapper puts the registry (and so every object made from its globals) on our queue
    // without touching the application's default queue.
    auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
    // The wrapper is needed only while the registry is made: the registry inherits its queue, and
    // objects bound from the registry inherit it in turn.
    if (!wrapper) {
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), queue_);
    registry_ = wl_display_get_registry(wrapper);
    wl_proxy_wrapper_destroy(wrapper);
    if (!registry_) {
        return false;
    }
    wl_registry_add_listener(registry_, &kRegistryListener, this);
    // The globals, then the formats of wl_shm.
    if (wl_display_roundtrip_queue(display_, queue_) < 0 ||
        wl_display_roundtrip_queue(display_, queue_) < 0) {
        return false;
    }
    // These are the ones drawing cannot do without. The viewporter and the fractional scale
    // manager may be missing, and draw() then falls back to the integer buffer scale.
    return compositor_ && subcompositor_ && shm_ && xrgb_;
}

bool WaylandPane::probe(wl_display* display) {
    if (!display) {
        return false;
    }
    std::unique_ptr<WaylandPane> pane(new WaylandPane(display));
    // Declared after the pane so that it unlocks first: the pane's destructor calls retire(),
    // which locks the same mutex again.
    std::lock_guard<std::mutex> guard(pane->mutex_);
    return pane->bindGlobals();
}

std::unique_ptr<WaylandPane> WaylandPane::create(wl_display* display, wl_surface* parent,
                                                 bool on_top) {
    if (!display) {
        return nullptr;
    }
    std::unique_ptr<WaylandPane> pane(new WaylandPane(display));
    std::lock_guard<std::mutex> guard(pane->mutex_);
    pane->onTop_ = on_top;
    if (!pane->bindGlobals()) {
        return nullptr;
    }
    pane->surface_ = wl_compositor_create_surface(pane->compositor_);
    if (!pane->surface_) {
        return nullptr;
    }
    // Pointer and touch go through to the application's pane below.
    wl_region* none = wl_compositor_create_region(pane->compositor_);
    wl_surface_set_input_region(pane->surface_, none);
    wl_region_destroy(none);
    if (pane->viewporter_) {
        pane->viewport_ = wp_viewporter_get_viewport(pane->viewporter_, pane->surface_);
        // A fractional scale can only be honoured through the viewport's destination.
        if (pane->fractionalManager_) {
            pane->fractional_ = wp_fractional_scale_manager_v1_get_fractional_scale(
                pane->fractionalManager_, pane->surface_);
            wp_fractional_scale_v1_add_listener(pane->fractional_, &kFractionalListener,
                                                pane.get());
        }
    }
    // The parent may be null. makeSubsurfaceLocked() then does nothing, and pictures are skipped
    // until setParent() supplies a surface.
    pane->parent_ = parent;
    pane->makeSubsurfaceLocked();
    wl_display_flush(display);
    return pane;
}

WaylandPane::~WaylandPane() {
    // Called before the lock is taken, because retire() locks mutex_ itself and the mutex is not
    // recursive. It removes the surfaces and ring buffers; the globals they were made from follow
    // below, and the queue goes last because those objects are assigned to it.
    retire();
    std::lock_guard<std::mutex> guard(mutex_);
    if (fractionalManager_) {
        wp_fractional_scale_manager_v1_destroy(fractionalManager_);
    }
    if (viewporter_) {
        wp_viewporter_destroy(viewporter_);
    }
    if (shm_) {
        wl_shm_destroy(shm_);
    }
    if (subcompositor_) {
        wl_subcompositor_destroy(subcompositor_);
    }
    if (compositor_) {
        wl_compositor_destroy(compositor_);
    }
    if (registry_) {
        wl_registry_destroy(registry_);
    }
    if (queue_) {
        wl_display_flush(display_);
        wl_event_queue_destroy(queue_);
    }
}

// Does nothing without a surface or a parent, or when the subsurface already exists, so it can be
// called whenever one of these may have changed.
void WaylandPane::makeSubsurfaceLocked() {
    if (!surface_ || !parent_ || subsurface_) {
        return;
    }
    subsurface_ = wl_subcompositor_get_subsurface(subcompositor_, surface_, parent_);
    // Pictures show when we commit them, not when the application next commits its window;
    // and the application's own child surfaces (overlays, notices) stay above the picture.
    wl_subsurface_set_desync(subsurface_);
    if (!onTop_) {
        wl_subsurface_place_above(subsurface_, parent_);
    }
    sentX_ = sentY_ = -1;
    // The last frame callback may never come for a surface the compositor no longer shows.
    if (frame_) {
        wl_callback_destroy(frame_);
        frame_ = nullptr;
    }
}

void WaylandPane::dropSubsurfaceLocked() {
    unmapLocked();
    if (subsurface_) {
        wl_subsurface_destroy(subsurface_);
        subsurface_ = nullptr;
    }
}

// Committing a null buffer is how Wayland takes a surface off the screen. The pending frame
// callback is dropped as well, because it may not come for a hidden surface and the next picture
// would wait for it in vain.
void WaylandPane::unmapLocked() {
    if (surface_ && mapped_) {
        wl_surface_attach(surface_, nullptr, 0, 0);
        wl_surface_commit(surface_);
        wl_display_flush(display_);
    }
    mapped_ = false;
    if (frame_) {
        wl_callback_destroy(frame_);
        frame_ = nullptr;
    }
}

// A subsurface cannot change its parent, so the old one is dropped and a new one made around the
// same surface_. The pane is blank until the next picture. Passing null just detaches it.
void WaylandPane::setParent(wl_surface* parent) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_ || parent == parent_) {
        return;
    }
    dropSubsurfaceLocked();
    parent_ = parent;
    makeSubsurfaceLocked();
    wl_display_flush(display_);
}

void WaylandPane::applySizeLocked() {
    // Follow a resize at once with the picture already there: the compositor stretches it
    // until the next picture comes, so the pane never shows a stale edge.
    if (viewport_ && mapped_ && (width_ != sentWidth_ || height_ != sentHeight_) && width_ > 0 &&
        height_ > 0) {
        // Without a viewport the buffer's own size fixes the size on screen, so a resize then
        // waits for the next draw(). Recording the size below keeps draw() from sending the same
        // destination again.
        wp_viewport_set_destination(viewport_, width_, height_);
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, width_, height_);
        wl_surface_set_opaque_region(surface_, opaque);
        wl_region_destroy(opaque);
        sentWidth_ = width_;
        sentHeight_ = height_;
        wl_surface_commit(surface_);
        wl_display_flush(display_);
    }
}

// Stores the placement for later pictures and sends what can be sent now. A negative size becomes
// 0, which counts as hidden whatever visible says.
void WaylandPane::setGeometry(int x, int y, int width, int height, int scale, bool visible) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_) {
        return;
    }
    x_ = x;
    y_ = y;
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    scale_ = std::clamp(scale, 1, 8);
    visible_ = visible && width_ > 0 && height_ > 0;
    // The new position is stored but not sent while hidden; it goes out with the first visible
    // call or picture, since it still differs from the sent one.
    if (!visible_) {
        unmapLocked();
        return;
    }
    if (subsurface_ && (x_ != sentX_ || y_ != sentY_)) {
        wl_subsurface_set_position(subsurface_, x_, y_);
        sentX_ = x_;
        sentY_ = y_;
        wl_display_flush(display_);
    }
    applySizeLocked();
}

void WaylandPane::clear() {
    std::lock_guard<std::mutex> guard(mutex_);
    unmapLocked();
}

// Ends the pane while others may still hold it: later calls find retired_ set or surface_ null and
// do nothing to the screen. A second call returns at once, which lets the destructor call it
// unconditionally.
void WaylandPane::retire() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_) {
        return;
    }
    retired_ = true;
    // Children before parents: overlays hang from surface_, and the viewport and fractional scale
    // objects extend it, so all of them go before the surface itself.
    for (int i = 0; i < kOverlays; ++i) {
        dropOverlayLocked(i);
    }
    dropSubsurfaceLocked();
    for (int i = 0; i < BufferRing::kSlots; ++i) {
        destroyBufferLocked(i);
    }
    ring_.clear();
    if (fractional_) {
        wp_fractional_scale_v1_destroy(fractional_);
        fractional_ = nullptr;
    }
    if (viewport_) {
        wp_viewport_destroy(viewport_);
        viewport_ = nullptr;
    }
    if (surface_) {
        wl_surface_destroy(surface_);
        surface_ = nullptr;
    }
    parent_ = nullptr;
    if (display_) {
        wl_display_flush(display_);
    }
}

bool WaylandPane::retired() {
    std::lock_guard<std::mutex> guard(mutex_);
    // A display error is fatal to the whole Wayland connection, so the pane counts as gone even
    // though nobody retired it.
    return retired_ || wl_display_get_error(display_) != 0;
}

int WaylandPane::width() {
    std::lock_guard<std::mutex> guard(mutex_);
    return width_;
}

int WaylandPane::height() {
    std::lock_guard<std::mutex> guard(mutex_);
    return height_;
}

int WaylandPane::scale() {
    std::lock_guard<std::mutex> guard(mutex_);
    return scale_;
}

void WaylandPane::dispatchLocked(bool read) {
    // The application's event thread usually reads the socket, and whoever reads files our
    // events into our queue: handling what is there costs no system call. Only when that is
    // not enough (a picture waits for an event) do we read ourselves, without blocking, in
    // case nobody else does.
    if (!read) {
        wl_display_dispatch_queue_pending(display_, queue_);
        return;
    }
    // Reading may be prepared only while the queue is empty, so events already there are handled
    // first, as often as it takes.
    while (wl_display_prepare_read_queue(display_, queue_) != 0) {
        wl_display_dispatch_queue_pending(display_, queue_);
    }
    // Sends waiting requests before looking for answers; the compositor cannot reply to what is
    // still in our buffer.
    wl_display_flush(display_);
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    // A timeout of 0 only looks and does not wait. A prepared read must end in a read or a cancel,
    // otherwise other threads reading this connection would wait for us.
    if (poll(&fd, 1, 0) > 0) {
        wl_display_read_events(display_);
    } else {
        wl_display_cancel_read(display_);
    }
    wl_display_dispatch_queue_pending(display_, queue_);
}

void WaylandPane::destroyBufferLocked(int slot) {
    Buffer& b = buffers_[slot];
    if (b.buffer) {
        wl_buffer_destroy(b.buffer);
    }
    if (b.pixels) {
        munmap(b.pixels, b.bytes);
    }
    b.buffer = nullptr;
    b.pixels = nullptr;
    b.bytes = 0;
    b.stride = 0;
}

// Replaces the slot's buffer with one of the new size, 4 bytes a pixel: 1280 x 720 takes rows of
// 5120 bytes and 3686400 in all. The slot's old memory goes first, so it must be one the
// compositor no longer reads.
bool WaylandPane::makeBufferLocked(int slot, int width, int height) {
    destroyBufferLocked(slot);
    Buffer& b = buffers_[slot];
    const int stride = width * 4;
    const size_t bytes = static_cast<size_t>(stride) * height;
    int fd = memfd_create("lumeno-pane", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        return false;
    }
    if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
        close(fd);
        return false;
    }
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<int32_t>(bytes));
    b.buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);  // the compositor has its own copy of the descriptor once the request is sent
    b.pixels = static_cast<uint8_t*>(pixels);
    b.bytes = bytes;
    b.stride = stride;
    // Tested only after the fields are filled in, so that destroyBufferLocked() finds the mapping
    // and unmaps it.
    if (!b.buffer) {
        destroyBufferLocked(slot);
        return false;
    }
    wl_buffer_add_listener(b.buffer, &kBufferListener, &b);
    ring_.made(slot, width, height);
    return true;
}

// Judges by the frame callback: with none pending, the last picture was taken or none was sent,
// which counts as seen. One pending for kFrameWait or longer means the compositor has stopped
// asking.
bool WaylandPane::seen() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_ || !visible_ || !subsurface_) {
        return false;
    }
    if (!frame_) {
        return true;
    }
    dispatchLocked(true);  // the answer may be waiting on the socket
    return !frame_ || std::chrono::steady_clock::now() - frameSent_ < kFrameWait;
}

// True also covers pictures skipped on purpose; false means the pane is retired, the connection
// broken, or the buffer or scaler could not be made. x and y are offsets inside the pane, and
// width and height are in surface units.
bool WaylandPane::draw(const PlaneSet& picture, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (retired_ || wl_display_get_error(display_) != 0) {
        return false;
    }
    if (!visible_ || !subsurface_ || width <= 0 || height <= 0) {
        return true;  // off screen: nothing to draw
    }
    dispatchLocked(false);
    // Reads the socket only when something stands in the way, a pending callback or a full ring,
    // so the usual picture costs no extra system call.
    if (frame_ || ring_.heldCount() == BufferRing::kSlots) {
        dispatchLocked(true);
    }
    const auto now = std::chrono::steady_clock::now();
    if (frame_) {
        if (now - frameSent_ < kFrameWait) {
            return true;  // the compositor has not shown the last picture: it has no use for more
        }
        // The wait has run out, so the old callback is given up and one more picture is sent. A
        // compositor that went quiet thus gets a try about once per kFrameWait, and the picture
        // can start again.
        wl_callback_destroy(frame_);
        frame_ = nullptr;
    }
    PaneBufferSize::Input in;
    in.width = width;
    in.height = height;
    in.scale = scale_;
    in.scale120 = scale120_;
    in.viewport = viewport_ != nullptr;
    in.pictureWidth = picture.width;
    in.pictureHeight = picture.height;
    // With a viewport, an 800 x 600 area at scale120_ 180 would need 1200 x 900 pixels, but a 640
    // x 480 picture caps the buffer at 640 x 480 and the compositor enlarges it.
    const PaneBufferSize::Size size = PaneBufferSize::forPane(in);
    const int bufferWidth = size.width;
    const int bufferHeight = size.height;
    bool remake = false;
    const int slot = ring_.acquire(bufferWidth, bufferHeight, &remake);
    if (slot < 0) {
        return true;  // the compositor holds every buffer: this picture is dropped
    }
    if (remake && !makeBufferLocked(slot, bufferWidth, bufferHeight)) {
        return false;
    }
    // Several slots are remade after one size change, so the size last logged is remembered and
    // the line is written once per change, not once per slot.
    if (remake && (bufferWidth != madeWidth_ || bufferHeight != madeHeight_)) {
        madeWidth_ = bufferWidth;
        madeHeight_ = bufferHeight;
        const bool fractional = PaneBufferSize::fractional(in);
        vantor::DebugOut("lumeno: pane buffer %dx%d for %dx%d, picture %dx%d, scale %d/120 (%s)",
                         bufferWidth, bufferHeight, width, height, picture.width, picture.height,
                         fractional ? scale120_ : scale_ * 120,
                         fractional ? "fractional" : "integer");
    }
    Buffer& b = buffers_[slot];
    // Drawn before any surface request is made, so a failure leaves the last picture and the sent
    // fields as they were, and the slot is not marked as attached.
    if (!scaler_.scale(picture, b.pixels, b.stride, bufferWidth, bufferHeight)) {
        return false;
    }
    const int px = x_ + x;
    const int py = y_ + y;
    if (px != sentX_ || py != sentY_) {
        wl_subsurface_set_position(subsurface_, px, py);  // with the parent's next commit
        sentX_ = px;
        sentY_ = py;
    }
    // An unmapped pane counts as resized, so the destination and opaque region are sent again with
    // the first picture after it was hidden.
    const bool resized = width != sentWidth_ || height != sentHeight_ || !mapped_;
    if (viewport_) {
        if (resized) {
            wp_viewport_set_destination(viewport_, width, height);
        }
    } else if (scale_ != sentScale_) {
        wl_surface_set_buffer_scale(surface_, scale_);
    }
    if (resized) {
        // The compositor need not draw what lies below the picture.
        wl_region* opaque = wl_compositor_create_region(compositor_);
        wl_region_add(opaque, 0, 0, width, height);
        wl_surface_set_opaque_region(surface_, opaque);
        wl_region_destroy(opaque);
    }
    sentWidth_ = width;
    sentHeight_ = height;
    sentScale_ = scale_;
    wl_surface_attach(surface_, b.buffer, 0, 0);
    // The two requests count differently: damage_buffer, there from version 4, takes buffer
    // pixels, the older one surface units. Both cover the whole picture.
    if (compositorVersion_ >= 4) {
        wl_surface_damage_buffer(surface_, 0, 0, bufferWidth, bufferHeight);
    } else {
        wl_surface_damage(surface_, 0, 0, width, height);
    }
    // Must come before the commit, because the callback belongs to the state being committed.
    // Asked for afterwards, it would wait for the next commit, which draw() holds back until the
    // callback fires.
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &kFrameListener, this);
    frameSent_ = now;
    wl_surface_commit(surface_);
    // From here the compositor may read the buffer, so the slot counts as held until onRelease()
    // reports it free.
    ring_.attached(slot);
    mapped_ = true;
    wl_display_flush(display_);
    return true;
}

}  // namespace lumeno
