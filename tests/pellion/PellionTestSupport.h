// Helpers of the download program's tests: media frames as a camera plays them, and the
// frame count of an AVI file as a player reads it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace pellion::test {

// One playback frame: 32-byte media head + data. kind 0 key, 1 inter, 16 end notice.
inline std::vector<uint8_t> Frame(uint8_t kind, int64_t time_ms, uint32_t seq, size_t data_bytes) {
    std::vector<uint8_t> f(32 + data_bytes, 0);
    const uint32_t magic = 0xA815AA55u;
    std::memcpy(f.data(), &magic, 4);
    f[4] = kind;
    const uint16_t ms = static_cast<uint16_t>(time_ms % 1000);
    const uint32_t s = static_cast<uint32_t>(time_ms / 1000);
    std::memcpy(f.data() + 6, &ms, 2);
    std::memcpy(f.data() + 8, &s, 4);
    std::memcpy(f.data() + 12, &seq, 4);
    const uint32_t len = static_cast<uint32_t>(data_bytes);
    std::memcpy(f.data() + 16, &len, 4);
    if (kind == 0 || kind == 1) {
        f[20] = 1;   // H.264
        f[21] = 25;  // fps
        const uint16_t w = 320, h = 240;
        std::memcpy(f.data() + 22, &w, 2);
        std::memcpy(f.data() + 24, &h, 2);
        if (data_bytes >= 5) {
            const uint8_t nal[5] = {0, 0, 0, 1, static_cast<uint8_t>(kind == 0 ? 0x65 : 0x41)};
            std::memcpy(f.data() + 32, nal, 5);
        }
    }
    return f;
}

// Video packets of the file as libavformat reads it; -1 when it is not a readable AVI.
inline int64_t CountVideoPackets(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);  // the synthetic frames are not real pictures
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, path.c_str(), nullptr, nullptr) < 0) {
        return -1;
    }
    int64_t n = -1;
    if (avformat_find_stream_info(ctx, nullptr) >= 0 && std::string(ctx->iformat->name) == "avi") {
        const int video = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0) {
            n = 0;
            AVPacket* p = av_packet_alloc();
            while (av_read_frame(ctx, p) >= 0) {
                if (p->stream_index == video) {
                    ++n;
                }
                av_packet_unref(p);
            }
            av_packet_free(&p);
        }
    }
    avformat_close_input(&ctx);
    return n;
}

}  // namespace pellion::test
