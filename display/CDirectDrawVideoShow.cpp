/*
 * Draws planar YUV pictures for numbered channels into X11 windows or Wayland panes, and repeats
 * those from showPlanes() in mirrors, which are further objects of this same class. A set-up comes
 * first and picks the X11 or the Wayland path for the whole object. Opening a channel only records
 * its window; the first draw builds the output target, later draws reuse it, and it is dropped
 * when the window goes or the target breaks. The Locked methods expect lock_ to be held, and a
 * mirror's lock is taken inside its owner's, so the opposite order could deadlock.
 */
#include "CDirectDrawVideoShow.h"

#include <X11/extensions/XShm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "WaylandPaneRegistry.h"
#include "WaylandTarget.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"

namespace lumeno {

namespace {

// Margins kept free around the picture in a channel opened with a rectangle. A 100x100 window
// leaves 98x63 at (1, 19); a height of 37 leaves nothing and the draw returns 8.
constexpr int kRectInsetSide = 1;
constexpr int kRectInsetTop = 19;
constexpr int kRectInsetBottom = 18;
constexpr int kSingleBufferInset = 1;

}  // namespace

CDirectDrawVideoShow::CDirectDrawVideoShow(int width, int height) : width_(width), height_(height) {
    for (int i = 0; i < LUMENO_CHANNEL_COUNT; ++i) {
        channels_[i].number = i;
    }
}

// destroySub() takes lock_ itself, so the mirrors go before the guard is taken.
CDirectDrawVideoShow::~CDirectDrawVideoShow() {
    for (int i = 0; i < LUMENO_SUBDISPLAY_COUNT; ++i) {
        destroySub(i);
    }
    vantor::LockGuard guard(lock_);
    tearDownLocked();
}

void CDirectDrawVideoShow::trace(int channel, Window window) {
    vantor::DebugOut("Set %d channel info,ShowHWND=%d,pShowWnd=%d\r\n", channel,
                     static_cast<int>(window), static_cast<int>(window));
}

// Drops the surfaces but not the channels' windows and rectangles, so channels that were open draw
// again after the next successful setUp(). Harmless when nothing is set up.
void CDirectDrawVideoShow::tearDownLocked() {
    // Window targets hold the display and a reference to the trap, so they must go before either.
    for (auto& ch : channels_) {
        ch.target.reset();
    }
    if (display_) {
        if (mainGc_) {
            XFreeGC(display_, mainGc_);
        }
        mainGc_ = nullptr;
        // Waits until the server has handled every request sent so far, so that late errors arrive
        // while the trap still exists.
        XSync(display_, False);
        trap_.reset();
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    mainWindow_ = 0;
    wayland_ = false;
}

// Returns 0, or the step that failed: 2 no display, 3 unknown window or pane, 4 unsuitable pixel
// format, 5 picture size out of range, 6 no graphics context, 7 a late X error. Each failure
// leaves the object torn down, with the previous set-up gone as well.
int CDirectDrawVideoShow::setUp(Window mainWindow) {
    vantor::LockGuard guard(lock_);
    tearDownLocked();
    if (WaylandPaneRegistry::isPaneHandle(mainWindow)) {
        if (!WaylandPaneRegistry::find(mainWindow)) {
            return 3;
        }
        if (width_ <= 0 || height_ <= 0 || width_ > kLumenoMaxPictureSide ||
            height_ > kLumenoMaxPictureSide) {
            return 5;
        }
        // No X connection is opened on this path: display_ stays null, and wayland_ alone tells
        // drawLocked() that a set-up holds.
        wayland_ = true;
        mainWindow_ = mainWindow;
        return 0;
    }
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        return 2;
    }
    trap_ = std::make_unique<XErrorTrap>(display_);
    // X errors do not come back as return values, so they are found by comparing the trap's count
    // with this starting value.
    unsigned before = trap_->errorCount();
    XWindowAttributes attrs;
    if (mainWindow == 0 || !XGetWindowAttributes(display_, mainWindow, &attrs) ||
        trap_->errorCount() != before) {
        tearDownLocked();
        return 3;
    }
    // Accepts only 24 or 32 bit windows with red in bits 16-23, green in 8-15 and blue in 0-7. A
    // 16 bit window ends here with 4.
    const Visual* v = attrs.visual;
    if (!v || (attrs.depth != 24 && attrs.depth != 32) || v->red_mask != 0xff0000 ||
        v->green_mask != 0x00ff00 || v->blue_mask != 0x0000ff) {
        tearDownLocked();
        return 4;
    }
    if (width_ <= 0 || height_ <= 0 || width_ > kLumenoMaxPictureSide ||
        height_ > kLumenoMaxPictureSide) {
        tearDownLocked();
        return 5;
    }
    mainGc_ = XCreateGC(display_, mainWindow, 0, nullptr);
    if (!mainGc_) {
        tearDownLocked();
        return 6;
    }
    // XCreateGC returns before the server has seen the request, so its failure shows in the error
    // count only after this round trip.
    XSync(display_, False);
    if (trap_->errorCount() != before) {
        tearDownLocked();
        return 7;
    }
    mainWindow_ = mainWindow;
    shmUsable_ = XShmQueryExtension(display_);
    // Extension event numbers are assigned by the server, hence the base. No X event has type -1,
    // so nothing matches when shared memory is absent.
    shmCompletionType_ = shmUsable_ ? XShmGetEventBase(display_) + ShmCompletion : -1;
    return 0;
}

void CDirectDrawVideoShow::reset(Window window) {
    setUp(window);  // a failure leaves no surfaces: draws answer 9 until a later reset
    vantor::LockGuard guard(lock_);
    // There is no rectangle to pass, but the true flag still selects the rectangle margins in
    // drawLocked().
    openChannelLocked(0, window, nullptr, true);
}

int CDirectDrawVideoShow::openChannelLocked(int channel, Window window, const LUMENO_RECT* rect,
                                            bool hasRect) {
    if (channel < 0 || channel >= LUMENO_CHANNEL_COUNT || window == 0) {
        return 1;
    }
    Channel& ch = channels_[channel];
    // Reopening with the same window keeps the target, so a changed rectangle costs no rebuild.
    if (ch.window != window) {
        ch.target.reset();
    }
    ch.open = true;
    ch.window = window;
    ch.hasRect = hasRect;
    ch.rect = rect ? *rect : LUMENO_RECT{0, 0, 0, 0};
    trace(channel, window);
    return 0;
}

int CDirectDrawVideoShow::openChannel(int channel, Window window, const LUMENO_RECT* rect) {
    vantor::LockGuard guard(lock_);
    return openChannelLocked(channel, window, rect, rect != nullptr);
}

int CDirectDrawVideoShow::closeChannel(int channel) {
    vantor::LockGuard guard(lock_);
    if (channel < 0 || channel >= LUMENO_CHANNEL_COUNT) {
        return 1;
    }
    Channel& ch = channels_[channel];
    ch.target.reset();
    ch.open = false;
    ch.window = 0;
    ch.hasRect = false;
    ch.rect = LUMENO_RECT{0, 0, 0, 0};
    trace(channel, 0);
    return 0;
}

// Returns 1 when the pictures can be seen, 0 when they are hidden and -1 when the channel is not
// open here, even if a mirror has it open.
int CDirectDrawVideoShow::channelSeen(int channel) {
    vantor::LockGuard guard(lock_);
    if (channel < 0 || channel >= LUMENO_SURFACE_COUNT || !channels_[channel].open) {
        return -1;
    }
    for (const SubSlot& sub : subs_) {
        // A mirror that shows the pictures counts as much as the channel's own window.
        if (sub.active && sub.display && sub.display->channelSeen(channel) == 1) {
            return 1;
        }
    }
    // Takes in the waiting window events first, so that seen() answers from the latest state.
    pumpEventsLocked(false);
    Channel& ch = channels_[channel];
    // No target yet: the next draw makes it and learns; until then assume it shows. A window
    // that went away is not hidden: the next draw reports it.
    return !ch.target || ch.target->gone() || ch.target->seen() ? 1 : 0;
}

// Gives the largest width and the largest height in use, each taken separately: windows of 640x360
// and 480x480 give 640x480. Returns 1 when no size is known yet and -1 when the channel is not
// open; both leave the outputs untouched.
int CDirectDrawVideoShow::channelArea(int channel, int* width, int* height) {
    vantor::LockGuard guard(lock_);
    if (channel < 0 || channel >= LUMENO_SURFACE_COUNT || !channels_[channel].open) {
        return -1;
    }
    int w = 0, h = 0;
    bool known = false;
    for (const SubSlot& sub : subs_) {
        int sw = 0, sh = 0;
        if (sub.active && sub.display && sub.display->channelArea(channel, &sw, &sh) == 0) {
            w = std::max(w, sw);
            h = std::max(h, sh);
            known = true;
        }
    }
    pumpEventsLocked(false);
    const Channel& ch = channels_[channel];
    if (ch.target && !ch.target->gone()) {
        int tw = 0, th = 0;
        ch.target->deviceSize(&tw, &th);
        w = std::max(w, tw);
        h = std::max(h, th);
        known = true;
    }
    if (!known) {
        return 1;
    }
    *width = w;
    *height = h;
    return 0;
}

int CDirectDrawVideoShow::getChannel(int channel) {
    vantor::LockGuard guard(lock_);
    if (channel < 0 || channel >= LUMENO_CHANNEL_COUNT) {
        return 1;
    }
    return channels_[channel].open ? 0 : 1;
}

// All X11 targets share one connection, so whoever reads the queue must hand out events for every
// channel. With sync set, it first waits for the server, so that events caused by earlier requests
// are in the queue too.
void CDirectDrawVideoShow::pumpEventsLocked(bool sync) {
    if (!display_) {
        return;
    }
    if (sync) {
        XSync(display_, False);
    }
    while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        // No early exit after a match: two channels may be open on the same window.
        for (auto& ch : channels_) {
            auto* target = static_cast<WindowTarget*>(ch.target.get());  // X11 display: all are
            if (target && target->handles(event.xany.window)) {
                target->onEvent(event);
            }
        }
    }
}

