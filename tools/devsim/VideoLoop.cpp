/*
 * Paints a short clip frame by frame, encodes it with libavcodec and keeps finished clips in a
 * cache that several threads may ask. PaintFrame fills a frame, the encoder turns it into packets,
 * and Drain copies those into the loop or the JPEG string. The cache encodes in two ways: get does
 * it on the caller's thread with the lock held, while request only queues a key for the worker
 * thread in work. Clips are handed out as shared pointers to const, so dropping one from the cache
 * leaves its holders untouched.
 */
#include "VideoLoop.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include "PatternPainter.h"
#include "ScenePainter.h"
#include "platform/sync/LockGuard.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"

namespace devsim {

namespace {

// The FFmpeg free functions take the address of the pointer and null it; here that is only the
// deleter's own copy. With these deleters every early return in Encode and EncodeJpeg releases
// what was allocated so far.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// One still background per picture size, shared by the loops and the snapshots of a run
// (building it costs far more than painting a frame over it).
std::shared_ptr<const ScenePainter> SceneFor(int width, int height) {
    static vantor::CriticalLock mutex;
    static std::map<std::pair<int, int>, std::shared_ptr<const ScenePainter>> painters;
    // Held while the painter is built, so two threads asking for the same size build it once and
    // the second waits. Entries stay until the process ends, one per picture size.
    vantor::LockGuard g(mutex);
    // operator[] inserts an empty pointer for a new size, which the test below then fills.
    auto& p = painters[{width, height}];
    if (!p) {
        p = std::make_shared<const ScenePainter>(width, height);
    }
    return p;
}

void PaintFrame(AVFrame* f, const StreamFormat& fmt, const std::string& label, int index,
                const VideoContent& content, ViewPosition view) {
    YuvPicture pic;
    pic.width = fmt.width;
    pic.height = fmt.height;
    pic.y = f->data[0];
    pic.u = f->data[1];
    pic.v = f->data[2];
    // The rows of an FFmpeg frame can be padded for alignment, so the painter has to step by the
    // stride and not by the width.
    pic.yStride = f->linesize[0];
    pic.uvStride = f->linesize[1];
    char line2[64], line3[64];
    std::snprintf(line2, sizeof line2, "%dX%d %dFPS", fmt.width, fmt.height, fmt.fps);
    // Frame 37 at 25 fps gives 1480 ms, shown as "T+01.48": whole seconds, then hundredths.
    int ms = index * 1000 / std::max(1, fmt.fps);
    std::snprintf(line3, sizeof line3, "T+%02d.%02d", ms / 1000, (ms % 1000) / 10);
    if (content.kind == ContentKind::kScene) {
        // The third argument is the length of the loop in frames, 50 at 25 fps. Only the scene
        // receives the view.
        SceneFor(fmt.width, fmt.height)
            ->Paint(pic, index, fmt.fps * VideoLoop::kLoopSeconds, label, line2, line3, view);
    } else {
        PatternPainter::Paint(pic, index, label, line2, line3);
    }
}

// Drains every packet the encoder has ready into `out` (when given).
bool Drain(AVCodecContext* c, AVPacket* pkt, std::vector<VideoLoop::Frame>* out,
           std::string* jpeg) {
    for (;;) {
        int rc = avcodec_receive_packet(c, pkt);
        // Both codes are a normal end: EAGAIN means the encoder wants another frame first, EOF
        // means it has been flushed and is empty.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            return false;
        }
        // The bytes are copied because the packet's buffer is released by the unref below.
        if (out != nullptr) {
            VideoLoop::Frame f;
            f.key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            f.data.assign(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
            out->push_back(std::move(f));
        }
        if (jpeg != nullptr) {
            // assign replaces earlier content, so with several packets the last would remain;
            // EncodeJpeg sends a single picture.
            jpeg->assign(reinterpret_cast<const char*>(pkt->data), static_cast<size_t>(pkt->size));
        }
        av_packet_unref(pkt);
    }
}

}  // namespace

// Brings a requested format into the supported range; the codec choice passes through unchanged.
// Clearing the lowest bit after the clamp cannot leave the range, because 64, 1920 and 1080 are
// even: a width of 101 becomes 100, one of 5000 becomes 1920.
StreamFormat VideoLoop::Clamp(StreamFormat f) {
    // Even sizes keep the 4:2:0 planes whole.
    f.width = std::clamp(f.width, 64, kMaxWidth) & ~1;
    f.height = std::clamp(f.height, 64, kMaxHeight) & ~1;
    // At least 1, since the rate is a divisor in the encoder's time base.
    f.fps = std::clamp(f.fps, 1, kMaxFps);
    return f;
}

int64_t VideoLoop::bytesPerSecond() const {
    int64_t total = 0;
    for (const auto& f : frames_) {
        total += static_cast<int64_t>(f.data.size() + vantor::kMediaFrameHeadBytes);
    }
    // Scales the size of the whole loop to one second: 50 frames of 100000 bytes in total at 25
    // fps give 50000. An empty loop yields 0 instead of a division by zero.
    return frames_.empty() ? 0 : total * format_.fps / static_cast<int64_t>(frames_.size());
}

std::shared_ptr<const VideoLoop> VideoLoop::Encode(StreamFormat format, const std::string& label,
                                                   const VideoContent& content, ViewPosition view) {
    // This level is global to the process, not to this encoder.
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are noise in a simulator log
    format = Clamp(format);
    // Asks for the x264 or x265 wrapper by name first, because the preset, tune and x265 options
    // set below are theirs. Otherwise any encoder of the same standard will do; the results of
    // av_opt_set are not checked, so one without these options runs on its defaults.
    const AVCodec* codec = avcodec_find_encoder_by_name(format.h265 ? "libx265" : "libx264");
    if (codec == nullptr) {
        codec = avcodec_find_encoder(format.h265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264);
    }
    if (codec == nullptr) {
        vantor::DebugOut("devsim: no %s encoder available", format.h265 ? "H.265" : "H.264");
        return nullptr;
    }
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c) {
        return nullptr;
    }
    int frames = format.fps * kLoopSeconds;
    c->width = format.width;
    c->height = format.height;
    // One tick per frame, so the frame index can serve directly as the time stamp.
    c->time_base = AVRational{1, format.fps};
    c->framerate = AVRational{format.fps, 1};
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // The key frame interval equals the loop length (50 at 25 fps), and the minimum interval is
    // set to the same value so that a change in the picture does not bring in another key frame.
    c->gop_size = frames;
    c->keyint_min = frames;
    // Without B-frames the packets come out in display order and no frame refers to a later one.
    c->max_b_frames = 0;
    c->bit_rate = content.BitRate(format);
    if (content.kind == ContentKind::kScene) {
        // A camera's encoder holds its rate: cap it over a one-second buffer.
        c->rc_max_rate = c->bit_rate;
        // The buffer size is an int while the rate has 64 bits, hence the cap before the cast.
        c->rc_buffer_size = static_cast<int>(std::min<int64_t>(c->bit_rate, INT32_MAX));
    }
    c->thread_count = 1;
    // The scene is encoded as a camera would (CABAC, deblocking), so decoding it costs what a
    // camera's stream costs; the test picture keeps the cheapest settings.
    av_opt_set(c->priv_data, "preset",
               content.kind == ContentKind::kScene ? "superfast" : "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (format.h265) {
        // Parameter sets in front of the key frame, as a camera sends them (a client that joins
        // at the loop's start decodes it alone), no B-frames, and no console statistics.
        av_opt_set(c->priv_data, "x265-params", "repeat-headers=1:bframes=0:log-level=error", 0);
    }
    // Opening fixes the configuration, so every field and option above must be set before this
    // call.
    if (avcodec_open2(c.get(), codec, nullptr) < 0) {
        return nullptr;
    }

    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) {
        return nullptr;
    }
    // av_frame_get_buffer works out the planes from format, width and height, so these come first.
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return nullptr;
    }

    auto loop = std::make_shared<VideoLoop>();
    loop->format_ = format;
    for (int i = 0; i < frames; ++i) {
        // The encoder may still hold a reference to the picture sent last. This call gives the
        // frame a buffer of its own in that case, so painting cannot change a picture in use; the
        // plane pointers may move, which is why PaintFrame reads them anew each time.
        if (av_frame_make_writable(frame.get()) < 0) {
            return nullptr;
        }
        PaintFrame(frame.get(), format, label, i, content, view);
        frame->pts = i;
        if (avcodec_send_frame(c.get(), frame.get()) < 0) {
            return nullptr;
        }
        // Emptied after each frame, because an encoder with a full output refuses the next one
        // with EAGAIN, which the check above treats as a failure.
        if (!Drain(c.get(), pkt.get(), &loop->frames_, nullptr)) {
            return nullptr;
        }
    }
    // A null frame tells the encoder that no more input follows; Drain then collects what it still
    // holds, up to EOF.
    avcodec_send_frame(c.get(), nullptr);
    if (!Drain(c.get(), pkt.get(), &loop->frames_, nullptr)) {
        return nullptr;
    }
    // A loop that does not open with a key frame could not be decoded from its start, so it is
    // refused.
    if (loop->frames_.empty() || !loop->frames_.front().key) {
        return nullptr;
    }
    return loop;
}

