// The drawing target of a play instance: a Lumeno display object for the current window and
// picture size, remade when either changes. Pictures are packed YUV 4:2:0 of even size.
// Thread: the owning player's present lock is held for every call.
#pragma once

#include <cstdint>

#include "display/ZoomView.h"
#include "lumeno.h"

namespace tarsil {

class PictureView {
  public:
    ~PictureView();
    void setWindow(unsigned long window);
    unsigned long window() const { return window_; }
    // The digital zoom: the part of the picture (fractions) shown from the next picture on;
    // the whole picture is {0, 0, 1, 1}.
    void setZoom(const lumeno::ZoomView::Rect& source);
    const lumeno::ZoomView::Rect& zoom() const { return zoom_; }
    // Lumeno's result (0 drawn); 1 when there is no window.
    int show(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);
    // False only when a window is set and the display says nobody sees it (unmapped, covered,
    // minimised); true without a window or before the first picture made a display.
    bool seen() const;
    // The device pixels the pictures are drawn at; false when not known (no window or display
    // yet, or before its first draw).
    bool area(int* width, int* height) const;

  private:
    void release();
    void applyZoom();

    LUMENO_HANDLE display_ = nullptr;
    // Set when no display could be made for this window and size: not retried for every
    // picture (each try opens an X connection), only after setWindow() or a new size.
    bool initFailed_ = false;
    unsigned long window_ = 0;
    int width_ = 0;
    int height_ = 0;
    lumeno::ZoomView::Rect zoom_;
    bool zoomSent_ = true;  // the display has zoom_ (a fresh display shows the whole picture)
};

}  // namespace tarsil