std::unique_ptr<OutputTarget> CDirectDrawVideoShow::makeTargetLocked(LUMENO_HWND window) {
    if (wayland_) {
        std::shared_ptr<WaylandPane> pane = WaylandPaneRegistry::find(window);
        if (!pane || pane->retired()) {
            return nullptr;
        }
        return std::make_unique<WaylandTarget>(std::move(pane));
    }
    if (WaylandPaneRegistry::isPaneHandle(window)) {
        return nullptr;  // a pane handle on an X connection names no window
    }
    auto target =
        std::make_unique<WindowTarget>(display_, *trap_, window, shmUsable_, shmCompletionType_,
                                       [this](bool sync) { pumpEventsLocked(sync); });
    if (!target->attach()) {
        return nullptr;
    }
    return target;
}

// Works as a latch: once one target reports shared memory unusable, later targets are built
// without it until setUp() asks the server again. Call it before dropping the target it reads.
void CDirectDrawVideoShow::noteShmLocked(const OutputTarget& target) {
    if (!wayland_) {
        shmUsable_ = shmUsable_ && static_cast<const WindowTarget&>(target).shmUsable();
    }
}

// Returns 0 when drawn, 9 without a set-up or for a channel outside the surfaces, 1 for a closed
// channel, and 8 when the window is gone, has no target or is too small. After an 8 the channel
// stays open and the next draw tries again.
int CDirectDrawVideoShow::drawLocked(int channel, const PlaneSet& source, bool singleBuffer) {
    // The surfaces exist exactly while a set-up holds (a failed one leaves no connection).
    if (channel < 0 || channel >= LUMENO_SURFACE_COUNT || (!display_ && !wayland_)) {
        return 9;
    }
    Channel& ch = channels_[channel];
    int rc = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    int beforeX = 0, beforeY = 0, beforeW = 0, beforeH = 0;
    if (!ch.open) {
        rc = 1;
    } else {
        pumpEventsLocked(false);
        if (ch.target && ch.target->gone()) {
            ch.target.reset();  // the window went away
            rc = 8;
        } else {
            // Something the target was built on broke since this channel last drew (an X
            // error: recreated under the same id, or shared memory broke). Rebuild it, as lost
            // surfaces are restored.
            if (ch.target && ch.target->stale()) {
                noteShmLocked(*ch.target);
                ch.target.reset();
            }
            if (!ch.target) {
                ch.target = makeTargetLocked(ch.window);
                if (!ch.target) {
                    rc = 8;
                }
            }
        }
        if (rc == 0) {
            // The position and size before drawing, compared again at the end to notice a window
            // that moved meanwhile.
            beforeX = ch.target->x();
            beforeY = ch.target->y();
            beforeW = ch.target->width();
            beforeH = ch.target->height();
            right = beforeW;
            bottom = beforeH;
            if (ch.hasRect) {
                left += kRectInsetSide;
                right -= kRectInsetSide;
                top += kRectInsetTop;
                bottom -= kRectInsetBottom;
            } else if (singleBuffer) {
                left += kSingleBufferInset;
                right -= kSingleBufferInset;
                top += kSingleBufferInset;
                bottom -= kSingleBufferInset;
            }
            if (right <= left || bottom <= top) {
                rc = 8;
            }
        }
    }

    if (rc != 0) {
        return rc;
    }
    const PlaneSet shown = ch.hasSource ? PictureScaler::crop(source, ch.source.left, ch.source.top,
                                                              ch.source.right - ch.source.left,
                                                              ch.source.bottom - ch.source.top)
                                        : source;
    if (!ch.target->put(shown, left, top, right - left, bottom - top)) {
        noteShmLocked(*ch.target);
        ch.target.reset();
        return 8;
    }
    noteShmLocked(*ch.target);

    if (!wayland_ && singleBuffer && ch.hasRect && mainWindow_ && beforeW > 0 && beforeH > 0) {
        // Reads the events that came in during the draw, so that the comparison sees the new
        // position and size.
        pumpEventsLocked(false);
        if (ch.target && (ch.target->x() != beforeX || ch.target->y() != beforeY ||
                          ch.target->width() != beforeW || ch.target->height() != beforeH)) {
            // The window moved while we drew: let the main window repaint around it.
            XEvent expose{};
            expose.xexpose.type = Expose;
            expose.xexpose.window = mainWindow_;
            XSendEvent(display_, mainWindow_, False, ExposureMask, &expose);
            // XSendEvent only queues the request in Xlib; without the flush it could wait there
            // until the next draw.
            XFlush(display_);
        }
    }
    return 0;
}

