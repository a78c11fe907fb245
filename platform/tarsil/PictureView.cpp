/*
 * Keeps one display object in step with the window, picture size and zoom it is given. setWindow
 * and setZoom only store what they get; the next show builds the display if it is missing or has
 * another size, sends a pending zoom, then draws. All calls share the display and its flags, so
 * the caller must keep them from overlapping.
 */
#include "PictureView.h"

namespace tarsil {

PictureView::~PictureView() {
    release();
}

void PictureView::release() {
    if (display_) {
        LUMENO_ReleaseObject(display_);
    }
    display_ = nullptr;
    width_ = height_ = 0;
    // A new display starts with the whole picture, so only a zoom other than the default is still
    // to be sent.
    zoomSent_ = zoom_ == lumeno::ZoomView::Rect{};
}

void PictureView::setZoom(const lumeno::ZoomView::Rect& source) {
    if (source == zoom_) {
        return;
    }
    zoom_ = source;
    zoomSent_ = false;
}

void PictureView::applyZoom() {
    if (zoom_ == lumeno::ZoomView::Rect{}) {
        LUMENO_SetSourceRect(display_, 0, nullptr);
    } else {
        const auto px = lumeno::ZoomView::sourcePixels(zoom_, width_, height_);
        // The rectangle takes edges, not sizes: x 480 with w 960 gives 480 and 1440.
        const LUMENO_RECT r{px.x, px.y, px.x + px.w, px.y + px.h};
        LUMENO_SetSourceRect(display_, 0, &r);
    }
    zoomSent_ = true;
}

void PictureView::setWindow(unsigned long window) {
    if (window == window_) {
        return;
    }
    release();
    window_ = window;
    initFailed_ = false;
}

bool PictureView::seen() const {
    if (window_ == 0 || !display_) {
        // PlayInstance stops decoding on false, and only a decoded picture can make the display.
        return true;
    }
    return LUMENO_GetChannelSeen(display_, 0) != 0;
}

bool PictureView::area(int* width, int* height) const {
    return window_ != 0 && display_ && LUMENO_GetChannelArea(display_, 0, width, height) == 0;
}

int PictureView::show(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height) {
    if (window_ == 0) {
        return 1;
    }
    if (!display_ || width != width_ || height != height_) {
        // release() zeroes the size, so it is stored after that call; a failed try leaves it set,
        // and this test then matches.
        if (initFailed_ && width == width_ && height == height_) {
            return 9;
        }
        release();
        width_ = width;
        height_ = height;
        if (LUMENO_InitObject(&display_, width, height, window_) != 0) {
            display_ = nullptr;
            initFailed_ = true;
            return 9;
        }
        initFailed_ = false;
        LUMENO_OpenChannel(display_, 0, window_, nullptr);
    }
    if (!zoomSent_) {
        applyZoom();
    }
    int rc = LUMENO_ShowImage(display_, 0, y, u, v);
    // Lost surfaces (9): build a fresh display at the next picture.
    if (rc == 9) {
        release();
    }
    return rc;
}

}  // namespace tarsil
