// The stream choice of the control panel: a device's video mode (0 main stream, 1 sub-stream,
// 2 smallest, 4 Auto: by the pane's size, see StreamModes.h) is its list entry's, so it is set
// there, the device restarts, and the list is written so the choice outlives the session.
//
// A camera is reconnected and, when its video ran, gets its pane back so the new stream
// starts there once it is online. A recorder channel's choice goes to the recorder's entry
// (its channels copy the recorder's identity at every connect, so a choice kept only on the
// channel was lost at the next reconnect); the recorder reconnects its channels and each
// channel that played gets its own pane back.
//
// Thread: user-interface thread. The registry and the device are borrowed.
#pragma once

#include <string>

namespace vantor::client {

class CCDevInfo;
class DeviceRegistry;

class StreamChoice {
  public:
    // The choices offered, in the order shown.
    static constexpr int kModeCount = 4;
    static constexpr int kModes[kModeCount] = {0, 1, 2, 4};
    static bool Offered(int mode);

    // The listed device whose entry holds this device's video mode: itself, or the recorder
    // of a channel; nullptr for a device the registry does not know.
    static CCDevInfo* ListEntry(const DeviceRegistry& registry, CCDevInfo* device);

    // Sets the mode, restarts, writes the list to list_path. false (nothing changed) for a
    // mode not offered or an unknown device; the write's failure is reported in *saved.
    static bool Apply(DeviceRegistry& registry, CCDevInfo* device, int mode,
                      const std::string& list_path, bool* saved = nullptr);
};

}  // namespace vantor::client
