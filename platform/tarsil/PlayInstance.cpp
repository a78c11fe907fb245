#include "PlayInstance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BmpWriter.h"
#include "DecodeQuality.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace tarsil {

namespace {

// Goes row by row because source rows may be padded: with width 704 and srcStride 768 the last 64
// bytes of a row are skipped.
void copyRows(uint8_t* dst, int dstStride, const uint8_t* src, int srcStride, int width,
              int height) {
    for (int row = 0; row < height; ++row) {
        std::memcpy(dst + static_cast<size_t>(row) * dstStride,
                    src + static_cast<size_t>(row) * srcStride, width);
    }
}

bool is420(int format) {
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
}

}  // namespace

PlayInstance::PlayInstance(uint32_t handle)
    : handle_(handle),
      allowReduced_(!DecodeQuality::fullDecodeAsked(std::getenv("VANTOR_FULL_DECODE"))),
      file_(
          handle, [this](MediaFrame&& f) { return queue_.pushWait(std::move(f)); },
          [this] { flushForSeek(); }) {
    last_ = av_frame_alloc();
}

void PlayInstance::shutdown() {
    // Set before stopPlay() takes controlLock_: a startPlay() racing with this either sees the
    // flag and refuses, or has finished and its thread is stopped below.
    shutDown_ = true;
    file_.close();
    recorder_.stop();
    stopPlay();
    sound_.close();
}

PlayInstance::~PlayInstance() {
    shutdown();
    vantor::LockGuard guard(presentLock_);
    av_frame_free(&last_);
    sws_freeContext(converter_);
}

bool PlayInstance::setWindow(unsigned long window) {
    vantor::LockGuard guard(presentLock_);
    view_.setWindow(window);
    // The last picture shows in the new window at once and stays until the next.
    redrawLastLocked();
    return true;
}

bool PlayInstance::setZoom(double x, double y, double w, double h) {
    lumeno::ZoomView::Rect r;
    if (std::isfinite(x) && std::isfinite(y) && std::isfinite(w) && std::isfinite(h) && w > 0 &&
        h > 0 && w < 1 && h < 1) {
        r.w = w;
        r.h = h;
        r.x = std::clamp(x, 0.0, 1.0 - w);
        r.y = std::clamp(y, 0.0, 1.0 - h);
    }
    vantor::LockGuard guard(presentLock_);
    view_.setZoom(r);
    // Zooming in can make a reduced pane's pixels larger than four decoded ones: look again at
    // the next frame.
    qualityCheckDue_ = true;
    // A paused or still picture shows the new part at once, not at the next frame.
    redrawLastLocked();
    return true;
}

void PlayInstance::redrawLastLocked() {
    if (view_.window() && last_ && last_->width > 1 && last_->height > 1) {
        const int w = last_->width & ~1;
        const int h = last_->height & ~1;
        if (pack(last_, w, h)) {
            const size_t luma = static_cast<size_t>(w) * h;
            osd_.draw(packed_.data(), packed_.data() + luma, packed_.data() + luma + luma / 4, w,
                      h);
            view_.show(packed_.data(), packed_.data() + luma, packed_.data() + luma + luma / 4, w,
                       h);
        }
    }
}

bool PlayInstance::startPlay() {
    vantor::LockGuard guard(controlLock_);
    if (shutDown_) {
        return false;
    }
    if (playing_) {
        return true;
    }
    queue_.reopen();
    // Set before the thread starts, because decodeLoop() ends as soon as it reads false.
    playing_ = true;
    try {
        decodeThread_ = std::thread(&PlayInstance::decodeLoop, this);
    } catch (const std::system_error&) {
        playing_ = false;
        return false;
    }
    return true;
}

void PlayInstance::stopPlay() {
    vantor::LockGuard guard(controlLock_);
    // The flag and the closed queue end the loop before the join. Clearing afterwards drops what
    // it left, and the flush, done at the next start, keeps old reference pictures out of the new
    // stream.
    playing_ = false;
    queue_.close();
    if (decodeThread_.joinable()) {
        decodeThread_.join();
    }
    queue_.clear();
    flushDecoder_ = true;
}

