// The stream-choice popup of the control panel: main stream, sub-stream or the smallest one.
// A choice restarts the device's video in the same pane and is kept in the device list.
//
// Thread: user-interface thread. A child of the panel; the registry outlives it.
#pragma once

#include "PanelPopup.h"
#include "StreamChoice.h"

class QAbstractButton;

namespace vantor::client {

struct AppContext;
class DeviceRegistry;

class CCDevResolutionDlg : public PanelPopup {
  public:
    CCDevResolutionDlg(const AppContext& app, DeviceRegistry& registry, DeviceSource device,
                       QWidget* panel);

    // Marks the device's current choice.
    void ShowChoice();

  private:
    void Choose(int mode);

    const AppContext& app_;
    DeviceRegistry& registry_;
    QAbstractButton* modes_[StreamChoice::kModeCount] = {};
};

}  // namespace vantor::client
