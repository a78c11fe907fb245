/*
 * Plays a recorded file by reading packets on its own thread and passing them to a sink at the
 * pace of their timestamps. The control methods change state under lock_ and signal wake_; the
 * thread sees the change at its next wait and does the seeking itself. controlLock_ serializes
 * open() and close() and is taken before lock_. The format context and stream indexes are set
 * before the thread starts and released after it is joined, so the thread reads them without a
 * lock.
 */
#include "FilePlayback.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/sync/ThreadName.h"

namespace tarsil {

FilePlayback::FilePlayback(uint32_t handle, FrameSink sink, Flush flush)
    : handle_(handle), sink_(std::move(sink)), flush_(std::move(flush)) {}

FilePlayback::~FilePlayback() {
    // The thread must be joined before its std::thread member is destroyed, or the program
    // terminates.
    close();
}

bool FilePlayback::open(const std::string& path) {
    // Called before controlLock_ is taken, because close() takes the same non-recursive lock.
    close();
    vantor::LockGuard control(controlLock_);
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) {
        return false;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        avformat_close_input(&format);
        return false;
    }
    int video = -1, audio = -1;
    Codec codec = Codec::H264;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (video < 0 && par->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (par->codec_id == AV_CODEC_ID_H264) {
                codec = Codec::H264;
            } else if (par->codec_id == AV_CODEC_ID_HEVC) {
                codec = Codec::H265;
            } else if (par->codec_id == AV_CODEC_ID_MJPEG) {
                codec = Codec::Mjpeg;
            } else {
                // An unsupported video stream is passed over, and a later one may still be chosen.
                // Without a usable video stream open() fails, while audio is optional and leaves
                // its index at -1.
                continue;
            }
            video = static_cast<int>(i);
        } else if (audio < 0 && par->codec_type == AVMEDIA_TYPE_AUDIO &&
                   par->codec_id == AV_CODEC_ID_PCM_ALAW && par->sample_rate > 0) {
            audio = static_cast<int>(i);
        }
    }
    if (video < 0) {
        avformat_close_input(&format);
        return false;
    }
    format_ = format;
    videoStream_ = video;
    audioStream_ = audio;
    videoCodec_ = codec;
    {
        vantor::LockGuard guard(lock_);
        state_ = Paused;
        stop_ = false;
        seekTarget_ms_ = -1;
        position_ms_ = 0;
        anchored_ = false;
        // libavformat gives microseconds, so 12500000 becomes 12500 ms. An unknown duration is
        // stored as 0, which turns off the upper limit in seek().
        duration_ms_ = format->duration > 0 ? format->duration / (AV_TIME_BASE / 1000) : 0;
    }
    thread_ = std::thread(&FilePlayback::run, this);
    return true;
}

void FilePlayback::close() {
    vantor::LockGuard control(controlLock_);
    {
        vantor::LockGuard guard(lock_);
        stop_ = true;
        wake_.notify_all();
    }
    // Must run without lock_ and before the join: the thread may be inside the sink, and needs
    // lock_ afterwards to see stop_.
    flush_();  // releases a sink waiting for room
    if (thread_.joinable()) {
        thread_.join();
    }
    if (format_) {
        avformat_close_input(&format_);
    }
    vantor::LockGuard guard(lock_);
    state_ = Closed;
    videoStream_ = audioStream_ = -1;
}

bool FilePlayback::play() {
    vantor::LockGuard guard(lock_);
    if (state_ == Closed) {
        return false;
    }
    if (state_ == Ended) {
        seekTarget_ms_ = 0;  // play again from the start
    }
    state_ = Playing;
    // Time spent paused must not count, so the clock is set anew from the next frame due.
    anchored_ = false;
    wake_.notify_all();
    return true;
}

bool FilePlayback::pause() {
    vantor::LockGuard guard(lock_);
    if (state_ != Playing) {
        return state_ == Paused;
    }
    state_ = Paused;
    wake_.notify_all();
    return true;
}

bool FilePlayback::seek(int seconds) {
    {
        vantor::LockGuard guard(lock_);
        if (state_ == Closed) {
            return false;
        }
        int64_t target = seconds < 0 ? 0 : static_cast<int64_t>(seconds) * 1000;
        // With a 12500 ms file, seek(20) becomes 12500; negative seconds become 0.
        if (duration_ms_ > 0 && target > duration_ms_) {
            target = duration_ms_;
        }
        seekTarget_ms_ = target;
        if (state_ == Ended) {
            // Leaving Ended keeps a following play() from replacing this target with 0.
            state_ = Paused;
        }
        wake_.notify_all();
    }
    flush_();
    return true;
}

bool FilePlayback::time(int64_t* position_ms, int64_t* duration_ms) {
    vantor::LockGuard guard(lock_);
    if (state_ == Closed) {
        return false;
    }
    if (position_ms) {
        *position_ms = position_ms_;
    }
    if (duration_ms) {
        *duration_ms = duration_ms_;
    }
    return true;
}

int FilePlayback::state() {
    vantor::LockGuard guard(lock_);
    return state_;
}

void FilePlayback::setEndCallback(FileEndCallback callback, void* user) {
    vantor::LockGuard guard(lock_);
    endCallback_ = callback;
    endUser_ = user;
}

