// The pane scaler's fused halving against halving the whole picture first, on pictures as the
// grid decodes them: STREAMS decoders (one thread each, loop filter skipped as for small panes)
// take turns on the same captured stream, and every picture goes through one of the two paths
// at once, while it is as warm in the caches as it is in the client. The paths alternate every
// few pictures, so a change of the machine's load falls on both. Prints the CPU time per
// picture of each path (the decoding is not counted) and their ratio.
//
// Usage: vantor_scaler_ab STREAM.h264 [streams=16] [pictures=6000] [pane_w=296] [pane_h=206]
// (run by run_scaler_ab.sh, which captures the stream from the simulator).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <vector>

#include "display/PictureScaler.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

using lumeno::PictureScaler;
using lumeno::PlaneSet;

double threadMicros() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The path before the fusion: every halving into a whole picture, then one scaler call.
class TwoStep {
  public:
    ~TwoStep() { sws_freeContext(sws_); }
    void scale(const PlaneSet& source, uint8_t* pixels, int stride, int width, int height) {
        PlaneSet picture = source;
        for (int level = 0; level < PictureScaler::kMaxHalvings &&
                            PictureScaler::halves(picture.width, picture.height, width, height);
             ++level) {
            PlaneSet out{};
            out.width = (picture.width / 2) & ~1;
            out.height = (picture.height / 2) & ~1;
            std::vector<uint8_t>& buf = buffers_[level];
            const int cw = out.width / 2, ch = out.height / 2;
            buf.resize(static_cast<size_t>(out.width) * out.height +
                       2 * static_cast<size_t>(cw) * ch);
            const int w[3] = {out.width, cw, cw}, h[3] = {out.height, ch, ch};
            uint8_t* at = buf.data();
            for (int i = 0; i < 3; ++i) {
                for (int r = 0; r < h[i]; ++r) {
                    const uint8_t* a =
                        picture.plane[i] + static_cast<size_t>(2 * r) * picture.stride[i];
                    const uint8_t* b = a + picture.stride[i];
                    uint8_t* o = at + static_cast<size_t>(r) * w[i];
                    for (int x = 0; x < w[i]; ++x) {
                        o[x] = static_cast<uint8_t>(
                            (a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2);
                    }
                }
                out.plane[i] = at;
                out.stride[i] = w[i];
                at += static_cast<size_t>(w[i]) * h[i];
            }
            picture = out;
        }
        sws_ = sws_getCachedContext(sws_, picture.width, picture.height, AV_PIX_FMT_YUV420P, width,
                                    height, AV_PIX_FMT_BGR0, SWS_FAST_BILINEAR, nullptr, nullptr,
                                    nullptr);
        uint8_t* dst[4] = {pixels, nullptr, nullptr, nullptr};
        int dstStride[4] = {stride, 0, 0, 0};
        sws_scale(sws_, picture.plane, picture.stride, 0, picture.height, dst, dstStride);
    }

  private:
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> buffers_[PictureScaler::kMaxHalvings];
};

struct Stream {
    AVCodecContext* decoder = nullptr;
    size_t next = 0;  // the next packet
    PictureScaler fused;
    TwoStep twoStep;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s STREAM.h264 [streams] [pictures] [pane_w] [pane_h]\n",
                     argv[0]);
        return 2;
    }
    const int streams = argc > 2 ? std::max(1, std::atoi(argv[2])) : 16;
    const long pictures = argc > 3 ? std::max(100, std::atoi(argv[3])) : 6000;
    const int paneW = argc > 4 ? std::max(2, std::atoi(argv[4])) : 296;
    const int paneH = argc > 5 ? std::max(2, std::atoi(argv[5])) : 206;
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), {});
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext* parse = avcodec_alloc_context3(codec);
    if (data.empty() || !codec || !parser || !parse) {
        std::fprintf(stderr, "no stream in %s or no H.264 decoder\n", argv[1]);
        return 1;
    }
    // The access units, split once; every stream decodes them from its own point in turn.
    std::vector<std::vector<uint8_t>> units;
    for (size_t at = 0; at <= data.size();) {
        uint8_t* out = nullptr;
        int outSize = 0;
        const int left = static_cast<int>(data.size() - at);
        const int used =
            av_parser_parse2(parser, parse, &out, &outSize, left ? data.data() + at : nullptr, left,
                             AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (outSize > 0) {
            units.emplace_back(out, out + outSize);
        }
        if (left == 0) {
            break;
        }
        at += static_cast<size_t>(std::max(used, 1));
    }
    av_parser_close(parser);
    avcodec_free_context(&parse);
    if (units.size() < 2) {
        std::fprintf(stderr, "too few pictures in %s\n", argv[1]);
        return 1;
    }
    std::vector<Stream> all(static_cast<size_t>(streams));
    for (Stream& s : all) {
        s.decoder = avcodec_alloc_context3(codec);
        s.decoder->thread_count = 1;
        s.decoder->skip_loop_filter = AVDISCARD_ALL;
        if (avcodec_open2(s.decoder, codec, nullptr) < 0) {
            std::fprintf(stderr, "cannot open the decoder\n");
            return 1;
        }
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    const int stride = paneW * 4;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * paneH);
    double spent[2] = {0, 0};
    long count[2] = {0, 0};
    constexpr int kTurn = 5;  // pictures of every stream before the paths change places
    for (long done = 0; done < pictures;) {
        for (Stream& s : all) {
            const std::vector<uint8_t>& unit = units[s.next];
            s.next = (s.next + 1) % units.size();
            packet->data = const_cast<uint8_t*>(unit.data());
            packet->size = static_cast<int>(unit.size());
            if (avcodec_send_packet(s.decoder, packet) < 0) {
                continue;
            }
            while (avcodec_receive_frame(s.decoder, frame) == 0) {
                const int path = static_cast<int>((done / (kTurn * streams)) % 2);
                const PlaneSet source{{frame->data[0], frame->data[1], frame->data[2]},
                                      {frame->linesize[0], frame->linesize[1], frame->linesize[2]},
                                      frame->width & ~1,
                                      frame->height & ~1};
                const double t0 = threadMicros();
                if (path == 0) {
                    s.fused.scale(source, pixels.data(), stride, paneW, paneH);
                } else {
                    s.twoStep.scale(source, pixels.data(), stride, paneW, paneH);
                }
                spent[path] += threadMicros() - t0;
                ++count[path];
                ++done;
                av_frame_unref(frame);
            }
        }
    }
    for (Stream& s : all) {
        avcodec_free_context(&s.decoder);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    if (count[0] == 0 || count[1] == 0) {
        std::fprintf(stderr, "no pictures decoded\n");
        return 1;
    }
    const double fused = spent[0] / static_cast<double>(count[0]);
    const double twoStep = spent[1] / static_cast<double>(count[1]);
    std::printf("pictures: %ld fused, %ld two-step, to %dx%d\n", count[0], count[1], paneW, paneH);
    std::printf("fused us/picture: %.1f\n", fused);
    std::printf("two-step us/picture: %.1f\n", twoStep);
    std::printf("fused/two-step: %.2f\n", fused / twoStep);
    return 0;
}
