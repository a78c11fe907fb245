// The recorder's table of paired accessories as the pages read it: which positions of a zone
// are in use, with what code and name. Zone 0 holds the remote controls (four buttons per
// remote), zones 1-4 the door, PIR, smoke and gas sensors (positions 0-3).
//
// Thread: any (plain value). The table copies what it is given: a short or oversized record
// from the recorder is zero-padded or cut to the table's size, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantor::client {

struct AccessoryEntry {
    bool in_use = false;
    int32_t code = 0;
    std::string name;  // UTF-8
    // Scene binding as the recorder keeps it: nonzero when a scene of channel link_channel
    // is bound to this accessory.
    int32_t bound = 0;
    int32_t link_channel = 0;
};

class AccessoryTable {
  public:
    enum Zone : int { kRemote = 0, kDoor = 1, kPir = 2, kSmoke = 3, kGas = 4 };
    static constexpr int kRemotes = 4;
    static constexpr int kButtons = 4;  // arm, disarm, doorbell, emergency call
    static constexpr int kSensorPositions = 4;
    static const size_t kBytes;  // the whole table record

    void Load(const unsigned char* data, size_t length);
    bool loaded() const { return loaded_; }
    // Not in use for a position outside the table or before a table has arrived.
    AccessoryEntry Entry(int zone, int position) const;
    // The table position of a remote's button; -1 when either is out of range.
    static int RemotePosition(int remote, int button);
    // The positions a page may pair into: the sensor positions or a remote's four buttons.
    static bool ValidPosition(int zone, int position);

  private:
    std::vector<unsigned char> bytes_;
    bool loaded_ = false;
};

}  // namespace vantor::client
