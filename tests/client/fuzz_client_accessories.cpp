// The accessory table and the heard codes come from the recorder: any bytes, of any length,
// must read without leaving the record, with at most 16 codes, and every entry write built
// from them must carry a terminated name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "AccessoryEdits.h"
#include "AccessoryTable.h"
#include "FoundCodes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantor::client;
    const auto codes = FoundCodes::Parse(data, size);
    if (codes.size() > static_cast<size_t>(FoundCodes::kMax) || codes.size() * 4 > size) {
        std::abort();
    }
    AccessoryTable table;
    table.Load(data, size);
    for (int zone = 0; zone <= AccessoryTable::kGas; ++zone) {
        for (int pos = 0; pos < 16; ++pos) {
            const AccessoryEntry e = table.Entry(zone, pos);
            if (e.name.size() > 32) {
                std::abort();
            }
            const PairingPlan p = AccessoryEdits::Pair(table, zone, pos, 1, e.name);
            if (p.valid && std::memchr(p.record.name, 0, sizeof p.record.name) == nullptr) {
                std::abort();
            }
        }
    }
    for (int remote = 0; remote < AccessoryTable::kRemotes; ++remote) {
        for (const auto& r : AccessoryEdits::ClearRemote(table, remote)) {
            if (r.clear != 1 || r.zone != 0) {
                std::abort();
            }
        }
    }
    return 0;
}