// Paints and encodes one picture with a fresh encoder, independent of any cached loop. frameIndex
// is used as given: 30 at 25 fps is stamped "T+01.20".
std::string VideoLoop::EncodeJpeg(StreamFormat format, const std::string& label, int frameIndex,
                                  const VideoContent& content, ViewPosition view) {
    format = Clamp(format);
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) {
        return {};
    }
    CodecContextPtr c(avcodec_alloc_context3(codec));
    if (!c) {
        return {};
    }
    c->width = format.width;
    c->height = format.height;
    // An encoder needs a valid time base, but with a single picture its value has no effect on the
    // result.
    c->time_base = AVRational{1, 25};
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->thread_count = 1;
    // Selects constant quality instead of a bit rate. The quality is given in lambda units, so
    // quantiser 4 is multiplied by FF_QP2LAMBDA, and it is copied to the frame below because it
    // applies per picture.
    c->flags |= AV_CODEC_FLAG_QSCALE;
    c->global_quality = FF_QP2LAMBDA * 4;
    if (avcodec_open2(c.get(), codec, nullptr) < 0) {
        return {};
    }
    FramePtr frame(av_frame_alloc());
    PacketPtr pkt(av_packet_alloc());
    if (!frame || !pkt) {
        return {};
    }
    frame->format = c->pix_fmt;
    frame->width = c->width;
    frame->height = c->height;
    frame->quality = c->global_quality;
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
        return {};
    }
    PaintFrame(frame.get(), format, label, frameIndex, content, view);
    frame->pts = 0;
    std::string jpeg;
    if (avcodec_send_frame(c.get(), frame.get()) < 0) {
        return {};
    }
    avcodec_send_frame(c.get(), nullptr);
    if (!Drain(c.get(), pkt.get(), nullptr, &jpeg)) {
        return {};
    }
    return jpeg;
}

