// The fill-light popup of the control panel (cameras with a light): light mode and its
// delays, the day/night illuminance threshold and the infrared sensitivity. Shows what the
// device object last stored for type 10031; Apply writes 10030.
//
// Thread: user-interface thread. A child of the panel.
#pragma once

#include "FillLight.h"
#include "PanelPopup.h"

class QAbstractButton;
class QLineEdit;
class QSlider;

namespace vantor::client {

struct AppContext;

class CDevFillLightCtlDlg : public PanelPopup {
  public:
    CDevFillLightCtlDlg(const AppContext& app, DeviceSource device, QWidget* panel);

    // Fills the controls from a record of the device (the 10031 slot).
    void ShowRecord(const void* record, size_t length);

  private:
    void ShowValues();
    void Apply();

    FillLight light_;
    QAbstractButton* modes_[3] = {};          // on, off, automatic
    QAbstractButton* sensitivities_[3] = {};  // high, medium, low
    QLineEdit* hours_ = nullptr;
    QLineEdit* minutes_ = nullptr;
    QSlider* threshold_ = nullptr;
};

}  // namespace vantor::client
