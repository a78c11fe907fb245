// What happens to the device list when the user adds, edits or deletes a device in the
// management views. Every change is written to "camera.xml" at once, so a crash afterwards
// loses nothing the user entered.
//
// Thread: user-interface thread. The registry owns the devices; the layout and main window
// receive the usual add (5424) and remove (5426) messages.
#pragma once

#include <memory>
#include <string>

#include "client/core/DeviceIdentity.h"

class QObject;
class QWidget;

namespace vantor::client {

class CCDevInfo;
class DeviceRegistry;
struct AppContext;

class DeviceEditFlow {
  public:
    // Whether the device's (or any recorder channel's) video runs.
    static bool VideoRunning(const CCDevInfo& device);
    // Everything the session and its stream use is the same (only the name may differ).
    static bool ConnectionSame(const DeviceIdentity& a, const DeviceIdentity& b);

    // Builds the device of the kind with the identity and connects it (a recorder: its four
    // channels, owned by main_window). nullptr for a kind outside 0-5.
    static std::unique_ptr<CCDevInfo> MakeConnected(int32_t kind, const DeviceIdentity& identity,
                                                    QObject* main_window);

    // Applies a new identity to a listed device and writes the list. A new name alone is
    // taken while the video goes on; anything else disconnects, copies and connects (a
    // recorder through its channels), and video that played starts again in the same pane
    // once the device is back. The kind never changes. false when the device is not listed
    // (nothing changes then).
    static bool ApplyEdit(AppContext& app, DeviceRegistry& registry, CCDevInfo* device,
                          const DeviceIdentity& identity);

    // The device's desktop notifications (a recorder's: its channels' too); on when there is
    // no alarm center.
    static bool NotificationsOn(const CCDevInfo& device);
    static void SetNotificationsOn(CCDevInfo& device, bool on);

    // The whole edit: the dialog pre-filled from the device; OK applies it, also while its
    // video plays, and its notifications switch. true when the device was changed.
    static bool Edit(AppContext& app, DeviceRegistry& registry, CCDevInfo* device, QWidget* parent);
};

}  // namespace vantor::client
