#include "RecordDownload.h"

#include "PellionService.h"
#include "client/devices/CCDevInfo.h"
#include "client/ipc/PellionRequest.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

template <size_t N>
std::string Field(const char (&text)[N]) {
    // The scan is bounded by N, so an array filled to its last byte without a terminator is read
    // whole: four chars "abcd" in a char[4] give "abcd".
    size_t n = 0;
    while (n < N && text[n] != '\0') {
        ++n;
    }
    return std::string(text, n);
}

struct ClipPoints {
    bool clip = false;
    int64_t from_s = 0;
    int64_t to_s = 0;
};

bool Submit(const CCDevInfo& device, int32_t library, int channel, int partition,
            const std::string& file_name, uint32_t size_bytes, uint32_t time_s,
            ClipPoints clip = {}) {
    PellionService* service = PellionService::Instance();
    if (service == nullptr) {
        DebugOut("record download: no main window\n");
        return false;
    }
    const DeviceIdentity& id = device.identity;
    PellionRequest r;
    r.device_id = Field(id.device_id);
    r.user = Field(id.user);
    r.password = Field(id.password);
    r.file_name = file_name;
    r.host = Field(id.host);
    r.port = id.port;
    r.kind = id.connection_mode == kConnectDirect ? kPellionKindDirect : kPellionKindP2p;
    r.size_bytes = size_bytes;
    r.time_s = time_s;
    r.record_folder = service->RecordFolder();
    r.library = library;
    r.channel = channel;
    r.partition = partition;
    r.clip = clip.clip;
    r.clip_from = clip.from_s;
    r.clip_to = clip.to_s;
    std::vector<uint8_t> block = EncodePellionRequest(r);
    // An unusable request still goes to Submit, which refuses it and tells the user.
    if (block.empty()) {
        DebugOut("record download: %s\n", PellionRequestErrorText(ValidatePellionRequest(r)));
        block.assign(1, 0);
    }
    return service->Submit(std::move(block));
}

}  // namespace

bool RequestClipExport(const CCDevInfo& device, int32_t library, int channel, int partition,
                       const std::string& file_name, uint32_t size_bytes, uint32_t time_s,
                       int64_t from_s, int64_t to_s) {
    return Submit(device, library, channel, partition, file_name, size_bytes, time_s,
                  ClipPoints{true, from_s, to_s});
}

bool RequestLocalClipExport(const std::string& path, int64_t from_s, int64_t to_s) {
    PellionService* service = PellionService::Instance();
    if (service == nullptr) {
        DebugOut("clip export: no main window\n");
        return false;
    }
    PellionRequest r;
    r.local_path = path;
    const size_t slash = path.find_last_of('/');
    r.file_name = slash == std::string::npos ? path : path.substr(slash + 1);
    r.record_folder = service->RecordFolder();
    r.clip = true;
    r.clip_from = from_s;
    r.clip_to = to_s;
    std::vector<uint8_t> block = EncodePellionRequest(r);
    if (block.empty()) {
        DebugOut("clip export: %s\n", PellionRequestErrorText(ValidatePellionRequest(r)));
        block.assign(1, 0);
    }
    return service->Submit(std::move(block));
}

bool RequestRecordDownload(const CCDevInfo& device, const std::string& file_name,
                           uint32_t size_bytes, uint32_t time_s) {
    return Submit(device, kPellionLibraryCamera, 0, 0, file_name, size_bytes, time_s);
}

bool RequestRecorderDownload(const CCDevInfo& recorder, int channel, int partition,
                             const std::string& file_name, uint32_t size_bytes, uint32_t time_s) {
    return Submit(recorder, kPellionLibraryRecorder, channel, partition, file_name, size_bytes,
                  time_s);
}

}  // namespace vantor::client
