// What the timeline shows: the visible stretch of wall-clock time and its mapping to the
// pixels of a row, zoomed between a minute and a week and panned freely inside the years a
// recording can carry. Zooming keeps the moment under the pointer where it is.
//
// Thread: user-interface thread (plain value, no locking).
#pragma once

#include <cstdint>

namespace vantor::client {

class TimelineModel {
  public:
    static constexpr int64_t kMinSpanMs = 60 * 1000;
    static constexpr int64_t kMaxSpanMs = 7LL * 24 * 3600 * 1000;
    // The view stays inside 1970 .. 2100, so no sum of a start and a span can overflow.
    static constexpr int64_t kEarliestMs = 0;
    static constexpr int64_t kLatestMs = 4102444800LL * 1000;
    // One wheel notch or +/- key.
    static constexpr double kZoomStep = 1.5;

    TimelineModel();

    // Pixels of the drawing area; below 1 counts as 1.
    void SetWidth(int pixels);
    int width() const { return width_; }

    // The visible span (clamped to the zoom bounds) from start (clamped to the years).
    void SetView(int64_t start_ms, int64_t span_ms);
    int64_t start_ms() const { return start_ms_; }
    int64_t span_ms() const { return span_ms_; }
    int64_t end_ms() const { return start_ms_ + span_ms_; }

    // x (may lie outside 0..width) of a moment, and the moment at x.
    double XOf(int64_t ms) const;
    int64_t TimeAt(double x) const;
    double MsPerPixel() const { return static_cast<double>(span_ms_) / width_; }

    // factor > 1 zooms in, < 1 out; the moment at x stays at x unless a bound stops it.
    void ZoomAt(double factor, double x);
    // Content follows the pointer: dragging right by dx shows earlier time.
    void PanPixels(double dx);
    void PanMs(int64_t delta_ms);
    void CenterOn(int64_t ms);
    // The arrow keys' step: a tenth of the view.
    int64_t KeyStepMs() const { return span_ms_ / 10; }

    // Distance of the labelled ticks: the smallest round step at least min_pixels apart.
    int64_t TickStepMs(int min_pixels) const;

  private:
    void ClampStart();

    int width_ = 1;
    int64_t start_ms_ = 0;
    int64_t span_ms_ = 3600 * 1000;
};

}  // namespace vantor::client
