// The download program's window: one row per download with a progress bar (bytes of size,
// speed, time left), its state, and Cancel, Retry and Open folder. A thin view over
// DownloadQueue, refreshed by a widget-owned timer that also moves the queue on.
//
// Thread: user-interface thread. Ownership: the window owns the queue.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "DownloadQueue.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace pellion {

class PellionWindow : public QWidget {
  public:
    // text(entry): the client's own text of that entry (its language).
    PellionWindow(std::function<QString(int)> text, DownloadJob::Limits limits);
    ~PellionWindow() override;

    DownloadQueue& queue() { return *queue_; }
    void Add(vantor::client::PellionRequest request);
    // Close requests are refused while downloads run (the window goes to the task bar).
    void set_force_close(bool force) { force_close_ = force; }

    static constexpr int kRefreshMs = 200;

  protected:
    void closeEvent(QCloseEvent* e) override;

  private:
    // One download's row: name, progress bar (its text says bytes, speed, time left or the
    // outcome) and the three buttons.
    struct RowView {
        QWidget* frame;
        QLabel* name;
        QProgressBar* bar;
        QPushButton* cancel;
        QPushButton* retry;
        QPushButton* folder;
    };

    void Refresh();
    RowView& ViewFor(const DownloadQueue::Row& row);
    QString Describe(const DownloadQueue::Row& row) const;

    std::function<QString(int)> text_;
    std::unique_ptr<DownloadQueue> queue_;
    QWidget* list_;
    QVBoxLayout* rows_layout_;
    std::map<int, RowView> views_;  // by row id
    QTimer refresh_;
    bool force_close_ = false;
};

}  // namespace pellion
