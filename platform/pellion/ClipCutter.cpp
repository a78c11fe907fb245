#include "ClipCutter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

namespace pellion {

namespace {

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* c) const {
        if (c->pb != nullptr && !(c->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
};
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

std::string AvError(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// Opens input with its stream info; *video the best video stream.
Input OpenInput(const std::string& path, int* video, std::string* error) {
    AVFormatContext* raw = nullptr;
    // A recording is a file: names are never taken as URLs ("concat:", "http:"), and a
    // playlist inside the file cannot make the demuxer open anything but files.
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + path;
    int rc = avformat_open_input(&raw, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        *error = "cannot open " + path + ": " + AvError(rc);
        return nullptr;
    }
    Input in(raw);
    // Also fills in the parameter sets of a stream that carries them only in its key frames,
    // which an MP4 needs in its header.
    rc = avformat_find_stream_info(in.get(), nullptr);
    if (rc < 0) {
        *error = path + " is not a readable recording: " + AvError(rc);
        return nullptr;
    }
    *video = av_find_best_stream(in.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (*video < 0) {
        *error = path + " holds no video";
        return nullptr;
    }
    return in;
}

int64_t Ts(const AVPacket& p) {
    return p.pts != AV_NOPTS_VALUE ? p.pts : p.dts;
}

}  // namespace

bool ParseClipFormat(const std::string& text, ClipFormat* out) {
    if (text == "mp4" || text == "MP4") {
        *out = ClipFormat::kMp4;
        return true;
    }
    if (text == "avi" || text == "AVI") {
        *out = ClipFormat::kAvi;
        return true;
    }
    return false;
}

const char* ClipFormatExtension(ClipFormat format) {
    return format == ClipFormat::kMp4 ? ".mp4" : ".avi";
}

int64_t ClipCutter::LengthMs(const std::string& input, std::string* error) {
    int video = -1;
    Input in = OpenInput(input, &video, error);
    if (!in) {
        return -1;
    }
    const AVStream* st = in->streams[video];
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
        return av_rescale_q(st->duration, st->time_base, AVRational{1, 1000});
    }
    if (in->duration != AV_NOPTS_VALUE && in->duration > 0) {
        return in->duration / (AV_TIME_BASE / 1000);
    }
    // Neither the container nor the stream says: the last frame's end is the length.
    Packet p(av_packet_alloc());
    int64_t end = -1;
    while (p && av_read_frame(in.get(), p.get()) >= 0) {
        if (p->stream_index == video && Ts(*p) != AV_NOPTS_VALUE) {
            end = std::max(end, Ts(*p) + std::max<int64_t>(p->duration, 0));
        }
        av_packet_unref(p.get());
    }
    if (end < 0) {
        *error = input + " holds no video frames";
        return -1;
    }
    return av_rescale_q(end, st->time_base, AVRational{1, 1000});
}

ClipCutter::Result ClipCutter::Cut(const std::string& input, int64_t in_s, int64_t out_s,
                                   ClipFormat format, const std::string& output,
                                   const std::atomic<bool>* cancel,
                                   const std::function<void(double)>& progress) {
    Result r;
    if (in_s < 0 || out_s <= in_s) {
        r.error = "the out point must come after the in point";
        return r;
    }
    int video = -1;
    Input in = OpenInput(input, &video, &r.error);
    if (!in) {
        return r;
    }
    const AVRational vtb = in->streams[video]->time_base;
    // Offsets count from the recording's first picture, whatever its time stamp.
    const int64_t origin =
        in->streams[video]->start_time != AV_NOPTS_VALUE ? in->streams[video]->start_time : 0;
    const int64_t in_ts = origin + av_rescale_q(in_s, AVRational{1, 1}, vtb);
    const int64_t out_ts = origin + av_rescale_q(out_s, AVRational{1, 1}, vtb);

    const std::string partial = output + ".part";
    const std::string partial_url = "file:" + partial;  // a name, never a protocol
    AVFormatContext* raw = nullptr;
    const char* muxer = format == ClipFormat::kMp4 ? "mp4" : "avi";
    int rc = avformat_alloc_output_context2(&raw, nullptr, muxer, partial_url.c_str());
    if (rc < 0 || raw == nullptr) {
        r.error = std::string("no ") + muxer + " writer: " + AvError(rc);
        return r;
    }
    Output out(raw);

    // Input stream -> output stream, -1 for streams the clip leaves out.
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        const bool wanted =
            static_cast<int>(i) == video ||
            (par->codec_type == AVMEDIA_TYPE_AUDIO &&
             avformat_query_codec(out->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 1);
        if (!wanted) {
            continue;  // e.g. G.711 audio, which MP4 does not carry
        }
        AVStream* os = avformat_new_stream(out.get(), nullptr);
        if (os == nullptr || avcodec_parameters_copy(os->codecpar, par) < 0) {
            r.error = "out of memory";
            return r;
        }
        os->codecpar->codec_tag = 0;  // the container picks its own tag for the codec
        os->time_base = in->streams[i]->time_base;
        map[i] = os->index;
    }
    if (static_cast<int>(in->streams[video]->codecpar->codec_id) == AV_CODEC_ID_NONE) {
        r.error = input + ": unknown video codec";
        return r;
    }
    rc = avio_open(&out->pb, partial_url.c_str(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        r.error = "cannot write " + partial + ": " + AvError(rc);
        return r;
    }
    AVDictionary* opts = nullptr;
    if (format == ClipFormat::kMp4) {
        av_dict_set(&opts, "movflags", "+faststart", 0);
    }
    rc = avformat_write_header(out.get(), &opts);
    av_dict_free(&opts);
    if (rc < 0) {
        r.error = "cannot write " + partial + ": " + AvError(rc);
        out.reset();
        std::remove(partial.c_str());
        return r;
    }
    bool header_written = true;
    auto fail = [&](const std::string& why) {
        r.ok = false;
        if (r.error.empty()) {
            r.error = why;
        }
        if (header_written) {
            av_write_trailer(out.get());
            header_written = false;
        }
        out.reset();
        std::remove(partial.c_str());
        return r;
    };

    // A seek lands on a key frame at or before the in point where the file has an index;
    // without one, reading starts at the beginning, which the GOP buffer below handles too.
    if (in_ts > origin) {
        av_seek_frame(in.get(), video, in_ts, AVSEEK_FLAG_BACKWARD);
    }

    // Packets from the last key frame at or before the in point, held until it is known that
    // no later key frame comes before the in point.
    std::vector<Packet> held;
    bool started = false;
    int64_t start_ts = 0;  // first frame's time, video time base
    // What every time stamp is moved by: the first frame's decode time, which B-frames put
    // before its presentation time (moving by that instead gave negative decode times).
    int64_t shift_ts = 0;
    int64_t last_video_end = 0;
    int64_t progress_ts = INT64_MIN;

    auto write = [&](AVPacket* p) -> bool {
        const AVStream* is = in->streams[p->stream_index];
        AVStream* os = out->streams[map[p->stream_index]];
        const int64_t shift = av_rescale_q(shift_ts, vtb, is->time_base);
        if (p->pts != AV_NOPTS_VALUE) {
            p->pts -= shift;
        }
        if (p->dts != AV_NOPTS_VALUE) {
            p->dts -= shift;
        }
        if (p->pts == AV_NOPTS_VALUE) {
            p->pts = p->dts;
        }
        const bool is_video = p->stream_index == video;
        if (!is_video && ((p->dts != AV_NOPTS_VALUE && p->dts < 0) ||
                          (p->pts != AV_NOPTS_VALUE && p->pts < 0))) {
            return true;  // audio from before the first picture
        }
        if (is_video) {
            ++r.video_frames;
            last_video_end = Ts(*p) + std::max<int64_t>(p->duration, 1);
        }
        av_packet_rescale_ts(p, is->time_base, os->time_base);
        p->stream_index = os->index;
        p->pos = -1;
        const int w = av_interleaved_write_frame(out.get(), p);
        if (w < 0) {
            r.error = "cannot write " + partial + " (disk full?): " + AvError(w);
            return false;
        }
        return true;
    };

    Packet p(av_packet_alloc());
    if (!p) {
        return fail("out of memory");
    }
    for (;;) {
        if (cancel != nullptr && cancel->load()) {
            r.cancelled = true;
            return fail("cancelled");
        }
        rc = av_read_frame(in.get(), p.get());
        if (rc < 0) {
            break;  // the end of the recording
        }
        const int si = p->stream_index;
        if (si < 0 || si >= static_cast<int>(map.size()) || map[si] < 0 ||
            Ts(*p) == AV_NOPTS_VALUE) {
            av_packet_unref(p.get());
            continue;
        }
        const bool is_video = si == video;
        const int64_t ts_v =
            is_video ? Ts(*p) : av_rescale_q(Ts(*p), in->streams[si]->time_base, vtb);
        if (ts_v >= out_ts) {
            av_packet_unref(p.get());
            if (is_video) {
                break;
            }
            continue;
        }
        if (!started) {
            const bool key = is_video && (p->flags & AV_PKT_FLAG_KEY);
            if (key && ts_v <= in_ts) {
                held.clear();  // a later group that still begins at or before the in point
            }
            if (held.empty() && !key) {
                av_packet_unref(p.get());
                continue;  // nothing decodable yet
            }
            if (held.empty()) {
                start_ts = ts_v;
                shift_ts = p->dts != AV_NOPTS_VALUE ? std::min(p->dts, ts_v) : ts_v;
            }
            Packet copy(av_packet_clone(p.get()));
            av_packet_unref(p.get());
            if (!copy) {
                return fail("out of memory");
            }
            held.push_back(std::move(copy));
            if (is_video && ts_v > in_ts) {
                // The first picture past the in point: the held group begins the clip.
                started = true;
                for (Packet& h : held) {
                    if (!write(h.get())) {
                        return fail(r.error);
                    }
                }
                held.clear();
            }
            continue;
        }
        if (!write(p.get())) {
            av_packet_unref(p.get());
            return fail(r.error);
        }
        av_packet_unref(p.get());
        if (progress && is_video && out_ts > start_ts && ts_v > progress_ts) {
            // B-frames come out of presentation order: only ever forward.
            progress_ts = ts_v;
            progress(static_cast<double>(ts_v - start_ts) / static_cast<double>(out_ts - start_ts));
        }
    }
    if (!started) {
        // Only frames before the in point: writing them would pass them off as the clip.
        return fail("the recording ends before the in point");
    }
    if (r.video_frames == 0) {
        return fail("the clip holds no picture");
    }
    rc = av_write_trailer(out.get());
    header_written = false;
    if (rc < 0) {
        return fail("cannot finish " + partial + ": " + AvError(rc));
    }
    out.reset();
    if (std::rename(partial.c_str(), output.c_str()) != 0) {
        std::remove(partial.c_str());
        r.error = "cannot rename " + partial + " to " + output;
        return r;
    }
    r.ok = true;
    r.first_frame_ms = av_rescale_q(start_ts - origin, vtb, AVRational{1, 1000});
    r.duration_ms = av_rescale_q(last_video_end - (start_ts - shift_ts), vtb, AVRational{1, 1000});
    if (progress) {
        progress(1.0);
    }
    return r;
}

}  // namespace pellion
