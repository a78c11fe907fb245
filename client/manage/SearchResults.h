// The rows of the LAN search result list: one row per device address, in arrival order.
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
    };

    void Clear() { rows_.clear(); }
    // Appends a row for the answer; false when its address is already listed (or the list is
    // full), and nothing changes.
    bool Add(const SearchAnswer& answer);

    size_t size() const { return rows_.size(); }
    const Row& at(size_t i) const { return rows_[i]; }

  private:
    std::vector<Row> rows_;
};

}  // namespace vantor::client
