/*
 * Groups the recordings by channel, sorts pointers to them by start and writes each length through
 * the pointer, so the items keep their places in the vector.
 */
#include "RecordLengths.h"

#include <algorithm>
#include <map>

namespace vantor::client {

void RecordLengths::Estimate(std::vector<TimelineItem>* items, int64_t bytes_per_second) {
    const int64_t rate = bytes_per_second > 0 ? bytes_per_second : kDefaultBytesPerSecond;
    // Per channel, the recordings by start.
    std::map<int32_t, std::vector<TimelineItem*>> channels;
    for (TimelineItem& i : *items) {
        if (i.kind == TimelineKind::kRecording) {
            channels[i.channel].push_back(&i);
        }
    }
    for (auto& [channel, list] : channels) {
        std::stable_sort(
            list.begin(), list.end(),
            [](const TimelineItem* a, const TimelineItem* b) { return a->start_ms < b->start_ms; });
        for (size_t k = 0; k < list.size(); ++k) {
            int64_t ms = static_cast<int64_t>(list[k]->size_bytes) * 1000 / rate;
            ms = std::clamp(ms, kMinMs, kMaxMs);
            // At the default rate 2,621,440 bytes give 10,000 ms, cut to 4,000 if the next
            // recording starts 4 s later. Equal starts are not cut, which would leave a length of
            // 0.
            if (k + 1 < list.size() && list[k + 1]->start_ms > list[k]->start_ms) {
                ms = std::min(ms, list[k + 1]->start_ms - list[k]->start_ms);
            }
            list[k]->length_ms = ms;
        }
    }
}

}  // namespace vantor::client
