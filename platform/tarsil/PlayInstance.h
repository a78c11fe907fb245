// One player: the frame intake, the decode thread, drawing, snapshot, overlay, sound, local
// recording and local file playback of one stream.
//
// Locks: presentLock_ guards what a picture touches (the view, the last picture, the packed
// buffer, the overlay). controlLock_ serialises start/stop of the decode thread. Order:
// controlLock_ before presentLock_. The recorder, sound and file playback have their own locks
// and are never called with presentLock_ held, except the recorder's size hint (lock-free).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "FilePlayback.h"
#include "FrameQueue.h"
#include "LocalRecorder.h"
#include "OsdOverlay.h"
#include "PictureView.h"
#include "SoundOutput.h"
#include "VideoDecoder.h"
#include "platform/sync/CriticalLock.h"
#include "tarsil.h"

struct AVFrame;
struct SwsContext;

namespace tarsil {

class PlayInstance {
  public:
    static constexpr size_t kQueueFrames = 100;  // about four seconds at 25 fps
    static constexpr size_t kQueueBytes = 16u << 20;
    static constexpr int kPopWait_ms = 100;

    explicit PlayInstance(uint32_t handle);
    ~PlayInstance();
    PlayInstance(const PlayInstance&) = delete;
    PlayInstance& operator=(const PlayInstance&) = delete;

    uint32_t handle() const { return handle_; }
    // Stops every thread and device of the instance; afterwards it only refuses. Idempotent.
    void shutdown();
    bool setWindow(unsigned long window);
    // The digital zoom (see x_player_setZoom); the last picture is drawn again with it.
    bool setZoom(double x, double y, double w, double h);
    bool startPlay();
    void stopPlay();
    bool inputNetFrame(const uint8_t* data, size_t length);
    bool openSound() { return !shutDown_ && sound_.open(); }
    void closeSound() { sound_.close(); }
    bool capturePicture(const char* path);
    void setOsd(const OsdTextItem& item);
    void removeOsd();
    bool startRecord(const LocalRecordParams& params) {
        return !shutDown_ && recorder_.start(params);
    }
    void stopRecord() { recorder_.stop(); }
    bool recording() const { return recorder_.recording(); }
    int recordProblem() const { return recorder_.problem(); }
    FilePlayback& file() { return file_; }
    void stats(TarsilStats& out);

    // While the picture cannot be seen, video is not decoded: the frames since the last key
    // frame are kept, up to these bounds, and decoded at once when the window shows again, so
    // its first picture is the current one. Recording and sound go on; a snapshot taken while
    // hidden is of the last picture shown.
    static constexpr size_t kHiddenKeepFrames = 250;
    static constexpr size_t kHiddenKeepBytes = 8u << 20;
    static constexpr int kHiddenCheck_ms = 100;
    static constexpr int kHiddenSoundCheck_ms = 10;
    // The drawn size is looked at on every key frame and every this many frames between.
    // A small pane's pictures are decoded without the loop filter (DecodeQuality); the frames
    // since its key frame are kept then, so that a snapshot, or the pane growing, gets a
    // picture decoded in full at once. VANTOR_FULL_DECODE=1 turns it off.
    static constexpr unsigned kQualityCheckFrames = 12;

  private:
    void decodeLoop();
    void decodeVideo(const MediaFrame& frame);
    // One look while hidden: keeps what arrived, or, when the picture is seen again, decodes
    // the kept frames and shows the newest.
    void pollHidden();
    void decodeKept();
    // After a frame was decoded: keeps it for a full decode later while reduced, and follows
    // the drawn size.
    void followQuality(MediaFrame&& frame);
    void keepForFullDecode(MediaFrame&& frame);
    // The frames of one group of pictures, from its key frame, within the kept bounds.
    static void keepGroup(std::vector<MediaFrame>& group, size_t& bytes, MediaFrame&& frame);
    // Adds a decode that began at start, of this many frames, to the statistics.
    void countDecode(std::chrono::steady_clock::time_point start, size_t frames);
    // A frame that arrives while hidden: kept from its key frame on, or dropped.
    void keepHidden(MediaFrame&& frame);
    void present(const AVFrame* picture);
    void flushForSeek();
    // Packs (and converts when needed) into packed_; returns false for unusable formats.
    bool pack(const AVFrame* picture, int width, int height);
    // Draws the last picture again (a new window or zoom). presentLock_ held.
    void redrawLastLocked();

    const uint32_t handle_;  // immutable

    FrameQueue queue_{kQueueFrames, kQueueBytes};
    VideoDecoder decoder_;  // decode thread
    std::atomic<bool> flushDecoder_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> shutDown_{false};
    vantor::CriticalLock controlLock_;
    std::thread decodeThread_;  // guarded by controlLock_

    vantor::CriticalLock presentLock_;
    PictureView view_;                  // guarded by presentLock_
    AVFrame* last_ = nullptr;           // guarded by presentLock_
    std::vector<uint8_t> packed_;       // guarded by presentLock_
    SwsContext* converter_ = nullptr;   // guarded by presentLock_
    int converterKey_[3] = {0, 0, -1};  // guarded by presentLock_: width, height, format
    OsdOverlay osd_;                    // guarded by presentLock_

    // Decode thread only.
    bool hidden_ = false;
    std::vector<MediaFrame> kept_;
    size_t keptBytes_ = 0;
    const bool allowReduced_;  // immutable
    bool reduced_ = false;
    unsigned sinceQualityCheck_ = 0;
    std::atomic<bool> reducedActive_{false};
    std::atomic<bool> qualityCheckDue_{false};
    // Frames since the key frame while reduced; filled by the decode thread, read by snapshots.
    vantor::CriticalLock gopLock_;
    std::vector<MediaFrame> gop_;  // guarded by gopLock_
    size_t gopBytes_ = 0;          // guarded by gopLock_

    SoundOutput sound_;
    LocalRecorder recorder_;
    FilePlayback file_;

    std::atomic<uint64_t> accepted_{0};
    std::atomic<uint64_t> refused_{0};
    std::atomic<uint64_t> shown_{0};
    std::atomic<uint64_t> bytes_{0};
    std::atomic<uint64_t> decoded_{0};
    std::atomic<uint64_t> decodeMicros_{0};
};

}  // namespace tarsil
