#include "WindowTarget.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "XErrorTrap.h"

namespace lumeno {

namespace {

// True-colour 32-bit pixels with red in the high byte: BGR0 in memory on little-endian.
bool visualIsBgr0(const Visual* visual, int depth) {
    // These masks put blue in the lowest byte, which matches the AV_PIX_FMT_BGR0 output that put()
    // asks of the scaler. Other layouts are refused, since no conversion for them exists here.
    return visual && (depth == 24 || depth == 32) && visual->red_mask == 0xff0000 &&
           visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
}

}  // namespace

WindowTarget::WindowTarget(Display* display, XErrorTrap& trap, Window window, bool useShm,
                           int shmCompletionType, Pump pump)
    : display_(display),
      trap_(trap),
      window_(window),
      useShm_(useShm),
      shmCompletionType_(shmCompletionType),
      pump_(std::move(pump)) {}

bool WindowTarget::stale() const {
    return trap_.errorCount() != errorMark_;
}

WindowTarget::~WindowTarget() {
    bool anyShm = false;
    for (auto& img : images_) {
        anyShm = anyShm || img.inShm;
    }
    // The server must be done with shared images before their memory goes away.
    if (anyShm) {
        XSync(display_, False);
    }
    for (auto& img : images_) {
        releaseImage(img);
    }
    if (gc_) {
        XFreeGC(display_, gc_);
    }
    // The window stays selected: another channel may draw into it and need its events.
}

bool WindowTarget::attach() {
    unsigned before = trap_.errorCount();
    // Listen before asking, so no change can fall between the answer and the first event.
    XSelectInput(display_, window_, StructureNotifyMask | VisibilityChangeMask);
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display_, window_, &attrs) || trap_.errorCount() != before) {
        gone_ = true;
        return false;
    }
    mapped_ = attrs.map_state != IsUnmapped;
    findTopLevel();
    if (!visualIsBgr0(attrs.visual, attrs.depth)) {
        return false;
    }
    depth_ = attrs.depth;
    visual_ = attrs.visual;
    x_ = attrs.x;
    y_ = attrs.y;
    width_ = attrs.width;
    height_ = attrs.height;
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XSync(display_, False);
    errorMark_ = trap_.errorCount();
    return gc_ != nullptr && errorMark_ == before;
}

void WindowTarget::findTopLevel() {
    // Walk up to the child of the root: a minimised or hidden main window unmaps that one, and
    // its panes only become unviewable, which no event on the pane itself reports.
    Window at = window_;
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, at, &root, &parent, &children, &count)) {
            return;
        }
        if (children) {
            XFree(children);
        }
        if (parent == 0 || parent == root) {
            break;
        }
        at = parent;
    }
    if (at == window_) {
        return;
    }
    XWindowAttributes attrs;
    const unsigned before = trap_.errorCount();
    // A channel drawing into that window itself selects it on this connection too: the same
    // mask, or one selection would undo the other's.
    XSelectInput(display_, at, StructureNotifyMask | VisibilityChangeMask);
    if (XGetWindowAttributes(display_, at, &attrs) && trap_.errorCount() == before) {
        top_ = at;
        topMapped_ = attrs.map_state != IsUnmapped;
    }
}

void WindowTarget::onEvent(const XEvent& event) {
    if (top_ && event.xany.window == top_) {
        if (event.type == UnmapNotify && event.xunmap.window == top_) {
            topMapped_ = false;
        } else if (event.type == MapNotify && event.xmap.window == top_) {
            topMapped_ = true;
        }
        return;
    }
    if (event.type == UnmapNotify && event.xunmap.window == window_) {
        mapped_ = false;
    } else if (event.type == MapNotify && event.xmap.window == window_) {
        mapped_ = true;
    } else if (event.type == VisibilityNotify && event.xvisibility.window == window_) {
        obscured_ = event.xvisibility.state == VisibilityFullyObscured;
    } else if (event.type == ConfigureNotify && event.xconfigure.window == window_) {
        x_ = event.xconfigure.x;
        y_ = event.xconfigure.y;
        width_ = event.xconfigure.width;
        height_ = event.xconfigure.height;
    } else if (event.type == DestroyNotify && event.xdestroywindow.window == window_) {
        gone_ = true;
    } else if (event.type == shmCompletionType_) {
        const auto& done = reinterpret_cast<const XShmCompletionEvent&>(event);
        if (done.drawable != window_) {
            return;
        }
        for (auto& img : images_) {
            if (img.inShm && img.shm.shmseg == done.shmseg) {
                img.busy = false;
            }
        }
    }
}

