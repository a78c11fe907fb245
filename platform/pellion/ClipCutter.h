// Cuts a stretch out of a recording file and writes it as MP4 or AVI without re-encoding
// (stream copy of the H.264/H.265 video and of the audio the target container takes).
//
// A copy can only begin at a key frame, so the clip starts at the last key frame at or before
// the in point (at most one group of pictures early) and ends before the first video frame at
// or past the out point. Time stamps are moved so the clip starts at zero. MP4 files are
// written with their index (moov) ahead of the media data, so a player or browser can start
// them before the whole file has arrived.
//
// The output is written as "<output>.part" and renamed when complete: a cancelled or failed cut
// never leaves a file under the final name.
//
// Thread: Cut blocks the calling thread; cancel may be set from any thread. No shared state.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace pellion {

enum class ClipFormat { kMp4, kAvi };

// "mp4" / "avi" (case as given); false for anything else.
bool ParseClipFormat(const std::string& text, ClipFormat* out);
const char* ClipFormatExtension(ClipFormat format);  // ".mp4" / ".avi"

class ClipCutter {
  public:
    struct Result {
        bool ok = false;
        bool cancelled = false;
        std::string error;           // for the user, when !ok
        uint64_t video_frames = 0;   // frames in the clip
        int64_t first_frame_ms = 0;  // where the clip starts in the recording
        int64_t duration_ms = 0;
    };

    // The recording's length in milliseconds; -1 with *error when it is not a readable
    // recording with a video stream.
    static int64_t LengthMs(const std::string& input, std::string* error);

    // Writes [in_s, out_s) of input to output. progress (may be empty) gets 0..1 on the
    // calling thread; cancel (may be null) ends the cut with Result::cancelled.
    static Result Cut(const std::string& input, int64_t in_s, int64_t out_s, ClipFormat format,
                      const std::string& output, const std::atomic<bool>* cancel,
                      const std::function<void(double)>& progress);
};

}  // namespace pellion
