#include "LocalRecorder.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "RecordFolder.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

namespace fs = std::filesystem;

namespace tarsil {

namespace {

// 64-bit, so that a limit such as 4096 MB (4294967296 bytes) does not overflow in the
// multiplication.
constexpr int64_t kBytesPerMb = 1024 * 1024;
constexpr int64_t kMsPerMinute = 60 * 1000;
constexpr int kPopWait_ms = 100;

int64_t nowSteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A full disk (or quota) is a matter of space; anything else keeps the folder from being
// written at all.
int causeOf(int err) {
    return err == ENOSPC || err == EDQUOT ? TARSIL_RECORD_DISK_FULL : TARSIL_RECORD_NOT_WRITABLE;
}

std::tm nowLocal() {
    std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

LocalRecorder::LocalRecorder(FreeSpaceFn freeSpace, LocalTimeFn localTime, SteadyMsFn steadyMs)
    : freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpaceFn(&RecordFolder::freeSpaceMb)),
      localTime_(localTime ? std::move(localTime) : LocalTimeFn(&nowLocal)),
      steadyMs_(steadyMs ? std::move(steadyMs) : SteadyMsFn(&nowSteadyMs)) {}

LocalRecorder::~LocalRecorder() {
    stop();
}

int LocalRecorder::spaceProblem() {
    const std::string root = RecordFolder::recordRoot(folder_);
    for (;;) {
        int64_t free_mb = freeSpace_(root);
        if (free_mb < 0) {
            return TARSIL_RECORD_NOT_WRITABLE;  // the folder is not there to be asked
        }
        if (free_mb >= reserve_mb_) {
            return TARSIL_RECORD_OK;
        }
        if (!recordOver_ ||
            !RecordFolder::deleteOldest(folder_, writer_.isOpen() ? writer_.path() : "")) {
            return TARSIL_RECORD_DISK_FULL;
        }
    }
}

void LocalRecorder::pause(int cause) {
    writer_.close();  // what it holds stays readable (an unfinished end is repaired later)
    problem_ = cause;
    lastTry_ms_ = steadyMs_();
}

bool LocalRecorder::start(const LocalRecordParams& params) {
    vantor::LockGuard guard(controlLock_);
    if (running_) {
        if (recording_) {
            return false;
        }
        // It ended by itself (no space): collect the thread before starting again.
        running_ = false;
        queue_.close();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    const size_t folderLen = strnlen(params.folder, sizeof params.folder);
    const size_t idLen = strnlen(params.deviceId, sizeof params.deviceId);
    if (folderLen == 0 || folderLen == sizeof params.folder || idLen == sizeof params.deviceId) {
        return false;
    }
    folder_.assign(params.folder, folderLen);
    deviceId_.assign(params.deviceId, idLen);
    if (!RecordFolder::validDeviceId(deviceId_)) {
        return false;
    }
    fileLimit_bytes_ = params.fileLength_mb > 0 ? params.fileLength_mb * kBytesPerMb : 0;
    timeLimit_ms_ = params.timeLength_min > 0 ? params.timeLength_min * kMsPerMinute : 0;
    reserve_mb_ = params.reserveSpace_mb > 0 ? params.reserveSpace_mb : 0;
    recordOver_ = params.recordOver != 0;
    // A folder that cannot be made or a disk without space pauses the recording from its
    // start: it begins by itself once storage allows.
    int cause = RecordFolder::makePrivateFolders(RecordFolder::recordRoot(folder_))
                    ? spaceProblem()
                    : causeOf(errno);
    problem_ = cause;
    lastTry_ms_ = cause == TARSIL_RECORD_OK ? 0 : steadyMs_();
    {
        vantor::LockGuard files(filesLock_);
        files_.clear();
    }
    queue_.clear();
    queue_.reopen();
    running_ = true;
    recording_ = true;
    thread_ = std::thread(&LocalRecorder::run, this);
    return true;
}

void LocalRecorder::stop() {
    vantor::LockGuard guard(controlLock_);
    running_ = false;  // the thread writes what was already queued, then closes the file
    queue_.close();
    if (thread_.joinable()) {
        thread_.join();
    }
    recording_ = false;
    problem_ = TARSIL_RECORD_OK;
    queue_.clear();
}

void LocalRecorder::feed(const MediaFrame& frame) {
    if (!recording_) {
        return;
    }
    // The caller keeps its frame. The copy goes through push(), so a slow disk costs frames here
    // but never blocks the caller on a full queue.
    MediaFrame copy = frame.clone();
    queue_.push(std::move(copy));
}

void LocalRecorder::setPictureSize(int width, int height) {
    hintWidth_ = width;
    hintHeight_ = height;
}

std::vector<std::string> LocalRecorder::files() {
    vantor::LockGuard guard(filesLock_);
    return files_;
}

int LocalRecorder::beginFile(const MediaFrame& key) {
    writer_.close();
    const int space = spaceProblem();
    if (space != TARSIL_RECORD_OK) {
        return space;
    }
    int width = key.widthOrRate ? key.widthOrRate : hintWidth_.load();
    int height = key.heightOrBits ? key.heightOrBits : hintHeight_.load();
    if (width <= 0 || height <= 0) {
        return TARSIL_RECORD_OK;  // size not known yet: wait for the next key
    }
    int fps =
        key.rateOrChannels > 0 && key.rateOrChannels <= kMaxFps ? key.rateOrChannels : kDefaultFps;
    errno = 0;
    std::string path = RecordFolder::newFilePath(folder_, deviceId_, localTime_());
    if (path.empty()) {
        return causeOf(errno);
    }
    if (!writer_.open(path, key.codec, width, height, fps)) {
        const int cause = causeOf(writer_.lastError());
        std::error_code ec;
        fs::remove(path, ec);  // an empty or header-only file is no recording
        return cause;
    }
    fileStart_ms_ = key.time_ms;
    fileCodec_ = key.codec;
    fileWidth_ = width;
    fileHeight_ = height;
    vantor::LockGuard guard(filesLock_);
    files_.push_back(path);
    return TARSIL_RECORD_OK;
}

void LocalRecorder::write(const MediaFrame& frame) {
    if (!frame.isVideo()) {
        if (writer_.isOpen()) {
            writer_.writeAudio(frame);
        }
        return;
    }
    if (frame.key) {
        if (problem_ != TARSIL_RECORD_OK && steadyMs_() - lastTry_ms_ < kRetry_ms) {
            return;  // paused: the next try comes with a later key frame
        }
        const int64_t elapsed_ms = frame.time_ms - fileStart_ms_;
        // A stream that changed its picture size (another stream of the camera) starts a new
        // file: one file holds one size, which every player expects.
        const bool resized = frame.widthOrRate != 0 && frame.heightOrBits != 0 &&
                             (frame.widthOrRate != fileWidth_ || frame.heightOrBits != fileHeight_);
        const bool split = !writer_.isOpen() || frame.codec != fileCodec_ || resized ||
                           (fileLimit_bytes_ > 0 &&
                            writer_.bytesWritten() >= static_cast<uint64_t>(fileLimit_bytes_)) ||
                           (timeLimit_ms_ > 0 && (elapsed_ms >= timeLimit_ms_ || elapsed_ms < 0));
        const int cause = split ? beginFile(frame) : spaceProblem();
        if (cause != TARSIL_RECORD_OK) {
            pause(cause);
            return;
        }
        problem_ = TARSIL_RECORD_OK;
    }
    if (writer_.isOpen() && !writer_.writeVideo(frame)) {
        pause(causeOf(writer_.lastError()));
    }
}

void LocalRecorder::run() {
    vantor::NameThisThread("tarsil-record");
    MediaFrame frame;
    while (running_) {
        if (!queue_.pop(frame, kPopWait_ms)) {
            continue;
        }
        write(frame);
    }
    // Frames already queued when stop() came are still written: they were taken before it.
    while (queue_.pop(frame, 1)) {
        write(frame);
    }
    writer_.close();
}

}  // namespace tarsil