void PlayInstance::flushForSeek() {
    queue_.clear();
    flushDecoder_ = true;
}

bool PlayInstance::inputNetFrame(const uint8_t* data, size_t length) {
    MediaFrame frame;
    if (MediaFrame::parse(data, length, frame) != ParseResult::Ok) {
        ++refused_;
        return false;
    }
    bool taken = false;
    // Recorded before the push, which moves the frame away. A frame that only the recorder takes
    // returns true but still counts as refused while playing_ is false.
    if (recorder_.recording()) {
        recorder_.feed(frame);
        taken = true;
    }
    if (!playing_) {
        ++refused_;
    } else if (queue_.push(std::move(frame))) {  // the queue counts what it drops
        taken = true;
        ++accepted_;
        bytes_.fetch_add(length, std::memory_order_relaxed);
    }
    return taken;
}

void PlayInstance::decodeLoop() {
    vantor::NameThisThread("tarsil-decode");
    MediaFrame frame;
    hidden_ = false;
    while (playing_) {
        if (flushDecoder_.exchange(false)) {
            decoder_.flush();
            kept_.clear();  // from before a seek or a stop
            keptBytes_ = 0;
            vantor::LockGuard guard(gopLock_);
            gop_.clear();
            gopBytes_ = 0;
        }
        if (hidden_) {
            pollHidden();
            continue;
        }
        if (!queue_.pop(frame, kPopWait_ms)) {
            continue;
        }
        if (frame.isVideo()) {
            decodeVideo(frame);
            followQuality(std::move(frame));
        } else if (sound_.isOpen()) {
            sound_.play(frame.bytes(), frame.payload, frame.widthOrRate,
                        frame.rateOrChannels ? frame.rateOrChannels : 1);
        }
    }
}

void PlayInstance::decodeVideo(const MediaFrame& frame) {
    const auto start = std::chrono::steady_clock::now();
    decoder_.decode(frame, [this](const AVFrame* picture) { present(picture); });
    countDecode(start, 1);
    if (!hidden_) {
        vantor::LockGuard guard(presentLock_);
        hidden_ = !view_.seen();
    }
    if (hidden_) {
        // Frames after this one need it as a reference: keep from the next key frame on.
        kept_.clear();
        keptBytes_ = 0;
    }
}

void PlayInstance::pollHidden() {
    // Nothing is drawn: look now and then instead of waking for every frame. Sound, when it
    // plays, is fed often enough for its buffer.
    if (queue_.waitClosed(sound_.isOpen() ? kHiddenSoundCheck_ms : kHiddenCheck_ms)) {
        return;  // stopping
    }
    bool seen = false;
    {
        vantor::LockGuard guard(presentLock_);
        seen = view_.seen();
    }
    if (seen) {
        hidden_ = false;
        decodeKept();
        return;  // the frames still queued are newer: the ordinary loop decodes them
    }
    MediaFrame frame;
    while (queue_.pop(frame, 0)) {
        if (frame.isVideo()) {
            keepHidden(std::move(frame));
        } else if (sound_.isOpen()) {
            sound_.play(frame.bytes(), frame.payload, frame.widthOrRate,
                        frame.rateOrChannels ? frame.rateOrChannels : 1);
        }
    }
}

void PlayInstance::decodeKept() {
    if (kept_.empty()) {
        return;  // nothing since the last key frame: the next one brings the picture
    }
    // The decoder saw none of the frames since it was hidden: start again at the kept key
    // frame, and show only the newest picture (the others would flash by).
    decoder_.flush();
    const auto start = std::chrono::steady_clock::now();
    const size_t last = kept_.size() - 1;
    for (size_t i = 0; i <= last; ++i) {
        if (i == last) {
            decoder_.decode(kept_[i], [this](const AVFrame* picture) { present(picture); });
        } else {
            decoder_.decode(kept_[i], [](const AVFrame*) {});
        }
    }
    countDecode(start, kept_.size());
    kept_.clear();
    keptBytes_ = 0;
}

