/*
 * Keeps the found devices without duplicates, comparing each new answer with every row already
 * held.
 */
#include "SearchResults.h"

#include "client/core/DeviceIdentity.h"

namespace vantor::client {

bool SearchResults::Add(const SearchAnswer& answer) {
    if (rows_.size() >= kMaxRows) {
        return false;
    }
    const std::string port = std::to_string(answer.port);
    for (const Row& r : rows_) {
        const bool same = answer.device_id.empty()
                              ? r.device_id.empty() && r.address == answer.address && r.port == port
                              : r.device_id == answer.device_id;
        if (same) {
            return false;
        }
    }
    rows_.push_back({answer.name, answer.address, port, answer.device_id, KindText(answer.kind),
                     answer.kind, false, answer.fingerprint});
    return true;
}

std::vector<size_t> SearchResults::NewRows() const {
    std::vector<size_t> out;
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!rows_[i].known) {
            out.push_back(i);
        }
    }
    return out;
}

}  // namespace vantor::client
