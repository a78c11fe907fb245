// Drawing the timeline: a week of 16 devices, each with a recording every ten minutes and an
// alarm and a photo every hour (records faked behind the cache's source interface, answered
// at once), against the same view with 16 empty rows, in the same run. Also pans across the
// week a step at a time and counts the record-list asks (each device's day asked once).
// Prints the ratio and exits 1 when it is above the bound. Usage:
//   vantor_timeline_draw [frames=200] [bound=6] [screenshot.png]
#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/timeline/RangeCache.h"
#include "client/timeline/TimelineView.h"

namespace {

using vantor::client::RangeCache;
using vantor::client::TimelineItem;
using vantor::client::TimelineKind;
using vantor::client::TimelineSource;
using vantor::client::TimelineView;

constexpr int kRows = 16;
constexpr int64_t kMin = 60 * 1000;

class FakeSource : public TimelineSource {
  public:
    explicit FakeSource(bool busy) : busy_(busy) {}
    void Attach(RangeCache* cache) { cache_ = cache; }
    void Ask(int row, int64_t day) override {
        ++asks;
        pending_.push_back({row, day});
    }
    // Answers outside Ask, as a device would.
    void Answer() {
        for (auto [row, day] : pending_) {
            std::vector<TimelineItem> items;
            if (busy_) {
                for (int64_t t = day + row * 7000; t < day + 24 * 60 * kMin; t += 10 * kMin) {
                    TimelineItem r;
                    r.start_ms = t;
                    r.length_ms = 8 * kMin;
                    r.name = "rec";
                    items.push_back(r);
                    if ((t - day) % (60 * kMin) < 10 * kMin) {
                        TimelineItem a;
                        a.kind = TimelineKind::kAlarm;
                        a.start_ms = t + 2 * kMin;
                        items.push_back(a);
                        TimelineItem p = a;
                        p.kind = TimelineKind::kPhoto;
                        p.start_ms = t + 5 * kMin;
                        items.push_back(p);
                    }
                }
            }
            cache_->Deliver(row, day, std::move(items));
        }
        pending_.clear();
    }
    int asks = 0;

  private:
    bool busy_;
    RangeCache* cache_ = nullptr;
    std::vector<std::pair<int, int64_t>> pending_;
};

struct Run {
    double draw_ms = 0;  // per frame
    double pan_ms = 0;   // per pan step (ask, collect, draw)
    int asks = 0;
    size_t visible = 0;
};

Run Measure(bool busy, int frames, int64_t week_start, const char* shot) {
    FakeSource source(busy);
    RangeCache cache(source);
    source.Attach(&cache);
    TimelineView::Texts texts{{"Recording", "Alarm", "Photo"}, "%1, %2, %3"};
    TimelineView view(cache, texts, nullptr);
    std::vector<QString> names;
    for (int r = 0; r < kRows; ++r) {
        names.push_back(QString("Camera %1").arg(r + 1));
    }
    view.SetRows(names);
    view.resize(1600, TimelineView::kRulerHeight + kRows * TimelineView::kRowHeight + 8);
    view.model().SetWidth(view.width() - TimelineView::kLabelWidth);
    view.model().SetView(week_start, vantor::client::TimelineModel::kMaxSpanMs);
    view.ViewChanged();
    source.Answer();
    view.DataChanged();
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    Run run;
    run.visible = view.visible().size();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        view.render(&image);
    }
    const auto t1 = std::chrono::steady_clock::now();
    run.draw_ms = std::chrono::duration<double, std::milli>(t1 - t0).count() / frames;
    if (shot != nullptr) {
        image.save(shot);
    }
    // Scrolling: a six-hour view panned across the week by the arrow keys' step.
    view.model().SetView(week_start, 6 * 60 * kMin);
    const int steps = 7 * 24 * 10 / 6;
    const auto p0 = std::chrono::steady_clock::now();
    for (int i = 0; i < steps; ++i) {
        view.model().PanMs(view.model().KeyStepMs());
        view.ViewChanged();
        source.Answer();
        view.DataChanged();
        view.render(&image);
    }
    const auto p1 = std::chrono::steady_clock::now();
    run.pan_ms = std::chrono::duration<double, std::milli>(p1 - p0).count() / steps;
    run.asks = source.asks;
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const double bound = argc > 2 ? std::atof(argv[2]) : 6.0;
    const char* shot = argc > 3 ? argv[3] : nullptr;
    const int64_t week_start = QDateTime(QDate(2026, 3, 2), QTime(0, 0)).toMSecsSinceEpoch();

    Measure(true, 5, week_start, nullptr);  // warm-up: fonts, glyph caches
    const Run empty = Measure(false, frames, week_start, nullptr);
    const Run busy = Measure(true, frames, week_start, shot);
    const double ratio = busy.draw_ms / std::max(empty.draw_ms, 1e-6);
    const double pan_ratio = busy.pan_ms / std::max(empty.pan_ms, 1e-6);
    std::printf("timeline week x %d devices: %zu bars and marks visible\n", kRows, busy.visible);
    std::printf("draw: %.3f ms a frame, empty rows %.3f ms, ratio %.2f (bound %.1f)\n",
                busy.draw_ms, empty.draw_ms, ratio, bound);
    std::printf("pan across the week (6 h view): %.3f ms a step, empty rows %.3f ms, ratio %.2f\n",
                busy.pan_ms, empty.pan_ms, pan_ratio);
    std::printf("record-list asks: %d (%d devices x days touched)\n", busy.asks, kRows);
    const bool ok = ratio <= bound && pan_ratio <= bound && busy.asks == empty.asks;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
