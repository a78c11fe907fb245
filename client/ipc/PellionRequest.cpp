/*
 * Converts a PellionRequest to its fixed-size byte block and back. One table of text fields drives
 * both directions, and numbers go through the little-endian helpers at fixed offsets. Encoding
 * checks the values before it writes a byte; decoding settles length, magic and version before it
 * reads a field, then applies the same value checks. Both programs therefore refuse the same
 * requests. No state is kept between calls.
 */
#include "PellionRequest.h"

#include <cstring>

namespace vantor::client {

namespace {

constexpr char kMagic[4] = {'V', 'P', 'R', 'Q'};

struct TextField {
    size_t offset;
    size_t bytes;
    std::string PellionRequest::*member;
};

// The encoder, the decoder and the value check all walk this table, so a text added here is
// handled by all three. The texts are not contiguous: host ends at 328 + 64 = 392, and the four
// numbers from 392 to 407 lie before the folder at 408.
constexpr TextField kTexts[] = {
    {8, kPellionIdBytes, &PellionRequest::device_id},
    {72, kPellionUserBytes, &PellionRequest::user},
    {136, kPellionPasswordBytes, &PellionRequest::password},
    {200, kPellionFileBytes, &PellionRequest::file_name},
    {328, kPellionHostBytes, &PellionRequest::host},
    {408, kPellionFolderBytes, &PellionRequest::record_folder},
};
constexpr size_t kPortOffset = 392;
constexpr size_t kKindOffset = 396;
constexpr size_t kSizeOffset = 400;
constexpr size_t kTimeOffset = 404;
constexpr size_t kLibraryOffset = 920;
constexpr size_t kChannelOffset = 924;
constexpr size_t kPartitionOffset = 928;
constexpr size_t kClipFlagsOffset = 932;
constexpr size_t kClipFromOffset = 936;
constexpr size_t kClipToOffset = 944;
constexpr uint32_t kClipSet = 1u;
constexpr uint32_t kClipAvi = 2u;
constexpr uint32_t kClipFromClock = 4u;
constexpr uint32_t kClipToClock = 8u;
constexpr uint32_t kClipKnownFlags = 15u;
constexpr size_t kLocalPathOffset = 952;
// 952 + 512 = 1464: the local path is the last field of a clip block and ends exactly with it.
static_assert(kLocalPathOffset + kPellionLocalPathBytes == kPellionClipRequestBytes);

// 408 + 512 = 920 ends the version 1 block, and 928 + 4 = 932 the version 2 block. A shifted
// offset stops the build here instead of breaking the exchange with the other program.
static_assert(408 + kPellionFolderBytes == kPellionRequestV1Bytes);
static_assert(kPartitionOffset + 4 == kPellionRequestBytes);

// Writes byte by byte, so neither the machine's byte order nor the alignment of p matters: 932
// (0x3A4) becomes A4 03 00 00.
void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Goes through the unsigned type so that the shift is well defined for negative values too; -1
// becomes eight FF bytes and GetI64 gives -1 back.
void PutI64(uint8_t* p, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    PutU32(p, static_cast<uint32_t>(u));
    PutU32(p + 4, static_cast<uint32_t>(u >> 32));
}

int64_t GetI64(const uint8_t* p) {
    return static_cast<int64_t>(static_cast<uint64_t>(GetU32(p)) |
                                static_cast<uint64_t>(GetU32(p + 4)) << 32);
}

// The unsigned char matters: as signed values, UTF-8 bytes from 0x80 up would be negative and
// count as control characters. Tab and line feed are refused as well.
bool HasControlChars(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// Returns the first rule that fails, so a request with several errors reports only the earliest
// one in this order.
PellionRequestError CheckValues(const PellionRequest& r) {
    for (const TextField& f : kTexts) {
        const std::string& s = r.*f.member;
        // The size must stay below the field's so that a terminating NUL fits: a 64-byte field
        // takes at most 63 bytes. A NUL inside the text would cut it short on decoding, and is
        // reported here before the control character check can see it.
        if (s.size() >= f.bytes || s.find('\0') != std::string::npos) {
            return PellionRequestError::kUnterminated;
        }
        if (HasControlChars(s)) {
            return PellionRequestError::kControlChars;
        }
    }
    if (r.kind != kPellionKindDirect && r.kind != kPellionKindP2p) {
        return PellionRequestError::kKind;
    }
    const bool local = !r.local_path.empty();
    // A local path is accepted only for a clip. The front() call relies on local being tested
    // first, since it must not be used on an empty string.
    if (local &&
        (!r.clip || r.local_path.size() >= kPellionLocalPathBytes || r.local_path.front() != '/' ||
         HasControlChars(r.local_path) || r.local_path.find('\0') != std::string::npos)) {
        return PellionRequestError::kClip;
    }
    // A local file needs no device, so this check is skipped for it. Otherwise P2P needs an ID of
    // at least three bytes, and a direct connection a host and a port from 1 to 65535.
    if (!local && (r.kind == kPellionKindP2p ? r.device_id.size() < 3
                                             : (r.host.empty() || r.port <= 0 || r.port > 65535))) {
        return PellionRequestError::kNoDevice;
    }
    // The ranges depend on the library: a recorder takes channels 0-3 and partitions 0-15, a
    // camera only 0 for both.
    const bool recorder = r.library == kPellionLibraryRecorder;
    if ((r.library != kPellionLibraryCamera && !recorder) || r.channel < 0 ||
        r.channel >= (recorder ? kPellionRecorderChannels : 1) || r.partition < 0 ||
        r.partition >= (recorder ? kPellionRecorderPartitions : 1)) {
        return PellionRequestError::kLibrary;
    }
    // The points are compared only when both are offsets or both are clock times. An offset of 30
    // and a clock time of 1,700,000,000 have no common scale here, so a mixed pair passes. Equal
    // points of the same sort, such as 10 and 10, are refused as an empty clip.
    if (r.clip && (r.clip_from < 0 || r.clip_to < 0 ||
                   (r.clip_from_clock == r.clip_to_clock && r.clip_to <= r.clip_from))) {
        return PellionRequestError::kClip;
    }
    // A plain block has no room for clip fields. Values left in them would be lost in encoding, so
    // they are refused instead.
    if (!r.clip && (r.clip_avi || r.clip_from_clock || r.clip_to_clock || r.clip_from != 0 ||
                    r.clip_to != 0)) {
        return PellionRequestError::kClip;
    }
    const std::string& f = r.file_name;
    // Refuses ".." as a whole path component at the start, in the middle or at the end; dots
    // within a name, as in "a..b", pass.
    if (f.empty() || f == "." || f == ".." || f.find("/../") != std::string::npos ||
        f.starts_with("../") || f.ends_with("/..")) {
        return PellionRequestError::kFileName;
    }
    return PellionRequestError::kOk;
}

}  // namespace

std::string PellionRequest::Label() const {
    // The device fields may be empty for a local clip, so its path has to serve as the name.
    if (!local_path.empty()) {
        return local_path;
    }
    const std::string who = kind == kPellionKindP2p ? device_id : host + ":" + std::to_string(port);
    return who + "/" + file_name;
}

// Returns string literals, which the caller must not free. The switch has no default, which lets a
// compiler warn about a new error without a text; the last return covers values outside the
// enumeration.
const char* PellionRequestErrorText(PellionRequestError error) {
    switch (error) {
        case PellionRequestError::kOk:
            return "ok";
        case PellionRequestError::kLength:
            return "request block of a wrong length";
        case PellionRequestError::kMagic:
            return "not a download request";
        case PellionRequestError::kVersion:
            return "download request of an unknown layout";
        case PellionRequestError::kUnterminated:
            return "a text of the request is too long";
        case PellionRequestError::kControlChars:
            return "a text of the request holds control characters";
        case PellionRequestError::kKind:
            return "unknown connection kind";
        case PellionRequestError::kNoDevice:
            return "no device ID, or no host and port";
        case PellionRequestError::kFileName:
            return "bad recording file name";
        case PellionRequestError::kLibrary:
            return "unknown library, channel or partition";
        case PellionRequestError::kClip:
            return "bad clip points";
    }
    return "unknown error";
}

PellionRequestError ValidatePellionRequest(const PellionRequest& request) {
    return CheckValues(request);
}

std::vector<uint8_t> EncodePellionRequest(const PellionRequest& request) {
    if (CheckValues(request) != PellionRequestError::kOk) {
        return {};
    }
    // The zero fill supplies the terminator of every text and clears the rest of its field, since
    // only the text's own bytes are copied below.
    std::vector<uint8_t> out(request.clip ? kPellionClipRequestBytes : kPellionRequestBytes, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    PutU32(out.data() + 4, request.clip ? kPellionClipRequestVersion : kPellionRequestVersion);
    for (const TextField& f : kTexts) {
        const std::string& s = request.*f.member;
        std::memcpy(out.data() + f.offset, s.data(), s.size());
    }
    PutU32(out.data() + kPortOffset, static_cast<uint32_t>(request.port));
    PutU32(out.data() + kKindOffset, static_cast<uint32_t>(request.kind));
    PutU32(out.data() + kSizeOffset, request.size_bytes);
    PutU32(out.data() + kTimeOffset, request.time_s);
    PutU32(out.data() + kLibraryOffset, static_cast<uint32_t>(request.library));
    PutU32(out.data() + kChannelOffset, static_cast<uint32_t>(request.channel));
    PutU32(out.data() + kPartitionOffset, static_cast<uint32_t>(request.partition));
    // These offsets start at 932, the end of a plain block, so writing them without a clip would
    // run past the buffer.
    if (request.clip) {
        std::memcpy(out.data() + kLocalPathOffset, request.local_path.data(),
                    request.local_path.size());
        // An AVI clip with two offsets gives 1 + 2 = 3; with both points as clock times it is 15.
        PutU32(out.data() + kClipFlagsOffset, kClipSet | (request.clip_avi ? kClipAvi : 0) |
                                                  (request.clip_from_clock ? kClipFromClock : 0) |
                                                  (request.clip_to_clock ? kClipToClock : 0));
        PutI64(out.data() + kClipFromOffset, request.clip_from);
        PutI64(out.data() + kClipToOffset, request.clip_to);
    }
    return out;
}

PellionRequestError DecodePellionRequest(std::span<const uint8_t> bytes, PellionRequest* out) {
    // Has to come first: the shortest accepted length, 920, covers the magic, the version and
    // every field read for all layouts.
    if (bytes.size() != kPellionRequestBytes && bytes.size() != kPellionRequestV1Bytes &&
        bytes.size() != kPellionClipRequestBytes) {
        return PellionRequestError::kLength;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return PellionRequestError::kMagic;
    }
    // Each layout has its one length: version 1 is the camera-only block, 3 a clip's.
    const uint32_t version = GetU32(bytes.data() + 4);
    const bool v1 = version == 1 && bytes.size() == kPellionRequestV1Bytes;
    const bool v3 =
        version == kPellionClipRequestVersion && bytes.size() == kPellionClipRequestBytes;
    // A known version with another layout's length is a length error, for instance version 2 in
    // 920 bytes; version 7 in any accepted length is an unknown version.
    if (!v1 && !v3 &&
        !(version == kPellionRequestVersion && bytes.size() == kPellionRequestBytes)) {
        return version == 1 || version == kPellionRequestVersion ||
                       version == kPellionClipRequestVersion
                   ? PellionRequestError::kLength
                   : PellionRequestError::kVersion;
    }
    PellionRequest r;
    for (const TextField& f : kTexts) {
        const uint8_t* p = bytes.data() + f.offset;
        // The search stays inside the field, so a missing terminator cannot pull in the next one.
        // Bytes after the first NUL are ignored.
        const void* nul = std::memchr(p, 0, f.bytes);
        if (nul == nullptr) {
            return PellionRequestError::kUnterminated;
        }
        (r.*f.member)
            .assign(reinterpret_cast<const char*>(p),
                    static_cast<size_t>(static_cast<const uint8_t*>(nul) - p));
    }
    // The numbers are taken over unchecked; values from 2,147,483,648 up turn negative.
    // CheckValues below judges them, for example a kind of -1 gives kKind.
    r.port = static_cast<int32_t>(GetU32(bytes.data() + kPortOffset));
    r.kind = static_cast<int32_t>(GetU32(bytes.data() + kKindOffset));
    r.size_bytes = GetU32(bytes.data() + kSizeOffset);
    r.time_s = GetU32(bytes.data() + kTimeOffset);
    // A version 1 block ends before these fields. The defaults of r (camera, channel 0, partition
    // 0) stay in force for it.
    if (!v1) {
        r.library = static_cast<int32_t>(GetU32(bytes.data() + kLibraryOffset));
        r.channel = static_cast<int32_t>(GetU32(bytes.data() + kChannelOffset));
        r.partition = static_cast<int32_t>(GetU32(bytes.data() + kPartitionOffset));
    }
    if (v3) {
        const uint32_t flags = GetU32(bytes.data() + kClipFlagsOffset);
        // An unknown bit, such as 16, is refused rather than dropped, because the clip would
        // otherwise be cut differently from what the sender asked for.
        if ((flags & ~kClipKnownFlags) != 0 || !(flags & kClipSet)) {
            return PellionRequestError::kClip;
        }
        r.clip = true;
        r.clip_avi = (flags & kClipAvi) != 0;
        r.clip_from_clock = (flags & kClipFromClock) != 0;
        r.clip_to_clock = (flags & kClipToClock) != 0;
        r.clip_from = GetI64(bytes.data() + kClipFromOffset);
        r.clip_to = GetI64(bytes.data() + kClipToOffset);
        const uint8_t* p = bytes.data() + kLocalPathOffset;
        const void* nul = std::memchr(p, 0, kPellionLocalPathBytes);
        if (nul == nullptr) {
            return PellionRequestError::kUnterminated;
        }
        r.local_path.assign(reinterpret_cast<const char*>(p),
                            static_cast<size_t>(static_cast<const uint8_t*>(nul) - p));
    }
    // r is filled apart from out so that a failure leaves the caller's request untouched. A null
    // out only checks the block.
    const PellionRequestError e = CheckValues(r);
    if (e == PellionRequestError::kOk && out != nullptr) {
        *out = std::move(r);
    }
    return e;
}

}  // namespace vantor::client
