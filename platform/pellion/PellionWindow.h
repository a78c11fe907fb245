// The download program's window: one row per download with a progress bar (bytes of size,
// speed, time left), its state, and Cancel, Retry and Open folder. A thin view over
// DownloadQueue, refreshed by a widget-owned timer that also moves the queue on.
//
// Thread: user-interface thread. Ownership: the window owns the queue.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "DownloadQueue.h"

class QTableWidget;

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
    void Refresh();
    QString Describe(const DownloadQueue::Row& row) const;

    std::function<QString(int)> text_;
    std::unique_ptr<DownloadQueue> queue_;
    QTableWidget* table_;
    QTimer refresh_;
    bool force_close_ = false;
};

}  // namespace pellion
