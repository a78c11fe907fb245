// Recording lists come from the device: any run of entries, with any totals, names and times,
// must leave a bounded list ordered by time, with every name inside its bound, and never
// complete a search twice.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/messages/RecordSearchCollector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using vantor::client::DeviceRecording;
    using vantor::client::RecordSearchCollector;
    int completed = 0;
    auto c = RecordSearchCollector::Create([&] { ++completed; });
    c->Begin({0, 1});
    size_t at = 0;
    // Each step: one byte picks the library and the source, then the raw entry bytes.
    while (at < size) {
        const uint8_t pick = data[at++];
        if (pick & 1) {
            NasRecordFileEntry e;
            std::memset(&e, 0, sizeof e);
            const size_t n = size - at < sizeof e ? size - at : sizeof e;
            std::memcpy(&e, data + at, n);
            at += n;
            RecordSearchCollector::DeliverNas(&e, c->token((pick >> 1) % 8));
        } else {
            DarvelRecordListEntry e;
            std::memset(&e, 0, sizeof e);
            const size_t n = size - at < sizeof e ? size - at : sizeof e;
            std::memcpy(&e, data + at, n);
            at += n;
            RecordSearchCollector::DeliverCamera(&e, c->token((pick >> 1) % 8));
        }
    }
    const auto list = c->Take();
    if (completed > 1 || list.size() > RecordSearchCollector::kMaxRecordings) {
        std::abort();
    }
    for (size_t k = 0; k < list.size(); ++k) {
        if (list[k].name.size() > DeviceRecording::kNameMaxBytes ||
            (k > 0 && list[k - 1].time_s > list[k].time_s)) {
            std::abort();
        }
    }
    c->Close();
    return 0;
}
