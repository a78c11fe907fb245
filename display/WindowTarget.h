// The X11 output backend of one channel: a YUV 4:2:0 picture scaled onto a rectangle of an X
// window.
//
// Holds the window's drawing context, the scaler and two images of the destination size, in
// shared memory when the server offers MIT-SHM (the plain XPutImage path otherwise). The images
// alternate: a shared image is written again only after the server reported it done with it
// (its completion event), so a put costs no round trip. The window's geometry follows its
// ConfigureNotify/DestroyNotify events instead of being asked for every picture.
// Everything is bound to the owner's connection; the owner routes that connection's events.
// Thread: the owning display's lock is held for every call.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <functional>

#include "OutputTarget.h"
#include "PictureScaler.h"

namespace lumeno {

class XErrorTrap;

class WindowTarget : public OutputTarget {
  public:
    // Drains the connection's events; with sync true it first waits until the server has
    // handled every request sent so far.
    using Pump = std::function<void(bool sync)>;

    static constexpr int kImageCount = 2;

    WindowTarget(Display* display, XErrorTrap& trap, Window window, bool useShm,
                 int shmCompletionType, Pump pump);
    ~WindowTarget() override;
    WindowTarget(const WindowTarget&) = delete;
    WindowTarget& operator=(const WindowTarget&) = delete;

    // Listens to the window and reads its geometry once. False when the window is gone or its
    // visual is not 24/32-bit true colour.
    bool attach();
    void onEvent(const XEvent& event);

    Window window() const { return window_; }
    // Whether events of this window are ours: the pane's own, or its top-level window's (the
    // child of the root it sits in), whose unmapping hides the pane with it.
    bool handles(Window window) const { return window == window_ || (top_ && window == top_); }
    bool gone() const override { return gone_; }
    // An X error since this target last drew: its objects on the window are stale (recreated
    // under the same id, or shared memory broke).
    bool stale() const override;
    int width() const override { return width_; }
    int height() const override { return height_; }
    int x() const override { return x_; }
    int y() const override { return y_; }
    // False once shared memory failed on this connection; the owner stops offering it.
    bool shmUsable() const { return useShm_; }
    // Errors of the connection seen when this target last drew.
    unsigned errorMark() const { return errorMark_; }

    // Scales the picture into (x, y, width, height) of the window and sends it. False on a
    // failure seen at once (X errors of the put show at a later draw through errorMark()).
    // The picture's planes are only read, during the call.
    // Nothing is drawn while the window is not seen (true is returned).
    bool put(const PlaneSet& picture, int x, int y, int width, int height) override;
    // Mapped, its top-level mapped, and not fully covered (VisibilityNotify; a compositing
    // manager reports every window unobscured, so there only mapping counts).
    bool seen() override { return !gone_ && mapped_ && topMapped_ && !obscured_; }

  private:
    struct Image {
        XImage* image = nullptr;
        XShmSegmentInfo shm{};
        bool inShm = false;
        bool busy = false;  // a shared put not yet completed by the server
        int width = 0;
        int height = 0;
    };

    void findTopLevel();
    bool ensureImage(Image& img, int width, int height);
    void releaseImage(Image& img);

    Display* display_;
    XErrorTrap& trap_;
    Window window_;
    bool useShm_;
    int shmCompletionType_;
    GC gc_ = nullptr;
    int depth_ = 0;
    Visual* visual_ = nullptr;
    bool gone_ = false;
    Window top_ = 0;  // the top-level ancestor, 0 when the window itself is one
    bool mapped_ = true;
    bool topMapped_ = true;
    bool obscured_ = false;
    int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
    unsigned errorMark_ = 0;
    Image images_[kImageCount];
    int next_ = 0;
    Pump pump_;
    PictureScaler scaler_;
};

}  // namespace lumeno
