// Which of the control panel's buttons a device kind has: pan/tilt (arrows, diagonals, centre,
// vertical cruise) only for the kinds that turn (cruise only for the native ones), the fill light
// for cameras, and the Wi-Fi module switches (light, socket, lock) only for the smart switch. A
// button a device cannot act on is not offered.
//
// Thread: plain function.
#pragma once

#include <cstdint>

namespace vantor::client {

struct PanelButtons {
    bool pan = false;  // an ONVIF camera's only when it offers PTZ (PanelRoute::OffersPan)
    bool fill_light = false;
    bool modules = false;  // light, socket, lock
    bool cruise = false;   // vertical cruise: a native command
    // The native protocol's toggles and records (horizontal cruise, infrared, flip, mirror,
    // on-screen display, picture, default picture, sound, talk): not for ONVIF cameras.
    bool native = false;

    static PanelButtons For(int32_t kind);
    bool operator==(const PanelButtons&) const = default;
};

}  // namespace vantor::client
