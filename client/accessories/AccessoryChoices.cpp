/*
 * Turns the paired-accessory table into one flat list for a scene to pick from, and finds a
 * scene's entry in such a list again. Build folds a remote's buttons into one entry, adds the
 * sensors in zone order and puts the no-accessory entry last. SelectionFor relies on that last
 * place, so the list must reach it in the order Build left it.
 */
#include "AccessoryChoices.h"

#include <cstdint>

namespace vantor::client {

std::vector<AccessoryChoice> AccessoryChoices::Build(const AccessoryTable& table,
                                                     const std::string& marker,
                                                     const std::string& none_text) {
    std::vector<AccessoryChoice> out;
    for (int r = 0; r < AccessoryTable::kRemotes; ++r) {
        AccessoryChoice c;
        c.value = AccessoryTable::kRemote * 100 + r;
        bool any = false;
        for (int b = 0; b < AccessoryTable::kButtons; ++b) {
            const AccessoryEntry e =
                table.Entry(AccessoryTable::kRemote, AccessoryTable::RemotePosition(r, b));
            if (!e.in_use) {
                continue;
            }
            any = true;
            if (e.bound != 0) {
                if (!c.bound) {  // the first bound button names the remote
                    c.bound = true;
                    c.link_channel = e.link_channel;
                    c.name = e.name + marker;
                }
            } else if (!c.bound) {
                // Later buttons overwrite the name until a bound one is met: with buttons 0 and 2
                // in use and unbound, button 2 names the remote, but if button 1 is bound its name
                // and marker stay.
                c.name = e.name;  // the highest-numbered button in use
            }
        }
        if (any) {
            out.push_back(std::move(c));
        }
    }
    for (int zone = AccessoryTable::kDoor; zone <= AccessoryTable::kGas; ++zone) {
        for (int p = 0; p < AccessoryTable::kSensorPositions; ++p) {
            const AccessoryEntry e = table.Entry(zone, p);
            if (!e.in_use) {
                continue;
            }
            AccessoryChoice c;
            // Zone 3, position 1 becomes 301, which zone() and position() split again.
            c.value = zone * 100 + p;
            c.bound = e.bound != 0;
            c.link_channel = e.link_channel;
            c.name = c.bound ? e.name + marker : e.name;
            out.push_back(std::move(c));
        }
    }
    AccessoryChoice none;
    none.none = true;
    none.name = none_text;
    out.push_back(std::move(none));
    return out;
}

int AccessoryChoices::SelectionFor(const std::vector<AccessoryChoice>& choices,
                                   const SceneEntry& scene) {
    if (choices.empty()) {
        return -1;
    }
    if (!scene.bound) {
        return static_cast<int>(choices.size()) - 1;
    }
    // The zone and position come from the recorder as any 32-bit values: widen before scaling.
    const int64_t wanted = static_cast<int64_t>(scene.zone) * 100 + scene.position;
    // The loop stops before the last entry, whose value of -1 would otherwise match a scene with
    // zone 0 and position -1.
    for (size_t i = 0; i + 1 < choices.size(); ++i) {
        if (choices[i].value == wanted) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace vantor::client
