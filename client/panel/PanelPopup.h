// What the control panel's popups share: a flat rounded plate laid over the panel's top-left
// corner with a title, and the panel's device, looked up again at every use (the device may
// have been removed while the popup was open).
//
// Thread: user-interface thread. A child of the panel; the device source is the panel's.
#pragma once

#include <QWidget>
#include <functional>

class QLabel;

namespace vantor::client {

class CCDevInfo;

class PanelPopup : public QWidget {
  public:
    using DeviceSource = std::function<CCDevInfo*()>;

    PanelPopup(const QString& title, QSize size, DeviceSource device, QWidget* panel);

    // Shows the popup over the panel's top-left corner, on top, with the keyboard in it.
    void Open();

  protected:
    CCDevInfo* Device() const { return device_ ? device_() : nullptr; }
    // Area below the title for the popup's controls.
    QRect Body() const;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Escape closes; arrow keys stay in the popup (they steer the camera only on the panel).
    void keyPressEvent(QKeyEvent* event) override;

  private:
    DeviceSource device_;
    QLabel* title_ = nullptr;
};

}  // namespace vantor::client
