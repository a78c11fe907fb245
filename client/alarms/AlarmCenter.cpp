#include "AlarmCenter.h"

#include <QDateTime>
#include <QSettings>
#include <QWidget>

#include "AlarmKinds.h"
#include "AlarmTexts.h"
#include "DesktopNotifier.h"
#include "PaneAlarmMark.h"
#include "RecordingLookup.h"
#include "client/core/AppContext.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaClock.h"
#include "client/devices/MediaSettings.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

AlarmCenter* g_instance = nullptr;
constexpr int kTickMs = 250;

int64_t WallMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

QString Utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

AlarmCenter::AlarmCenter(AppContext& app, DeviceRegistry& registry, QWidget* main_window)
    : QObject(main_window),
      app_(app),
      registry_(registry),
      main_window_(main_window),
      feed_(app.File("events.txt")) {
    g_instance = this;
    settings_path_ = QString::fromStdString(app.File("alarms.ini"));
    QSettings s(settings_path_, QSettings::IniFormat);
    notifications_on_ = s.value(QStringLiteral("notifications"), true).toBool();
    sounds_on_ = s.value(QStringLiteral("sounds"), true).toBool();
    keep_in_tray_ = s.value(QStringLiteral("keepInTray"), -1).toInt();
    for (const QString& id : s.value(QStringLiteral("quietDevices")).toStringList()) {
        quiet_devices_.insert(id.toStdString());
    }
    if (!feed_.Load()) {
        DebugOut("event feed: %s could not be read\n", app.File("events.txt").c_str());
    }
    notifier_ = new DesktopNotifier(this);
    notifier_->on_action = [this](uint32_t id, const QString& action) {
        const std::string key = coalescer_.KeyOf(id);
        if (key.empty()) {
            return;  // another program's notification
        }
        if (action == QLatin1String(DesktopNotifier::kActionShow)) {
            if (CCDevInfo* dev = DeviceByKey(key); dev != nullptr && show_device) {
                MarkSeen(dev);
                show_device(dev);
            }
        }
        notifier_->Close(id);
    };
    notifier_->on_closed = [this](uint32_t id) { coalescer_.Closed(id); };
    tick_.setInterval(kTickMs);
    connect(&tick_, &QTimer::timeout, this, [this] { Tick(); });
}

