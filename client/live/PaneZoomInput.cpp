/*
 * Turns wheel, key and drag input into changes of the shared zoom view. Wheel, Key and Move ask
 * the view to zoom or pan, and Changed passes the new source rectangle on only when the view
 * reports a change. A drag needs Press before Move, and Release ends it.
 */
#include "PaneZoomInput.h"

#include <cmath>
#include <cstdio>

namespace vantor::client {

void PaneZoomInput::Changed() {
    if (apply_) {
        apply_(view_.source());
    }
}

bool PaneZoomInput::Wheel(int angle_delta, double x, double y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    // Division truncates toward zero, so the rest keeps its sign: deltas of 50, 50 and 50 give no
    // step, no step, then one step with 30 left over.
    wheel_rest_ += angle_delta;
    const int steps = wheel_rest_ / kWheelNotch;
    wheel_rest_ -= steps * kWheelNotch;
    if (steps != 0 && view_.zoomAt(x / width, y / height, steps)) {
        Changed();
    }
    return true;
}

bool PaneZoomInput::Key(int key, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    switch (key) {
        case '+':
        case '=':
        case '-':
            if (view_.zoomAt(0.5, 0.5, key == '-' ? -1 : 1)) {
                Changed();
            }
            return true;
        case '0':
            if (view_.zoomed()) {
                view_.reset();
                Changed();
            }
            return true;
        default:
            return false;
    }
}

void PaneZoomInput::Press(double x, double y) {
    pressed_ = true;
    dragging_ = false;
    press_x_ = last_x_ = x;
    press_y_ = last_y_ = y;
}

bool PaneZoomInput::Move(double x, double y, int width, int height) {
    if (!pressed_ || !view_.zoomed() || width <= 0 || height <= 0) {
        return false;
    }
    // Below the threshold last_x_ and last_y_ stay at the press point, so the first pan covers the
    // whole distance moved so far.
    if (!dragging_) {
        if (std::hypot(x - press_x_, y - press_y_) < kDragStartPx) {
            return false;
        }
        dragging_ = true;
    }
    const double dx = (x - last_x_) / width;
    const double dy = (y - last_y_) / height;
    last_x_ = x;
    last_y_ = y;
    if (view_.pan(dx, dy)) {
        Changed();
    }
    return true;
}

bool PaneZoomInput::Release() {
    const bool dragged = dragging_;
    pressed_ = dragging_ = false;
    return dragged;
}

std::string PaneZoomInput::Badge() const {
    if (!view_.zoomed()) {
        return {};
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "\u00d7%.1f", view_.zoom());
    return buf;
}

}  // namespace vantor::client
