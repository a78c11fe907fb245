// The digital zoom of a video pane as the user drives it: the wheel or +/- zoom in and out
// (the wheel at the point under the pointer, the keys at the pane's centre), dragging pans a
// zoomed picture, 0 shows the whole picture again. Turns those inputs into the part of the
// picture to show (lumeno::ZoomView) and hands every change to the pane's apply function.
//
// Positions are pane pixels; a pane of zero size ignores input.
// Thread: user-interface thread; apply runs inside the call that changed the zoom.
#pragma once

#include <functional>
#include <string>

#include "display/ZoomView.h"

namespace vantor::client {

class PaneZoomInput {
  public:
    using Apply = std::function<void(const lumeno::ZoomView::Rect&)>;

    static constexpr int kWheelNotch = 120;  // angle delta of one notch (eighths of a degree)
    static constexpr int kDragStartPx = 4;   // a press that moves less stays a click

    explicit PaneZoomInput(Apply apply) : apply_(std::move(apply)) {}

    // Angle delta as the wheel event gives it; partial notches (touchpads) add up. True when
    // the event was used.
    bool Wheel(int angle_delta, double x, double y, int width, int height);
    // '+' or '=' zooms in, '-' out, '0' resets (Qt::Key values are their characters). True
    // when the key is one of them.
    bool Key(int key, int width, int height);
    // Left button press, move with it held, release.
    void Press(double x, double y);
    // True while the move pans (the pane should not treat it as anything else).
    bool Move(double x, double y, int width, int height);
    // True when the press became a drag (it was not a click).
    bool Release();

    const lumeno::ZoomView& view() const { return view_; }
    // "×2.4" for a zoomed pane, empty for the whole picture.
    std::string Badge() const;

  private:
    void Changed();

    Apply apply_;
    lumeno::ZoomView view_;
    int wheel_rest_ = 0;
    bool pressed_ = false;
    bool dragging_ = false;
    double press_x_ = 0, press_y_ = 0;
    double last_x_ = 0, last_y_ = 0;
};

}  // namespace vantor::client
