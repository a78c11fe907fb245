// The picture settings of a camera as the control panel shows them: read from the camera's
// parameter record (type 8229, 136 bytes), and the camera-control numbers the sliders write.
//
// Thread: any; plain values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::client {

class CCDevInfo;

class CameraImage {
  public:
    static constexpr int kSliderMax = 255;
    enum Slider { kBrightness = 0, kContrast, kSaturation, kHue, kSliderCount };

    // Camera-control parameter a slider writes (1, 2, 8, 9).
    static int ControlOf(Slider slider);

    // Reads a record of at least the fields used; false (nothing changed) for a short one.
    bool Read(const void* record, size_t length);

    int value(Slider s) const { return values_[s]; }
    int flip_field() const { return flip_field_; }  // 2 x flip + mirror
    int ircut() const { return ircut_; }

    // The device's flip and mirror toggles follow what the camera reports.
    void ApplyOrientation(CCDevInfo& device) const;

  private:
    int values_[kSliderCount] = {128, 128, 128, 128};
    int flip_field_ = 0;
    int ircut_ = 0;
};

}  // namespace vantor::client
