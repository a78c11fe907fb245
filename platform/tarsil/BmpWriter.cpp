/*
 * Converts a decoded picture to padded BGR rows with libswscale, builds the 54-byte header in
 * memory and writes both to a private file. The conversion comes before the file is opened, so a
 * picture that cannot be converted leaves an existing file at the path untouched.
 */
#include "BmpWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace tarsil {

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

}  // namespace

bool BmpWriter::write(const AVFrame* picture, const char* path) {
    if (!picture || !path || picture->width <= 0 || picture->height <= 0) {
        return false;
    }
    const int w = picture->width;
    const int h = picture->height;
    // BMP rows are padded to a multiple of 4 bytes: a width of 5 gives 15 bytes of pixels and a
    // row of 16.
    const int rowBytes = (w * 3 + 3) & ~3;
    std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * h);
    // Source and target sizes are equal, so only the pixel format changes; BGR is the byte order
    // BMP stores.
    SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(picture->format), w, h,
                                     AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) {
        return false;
    }
    // Bottom-up: start at the last row and walk backwards.
    uint8_t* dst[4] = {pixels.data() + static_cast<size_t>(rowBytes) * (h - 1), nullptr, nullptr,
                       nullptr};
    int dstStride[4] = {-rowBytes, 0, 0, 0};
    sws_scale(sws, picture->data, picture->linesize, 0, h, dst, dstStride);
    sws_freeContext(sws);

    // The remaining bytes start as zero, so header fields not set below, such as the compression
    // type, are 0.
    uint8_t head[54] = {'B', 'M'};
    put32(head + 2, static_cast<uint32_t>(sizeof head + pixels.size()));
    put32(head + 10, sizeof head);
    put32(head + 14, 40);
    put32(head + 18, static_cast<uint32_t>(w));
    // A positive height declares the rows bottom-up, matching the negative stride used above.
    put32(head + 22, static_cast<uint32_t>(h));
    put16(head + 26, 1);
    put16(head + 28, 24);
    put32(head + 34, static_cast<uint32_t>(pixels.size()));
    put32(head + 38, 2835);  // 72 dpi
    put32(head + 42, 2835);
    // Snapshots are private like recordings: created 0600, not with the umask's default.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Once fdopen() succeeds the stream owns the descriptor and fclose() closes it; only on
    // failure must it be closed by hand.
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head &&
              std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
    // fclose() stands first so that it runs even after a failed write. It also flushes, so an
    // error such as a full disk may appear only here.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::remove(path);
    }
    return ok;
}

}  // namespace tarsil
