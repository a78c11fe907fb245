// One pane of synchronised playback: a recording of one device played from a wall-clock
// moment, its frames held and handed to the player when the common SyncClock reaches them.
//
// The device sends the file at its own pace from the byte offset asked for (the offset the
// moment stands for at the recording's byte rate; the device starts at the key frame before
// it). Frames wait in a bounded queue until due (the dialog holds the clock until every stream
// has its first frame, then starts it at the earliest, so every stream is a little ahead and
// none late); a stream that falls more than kReseekMs behind
// the clock (a speed the device cannot send at, a slow link) or whose queue fills (a slow speed,
// a long pause) is asked again from the clock's moment, so it skips ahead at a key frame
// instead of drifting. Frame stamps that lie near the recording's listed start are wall-clock
// times and anchor themselves; other stamps are anchored at the moment asked for.
//
// Thread: user-interface thread, except OnData and OnEvent (library threads), which only
// queue frames and set flags under the stream's lock or in atomics. Ownership: the stream owns
// its library instance and player instance and destroys both (joining the library's threads)
// in Close or its destructor; the video widget and the clock belong to the dialog and
// outlive it.
#pragma once

#include <QWidget>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

#include "SyncClock.h"
#include "TimelineItem.h"

namespace vantor::client {

class CCDevInfo;

class SyncStream {
  public:
    static constexpr int64_t kReseekMs = 1000;
    static constexpr size_t kMaxQueuedBytes = 16 * 1024 * 1024;
    // The moment's offset is asked again no sooner than this after the last ask.
    static constexpr int64_t kReseekPauseMs = 1500;

    // index: the clock's stream number (0-3).
    SyncStream(int index, SyncClock& clock, QWidget* video);
    ~SyncStream();
    SyncStream(const SyncStream&) = delete;
    SyncStream& operator=(const SyncStream&) = delete;

    // Plays item (a recording of device) from wall_ms; false when no library or player
    // instance could be made. Replaces what played before.
    bool Play(const CCDevInfo& device, const TimelineItem& item, int64_t wall_ms, int64_t now_ms);
    // Asks again from the clock's reading (after a seek of the clock).
    void Reseek(int64_t now_ms);
    void Close();

    // Hands the due frames to the player; called often (every few ms) by the dialog. hold:
    // the dialog is filling the streams before the clock starts; frames are only queued (and
    // the stream anchored on its first).
    void Tick(int64_t now_ms, bool hold);
    // The wall-clock time of the first frame since the last request; nothing before it came.
    std::optional<int64_t> first_wall() const { return first_wall_; }
    // How far ahead of the clock a stream joining a running clock asks for its position, so
    // that its first frames arrive before they are due (at 1x; more at higher speeds).
    static constexpr int64_t kJoinLeadMs = 1500;

    bool active() const { return handle_ >= 0; }
    const TimelineItem& item() const { return item_; }
    bool presented_any() const { return presented_ > 0; }
    int64_t presented() const { return presented_; }
    int64_t reseeks() const { return reseeks_; }

  private:
    static void OnData(const char* frame, int length, void* user);
    static void OnEvent(int event, void* user);
    void SendPlay(int64_t wall_ms);
    void Anchor();
    void SendStop();
    void ClearQueue();
    unsigned long VideoWindow() const;

    const int index_;
    SyncClock& clock_;
    QWidget* video_;
    TimelineItem item_;
    bool recorder_ = false;
    bool direct_ = false;
    int handle_ = -1;
    uint32_t play_ = 0;
    std::atomic<bool> online_{false};
    bool play_pending_ = false;
    int64_t pending_wall_ms_ = 0;
    int64_t asked_at_ms_ = -kReseekPauseMs;  // monotonic ms of the last play request
    int64_t asked_wall_ms_ = 0;              // the moment it asked for
    bool wall_stamps_ = false;
    std::optional<int64_t> first_wall_;

    std::mutex mu_;
    std::deque<std::string> queue_;  // guarded by mu_
    size_t queued_bytes_ = 0;        // guarded by mu_
    bool overflow_ = false;          // guarded by mu_

    int64_t presented_ = 0;
    int64_t reseeks_ = 0;
};

}  // namespace vantor::client
