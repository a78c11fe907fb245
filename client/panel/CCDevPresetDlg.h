// The preset popup of the control panel: sixteen numbers, one chosen at a time; "Set" stores
// the camera's position as that preset, "Go to" turns the camera to it.
//
// Thread: user-interface thread. A child of the panel.
#pragma once

#include "PanelPopup.h"
#include "PresetPick.h"

class QAbstractButton;

namespace vantor::client {

struct AppContext;

class CCDevPresetDlg : public PanelPopup {
  public:
    CCDevPresetDlg(const AppContext& app, DeviceSource device, QWidget* panel);

  private:
    void Choose(int preset);
    void Apply(bool go);

    PresetPick pick_;
    QAbstractButton* numbers_[PresetPick::kPresetCount] = {};
};

}  // namespace vantor::client