// Selects the part of the picture to show. A null, empty or inverted rectangle goes back to the
// whole picture. Opening or closing the channel does not change the choice.
int CDirectDrawVideoShow::setSourceRect(int channel, const LUMENO_RECT* rect) {
    if (channel < 0 || channel >= LUMENO_CHANNEL_COUNT) {
        return 1;
    }
    vantor::LockGuard guard(lock_);
    Channel& ch = channels_[channel];
    ch.hasSource = rect != nullptr && rect->right > rect->left && rect->bottom > rect->top;
    ch.source = ch.hasSource ? *rect : LUMENO_RECT{0, 0, 0, 0};
    return 0;
}

int CDirectDrawVideoShow::showPlanes(int channel, const uint8_t* y, const uint8_t* u,
                                     const uint8_t* v) {
    if (!y || !u || !v) {
        return 1;
    }
    vantor::LockGuard guard(lock_);
    PlaneSet source{};
    source.plane[0] = y;
    source.plane[1] = u;
    source.plane[2] = v;
    source.stride[0] = width_;
    // Rows are packed without padding and chroma has half the width: 640 luma bytes go with 320 in
    // each chroma row.
    source.stride[1] = source.stride[2] = width_ / 2;
    source.width = width_;
    source.height = height_;
    int rc = drawLocked(channel, source, false);
    if (rc != 0) {
        return rc;
    }
    // Mirrors get the picture only after the own window was drawn, and their results are ignored.
    // startSub() opens just channel 0 in a mirror, so pictures of other channels are turned down
    // there with 1.
    for (auto& slot : subs_) {
        if (slot.active && slot.display) {
            slot.display->showPlanes(channel, y, u, v);
        }
    }
    return 0;
}

