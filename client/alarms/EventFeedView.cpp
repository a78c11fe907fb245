/*
 * Shows the alarm center's feed as a filtered list and acts on the row that is activated. Refresh
 * is the cheap call for when something may have changed: it starts a timer that ends in
 * RefreshNow, which compares the store's revision with shown_revision_ and rebuilds the device
 * filter and the rows only when they differ. Each row carries what Open needs in its item data, so
 * Open does not go back to the store, whose entries may have moved since. Code that fills the
 * filters or the switch blocks their signals, because the handlers lead back into the same
 * functions.
 */
#include "EventFeedView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <set>

#include "AlarmCenter.h"
#include "AlarmKinds.h"
#include "AlarmTexts.h"
#include "RecordingLookup.h"
#include "client/core/AppContext.h"
#include "client/devices/CCDevInfo.h"
#include "client/playback/RecordPlayback.h"

namespace vantor::client {

namespace {

// Rows also use Qt::UserRole for the photo path and Qt::UserRole + 2 for the device ID, so a
// further role has to start at + 4.
constexpr int kRoleIndex = Qt::UserRole + 1;
constexpr int kRoleRecording = Qt::UserRole + 3;  // the expected name of a started recording
const QSize kThumb(64, 40);

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

EventFeedView::EventFeedView(AppContext& app, AlarmCenter& alarms, QWidget* parent)
    : QDialog(parent), app_(app), alarms_(alarms) {
    const auto text = [&app](int entry) { return app.Text(LangTag::DevAlarmText, entry); };
    setWindowTitle(text(kAlarmTextFeedTitle));
    setAccessibleName(windowTitle());
    setObjectName(QStringLiteral("eventFeed"));
    resize(560, 520);
    device_filter_ = new QComboBox(this);
    device_filter_->setAccessibleName(text(kAlarmTextDeviceFilter));
    kind_filter_ = new QComboBox(this);
    kind_filter_->setAccessibleName(text(kAlarmTextKindFilter));
    // RefreshNow reads a negative value as no kind filter; the other items carry the EventKind as
    // a number.
    kind_filter_->addItem(text(kAlarmTextAllKinds), -1);
    for (int k = 0; k < kEventKindCount; ++k) {
        kind_filter_->addItem(alarms.KindText(static_cast<EventKind>(k)), k);
    }
    device_notify_ = new QCheckBox(this);
    device_notify_->hide();
    // The device is looked up when the switch is toggled and not captured, so the handler follows
    // the filter and does nothing when no device matches it.
    connect(device_notify_, &QCheckBox::toggled, this, [this](bool on) {
        if (CCDevInfo* dev =
                alarms_.DeviceByKey(device_filter_->currentData().toString().toStdString())) {
            alarms_.SetDeviceNotificationsOn(*dev, on);
        }
    });
    list_ = new QListWidget(this);
    list_->setAccessibleName(text(kAlarmTextFeedList));
    list_->setIconSize(kThumb);
    // Lets the list measure one row and use that size for the rest, which matters with hundreds of
    // rows.
    list_->setUniformItemSizes(true);
    // Visible captions too: a combo box reads out its chosen entry, the label says what it is.
    auto* device_label = new QLabel(text(kAlarmTextDeviceFilter), this);
    device_label->setBuddy(device_filter_);
    auto* kind_label = new QLabel(text(kAlarmTextKindFilter), this);
    kind_label->setBuddy(kind_filter_);
    auto* filters = new QHBoxLayout;
    filters->addWidget(device_label);
    filters->addWidget(device_filter_, 1);
    filters->addWidget(kind_label);
    filters->addWidget(kind_filter_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(device_notify_);
    layout->addWidget(list_, 1);
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(kRefreshMs);
    connect(&refresh_timer_, &QTimer::timeout, this, [this] { RefreshNow(); });
    connect(device_filter_, &QComboBox::currentIndexChanged, this, [this] {
        // The feed itself has not changed when a filter does, so RefreshNow would return early.
        // This value stands for nothing shown yet and forces the rebuild.
        shown_revision_ = ~0ull;
        RefreshNow();
        UpdateDeviceSwitch();
    });
    connect(kind_filter_, &QComboBox::currentIndexChanged, this, [this] {
        shown_revision_ = ~0ull;
        RefreshNow();
    });
    // Enter and double-click both activate a row.
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Open(item); });
    FillDevices();
    RefreshNow();
}

void EventFeedView::FillDevices() {
    const QString current = device_filter_->currentData().toString();
    // Clearing and refilling would emit currentIndexChanged, and its handler calls RefreshNow,
    // which calls this function again. The selection is read above because clear() loses it.
    const QSignalBlocker block(device_filter_);
    device_filter_->clear();
    device_filter_->addItem(app_.Text(LangTag::DevAlarmText, kAlarmTextAllDevices), QString());
    std::set<std::string> seen;
    for (const auto& e : alarms_.feed().events()) {
        // The feed is newest first, so a device renamed between events is listed once, under its
        // latest name.
        if (seen.insert(e.device_id).second) {
            device_filter_->addItem(Utf8(e.device_name), Utf8(e.device_id));
        }
    }
    const int at = device_filter_->findData(current);
    // A device whose entries have all dropped out of the feed is no longer found, and the filter
    // goes back to all devices.
    device_filter_->setCurrentIndex(at < 0 ? 0 : at);
}

void EventFeedView::UpdateDeviceSwitch() {
    CCDevInfo* dev = alarms_.DeviceByKey(device_filter_->currentData().toString().toStdString());
    if (dev == nullptr) {
        device_notify_->hide();
        return;
    }
    const QString caption =
        app_.Text(LangTag::DevAlarmText, kAlarmTextDeviceNotify).arg(device_filter_->currentText());
    device_notify_->setText(caption);
    device_notify_->setAccessibleName(caption);
    // setChecked emits toggled when the state changes, and the handler would then store the
    // setting that is only being displayed here.
    const QSignalBlocker block(device_notify_);
    device_notify_->setChecked(alarms_.DeviceNotificationsOn(*dev));
    device_notify_->show();
}

void EventFeedView::Refresh() {
    // A running timer is left alone and not restarted, so a steady flood cannot keep pushing the
    // rebuild back: after a change at 0 ms, those at 100 and 200 ms are picked up by the same
    // rebuild at 300 ms.
    if (alarms_.feed().revision() != shown_revision_ && !refresh_timer_.isActive()) {
        refresh_timer_.start();
    }
}

void EventFeedView::RefreshNow() {
    if (alarms_.feed().revision() == shown_revision_) {
        return;
    }
    shown_revision_ = alarms_.feed().revision();
    // Comes before the filter is read, since refilling can change the chosen device.
    FillDevices();
    const std::string device = device_filter_->currentData().toString().toStdString();
    const int kind = kind_filter_->currentData().toInt();
    const auto events = alarms_.feed().Matching(
        device, kind < 0 ? std::nullopt : std::optional<EventKind>(static_cast<EventKind>(kind)));
    // Keeps the row's position and not its event. The clamp below handles a shorter list, so row 7
    // of a list that now has 3 rows becomes row 2, and the -1 of an empty list becomes 0.
    const int keep_row = list_->currentRow();
    list_->clear();
    const QString row_format = app_.Text(LangTag::DevAlarmText, kAlarmTextFeedRow);
    const int rows = std::min<int>(kMaxRows, static_cast<int>(events.size()));
    for (int i = 0; i < rows; ++i) {
        const DeviceEvent& e = events[static_cast<size_t>(i)];
        QString kind_text = alarms_.KindText(e.kind);
        if (e.count > 1) {
            kind_text += QStringLiteral(" \u00d7%1").arg(e.count);
        }
        const QString line =
            row_format.arg(Utf8(e.device_name), kind_text, AlarmCenter::TimeText(e.time_ms));
        auto* item = new QListWidgetItem(line, list_);
        item->setData(Qt::AccessibleTextRole, line);
        item->setData(kRoleIndex, i);
        item->setData(Qt::UserRole + 2, Utf8(e.device_id));
        // For this kind photo_path names a recording. Under Qt::UserRole it would be taken for a
        // picture, and Open would pass it to the desktop's viewer.
        if (e.kind == EventKind::kRecordingStarted) {
            item->setData(kRoleRecording, Utf8(e.photo_path));
        } else if (!e.photo_path.empty()) {
            item->setData(Qt::UserRole, Utf8(e.photo_path));
            const QString path = Utf8(e.photo_path);
            auto it = thumbnails_.find(path);
            if (it == thumbnails_.end()) {
                // Emptying the cache invalidates the iterator, which is set again by the insert
                // below. Rows already built keep their own copies of the icons.
                if (thumbnails_.size() > 2 * kMaxRows) {
                    thumbnails_.clear();
                }
                // Read at the icon's size: the decoder skips most of a camera picture's work.
                QImageReader reader(path);
                reader.setScaledSize(kThumb);
                const QImage img = reader.read();
                // A picture that cannot be read is cached as an empty icon, so it is not tried
                // again on each rebuild.
                it = thumbnails_.insert(path,
                                        img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
            }
            item->setIcon(*it);
        }
    }
    if (list_->count() > 0) {
        list_->setCurrentRow(std::clamp(keep_row, 0, list_->count() - 1));
    }
}

// Tries the photo first, then the recording, then the live picture; each step that succeeds
// returns, so a single activation opens one thing.
void EventFeedView::Open(QListWidgetItem* item) {
    if (item == nullptr) {
        return;
    }
    const QString photo = item->data(Qt::UserRole).toString();
    if (!photo.isEmpty()) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(photo));
        return;
    }
    const QString expected = item->data(kRoleRecording).toString();
    if (!expected.isEmpty()) {
        // A recording deleted since (record-over, the user) leaves the device's live picture.
        const std::string file = RecordingLookup::Find(expected.toStdString());
        if (!file.empty()) {
            // Out of the list's signal: the modal dialog's loop may refill the list.
            const QString path = Utf8(file);
            // The path is captured by value because the item may be gone by the time this runs.
            // With the view as context, the call is dropped if the view is destroyed first.
            QTimer::singleShot(0, this, [this, path] { OpenRecordPlayback(app_, this, path); });
            return;
        }
    }
    CCDevInfo* dev = alarms_.DeviceByKey(item->data(Qt::UserRole + 2).toString().toStdString());
    // show_device is a std::function that may be unset, and calling an empty one throws.
    if (dev != nullptr && alarms_.show_device) {
        alarms_.MarkSeen(dev);
        alarms_.show_device(dev);
    }
}

}  // namespace vantor::client
