#include "PellionWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "client/shell/ClientTexts.h"

namespace pellion {

namespace {

using namespace vantor::client;

QString Bytes(double n) {
    const char* units[] = {"B", "KB", "MB", "GB"};
    int u = 0;
    while (n >= 1024 && u < 3) {
        n /= 1024;
        ++u;
    }
    return QString::number(n, 'f', u == 0 ? 0 : 1) + " " + units[u];
}

QString Duration(int64_t s) {
    if (s < 0) {
        return "--:--";
    }
    return QString::asprintf("%02d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
}

enum Column { kColName, kColProgress, kColState, kColActions, kColumns };

}  // namespace

PellionWindow::PellionWindow(std::function<QString(int)> text, DownloadJob::Limits limits)
    : text_(std::move(text)), queue_(std::make_unique<DownloadQueue>(limits)) {
    setObjectName("pellion");
    setWindowTitle(text_(kTextDownloadsTitle));
    table_ = new QTableWidget(0, kColumns, this);
    table_->setObjectName("downloads");
    table_->setAccessibleName(text_(kTextDownloadsTitle));
    table_->horizontalHeader()->setVisible(false);
    table_->verticalHeader()->setVisible(false);
    table_->horizontalHeader()->setSectionResizeMode(kColName, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kColProgress, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(kColState, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(kColActions, QHeaderView::ResizeToContents);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* all = new QVBoxLayout(this);
    all->addWidget(table_);
    resize(760, 320);
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    refresh_.start();
}

PellionWindow::~PellionWindow() = default;

void PellionWindow::Add(vantor::client::PellionRequest request) {
    queue_->Add(std::move(request));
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
            return text_(kTextDownloadDone).arg(QString::fromStdString(row.path));
        case DownloadQueue::State::kFailed:
            return text_(kTextDownloadFailed).arg(QString::fromStdString(row.error));
        case DownloadQueue::State::kCancelled:
            return text_(kTextDownloadFailed).arg(text_(kTextDownloadCancel));
    }
    return {};
}

void PellionWindow::Refresh() {
    queue_->Poll();
    const std::vector<DownloadQueue::Row> rows = queue_->Rows();
    if (table_->rowCount() != static_cast<int>(rows.size())) {
        table_->setRowCount(static_cast<int>(rows.size()));
    }
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const DownloadQueue::Row& row = rows[static_cast<size_t>(i)];
        const QString name = QString::fromStdString(row.label);
        auto* item = table_->item(i, kColName);
        if (item == nullptr) {
            item = new QTableWidgetItem;
            table_->setItem(i, kColName, item);
        }
        item->setText(name);
        auto* bar = qobject_cast<QProgressBar*>(table_->cellWidget(i, kColProgress));
        if (bar == nullptr) {
            bar = new QProgressBar;
            bar->setRange(0, 1000);
            table_->setCellWidget(i, kColProgress, bar);
        }
        const bool done = row.state == DownloadQueue::State::kDone;
        bar->setValue(done ? 1000
                      : row.size_bytes > 0
                          ? static_cast<int>(1000 * std::min<uint64_t>(row.received_bytes, row.size_bytes) /
                                             row.size_bytes)
                          : 0);
        const QString state = Describe(row);
        bar->setFormat(state);
        bar->setTextVisible(true);
        bar->setAccessibleName(name);
        bar->setAccessibleDescription(state);
        auto* state_item = table_->item(i, kColState);
        if (state_item == nullptr) {
            state_item = new QTableWidgetItem;
            table_->setItem(i, kColState, state_item);
        }
        state_item->setText(QString::fromUtf8(DownloadStateName(row.state)));

        QWidget* actions = table_->cellWidget(i, kColActions);
        if (actions == nullptr || actions->property("row").toInt() != row.id) {
            actions = new QWidget;
            actions->setProperty("row", row.id);
            auto* h = new QHBoxLayout(actions);
            h->setContentsMargins(2, 0, 2, 0);
            const int id = row.id;
            auto button = [&](int entry, const char* object, auto action) {
                auto* b = new QPushButton(text_(entry), actions);
                b->setObjectName(object);
                b->setAccessibleName(text_(entry) + " " + name);
                connect(b, &QPushButton::clicked, this, action);
                h->addWidget(b);
                return b;
            };
            button(kTextDownloadCancel, "cancel", [this, id] { queue_->Cancel(id); Refresh(); });
            button(kTextDownloadRetry, "retry", [this, id] { queue_->Retry(id); Refresh(); });
            button(kTextDownloadOpenFolder, "folder", [this, id] {
                for (const auto& r : queue_->Rows()) {
                    if (r.id == id && !r.path.empty()) {
                        QDesktopServices::openUrl(QUrl::fromLocalFile(
                            QFileInfo(QString::fromStdString(r.path)).absolutePath()));
                    }
                }
            });
            table_->setCellWidget(i, kColActions, actions);
        }
        const bool finished = row.state == DownloadQueue::State::kDone ||
                              row.state == DownloadQueue::State::kFailed ||
                              row.state == DownloadQueue::State::kCancelled;
        actions->findChild<QPushButton*>("cancel")->setEnabled(!finished);
        actions->findChild<QPushButton*>("retry")->setEnabled(
            row.state == DownloadQueue::State::kFailed ||
            row.state == DownloadQueue::State::kCancelled);
        actions->findChild<QPushButton*>("folder")->setEnabled(done);
    }
}

void PellionWindow::closeEvent(QCloseEvent* e) {
    if (!force_close_ && queue_->Active() > 0) {
        // Downloads go on; the window only leaves the screen.
        showMinimized();
        e->ignore();
        return;
    }
    e->accept();
}

}  // namespace pellion
