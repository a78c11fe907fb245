#include "MessageHandoff.h"

#include <cstring>

#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/MediaRules.h"

namespace vantor::client {

namespace {

constexpr size_t kBlockText = 32;

MessageHandoff::PlayHandler& PlayHandlerSlot() {
    // A function-local static is built on first use, so a handler can be set even during static
    // initialisation elsewhere.
    static MessageHandoff::PlayHandler handler;
    return handler;
}

MessageHandoff::DownloadHandler& DownloadHandlerSlot() {
    static MessageHandoff::DownloadHandler handler;
    return handler;
}

void PutText(std::string* block, size_t at, std::string_view text) {
    const std::string_view cut = MediaRules::Utf8Prefix(text, kBlockText - 1);
    // At most 31 bytes are copied into a zero-filled block, so the NUL is already in place.
    std::memcpy(block->data() + at, cut.data(), cut.size());
}

void PutInt(std::string* block, size_t at, int32_t v) {
    std::memcpy(block->data() + at, &v, sizeof v);
}

}  // namespace

void MessageHandoff::SetPlayHandler(PlayHandler handler) {
    PlayHandlerSlot() = std::move(handler);
}

void MessageHandoff::SetDownloadHandler(DownloadHandler handler) {
    DownloadHandlerSlot() = std::move(handler);
}

MessageHandoff::Result MessageHandoff::Play(const PlayRequest& request) {
    const PlayHandler& h = PlayHandlerSlot();
    // Calling an empty std::function would throw, so it is tested first.
    return h ? h(request) : Result::kNotAvailable;
}

MessageHandoff::Result MessageHandoff::Download(CCDevInfo& device,
                                                const DeviceRecording& recording) {
    const DownloadHandler& h = DownloadHandlerSlot();
    return h ? h(device, recording) : Result::kNotAvailable;
}

std::string MessageHandoff::DownloadBlock(const CCDevInfo& device,
                                          const DeviceRecording& recording) {
    std::string block(kDownloadBlockBytes, '\0');
    PutText(&block, 0, FieldText(device.identity.device_id));
    PutText(&block, kBlockText, FieldText(device.identity.user));
    PutText(&block, 2 * kBlockText, FieldText(device.identity.password));
    PutText(&block, 3 * kBlockText, recording.name);
    PutInt(&block, 4 * kBlockText, recording.raw_size);
    // Texts start at 0, 32, 64 and 96, size at 128 and time at 132, which fills the 136 bytes.
    PutInt(&block, 4 * kBlockText + sizeof(int32_t), recording.raw_time);
    return block;
}

}  // namespace vantor::client
