// Where the control panel's commands go for a device: which library carries pan/tilt for a
// kind, which kinds have Wi-Fi modules or a fill light, and the command numbers of the arrows.
//
// Thread: user-interface thread (the calls reach the device's library like the device's own
// wrappers). The device is borrowed for the call.
#pragma once

#include <string_view>

namespace vantor::client {

class CCDevInfo;

enum class PanArrow { Up, Down, Left, Right };

class PanelRoute {
  public:
    // Pan/tilt command numbers (second argument of the libraries' PTZ call).
    static constexpr int kPtzCentre = 25;
    static constexpr int kPtzLeftUp = 90;
    static constexpr int kPtzRightUp = 91;
    static constexpr int kPtzLeftDown = 92;
    static constexpr int kPtzRightDown = 93;

    static int StartCommand(PanArrow arrow);  // 0, 2, 4, 6
    static int StopCommand(PanArrow arrow);   // 1, 3, 5, 7
    // The direction words of the panel's buttons ("上", "左停", ...); any other word is the
    // centre.
    static int DirectionCommand(std::u16string_view word);

    // Arrows, centre and diagonals: recorders through the NAS library with the channel,
    // cameras through the camera library; other kinds have no pan/tilt. The library's
    // result, 0 when nothing was sent (also without an instance).
    static int SendDirection(CCDevInfo& device, int command);
    // Whether the device turns: an ONVIF camera once it said it offers PTZ; the other kinds
    // by kind.
    static bool OffersPan(const CCDevInfo& device);
    // The picture popup: the native kinds always; an ONVIF camera with an imaging service,
    // and then brightness and contrast only.
    static bool OffersPicture(const CCDevInfo& device);
    static int PictureSliders(const CCDevInfo& device);  // 4, or 2 for an ONVIF camera

    // Wi-Fi modules (light, socket, lock) exist only on devices the camera library drives.
    static bool HasWifiModules(const CCDevInfo& device);
    // The module commands of the two buttons beside light, socket and lock (value 1).
    static constexpr int kWifiModuleA = 9;
    static constexpr int kWifiModuleB = 8;
    // Sends module command (command, value); 0 when the kind has none or no instance.
    static int SendWifiModule(CCDevInfo& device, int command, int value);
    // The light/socket/lock buttons: the (command, value) a press sends for a module that is
    // now on (which switches it off) or off (which switches it on).
    struct ModuleCommand {
        int command;
        int value;
    };
    enum class Module { Lock, Light, Socket };
    static ModuleCommand ModuleSwitch(Module module, bool currently_on);

    // The fill-light settings are read and written only for cameras (kind 0); a recorder has
    // no such record, and the other kinds are not asked for it.
    static bool HasFillLight(const CCDevInfo& device);
};

}  // namespace vantor::client