int CDirectDrawVideoShow::showYV12(int channel, const uint8_t* buffer) {
    if (!buffer) {
        return 1;
    }
    vantor::LockGuard guard(lock_);
    // For 640x480 luma takes 307200 bytes and each chroma plane 76800, so V starts at 307200 and U
    // at 384000.
    const size_t lumaBytes = static_cast<size_t>(width_) * height_;
    const size_t chromaBytes = static_cast<size_t>(width_ / 2) * (height_ / 2);
    PlaneSet source{};
    source.plane[0] = buffer;
    source.plane[2] = buffer + lumaBytes;                // V follows Y in YV12
    source.plane[1] = buffer + lumaBytes + chromaBytes;  // then U
    source.stride[0] = width_;
    source.stride[1] = source.stride[2] = width_ / 2;
    source.width = width_;
    source.height = height_;
    return drawLocked(channel, source, true);
}

// Claims the first idle slot for a mirror with the same picture size. It shows nothing until
// startSub() opens its channel. On failure the result is -2 and outIndex is not written.
int CDirectDrawVideoShow::createSub(Window window, int* outIndex) {
    vantor::LockGuard guard(lock_);
    for (int i = 0; i < LUMENO_SUBDISPLAY_COUNT; ++i) {
        SubSlot& slot = subs_[i];
        if (slot.active) {
            continue;
        }
        if (!slot.display) {
            slot.display = std::make_unique<CDirectDrawVideoShow>(width_, height_);
        }
        // A failed set-up leaves the object in its idle slot, where the next createSub() uses it
        // again.
        if (slot.display->setUp(window) != 0) {
            return -2;
        }
        slot.active = true;
        slot.window = window;
        *outIndex = i;
        return 0;
    }
    return -2;
}

