// Where the devices' alarms reach the user: every alarm, bell press, connection change and
// dropped photo becomes an entry of the event feed, an unread count on the device's row, a
// flashing mark on the pane that shows the device, a desktop notification and, for a bell
// press, the door-bell's call. Each of these is bounded per device (AlarmThrottle,
// NotificationCoalescer, the feed's folding), so a device flooding alarms costs the user one
// mark, one notification update and one feed entry every few seconds.
//
// Settings (alarms.ini in the data folder): desktop notifications on/off (on by default),
// the devices whose notifications are off, alarm sounds on/off, and the answer to "keep
// running in the tray". "Mute for 1 hour" silences notifications, sounds and ringing; marks,
// badges and the feed go on.
//
// Thread: user-interface thread. The main window routes kMsgAlarm, kMsgAlarmPhoto, kMsgDiskFull
// and the state messages here after looking the device up in the registry.
// Ownership: a Qt child of the main window; the registry outlives it.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "AlarmThrottle.h"
#include "EventFeedStore.h"
#include "NotificationCoalescer.h"
#include "UnreadBadges.h"

class QWidget;

namespace vantor::client {

class CCDevInfo;
class DesktopNotifier;
class DeviceRegistry;
struct AppContext;

class AlarmCenter : public QObject {
  public:
    static constexpr int64_t kMarkIntervalMs = 3000;
    static constexpr int64_t kSoundIntervalMs = 5000;
    // How long a camera's notification waits for its alarm photo before it goes without.
    static constexpr int64_t kPhotoWaitMs = 2500;
    static constexpr int64_t kMuteMs = 3600 * 1000;

    AlarmCenter(AppContext& app, DeviceRegistry& registry, QWidget* main_window);
    ~AlarmCenter() override;

    // The one of the process (nullptr before the main window made it): rows ask it for
    // their counts.
    static AlarmCenter* Instance();

    void OnAlarm(CCDevInfo* device, int code);
    void OnAlarmPhoto(CCDevInfo* device, int code);
    // After a state message: records "connection lost" / "back" when the state changed.
    void OnState(CCDevInfo* device);
    void OnDiskFull(CCDevInfo* device);
    // Local recording was asked to start: started (the entry names the recording's file), or
    // refused by the player.
    void OnRecordingStart(CCDevInfo* device, bool started);

    // The device is about to be removed: what is kept by its address goes (another device may
    // later live at that address). Its feed entries and its count stay until read.
    void Forget(const CCDevInfo* device);

    int Unread(const CCDevInfo* device) const;
    int UnreadTotal() const { return badges_.Total(); }
    // The user looked at the device: its count goes.
    void MarkSeen(const CCDevInfo* device);

    EventFeedStore& feed() { return feed_; }
    QString KindText(EventKind kind) const;
    // "hh:mm:ss" today, "dd.MM.yyyy hh:mm:ss" another day (local time).
    static QString TimeText(int64_t time_ms);
    CCDevInfo* DeviceByKey(const std::string& key) const;
    static std::string Key(const CCDevInfo& device);

    bool NotificationsOn() const { return notifications_on_; }
    void SetNotificationsOn(bool on);
    bool DeviceNotificationsOn(const CCDevInfo& device) const;
    void SetDeviceNotificationsOn(const CCDevInfo& device, bool on);
    bool SoundsOn() const { return sounds_on_; }
    void SetSoundsOn(bool on);
    bool Muted() const;
    int64_t MutedUntilMs() const { return muted_until_ms_; }  // wall clock
    void MuteForAnHour();
    void Unmute();
    // The stored answer to "keep running in the tray": -1 never asked, 0 no, 1 yes.
    int KeepInTray() const { return keep_in_tray_; }
    void SetKeepInTray(bool keep);

    DesktopNotifier* notifier() const { return notifier_; }

    // Set by the main window.
    std::function<void(CCDevInfo*)> show_device;            // raise, show full size
    std::function<bool(const CCDevInfo*)> user_looking_at;  // in a visible pane, window active
    std::function<void(CCDevInfo*)> ring;                   // a door-bell was pressed
    std::function<void(CCDevInfo*, const QString&, uint32_t)> sound;  // kind sound
    std::function<void()> changed;                                    // counts or feed changed

  private:
    struct Waiting {
        int64_t deadline_ms = 0;
        NotificationCoalescer::Send send;
    };
    void Record(CCDevInfo* device, EventKind kind, int code, std::string path = {});
    void OfferNotification(CCDevInfo* device);
    void SendNotification(const std::string& key, const NotificationCoalescer::Send& send);
    void Tick();
    void ArmTick();
    void SaveSettings() const;
    void Changed();

    AppContext& app_;
    DeviceRegistry& registry_;
    QWidget* main_window_;
    EventFeedStore feed_;
    UnreadBadges badges_;
    AlarmThrottle marks_{kMarkIntervalMs};
    AlarmThrottle sounds_{kSoundIntervalMs};
    NotificationCoalescer coalescer_;
    DesktopNotifier* notifier_ = nullptr;
    QTimer tick_;
    std::map<std::string, Waiting> waiting_for_photo_;
    std::map<const CCDevInfo*, uint32_t> heard_;  // alarms_heard already counted
    std::map<const CCDevInfo*, bool> online_;     // last state seen
    std::set<std::string> quiet_devices_;         // notifications off
    bool notifications_on_ = true;
    bool sounds_on_ = true;
    int keep_in_tray_ = -1;
    int64_t muted_until_ms_ = 0;
    QString settings_path_;
};

}  // namespace vantor::client
