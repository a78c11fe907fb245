// Gathers the recordings a device reports for one search and hands them to the message view.
//
// The network libraries report each recording through a callback on their own threads, with
// the user value given when the callback was registered. That value is this collector's
// token, not an address: a callback arriving after the view has closed finds no collector
// under the token and is dropped, so nothing reaches a view that is gone. The view takes the
// list only once a search is complete (or its wait has run out), never while it changes.
//
// Thread: Create, Begin, Take and Close on the user-interface thread; the Deliver functions
// and OnEntry on library threads. One lock per collector and one for the token table; the
// table's lock is never held while a collector's is taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "MessageResult.h"
#include "darvel_records.h"
#include "morsk_records.h"
#include "platform/sync/CriticalLock.h"

namespace vantor::client {

class RecordSearchCollector {
  public:
    // Camera lists come in pages of at most 2048; a recorder answers per channel.
    static constexpr size_t kMaxRecordings = 8192;

    // Runs on a library thread, under the collector's lock, when a search is complete: it
    // must only post (for example a window message) and return.
    using CompleteFn = std::function<void()>;

    static std::shared_ptr<RecordSearchCollector> Create(CompleteFn on_complete);
    ~RecordSearchCollector();

    // What one search may ask: a camera (source 0), or each partition of each channel of a
    // recorder (RecorderSource). The recorder's list entries say their partition; the
    // channel is the instance they came through.
    static constexpr int kRecorderChannels = 4;
    static constexpr int kMaxPartitions = 16;
    static constexpr int kMaxSources = kRecorderChannels * kMaxPartitions;
    static constexpr int RecorderSource(int channel, int partition) {
        return channel + kRecorderChannels * partition;
    }

    // The user value to register with the library callbacks of source (0 to kMaxSources - 1):
    // it names the collector and the instance, since an empty list's entry names neither.
    void* token(int source) const {
        return reinterpret_cast<void*>(token_ * kMaxSources + static_cast<uintptr_t>(source));
    }

    // A new search answered by the given sources; forgets the previous list.
    void Begin(const std::vector<int>& sources);
    // One reported entry. total 0 says the source has no recordings. Entries of sources not
    // asked are dropped.
    void OnEntry(int source, int32_t total, const DeviceRecording& r);
    bool complete() const;
    // The recordings so far, oldest first.
    std::vector<DeviceRecording> Take() const;
    // No more completions; entries arriving later are dropped. Called when the view closes.
    void Close();

    // Library callbacks; user is token(). A recorder's entry counts for the source of its
    // channel (the token's) and its own partition; one of a partition not asked is dropped.
    static void DeliverCamera(const DarvelRecordListEntry* entry, void* user);
    static void DeliverNas(const NasRecordFileEntry* entry, void* user);

  private:
    explicit RecordSearchCollector(CompleteFn on_complete);
    static std::shared_ptr<RecordSearchCollector> Find(void* user, int* source);

    struct Source {
        int32_t total = -1;  // -1 until its first entry
        int32_t received = 0;
    };

    uintptr_t token_ = 0;  // immutable after Create
    mutable vantor::CriticalLock mu_;
    CompleteFn on_complete_;             // guarded by mu_; empty once closed
    std::map<int, Source> sources_;      // guarded by mu_
    std::vector<DeviceRecording> list_;  // guarded by mu_; newest first
    bool complete_ = false;              // guarded by mu_
};

}  // namespace vantor::client
