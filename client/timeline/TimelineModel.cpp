/*
 * Keeps a start, a span and a width, and converts between moments and pixels with them. Each
 * method that moves or zooms ends in ClampStart, which uses the span, so the span has to be
 * settled first.
 */
#include "TimelineModel.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vantor::client {

TimelineModel::TimelineModel() = default;

void TimelineModel::SetWidth(int pixels) {
    width_ = std::max(1, pixels);
}

void TimelineModel::SetView(int64_t start_ms, int64_t span_ms) {
    span_ms_ = std::clamp(span_ms, kMinSpanMs, kMaxSpanMs);
    start_ms_ = start_ms;
    ClampStart();
}

void TimelineModel::ClampStart() {
    // The upper bound leaves room for the span, so the end of the view can't pass kLatestMs
    // either.
    start_ms_ = std::clamp(start_ms_, kEarliestMs, kLatestMs - span_ms_);
}

double TimelineModel::XOf(int64_t ms) const {
    return static_cast<double>(ms - start_ms_) * width_ / static_cast<double>(span_ms_);
}

int64_t TimelineModel::TimeAt(double x) const {
    return start_ms_ + std::llround(x * static_cast<double>(span_ms_) / width_);
}

void TimelineModel::ZoomAt(double factor, double x) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(factor > 0.0) || !std::isfinite(factor) || !std::isfinite(x)) {
        return;
    }
    // Read before the span changes. At x 250 of 1000 with a 60-minute span the anchor is 15
    // minutes in; factor 1.5 gives 40 minutes, and the new start lies 10 minutes before the
    // anchor.
    const int64_t anchor = TimeAt(x);
    const double wanted = static_cast<double>(span_ms_) / factor;
    span_ms_ = std::clamp(static_cast<int64_t>(std::llround(std::min(wanted, 1e15))), kMinSpanMs,
                          kMaxSpanMs);
    start_ms_ = anchor - std::llround(x * static_cast<double>(span_ms_) / width_);
    ClampStart();
}

void TimelineModel::PanPixels(double dx) {
    if (!std::isfinite(dx)) {
        return;
    }
    PanMs(-std::llround(std::clamp(dx, -1e6, 1e6) * MsPerPixel()));
}

void TimelineModel::PanMs(int64_t delta_ms) {
    start_ms_ += std::clamp(delta_ms, -kLatestMs, kLatestMs);
    ClampStart();
}

void TimelineModel::CenterOn(int64_t ms) {
    start_ms_ = std::clamp(ms, kEarliestMs, kLatestMs) - span_ms_ / 2;
    ClampStart();
}

int64_t TimelineModel::TickStepMs(int min_pixels) const {
    constexpr int64_t kS = 1000;
    constexpr int64_t kMin = 60 * kS;
    constexpr int64_t kHour = 60 * kMin;
    static constexpr std::array<int64_t, 14> kSteps = {
        10 * kS, 30 * kS,   kMin,      5 * kMin,  10 * kMin,  15 * kMin,  30 * kMin,
        kHour,   2 * kHour, 3 * kHour, 6 * kHour, 12 * kHour, 24 * kHour, 48 * kHour};
    // With 24 hours on 1000 pixels and 90 pixels wanted, this is 7,776 s: two hours are too short,
    // so three are chosen.
    const double need = std::max(1, min_pixels) * MsPerPixel();
    for (int64_t step : kSteps) {
        if (static_cast<double>(step) >= need) {
            return step;
        }
    }
    return kSteps.back();
}

}  // namespace vantor::client
