// The download request block: what the client sends and the download program trusts.
#include <gtest/gtest.h>

#include <cstring>

#include "client/ipc/PellionRequest.h"

namespace vantor::client {
namespace {

// The valid baseline that the tests copy and then alter. It sets no library, channel, partition or
// clip field, so those keep their defaults, which describe a plain download from a camera.
PellionRequest Sample() {
    PellionRequest r;
    r.device_id = "VSIM000001SIMAA";
    r.user = "admin";
    r.password = "pa;ss word";
    r.file_name = "20260101120000_0.h264";
    r.host = "127.0.0.1";
    r.port = 8080;
    r.kind = kPellionKindP2p;
    r.size_bytes = 4000000000u;
    r.time_s = 1767268800;
    r.record_folder = "/home/u/rec/RecordFiles";
    return r;
}

// The offsets are written out as numbers on purpose: a layout change made alike in encoder and
// decoder would still pass the round trip, but it fails here.
TEST(PellionRequest, RoundTripKeepsEveryFieldAtItsOffset) {
    const PellionRequest r = Sample();
    const std::vector<uint8_t> b = EncodePellionRequest(r);
    ASSERT_EQ(b.size(), kPellionRequestBytes);
    EXPECT_EQ(std::memcmp(b.data(), "VPRQ", 4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 8), "VSIM000001SIMAA");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 136), "pa;ss word");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 200), "20260101120000_0.h264");
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 328), "127.0.0.1");
    // Numbers are stored low byte first: 8080 is 0x1F90, so the byte at 392 is 0x90.
    EXPECT_EQ(b[392], 8080 & 0xFF);
    EXPECT_EQ(b[396], 1);
    // The size starts at 400, so 403 is its most significant byte.
    EXPECT_EQ(b[403], 0xEE);  // 4000000000 = 0xEE6B2800: sizes above 2 GiB stay unsigned
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 408), "/home/u/rec/RecordFiles");
    PellionRequest back;
    ASSERT_EQ(DecodePellionRequest(b, &back), PellionRequestError::kOk);
    EXPECT_EQ(back, r);

    // A full-length file name (127 bytes) fits: the old block's 32 bytes did not.
    PellionRequest longer = Sample();
    // The name field runs from 200 to 328, 128 bytes, so 127 characters and the terminating zero
    // fill it exactly.
    longer.file_name = std::string(127, 'f');
    ASSERT_EQ(DecodePellionRequest(EncodePellionRequest(longer), &back), PellionRequestError::kOk);
    EXPECT_EQ(back.file_name.size(), 127u);

    // A recorder's recording: library, channel and partition at the block's end.
    PellionRequest rec = Sample();
    rec.library = kPellionLibraryRecorder;
    rec.channel = 3;
    rec.partition = 1;
    rec.file_name = "/hd1/ch3/20260101120000_0.rec";
    const std::vector<uint8_t> rb = EncodePellionRequest(rec);
    ASSERT_EQ(rb.size(), kPellionRequestBytes);
    EXPECT_EQ(rb[920], 1);
    EXPECT_EQ(rb[924], 3);
    EXPECT_EQ(rb[928], 1);
    ASSERT_EQ(DecodePellionRequest(rb, &back), PellionRequestError::kOk);
    EXPECT_EQ(back, rec);
    // Each pair breaks one value and leaves the other at a valid 0, so a refusal can be traced to
    // that value. Channel 3 passed above, which makes 4 the first one refused.
    for (const auto& [channel, partition] : {std::pair{4, 0}, {-1, 0}, {0, 16}, {0, -1}}) {
        PellionRequest bad = rec;
        bad.channel = channel;
        bad.partition = partition;
        EXPECT_EQ(ValidatePellionRequest(bad), PellionRequestError::kLibrary)
            << channel << " " << partition;
    }

    // A block of the first layout (920 bytes, version 1) is a camera's.
    std::vector<uint8_t> v1(b.begin(), b.begin() + kPellionRequestV1Bytes);
    // Cutting the block is not enough: version and length have to agree, so the version byte must
    // change as well. The cut removes the library, channel and partition, which then decode to the
    // camera defaults.
    v1[4] = 1;
    ASSERT_EQ(DecodePellionRequest(v1, &back), PellionRequestError::kOk);
    EXPECT_EQ(back, r);
    EXPECT_EQ(back.library, kPellionLibraryCamera);
}