int CDirectDrawVideoShow::destroySub(int index) {
    if (index < 0 || index >= LUMENO_SUBDISPLAY_COUNT) {
        return 0;
    }
    std::unique_ptr<CDirectDrawVideoShow> doomed;
    {
        // Holding our lock excludes a mirrored draw: it runs entirely under this lock.
        vantor::LockGuard guard(lock_);
        SubSlot& slot = subs_[index];
        if (!slot.active) {
            return 0;
        }
        slot.active = false;
        slot.window = 0;
        // Taken out under the lock but closed after it, so draws on this object do not wait while
        // the mirror's connection shuts down.
        doomed = std::move(slot.display);
    }
    doomed->closeChannel(0);
    doomed.reset();
    return 0;
}

// The mirror always uses its channel 0, whatever the slot index. The window given here is the one
// drawn into, and a null rectangle fills it without margins.
int CDirectDrawVideoShow::startSub(int index, Window window, const LUMENO_RECT* rect) {
    if (index < 0 || index >= LUMENO_SUBDISPLAY_COUNT) {
        return -2;
    }
    vantor::LockGuard guard(lock_);
    SubSlot& slot = subs_[index];
    if (!slot.active || !slot.display) {
        return -2;
    }
    return slot.display->openChannel(0, window, rect) == 0 ? 0 : -2;
}

// Closes the mirror's channel but keeps its slot and connection, so startSub() can show it again;
// destroySub() frees both. An idle or invalid index also returns 0.
int CDirectDrawVideoShow::stopSub(int index) {
    if (index < 0 || index >= LUMENO_SUBDISPLAY_COUNT) {
        return 0;
    }
    vantor::LockGuard guard(lock_);
    SubSlot& slot = subs_[index];
    if (slot.active && slot.display) {
        slot.display->closeChannel(0);
    }
    return 0;
}

}  // namespace lumeno
