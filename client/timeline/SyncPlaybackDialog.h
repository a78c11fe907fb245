// Synchronised playback: up to four devices side by side from one wall-clock moment, each
// pane playing the recording of its device that covers the common clock's reading (a
// SyncStream), or saying "No recording" until one starts. Pause, speed (a quarter to eight
// times; the device sends at one pace, so above it the panes skip ahead at key frames), step
// (one frame while paused) and seek (from the timeline: Seek).
//
// The skew of every pane (its presented frame's time against the clock, SyncClock) is shown
// under the panes, set as that label's accessible name, written to the debug output once a
// second as "sync skew ms: ... bound=100 speed=1.00" (SyncClock::Report, with frames shown and
// dropped) and, when the dialog closes, to the diagnostic log.
//
// Thread: user-interface thread. Ownership: the rows' devices belong to the registry and the
// cache to the timeline dialog, and both outlive this dialog; the dialog owns its streams.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "SyncClock.h"
#include "SyncStream.h"

class QComboBox;
class QLabel;
class QPushButton;

namespace vantor::client {

class CCDevInfo;
class RangeCache;
struct AppContext;

class SyncPlaybackDialog : public QDialog {
  public:
    static constexpr int kMaxPanes = SyncClock::kMaxStreams;
    static constexpr int kTickMs = 5;
    static constexpr int kReportMs = 1000;
    static constexpr int kFillMs = 5000;

    struct Row {
        int cache_row = 0;
        CCDevInfo* device = nullptr;
        QString name;
    };

    SyncPlaybackDialog(AppContext& app, RangeCache& cache, std::vector<Row> rows, int64_t wall_ms,
                       QWidget* parent);
    ~SyncPlaybackDialog() override;

    void Seek(int64_t wall_ms);
    const SyncClock& clock() const { return clock_; }

  private:
    struct Pane {
        Row row;
        QWidget* video = nullptr;
        QLabel* notice = nullptr;
        std::unique_ptr<SyncStream> stream;
        // A recording whose playback could not be set up is not tried again for a while.
        std::string failed_name;
        int64_t failed_at_ms = 0;
    };
    static constexpr int64_t kRetryMs = 5000;
    int64_t Mono() const { return timer_.elapsed(); }
    void Tick();
    void Assign();
    void Report();
    void TogglePause();
    void Step();
    void SetSpeed(int index);
    void BeginFill();
    void EndFillWhenReady();

    AppContext& app_;
    RangeCache& cache_;
    SyncClock clock_;
    QElapsedTimer timer_;
    std::vector<Pane> panes_;
    QPushButton* pause_ = nullptr;
    QPushButton* step_ = nullptr;
    QComboBox* speed_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* skew_ = nullptr;
    QTimer tick_;
    int64_t last_assign_ms_ = -1000;
    // Filling: the clock is held at the chosen moment until every pane with a recording has its
    // first frame (or kFillMs ran out), then starts at the earliest of those frames.
    bool filling_ = true;
    int64_t fill_since_ms_ = 0;
    bool user_paused_ = false;
    int64_t last_report_ms_ = 0;
};

}  // namespace vantor::client
