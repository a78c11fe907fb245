/*
 * Holds one preset choice and spends it on one PtzPreset call.
 */
#include "PresetPick.h"

#include "client/devices/CCDevInfo.h"

namespace vantor::client {

void PresetPick::Select(int preset) {
    selected_ = (preset >= 0 && preset < kPresetCount) ? preset : -1;
}

int PresetPick::Apply(CCDevInfo* device, bool go) {
    const int preset = selected_;
    // Cleared before the checks, so a null device also uses up the choice.
    selected_ = -1;
    if (device == nullptr || preset < 0) {
        return 0;
    }
    return device->PtzPreset(preset, go);
}

}  // namespace vantor::client
