/*
 * Maps page numbers to rows by arithmetic on two counts, holding no rows itself. Reset fixes the
 * page count, and Rows has to make the same LocalsAlone choice for its pages to add up. The
 * current page is 0 only when there are no rows.
 */
#include "MessagePaging.h"

#include <algorithm>

namespace vantor::client {

bool MessagePaging::LocalsAlone() const {
    // With 5 local and 20 device rows, 20 % 12 leaves 8, and 5 + 8 exceeds 12, so the local rows
    // stand alone on page 3. With 4 local rows the sum is 12 and two pages suffice.
    return local_ > 0 && local_ < kRowsPerPage && local_ + device_ % kRowsPerPage > kRowsPerPage;
}

void MessagePaging::Reset(int local_count, int device_count) {
    local_ = std::max(0, local_count);
    device_ = std::max(0, device_count);
    if (LocalsAlone()) {
        page_count_ = (device_ + kRowsPerPage - 1) / kRowsPerPage + 1;
    } else {
        page_count_ = (total() + kRowsPerPage - 1) / kRowsPerPage;
    }
    current_ = page_count_ > 0 ? 1 : 0;
}

std::vector<MessagePaging::Row> MessagePaging::Rows(int page) const {
    std::vector<Row> rows;
    if (page < 1 || page > page_count_) {
        return rows;
    }
    // Positions [from, to) of the sequence: local rows 0..local_-1, then device rows.
    int from = 0;
    int to = 0;
    if (LocalsAlone()) {
        if (page == page_count_) {
            from = 0;
            to = local_;
        } else {
            // The device part alone, paged from its end.
            to = local_ + device_ - (page - 1) * kRowsPerPage;
            // In that example page 1 covers positions 13 to 24 and page 2 stops at 5, where the
            // device rows begin.
            from = std::max(local_, to - kRowsPerPage);
        }
    } else {
        to = total() - (page - 1) * kRowsPerPage;
        from = std::max(0, to - kRowsPerPage);
    }
    for (int k = from; k < to; ++k) {
        rows.push_back(k < local_ ? Row{false, k} : Row{true, k - local_});
    }
    return rows;
}

void MessagePaging::First() {
    current_ = page_count_ > 0 ? 1 : 0;
}

void MessagePaging::Previous() {
    if (current_ > 1) {
        --current_;
    }
}

void MessagePaging::Next() {
    if (current_ < page_count_) {
        ++current_;
    }
}

void MessagePaging::Last() {
    current_ = page_count_;
}

std::array<int, MessagePaging::kPageButtons> MessagePaging::ButtonLabels() const {
    // Page 6 gives group 1, so the labels are 5 to 8 and SelectedButton is 1. Labels may exceed
    // the page count; ShowButton refuses those.
    const int group = current_ > 0 ? (current_ - 1) / kPageButtons : 0;
    std::array<int, kPageButtons> labels{};
    for (int k = 0; k < kPageButtons; ++k) {
        labels[k] = group * kPageButtons + k + 1;
    }
    return labels;
}

int MessagePaging::SelectedButton() const {
    return current_ > 0 ? (current_ - 1) % kPageButtons : 0;
}

bool MessagePaging::ShowButton(int k) {
    if (k < 0 || k >= kPageButtons) {
        return false;
    }
    const int page = ButtonLabels()[k];
    if (page > page_count_) {
        return false;
    }
    current_ = page;
    return true;
}

}  // namespace vantor::client
