// Exports a clip of a recording: the stretch between an in and an out point, from a camera, a
// recorder channel or a file on this machine, as MP4 (or AVI) with its manifest beside it.
//
// A device's recording is first downloaded whole (DownloadJob, which resumes a dropped
// connection) into a private folder under the output folder (ClipTempFolder, which also
// clears those of exports killed before they could), then cut (ClipCutter) and the
// download removed. The clip goes to <out>/YYYYMMDD/<device>/<name>_<in>-<out>.mp4 (the
// day being the recording's, else today's; "local" for a file), a taken name getting "_1",
// ...; its manifest (ClipManifest) is the same path ending in ".json".
//
// The points are checked before anything is downloaded where they can be (out after in,
// wall-clock times need the recording's start) and against the recording's length once it is
// here.
//
// Thread: Run blocks the calling thread; Cancel and the accessors may be called from any
// thread. The camera and recorder libraries must be initialised while a device's clip runs
// (see DownloadJob). Ownership: the export owns its download and temporary files and removes
// them before Run returns; a cancelled or failed export leaves no clip and no manifest.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "ClipCutter.h"
#include "ClipTempFolder.h"
#include "ClipTime.h"
#include "DownloadJob.h"
#include "client/ipc/PellionRequest.h"
#include "platform/sync/CriticalLock.h"

namespace pellion {

struct ClipExportRequest {
    // The camera or recorder channel and the recording's name (file_name) and start (time_s,
    // 0 unknown); record_folder is not used. Ignored when local_path is set.
    vantor::client::PellionRequest device;
    std::string local_path;  // a recording file on this machine
    ClipTime from;
    ClipTime to;
    ClipFormat format = ClipFormat::kMp4;
    std::string out_dir;
};

class ClipExport {
  public:
    enum class Phase { kDownloading, kCutting, kDone, kFailed, kCancelled };
    struct Progress {
        Phase phase = Phase::kDownloading;
        double fraction = 0;  // of the current phase, 0..1 (download: 0 when the size is unknown)
    };
    enum class Result { kDone, kFailed, kCancelled };

    explicit ClipExport(ClipExportRequest request, DownloadJob::Limits limits = {});
    ClipExport(const ClipExport&) = delete;
    ClipExport& operator=(const ClipExport&) = delete;

    // on_progress (may be empty) runs on the calling thread.
    Result Run(const std::function<void(const Progress&)>& on_progress);
    void Cancel();

    std::string path() const;           // the clip, once written
    std::string manifest_path() const;  // its manifest, once written
    std::string error() const;          // why Run failed, for the user
    Progress progress() const;          // the last reported
    const ClipExportRequest& request() const { return request_; }
    // "ID/file [00:00:10-00:00:40]": names the export in queues and messages.
    std::string Label() const;

  private:
    Result Fail(const std::string& why);
    bool Download(const std::function<void(const Progress&)>& on_progress, std::string* input,
                  ClipTempFolder* temp_dir, Result* result);

    const ClipExportRequest request_;
    const DownloadJob::Limits limits_;
    std::atomic<bool> cancelled_{false};

    mutable vantor::CriticalLock mu_;
    // Guarded by mu_.
    DownloadJob* job_ = nullptr;
    std::string path_;
    std::string manifest_path_;
    std::string error_;
    Progress progress_;
};

// The clip a request block asks for (request.clip set): its device and recording, its points,
// its format, and its record folder as the output folder.
ClipExportRequest ClipRequestFrom(const vantor::client::PellionRequest& request);

// The entry point for callers that want one clip and no progress (the timeline, scripts): device
// names the camera or recorder channel (with its password), file the recording; the written
// clip's path, or empty with *error. Blocks; the libraries must be initialised as for ClipExport.
std::string ExportClip(const vantor::client::PellionRequest& device, const std::string& file,
                       const ClipTime& from, const ClipTime& to, ClipFormat format,
                       const std::string& out_dir, std::string* error);

}  // namespace pellion
