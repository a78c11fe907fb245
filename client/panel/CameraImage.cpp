#include "CameraImage.h"

#include <algorithm>
#include <cstring>

#include "client/devices/CCDevInfo.h"
#include "darvel_records.h"

namespace vantor::client {

namespace {

int Field(const unsigned char* r, size_t offset) {
    int32_t v;
    // Copied bytewise because the record pointer may not be aligned for a 32-bit read.
    std::memcpy(&v, r + offset, sizeof v);
    return v;
}

}  // namespace

int CameraImage::ControlOf(Slider slider) {
    static constexpr int kControls[kSliderCount] = {1, 2, 8, 9};
    // Not contiguous: slider 2, saturation, writes control 8. The argument must be below
    // kSliderCount.
    return kControls[slider];
}

bool CameraImage::Read(const void* record, size_t length) {
    // Only the part up to the end of ircut is required; any field added here must lie within it.
    if (record == nullptr || length < offsetof(DarvelCameraParamsRecord, ircut) + sizeof(int32_t)) {
        return false;
    }
    const auto* r = static_cast<const unsigned char*>(record);
    const size_t offsets[kSliderCount] = {
        offsetof(DarvelCameraParamsRecord, bright), offsetof(DarvelCameraParamsRecord, contrast),
        offsetof(DarvelCameraParamsRecord, saturation), offsetof(DarvelCameraParamsRecord, hue)};
    for (int s = 0; s < kSliderCount; ++s) {
        // Keeps values within the slider range: 300 becomes 255, -1 becomes 0.
        values_[s] = std::clamp(Field(r, offsets[s]), 0, kSliderMax);
    }
    flip_field_ = Field(r, offsetof(DarvelCameraParamsRecord, flip));
    ircut_ = Field(r, offsetof(DarvelCameraParamsRecord, ircut));
    return true;
}

void CameraImage::ApplyOrientation(CCDevInfo& device) const {
    // Bit 1 is flip and bit 0 is mirror, so 2 gives flip 1, mirror 0; higher bits are ignored.
    device.flip = (flip_field_ >> 1) & 1;
    device.mirror = flip_field_ & 1;
}

}  // namespace vantor::client
