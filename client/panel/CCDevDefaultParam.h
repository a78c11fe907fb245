// The default-settings popup of the control panel: asks before the camera's picture settings
// go back to the factory values (camera control 7).
//
// Thread: user-interface thread. A child of the panel.
#pragma once

#include "CameraImage.h"
#include "PanelPopup.h"

class QLabel;

namespace vantor::client {

struct AppContext;

class CCDevDefaultParam : public PanelPopup {
  public:
    static constexpr int kControlDefaults = 7;

    CCDevDefaultParam(const AppContext& app, DeviceSource device, QWidget* panel);
    void ShowImage(const CameraImage& image);

  private:
    const AppContext& app_;
    QLabel* text_ = nullptr;
};

}  // namespace vantor::client
