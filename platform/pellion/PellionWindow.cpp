#include "PellionWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

#include "client/core/ClientTexts.h"

namespace pellion {

namespace {

using namespace vantor::client;

// Divides by 1024 until the number fits: 1536 gives "1.5 KB". GB is the last unit, so larger
// numbers just grow, and plain bytes have no decimals.
QString Bytes(double n) {
    const char* units[] = {"B", "KB", "MB", "GB"};
    int u = 0;
    while (n >= 1024 && u < 3) {
        n /= 1024;
        ++u;
    }
    return QString::number(n, 'f', u == 0 ? 0 : 1) + " " + units[u];
}

// Minutes do not roll over into hours: 3725 seconds gives "62:05". A negative value means unknown.
QString Duration(int64_t s) {
    if (s < 0) {
        return "--:--";
    }
    return QString::asprintf("%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
}

}  // namespace

PellionWindow::PellionWindow(std::function<QString(int)> text, DownloadJob::Limits limits)
    : text_(std::move(text)), queue_(std::make_unique<DownloadQueue>(limits)) {
    setObjectName("pellion");
    setWindowTitle(text_(kTextDownloadsTitle));
    setAccessibleName(text_(kTextDownloadsTitle));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    list_ = new QWidget;
    list_->setObjectName("downloads");
    list_->setAccessibleName(text_(kTextDownloadsTitle));
    rows_layout_ = new QVBoxLayout(list_);
    // The stretch stays the last item and pushes the rows to the top; ViewFor inserts in front of
    // it.
    rows_layout_->addStretch(1);
    // The layout is set before this call, as QScrollArea requires; the scroll area then owns
    // list_.
    scroll->setWidget(list_);
    auto* all = new QVBoxLayout(this);
    all->addWidget(scroll);
    resize(820, 360);
    refresh_.setInterval(kRefreshMs);
    // This timer keeps the queue moving: without its polls, waiting rows would not start when a
    // device becomes free and finished jobs would not be collected.
    connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    refresh_.start();
}

PellionWindow::~PellionWindow() = default;

void PellionWindow::Add(vantor::client::PellionRequest request) {
    queue_->Add(std::move(request));
    // Polls at once, so the new row shows, and can start, without waiting for the timer.
    Refresh();
}

QString PellionWindow::Describe(const DownloadQueue::Row& row) const {
    switch (row.state) {
        case DownloadQueue::State::kWaiting:
            return text_(kTextDownloadWaiting);
        case DownloadQueue::State::kConnecting:
            return text_(kTextPlaybackConnecting);
        case DownloadQueue::State::kReceiving:
            return text_(kTextDownloadProgress)
                .arg(Bytes(static_cast<double>(row.received_bytes)),
                     row.size_bytes > 0 ? Bytes(static_cast<double>(row.size_bytes)) : "?",
                     Bytes(row.bytes_per_s), Duration(row.seconds_left));
        case DownloadQueue::State::kDone:
            return text_(kTextDownloadDone)
                .arg(QFileInfo(QString::fromStdString(row.path)).fileName());
        case DownloadQueue::State::kFailed:
            return text_(kTextDownloadFailed).arg(QString::fromStdString(row.error));
        case DownloadQueue::State::kCancelled:
            // A cancelled row uses the failure text, with the cancel label as the reason.
            return text_(kTextDownloadFailed).arg(text_(kTextDownloadCancel));
    }
    return {};
}

// Returns the row's widgets, building them the first time an id is seen. Only fixed things are set
// here, such as the name and the click handlers; Refresh fills in what changes.
PellionWindow::RowView& PellionWindow::ViewFor(const DownloadQueue::Row& row) {
    auto it = views_.find(row.id);
    if (it != views_.end()) {
        return it->second;
    }
    const QString name = QString::fromStdString(row.label);
    RowView v;
    v.frame = new QFrame(list_);
    v.frame->setAccessibleName(name);
    auto* h = new QHBoxLayout(v.frame);
    h->setContentsMargins(4, 2, 4, 2);
    v.name = new QLabel(name, v.frame);
    v.bar = new QProgressBar(v.frame);
    // The bar counts in thousandths, so byte counts beyond the range of int never reach it.
    v.bar->setRange(0, 1000);
    v.bar->setTextVisible(true);
    v.bar->setMinimumWidth(320);
    v.bar->setAccessibleName(name);
    // The handlers outlive row, which belongs to the caller's snapshot, so they capture a copy of
    // the id.
    const int id = row.id;
    auto button = [&](int entry, const char* object) {
        auto* b = new QPushButton(text_(entry), v.frame);
        b->setObjectName(object);
        b->setAccessibleName(text_(entry) + " " + name);
        return b;
    };
    v.cancel = button(kTextDownloadCancel, "cancel");
    v.retry = button(kTextDownloadRetry, "retry");
    v.folder = button(kTextDownloadOpenFolder, "folder");
    connect(v.cancel, &QPushButton::clicked, this, [this, id] {
        queue_->Cancel(id);
        Refresh();
    });
    connect(v.retry, &QPushButton::clicked, this, [this, id] {
        queue_->Retry(id);
        Refresh();
    });
    connect(v.folder, &QPushButton::clicked, this, [this, id] {
        // The path is looked up at the click, since it may not be chosen yet when the button is
        // made.
        for (const auto& r : queue_->Rows()) {
            if (r.id == id && !r.path.empty()) {
                QDesktopServices::openUrl(
                    QUrl::fromLocalFile(QFileInfo(QString::fromStdString(r.path)).absolutePath()));
            }
        }
    });
    h->addWidget(v.name);
    h->addWidget(v.bar, 1);
    h->addWidget(v.cancel);
    h->addWidget(v.retry);
    h->addWidget(v.folder);
    // count() includes the stretch: with two rows it is 3, so the new frame goes in at index 2,
    // below the older ones.
    rows_layout_->insertWidget(rows_layout_->count() - 1, v.frame);
    return views_.emplace(row.id, v).first->second;
}

void PellionWindow::Refresh() {
    // Polling comes before Rows so that the snapshot already holds rows just started or finished.
    queue_->Poll();
    const std::vector<DownloadQueue::Row> rows = queue_->Rows();
    // Rows the queue forgot (it keeps a bounded number of finished ones) leave the window.
    for (auto it = views_.begin(); it != views_.end();) {
        const bool kept = std::any_of(rows.begin(), rows.end(), [&](const DownloadQueue::Row& r) {
            return r.id == it->first;
        });
        if (!kept) {
            // Refresh can run inside a click handler of a button, so the frame is deleted later,
            // from the event loop, and not under a signal still being delivered.
            it->second.frame->deleteLater();
            it = views_.erase(it);
        } else {
            ++it;
        }
    }
    for (const DownloadQueue::Row& row : rows) {
        RowView& v = ViewFor(row);
        const bool done = row.state == DownloadQueue::State::kDone;
        const bool finished = done || row.state == DownloadQueue::State::kFailed ||
                              row.state == DownloadQueue::State::kCancelled;
        // 300 of 1200 bytes gives 250. The min keeps the bar at 1000 when more arrives than was
        // announced, an unknown size shows 0 without dividing by it, and a finished row is full
        // whatever its size.
        v.bar->setValue(
            done ? 1000
            : row.size_bytes > 0
                ? static_cast<int>(1000 * std::min<uint64_t>(row.received_bytes, row.size_bytes) /
                                   row.size_bytes)
                : 0);
        const QString state = Describe(row);
        v.bar->setFormat(state);
        v.bar->setAccessibleDescription(state);
        v.frame->setAccessibleDescription(state);
        v.bar->setToolTip(QString::fromStdString(row.path));
        // The buttons stay in place and are only switched on or off: cancel for unfinished rows,
        // retry after a failure or a cancel, folder once the file is complete.
        v.cancel->setEnabled(!finished);
        v.retry->setEnabled(row.state == DownloadQueue::State::kFailed ||
                            row.state == DownloadQueue::State::kCancelled);
        v.folder->setEnabled(done);
    }
}

void PellionWindow::closeEvent(QCloseEvent* e) {
    // Active counts waiting rows as well, so a queue that has not started yet also keeps the
    // window open.
    if (!force_close_ && queue_->Active() > 0) {
        // Downloads go on; the window only leaves the screen.
        showMinimized();
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace pellion
