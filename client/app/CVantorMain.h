// The main window: a frameless, skinned window with its own title band and three child views
// (main view, layout, lock view). Owns the device registry; routes device messages.
//
// Routing of what devices post here: records and set results (1223-1237, 1241-1244, 1246,
// 1248) go to the main view (its control panel) and the layout (settings sheet, region
// dialog), 1245 to the layout only; state messages (1830, 1831, 1836, 2024) repaint the rows;
// 1842-1844 go to the main view; device additions and removals (5424, 5426) change the
// registry and camera.xml; 10024/10025 are the download program's. Anything else is dropped
// with a trace line. Addresses carried by messages are looked up in the registry before use.
//
// Thread: user-interface thread. Device objects post to this window from library threads.
#pragma once

#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include "LockCover.h"

class QPushButton;

#include "client/devices/StorageAlerts.h"
#include "client/ipc/ShutdownHandshake.h"

class QLabel;

namespace vantor::client {

class AlarmCenter;
class AlarmTray;
class EventFeedView;
class CCControlVantorDlg;
class CCLayoutCtrVecDlg;
class CCLockLoginDlg;
class CCVantorMainDlg;
class CSkinButton;
class CCDevInfo;
class DeviceRegistry;
class PellionService;
class WindowEndpoint;
struct AppContext;

class CVantorMain : public QWidget {
  public:
    // Initialises the libraries and reads the device list (with_player: also the player).
    CVantorMain(AppContext& app, bool with_player, QWidget* parent = nullptr);
    ~CVantorMain() override;

    // Runs the login; on success shows, sizes and skins the window and returns true.
    // auto_login: log in with the remembered name and password without asking, when both are
    // remembered and still match; otherwise the dialog is shown as usual.
    // logged_in: the account was just created by the first run (no second login).
    bool LoginAndShow(int startup_delay_ms, bool auto_login = false, bool logged_in = false);
    void SetMaximised(bool maximised);
    void Lock();
    void Unlock();

    DeviceRegistry& registry() { return *registry_; }
    CCLayoutCtrVecDlg* layout() const { return layout_; }
    CCLockLoginDlg* lock_view() const { return lock_; }
    // The handle the download program is given to reach this window; 0 when there is none.
    uint64_t endpoint_handle() const;
    bool maximised() const { return maximised_; }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void ApplyGeometry();
    // Alarms: what the alarm center needs of this window (raise and show a device).
    void ConnectAlarms();
    void ShowDeviceFullSize(CCDevInfo* device);
    bool UserLookingAt(const CCDevInfo* device) const;
    void ShowWindowFromTray();
    void ShowEventFeed();
    void UpdateEventsButton();
    void ConnectMessageHandoff();
    void HandleToolAction(ShutdownHandshake::Action action);
    void ShutDownNow();
    // The one-time message of a recording paused by its storage (StorageAlerts): a notice
    // over the top of the panes for kStorageNoticeMs, or until every recording goes on.
    void TellStorageProblem(int cause);
    // A recording that paused for its storage, as an event of its device in the event feed.
    void RecordStoragePause(const StorageAlerts::Event& e);
    void PlaceStorageNotice();
    static constexpr int kStorageNoticeMs = 60000;

    AppContext& app_;
    std::unique_ptr<DeviceRegistry> registry_;
    CCVantorMainDlg* main_view_;
    CCControlVantorDlg* panel_ = nullptr;  // floats over the panes
    CCLayoutCtrVecDlg* layout_;
    CCLockLoginDlg* lock_;
    CSkinButton* close_;
    CSkinButton* max_;
    CSkinButton* min_;
    QPushButton* events_ = nullptr;    // the event feed, with the unread count
    QPushButton* timeline_ = nullptr;  // the timeline dialog
    QPixmap title_left_, title_right_, title_mid_, logo_;
    QFont title_font_;
    bool maximised_ = false;
    bool shut_down_ = false;
    // The record download program reaches this window through the endpoint (10024, 10025).
    std::unique_ptr<WindowEndpoint> endpoint_;
    ShutdownHandshake handshake_;
    // Download requests of the views reach the download program through this.
    std::unique_ptr<PellionService> pellion_;
    QTimer tool_answer_timer_;
    AlarmCenter* alarms_ = nullptr;  // a Qt child
    AlarmTray* tray_ = nullptr;      // a Qt child; null where the desktop has no tray
    EventFeedView* feed_view_ = nullptr;
    // Quit from the tray: the window closes for good instead of going to the tray.
    bool quitting_ = false;
    int storage_listener_ = 0;          // StorageAlerts subscription
    QLabel* storage_notice_ = nullptr;  // child native window, made when first needed
    QTimer storage_notice_timer_;
    // What the lock put away, brought back on unlock.
    LockCover cover_;
};

}  // namespace vantor::client
