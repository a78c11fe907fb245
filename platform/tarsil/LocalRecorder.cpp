/*
 * Writes a stream of frames into a series of files on a thread of its own. start() checks the
 * parameters and the free space before it launches run(); feed() only clones a frame into queue_,
 * and run() pops the frames and passes them to write(), which decides when a file begins or ends.
 * Two flags steer the thread: clearing running_ ends the waiting but lets queued frames be
 * written, while clearing recording_ ends the writing as well.
 */
#include "LocalRecorder.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "RecordFolder.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

namespace tarsil {

namespace {

// 64-bit, so that a limit such as 4096 MB (4294967296 bytes) does not overflow in the
// multiplication.
constexpr int64_t kBytesPerMb = 1024 * 1024;
constexpr int64_t kMsPerMinute = 60 * 1000;
constexpr int kPopWait_ms = 100;

std::tm nowLocal() {
    std::time_t t = std::time(nullptr);
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

LocalRecorder::LocalRecorder(FreeSpaceFn freeSpace, LocalTimeFn localTime)
    : freeSpace_(freeSpace ? std::move(freeSpace) : FreeSpaceFn(&RecordFolder::freeSpaceMb)),
      localTime_(localTime ? std::move(localTime) : LocalTimeFn(&nowLocal)) {}

LocalRecorder::~LocalRecorder() {
    stop();
}

// Deletes one recording per round and measures again until the reserve is met or nothing more can
// be deleted. A negative reading counts as failure, even with a reserve of 0. It uses writer_, so
// start() may call it only while no recorder thread runs.
bool LocalRecorder::spaceOk() {
    const std::string root = RecordFolder::recordRoot(folder_);
    for (;;) {
        int64_t free_mb = freeSpace_(root);
        if (free_mb < 0 || free_mb >= reserve_mb_) {
            return free_mb >= 0;
        }
        if (!recordOver_) {
            return false;
        }
        if (!RecordFolder::deleteOldest(folder_, writer_.isOpen() ? writer_.path() : "")) {
            return false;
        }
    }
}

bool LocalRecorder::start(const LocalRecordParams& params) {
    vantor::LockGuard guard(controlLock_);
    if (running_) {
        if (recording_) {
            return false;
        }
        // It ended by itself (no space): collect the thread before starting again.
        running_ = false;
        // Wakes the old thread if it is still in pop(), so that join() does not wait out the
        // time-out.
        queue_.close();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    // A length equal to the array size means that no terminator was found, and the text is refused
    // rather than cut.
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
    if (!RecordFolder::makePrivateFolders(RecordFolder::recordRoot(folder_))) {
        return false;
    }
    if (!spaceOk()) {
        return false;
    }
    {
        vantor::LockGuard files(filesLock_);
        files_.clear();
    }
    // Besides dropping leftovers, clear() makes the queue refuse video until a key frame, so the
    // recording does not open with undecodable frames.
    queue_.clear();
    queue_.reopen();
    // Both flags must be set before the thread exists, because run() leaves at once if either is
    // false.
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
    // Cleared only after the join: the drain loop in run() tests it and would otherwise abandon
    // the queued frames.
    recording_ = false;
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

// Returns false only when the recording has to end. True does not promise an open file: with the
// picture size unknown nothing is opened, and write() tries again at the next key frame because
// writer_ is still closed.
bool LocalRecorder::beginFile(const MediaFrame& key) {
    writer_.close();
    if (!spaceOk()) {
        return false;
    }
    int width = key.widthOrRate ? key.widthOrRate : hintWidth_.load();
    int height = key.heightOrBits ? key.heightOrBits : hintHeight_.load();
    if (width <= 0 || height <= 0) {
        return true;  // size not known yet: wait for the next key
    }
    // A rate of 0 or above kMaxFps is replaced, so a head that says 200 gives 25.
    int fps =
        key.rateOrChannels > 0 && key.rateOrChannels <= kMaxFps ? key.rateOrChannels : kDefaultFps;
    std::string path = RecordFolder::newFilePath(folder_, deviceId_, localTime_());
    if (path.empty() || !writer_.open(path, key.codec, width, height, fps)) {
        return false;
    }
    // The limits and the size check in write() compare later key frames with these values, so they
    // change only once the new file is open.
    fileStart_ms_ = key.time_ms;
    fileCodec_ = key.codec;
    fileWidth_ = width;
    fileHeight_ = height;
    vantor::LockGuard guard(filesLock_);
    files_.push_back(path);
    return true;
}

void LocalRecorder::write(const MediaFrame& frame) {
    if (!frame.isVideo()) {
        if (writer_.isOpen()) {
            writer_.writeAudio(frame);
        }
        return;
    }
    if (frame.key) {
        const int64_t elapsed_ms = frame.time_ms - fileStart_ms_;
        // A stream that changed its picture size (another stream of the camera) starts a new
        // file: one file holds one size, which every player expects.
        const bool resized = frame.widthOrRate != 0 && frame.heightOrBits != 0 &&
                             (frame.widthOrRate != fileWidth_ || frame.heightOrBits != fileHeight_);
        // Tested only at key frames, so each file starts decodable and may run past its limits
        // until the next one. With a 10 minute limit the first key frame at 600000 ms or later
        // splits; a negative elapsed time, from a device clock set back, splits too.
        const bool split = !writer_.isOpen() || frame.codec != fileCodec_ || resized ||
                           (fileLimit_bytes_ > 0 &&
                            writer_.bytesWritten() >= static_cast<uint64_t>(fileLimit_bytes_)) ||
                           (timeLimit_ms_ > 0 && (elapsed_ms >= timeLimit_ms_ || elapsed_ms < 0));
        if (split) {
            if (!beginFile(frame)) {
                writer_.close();
                recording_ = false;  // no space left (or the folder went away)
                return;
            }
        } else if (!spaceOk()) {
            writer_.close();
            recording_ = false;
            return;
        }
    }
    // Inter frames that arrive before a file could be opened are dropped here.
    if (writer_.isOpen()) {
        writer_.writeVideo(frame);
    }
}

void LocalRecorder::run() {
    vantor::NameThisThread("tarsil-record");
    MediaFrame frame;
    while (running_ && recording_) {
        if (!queue_.pop(frame, kPopWait_ms)) {
            continue;
        }
        write(frame);
    }
    // Frames already queued when stop() came are still written: they were taken before it.
    while (recording_ && queue_.pop(frame, 1)) {
        write(frame);
    }
    writer_.close();
}

}  // namespace tarsil
