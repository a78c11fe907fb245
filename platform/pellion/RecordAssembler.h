// Turns the frames of one recording, as the device plays them, into an AVI file (stream copy).
//
// The file is written as "<final>.part" and renamed to its final name only by Finish, so an
// interrupted download never looks complete. A dropped connection is resumed by asking the
// device again from resume_offset(): the device restarts at a key frame at or before that
// offset, so the frames it repeats are recognised by their time stamps and skipped, and the
// file receives every frame once, in order.
//
// Byte counts are those of the device's file: head and data of every frame, the end notice
// not included; they are what the device's size and offsets count.
//
// Thread: not synchronised; one thread at a time (the download job holds its lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tarsil {
class AviWriter;
}

namespace pellion {

class RecordAssembler {
  public:
    enum class Take {
        kWritten,   // a new frame went into the file
        kRepeated,  // a frame already written (after a resume): skipped
        kSkipped,   // not for the file: before the first key frame, undecodable, or unknown
        kEnd,       // the end of the recording: nothing follows
        kFailed,    // the file cannot be written (error() says why); the download fails
    };

    static constexpr int kDefaultFps = 25;  // when the device does not state its frame rate

    // size_bytes: the recording's listed size, 0 when unknown.
    // end_kind: the frame kind that ends the device's recording stream (a recorder's differs
    // from a camera's).
    static constexpr uint8_t kCameraEndKind = 16;
    RecordAssembler(std::string final_path, uint64_t size_bytes, uint8_t end_kind = kCameraEndKind);
    ~RecordAssembler();
    RecordAssembler(const RecordAssembler&) = delete;
    RecordAssembler& operator=(const RecordAssembler&) = delete;

    // One frame as the record-data callback hands it: 32-byte media head, then the data.
    Take Add(const uint8_t* frame, size_t length);

    // The device is about to play again from resume_offset(): repeated frames follow.
    void BeginResume();

    // Every byte the device listed arrived, or the end notice came.
    bool complete() const { return ended_ || (size_bytes_ > 0 && received_ >= size_bytes_); }
    // The stream's end arrived before the listed size: a playback cut short (a dropped or
    // restarted session ends its stream too), or a device that listed more than it has.
    bool ended_short() const { return ended_ && size_bytes_ > 0 && received_ < size_bytes_; }
    uint64_t received_bytes() const { return received_; }
    uint64_t resume_offset() const { return received_; }
    uint64_t size_bytes() const { return size_bytes_; }
    uint64_t video_frames() const { return video_frames_; }
    const std::string& final_path() const { return final_path_; }
    std::string partial_path() const { return final_path_ + ".part"; }
    const std::string& error() const { return error_; }

    // Closes the file and gives it its final name. false (error() set, partial file removed)
    // when nothing playable was written or the rename failed.
    bool Finish();
    // Closes and removes the partial file; the final name is never touched.
    void Abandon();

  private:
    std::string final_path_;
    uint64_t size_bytes_;
    std::unique_ptr<tarsil::AviWriter> writer_;
    uint64_t received_ = 0;
    uint64_t video_frames_ = 0;
    const uint8_t end_kind_;
    bool ended_ = false;
    bool failed_ = false;
    std::string error_;
    // The last frame written: its time stamp and how many written frames share it, so that a
    // resume can skip exactly the frames already in the file.
    bool have_last_ = false;
    int64_t last_time_ms_ = 0;
    uint32_t written_at_last_time_ = 0;
    // During a resume: frames at last_time_ms_ seen again so far; resuming_ ends at the first
    // frame past the file's end.
    bool resuming_ = false;
    uint32_t repeated_at_last_time_ = 0;
};

}  // namespace pellion
