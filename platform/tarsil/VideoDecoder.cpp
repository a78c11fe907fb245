/*
 * Decodes H.264, H.265 and MJPEG frames with libavcodec and hands each picture of acceptable size
 * to a callback. decode opens the decoder itself, at the first frame and again when the codec
 * changes, so calling open beforehand is optional. The context lives on between calls because
 * later frames build on earlier ones. One packet and one picture are reused throughout, so calls
 * on one object must not overlap.
 */
#include "VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace tarsil {

VideoDecoder::VideoDecoder() : packet_(av_packet_alloc()), picture_(av_frame_alloc()) {}

VideoDecoder::~VideoDecoder() {
    close();
    av_packet_free(&packet_);
    av_frame_free(&picture_);
}

void VideoDecoder::close() {
    // Also sets context_ to null, which means "not open" everywhere else; calling it twice does no
    // harm.
    avcodec_free_context(&context_);
}

bool VideoDecoder::open(Codec codec) {
    close();
    // A codec other than H265 and Mjpeg is opened as H.264.
    AVCodecID id = codec == Codec::H265    ? AV_CODEC_ID_HEVC
                   : codec == Codec::Mjpeg ? AV_CODEC_ID_MJPEG
                                           : AV_CODEC_ID_H264;
    const AVCodec* decoder = avcodec_find_decoder(id);
    if (!decoder) {
        return false;
    }
    context_ = avcodec_alloc_context3(decoder);
    if (!context_) {
        return false;
    }
    // One thread per stream: many streams run side by side, each on its own decode thread.
    context_->thread_count = 1;
    // Limits the area to a quarter of the largest square: a picture of full width may be a quarter
    // as high. decode checks the sides separately.
    context_->max_pixels = static_cast<int64_t>(kMaxPictureSide) * kMaxPictureSide / 4;
    context_->skip_loop_filter = skipLoopFilter_ ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    if (avcodec_open2(context_, decoder, nullptr) < 0) {
        close();
        return false;
    }
    codec_ = codec;
    return true;
}

// The choice is stored as well, so that a decoder opened later starts with it.
void VideoDecoder::setSkipLoopFilter(bool skip) {
    skipLoopFilter_ = skip;
    if (context_) {
        context_->skip_loop_filter = skip ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    }
}

void VideoDecoder::flush() {
    if (context_) {
        avcodec_flush_buffers(context_);
    }
}

bool VideoDecoder::decode(const MediaFrame& frame,
                          const std::function<void(const AVFrame*)>& sink) {
    if (!context_ || codec_ != frame.codec) {
        if (!open(frame.codec)) {
            return false;
        }
    }
    // The constructor cannot report a failed allocation, so it shows up here.
    if (!packet_ || !picture_) {
        return false;
    }
    // The packet only borrows the frame's bytes; libavcodec copies what it keeps, and the pointer
    // is cleared after sending so that none is left dangling.
    packet_->data = const_cast<uint8_t*>(frame.bytes());
    packet_->size = static_cast<int>(frame.payload);
    packet_->flags = frame.key ? AV_PKT_FLAG_KEY : 0;
    packet_->pts = frame.time_ms;
    int rc = avcodec_send_packet(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (rc < 0 && rc != AVERROR(EAGAIN)) {
        return false;
    }
    // Tells whether the packet was taken, not whether a picture came out: a decoder may take
    // several packets before its first picture. After EAGAIN the waiting pictures are still
    // delivered, but the result is false.
    bool any = rc >= 0;
    for (;;) {
        rc = avcodec_receive_frame(context_, picture_);
        if (rc < 0) {
            break;
        }
        if (picture_->width > 0 && picture_->height > 0 && picture_->width <= kMaxPictureSide &&
            picture_->height <= kMaxPictureSide) {
            // The picture is released right after this call, so sink must copy or reference what
            // it wants to keep.
            sink(picture_);
        }
        av_frame_unref(picture_);
    }
    return any;
}

}  // namespace tarsil
