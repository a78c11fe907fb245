// The accessory list of the protection-region window: what a scene can be bound to. Each
// remote control with a button in use is offered once (zone 0, position = its remote number
// 0-3), then the sensors in use of zones 1-4; an accessory already bound to a scene carries
// the marker. The last entry is always "no accessory", known by its place alone.
//
// Thread: any (plain value).
#pragma once

#include <string>
#include <vector>

#include "AccessoryTable.h"
#include "SceneTable.h"

namespace vantor::client {

struct AccessoryChoice {
    int value = -1;  // zone * 100 + position; -1 for the no-accessory entry
    std::string name;
    bool none = false;
    bool bound = false;    // bound to a scene already
    int link_channel = 0;  // the channel of that scene (when bound)
    int zone() const { return value / 100; }
    int position() const { return value % 100; }
};

class AccessoryChoices {
  public:
    // none_text: the no-accessory entry; marker: appended to a bound accessory's name.
    static std::vector<AccessoryChoice> Build(const AccessoryTable& table,
                                              const std::string& marker,
                                              const std::string& none_text);
    // The entry to select for a scene: its bound accessory (-1 when the list lacks it), or the
    // no-accessory entry for an unbound scene.
    static int SelectionFor(const std::vector<AccessoryChoice>& choices, const SceneEntry& scene);
};

}  // namespace vantor::client
