#include "AccessoryTable.h"

#include <algorithm>
#include <cstring>

#include "client/core/TextField.h"
#include "morsk_records.h"

namespace vantor::client {

const size_t AccessoryTable::kBytes = sizeof(NasAccessories);

void AccessoryTable::Load(const unsigned char* data, size_t length) {
    // Zeroing first keeps a shorter record from leaving entries of the previous one behind. Null
    // data still counts as loaded, with every position free.
    bytes_.assign(kBytes, 0);
    if (data != nullptr) {
        std::memcpy(bytes_.data(), data, std::min(length, kBytes));
    }
    loaded_ = true;
}

AccessoryEntry AccessoryTable::Entry(int zone, int position) const {
    AccessoryEntry out;
    if (!loaded_ || zone < 0 || zone >= NAS_ACCESSORY_ZONES || position < 0 ||
        position >= NAS_ACCESSORY_POSITIONS) {
        return out;
    }
    NasAccessory e;
    const size_t index = static_cast<size_t>(zone * NAS_ACCESSORY_POSITIONS + position);
    // Copied out rather than cast, since the byte buffer promises no alignment for the record
    // type.
    std::memcpy(&e, bytes_.data() + index * sizeof(NasAccessory), sizeof e);
    // The recorder marks a paired position with 2; anything else is free.
    out.in_use = e.cam == 2;
    if (out.in_use) {
        out.code = e.key;
        out.name = FieldText(e.alias);
        out.bound = e.bound;
        out.link_channel = e.linkChannel;
    }
    return out;
}

int AccessoryTable::RemotePosition(int remote, int button) {
    if (remote < 0 || remote >= kRemotes || button < 0 || button >= kButtons) {
        return -1;
    }
    // Remote 2, button 1 is position 9.
    return remote * kButtons + button;
}

bool AccessoryTable::ValidPosition(int zone, int position) {
    if (zone == kRemote) {
        return position >= 0 && position < kRemotes * kButtons;
    }
    return zone >= kDoor && zone <= kGas && position >= 0 && position < kSensorPositions;
}

}  // namespace vantor::client
