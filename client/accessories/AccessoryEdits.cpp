#include "AccessoryEdits.h"

#include "client/core/TextField.h"

namespace vantor::client {

namespace {

// Gives one record or none. The code comes from the table, not from the caller, so the write
// carries the accessory the position holds now.
std::vector<NasAlarmValue> InUse(const AccessoryTable& table, int zone, int position,
                                 std::string_view name, bool clear) {
    std::vector<NasAlarmValue> out;
    if (!AccessoryTable::ValidPosition(zone, position)) {
        return out;
    }
    const AccessoryEntry e = table.Entry(zone, position);
    if (e.in_use) {
        out.push_back(AccessoryEdits::Record(e.code, zone, position, name, clear));
    }
    return out;
}

}  // namespace

NasAlarmValue AccessoryEdits::Record(int32_t code, int zone, int position, std::string_view name,
                                     bool clear) {
    // Zeroed first, so fields not set below go out as zero.
    NasAlarmValue r{};
    r.moduleValue = code;
    r.zone = zone;
    r.position = position;
    CopyTextField(r.name, name);
    r.clear = clear ? 1 : 0;
    return r;
}

PairingPlan AccessoryEdits::Pair(const AccessoryTable& table, int zone, int position, int32_t code,
                                 std::string_view name) {
    // An early return leaves valid false and the record zeroed, so callers must check valid before
    // they use the rest of the plan.
    PairingPlan plan;
    if (!table.loaded() || !AccessoryTable::ValidPosition(zone, position)) {
        return plan;
    }
    plan.valid = true;
    // For a free position in_use is false, so no question is asked whatever the code. With code
    // 500 in place, pairing 500 goes straight through and 501 needs confirming.
    plan.replaced = table.Entry(zone, position);
    // The same accessory paired again only renames it; anything else would be lost.
    plan.confirm = plan.replaced.in_use && plan.replaced.code != code;
    plan.record = Record(code, zone, position, name, false);
    return plan;
}

std::vector<NasAlarmValue> AccessoryEdits::RenameSensor(const AccessoryTable& table, int zone,
                                                        int position, std::string_view name) {
    return zone == AccessoryTable::kRemote ? std::vector<NasAlarmValue>{}
                                           : InUse(table, zone, position, name, false);
}

std::vector<NasAlarmValue> AccessoryEdits::ClearSensor(const AccessoryTable& table, int zone,
                                                       int position, std::string_view name) {
    return zone == AccessoryTable::kRemote ? std::vector<NasAlarmValue>{}
                                           : InUse(table, zone, position, name, true);
}

std::vector<NasAlarmValue> AccessoryEdits::RenameRemote(const AccessoryTable& table, int remote,
                                                        std::string_view name) {
    std::vector<NasAlarmValue> out;
    for (int b = 0; b < AccessoryTable::kButtons; ++b) {
        // Remote 2 covers positions 8 to 11. A remote out of range gives -1, which InUse rejects,
        // so the result is empty.
        const int pos = AccessoryTable::RemotePosition(remote, b);
        for (const NasAlarmValue& r : InUse(table, AccessoryTable::kRemote, pos, name, false)) {
            out.push_back(r);
        }
    }
    return out;
}

std::vector<NasAlarmValue> AccessoryEdits::ClearRemote(const AccessoryTable& table, int remote) {
    std::vector<NasAlarmValue> out;
    for (int b = 0; b < AccessoryTable::kButtons; ++b) {
        const int pos = AccessoryTable::RemotePosition(remote, b);
        // Each button is cleared under its own stored name. InUse gets only a view of that name,
        // so this entry has to outlive the call.
        const AccessoryEntry e = table.Entry(AccessoryTable::kRemote, pos);
        for (const NasAlarmValue& r : InUse(table, AccessoryTable::kRemote, pos, e.name, true)) {
            out.push_back(r);
        }
    }
    return out;
}

}  // namespace vantor::client
