// The client's tray presence (Qt's system tray icon, which speaks StatusNotifierItem on
// current desktops): the unread alarm count on the icon and in its tooltip, and a menu with
// "Show", "Events", "Mute alarms for 1 hour" (or "Unmute alarms"), the two global switches
// and "Quit". Made only where the desktop has a tray.
//
// Thread: user-interface thread. Ownership: a Qt child of the main window; the alarm center
// outlives it.
#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vantor::client {

class AlarmCenter;
struct AppContext;

class AlarmTray : public QObject {
  public:
    // nullptr when the desktop has no tray.
    static AlarmTray* Create(AppContext& app, AlarmCenter& alarms, QObject* parent);
    ~AlarmTray() override;

    // Repaints the count and the menu's states.
    void Update();
    QSystemTrayIcon* icon() const { return icon_; }

    std::function<void()> show_window;
    std::function<void()> show_events;
    std::function<void()> quit;

  private:
    AlarmTray(AppContext& app, AlarmCenter& alarms, QObject* parent);

    AppContext& app_;
    AlarmCenter& alarms_;
    QSystemTrayIcon* icon_ = nullptr;
    QMenu* menu_ = nullptr;  // owned; outlives the icon that shows it
    QAction* mute_ = nullptr;
    QAction* notifications_ = nullptr;
    QAction* sounds_ = nullptr;
    int shown_count_ = -1;
};

}  // namespace vantor::client
