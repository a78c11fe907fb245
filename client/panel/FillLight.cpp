/*
 * Holds the six-word record in device layout, so that it can be edited through setters and written
 * back whole.
 */
#include "FillLight.h"

#include <algorithm>
#include <cstring>

namespace vantor::client {

bool FillLight::Fill(const void* record, size_t length) {
    if (record == nullptr || length < kRecordBytes) {
        return false;
    }
    int32_t in[6];
    std::memcpy(in, record, sizeof in);
    // Unknown mode or sensitivity: the shown choice stays; the rest is the device's.
    const int32_t mode = IsMode(in[0]) ? in[0] : words_[0];
    const int32_t sensitivity = IsSensitivity(in[5]) ? in[5] : words_[5];
    // Hours, minutes and threshold are stored as received; only the setters clamp.
    std::memcpy(words_, in, sizeof words_);
    words_[0] = mode;
    words_[5] = sensitivity;
    return true;
}

int FillLight::ClampHours(int value) {
    return std::clamp(value, 1, kMaxHours);
}

int FillLight::ClampMinutes(int value) {
    return std::clamp(value, 1, kMaxMinutes);
}

void FillLight::SetThreshold(int t) {
    words_[4] = std::clamp(t, 0, kMaxThreshold);
}

}  // namespace vantor::client