// Holds a frame until its time comes, and returns false when a stop or seek makes it obsolete.
// Needs lock_ held through guard; the waits release it meanwhile. A frame caught by a pause stays
// here and is delivered after play().
bool FilePlayback::waitUntilDue(vantor::LockGuard& guard, int64_t pts_ms) {
    for (;;) {
        if (stop_ || seekTarget_ms_ >= 0) {
            return false;
        }
        if (state_ != Playing) {
            wake_.wait(guard);
            continue;
        }
        auto now = std::chrono::steady_clock::now();
        if (!anchored_) {
            // Places the clock's zero so that this frame is due now. If the first frame is at 5000
            // ms, one at 5040 ms is due 40 ms later.
            anchor_ = now - std::chrono::milliseconds(pts_ms);
            anchored_ = true;
        }
        auto due = anchor_ + std::chrono::milliseconds(pts_ms);
        if (due <= now) {
            return true;
        }
        wake_.wait_until(guard, due);
    }
}

void FilePlayback::run() {
    vantor::NameThisThread("tarsil-file");
    AVPacket* packet = av_packet_alloc();
    if (!packet) {
        return;
    }
    const AVStream* video = format_->streams[videoStream_];
    const int64_t start = video->start_time != AV_NOPTS_VALUE ? video->start_time : 0;
    for (;;) {
        {
            vantor::LockGuard guard(lock_);
            // A seek is carried out while paused too, but no packet is read until playback
            // resumes.
            wake_.wait(guard, [&] { return stop_ || seekTarget_ms_ >= 0 || state_ == Playing; });
            if (stop_) {
                break;
            }
            if (seekTarget_ms_ >= 0) {
                const int64_t target = seekTarget_ms_;
                // Cleared before the lock is released, so a seek requested during the jump is kept
                // for the next round.
                seekTarget_ms_ = -1;
                guard.unlock();
                // Converts to the stream's ticks: 2000 ms in a 1/25 time base is 50, plus the
                // stream's start. The backward flag picks a key frame at or before that point, so
                // decoding can begin there.
                const int64_t ts =
                    av_rescale_q(target, AVRational{1, 1000}, video->time_base) + start;
                av_seek_frame(format_, videoStream_, ts, AVSEEK_FLAG_BACKWARD);
                // A frame already past waitUntilDue() may have reached the sink after the flush in
                // seek(), so it is repeated here, where this thread cannot be inside the sink.
                flush_();
                guard.lock();
                position_ms_ = target;
                anchored_ = false;
                continue;
            }
        }
        int rc = av_read_frame(format_, packet);
        if (rc < 0) {
            FileEndCallback callback = nullptr;
            void* user = nullptr;
            {
                vantor::LockGuard guard(lock_);
                // A seek or stop that arrived during the read wins over the end of the file, and
                // no end is reported.
                if (seekTarget_ms_ >= 0 || stop_) {
                    continue;
                }
                state_ = Ended;
                position_ms_ = duration_ms_ > position_ms_ ? duration_ms_ : position_ms_;
                callback = endCallback_;
                user = endUser_;
            }
            if (callback) {
                // Runs on this thread with no lock held, so the callback may call play() or
                // seek(). It must not call close(), which joins this thread.
                callback(handle_, user);
            }
            continue;
        }
        const int index = packet->stream_index;
        if ((index != videoStream_ && index != audioStream_) || packet->size <= 0 ||
            static_cast<uint32_t>(packet->size) > kMaxFrameDataBytes) {
            av_packet_unref(packet);
            continue;
        }
        const AVStream* stream = format_->streams[index];
        int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE) {
            pts = 0;
        }
        const int64_t streamStart = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
        // Each stream's own start is subtracted, so both count from 0 on the shared clock.
        const int64_t pts_ms =
            av_rescale_q(pts - streamStart, stream->time_base, AVRational{1, 1000});
        MediaFrame frame;
        if (index == videoStream_) {
            frame.kind =
                (packet->flags & AV_PKT_FLAG_KEY) ? FrameKind::VideoKey : FrameKind::VideoInter;
            frame.codec = videoCodec_;
            // Every MJPEG picture decodes on its own, so it counts as key even without the packet
            // flag.
            frame.key = (packet->flags & AV_PKT_FLAG_KEY) || videoCodec_ == Codec::Mjpeg;
            frame.widthOrRate = static_cast<uint16_t>(stream->codecpar->width);
            frame.heightOrBits = static_cast<uint16_t>(stream->codecpar->height);
        } else {
            frame.kind = FrameKind::CameraAudio;
            frame.codec = Codec::G711A;
            frame.key = true;
            frame.widthOrRate = static_cast<uint16_t>(stream->codecpar->sample_rate);
            frame.rateOrChannels =
                static_cast<uint8_t>(stream->codecpar->ch_layout.nb_channels > 0
                                         ? stream->codecpar->ch_layout.nb_channels
                                         : 1);
        }
        frame.time_ms = pts_ms;
        // The payload is handed to the frame before the packet is released for the next read.
        frame.assignPayload(packet->data, static_cast<size_t>(packet->size));
        av_packet_unref(packet);
        {
            vantor::LockGuard guard(lock_);
            if (!waitUntilDue(guard, pts_ms)) {
                continue;  // stopped or seeking: drop it
            }
        }
        // The sink runs without lock_, so one that blocks does not hold up the control methods. A
        // frame it refuses does not move the position.
        if (!sink_(std::move(frame))) {
            continue;
        }
        vantor::LockGuard guard(lock_);
        // Only video moves the reported position.
        if (index == videoStream_) {
            position_ms_ = pts_ms;
        }
    }
    av_packet_free(&packet);
}

}  // namespace tarsil
