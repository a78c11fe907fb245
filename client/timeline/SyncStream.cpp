/*
 * Pulls one recording from a device and feeds it to a player in step with the shared clock. Play
 * opens the connection and leaves a request pending, as Reseek does for a new position; Tick sends
 * it once the device is online. OnData queues frames from a library thread under mu_, and Tick, on
 * the caller's thread, anchors the stream on a stamped video frame and then lets the clock decide
 * whether the front frame is shown, held or dropped. Close undoes this and precedes each new Play.
 */
#include "SyncStream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/playback/RecorderPlayback.h"
#include "darvel.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"
#include "tarsil.h"

namespace vantor::client {

namespace {

// Stamps within this of the listed start are taken as wall-clock times.
constexpr int64_t kWallStampWindowMs = 2LL * 24 * 3600 * 1000;

// A bounded copy of a fixed text field that may fill its width without a NUL.
template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t from_bytes) {
    size_t n = 0;
    while (n < from_bytes && n + 1 < N && from[n] != '\0') {
        ++n;
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

// Seconds 12 and millis 345 give 12345. The product is taken in 64 bits because present-day epoch
// seconds times 1000 do not fit in 32. The frame must hold a whole head, which OnData ensures.
uint64_t StampOf(const std::string& frame) {
    uint32_t seconds = 0;
    uint16_t millis = 0;
    std::memcpy(&seconds, frame.data() + offsetof(MediaFrameHead, seconds), sizeof seconds);
    std::memcpy(&millis, frame.data() + offsetof(MediaFrameHead, millis), sizeof millis);
    return uint64_t{seconds} * 1000 + millis;
}

}  // namespace

SyncStream::SyncStream(int index, SyncClock& clock, QWidget* video)
    : index_(index), clock_(clock), video_(video) {}

SyncStream::~SyncStream() {
    Close();
}

unsigned long SyncStream::VideoWindow() const {
    return static_cast<unsigned long>(video_->winId());
}

bool SyncStream::Play(const CCDevInfo& device, const TimelineItem& item, int64_t wall_ms,
                      int64_t now_ms) {
    // Must come before item_ and recorder_ change: Close uses the old values to stop the old file
    // and to pick the calls that release the handle.
    Close();
    item_ = item;
    recorder_ = device.kind() == kKindRecorder;
    const DeviceIdentity& id = device.identity;
    play_ = x_player_createPlayInstance(id.video_mode == 3 ? 1 : 0);
    if (recorder_) {
        handle_ = RecorderPlayback::Open(device, &SyncStream::OnEvent, this, &direct_);
    } else {
        DeviceConnectInfo info{};
        CopyText(info.user, id.user, sizeof id.user);
        CopyText(info.password, id.password, sizeof id.password);
        CopyText(info.host, id.host, sizeof id.host);
        CopyText(
            info.deviceId,
            device.connect_info.deviceId[0] != '\0' ? device.connect_info.deviceId : id.device_id,
            sizeof info.deviceId);
        info.port = id.port;
        direct_ = id.connection_mode == kConnectDirect;
        handle_ = device_net_work_createInstance(info, direct_ ? DARVEL_KIND_TCP : DARVEL_KIND_P2P);
        if (handle_ >= 0) {
            device_net_work_set_event_callback(handle_, &SyncStream::OnEvent, this);
            device_net_work_start(handle_);
        }
    }
    if (handle_ < 0 || play_ == 0) {
        DebugOut("sync playback: no instance (%d) or player (%u)\n", handle_, play_);
        Close();
        return false;
    }
    online_ = direct_;
    x_player_setPlayWnd(play_, VideoWindow());
    x_player_startPlay(play_);
    if (recorder_) {
        RecorderPlayback::SetData(handle_, &SyncStream::OnData, this);
    } else {
        device_record_data_callback(handle_, &SyncStream::OnData, this);
    }
    clock_.Unanchor(index_);
    play_pending_ = true;
    pending_wall_ms_ = wall_ms;
    asked_at_ms_ = now_ms;
    first_wall_.reset();
    return true;
}

// Example: 60000 ms and 6000000 bytes, asked for 15000 ms after the start, give byte 1500000. A
// moment before the start gives byte 0, one past the end the file size, and a zero length skips
// the division.
void SyncStream::SendPlay(int64_t wall_ms) {
    // The byte the moment stands for, at the recording's rate; the device starts at the key
    // frame before it.
    const int64_t into = std::clamp<int64_t>(wall_ms - item_.start_ms, 0, item_.length_ms);
    const uint64_t offset = item_.length_ms > 0
                                ? uint64_t{item_.size_bytes} * static_cast<uint64_t>(into) /
                                      static_cast<uint64_t>(item_.length_ms)
                                : 0;
    const uint32_t at = static_cast<uint32_t>(std::min<uint64_t>(offset, item_.size_bytes));
    {
        // Emptied before the request goes out, so no frame that answers it is thrown away. If
        // overflow_ stayed set, Tick would leave its loop before playing any of them.
        std::lock_guard<std::mutex> g(mu_);
        queue_.clear();
        queued_bytes_ = 0;
        overflow_ = false;
    }
    asked_wall_ms_ = wall_ms;
    bool sent = false;
    if (recorder_) {
        sent = RecorderPlayback::Control(handle_, item_.partition, item_.name, item_.size_bytes, at,
                                         true);
    } else {
        DarvelPlaybackRecord r{};
        std::snprintf(r.fileName, sizeof r.fileName, "%s", item_.name.c_str());
        r.offset = static_cast<int32_t>(std::min<uint32_t>(at, INT32_MAX));
        r.streamId = DARVEL_PLAYBACK_PLAY;
        sent = device_record_playback_control(handle_, &r, sizeof r) == 1;
    }
    DebugOut("sync playback %d: %s from byte %u (%s)\n", index_, item_.name.c_str(), at,
             sent ? "asked" : "refused");
}

void SyncStream::SendStop() {
    if (handle_ < 0) {
        return;
    }
    if (recorder_) {
        RecorderPlayback::Control(handle_, item_.partition, item_.name, item_.size_bytes, 0, false);
    } else {
        DarvelPlaybackRecord r{};
        std::snprintf(r.fileName, sizeof r.fileName, "%s", item_.name.c_str());
        r.streamId = DARVEL_PLAYBACK_STOP;
        device_record_playback_control(handle_, &r, sizeof r);
    }
}

// Only marks a request, which Tick sends on its next call while online. The lead grows with the
// speed to stay 1500 ms of real time: at 4x it is 6000 ms of recording. Below 1x it stays at 1500.
void SyncStream::Reseek(int64_t now_ms) {
    if (handle_ < 0) {
        return;
    }
    play_pending_ = true;
    pending_wall_ms_ =
        clock_.Now(now_ms) + static_cast<int64_t>(kJoinLeadMs * std::max(1.0, clock_.speed()));
    asked_at_ms_ = now_ms;
    first_wall_.reset();
    ++reseeks_;
}

void SyncStream::ClearQueue() {
    std::lock_guard<std::mutex> g(mu_);
    queue_.clear();
    queued_bytes_ = 0;
    overflow_ = false;
}

// Can be called again or after a partial Play, as handle_ and play_ guard their halves. The data
// callback goes first to end the queuing, the stop request needs the instance still open, and the
// queue is cleared late so that last arrivals go too.
void SyncStream::Close() {
    if (handle_ >= 0) {
        if (recorder_) {
            RecorderPlayback::SetData(handle_, nullptr, nullptr);
        } else {
            device_record_data_callback(handle_, nullptr, nullptr);
        }
        SendStop();
        if (recorder_) {
            RecorderPlayback::Close(handle_);
        } else {
            device_net_work_set_event_callback(handle_, nullptr, nullptr);
            device_net_work_destroyInstance(handle_);
        }
        handle_ = -1;
    }
    if (play_ != 0) {
        x_player_stopPlay(play_);
        x_player_setPlayWnd(play_, 0);
        x_player_destroyPlayInstance(play_);
        play_ = 0;
    }
    ClearQueue();
    play_pending_ = false;
    wall_stamps_ = false;
    first_wall_.reset();
    presented_ = 0;
}

void SyncStream::OnData(const char* frame, int length, void* user) {
    auto* self = static_cast<SyncStream*>(user);
    // Later code reads the kind at byte 4 and the stamp fields without checking the length, so
    // anything shorter than a head is kept out here.
    if (length < static_cast<int>(kMediaFrameHeadBytes)) {
        return;
    }
    std::lock_guard<std::mutex> g(self->mu_);
    // The newest frame is the one refused, which leaves a gap. A smaller frame may still fit
    // afterwards, so overflow_ stays set until the queue is cleared, and Tick does not play across
    // the gap.
    if (self->queued_bytes_ + static_cast<size_t>(length) > kMaxQueuedBytes) {
        self->overflow_ = true;
        return;
    }
    self->queue_.emplace_back(frame, static_cast<size_t>(length));
    self->queued_bytes_ += static_cast<size_t>(length);
}

void SyncStream::OnEvent(int event, void* user) {
    auto* self = static_cast<SyncStream*>(user);
    if (event == DARVEL_EVENT_ONLINE) {
        self->online_ = true;
    } else if (self->recorder_ ? RecorderPlayback::IsOffline(event)
                               : (event == DARVEL_EVENT_LOST || event == DARVEL_EVENT_NOT_ONLINE)) {
        self->online_ = false;
    }
}

void SyncStream::Anchor() {
    // The first video frame with a stamp since the request anchors the stream.
    std::lock_guard<std::mutex> g(mu_);
    for (const std::string& frame : queue_) {
        const uint8_t kind = static_cast<uint8_t>(frame[4]);
        const uint64_t stamp = StampOf(frame);
        if ((kind != kFrameVideoKey && kind != kFrameVideoInter) || stamp == 0) {
            continue;
        }
        const int64_t s = static_cast<int64_t>(stamp);
        // Example with a listed start of 1700000000000: stamp 1700000003000 lies within two days
        // and is its own wall-clock time; stamp 3000 does not, so it is anchored at the moment
        // asked for.
        wall_stamps_ =
            s > item_.start_ms - kWallStampWindowMs && s < item_.start_ms + kWallStampWindowMs;
        const int64_t wall = wall_stamps_ ? s : asked_wall_ms_;
        clock_.Anchor(index_, stamp, wall);
        first_wall_ = wall;
        return;
    }
}

void SyncStream::Tick(int64_t now_ms, bool hold) {
    if (handle_ < 0) {
        return;
    }
    if (play_pending_) {
        if (!online_) {
            return;
        }
        play_pending_ = false;
        SendPlay(pending_wall_ms_);
        return;
    }
    // Done before the hold check because first_wall_ is what the dialog waits for while filling.
    if (!clock_.anchored(index_)) {
        Anchor();
    }
    if (hold) {
        return;
    }
    bool overflow = false;
    for (;;) {
        std::string frame;
        {
            // The lock covers only the copy, so OnData is not kept waiting while the player works.
            // The frame stays queued because the clock may say wait; OnData adds at the back, so
            // this is still the front when it is removed below.
            std::lock_guard<std::mutex> g(mu_);
            overflow = overflow_;
            if (queue_.empty() || overflow) {
                break;
            }
            frame = queue_.front();
        }
        const uint8_t kind = static_cast<uint8_t>(frame[4]);
        const bool video = kind == kFrameVideoKey || kind == kFrameVideoInter;
        const uint64_t stamp = StampOf(frame);
        // Frames that are not video, have no stamp or come before an anchor are not timed; they
        // pass to the player in queue order.
        SyncClock::Action action = SyncClock::Action::kPresent;
        if (video && stamp != 0 && clock_.anchored(index_)) {
            int64_t wait = 0;
            action = clock_.Decide(index_, stamp, kind == kFrameVideoKey, now_ms, &wait);
            if (action == SyncClock::Action::kWait) {
                break;
            }
            const auto wall = clock_.WallOf(index_, stamp);
            // Example: the clock reads 10000 and the frame shows 8800, so it is 1200 ms late and a
            // new position is asked for. Within kReseekPauseMs of the last request Decide's answer
            // stands, which gives that request time to take effect.
            if (wall && clock_.Now(now_ms) - *wall > kReseekMs &&
                now_ms - asked_at_ms_ > kReseekPauseMs) {
                Reseek(now_ms);
                if (!wall_stamps_) {
                    clock_.Unanchor(index_);  // relative stamps: the new position anchors afresh
                }
                return;
            }
        }
        {
            std::lock_guard<std::mutex> g(mu_);
            if (!queue_.empty()) {
                queued_bytes_ -= queue_.front().size();
                queue_.pop_front();
            }
        }
        if (action == SyncClock::Action::kPresent) {
            x_player_inputNetFrame(play_, frame.data(), static_cast<int>(frame.size()));
            if (video && stamp != 0) {
                clock_.Presented(index_, stamp, now_ms);
                ++presented_;
            }
        }
    }
    // While overflow_ is set the loop above ends at once, so the pane stands still until a new
    // request is sent. The pause keeps a queue that refills quickly from causing a stream of
    // requests.
    if (overflow && now_ms - asked_at_ms_ > kReseekPauseMs) {
        Reseek(now_ms);
    }
}

}  // namespace vantor::client
