// Local recording of one play instance: frames are copied in on the caller's thread and
// written by the recorder's own thread into AVI files (see RecordFolder for the names).
//
// A file starts at a key frame whose picture size is known (from the head, else from the
// decoder's hint). A new file begins at the first key frame past the file-length limit (MB) or
// past the time-length limit (minutes of device time from the frame heads). Before each file and
// at each key frame the free space is checked against the reserve: with record-over the oldest
// recordings are deleted.
//
// Storage that fails (the folder cannot be made or written, less free space than the reserve
// with nothing to delete, a write that fails on a full disk) pauses the recording instead of
// ending it: the open file is closed with what it holds, problem() names the cause, and at
// the first key frame after each kRetry_ms the recorder tries to begin a new file; once that
// works problem() is 0 again. Frames that arrive while paused are dropped.
// Thread: start/stop/recording/problem/feed from any thread; the writer state belongs to the
// thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AviWriter.h"
#include "FrameQueue.h"
#include "platform/sync/CriticalLock.h"
#include "tarsil.h"

namespace tarsil {

class LocalRecorder {
  public:
    using FreeSpaceFn = std::function<int64_t(const std::string& path)>;  // megabytes
    using LocalTimeFn = std::function<std::tm()>;
    using SteadyMsFn = std::function<int64_t()>;

    // Bursts (a slow disk, frames arriving in a batch) are absorbed up to the byte bound.
    static constexpr size_t kQueueFrames = 4096;
    static constexpr size_t kQueueBytes = 32u << 20;
    static constexpr int kDefaultFps = 25;
    static constexpr int kMaxFps = 120;
    static constexpr int64_t kRetry_ms = TARSIL_RECORD_RETRY_MS;

    // The hooks default to the real file system and clocks.
    explicit LocalRecorder(FreeSpaceFn freeSpace = {}, LocalTimeFn localTime = {},
                           SteadyMsFn steadyMs = {});
    ~LocalRecorder();
    LocalRecorder(const LocalRecorder&) = delete;
    LocalRecorder& operator=(const LocalRecorder&) = delete;

    bool start(const LocalRecordParams& params);
    void stop();
    bool recording() const { return recording_.load(); }
    // TARSIL_RECORD_OK, or why the recording is paused (TARSIL_RECORD_NOT_WRITABLE/DISK_FULL).
    int problem() const { return problem_.load(); }
    void feed(const MediaFrame& frame);
    void setPictureSize(int width, int height);
    // Paths of the files begun so far in this recording (for the caller's list and tests).
    std::vector<std::string> files();

  private:
    void run();
    void write(const MediaFrame& frame);
    // TARSIL_RECORD_OK when a file was begun (or the picture size is not known yet), else the
    // cause that keeps it from being begun.
    int beginFile(const MediaFrame& key);
    int spaceProblem();
    void pause(int cause);

    FreeSpaceFn freeSpace_;  // immutable after construction
    LocalTimeFn localTime_;  // immutable after construction
    SteadyMsFn steadyMs_;    // immutable after construction

    vantor::CriticalLock controlLock_;  // serialises start/stop
    std::atomic<bool> recording_{false};
    std::atomic<bool> running_{false};
    std::atomic<int> problem_{TARSIL_RECORD_OK};
    std::atomic<int> hintWidth_{0};
    std::atomic<int> hintHeight_{0};
    FrameQueue queue_{kQueueFrames, kQueueBytes};
    std::thread thread_;

    // Set by start() before the thread runs, then owned by the thread.
    std::string folder_;
    std::string deviceId_;
    int64_t fileLimit_bytes_ = 0;
    int64_t timeLimit_ms_ = 0;
    int64_t reserve_mb_ = 0;
    bool recordOver_ = false;
    AviWriter writer_;
    int64_t fileStart_ms_ = 0;
    int64_t lastTry_ms_ = 0;  // steady time of the last failed try while paused
    Codec fileCodec_ = Codec::H264;
    int fileWidth_ = 0;  // the picture size the open file was made for
    int fileHeight_ = 0;

    vantor::CriticalLock filesLock_;
    std::vector<std::string> files_;  // guarded by filesLock_
};

}  // namespace tarsil
