/*
 * Zooming and panning move the corner of one fractional rectangle, then clamp() derives its size
 * from the zoom factor and pushes it back inside the picture. Any change to zoom_ must therefore
 * end in clamp() or reset(). The pixel conversion uses none of this state, only its arguments.
 */
#include "ZoomView.h"

#include <algorithm>
#include <cmath>

namespace lumeno {

namespace {

// NaN or infinity becomes the centre, 0.5.
double unit(double v) {
    return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.5;
}

}  // namespace

void ZoomView::clamp() {
    source_.w = source_.h = 1.0 / zoom_;
    source_.x = std::clamp(source_.x, 0.0, 1.0 - source_.w);
    source_.y = std::clamp(source_.y, 0.0, 1.0 - source_.h);
}

bool ZoomView::zoomAt(double px, double py, int steps) {
    px = unit(px);
    py = unit(py);
    steps = std::clamp(steps, -64, 64);
    const double next = std::clamp(zoom_ * std::pow(kStep, steps), 1.0, kMaxZoom);
    if (next == zoom_) {
        return false;
    }
    // The picture point under the pointer before and after is the same.
    const double sx = source_.x + px * source_.w;
    const double sy = source_.y + py * source_.h;
    // From the whole picture, one step in at px 0.25 gives x = 0.25 - 0.25 / 1.25 = 0.05.
    zoom_ = next;
    source_.x = sx - px / zoom_;
    source_.y = sy - py / zoom_;
    // Rounding can leave a hair above 1 after zooming back out, which zoomed() would still report.
    if (zoom_ < 1.0 + 1e-9) {
        reset();
        return true;
    }
    clamp();
    return true;
}

bool ZoomView::pan(double dx, double dy) {
    if (!zoomed() || !std::isfinite(dx) || !std::isfinite(dy)) {
        return false;
    }
    const Rect before = source_;
    source_.x -= dx * source_.w;
    source_.y -= dy * source_.h;
    clamp();
    return !(source_ == before);
}

void ZoomView::reset() {
    zoom_ = 1.0;
    source_ = Rect{};
}

ZoomView::PixelRect ZoomView::sourcePixels(const Rect& s, int width, int height) {
    if (width < 2 || height < 2) {
        return PixelRect{0, 0, std::max(width, 0), std::max(height, 0)};
    }
    const int evenW = width & ~1;
    const int evenH = height & ~1;
    auto side = [](double fraction, int whole) {
        // A fraction of 0.64 of 1080 rows is 691.2, rounded to 691, then cut to 690.
        const int n = static_cast<int>(std::lround(unit(fraction) * whole)) & ~1;
        return std::clamp(n, 2, whole);
    };
    PixelRect r;
    r.w = side(s.w, evenW);
    r.h = side(s.h, evenH);
    // Both sizes are even, so the upper limit is too and clamping keeps the origin even.
    r.x = std::clamp(static_cast<int>(std::lround(unit(s.x) * evenW)) & ~1, 0, evenW - r.w);
    r.y = std::clamp(static_cast<int>(std::lround(unit(s.y) * evenH)) & ~1, 0, evenH - r.h);
    return r;
}

}  // namespace lumeno
