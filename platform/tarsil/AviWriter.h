// One AVI file of a local recording: the video stream copied as it came (H.264/H.265 Annex B or
// MJPEG), with a G.711 A-law audio stream. Frames are numbered, so the file's duration is its
// frame count over the frame rate.
//
// What was written reaches the file (the kernel's page cache) at every key frame and at least
// once a second of video, so a process that is killed or crashes loses at most that much: the
// AVI is then unfinished (no index, sizes left open) but readable from the start, and
// RecordRepair gives it its index at the next start. While a file is open it is locked (an
// flock, which a writer in another client on the same record folder holds as well) and its
// path is listed as being written (RecordFolder::isBeingWritten), so no repair touches it.
// Thread: the recording thread only.
#pragma once

#include <cstdint>
#include <string>

#include "MediaFrame.h"

struct AVFormatContext;
struct AVPacket;

namespace tarsil {

class AviWriter {
  public:
    static constexpr int kAudioRate = 8000;

    AviWriter();
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    bool open(const std::string& path, Codec codec, int width, int height, int fps);
    bool writeVideo(const MediaFrame& frame);
    // Audio of another rate or channel count than the file's is skipped.
    bool writeAudio(const MediaFrame& frame);
    // Writes the index and closes; the file stays.
    void close();
    bool isOpen() const { return context_ != nullptr; }
    // The errno of the last failed open or write (ENOSPC for a full disk); 0 when none.
    int lastError() const { return error_; }
    uint64_t bytesWritten() const;
    const std::string& path() const { return path_; }

  private:
    AVFormatContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    std::string path_;
    int64_t videoFrames_ = 0;
    int64_t audioSamples_ = 0;
    int fps_ = 1;
    int error_ = 0;
    int lockFd_ = -1;              // holds the file's flock while it is open
    int64_t unflushedFrames_ = 0;  // video frames written since the last flush
};

}  // namespace tarsil