TEST(PellionRequest, BadBlocksAreRefusedWithTheirReason) {
    const std::vector<uint8_t> good = EncodePellionRequest(Sample());
    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;  // written at offset
        PellionRequestError expect;
    };
    // Each case overwrites a few bytes of a good block. The file names carry their own zero,
    // because without it the rest of the sample name would follow: two dots alone would give
    // "..260101120000_0.h264", not "..".
    const std::vector<Case> cases = {
        {"magic", 0, {'X'}, PellionRequestError::kMagic},
        {"version", 4, {9}, PellionRequestError::kVersion},
        {"version 1 at the new length", 4, {1}, PellionRequestError::kLength},
        {"library", 920, {7}, PellionRequestError::kLibrary},
        {"channel of a camera", 924, {1}, PellionRequestError::kLibrary},
        {"partition of a camera", 928, {1}, PellionRequestError::kLibrary},
        {"kind", 396, {7}, PellionRequestError::kKind},
        {"control char in user", 72, {'a', '\n'}, PellionRequestError::kControlChars},
        {"no device ID", 8, {0}, PellionRequestError::kNoDevice},
        {"dot-dot file", 200, {'.', '.', 0}, PellionRequestError::kFileName},
        {"escaping file", 200, {'a', '/', '.', '.', '/', 'b', 0}, PellionRequestError::kFileName},
        {"empty file", 200, {0}, PellionRequestError::kFileName},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + c.offset, c.bytes.data(), c.bytes.size());
        PellionRequest out = Sample();
        // A marker that a refused block must leave alone: the decoder may write to its output only
        // once the whole block has been accepted.
        out.user = "untouched";
        EXPECT_EQ(DecodePellionRequest(b, &out), c.expect) << c.what;
        EXPECT_EQ(out.user, "untouched") << c.what;
    }
    // Every text field filled to its end without a terminator.
    for (size_t offset : {8u, 72u, 136u, 200u, 328u, 408u}) {
        std::vector<uint8_t> b = good;
        // The end of the field at each offset: 128 bytes for the file name (200 to 328), 512 for
        // the record folder (408 to 920), and 64 for the others, such as 72 to 136 for the user.
        const size_t end = offset == 200   ? 328
                           : offset == 408 ? 920
                           : offset == 328 ? 392
                                           : offset + 64;
        std::memset(b.data() + offset, 'x', end - offset);
        EXPECT_EQ(DecodePellionRequest(b, nullptr), PellionRequestError::kUnterminated) << offset;
    }
    std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
    EXPECT_EQ(DecodePellionRequest(shorter, nullptr), PellionRequestError::kLength);
    // A block that stops right after the user field is refused for its length.
    EXPECT_EQ(DecodePellionRequest(std::span<const uint8_t>(good.data(), 136), nullptr),
              PellionRequestError::kLength);

    // Direct devices need host and port, not an ID.
    PellionRequest direct = Sample();
    direct.kind = kPellionKindDirect;
    direct.device_id.clear();
    EXPECT_EQ(ValidatePellionRequest(direct), PellionRequestError::kOk);
    // Beyond the 16-bit port range (at most 65535). An unusable port is reported with the same
    // reason as a missing device ID.
    direct.port = 70000;
    EXPECT_EQ(ValidatePellionRequest(direct), PellionRequestError::kNoDevice);
    // The encoder validates first and returns an empty vector for a bad request, so callers must
    // check for empty before sending.
    EXPECT_TRUE(EncodePellionRequest(direct).empty());
    PellionRequest too_long = Sample();
    // 64 characters fill the password field and leave no room for the terminator; 63 is the
    // longest that fits.
    too_long.password = std::string(64, 'p');
    EXPECT_TRUE(EncodePellionRequest(too_long).empty());
}

