// The download program's queue: every request becomes a row; downloads run one per device at
// a time (a device serves one playback stream well), several devices at once. Rows can be
// cancelled and retried; finished rows stay for the user to see.
//
// Thread: one owner thread (the window's) calls everything; each running download has its
// own thread, which touches only its job. Poll moves rows on: it starts waiting rows whose
// device is free and collects finished jobs. Ownership: the queue owns the jobs and joins
// their threads (cancelling them) when destroyed.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ClipExport.h"
#include "DownloadJob.h"

namespace pellion {

class DownloadQueue {
  public:
    enum class State { kWaiting, kConnecting, kReceiving, kDone, kFailed, kCancelled };

    struct Row {
        int id = 0;
        std::string label;  // "ID/file" or "host:port/file"
        State state = State::kWaiting;
        uint64_t received_bytes = 0;
        uint64_t size_bytes = 0;    // 0 unknown
        double bytes_per_s = 0;     // smoothed
        int64_t seconds_left = -1;  // -1 unknown
        std::string path;           // the file (final name) once chosen
        std::string error;
    };

    static constexpr size_t kMaxRows = 256;  // oldest finished rows go first

    explicit DownloadQueue(DownloadJob::Limits limits = {});
    ~DownloadQueue();
    DownloadQueue(const DownloadQueue&) = delete;
    DownloadQueue& operator=(const DownloadQueue&) = delete;

    // The new row's id; 0 when the queue is full of unfinished rows.
    int Add(vantor::client::PellionRequest request);
    bool Cancel(int id);
    // A failed or cancelled row waits again (its partial file was removed; it starts over).
    bool Retry(int id);
    void Poll(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

    std::vector<Row> Rows() const;
    // Rows waiting or running.
    size_t Active() const;

  private:
    struct Entry {
        Row row;
        vantor::client::PellionRequest request;
        std::string device_key;
        std::unique_ptr<DownloadJob> job;
        std::unique_ptr<ClipExport> clip;  // instead of job, for a clip
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished;
        DownloadJob::Result result = DownloadJob::Result::kFailed;
        bool Running() const { return job != nullptr || clip != nullptr; }
        uint64_t last_bytes = 0;
        std::chrono::steady_clock::time_point last_time;
    };

    Entry* Find(int id);
    bool DeviceBusy(const std::string& key) const;
    void Start(Entry& e, std::chrono::steady_clock::time_point now);
    void Collect(Entry& e);

    const DownloadJob::Limits limits_;
    std::deque<std::unique_ptr<Entry>> entries_;
    int next_id_ = 1;
};

const char* DownloadStateName(DownloadQueue::State state);

}  // namespace pellion
