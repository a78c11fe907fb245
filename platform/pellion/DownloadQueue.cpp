/*
 * Keeps a list of downloads and clip exports and runs them on one thread each, at most one at a
 * time per device key. Add and Retry only mark a row as waiting; Poll collects finished threads,
 * refreshes the rows of running ones and starts what may start, so nothing moves unless it is
 * called regularly. The list has no lock, so all calls must come from one thread. A worker reports
 * back through its entry's result and finished flag, while live progress is read from the job or
 * clip.
 */
#include "DownloadQueue.h"

#include <algorithm>

namespace pellion {

namespace {

// With 0.3, an old rate of 1000 and a new interval at 2000 give 0.3 * 2000 + 0.7 * 1000 = 1300, so
// a single burst does not make the remaining time jump.
constexpr double kRateSmoothing = 0.3;  // weight of the newest interval

bool Finished(DownloadQueue::State s) {
    return s == DownloadQueue::State::kDone || s == DownloadQueue::State::kFailed ||
           s == DownloadQueue::State::kCancelled;
}

// Rows with equal keys run one after another. That includes two clips cut from the same local
// file; the prefix keeps such a path apart from device IDs.
std::string DeviceKey(const vantor::client::PellionRequest& r) {
    if (!r.local_path.empty()) {
        return "local:" + r.local_path;  // a file on this machine keeps no device busy
    }
    return r.kind == vantor::client::kPellionKindDirect ? r.host + ":" + std::to_string(r.port)
                                                        : r.device_id;
}

}  // namespace

const char* DownloadStateName(DownloadQueue::State state) {
    switch (state) {
        case DownloadQueue::State::kWaiting:
            return "waiting";
        case DownloadQueue::State::kConnecting:
            return "connecting";
        case DownloadQueue::State::kReceiving:
            return "receiving";
        case DownloadQueue::State::kDone:
            return "done";
        case DownloadQueue::State::kFailed:
            return "failed";
        case DownloadQueue::State::kCancelled:
            return "cancelled";
    }
    // Reached only by a value outside the enum. Without a default case, compilers can warn when a
    // new state is not handled above.
    return "?";
}

DownloadQueue::DownloadQueue(DownloadJob::Limits limits) : limits_(limits) {}

DownloadQueue::~DownloadQueue() {
    // All are told to stop before the first join, so they wind down side by side and the wait is
    // about that of the slowest, not the sum.
    for (auto& e : entries_) {
        if (e->job) {
            e->job->Cancel();
        }
        if (e->clip) {
            e->clip->Cancel();
        }
    }
    for (auto& e : entries_) {
        if (e->thread.joinable()) {
            e->thread.join();
        }
    }
}

DownloadQueue::Entry* DownloadQueue::Find(int id) {
    for (auto& e : entries_) {
        if (e->row.id == id) {
            return e.get();
        }
    }
    return nullptr;
}

// Returns the new row's id, or 0 when the list is full and no row can be dropped.
int DownloadQueue::Add(vantor::client::PellionRequest request) {
    if (entries_.size() >= kMaxRows) {
        // Make room by forgetting the oldest finished row.
        auto it = std::find_if(entries_.begin(), entries_.end(), [](const auto& e) {
            // New rows go to the back, so the first match is the oldest. A row whose thread is
            // still joinable must stay, because destroying such a std::thread ends the process.
            return Finished(e->row.state) && !e->thread.joinable();
        });
        if (it == entries_.end()) {
            return 0;
        }
        entries_.erase(it);
    }
    auto e = std::make_unique<Entry>();
    e->row.id = next_id_++;
    e->row.label = request.clip ? ClipExport(ClipRequestFrom(request)).Label() : request.Label();
    e->row.size_bytes = request.size_bytes;
    e->device_key = DeviceKey(request);
    // Moved last, after the label, size and key have been read from it. The entry keeps the
    // request so that Retry can run it again.
    e->request = std::move(request);
    const int id = e->row.id;
    entries_.push_back(std::move(e));
    return id;
}

bool DownloadQueue::Cancel(int id) {
    Entry* e = Find(id);
    if (e == nullptr || Finished(e->row.state)) {
        return false;
    }
    // A running row keeps its state until Poll collects it, and may still end as done if the work
    // finished first. A waiting row has no thread, so it is settled at once.
    if (e->Running()) {
        if (e->job) {
            e->job->Cancel();  // Poll collects it
        } else {
            e->clip->Cancel();
        }
    } else {
        e->row.state = State::kCancelled;
    }
    return true;
}

bool DownloadQueue::Retry(int id) {
    Entry* e = Find(id);
    if (e == nullptr || (e->row.state != State::kFailed && e->row.state != State::kCancelled) ||
        e->Running()) {
        return false;
    }
    // The next Poll starts it with a new job, which receives from the beginning again. The row
    // keeps its place, ahead of later rows for the same device.
    e->row.state = State::kWaiting;
    e->row.error.clear();
    e->row.received_bytes = 0;
    e->row.bytes_per_s = 0;
    e->row.seconds_left = -1;
    return true;
}

bool DownloadQueue::DeviceBusy(const std::string& key) const {
    for (const auto& e : entries_) {
        if (e->Running() && e->device_key == key) {
            return true;
        }
    }
    return false;
}

void DownloadQueue::Start(Entry& e, std::chrono::steady_clock::time_point now) {
    // A new flag for each start, so a retried row does not see the true left by its previous run.
    e.finished = std::make_shared<std::atomic<bool>>(false);
    e.row.state = State::kConnecting;
    e.last_bytes = 0;
    e.last_time = now;
    if (e.request.clip) {
        e.clip = std::make_unique<ClipExport>(ClipRequestFrom(e.request), limits_);
        ClipExport* clip = e.clip.get();
        auto finished = e.finished;
        // The worker writes into the entry through this pointer. Entries are held by unique_ptr,
        // so their address stays the same when the list grows or rows are erased.
        DownloadJob::Result* result = &e.result;
        e.thread = std::thread([clip, finished, result] {
            // No progress callback is passed, since Poll reads the progress itself. The outcome is
            // translated to DownloadJob's type so that Collect handles one kind, and it is stored
            // before the flag that announces it.
            const ClipExport::Result r = clip->Run({});
            *result = r == ClipExport::Result::kDone        ? DownloadJob::Result::kDone
                      : r == ClipExport::Result::kCancelled ? DownloadJob::Result::kCancelled
                                                            : DownloadJob::Result::kFailed;
            finished->store(true);
        });
        return;
    }
    e.job = std::make_unique<DownloadJob>(e.request, limits_);
    DownloadJob* job = e.job.get();
    auto finished = e.finished;
    DownloadJob::Result* result = &e.result;
    e.thread = std::thread([job, finished, result] {
        *result = job->Run({});
        finished->store(true);
    });
}

void DownloadQueue::Collect(Entry& e) {
    // Poll calls this once the flag is set, so the join is short. It has to come first: afterwards
    // the result can be read and the job or clip destroyed without the thread still using them.
    e.thread.join();
    if (e.clip) {
        e.row.path = e.clip->path();
        e.row.error = e.clip->error();
        // A clip reports a fraction and not bytes, so the row shows the full listed size on
        // success and 0 otherwise.
        e.row.received_bytes = e.result == DownloadJob::Result::kDone ? e.row.size_bytes : 0;
        e.row.state = e.result == DownloadJob::Result::kDone        ? State::kDone
                      : e.result == DownloadJob::Result::kCancelled ? State::kCancelled
                                                                    : State::kFailed;
        e.row.seconds_left = -1;
        e.clip.reset();
        return;
    }
    e.row.path = e.job->path();
    e.row.error = e.job->error();
    e.row.received_bytes = e.job->progress().received_bytes;
    e.row.state = e.result == DownloadJob::Result::kDone        ? State::kDone
                  : e.result == DownloadJob::Result::kCancelled ? State::kCancelled
                                                                : State::kFailed;
    e.row.seconds_left = -1;
    e.job.reset();
}

void DownloadQueue::Poll(std::chrono::steady_clock::time_point now) {
    for (auto& e : entries_) {
        if (!e->Running()) {
            continue;
        }
        if (e->finished->load()) {
            Collect(*e);
            continue;
        }
        if (e->clip) {
            // The download is most of a clip's time: its share of the listed size is the
            // progress; the cut, a copy of a part of the file, shows as receiving the rest.
            const ClipExport::Progress p = e->clip->progress();
            e->row.state = p.phase == ClipExport::Phase::kDownloading && p.fraction == 0
                               ? State::kConnecting
                               : State::kReceiving;
            // A download at 0.5 gives 0.45 and a cut at 0.5 gives 0.95, so a row of 200 MB shows
            // 90 MB and then 190 MB.
            const double f = p.phase == ClipExport::Phase::kDownloading ? 0.9 * p.fraction
                                                                        : 0.9 + 0.1 * p.fraction;
            e->row.received_bytes =
                static_cast<uint64_t>(f * static_cast<double>(e->row.size_bytes));
            e->row.seconds_left = -1;
            continue;
        }
        const DownloadJob::Progress p = e->job->progress();
        // Every other phase shows as connecting, including the pause between two attempts.
        e->row.state =
            p.phase == DownloadJob::Phase::kReceiving ? State::kReceiving : State::kConnecting;
        e->row.path = e->job->path();
        e->row.received_bytes = p.received_bytes;
        const double dt = std::chrono::duration<double>(now - e->last_time).count();
        // Polls closer together than this leave the rate alone, as a tiny interval would make it
        // jump. The first measurement is taken as it is, since there is nothing to smooth it with.
        if (dt >= 0.2) {
            const double rate = static_cast<double>(p.received_bytes - e->last_bytes) / dt;
            e->row.bytes_per_s =
                e->row.bytes_per_s == 0
                    ? rate
                    : kRateSmoothing * rate + (1 - kRateSmoothing) * e->row.bytes_per_s;
            e->last_bytes = p.received_bytes;
            e->last_time = now;
        }
        // With 100 MB listed, 40 MB received and 2 MB/s this gives 30 seconds. It is -1 when the
        // size is unknown (0) or already reached, which also keeps the unsigned subtraction from
        // wrapping, and when the rate is too low to divide by.
        e->row.seconds_left =
            e->row.size_bytes > p.received_bytes && e->row.bytes_per_s > 1
                ? static_cast<int64_t>(static_cast<double>(e->row.size_bytes - p.received_bytes) /
                                       e->row.bytes_per_s)
                : -1;
    }
    // Runs after the loop above, so a device freed in this call gets its next row at once. Each
    // Start makes its key busy for the rows that follow, so waiting rows of one device start in
    // list order.
    for (auto& e : entries_) {
        if (e->row.state == State::kWaiting && !DeviceBusy(e->device_key)) {
            Start(*e, now);
        }
    }
}

std::vector<DownloadQueue::Row> DownloadQueue::Rows() const {
    std::vector<Row> rows;
    rows.reserve(entries_.size());
    for (const auto& e : entries_) {
        rows.push_back(e->row);
    }
    return rows;
}

size_t DownloadQueue::Active() const {
    // Counts waiting rows as well as running ones, and a row whose thread has not been collected
    // yet.
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) {
        return !Finished(e->row.state) || e->Running();
    }));
}

}  // namespace pellion
