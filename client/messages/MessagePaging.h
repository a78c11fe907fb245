// Pages of the message view: twelve rows a page, page-number buttons in groups of four.
//
// The rows form one sequence: first the local results (newest first), then the device's
// recordings from oldest to newest. Page 1 is the end of that sequence (the newest
// recordings), later pages go back towards its start. When a handful of local results would
// share the last page with recordings and not fit, the local results get the last page to
// themselves and the oldest recordings the page before.
//
// Thread: user-interface thread (plain state).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace vantor::client {

class MessagePaging {
  public:
    static constexpr int kRowsPerPage = 12;
    static constexpr int kPageButtons = 4;

    // One row: a local result or a device recording, by its place in its own list (local:
    // the display order, newest first; device: oldest first).
    struct Row {
        bool device = false;
        int index = 0;
        bool operator==(const Row&) const = default;
    };

    // New counts; back to page 1.
    void Reset(int local_count, int device_count);

    int page_count() const { return page_count_; }
    int current() const { return current_; }  // 1-based; 0 when there is nothing
    int total() const { return local_ + device_; }

    std::vector<Row> Rows(int page) const;
    std::vector<Row> CurrentRows() const { return Rows(current_); }

    void First();
    void Previous();  // towards page 1
    void Next();      // towards the last page
    void Last();
    // Shows the page written on page button k (0-3); false when that page does not exist.
    bool ShowButton(int k);
    // The numbers on the four page buttons: the group of four that holds the current page.
    std::array<int, kPageButtons> ButtonLabels() const;
    // Which page button shows the current page.
    int SelectedButton() const;

  private:
    bool LocalsAlone() const;

    int local_ = 0;
    int device_ = 0;
    int page_count_ = 0;
    int current_ = 0;
};

}  // namespace vantor::client
