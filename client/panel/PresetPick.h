// The preset popup's choice: one preset at a time, set (stored at the camera's position) or
// called (the camera turns to it), after which the choice is cleared.
//
// Thread: user-interface thread. The device is borrowed for the call.
#pragma once

namespace vantor::client {

class CCDevInfo;

class PresetPick {
  public:
    static constexpr int kPresetCount = 16;

    // Selects preset (0-15) alone; any other number clears the choice.
    void Select(int preset);
    int selected() const { return selected_; }  // -1: none
    // Sends "set" (go false) or "go to" for the selected preset through the device's preset
    // wrapper, then clears the choice. The device's result; 0 when nothing was selected.
    int Apply(CCDevInfo* device, bool go);

  private:
    int selected_ = -1;
};

}  // namespace vantor::client
