/*
 * Pulls an RTSP source through libavformat on its own thread and hands H.264 or H.265 pictures and
 * A-law sound to the frame sink, each as one buffer of media head plus data. run makes a second
 * pass through runOnce when UDP brought no picture, this time over TCP, and reports why the source
 * ended unless a stop was asked for. stop_ and deadline_ms_ are shared with Interrupt, which
 * libavformat polls while it blocks, so a fresh deadline must be set before each blocking step.
 */
#include "RtspReader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "RtspReaderAudio.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"

namespace vantor::client {

namespace {

// An access unit bigger than this is not a camera's picture: the source is dropped.
constexpr int kMaxFrameBytes = 8 * 1024 * 1024;

// Monotonic time, so that a change of the system clock neither cuts a deadline short nor stretches
// it.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Accepts the four-byte and the three-byte start code. The length is tested before the bytes, so
// an empty or shorter buffer is never read and gives false.
bool IsAnnexB(const uint8_t* p, int n) {
    return (n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) ||
           (n >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1);
}

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Keeps the unreserved URL characters and writes other bytes as % and two hex digits: "p@s:1"
// becomes "p%40s%3A1". The loop variable is unsigned so that bytes above 127 still give a table
// index from 0 to 15.
std::string PercentEncode(std::string_view s) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

RtspReader::RtspReader(Options options, FrameSink frames, EndSink end)
    : options_(std::move(options)), frames_sink_(std::move(frames)), end_sink_(std::move(end)) {}

RtspReader::~RtspReader() {
    stop();
}

void RtspReader::start() {
    // A thread that ended by itself stays joinable, so after a lost source start does nothing
    // until stop has joined the old thread.
    if (thread_.joinable()) {
        return;
    }
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void RtspReader::stop() {
    // Set before the join, so that Interrupt breaks off a blocking read. Not to be called from a
    // sink: those run on the reader thread, which cannot join itself.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string RtspReader::WithCredentials(const std::string& url, const std::string& user,
                                        const std::string& password) {
    const size_t scheme = url.find("://");
    if (user.empty() || scheme == std::string::npos) {
        return url;
    }
    const size_t host = scheme + 3;
    const size_t path = url.find('/', host);
    const std::string_view authority = std::string_view(url).substr(
        host, path == std::string::npos ? std::string::npos : path - host);
    // Credentials already in the URL win. Just the authority is searched, since an '@' in the path
    // or query says nothing about a login.
    if (authority.find('@') != std::string_view::npos) {
        return url;
    }
    return url.substr(0, host) + PercentEncode(user) + ":" + PercentEncode(password) + "@" +
           url.substr(host);
}

int RtspReader::Interrupt(void* self) {
    auto* r = static_cast<RtspReader*>(self);
    // A nonzero answer makes libavformat give up the blocking call, which then typically fails
    // with AVERROR_EXIT.
    return r->stop_.load() || SteadyMs() > r->deadline_ms_.load() ? 1 : 0;
}

void RtspReader::run() {
    std::string why;
    bool tcp = options_.tcp;
    // Ends after two passes at the latest: runOnce returns true just for a UDP attempt, and the
    // second pass is TCP.
    while (runOnce(tcp, &why) && !stop_) {
        tcp = true;
        fell_back_ = true;
        if (options_.note) {
            options_.note("no video over UDP (" + why + "); using TCP");
        }
    }
    const bool stopped = stop_.load();
    stop_ = false;
    // A stop by the owner is not a loss of the source, so the end sink stays quiet then.
    if (!stopped && !why.empty()) {
        end_sink_(why);
    }
}

bool RtspReader::runOnce(bool tcp, std::string* why_out) {
    std::string& why = *why_out;
    why.clear();
    AVFormatContext* ctx = avformat_alloc_context();
    if (ctx == nullptr) {
        why = "out of memory";
        return false;
    }
    // Must be in place before the open, which already blocks on the network; that is why the
    // context is allocated by hand.
    ctx->interrupt_callback.callback = &RtspReader::Interrupt;
    ctx->interrupt_callback.opaque = this;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "rtsp_transport", tcp ? "tcp" : "udp", 0);
    // Socket time-out in microseconds: a server that accepts and then says nothing.
    av_dict_set_int(&opts, "timeout", static_cast<int64_t>(options_.open_ms) * 1000, 0);
    av_dict_set_int(&opts, "probesize", 512 * 1024, 0);
    av_dict_set_int(&opts, "analyzeduration", 2 * 1000 * 1000, 0);
    av_dict_set(&opts, "allowed_media_types", options_.audio ? "video+audio" : "video", 0);
    deadline_ms_ = SteadyMs() + options_.open_ms;
    int r = avformat_open_input(&ctx, options_.url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        // avformat_open_input frees the context on failure.
        why = stop_ ? "" : "RTSP open failed: " + AvError(r);
        // A camera or network that refuses UDP outright is tried over TCP as well.
        return !tcp && !stop_;
    }
    int video = -1;
    int audio = -1;
    RtspReaderAudio sound;
    uint8_t codec = 0;
    std::vector<uint8_t> params;  // Annex B parameter sets from the SDP
    // Probing gets its own full allowance: with open_ms at 5000, opening and probing together may
    // take about 10 seconds.
    deadline_ms_ = SteadyMs() + options_.open_ms;
    r = avformat_find_stream_info(ctx, nullptr);
    if (r < 0) {
        why = "RTSP stream unreadable: " + AvError(r);
    } else {
        video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video < 0) {
            why = "RTSP source has no video";
        } else {
            const AVCodecParameters* par = ctx->streams[video]->codecpar;
            if (par->codec_id == AV_CODEC_ID_H264) {
                codec = kCodecH264;
            } else if (par->codec_id == AV_CODEC_ID_HEVC) {
                codec = kCodecH265;
            } else {
                why = std::string("RTSP video codec not supported: ") +
                      avcodec_get_name(par->codec_id);
            }
            // Parameter sets in another layout are left out, because they are later put directly
            // in front of Annex B key frames.
            if (par->extradata != nullptr && IsAnnexB(par->extradata, par->extradata_size)) {
                params.assign(par->extradata, par->extradata + par->extradata_size);
            }
            width_ = par->width;
            height_ = par->height;
        }
        if (options_.audio) {
            audio = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
            std::string refused;
            if (audio >= 0 && !sound.open(ctx->streams[audio]->codecpar, &refused)) {
                // The picture plays without it.
                DebugOut("rtsp audio left out: %s\n", refused.c_str());
                // No packet has stream index -1, so the sound packets fall through to the skip
                // below.
                audio = -1;
            }
        }
    }
    bool udp_silent = false;
    if (why.empty()) {
        const AVRational rate = ctx->streams[video]->avg_frame_rate;
        // Integer division: 30000/1001 gives 29. An unknown rate (0/0) gives 0, which the frame
        // head later replaces with 25.
        const int fps = rate.den > 0 ? rate.num / rate.den : 0;
        AVPacket* pkt = av_packet_alloc();
        // One buffer serves pictures and sound and is overwritten by the next frame, so a sink
        // must copy what it wants to keep.
        std::vector<char> frame;
        uint32_t sequence = 0;
        uint32_t audio_sequence = 0;
        // frames_ keeps counting across passes, so "no picture yet" is tested against this
        // starting value, not against zero.
        const uint64_t frames_before = frames_.load();
        const int64_t udp_until = tcp ? 0 : SteadyMs() + options_.udp_wait_ms;
        // Joining a stream mid-group: what comes before the first key frame cannot be
        // decoded, and the player is handed none of it.
        bool keyed = false;
        auto head_now = [](MediaFrameHead* head) {
            const auto now = std::chrono::system_clock::now().time_since_epoch();
            const int64_t now_ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
            head->seconds = static_cast<uint32_t>(now_ms / 1000);
            head->millis = static_cast<uint16_t>(now_ms % 1000);
        };
        const RtspReaderAudio::BlockSink audio_sink = [&](const uint8_t* alaw, size_t count) {
            if (!keyed) {
                return;  // the sound starts with the picture
            }
            frame.resize(kMediaFrameHeadBytes + count);
            MediaFrameHead head{};
            head.magic = kMediaFrameMagic;
            head.kind = kFrameCameraAudio;
            head_now(&head);
            head.sequence = audio_sequence++;
            head.dataLen = static_cast<uint32_t>(count);
            head.codec = kCodecG711A;
            head.rateOrChannels = 1;
            head.widthOrSampleRate = RtspReaderAudio::kRate;
            head.heightOrBits = 8;
            std::memcpy(frame.data(), &head, sizeof head);
            std::memcpy(frame.data() + kMediaFrameHeadBytes, alaw, count);
            audio_frames_.fetch_add(1);
            frames_sink_(frame.data(), static_cast<int>(frame.size()));
        };
        while (!stop_) {
            // Over UDP the wait for the first picture is the shorter of the two bounds.
            int64_t limit = SteadyMs() + options_.stall_ms;
            // With stall_ms 10000 and udp_wait_ms 3000, a read begun 1000 ms in may take 2000 ms;
            // once a picture has been passed on, reads get the full 10000. Pictures skipped before
            // the first key frame do not count.
            if (udp_until != 0 && frames_.load() == frames_before) {
                limit = std::min(limit, udp_until);
            }
            deadline_ms_ = limit;
            r = av_read_frame(ctx, pkt);
            if (r < 0) {
                if (!stop_ && udp_until != 0 && frames_.load() == frames_before &&
                    SteadyMs() >= udp_until) {
                    udp_silent = true;
                    why = "nothing within " + std::to_string(options_.udp_wait_ms) + " ms";
                } else {
                    why = stop_ ? ""
                                : (r == AVERROR_EXIT ? "RTSP source stalled"
                                                     : "RTSP read failed: " + AvError(r));
                }
                break;
            }
            if (pkt->stream_index == audio && pkt->size > 0) {
                sound.decode(pkt, audio_sink);
                av_packet_unref(pkt);
                // Steady sound keeps av_read_frame from timing out, so the wait for a picture has
                // to be checked here too.
                if (udp_until != 0 && frames_.load() == frames_before && SteadyMs() >= udp_until) {
                    udp_silent = true;  // sound, but no picture through
                    why = "no picture within " + std::to_string(options_.udp_wait_ms) + " ms";
                    break;
                }
                continue;
            }
            if (pkt->stream_index != video || pkt->size <= 0) {
                av_packet_unref(pkt);
                continue;
            }
            if (pkt->size > kMaxFrameBytes || !IsAnnexB(pkt->data, pkt->size)) {
                av_packet_unref(pkt);
                why = "RTSP source sends bad video";
                break;
            }
            const bool key = (pkt->flags & AV_PKT_FLAG_KEY) != 0;
            keyed = keyed || key;
            if (!keyed) {
                av_packet_unref(pkt);
                continue;
            }
            // Key frames carry the SDP parameter sets in front, so a decoder can start at any of
            // them: 40 bytes of sets and a 1000-byte packet give a dataLen of 1040.
            const size_t extra = key ? params.size() : 0;
            frame.resize(kMediaFrameHeadBytes + extra + static_cast<size_t>(pkt->size));
            // The picture size can change mid-stream (a camera's profile edited).
            const AVCodecParameters* par = ctx->streams[video]->codecpar;
            width_ = par->width;
            height_ = par->height;
            MediaFrameHead head{};
            head.magic = kMediaFrameMagic;
            head.kind = key ? kFrameVideoKey : kFrameVideoInter;
            head_now(&head);
            head.sequence = sequence++;
            head.dataLen = static_cast<uint32_t>(extra + static_cast<size_t>(pkt->size));
            head.codec = codec;
            // The field has 8 bits, so a rate outside 1 to 255 is sent as 25.
            head.rateOrChannels = static_cast<uint8_t>(fps > 0 && fps < 256 ? fps : 25);
            head.widthOrSampleRate = static_cast<uint16_t>(par->width);
            head.heightOrBits = static_cast<uint16_t>(par->height);
            std::memcpy(frame.data(), &head, sizeof head);
            if (extra > 0) {
                std::memcpy(frame.data() + kMediaFrameHeadBytes, params.data(), extra);
            }
            std::memcpy(frame.data() + kMediaFrameHeadBytes + extra, pkt->data,
                        static_cast<size_t>(pkt->size));
            av_packet_unref(pkt);
            frames_.fetch_add(1);
            frames_sink_(frame.data(), static_cast<int>(frame.size()));
        }
        av_packet_free(&pkt);
    }
    // The TEARDOWN gets a short moment; a dead server must not hold the thread.
    // A stop asked for lets the TEARDOWN out too; one asked during it is kept.
    deadline_ms_ = SteadyMs() + 500;
    const bool stopped = stop_.exchange(false);
    avformat_close_input(&ctx);
    // Puts the request back after the close, so that run neither tries TCP nor reports an end.
    if (stopped) {
        stop_ = true;
    }
    return udp_silent;
}

}  // namespace vantor::client
