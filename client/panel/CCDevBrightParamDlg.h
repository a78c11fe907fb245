// The image-slider popup of the control panel: brightness, contrast, saturation and hue of
// the panel's device, 0-255. The sliders show the camera's record when it arrives; a value
// the user settles on (end of a drag, or a keyboard change after a short pause) is sent as
// the matching camera control.
//
// Thread: user-interface thread. A child of the panel.
#pragma once

#include <QTimer>

#include "CameraImage.h"
#include "PanelPopup.h"

class QLabel;
class QSlider;

namespace vantor::client {

struct AppContext;

class CCDevBrightParamDlg : public PanelPopup {
  public:
    // A keyboard or assistive change is sent once it rests this long.
    static constexpr int kSettleMs = 300;

    CCDevBrightParamDlg(const AppContext& app, DeviceSource device, QWidget* panel);

    // The camera's values (the 8229 record of the panel's device).
    void ShowImage(const CameraImage& image);
    // The first n sliders (in CameraImage::Slider order) show; the others hide.
    void ShowSliders(int n);

  private:
    void Send(CameraImage::Slider s);

    QSlider* sliders_[CameraImage::kSliderCount] = {};
    QLabel* labels_[CameraImage::kSliderCount] = {};
    QTimer settle_[CameraImage::kSliderCount];
};

}  // namespace vantor::client