std::shared_ptr<const VideoLoop> VideoLoopCache::get(StreamFormat format,
                                                     const std::string& label) {
    // Clamped before the key is built, so requests for 641x360 and 640x360 share one loop.
    format = VideoLoop::Clamp(format);
    vantor::LockGuard g(mutex_);
    // The content is not part of the key; setContent empties the cache instead. The two zeros are
    // the pan and tilt under which centre loops are filed.
    Key key{format.width, format.height, format.fps, label, 0, 0, format.h265};
    auto it = loops_.find(key);
    if (it != loops_.end()) {
        return it->second;
    }
    auto loop = VideoLoop::Encode(format, label, content_);
    // A failure is not remembered, so the next call tries to encode again.
    if (loop) {
        loops_.emplace(key, loop);
    }
    return loop;
}

std::shared_ptr<const VideoLoop> VideoLoopCache::request(StreamFormat format,
                                                         const std::string& label,
                                                         ViewPosition view) {
    // Handed over before the lock is taken, since get locks the same mutex itself.
    if (view == ViewPosition{}) {
        return get(format, label);
    }
    format = VideoLoop::Clamp(format);
    vantor::LockGuard g(mutex_);
    Key key{format.width, format.height, format.fps, label, view.pan, view.tilt, format.h265};
    auto it = loops_.find(key);
    if (it != loops_.end()) {
        return it->second;
    }
    // A key that is already waiting is not queued twice. With four waiting, a fifth pushes out the
    // oldest.
    if (std::find(pending_.begin(), pending_.end(), key) == pending_.end()) {
        if (pending_.size() >= kMaxPending) {
            pending_.pop_front();
        }
        pending_.push_back(key);
        // The worker starts with the first steered view. It takes the mutex first, so it cannot
        // look at the queue before this call has returned.
        if (!worker_.joinable()) {
            worker_ = std::thread([this] { work(); });
        }
        cv_.notify_one();
    }
    return nullptr;
}

