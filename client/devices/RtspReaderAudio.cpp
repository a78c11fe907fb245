/*
 * Decoding runs as a pipeline: open() readies a decoder for the track, decode() feeds it one
 * packet, drains the frames that come out and resamples them to 8000 Hz mono in pcm_, and handOn()
 * cuts pcm_ into A-law blocks for the sink. Samples short of a whole block stay in pcm_ for the
 * next packet, so block borders are independent of packet borders. The resampler is built from the
 * first decoded frame, not from the track's parameters.
 */
#include "RtspReaderAudio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>

namespace vantor::client {

RtspReaderAudio::~RtspReaderAudio() {
    close();
}

// The library's free functions accept null and reset the pointer, so this may run on a half-opened
// or already closed object. blocks_ is left alone and keeps counting across a reopen.
void RtspReaderAudio::close() {
    swr_free(&swr_);
    av_frame_free(&frame_);
    avcodec_free_context(&decoder_);
    in_rate_ = 0;
    pcm_.clear();
}

bool RtspReaderAudio::open(const AVCodecParameters* par, std::string* why) {
    close();
    if (par->codec_id != AV_CODEC_ID_PCM_MULAW && par->codec_id != AV_CODEC_ID_PCM_ALAW &&
        par->codec_id != AV_CODEC_ID_AAC) {
        *why = std::string("audio codec not played: ") + avcodec_get_name(par->codec_id);
        return false;
    }
    if (par->sample_rate <= 0 || par->sample_rate > 192000) {
        *why = "audio track without a usable sample rate";
        return false;
    }
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    AVCodecContext* ctx = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    // Both failures share this branch because freeing a null context does nothing.
    if (ctx == nullptr || avcodec_parameters_to_context(ctx, par) < 0) {
        avcodec_free_context(&ctx);
        *why = "audio decoder unavailable";
        return false;
    }
    if (ctx->ch_layout.nb_channels <= 0) {
        // G.711 in an SDP without a channel count is mono.
        av_channel_layout_uninit(&ctx->ch_layout);
        av_channel_layout_default(&ctx->ch_layout, 1);
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        *why = "audio decoder refused the track";
        return false;
    }
    frame_ = av_frame_alloc();
    if (frame_ == nullptr) {
        avcodec_free_context(&ctx);
        *why = "out of memory";
        return false;
    }
    // Set last, so isOpen() turns true only after every step has succeeded; the failure paths
    // above free the local ctx themselves.
    decoder_ = ctx;
    return true;
}

bool RtspReaderAudio::decode(const AVPacket* packet, const BlockSink& sink) {
    if (decoder_ == nullptr) {
        return false;
    }
    if (avcodec_send_packet(decoder_, packet) < 0) {
        return false;
    }
    // False means that something in the packet was lost, not that nothing went out: blocks from
    // its good frames may already have reached the sink.
    bool ok = true;
    for (;;) {
        const int r = avcodec_receive_frame(decoder_, frame_);
        if (r < 0) {
            // EAGAIN is the normal end: the decoder has given all it has and wants another packet.
            // Draining to this point leaves it ready to accept the next send.
            ok = r == AVERROR(EAGAIN) || r == AVERROR_EOF;
            break;
        }
        if (frame_->nb_samples <= 0 || frame_->nb_samples > kMaxPacketSamples ||
            frame_->sample_rate <= 0 || frame_->ch_layout.nb_channels <= 0) {
            av_frame_unref(frame_);
            ok = false;
            continue;
        }
        // The resampler follows the decoded format: an AAC track may change it mid-stream.
        if (swr_ == nullptr || frame_->sample_rate != in_rate_) {
            swr_free(&swr_);
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&swr_, &mono, AV_SAMPLE_FMT_S16, kRate, &frame_->ch_layout,
                                    static_cast<AVSampleFormat>(frame_->format),
                                    frame_->sample_rate, 0, nullptr) < 0 ||
                swr_init(swr_) < 0) {
                swr_free(&swr_);
                av_frame_unref(frame_);
                return false;
            }
            in_rate_ = frame_->sample_rate;
        }
        // An upper bound that includes samples the resampler still holds from earlier frames; the
        // real count is got, so only that many are appended to pcm_.
        const int room = swr_get_out_samples(swr_, frame_->nb_samples);
        if (room <= 0) {
            av_frame_unref(frame_);
            continue;
        }
        out_.resize(static_cast<size_t>(room));
        uint8_t* out = reinterpret_cast<uint8_t*>(out_.data());
        const int got =
            swr_convert(swr_, &out, room, const_cast<const uint8_t**>(frame_->extended_data),
                        frame_->nb_samples);
        av_frame_unref(frame_);
        if (got < 0) {
            ok = false;
            continue;
        }
        pcm_.insert(pcm_.end(), out_.begin(), out_.begin() + got);
        handOn(sink);
    }
    return ok;
}

// Takes whole blocks from the front of pcm_ and erases them together after the loop, so the
// remainder moves once. With 160-sample G.711 packets at 8000 Hz, for example, every second packet
// completes a block of 320.
void RtspReaderAudio::handOn(const BlockSink& sink) {
    size_t at = 0;
    block_.resize(kBlockSamples);
    while (pcm_.size() - at >= kBlockSamples) {
        for (size_t i = 0; i < kBlockSamples; ++i) {
            block_[i] = ALaw(pcm_[at + i]);
        }
        at += kBlockSamples;
        ++blocks_;
        sink(block_.data(), block_.size());
    }
    pcm_.erase(pcm_.begin(), pcm_.begin() + static_cast<std::ptrdiff_t>(at));
}

uint8_t RtspReaderAudio::ALaw(int16_t sample) {
    // ITU-T G.711 A-law: sign, three exponent bits, four mantissa bits; even bits inverted.
    int v = sample;
    uint8_t sign = 0x80;
    if (v < 0) {
        sign = 0;
        // Subtracting one maps -1 to 0 and -32768 to 32767, so the magnitude fits the same range
        // as for positive samples.
        v = -v - 1;
    }
    v >>= 3;  // 13-bit magnitude
    uint8_t code;
    if (v < 32) {
        code = static_cast<uint8_t>(v >> 1);
    } else {
        int exponent = 1;
        // Halves the value until it lies in 32..63, counting the segment. Sample 1000 gives 125
        // after the shift by 3, then 62 with exponent 2; the code is 0x2F, with the sign 0xAF, and
        // 0xFA after the XOR.
        while (v >= 64 && exponent < 7) {
            v >>= 1;
            ++exponent;
        }
        code = static_cast<uint8_t>((exponent << 4) | ((v >> 1) & 0x0F));
    }
    return static_cast<uint8_t>((sign | code) ^ 0x55);
}

}  // namespace vantor::client
