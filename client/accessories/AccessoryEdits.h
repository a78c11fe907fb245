// The entry writes of the accessory pages, built from the table the recorder last sent:
// pairing a heard code into a position, renaming and clearing a sensor position or all
// buttons of a remote. Positions not in use are never renamed or cleared (nothing to send),
// and pairing into a position in use asks the user first instead of overwriting it.
//
// Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "AccessoryTable.h"
#include "morsk_records.h"

namespace vantor::client {

struct PairingPlan {
    bool valid = false;       // a position the zone has and a table to check it against
    bool confirm = false;     // the position holds another accessory: ask before overwriting
    AccessoryEntry replaced;  // what the position holds now (for the question)
    NasAlarmValue record{};
};

class AccessoryEdits {
  public:
    // One entry write; the name is cut to the field at a character boundary.
    static NasAlarmValue Record(int32_t code, int zone, int position, std::string_view name,
                                bool clear);
    static PairingPlan Pair(const AccessoryTable& table, int zone, int position, int32_t code,
                            std::string_view name);
    // A sensor position: one write when it is in use, none otherwise.
    static std::vector<NasAlarmValue> RenameSensor(const AccessoryTable& table, int zone,
                                                   int position, std::string_view name);
    static std::vector<NasAlarmValue> ClearSensor(const AccessoryTable& table, int zone,
                                                  int position, std::string_view name);
    // Every button in use of a remote (0-3), in button order.
    static std::vector<NasAlarmValue> RenameRemote(const AccessoryTable& table, int remote,
                                                   std::string_view name);
    static std::vector<NasAlarmValue> ClearRemote(const AccessoryTable& table, int remote);
};

}  // namespace vantor::client
