// The rows of the LAN search result list: one row per device ID, in arrival order. Devices
// that answer only over P2P give no real address (often 127.0.0.1 and port 0), so several
// devices may share one address; the ID is what tells them apart. An answer without an ID is
// keyed by its address and port.
//
// Thread: user-interface thread (the list belongs to the dialog; answers are copied to it
// there). Bounded: answers beyond kMaxRows are dropped, so a flood of replies cannot grow the
// list without limit.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "SearchAnswer.h"

namespace vantor::client {

class SearchResults {
  public:
    static constexpr size_t kMaxRows = 512;

    // The five texts of a row: name, address, port, device ID, kind text.
    struct Row {
        std::string name;
        std::string address;
        std::string port;
        std::string device_id;
        std::string kind_text;
        int kind = -1;              // the kind code as answered
        bool known = false;         // the device is in the user's list already (see MarkKnown)
        std::string fingerprint{};  // the certificate fingerprint it answered with, or empty
    };

    void Clear() { rows_.clear(); }
    // Appends a row for the answer; false when its device is already listed (or the list is
    // full), and nothing changes.
    bool Add(const SearchAnswer& answer);
    // Marks row i as a device the user has already added.
    void MarkKnown(size_t i, bool known) { rows_[i].known = known; }
    // Rows of devices not in the user's list yet, in list order.
    std::vector<size_t> NewRows() const;

    size_t size() const { return rows_.size(); }
    const Row& at(size_t i) const { return rows_[i]; }

  private:
    std::vector<Row> rows_;
};

}  // namespace vantor::client
