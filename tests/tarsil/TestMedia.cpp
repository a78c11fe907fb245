/*
 * Has ffmpeg encode synthetic pictures into a temporary folder, then reads the stream back and
 * cuts it into access units at byte patterns, without a parser library. External commands go
 * through run, and a failed encode gives an empty list, which callers notice by the number of
 * units. makeH264 also leaves its path in lastStream_, so referenceRgb needs an earlier makeH264
 * call on the same object. The frame builder and the ffprobe helpers keep no state and work
 * without an object.
 */
#include "TestMedia.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vantor_test {

TestMedia::TestMedia() {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a string literal.
    char tmpl[] = "/tmp/tarsil-test-XXXXXX";
    const char* made = mkdtemp(tmpl);
    dir_ = made ? made : "/tmp";
}

TestMedia::~TestMedia() {
    std::error_code ec;
    // dir_ is /tmp when no folder could be made, and that shared folder must not be removed. The
    // error_code overload keeps a failed removal from throwing out of the destructor.
    if (dir_ != "/tmp") {
        std::filesystem::remove_all(dir_, ec);
    }
}

// Only standard output is captured. A command counts as successful when its wait status is 0, so a
// non-zero exit code and death by a signal both set ok to false.
std::string TestMedia::run(const std::string& command, bool* ok) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (ok) {
            *ok = false;
        }
        return out;
    }
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, since a child with more output than the pipe holds would
    // otherwise not be able to finish. Appending by count keeps zero bytes.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    int status = pclose(p);
    if (ok) {
        *ok = status == 0;
    }
    return out;
}

// The output is discarded; the exit status of the shell's own lookup is the answer, and both tools
// must be found.
bool TestMedia::toolsAvailable() {
    bool a = false, b = false;
    run("command -v ffmpeg >/dev/null 2>&1", &a);
    run("command -v ffprobe >/dev/null 2>&1", &b);
    return a && b;
}

// Passes gop as both the largest and the smallest key frame distance. Without B-frames the coded
// order is the display order, so the index of a unit is also its picture number. The stream file
// has a fixed name, so a second call replaces the first stream.
std::vector<AccessUnit> TestMedia::makeH264(int width, int height, int fps, int frames, int gop,
                                            const std::string& extraArgs,
                                            const std::string& filter) {
    lastStream_ = dir_ + "/stream.h264";
    char cmd[1024];
    // Every access unit starts with a delimiter, so cutting needs no slice parsing.
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=%dx%d:rate=%d%s "
                  "-frames:v %d -c:v libx264 -preset ultrafast -tune zerolatency -g %d "
                  "-keyint_min %d -bf 0 -pix_fmt yuv420p %s -bsf:v h264_metadata=aud=insert "
                  "-f h264 '%s'",
                  width, height, fps, filter.c_str(), frames, gop, gop, extraArgs.c_str(),
                  lastStream_.c_str());
    bool ok = false;
    run(cmd, &ok);
    std::vector<AccessUnit> units;
    if (!ok) {
        return units;
    }
    std::ifstream in(lastStream_, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    std::vector<size_t> starts;  // positions of AUD start codes
    for (size_t i = 0; i + 4 < all.size(); ++i) {
        // The low five bits of the byte after the start code are the NAL type, 9 being the
        // delimiter.
        if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 1 && (all[i + 3] & 0x1F) == 9) {
            // A start code may have three or four bytes. For 00 00 00 01 09 the match is at i = 1,
            // and stepping back to 0 keeps the leading zero with its own unit instead of the end
            // of the one before.
            starts.push_back(i > 0 && all[i - 1] == 0 ? i - 1 : i);
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        // A unit runs to the next delimiter, and the last one to the end of the stream.
        size_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
        AccessUnit au;
        au.bytes.assign(all.begin() + starts[k], all.begin() + end);
        for (size_t i = 0; i + 3 < au.bytes.size(); ++i) {
            // NAL type 5 is a slice of an IDR picture, for example 0x65 & 0x1F = 5. One such slice
            // marks the whole unit as key.
            if (au.bytes[i] == 0 && au.bytes[i + 1] == 0 && au.bytes[i + 2] == 1 &&
                (au.bytes[i + 3] & 0x1F) == 5) {
                au.key = true;
                break;
            }
        }
        units.push_back(std::move(au));
    }
    return units;
}

