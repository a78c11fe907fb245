/*
 * Builds the timeline window and wires its parts together. A change of check marks flows from the
 * list through RowsChanged to the source and then to the view, which asks the cache for the
 * visible days; arriving data comes back through the source's callbacks and redraws the view. Row
 * numbers tie it all together: row r means the same device in the source, the cache and the view,
 * so the three are always updated in one go. The view's own callbacks lead out again, to the range
 * label, to opening an item and to the playback window.
 */
#include "TimelineDialog.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "SyncPlaybackDialog.h"
#include "TimelineTexts.h"
#include "TimelineView.h"
#include "client/controls/CCMessageBox.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/messages/MessageHandoff.h"

namespace vantor::client {

// cache_ is built from source_, so the header's order of these two members matters: the source
// must be constructed first and destroyed last.
TimelineDialog::TimelineDialog(AppContext& app, DeviceRegistry& registry, QWidget* parent,
                               CCDevInfo* first)
    : QDialog(parent), app_(app), source_(app, this), cache_(source_) {
    const QString title = app.Text(LangTag::TimelineText, kTimelineTitle);
    setWindowTitle(title);
    setAccessibleName(title);
    resize(1180, 640);

    devices_ = registry.AllDevices();
    if (first != nullptr) {
        // Removed before it is inserted, so the device isn't listed twice: A, B, C with C as first
        // becomes C, A, B.
        std::erase(devices_, first);
        devices_.insert(devices_.begin(), first);
    }
    list_ = new QListWidget(this);
    list_->setAccessibleName(app.Text(LangTag::TimelineText, kTimelineDevices));
    list_->setFixedWidth(200);
    // List entry i stands for devices_[i], and RowsChanged relies on that, so the list must not be
    // sorted or filtered by itself.
    for (size_t i = 0; i < devices_.size(); ++i) {
        auto* item = new QListWidgetItem(
            QString::fromUtf8(FieldText(devices_[i]->identity.name).c_str()), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(static_cast<int>(i) < kMaxRows ? Qt::Checked : Qt::Unchecked);
    }

    TimelineView::Texts texts;
    // ItemName indexes this array with the numeric value of TimelineKind, so the order must follow
    // the enum.
    texts.kinds[0] = app.Text(LangTag::TimelineText, kTimelineRecording);
    texts.kinds[1] = app.Text(LangTag::TimelineText, kTimelineAlarm);
    texts.kinds[2] = app.Text(LangTag::TimelineText, kTimelinePhoto);
    texts.item_name = app.Text(LangTag::TimelineText, kTimelineItemName);
    view_ = new TimelineView(cache_, texts, this);
    view_->setAccessibleName(app.Text(LangTag::TimelineText, kTimelineView));
    view_->on_activate = [this](int row, const TimelineItem& item) { Open(row, item); };
    view_->on_view_changed = [this] { ShowRange(); };
    // New data only needs collecting and drawing again, while stale data goes through ViewChanged,
    // which also makes the cache ask for the visible range.
    source_.on_data = [this] { view_->DataChanged(); };
    source_.on_stale = [this] { view_->ViewChanged(); };

    range_ = new QLabel(this);
    auto button = [this, &app](int entry) {
        auto* b = new QPushButton(app.Text(LangTag::TimelineText, entry), this);
        b->setAccessibleName(app.Text(LangTag::TimelineText, entry));
        b->setAutoDefault(false);  // Enter in the view opens its item, never a button
        return b;
    };
    QPushButton* zoom_in = button(kTimelineZoomIn);
    QPushButton* zoom_out = button(kTimelineZoomOut);
    QPushButton* now = button(kTimelineNow);
    QPushButton* previous = button(kTimelinePrevious);
    QPushButton* next = button(kTimelineNext);
    QPushButton* together = button(kTimelinePlayTogether);
    QPushButton* close = button(kTimelineClose);
    connect(together, &QPushButton::clicked, this, [this] { PlayTogether(); });
    view_->on_cursor = [this](int64_t ms) {
        // Null when no playback window is open; the cursor then moves in the timeline alone.
        if (sync_ != nullptr) {
            sync_->Seek(ms);
        }
    };
    connect(zoom_in, &QPushButton::clicked, this, [this] { view_->ZoomIn(); });
    connect(zoom_out, &QPushButton::clicked, this, [this] { view_->ZoomOut(); });
    connect(now, &QPushButton::clicked, this, [this] { view_->GoToNow(); });
    connect(previous, &QPushButton::clicked, this, [this] { view_->PreviousEvent(); });
    connect(next, &QPushButton::clicked, this, [this] { view_->NextEvent(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {zoom_out, zoom_in, now, previous, next, together}) {
        buttons->addWidget(b);
    }
    buttons->addWidget(range_, 1);
    buttons->addWidget(close);
    auto* right = new QVBoxLayout;
    right->addWidget(view_, 1);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addWidget(list_);
    top->addLayout(right, 1);
    setTabOrder(list_, view_);

    // Connected after the list is filled, because setting a check state also emits itemChanged;
    // the rows are then built by the one call below.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { RowsChanged(); });
    RowsChanged();
    view_->setFocus(Qt::OtherFocusReason);
}

// The playback window is a child of this dialog, and Qt deletes children in the base destructor,
// after the members are gone. Deleting it here keeps the cache alive until its user has ended.
TimelineDialog::~TimelineDialog() {
    delete sync_.data();  // its streams before the cache they read
}

void TimelineDialog::PlayTogether() {
    // A second press replaces the open window, taking the rows and the cursor as they are now.
    // Deleting null does nothing.
    delete sync_.data();
    std::vector<SyncPlaybackDialog::Row> rows;
    for (int r = 0; r < cache_.rows() && r < kMaxTogether; ++r) {
        rows.push_back({r, source_.device(r),
                        QString::fromUtf8(FieldText(source_.device(r)->identity.name).c_str())});
    }
    if (rows.empty()) {
        return;
    }
    sync_ = new SyncPlaybackDialog(app_, cache_, std::move(rows), view_->cursor_ms(), this);
    // Closing deletes the window, which sets sync_ to null; the cursor callback and the destructor
    // depend on that.
    sync_->setAttribute(Qt::WA_DeleteOnClose);
    sync_->show();
    sync_->raise();
    sync_->activateWindow();
}

void TimelineDialog::RowsChanged() {
    std::vector<CCDevInfo*> shown;
    std::vector<QString> names;
    // The limit counts checked devices, not list entries: with 20 checked, the first 16 in list
    // order get rows and the others stay checked without one.
    for (int i = 0; i < list_->count() && static_cast<int>(shown.size()) < kMaxRows; ++i) {
        if (list_->item(i)->checkState() == Qt::Checked) {
            shown.push_back(devices_[static_cast<size_t>(i)]);
            names.push_back(list_->item(i)->text());
        }
    }
    // The source must know the new devices before the view gets its rows, since SetRows leads
    // straight to cache requests by row number.
    source_.SetDevices(std::move(shown), &cache_);
    view_->SetRows(std::move(names));
}

void TimelineDialog::ShowRange() {
    const auto& m = view_->model();
    const QString text =
        QDateTime::fromMSecsSinceEpoch(m.start_ms()).toString("yyyy-MM-dd HH:mm:ss") + " - " +
        QDateTime::fromMSecsSinceEpoch(m.end_ms()).toString("yyyy-MM-dd HH:mm:ss");
    range_->setText(text);
    range_->setAccessibleName(text);
}

void TimelineDialog::Open(int row, const TimelineItem& item) {
    CCDevInfo* dev = source_.device(row);
    if (item.kind != TimelineKind::kRecording) {
        // The system's viewer is tried only for a local file; a mark that exists just on the
        // device goes directly to the message.
        if (!item.local ||
            !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(item.name)))) {
            CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextCannotOpen)
                                         .arg(QString::fromStdString(item.name)));
        }
        return;
    }
    MessageHandoff::PlayRequest request;
    request.parent = this;
    request.device = dev;
    if (item.local) {
        request.local_path = item.name;
    } else {
        request.recording.name = item.name;
        // Whole seconds, with the fraction dropped: 12,900 ms becomes 12.
        request.recording.time_s = item.start_ms / 1000;
        request.recording.size = static_cast<int32_t>(item.size_bytes);
        request.recording.channel = item.channel;
        request.recording.partition = item.partition;
        request.recording.raw_time = static_cast<int32_t>(request.recording.time_s);
        request.recording.raw_size = static_cast<int32_t>(item.size_bytes);
    }
    const MessageHandoff::Result result = MessageHandoff::Play(request);
    if (result == MessageHandoff::Result::kNotAvailable) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextPlayUnavailable));
    } else if (result == MessageHandoff::Result::kFailed) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextPlayFailed));
    }
}

}  // namespace vantor::client