TEST(PellionRequest, ClipsTravelAsTheirOwnLayoutAndDownloadsStayAsTheyWere) {
    PellionRequest clip = Sample();
    clip.clip = true;
    clip.clip_avi = true;
    clip.clip_from = 10;
    clip.clip_to_clock = true;
    // Stored in eight bytes from 944: the low half 0x23456789 comes first, then the high half, 1,
    // at 948.
    clip.clip_to = 0x1'2345'6789LL;  // beyond 32 bits
    const std::vector<uint8_t> b = EncodePellionRequest(clip);
    ASSERT_EQ(b.size(), kPellionClipRequestBytes);
    EXPECT_EQ(b[4], kPellionClipRequestVersion);
    // The flags byte is 11, from clip, clip_avi and clip_to_clock together.
    EXPECT_EQ(b[932], 1 | 2 | 8);
    EXPECT_EQ(b[936], 10);
    EXPECT_EQ(b[948], 1);  // the high word of the out point
    PellionRequest back;
    ASSERT_EQ(DecodePellionRequest(b, &back), PellionRequestError::kOk);
    EXPECT_EQ(back, clip);
    // The first 932 bytes are a plain download's block but for the version.
    const std::vector<uint8_t> plain = EncodePellionRequest(Sample());
    ASSERT_EQ(plain.size(), kPellionRequestBytes);
    // The comparison starts at 8 to skip the magic and the version, which fill the first eight
    // bytes.
    EXPECT_EQ(std::memcmp(plain.data() + 8, b.data() + 8, kPellionRequestBytes - 8), 0);

    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // Byte 943 is the top byte of the in point, so 0x80 there sets its sign bit. The last case
    // makes the in point 4294967295.
    const Case cases[] = {
        {"no clip flag", 932, {0}},
        {"unknown flag", 932, {1 | 16}},
        {"negative in point", 943, {0x80}},
        {"out before in", 936, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = b;
        // The sample's out point, 4886718345, lies above even that in point, so it has to be
        // lowered to 5 first.
        if (std::string(c.what) == "out before in") {
            bad[932] = 1;  // both offsets
            bad[944] = 5;
            // Clears the upper seven bytes; if they stayed, the out point would be 0x123456705 and
            // still lie after the in point.
            std::memset(bad.data() + 945, 0, 7);
        }
        std::memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(DecodePellionRequest(bad, nullptr), PellionRequestError::kClip) << c.what;
    }
    std::vector<uint8_t> v2_at_clip_length = b;
    // The version decides which length is expected, so a longer block under version 2 is refused,
    // not read as a clip.
    v2_at_clip_length[4] = 2;
    EXPECT_EQ(DecodePellionRequest(v2_at_clip_length, nullptr), PellionRequestError::kLength);
    PellionRequest stray = Sample();
    // The plain layout ends where the clip fields begin, so a stray clip point is refused instead
    // of being lost in encoding.
    stray.clip_to = 5;  // clip points on a plain download
    EXPECT_EQ(ValidatePellionRequest(stray), PellionRequestError::kClip);

    // A file on this machine needs no device, only an absolute path, and only for a clip.
    PellionRequest local;
    local.local_path = "/home/u/rec/20270104/local.avi";
    local.file_name = "local.avi";
    local.record_folder = "/home/u/rec";
    local.clip = true;
    local.clip_from = 1;
    local.clip_to = 9;
    const std::vector<uint8_t> lb = EncodePellionRequest(local);
    ASSERT_EQ(lb.size(), kPellionClipRequestBytes);
    EXPECT_STREQ(reinterpret_cast<const char*>(lb.data() + 952), local.local_path.c_str());
    ASSERT_EQ(DecodePellionRequest(lb, &back), PellionRequestError::kOk);
    EXPECT_EQ(back, local);
    EXPECT_EQ(back.Label(), local.local_path);
    // A relative path and one with a control character; both give the clip error, unlike a control
    // character in the user name.
    for (const char* path : {"relative.avi", "/a\nb.avi"}) {
        PellionRequest bad = local;
        bad.local_path = path;
        EXPECT_EQ(ValidatePellionRequest(bad), PellionRequestError::kClip) << path;
    }
    PellionRequest not_clip = local;
    not_clip.clip = false;
    // The points are cleared too, so that the refusal comes from the local path and not from stray
    // clip points.
    not_clip.clip_from = not_clip.clip_to = 0;
    EXPECT_EQ(ValidatePellionRequest(not_clip), PellionRequestError::kClip);
    std::vector<uint8_t> unterminated = lb;
    std::memset(unterminated.data() + 952, 'x', kPellionLocalPathBytes);
    EXPECT_EQ(DecodePellionRequest(unterminated, nullptr), PellionRequestError::kUnterminated);
}

}  // namespace
}  // namespace vantor::client
