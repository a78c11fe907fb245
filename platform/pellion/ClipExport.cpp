/*
 * Run takes an export through its stages on the calling thread: check the points, download a
 * device's recording into a temporary folder, check the points again against the measured length,
 * cut, then write the manifest. A local file skips the download and is cut where it lies. Cancel
 * reaches a running export from another thread through the atomic cancelled_ flag and, during a
 * download, through job_. The lock mu_ guards job_, the result paths, the error and the progress,
 * and is released before a progress callback runs. The two free functions at the end build a
 * request from other forms of input.
 */
#include "ClipExport.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "ClipManifest.h"
#include "ClipTempFolder.h"
#include "DownloadTarget.h"
#include "platform/sync/LockGuard.h"
#include "platform/tarsil/RecordFolder.h"

namespace pellion {

ClipExport::ClipExport(ClipExportRequest request, DownloadJob::Limits limits)
    : request_(std::move(request)), limits_(limits) {}

// The flag is set before job_ is looked at, and Download publishes job_ before it reads the flag.
// Whichever side comes second sees the other, so a cancel that lands while the job is being set up
// is not lost.
void ClipExport::Cancel() {
    cancelled_ = true;
    vantor::LockGuard lock(mu_);
    if (job_ != nullptr) {
        job_->Cancel();
    }
}

std::string ClipExport::path() const {
    vantor::LockGuard lock(mu_);
    return path_;
}

std::string ClipExport::manifest_path() const {
    vantor::LockGuard lock(mu_);
    return manifest_path_;
}

std::string ClipExport::error() const {
    vantor::LockGuard lock(mu_);
    return error_;
}

ClipExport::Progress ClipExport::progress() const {
    vantor::LockGuard lock(mu_);
    return progress_;
}

// Reads only request_, which is const, so no lock is needed. An offset prints as HH:MM:SS and a
// wall-clock point as local date and time; the two points may be of different kinds.
std::string ClipExport::Label() const {
    const auto point = [](const ClipTime& t) {
        if (t.kind == ClipTime::Kind::kOffset) {
            return FormatClipOffset(t.seconds);
        }
        const std::time_t when = static_cast<std::time_t>(t.seconds);
        std::tm local{};
        localtime_r(&when, &local);
        char buf[40];
        std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
        return std::string(buf);
    };
    const std::string what =
        request_.local_path.empty() ? request_.device.Label() : request_.local_path;
    return what + " [" + point(request_.from) + "-" + point(request_.to) + "]";
}

// Keeps the first reason and ignores later ones. Returning kFailed lets a caller record the error
// and leave in one statement.
ClipExport::Result ClipExport::Fail(const std::string& why) {
    vantor::LockGuard lock(mu_);
    if (error_.empty()) {
        error_ = why;
    }
    return Result::kFailed;
}

// On true, *input names the downloaded file, which lives only as long as temp_dir. On false,
// *result says whether it was cancelled or failed, and Run reports the final phase.
bool ClipExport::Download(const std::function<void(const Progress&)>& on_progress,
                          std::string* input, ClipTempFolder* temp_dir, Result* result) {
    // The whole recording lands in a private folder of its own, out of the user's way.
    // Those of exports killed on the way go first.
    ClipTempFolder::RemoveStale(request_.out_dir);
    if (!temp_dir->Create(request_.out_dir)) {
        *result = Fail("cannot create a temporary folder in " + request_.out_dir);
        return false;
    }
    // request_ is const, so the folder is changed in a copy; the job then writes into the
    // temporary folder instead of the user's.
    vantor::client::PellionRequest download = request_.device;
    download.record_folder = temp_dir->path();
    DownloadJob job(download, limits_);
    {
        vantor::LockGuard lock(mu_);
        job_ = &job;
    }
    if (cancelled_) {
        job.Cancel();
    }
    const DownloadJob::Result r = job.Run([&](const DownloadJob::Progress& p) {
        // An unknown size gives 0 instead of a division by zero. More bytes than announced are
        // capped: 1500 received of 1000 would be 1.5 and is reported as 1.
        const double f = p.size_bytes > 0 ? static_cast<double>(p.received_bytes) /
                                                static_cast<double>(p.size_bytes)
                                          : 0.0;
        const Progress now{Phase::kDownloading, f > 1 ? 1.0 : f};
        {
            vantor::LockGuard lock(mu_);
            progress_ = now;
        }
        // Called without mu_ held, so the callback may itself use Cancel or the accessors, which
        // take that lock.
        if (on_progress) {
            on_progress(now);
        }
    });
    {
        // job is a local object. Clearing the pointer under the lock before it goes out of scope
        // keeps Cancel from calling into a destroyed job.
        vantor::LockGuard lock(mu_);
        job_ = nullptr;
    }
    if (r == DownloadJob::Result::kCancelled) {
        *result = Result::kCancelled;
        return false;
    }
    if (r != DownloadJob::Result::kDone) {
        *result = Fail(job.error().empty() ? "the download failed" : job.error());
        return false;
    }
    *input = job.path();
    return true;
}

ClipExport::Result ClipExport::Run(const std::function<void(const Progress&)>& on_progress) {
    // Stores the progress before calling out, so a callback that reads progress() finds the value
    // it was just given.
    auto report = [&](Phase phase, double f) {
        {
            vantor::LockGuard lock(mu_);
            progress_ = Progress{phase, f};
        }
        if (on_progress) {
            on_progress(Progress{phase, f});
        }
    };
    const bool local = !request_.local_path.empty();
    // A local file has no known start, so 0 is used, and ResolveClipRange then refuses wall-clock
    // points for it.
    const int64_t start_s = local ? 0 : static_cast<int64_t>(request_.device.time_s);
    int64_t in_s = 0, out_s = 0;
    std::string why;
    // What can be wrong with the points is said before a byte is downloaded.
    if (!ResolveClipRange(request_.from, request_.to, start_s, -1, &in_s, &out_s, &why)) {
        report(Phase::kFailed, 0);
        return Fail(why);
    }
    if (request_.out_dir.empty() || !tarsil::RecordFolder::makePrivateFolders(request_.out_dir)) {
        report(Phase::kFailed, 0);
        return Fail("cannot create the folder " + request_.out_dir);
    }

    std::string input = request_.local_path;
    // Declared in Run, not in Download, because the cut further down still reads the recording
    // from this folder.
    ClipTempFolder temp_dir;  // removed with the download in it whichever way Run returns

    Result result = Result::kFailed;
    if (!local && !Download(on_progress, &input, &temp_dir, &result)) {
        report(result == Result::kCancelled ? Phase::kCancelled : Phase::kFailed, 0);
        return result;
    }
    // Catches a cancel that came as the download was finishing, or before a local export got this
    // far, while no output folder or name has been made yet.
    if (cancelled_) {
        report(Phase::kCancelled, 0);
        return Result::kCancelled;
    }

    const int64_t length_ms = ClipCutter::LengthMs(input, &why);
    if (length_ms < 0) {
        report(Phase::kFailed, 0);
        return Fail(why);
    }
    // Same check as before, now with the length rounded to the nearest second. A recording of
    // 39,600 ms counts as 40 s, so an out point of 00:00:40 is accepted; one of 39,400 ms counts
    // as 39 s and the same point is refused.
    if (!ResolveClipRange(request_.from, request_.to, start_s, (length_ms + 500) / 1000, &in_s,
                          &out_s, &why)) {
        report(Phase::kFailed, 0);
        return Fail(why);
    }

    const std::string device =
        local ? std::string("local")
              : DownloadTarget::DeviceFolderName(request_.device.device_id, request_.device.host,
                                                 request_.device.port);
    const std::string name = local ? request_.local_path : request_.device.file_name;
    const std::string folder = DownloadTarget::Folder(
        request_.out_dir, device, static_cast<uint32_t>(start_s), std::time(nullptr));
    if (!tarsil::RecordFolder::makePrivateFolders(folder)) {
        report(Phase::kFailed, 0);
        return Fail("cannot create the folder " + folder);
    }
    // Colons become dots for the file name: points 10 and 40 give "00.00.10-00.00.40".
    std::string range = FormatClipOffset(in_s) + "-" + FormatClipOffset(out_s);
    for (char& c : range) {
        if (c == ':') {
            c = '.';
        }
    }
    const std::string path = DownloadTarget::ReservePath(
        folder, DownloadTarget::FileStem(name) + "_" + range, ClipFormatExtension(request_.format));
    if (path.empty()) {
        report(Phase::kFailed, 0);
        return Fail("no free file name in " + folder);
    }

    report(Phase::kCutting, 0);
    // The cutter is handed the address of cancelled_, since job_ is null by now and the flag is
    // the only way Cancel can reach this stage.
    const ClipCutter::Result cut =
        ClipCutter::Cut(input, in_s, out_s, request_.format, path, &cancelled_,
                        [&](double f) { report(Phase::kCutting, f); });
    std::remove((path + ".part").c_str());  // the name's placeholder, when the cut never began
    if (cut.cancelled) {
        report(Phase::kCancelled, 0);
        return Result::kCancelled;
    }
    if (!cut.ok) {
        report(Phase::kFailed, 0);
        return Fail(cut.error);
    }

    ClipManifestFields m;
    m.device = device;
    m.name = name;
    m.clip_path = path;
    m.recording_start_s = start_s;
    m.in_s = in_s;
    m.out_s = out_s;
    m.first_frame_ms = cut.first_frame_ms;
    m.duration_ms = cut.duration_ms;
    m.frames = cut.video_frames;
    // Written last because it holds the hash of the finished clip file.
    const std::string manifest = ClipManifest::PathFor(path);
    if (!ClipManifest::Write(manifest, m, &why)) {
        // A clip nobody can check is not handed out as a finished export.
        std::remove(path.c_str());
        report(Phase::kFailed, 0);
        return Fail(why);
    }
    {
        // Both paths are set together, and only once clip and manifest are on disk. This comes
        // before the kDone report, so a callback seeing kDone can already read them.
        vantor::LockGuard lock(mu_);
        path_ = path;
        manifest_path_ = manifest;
    }
    report(Phase::kDone, 1);
    return Result::kDone;
}

// Splits one request block in two. The clip fields, output folder and local path are cleared from
// the device part, which then describes just the whole recording, and carried over into the
// export's own fields.
ClipExportRequest ClipRequestFrom(const vantor::client::PellionRequest& request) {
    ClipExportRequest r;
    r.device = request;
    r.device.clip = false;
    r.device.clip_avi = r.device.clip_from_clock = r.device.clip_to_clock = false;
    r.device.clip_from = r.device.clip_to = 0;
    r.device.record_folder.clear();
    r.device.local_path.clear();
    r.local_path = request.local_path;
    r.out_dir = request.record_folder;
    r.from =
        ClipTime{request.clip_from_clock ? ClipTime::Kind::kWallClock : ClipTime::Kind::kOffset,
                 request.clip_from};
    r.to = ClipTime{request.clip_to_clock ? ClipTime::Kind::kWallClock : ClipTime::Kind::kOffset,
                    request.clip_to};
    r.format = request.clip_avi ? ClipFormat::kAvi : ClipFormat::kMp4;
    return r;
}

// Leaves the request's local_path empty, so the recording is downloaded from the device. A
// cancelled run records no error text, hence the fallback word; *error is left untouched on
// success.
std::string ExportClip(const vantor::client::PellionRequest& device, const std::string& file,
                       const ClipTime& from, const ClipTime& to, ClipFormat format,
                       const std::string& out_dir, std::string* error) {
    ClipExportRequest r;
    r.device = device;
    r.device.file_name = file;
    r.from = from;
    r.to = to;
    r.format = format;
    r.out_dir = out_dir;
    ClipExport e(std::move(r));
    if (e.Run({}) != ClipExport::Result::kDone) {
        *error = e.error().empty() ? "cancelled" : e.error();
        return {};
    }
    return e.path();
}

}  // namespace pellion