// Worker loop: waits for a key, encodes it without the lock, then files the result. The mutex is
// held everywhere except inside wait and around Encode.
void VideoLoopCache::work() {
    vantor::LockGuard g(mutex_);
    for (;;) {
        // Tested in a loop because a wait may wake without a notification.
        while (!stopping_ && pending_.empty()) {
            cv_.wait(g);
        }
        if (stopping_) {
            return;
        }
        Key key = pending_.front();
        pending_.pop_front();
        // Copied under the lock, since setContent may write content_ while Encode runs.
        const VideoContent content = content_;
        g.unlock();
        // Rebuilds the arguments from the key: 0 to 2 are width, height and rate, 3 the label, 4
        // and 5 pan and tilt, 6 the codec flag.
        auto loop = VideoLoop::Encode(
            {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<6>(key)},
            std::get<3>(key), content, {std::get<4>(key), std::get<5>(key)});
        g.lock();
        // Nothing is stored after a failure, so a later request can queue the view again. When
        // stopping, the head of the loop returns.
        if (!loop || stopping_) {
            continue;
        }
        // emplace refuses a key that is already present, as when a view was requested again while
        // it was being encoded. Only a real insertion enters viewOrder_, so no key is listed there
        // twice.
        if (loops_.emplace(key, loop).second) {
            viewOrder_.push_back(key);
            // The 49th view evicts the one stored first, however recently it was asked for. Centre
            // loops are not in viewOrder_ and are never evicted here.
            if (viewOrder_.size() > kMaxViewLoops) {
                loops_.erase(viewOrder_.front());
                viewOrder_.pop_front();
            }
        }
    }
}

// The lock is released before the join, because the worker needs it to finish. An encoding in
// progress runs to its end first and its result is dropped.
VideoLoopCache::~VideoLoopCache() {
    {
        vantor::LockGuard g(mutex_);
        stopping_ = true;
        cv_.notify_all();
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

// loops_ and viewOrder_ are cleared together, since viewOrder_ must name only views that are in
// the map. Devices keep the loops they already hold.
void VideoLoopCache::setContent(const VideoContent& content) {
    vantor::LockGuard g(mutex_);
    content_ = content;
    loops_.clear();
    viewOrder_.clear();
    pending_.clear();
}

VideoContent VideoLoopCache::content() const {
    vantor::LockGuard g(mutex_);
    return content_;
}

// Counts centre loops and steered views alike; waiting requests are not included.
size_t VideoLoopCache::size() const {
    vantor::LockGuard g(mutex_);
    return loops_.size();
}

}  // namespace devsim
