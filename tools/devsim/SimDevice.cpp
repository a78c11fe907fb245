#include "SimDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>

#include "MediaFrames.h"
#include "NasSchema.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"

namespace devsim {

uint8_t TcpAlarmKind(uint32_t kind) {
    switch (kind) {
        case 1:
            return 33;  // motion
        case 2:
            return 32;  // alarm input
        case 3:
            return 34;  // sound
        default:
            // Kinds without a notice of their own, such as 6 and 7, share 35.
            return 35;
    }
}

SimDevice::SimDevice(const DeviceProfile& profile, VideoLoopCache& loops)
    : profile_(profile), loops_(loops) {
    main_ = loops.get(profile_.mainStream, profile_.name);
    sub_ = loops.get(profile_.subStream, profile_.name);
    int64_t loopBytes = 0;
    if (main_) {
        for (const auto& f : main_->frames()) {
            loopBytes += static_cast<int64_t>(f.data.size() + vantor::kMediaFrameHeadBytes);
        }
    }
    std::vector<int64_t> channelBytes;
    if (profile_.kind == DeviceKind::kNas) {
        // Each channel shows its own number, so a client can tell which camera it got.
        for (int c = 0; c < NasSchema::kChannels; ++c) {
            auto l = loops.get(profile_.mainStream, profile_.name + " CH" + std::to_string(c));
            int64_t bytes = 0;
            if (l) {
                for (const auto& f : l->frames()) {
                    bytes += static_cast<int64_t>(f.data.size() + vantor::kMediaFrameHeadBytes);
                }
            }
            channels_.push_back(std::move(l));
            channelBytes.push_back(bytes);
        }
    }
    handler_ =
        std::make_unique<CgiHandler>(profile_, loopBytes, VideoLoop::kLoopSeconds, channelBytes);
    StreamFormat snapFormat = profile_.mainStream;
    std::string label = profile_.name;
    VideoContent content = loops.content();
    CgiHandler* handler = handler_.get();
    handler_->setSnapshotSource([snapFormat, label, content, handler] {
        // The frame of the loop that is on air now, where the camera points.
        int64_t ms = SteadyMillis();
        StreamFormat f = VideoLoop::Clamp(snapFormat);
        int index = static_cast<int>((ms * f.fps / 1000) % (f.fps * VideoLoop::kLoopSeconds));
        return VideoLoop::EncodeJpeg(f, label, index, content, handler->view(ms));
    });
}

SimDevice::~SimDevice() {
    // Threads come first: a session could still be delivering talk data, so the file is closed
    // only after stop().
    stop();
    vantor::LockGuard g(talkMutex_);
    if (talkFile_ != nullptr) {
        fclose(talkFile_);
    }
    talkFile_ = nullptr;
}

std::shared_ptr<const VideoLoop> SimDevice::loop(int substream) {
    return substream == 0 ? main_ : sub_;
}

std::shared_ptr<const VideoLoop> SimDevice::channelLoop(int channel) {
    if (channel >= 0 && static_cast<size_t>(channel) < channels_.size()) {
        return channels_[static_cast<size_t>(channel)];
    }
    // Reached for a channel out of range, and for every channel on a device that has no channel
    // loops.
    return main_;
}

LiveSource::Follow SimDevice::follow(const CgiAnswer& a) {
    if (a.channel >= 0 || !handler_->steerable() || loops_.content().kind != ContentKind::kScene) {
        return {};
    }
    const StreamFormat format = a.substream == 0 ? profile_.mainStream : profile_.subStream;
    const std::shared_ptr<const VideoLoop> centre = loop(a.substream);
    // Until the view's loop is encoded the stream stays on the one it shows.
    return [this, format, centre] {
        const ViewPosition v = handler_->view(SteadyMillis());
        return v == ViewPosition{} ? centre : loops_.request(format, profile_.name, v);
    };
}

bool SimDevice::start(std::string* why) {
    {
        vantor::LockGuard g(mutex_);
        if (running_) {
            return true;
        }
        running_ = true;
    }
    housekeeper_ = std::thread([this] { housekeeping(); });
    if (profile_.p2p) {
        p2p_ = std::make_unique<P2pFront>(*this);
        if (!p2p_->start()) {
            if (why) {
                *why = "the P2P transport refused the device ID";
            }
            stop();
            return false;
        }
    }
    if (profile_.httpPort >= 0) {
        http_ = std::make_unique<HttpFront>(*this);
        if (!http_->start(profile_.httpPort, profile_.host)) {
            vantor::DebugOut("devsim %s: cannot listen on %s:%d", profile_.id.c_str(),
                             profile_.host.c_str(), profile_.httpPort);
            if (why) {
                *why = http_->error();
            }
            stop();
            return false;
        }
    }
    return true;
}

void SimDevice::stop() {
    {
        vantor::LockGuard g(mutex_);
        running_ = false;
        cv_.notify_all();
    }
    // The flood and the housekeeping thread both call into the fronts, so they are ended before
    // the fronts are stopped.
    flood_.stop();
    int64_t t0 = SteadyMillis();
    if (housekeeper_.joinable()) {
        // Joined with no lock held: housekeeping() needs mutex_ after each wait and takes
        // tarpitMutex_ through setOnline(), so holding either here could block for good. For the
        // same reason stop() must not be called from that thread.
        housekeeper_.join();
    }
    int64_t t1 = SteadyMillis();
    {
        vantor::LockGuard g(tarpitMutex_);
        tarpit_.reset();
    }
    if (p2p_) {
        p2p_->stop();
    }
    int64_t t2 = SteadyMillis();
    if (http_) {
        http_->stop();
    }
    vantor::DebugOut("devsim %s: stopped (housekeeping %lld ms, p2p %lld ms, http %lld ms)",
                     profile_.id.c_str(), static_cast<long long>(t1 - t0),
                     static_cast<long long>(t2 - t1), static_cast<long long>(SteadyMillis() - t2));
}

void SimDevice::requestReboot() {
    vantor::LockGuard g(mutex_);
    // Only a flag, so a session thread can ask for a reboot that will drop its own session.
    // Requests made before the flag is picked up merge into one reboot; one made during a reboot
    // causes another afterwards.
    rebootPending_ = true;
    cv_.notify_all();
}

void SimDevice::talkReceived(const char* data, size_t n) {
    // The counters are atomic and run whether or not a file is open; the lock is only for the
    // file.
    talkBlocks_++;
    talkBytes_ += n;
    vantor::LockGuard g(talkMutex_);
    if (talkFile_ != nullptr) {
        fwrite(data, 1, n, talkFile_);
    }
}

int64_t SimDevice::addRecording(const std::string& name, int64_t frames, int channel,
                                int partition) {
    const std::shared_ptr<const VideoLoop> source =
        profile_.kind == DeviceKind::kNas ? channelLoop(channel) : main_;
    if (!source || source->frames().empty() || name.empty() ||
        name.size() > Recording::kMaxNameBytes || frames <= 0) {
        return -1;
    }
    const auto& loop = source->frames();
    const int64_t n = static_cast<int64_t>(loop.size());
    Recording r;
    r.name = name;
    for (int64_t i = 0; i < frames; ++i) {
        r.sizeBytes += static_cast<int64_t>(loop[static_cast<size_t>(i % n)].data.size() +
                                            vantor::kMediaFrameHeadBytes);
    }
    const int fps = std::max(1, source->format().fps);
    r.durationSeconds = static_cast<int>((frames + fps - 1) / fps);
    r.startSeconds = static_cast<int64_t>(std::time(nullptr)) - 3600;
    return handler_->addRecording(r, channel, partition) ? r.sizeBytes : -1;
}

bool SimDevice::setTalkFile(const std::string& path) {
    vantor::LockGuard g(talkMutex_);
    if (talkFile_ != nullptr) {
        fclose(talkFile_);
    }
    talkFile_ = nullptr;
    if (path.empty()) {
        return true;
    }
    // The old file is already closed, so after a failed open talk data is counted but not written.
    // Mode "wb" empties an existing file.
    talkFile_ = fopen(path.c_str(), "wb");
    return talkFile_ != nullptr;
}

bool SimDevice::setUnreachable(bool unreachable) {
    vantor::LockGuard g(tarpitMutex_);
    if (!unreachable) {
        tarpit_.reset();
        if (p2p_) {
            // Goes back to the state last given to setOnline(), so a device that was switched
            // offline meanwhile stays offline.
            p2p_->setOnline(online_);
        }
        return true;
    }
    if (!p2p_) {
        return false;
    }
    if (!tarpit_) {
        auto t = std::make_unique<P2pTarpit>(profile_.id);
        // The tarpit must be up before the P2P front goes silent; if it cannot start, the device
        // stays reachable as before.
        if (!t->start()) {
            return false;
        }
        tarpit_ = std::move(t);
    }
    p2p_->setOnline(false);
    return true;
}

void SimDevice::setOnline(bool online) {
    online_ = online;
    bool tarpit = false;
    {
        vantor::LockGuard g(tarpitMutex_);
        tarpit = tarpit_ != nullptr;
    }
    if (p2p_) {
        // While a tarpit stands in, going online does not bring the P2P front back;
        // setUnreachable(false) does that later from online_. HTTP follows online alone.
        p2p_->setOnline(online && !tarpit);
    }
    if (http_) {
        http_->setOnline(online);
    }
    if (!online) {
        dropSessions();
    }
}

void SimDevice::dropSessions() {
    if (p2p_) {
        p2p_->dropSessions();
    }
    if (http_) {
        http_->dropConnections();
    }
}

int SimDevice::raiseAlarm(uint32_t kind, uint16_t channel) {
    // Noted in the handler even when no client is connected to receive it.
    handler_->noteAlarm(static_cast<int>(kind));
    int n = 0;
    if (p2p_) {
        n += p2p_->sendAlarm(kind, 0, channel);
    }
    if (http_) {
        n += http_->pushNotice(TcpAlarmKind(kind));
    }
    return n;
}

void SimDevice::startAlarmFlood(int count) {
    flood_.start(count, HostileMode::kFloodPerSecond, [this] { return raiseAlarm(1, 0); });
}

int SimDevice::closeAlarmChannel() {
    return p2p_ ? p2p_->sendAlarm(0, 0x6041) : 0;
}

int SimDevice::pushStateNotice(uint8_t kind) {
    return http_ ? http_->pushNotice(kind) : 0;
}

void SimDevice::notePlayback(const std::string& name) {
    playbacks_++;
    std::lock_guard<std::mutex> g(playbackMutex_);
    lastPlayback_ = name;
}

std::string SimDevice::lastPlayback() const {
    std::lock_guard<std::mutex> g(playbackMutex_);
    return lastPlayback_;
}

int SimDevice::sessionCount() {
    return p2p_ ? p2p_->sessionCount() : 0;
}

void SimDevice::housekeeping() {
    int64_t nextAlarm =
        profile_.alarmIntervalMs > 0
            ? SteadyMillis() + std::max(profile_.alarmIntervalMs, kMinAlarmInterval_ms)
            : INT64_MAX;
    vantor::LockGuard g(mutex_);
    while (running_) {
        cv_.wait_for(g, std::chrono::milliseconds(100));
        if (!running_) {
            break;
        }
        if (rebootPending_) {
            rebootPending_ = false;
            // The lock is released for the reboot and for the alarm below, since both call into
            // the fronts, and requestReboot() and stop() need mutex_ in the meantime.
            g.unlock();
            reboots_++;
            setOnline(false);
            {
                vantor::LockGuard w(mutex_);
                // The predicate lets stop() cut the delay short, while a wake-up from another
                // requestReboot() does not.
                cv_.wait_for(w, std::chrono::milliseconds(kRebootDelay_ms),
                             [this] { return !running_; });
            }
            handler_->completeReboot();
            setOnline(true);
            g.lock();
            continue;
        }
        if (SteadyMillis() >= nextAlarm) {
            // Counted from now, not from the missed due time, so alarms held up by a reboot are
            // not made up in a burst.
            nextAlarm = SteadyMillis() + std::max(profile_.alarmIntervalMs, kMinAlarmInterval_ms);
            g.unlock();
            if (online_) {
                raiseAlarm(1);
            }
            g.lock();
        }
    }
}

}  // namespace devsim
