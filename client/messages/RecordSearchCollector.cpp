#include "RecordSearchCollector.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "client/devices/MediaRules.h"
#include "platform/sync/LockGuard.h"

namespace vantor::client {

namespace {

vantor::CriticalLock g_table_mu;
// Starts at 1, so a null user pointer, which decodes to token 0, finds no collector.
uintptr_t g_next_token = 1;
// Weak references let a collector die while it is still listed.
std::unordered_map<uintptr_t, std::weak_ptr<RecordSearchCollector>> g_table;  // g_table_mu

std::string FieldString(const char* field, size_t bytes) {
    // strnlen stops at the field's end, so a field filled without a NUL is not read past.
    return std::string(field, strnlen(field, bytes));
}

}  // namespace

RecordSearchCollector::RecordSearchCollector(CompleteFn on_complete)
    : on_complete_(std::move(on_complete)) {}

std::shared_ptr<RecordSearchCollector> RecordSearchCollector::Create(CompleteFn on_complete) {
    std::shared_ptr<RecordSearchCollector> c(new RecordSearchCollector(std::move(on_complete)));
    vantor::LockGuard lock(g_table_mu);
    c->token_ = g_next_token++;
    g_table[c->token_] = c;
    return c;
}

RecordSearchCollector::~RecordSearchCollector() {
    vantor::LockGuard lock(g_table_mu);
    g_table.erase(token_);
}

std::shared_ptr<RecordSearchCollector> RecordSearchCollector::Find(void* user, int* source) {
    const auto value = reinterpret_cast<uintptr_t>(user);
    *source = static_cast<int>(value % kMaxSources);
    vantor::LockGuard lock(g_table_mu);
    const auto it = g_table.find(value / kMaxSources);
    // lock() yields a strong reference, keeping the collector alive through the delivery, or null
    // if it is already going away.
    return it == g_table.end() ? nullptr : it->second.lock();
}

void RecordSearchCollector::Begin(const std::vector<int>& sources) {
    vantor::LockGuard lock(mu_);
    sources_.clear();
    for (int s : sources) {
        // Indexes out of range are ignored and a repeated one counts once.
        if (s >= 0 && s < kMaxSources) {
            sources_[s] = Source{};
        }
    }
    list_.clear();
    complete_ = false;
}

void RecordSearchCollector::OnEntry(int source, int32_t total, const DeviceRecording& r) {
    vantor::LockGuard lock(mu_);
    const auto found = sources_.find(source);
    if (!on_complete_ || complete_ || found == sources_.end()) {
        return;
    }
    Source& s = found->second;
    if (s.total >= 0 && s.received >= s.total) {
        return;  // this source has finished; a repeat is not a new recording
    }
    if (s.total < 0) {
        // The first entry fixes the source's total. A total of 0 marks the source finished and
        // adds no recording.
        s.total = std::max(0, total);
    }
    if (s.total > 0) {
        // Counted even when the list is full, so a capped search still completes.
        ++s.received;
        if (list_.size() < kMaxRecordings) {
            // Newest first; equal times keep their arrival order.
            const auto at =
                std::upper_bound(list_.begin(), list_.end(), r,
                                 [](const DeviceRecording& a, const DeviceRecording& b) {
                                     return a.time_s > b.time_s;
                                 });
            list_.insert(at, r);
        }
    }
    int done = 0;
    for (const auto& [id, src] : sources_) {
        done += src.total >= 0 && src.received >= src.total;
    }
    // Every complete set refreshes the view, a set of exactly one full page included.
    if (done == static_cast<int>(sources_.size())) {
        complete_ = true;
        // Runs with mu_ held. Close takes the same lock, so once it has cleared the callback no
        // other thread is still inside it.
        on_complete_();
    }
}

bool RecordSearchCollector::complete() const {
    vantor::LockGuard lock(mu_);
    return complete_;
}

std::vector<DeviceRecording> RecordSearchCollector::Take() const {
    vantor::LockGuard lock(mu_);
    // Copies in reverse, giving oldest first, and leaves the list as it is.
    return std::vector<DeviceRecording>(list_.rbegin(), list_.rend());
}

void RecordSearchCollector::Close() {
    {
        vantor::LockGuard lock(mu_);
        // Stops a delivery that already holds a reference; the erase below stops later ones. The
        // two locks are taken in turn, not nested.
        on_complete_ = nullptr;
    }
    vantor::LockGuard lock(g_table_mu);
    g_table.erase(token_);
}

void RecordSearchCollector::DeliverCamera(const DarvelRecordListEntry* e, void* user) {
    int source = 0;
    const auto c = Find(user, &source);
    if (c == nullptr || e == nullptr) {
        return;
    }
    DeviceRecording r;
    r.name = std::string(MediaRules::Utf8Prefix(FieldString(e->name, sizeof e->name),
                                                DeviceRecording::kNameMaxBytes));
    r.time_s = e->time;
    r.size = e->size;
    r.raw_time = e->time;
    r.raw_size = e->size;
    c->OnEntry(source, e->total, r);
}

void RecordSearchCollector::DeliverNas(const NasRecordFileEntry* e, void* user) {
    int source = 0;
    const auto c = Find(user, &source);
    if (c == nullptr || e == nullptr || e->partition < 0 || e->partition >= kMaxPartitions) {
        return;
    }
    // Every partition's search of a channel goes through the channel's one instance, which
    // keeps only the last user value registered: the entry names its partition itself.
    source = RecorderSource(source % kRecorderChannels, e->partition);
    DeviceRecording r;
    r.name = std::string(MediaRules::Utf8Prefix(FieldString(e->name, sizeof e->name),
                                                DeviceRecording::kNameMaxBytes));
    r.time_s = e->startTime;
    r.size = e->size;
    r.channel = e->channel;
    r.partition = e->partition;
    r.raw_time = e->startTime;
    r.raw_size = e->size;
    c->OnEntry(source, e->total, r);
}

}  // namespace vantor::client
