// A short H.264 (Annex B) loop of the test picture, encoded once and then replayed by every
// device of the same format with fresh time stamps and sequence numbers. The first frame is
// the only key frame (GOP = loop), so replaying the loop end to end stays decodable, and a
// stream may switch to another loop (a steered camera's new view) at any frame by going on
// with that loop's first frame.
//
// Thread: Encode and EncodeJpeg run on the caller's thread; a finished loop is immutable and
// shared read-only between devices.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "DeviceProfile.h"
#include "PanTilt.h"
#include "VideoContent.h"
#include "platform/sync/CriticalLock.h"

namespace devsim {

class VideoLoop {
  public:
    static constexpr int kMaxWidth = 1920;
    static constexpr int kMaxHeight = 1080;
    static constexpr int kMaxFps = 30;
    static constexpr int kLoopSeconds = 2;

    struct Frame {
        bool key = false;
        std::string data;  // one access unit, Annex B
    };

    // Encodes kLoopSeconds of the picture; nullptr when no H.264 encoder is available.
    // The format is clamped to the bounds above. `view` pans and tilts the scene (the test
    // picture has no wider scene and ignores it).
    static std::shared_ptr<const VideoLoop> Encode(StreamFormat format, const std::string& label,
                                                   const VideoContent& content = {},
                                                   ViewPosition view = {});

    // A JPEG of loop frame `frameIndex` (MJPEG encoder); empty on failure.
    static std::string EncodeJpeg(StreamFormat format, const std::string& label, int frameIndex,
                                  const VideoContent& content = {}, ViewPosition view = {});

    const StreamFormat& format() const { return format_; }
    const std::vector<Frame>& frames() const { return frames_; }
    // Bytes per second of the stream including the 32-byte frame heads.
    int64_t bytesPerSecond() const;

    static StreamFormat Clamp(StreamFormat f);

  private:
    StreamFormat format_;
    std::vector<Frame> frames_;
};

// The loops of a simulator run, one per (format, label, view), created on first use.
// Thread: any (internally locked). get() encodes under the lock, once per key; the loops of
// steered views are encoded by the cache's own worker thread (started on the first request,
// ended by the destructor), so a stream never waits for one. Ownership: the cache outlives
// the devices that ask it.
class VideoLoopCache {
  public:
    // Loops of views other than the centre kept at most; the oldest go first (a stream that
    // still plays one keeps it alive).
    static constexpr size_t kMaxViewLoops = 48;
    // Requests waiting for the worker at most; the oldest are dropped (a steered camera
    // only needs its latest view).
    static constexpr size_t kMaxPending = 4;

    VideoLoopCache() = default;
    ~VideoLoopCache();
    VideoLoopCache(const VideoLoopCache&) = delete;
    VideoLoopCache& operator=(const VideoLoopCache&) = delete;

    // What every loop of this cache shows; set before the first get (loops made earlier are
    // dropped).
    void setContent(const VideoContent& content);
    VideoContent content() const;
    std::shared_ptr<const VideoLoop> get(StreamFormat format, const std::string& label);
    // The loop of a steered view if it is ready; otherwise nullptr, and it is queued for the
    // worker. The centre view is get().
    std::shared_ptr<const VideoLoop> request(StreamFormat format, const std::string& label,
                                             ViewPosition view);
    size_t size() const;

  private:
    using Key = std::tuple<int, int, int, std::string, int, int, bool>;
    void work();

    mutable vantor::CriticalLock mutex_;
    VideoContent content_;                                   // guarded
    std::map<Key, std::shared_ptr<const VideoLoop>> loops_;  // guarded
    std::deque<Key> viewOrder_;                              // guarded: views, oldest first
    std::deque<Key> pending_;                                // guarded
    bool stopping_ = false;                                  // guarded
    std::condition_variable_any cv_;
    std::thread worker_;  // started under the lock
};

}  // namespace devsim