void WindowTarget::releaseImage(Image& img) {
    if (!img.image) {
        return;
    }
    if (img.inShm) {
        XShmDetach(display_, &img.shm);
        // The pixels belong to the shared segment, not to the heap, so XDestroyImage must find no
        // pointer to free; shmdt() unmaps them afterwards.
        img.image->data = nullptr;
        XDestroyImage(img.image);
        shmdt(img.shm.shmaddr);
    } else {
        XDestroyImage(img.image);  // frees the malloc'd pixels too
    }
    // The empty state makes a second release harmless and makes ensureImage() build anew.
    img = Image{};
}

// Keeps an image whose size matches exactly and otherwise replaces it, trying shared memory first
// and heap memory second. On false the slot holds no image.
bool WindowTarget::ensureImage(Image& img, int width, int height) {
    if (img.image && img.width == width && img.height == height) {
        return true;
    }
    if (img.inShm) {
        XSync(display_, False);  // not while the server may still read it
    }
    releaseImage(img);
    if (useShm_) {
        img.image =
            XShmCreateImage(display_, visual_, depth_, ZPixmap, nullptr, &img.shm, width, height);
        if (img.image) {
            size_t bytes = static_cast<size_t>(img.image->bytes_per_line) * height;
            img.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
            // shmat() signals failure with (void*)-1, not with null, so a failed shmget() is
            // mapped to the same value and one test serves both.
            void* addr = img.shm.shmid >= 0 ? shmat(img.shm.shmid, nullptr, 0) : (void*)-1;
            if (addr != (void*)-1) {
                img.shm.shmaddr = img.image->data = static_cast<char*>(addr);
                img.shm.readOnly = False;
                unsigned before = trap_.errorCount();
                Status ok = XShmAttach(display_, &img.shm);
                XSync(display_, False);
                // The segment goes away with the last detach, even if we are killed.
                shmctl(img.shm.shmid, IPC_RMID, nullptr);
                // XShmAttach only queues a request, and a refusal by the server comes back as an X
                // error. The XSync above makes it arrive, so an unchanged count means the server
                // really attached the segment.
                if (ok && trap_.errorCount() == before) {
                    img.inShm = true;
                    img.width = width;
                    img.height = height;
                    return true;
                }
                shmdt(addr);
            } else if (img.shm.shmid >= 0) {
                shmctl(img.shm.shmid, IPC_RMID, nullptr);
            }
            img.image->data = nullptr;
            XDestroyImage(img.image);
            img = Image{};
        }
        useShm_ = false;  // remote server or no segments: the plain path from now on
    }
    int bytesPerLine = width * 4;
    char* pixels = static_cast<char*>(std::malloc(static_cast<size_t>(bytesPerLine) * height));
    if (!pixels) {
        return false;
    }
    // On success the image owns the malloc'd pixels. On failure they are still ours and are freed
    // below.
    img.image = XCreateImage(display_, visual_, depth_, ZPixmap, 0, pixels, width, height, 32,
                             bytesPerLine);
    if (!img.image) {
        std::free(pixels);
        return false;
    }
    img.width = width;
    img.height = height;
    return true;
}

bool WindowTarget::put(const PlaneSet& picture, int x, int y, int width, int height) {
    if (gone_ || !gc_ || width <= 0 || height <= 0 || picture.width <= 0 || picture.height <= 0) {
        return false;
    }
    if (!seen()) {
        return true;  // nobody would see it
    }
    Image& img = images_[next_];
    if (img.busy) {
        pump_(false);  // usually the completion is already waiting
        if (img.busy) {
            pump_(true);
            img.busy = false;  // handled by now; a failed put sends no completion
        }
    }
    if (!ensureImage(img, width, height)) {
        return false;
    }
    if (!scaler_.scale(picture, reinterpret_cast<uint8_t*>(img.image->data),
                       img.image->bytes_per_line, width, height)) {
        return false;
    }
    if (img.inShm) {
        XShmPutImage(display_, window_, gc_, img.image, 0, 0, x, y, width, height, True);
        img.busy = true;
    } else {
        XPutImage(display_, window_, gc_, img.image, 0, 0, x, y, width, height);
    }
    XFlush(display_);
    errorMark_ = trap_.errorCount();
    next_ = (next_ + 1) % kImageCount;
    return true;
}

}  // namespace lumeno