AlarmCenter::~AlarmCenter() {
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

AlarmCenter* AlarmCenter::Instance() {
    return g_instance;
}

std::string AlarmCenter::Key(const CCDevInfo& device) {
    std::string key = FieldText(device.identity.device_id);
    if (device.ChannelIndex() > 0) {
        key += "#" + std::to_string(device.ChannelIndex());
    }
    return key;
}

CCDevInfo* AlarmCenter::DeviceByKey(const std::string& key) const {
    for (CCDevInfo* dev : registry_.AllDevices()) {
        if (Key(*dev) == key) {
            return dev;
        }
    }
    return nullptr;
}

QString AlarmCenter::KindText(EventKind kind) const {
    return app_.Text(LangTag::DevAlarmText, AlarmKinds::TextEntry(kind));
}

QString AlarmCenter::TimeText(int64_t time_ms) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(time_ms);
    if (t.date() == QDate::currentDate()) {
        return t.toString(QStringLiteral("HH:mm:ss"));
    }
    return t.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void AlarmCenter::Record(CCDevInfo* device, EventKind kind, int code, std::string path) {
    DeviceEvent e;
    e.time_ms = WallMs();
    e.kind = kind;
    e.alarm_code = code;
    e.device_id = Key(*device);
    e.device_name = FieldText(device->identity.name);
    e.photo_path = std::move(path);
    feed_.Add(e);
}

void AlarmCenter::OnAlarm(CCDevInfo* device, int code) {
    if (device == nullptr) {
        return;
    }
    // One message waits per device however fast it alarms; the device's counter says how many
    // alarms it stands for. Cleared first, so an alarm after the read posts again.
    device->alarm_posted.store(false);
    const uint32_t heard = device->alarms_heard.load(std::memory_order_relaxed);
    uint32_t& seen = heard_[device];
    // A counter below what was counted (it cannot go back for one device) is taken afresh.
    const uint32_t fresh = heard >= seen ? heard - seen : heard;
    seen = heard;
    if (fresh == 0) {
        return;
    }
    const EventKind kind = AlarmKinds::FromAlarmCode(code);
    const std::string key = Key(*device);
    const int64_t now = MediaClock::SteadyMs();
    Record(device, kind, code);
    badges_.Add(key, static_cast<int>(fresh > 100000 ? 100000 : fresh));
    const QString mark =
        app_.Text(LangTag::DevAlarmText, kAlarmTextMark).arg(KindText(kind), TimeText(WallMs()));
    if (auto* pane = dynamic_cast<QWidget*>(device->pane);
        pane != nullptr && marks_.Allow(key, now)) {
        PaneAlarmMark::Show(pane, mark, AlarmKinds::MarkColour(kind));
    }
    if (!Muted()) {
        if (sounds_on_ && sound && AlarmKinds::SoundIndex(kind) >= 0 && sounds_.Allow(key, now)) {
            DebugOut("alarm sound %d for %s\n", AlarmKinds::SoundIndex(kind), key.c_str());
            sound(device, mark, static_cast<uint32_t>(AlarmKinds::SoundIndex(kind)));
        }
        if (kind == EventKind::kBell && ring) {
            ring(device);
        }
        OfferNotification(device);
    }
    Changed();
}

void AlarmCenter::OfferNotification(CCDevInfo* device) {
    if (!notifications_on_ || !DeviceNotificationsOn(*device)) {
        return;
    }
    if (user_looking_at && user_looking_at(device)) {
        return;
    }
    const std::string key = Key(*device);
    const int64_t now = MediaClock::SteadyMs();
    const NotificationCoalescer::Send send = coalescer_.Offer(key, now);
    if (!send.now) {
        ArmTick();
        return;
    }
    // A camera's photo follows its alarm within a second or two: the first notification of
    // a burst waits for it so it goes out once, with its picture.
    if (send.replaces_id == 0 && device->TakesPictures() && device->IsOnline()) {
        waiting_for_photo_[key] = Waiting{now + kPhotoWaitMs, send};
        ArmTick();
        return;
    }
    SendNotification(key, send);
}

void AlarmCenter::SendNotification(const std::string& key,
                                   const NotificationCoalescer::Send& send) {
    const DeviceEvent* newest = nullptr;
    for (const auto& e : feed_.events()) {
        if (e.device_id == key && AlarmKinds::IsAlarm(e.kind)) {
            newest = &e;
            break;
        }
    }
    if (newest == nullptr) {
        return;
    }
    std::string photo;
    for (const auto& e : feed_.events()) {
        if (e.device_id == key && !e.photo_path.empty()) {
            photo = e.photo_path;
            break;
        }
        if (newest->time_ms - e.time_ms > NotificationCoalescer::kBurstGapMs) {
            break;
        }
    }
    const QString summary = app_.Text(LangTag::DevAlarmText, kAlarmTextSummary)
                                .arg(Utf8(newest->device_name), KindText(newest->kind));
    // The count is the row's: the alarms not yet looked at (a message may stand for several).
    QString body = TimeText(newest->time_ms);
    const int unread = badges_.Count(key);
    if (unread > 1) {
        body += QStringLiteral(" \u2014 ") + app_.Text(LangTag::DevAlarmText, kAlarmTextBadge)
                                                 .arg(Utf8(UnreadBadges::BadgeText(unread)));
    }
    uint32_t replaces = coalescer_.ServerId(key);
    if (send.replaces_id == 0 && send.count <= 1) {
        replaces = 0;
    }
    notifier_->Notify(
        replaces, summary, body, Utf8(photo), app_.Text(LangTag::DevAlarmText, kAlarmTextShow),
        app_.Text(LangTag::DevAlarmText, kAlarmTextDismiss), [this, key](uint32_t id) {
            if (id != 0) {
                coalescer_.SetServerId(key, id);
            }
        });
}

void AlarmCenter::OnAlarmPhoto(CCDevInfo* device, int code) {
    if (device == nullptr) {
        return;
    }
    device->alarm_photo_posted.store(false);
    const std::string key = Key(*device);
    const std::string path = device->LastAlarmPhoto();
    if (!path.empty()) {
        feed_.AttachPhoto(key, code, path, WallMs());
    }
    auto it = waiting_for_photo_.find(key);
    if (it != waiting_for_photo_.end()) {
        const NotificationCoalescer::Send send = it->second.send;
        waiting_for_photo_.erase(it);
        SendNotification(key, send);
    }
    Changed();
}

void AlarmCenter::OnState(CCDevInfo* device) {
    if (device == nullptr) {
        return;
    }
    const bool online = device->IsOnline();
    auto it = online_.find(device);
    if (it == online_.end()) {
        online_[device] = online;  // the first state seen is where it starts, not a change
        return;
    }
    if (it->second == online) {
        return;
    }
    it->second = online;
    // A device that never came online since start is not "lost"; one that was is.
    Record(device, online ? EventKind::kConnectionBack : EventKind::kConnectionLost, 0);
    Changed();
}

void AlarmCenter::OnDiskFull(CCDevInfo* device) {
    if (device == nullptr) {
        return;
    }
    const auto& events = feed_.events();
    // One entry per device and minute: the full disk refuses every photo after it.
    for (const auto& e : events) {
        if (WallMs() - e.time_ms > 60000) {
            break;
        }
        if (e.kind == EventKind::kDiskFull && e.device_id == Key(*device)) {
            return;
        }
    }
    Record(device, EventKind::kDiskFull, 0);
    Changed();
}

void AlarmCenter::OnRecordingStart(CCDevInfo* device, bool started) {
    if (device == nullptr) {
        return;
    }
    if (!started) {
        Record(device, EventKind::kRecordingFailed, 0);
    } else {
        // The folder and ID the recording was started with (CCDevInfo::ToggleLocalRecord).
        Record(device, EventKind::kRecordingStarted, 0,
               RecordingLookup::Expected(MediaSettings::Get().rec_path,
                                         FieldText(device->identity.device_id), WallMs()));
    }
    Changed();
}

void AlarmCenter::Tick() {
    const int64_t now = MediaClock::SteadyMs();
    for (auto it = waiting_for_photo_.begin(); it != waiting_for_photo_.end();) {
        if (now >= it->second.deadline_ms) {
            const std::string key = it->first;
            const NotificationCoalescer::Send send = it->second.send;
            it = waiting_for_photo_.erase(it);
            SendNotification(key, send);
        } else {
            ++it;
        }
    }
    for (const auto& [key, send] : coalescer_.Due(now)) {
        if (waiting_for_photo_.count(key) == 0) {
            SendNotification(key, send);
        }
    }
    if (waiting_for_photo_.empty() && coalescer_.NextDueIn(now) < 0) {
        tick_.stop();
    }
}

void AlarmCenter::ArmTick() {
    if (!tick_.isActive()) {
        tick_.start();
    }
}

void AlarmCenter::Forget(const CCDevInfo* device) {
    heard_.erase(device);
    online_.erase(device);
}

int AlarmCenter::Unread(const CCDevInfo* device) const {
    return device == nullptr ? 0 : badges_.Count(Key(*device));
}

void AlarmCenter::MarkSeen(const CCDevInfo* device) {
    if (device == nullptr || badges_.Count(Key(*device)) == 0) {
        return;
    }
    badges_.Clear(Key(*device));
    Changed();
}

void AlarmCenter::SetNotificationsOn(bool on) {
    notifications_on_ = on;
    SaveSettings();
    Changed();  // the tray's menu and the settings show one state
}

bool AlarmCenter::DeviceNotificationsOn(const CCDevInfo& device) const {
    return quiet_devices_.count(Key(device)) == 0;
}

void AlarmCenter::SetDeviceNotificationsOn(const CCDevInfo& device, bool on) {
    if (on) {
        quiet_devices_.erase(Key(device));
    } else {
        quiet_devices_.insert(Key(device));
    }
    SaveSettings();
}

void AlarmCenter::SetSoundsOn(bool on) {
    sounds_on_ = on;
    SaveSettings();
    Changed();
}

bool AlarmCenter::Muted() const {
    return muted_until_ms_ > WallMs();
}

void AlarmCenter::MuteForAnHour() {
    muted_until_ms_ = WallMs() + kMuteMs;
    Changed();
}

void AlarmCenter::Unmute() {
    muted_until_ms_ = 0;
    Changed();
}

void AlarmCenter::SetKeepInTray(bool keep) {
    keep_in_tray_ = keep ? 1 : 0;
    SaveSettings();
}

void AlarmCenter::SaveSettings() const {
    QSettings s(settings_path_, QSettings::IniFormat);
    s.setValue(QStringLiteral("notifications"), notifications_on_);
    s.setValue(QStringLiteral("sounds"), sounds_on_);
    s.setValue(QStringLiteral("keepInTray"), keep_in_tray_);
    QStringList quiet;
    for (const auto& id : quiet_devices_) {
        quiet << Utf8(id);
    }
    s.setValue(QStringLiteral("quietDevices"), quiet);
}

void AlarmCenter::Changed() {
    if (changed) {
        changed();
    }
}

}  // namespace vantor::client