void PlayInstance::keepForFullDecode(MediaFrame&& frame) {
    vantor::LockGuard guard(gopLock_);
    // A very long group: until the next key frame a snapshot is of the picture shown.
    keepGroup(gop_, gopBytes_, std::move(frame));
}

void PlayInstance::followQuality(MediaFrame&& frame) {
    const bool key = frame.key;
    if (reduced_) {
        keepForFullDecode(std::move(frame));
    }
    if (!key && ++sinceQualityCheck_ < kQualityCheckFrames && !qualityCheckDue_.exchange(false)) {
        return;
    }
    sinceQualityCheck_ = 0;
    int areaW = 0, areaH = 0, pictureW = 0, pictureH = 0;
    double zoomW = 1, zoomH = 1;
    bool known = false;
    {
        vantor::LockGuard guard(presentLock_);
        known = view_.area(&areaW, &areaH);
        if (last_) {
            pictureW = last_->width;
            pictureH = last_->height;
        }
        zoomW = view_.zoom().w;
        zoomH = view_.zoom().h;
    }
    const bool want = known && DecodeQuality::reduced(!allowReduced_, pictureW, pictureH, zoomW,
                                                      zoomH, areaW, areaH);
    if (want == reduced_ || (want && !key)) {
        return;  // reduced decoding starts at a key frame, which is then kept first
    }
    reduced_ = want;
    reducedActive_ = want;
    decoder_.setSkipLoopFilter(want);
    if (want) {
        keepForFullDecode(std::move(frame));
        return;
    }
    // Grown (maximised, full screen): the group decoded again in full, the newest picture
    // shown, instead of a softer picture until the next key frame.
    std::vector<MediaFrame> again;
    {
        vantor::LockGuard guard(gopLock_);
        again.swap(gop_);
        gopBytes_ = 0;
    }
    if (again.empty()) {
        return;
    }
    std::swap(kept_, again);
    keptBytes_ = 0;
    decodeKept();
}

void PlayInstance::keepHidden(MediaFrame&& frame) {
    keepGroup(kept_, keptBytes_, std::move(frame));
}

void PlayInstance::keepGroup(std::vector<MediaFrame>& group, size_t& bytes, MediaFrame&& frame) {
    if (frame.key) {
        group.clear();
        bytes = 0;
    } else if (group.empty()) {
        return;  // no key frame to start from: useless until the next one
    }
    if (group.size() >= kHiddenKeepFrames || bytes + frame.payload > kHiddenKeepBytes) {
        // A very long group of pictures: give up on it and wait for the next key frame.
        group.clear();
        bytes = 0;
        return;
    }
    bytes += frame.payload;
    group.push_back(std::move(frame));
}

void PlayInstance::countDecode(std::chrono::steady_clock::time_point start, size_t frames) {
    const auto spent = std::chrono::steady_clock::now() - start;
    decodeMicros_.fetch_add(
        static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(spent).count()),
        std::memory_order_relaxed);
    decoded_.fetch_add(frames, std::memory_order_relaxed);
}

bool PlayInstance::pack(const AVFrame* picture, int width, int height) {
    const size_t luma = static_cast<size_t>(width) * height;
    // Width and height are even here, so a chroma plane is exactly a quarter of luma: 704x576
    // gives 405504 + 2 * 101376 = 608256 bytes.
    packed_.resize(luma + 2 * (luma / 4));
    uint8_t* y = packed_.data();
    uint8_t* u = y + luma;
    uint8_t* v = u + luma / 4;
    if (is420(picture->format)) {
        copyRows(y, width, picture->data[0], picture->linesize[0], width, height);
        copyRows(u, width / 2, picture->data[1], picture->linesize[1], width / 2, height / 2);
        copyRows(v, width / 2, picture->data[2], picture->linesize[2], width / 2, height / 2);
        return true;
    }
    // Keyed by ourselves: libswscale's cached-context check rebuilds after its own flag changes.
    if (!converter_ || converterKey_[0] != width || converterKey_[1] != height ||
        converterKey_[2] != picture->format) {
        sws_freeContext(converter_);
        converter_ = sws_getContext(width, height, static_cast<AVPixelFormat>(picture->format),
                                    width, height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr,
                                    nullptr, nullptr);
        converterKey_[0] = width;
        converterKey_[1] = height;
        converterKey_[2] = picture->format;
    }
    if (!converter_) {
        return false;
    }
    uint8_t* dst[4] = {y, u, v, nullptr};
    int dstStride[4] = {width, width / 2, width / 2, 0};
    sws_scale(converter_, picture->data, picture->linesize, 0, height, dst, dstStride);
    return true;
}

