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

static_assert(408 + kPellionFolderBytes == kPellionRequestV1Bytes);
static_assert(kPartitionOffset + 4 == kPellionRequestBytes);

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool HasControlChars(const std::string& s) {
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

PellionRequestError CheckValues(const PellionRequest& r) {
    for (const TextField& f : kTexts) {
        const std::string& s = r.*f.member;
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
    if (r.kind == kPellionKindP2p ? r.device_id.size() < 3
                                  : (r.host.empty() || r.port <= 0 || r.port > 65535)) {
        return PellionRequestError::kNoDevice;
    }
    const bool recorder = r.library == kPellionLibraryRecorder;
    if ((r.library != kPellionLibraryCamera && !recorder) || r.channel < 0 ||
        r.channel >= (recorder ? kPellionRecorderChannels : 1) || r.partition < 0 ||
        r.partition >= (recorder ? kPellionRecorderPartitions : 1)) {
        return PellionRequestError::kLibrary;
    }
    const std::string& f = r.file_name;
    if (f.empty() || f == "." || f == ".." || f.find("/../") != std::string::npos ||
        f.starts_with("../") || f.ends_with("/..")) {
        return PellionRequestError::kFileName;
    }
    return PellionRequestError::kOk;
}

}  // namespace

std::string PellionRequest::Label() const {
    const std::string who = kind == kPellionKindP2p ? device_id : host + ":" + std::to_string(port);
    return who + "/" + file_name;
}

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
    std::vector<uint8_t> out(kPellionRequestBytes, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    PutU32(out.data() + 4, kPellionRequestVersion);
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
    return out;
}

PellionRequestError DecodePellionRequest(std::span<const uint8_t> bytes, PellionRequest* out) {
    if (bytes.size() != kPellionRequestBytes && bytes.size() != kPellionRequestV1Bytes) {
        return PellionRequestError::kLength;
    }
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
        return PellionRequestError::kMagic;
    }
    // Each layout has its one length: version 1 is the camera-only block.
    const uint32_t version = GetU32(bytes.data() + 4);
    const bool v1 = version == 1 && bytes.size() == kPellionRequestV1Bytes;
    if (!v1 && !(version == kPellionRequestVersion && bytes.size() == kPellionRequestBytes)) {
        return version == 1 || version == kPellionRequestVersion ? PellionRequestError::kLength
                                                                 : PellionRequestError::kVersion;
    }
    PellionRequest r;
    for (const TextField& f : kTexts) {
        const uint8_t* p = bytes.data() + f.offset;
        const void* nul = std::memchr(p, 0, f.bytes);
        if (nul == nullptr) {
            return PellionRequestError::kUnterminated;
        }
        (r.*f.member)
            .assign(reinterpret_cast<const char*>(p),
                    static_cast<size_t>(static_cast<const uint8_t*>(nul) - p));
    }
    r.port = static_cast<int32_t>(GetU32(bytes.data() + kPortOffset));
    r.kind = static_cast<int32_t>(GetU32(bytes.data() + kKindOffset));
    r.size_bytes = GetU32(bytes.data() + kSizeOffset);
    r.time_s = GetU32(bytes.data() + kTimeOffset);
    if (!v1) {
        r.library = static_cast<int32_t>(GetU32(bytes.data() + kLibraryOffset));
        r.channel = static_cast<int32_t>(GetU32(bytes.data() + kChannelOffset));
        r.partition = static_cast<int32_t>(GetU32(bytes.data() + kPartitionOffset));
    }
    const PellionRequestError e = CheckValues(r);
    if (e == PellionRequestError::kOk && out != nullptr) {
        *out = std::move(r);
    }
    return e;
}

}  // namespace vantor::client
