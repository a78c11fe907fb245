// One recording downloaded from a camera or a recorder into an AVI file through the library
// the request names (DownloadLibrary).
//
// A camera is asked for the recording as a download (DARVEL_PLAYBACK_DOWNLOAD), so frames
// come as fast as the link carries them; a recorder plays the file of its partition, paced. The
// file is written as "<path>.part" and renamed when the recording's end notice (or its listed size)
// arrived. A connection that drops or stalls is opened again and the device asked from the byte
// offset already received; a run of attempts without new data (Limits::max_failed_attempts) or too
// many resumes in all fail the download. A refused account or an unknown device ID fails at once.
//
// Thread: Run blocks the calling thread (one job per thread); Cancel, progress() and the
// accessors may be called from any thread. The camera and recorder libraries must be
// initialised (device_net_work_init, nas_net_work_init) for as long as any job runs.
// Ownership: the job owns its library instance while Run runs and destroys it before Run
// returns; it never leaves a partial file behind under the final name.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "RecordAssembler.h"
#include "client/ipc/PellionRequest.h"
#include "platform/sync/CriticalLock.h"

namespace pellion {

class DownloadJob {
  public:
    struct Limits {
        int connect_timeout_ms = 15000;  // until the device is online (P2P)
        int stall_timeout_ms = 4000;     // no frame for this long: the connection is gone
        int max_failed_attempts = 5;     // connection attempts in a row without new data
        int max_resumes = 64;            // resumes in all
        int retry_pause_ms = 500;        // times the failed attempts so far
    };

    enum class Result { kDone, kFailed, kCancelled };
    enum class Phase { kWaiting, kConnecting, kReceiving, kDone, kFailed, kCancelled };

    struct Progress {
        Phase phase = Phase::kWaiting;
        uint64_t received_bytes = 0;
        uint64_t size_bytes = 0;  // 0 unknown
        int resumes = 0;
    };

    DownloadJob(vantor::client::PellionRequest request, Limits limits);
    ~DownloadJob();
    DownloadJob(const DownloadJob&) = delete;
    DownloadJob& operator=(const DownloadJob&) = delete;

    // Downloads. on_progress (may be empty) runs on the calling thread every
    // kProgressInterval_ms while data flows and at every change of phase.
    Result Run(const std::function<void(const Progress&)>& on_progress);
    // Ends Run soon (at most one library stop later) with kCancelled; the partial file goes.
    void Cancel();

    Progress progress() const;
    const vantor::client::PellionRequest& request() const { return request_; }
    // The final path, known once Run has chosen it (empty before, or when it could not).
    std::string path() const;
    // Why Run failed, for the user.
    std::string error() const;

    static constexpr int kProgressInterval_ms = 200;

  private:
    enum class WaitEnd { kComplete, kFailed, kCancelled, kLost };

    static void OnEvent(int event, void* user);
    static void OnFrame(const char* frame, int length, void* user);

    // Creates and starts the instance and waits for the device. false with error_ set;
    // *fatal when trying again cannot help.
    bool Connect(bool* fatal);
    void Disconnect();
    WaitEnd WaitForData(const std::function<void(const Progress&)>& on_progress);
    void SetPhase(Phase phase, const std::function<void(const Progress&)>& on_progress);
    void Fail(const std::string& why);
    bool ChoosePath();

    const vantor::client::PellionRequest request_;
    const Limits limits_;

    mutable vantor::CriticalLock mu_;
    std::condition_variable_any cv_;
    // Guarded by mu_.
    std::unique_ptr<RecordAssembler> assembler_;
    Progress progress_;
    std::string path_;
    std::string error_;
    bool cancelled_ = false;
    bool lost_ = false;
    int last_verdict_ = -1;  // a DownloadLibrary::Verdict, -1 none yet
    std::chrono::steady_clock::time_point last_frame_;

    int instance_ = -1;  // Run's thread only
};

}  // namespace pellion
