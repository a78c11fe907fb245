#include "RecordSearchLibrary.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>

#include "RecordSearchCollector.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CNasInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ParamStore.h"
#include "darvel.h"
#include "morsk.h"

namespace vantor::client {

namespace {

constexpr int kEndHour = 23;
constexpr int kEndMinute = 59;
constexpr int kEndSecond = 59;

RecordSearchLibrary g_real;
RecordSearchLibrary* g_override = nullptr;  // user-interface thread

// A tm counts years from 1900 and months from 0, so 5 March 2024 goes in as year 124, month 2.
int64_t LocalSeconds(const CalendarDate& d, int h, int m, int s) {
    std::tm tm{};
    tm.tm_year = d.year - 1900;
    tm.tm_mon = d.month - 1;
    tm.tm_mday = d.day;
    tm.tm_hour = h;
    tm.tm_min = m;
    tm.tm_sec = s;
    // A negative value lets mktime decide whether daylight saving applies on that date; 0 would
    // shift summer times.
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

}  // namespace

RecordSearchLibrary& RecordSearchLibrary::Get() {
    return g_override != nullptr ? *g_override : g_real;
}

void RecordSearchLibrary::Override(RecordSearchLibrary* replacement) {
    g_override = replacement;
}

void RecordSearchLibrary::RangeSeconds(const DateRange& range, int64_t* first_s, int64_t* last_s) {
    *first_s = LocalSeconds(range.first, 0, 0, 0);
    *last_s = LocalSeconds(range.last, kEndHour, kEndMinute, kEndSecond);
}

bool RecordSearchLibrary::Online(CCDevInfo& dev) {
    if (dev.kind() != kKindRecorder) {
        return dev.IsOnline();
    }
    auto* wvr = dynamic_cast<CWvrInfo*>(&dev);
    for (int k = 0; wvr != nullptr && k < CNasInfo::kChannelCount; ++k) {
        const CNasInfo* ch = wvr->Channel(k);
        if (ch != nullptr && ch->IsOnline()) {
            return true;
        }
    }
    return dev.IsOnline();
}

int RecordSearchLibrary::Partitions(CCDevInfo& recorder) {
    auto* wvr = dynamic_cast<CWvrInfo*>(&recorder);
    const ParamSlotInfo* slot = ParamStore::NasSlot(NAS_GET_STATUS);
    int known = 0;
    for (int k = 0; wvr != nullptr && slot != nullptr && k < CNasInfo::kChannelCount; ++k) {
        const CNasInfo* ch = wvr->Channel(k);
        if (ch == nullptr) {
            continue;
        }
        int32_t count = 0;
        std::memcpy(&count, ch->store.Slot(*slot) + offsetof(NasStatus, hdPartitionNum),
                    sizeof count);
        if (count >= 1 && count <= RecordSearchCollector::kMaxPartitions) {
            known = std::max(known, static_cast<int>(count));
        }
    }
    return known > 0 ? known : RecordSearchCollector::kMaxPartitions;
}

void RecordSearchLibrary::AskPartitions(CCDevInfo& recorder) {
    auto* wvr = recorder.kind() == kKindRecorder ? dynamic_cast<CWvrInfo*>(&recorder) : nullptr;
    for (int k = 0; wvr != nullptr && k < CNasInfo::kChannelCount; ++k) {
        CNasInfo* ch = wvr->Channel(k);
        if (ch != nullptr && ch->handle >= 0 && ch->IsOnline()) {
            ch->RequestParam(NAS_GET_STATUS);
        }
    }
}

std::vector<int> RecordSearchLibrary::Sources(CCDevInfo& dev) {
    std::vector<int> out;
    if (dev.kind() == kKindRecorder) {
        auto* wvr = dynamic_cast<CWvrInfo*>(&dev);
        const int partitions = Partitions(dev);
        for (int k = 0; wvr != nullptr && k < CNasInfo::kChannelCount; ++k) {
            const CNasInfo* ch = wvr->Channel(k);
            if (ch != nullptr && ch->handle >= 0 && ch->IsOnline()) {
                for (int p = 0; p < partitions; ++p) {
                    out.push_back(RecordSearchCollector::RecorderSource(k, p));
                }
            }
        }
    } else if (dev.handle >= 0) {
        out.push_back(0);
    }
    return out;
}

bool RecordSearchLibrary::Send(CCDevInfo& dev, int source, const DateRange& range, void* token) {
    int64_t first_s = 0;
    int64_t last_s = 0;
    RangeSeconds(range, &first_s, &last_s);
    if (dev.kind() == kKindRecorder) {
        auto* wvr = dynamic_cast<CWvrInfo*>(&dev);
        const int channel = source % RecordSearchCollector::kRecorderChannels;
        const int partition = source / RecordSearchCollector::kRecorderChannels;
        CNasInfo* ch = wvr != nullptr && source >= 0 ? wvr->Channel(channel) : nullptr;
        if (ch == nullptr || ch->handle < 0 || partition >= RecordSearchCollector::kMaxPartitions) {
            return false;
        }
        NasRecordSearch request{};
        request.partition = partition;
        request.channel = channel;
        request.startDate = static_cast<int32_t>(first_s);
        request.endDate = static_cast<int32_t>(last_s);
        nas_record_file_callback(ch->handle, &RecordSearchCollector::DeliverNas, token);
        return nas_record_file_search(ch->handle, &request) > 0;
    }
    DarvelRecordSearch request{};
    request.start = {range.first.year, range.first.month, range.first.day, 0, 0, 0};
    request.end = {range.last.year, range.last.month, range.last.day,
                   kEndHour,        kEndMinute,       kEndSecond};
    device_record_file_callback(dev.handle, &RecordSearchCollector::DeliverCamera, token);
    return device_record_file_search(dev.handle, &request, sizeof request) > 0;
}

}  // namespace vantor::client