void PlayInstance::present(const AVFrame* picture) {
    // Odd sizes lose their last column or row: the display takes chroma as (w/2) x (h/2).
    const int w = picture->width & ~1;
    const int h = picture->height & ~1;
    if (w < 2 || h < 2) {
        return;
    }
    recorder_.setPictureSize(picture->width, picture->height);
    vantor::LockGuard guard(presentLock_);
    // If taking the new reference fails, last_ stays empty with width 0, and setWindow() and
    // capturePicture() then find no picture.
    av_frame_unref(last_);
    if (av_frame_ref(last_, picture) < 0) {
        return;
    }
    if (view_.window() == 0) {
        ++shown_;
        return;
    }
    // The view takes no strides, so the rows must be packed already. With an overlay the text goes
    // into the packed_ copy, so last_, which shares the picture's buffers, stays without it.
    const bool direct = is420(picture->format) && !osd_.active() && picture->linesize[0] == w &&
                        picture->linesize[1] == w / 2 && picture->linesize[2] == w / 2;
    if (direct) {
        view_.show(picture->data[0], picture->data[1], picture->data[2], w, h);
    } else {
        if (!pack(picture, w, h)) {
            return;
        }
        const size_t luma = static_cast<size_t>(w) * h;
        uint8_t* y = packed_.data();
        osd_.draw(y, y + luma, y + luma + luma / 4, w, h);
        view_.show(y, y + luma, y + luma + luma / 4, w, h);
    }
    ++shown_;
}

bool PlayInstance::capturePicture(const char* path) {
    AVFrame* copy = av_frame_alloc();
    if (!copy) {
        return false;
    }
    if (reducedActive_) {
        // The picture shown was decoded for a small pane: decode its group in full here.
        std::vector<MediaFrame> group;
        {
            vantor::LockGuard guard(gopLock_);
            group.reserve(gop_.size());
            for (const MediaFrame& f : gop_) {
                group.push_back(f.clone());
            }
        }
        VideoDecoder full;
        for (const MediaFrame& f : group) {
            full.decode(f, [&](const AVFrame* picture) {
                av_frame_unref(copy);
                if (av_frame_ref(copy, picture) < 0) {
                    av_frame_unref(copy);
                }
            });
        }
        if (copy->width > 0) {
            bool ok = BmpWriter::write(copy, path);
            av_frame_free(&copy);
            return ok;
        }
    }
    {
        vantor::LockGuard guard(presentLock_);
        if (!last_ || last_->width <= 0 || av_frame_ref(copy, last_) < 0) {
            av_frame_free(&copy);
            return false;
        }
    }
    bool ok = BmpWriter::write(copy, path);
    av_frame_free(&copy);
    return ok;
}

void PlayInstance::setOsd(const OsdTextItem& item) {
    vantor::LockGuard guard(presentLock_);
    osd_.set(item);
}

void PlayInstance::removeOsd() {
    vantor::LockGuard guard(presentLock_);
    osd_.clear();
}

// Each counter is read by itself, so the values may be a frame apart while playing. framesDropped
// joins the frames refused here with those the queue dropped.
void PlayInstance::stats(TarsilStats& out) {
    out.framesAccepted = accepted_;
    out.framesDropped = refused_ + queue_.dropped();
    out.picturesShown = shown_;
    out.bytesAccepted = bytes_;
    out.framesDecoded = decoded_;
    out.decodeMicros = decodeMicros_;
    out.framesQueued = static_cast<uint32_t>(queue_.size());
    out.reserved = 0;
}

}  // namespace tarsil