// Works like makeH264, but the H.265 NAL type sits in bits 1 to 6 of the header byte. It leaves
// lastStream_ alone, so referenceRgb still refers to the H.264 stream.
std::vector<AccessUnit> TestMedia::makeH265(int width, int height, int frames) {
    const std::string path = dir_ + "/stream.hevc";
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=%dx%d:rate=25 "
                  "-frames:v %d -c:v libx265 -preset ultrafast -x265-params "
                  "log-level=none:bframes=0:keyint=10 -bsf:v hevc_metadata=aud=insert -f hevc '%s'",
                  width, height, frames, path.c_str());
    bool ok = false;
    run(cmd, &ok);
    std::vector<AccessUnit> units;
    if (!ok) {
        return units;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    std::vector<size_t> starts;  // access unit delimiters: NAL type 35
    for (size_t i = 0; i + 4 < all.size(); ++i) {
        // For a delimiter the header byte is 0x46, and 0x46 >> 1 = 35.
        if (all[i] == 0 && all[i + 1] == 0 && all[i + 2] == 1 && ((all[i + 3] >> 1) & 0x3F) == 35) {
            starts.push_back(i > 0 && all[i - 1] == 0 ? i - 1 : i);
        }
    }
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] : all.size();
        AccessUnit au;
        au.bytes.assign(all.begin() + starts[k], all.begin() + end);
        for (size_t i = 0; i + 3 < au.bytes.size(); ++i) {
            // This value means something only if the three bytes before it are a start code, which
            // the condition below checks along with the range.
            const int type = (au.bytes[i + 3] >> 1) & 0x3F;
            if (au.bytes[i] == 0 && au.bytes[i + 1] == 0 && au.bytes[i + 2] == 1 && type >= 16 &&
                type <= 21) {
                au.key = true;  // IRAP picture
                break;
            }
        }
        units.push_back(std::move(au));
    }
    return units;
}

// MJPEG has no delimiters, so pictures are cut after the end-of-image marker FF D9. Compressed
// JPEG data puts a 00 after an FF byte, so the pair does not turn up inside it. Each picture
// decodes alone and is therefore key.
std::vector<AccessUnit> TestMedia::makeMjpeg(int width, int height, int frames) {
    const std::string path = dir_ + "/stream.mjpeg";
    char cmd[1024];
    std::snprintf(cmd, sizeof cmd,
                  "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=%dx%d:rate=25 "
                  "-frames:v %d -c:v mjpeg -f mjpeg '%s'",
                  width, height, frames, path.c_str());
    bool ok = false;
    run(cmd, &ok);
    std::vector<AccessUnit> units;
    if (!ok) {
        return units;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> all((std::istreambuf_iterator<char>(in)), {});
    size_t start = 0;
    for (size_t i = 0; i + 1 < all.size(); ++i) {
        if (all[i] == 0xFF && all[i + 1] == 0xD9) {  // end of image
            AccessUnit au;
            au.bytes.assign(all.begin() + start, all.begin() + i + 2);
            au.key = true;
            units.push_back(std::move(au));
            // The next picture begins right after the two marker bytes; anything after the last
            // marker is dropped.
            start = i + 2;
        }
    }
    return units;
}

// The frames follow one another without padding, width * height * 3 bytes each: 9216 for 64x48.
std::vector<uint8_t> TestMedia::referenceRgb() {
    std::string out = dir_ + "/reference.rgb";
    bool ok = false;
    run("ffmpeg -nostdin -loglevel error -y -i '" + lastStream_ + "' -f rawvideo -pix_fmt rgb24 '" +
            out + "'",
        &ok);
    std::ifstream in(out, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

std::vector<uint8_t> TestMedia::frame(uint8_t kind, uint8_t codec, uint8_t rate, uint16_t w,
                                      uint16_t h, int64_t time_ms, uint32_t sequence,
                                      const uint8_t* data, size_t length) {
    // The head is 32 bytes, and those not set below stay 0.
    std::vector<uint8_t> f(32 + length, 0);
    // Stores the low byte first and ignores anything above 16 bits; put32 builds on it, low half
    // first.
    auto put16 = [&](size_t at, uint32_t v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    put32(0, 0xA815AA55u);
    f[4] = kind;
    // The time is split into milliseconds here and whole seconds at offset 8: 1001500 ms becomes
    // 500 and 1001.
    put16(6, static_cast<uint32_t>(time_ms % 1000));
    put32(8, static_cast<uint32_t>(time_ms / 1000));
    put32(12, sequence);
    // Counts the data only, without the 32 bytes of the head.
    put32(16, static_cast<uint32_t>(length));
    f[20] = codec;
    f[21] = rate;
    put16(22, w);
    put16(24, h);
    // With length 0 data is not touched and may be null.
    if (length) {
        std::copy(data, data + length, f.begin() + 32);
    }
    return f;
}

double TestMedia::probeDuration(const std::string& path) {
    bool ok = false;
    std::string out =
        run("ffprobe -v error -show_entries format=duration -of "
            "default=noprint_wrappers=1:nokey=1 '" +
                path + "'",
            &ok);
    if (!ok || out.empty()) {
        // Negative, so that a failed probe cannot pass for an empty recording of 0 s.
        return -1;
    }
    return std::atof(out.c_str());
}

std::string TestMedia::probeSize(const std::string& path) {
    bool ok = false;
    std::string out =
        run("ffprobe -v error -select_streams v:0 -show_entries stream=width,height "
            "-of csv=s=x:p=0 '" +
                path + "'",
            &ok);
    // ffprobe ends its line with a newline, which would spoil a comparison with text such as
    // "64x48".
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return ok ? out : std::string();
}

}  // namespace vantor_test
