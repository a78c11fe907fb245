// The control panel: a small plate shown beside the selected pane when it is clicked a second
// time. It steers the pane's device (press-and-hold arrows, centre, cruise, presets), sets
// its picture (flip, mirror, infrared, on-screen display, image sliders, defaults, stream
// choice, fill light), runs its media (record, snapshot, sound, talk, full screen, stop video) and
// switches the Wi-Fi modules of camera-library devices. Toggles show the device's state and
// are refreshed from the camera's parameter record (1237) when it arrives.
//
// Keyboard: Tab walks the buttons; the arrow keys steer while held (press starts, release
// stops); Escape hides the panel and gives the keyboard back to its pane. A held arrow is
// stopped whenever the hold cannot end by its own release: the panel hides, the window or the
// panel loses the keyboard, or the panel moves to another device.
//
// Thread: user-interface thread. A native child of the main window (the panes are native
// windows the player draws into; only a window of its own stays above them). The device is
// looked up in the registry before every use; the registry and the application context
// outlive the panel.
#pragma once

#include <QPoint>
#include <QWidget>
#include <map>

#include "CameraImage.h"
#include "PanHold.h"
#include "client/controls/CDeviceView.h"

class QAbstractButton;
class QLabel;
class QToolButton;

namespace vantor::client {

struct AppContext;
class CCDevBrightParamDlg;
class CCDevDefaultParam;
class CCDevPresetDlg;
class CCDevResolutionDlg;
class CDevFillLightCtlDlg;
class DeviceRegistry;
class PostedMessage;

class CCControlVantorDlg : public QWidget, public CDeviceView {
  public:
    static constexpr int kWidth = 288;
    static constexpr int kHeight = 350;

    CCControlVantorDlg(AppContext& app, DeviceRegistry& registry, QWidget* parent);
    ~CCControlVantorDlg() override;

    QObject* MessageReceiver() override { return this; }
    void SetDevice(CCDevInfo* device) override;
    void ShowView() override;
    void HideView() override;

    // The panel's device while it is still listed; nullptr otherwise.
    CCDevInfo* Device() const;
    const PanHold& hold() const { return hold_; }
    // The panel's popups that are open now (the lock brings them back after hiding the panel).
    std::vector<QWidget*> OpenPopups() const;

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    void Build();
    QToolButton* AddButton(int id, const QString& name, QRect where, bool checkable);
    void OnMessage(const PostedMessage& m);
    void RefreshToggles();
    void RefreshModules(const unsigned char* record);
    bool AnyPopupOpen() const;
    void Hint(const QString& text);
    // Arrow keys and arrow buttons: hold start and end.
    bool ArrowKey(int key, PanArrow* arrow) const;
    void PressArrow(PanArrow arrow);
    void ReleaseArrow(PanArrow arrow);
    void ToggleInfrared();
    void SwitchModule(PanelRoute::Module module);
    void FocusLeft(QWidget* now);

    AppContext& app_;
    DeviceRegistry& registry_;
    CCDevInfo* device_ = nullptr;  // checked against the registry before each use
    PanHold hold_;
    CameraImage image_;
    int modules_[3] = {0, 0, 0};  // lock, light, socket as the device last reported
    QLabel* hint_ = nullptr;
    std::map<int, QToolButton*> buttons_;  // by control identifier
    QString title_;                        // the device's name, the panel's title
    CCDevBrightParamDlg* bright_ = nullptr;
    CCDevDefaultParam* defaults_ = nullptr;
    CCDevPresetDlg* presets_ = nullptr;
    CCDevResolutionDlg* streams_ = nullptr;
    CDevFillLightCtlDlg* fill_ = nullptr;
    QPoint drag_from_;
    bool dragging_ = false;
};

}  // namespace vantor::client
