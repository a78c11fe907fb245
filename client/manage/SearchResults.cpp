/*
 * Collects search answers as display texts; the first answer from an address wins, and later ones
 * do not update its row.
 */
#include "SearchResults.h"

#include "DeviceIdentity.h"

namespace vantor::client {

bool SearchResults::Add(const SearchAnswer& answer) {
    if (rows_.size() >= kMaxRows) {
        return false;
    }
    for (const Row& r : rows_) {
        if (r.address == answer.address) {
            return false;
        }
    }
    rows_.push_back({answer.name, answer.address, std::to_string(answer.port), answer.device_id,
                     KindText(answer.kind)});
    return true;
}

}  // namespace vantor::client
