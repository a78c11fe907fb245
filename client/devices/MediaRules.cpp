#include "MediaRules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/core/DataPaths.h"

namespace vantor::client {

namespace {
constexpr int64_t kSecondsPerMinute = 60;
constexpr int64_t kSecondsPerHour = 3600;
constexpr size_t kNumberTextMaxBytes = 64;
constexpr size_t kDatePartBytes = 48;
// "宋体" in the GBK code page: the face the overlay record names (the player draws its own).
constexpr unsigned char kOsdFace[] = {0xCB, 0xCE, 0xCC, 0xE5};
constexpr uint8_t kOsdRed[] = {255, 0, 0};
// The box starts at 5,5 and spans 320 by 30 (325 - 5 and 35 - 5).
constexpr int32_t kOsdLeft = 5;
constexpr int32_t kOsdTop = 5;
constexpr int32_t kOsdRight = 325;
constexpr int32_t kOsdBottom = 35;
constexpr int32_t kOsdLastField = 10;
}  // namespace

bool MediaRules::RelayLimitReached(int64_t elapsed_s) {
    // Whole minutes less those of full hours: 179 s gives 2 and is under the limit, 180 s gives 3
    // and reaches it, and 3900 s gives 65 - 60 = 5. A negative time, as after the clock was set
    // back, gives zero or less and does not reach it.
    const int64_t minutes_in_hour =
        elapsed_s / kSecondsPerMinute - (elapsed_s / kSecondsPerHour) * kSecondsPerMinute;
    return minutes_in_hour >= kRelayLimitMinutes;
}

int MediaRules::TextToInt(std::string_view text) {
    char buf[kNumberTextMaxBytes];
    // strtol needs a terminator, which a string_view does not promise, hence the copy. Only the
    // first 63 characters count.
    const size_t n = std::min(text.size(), sizeof buf - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
    errno = 0;
    const long v = std::strtol(buf, nullptr, 10);
    // strtol stops at the range of long. Where long is wider than int, this brings 99999999999
    // down to 2147483647.
    if (v > INT_MAX) {
        return INT_MAX;
    }
    if (v < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(v);
}

std::string MediaRules::SafeFolderName(std::string_view id) {
    std::string out;
    for (char c : id) {
        // Replacing dots as well keeps an ID of ".." from naming the parent folder. The cast keeps
        // bytes from 0x80 up, so UTF-8 text survives; as a signed char they would be negative and
        // count as control bytes.
        out.push_back(
            (c == '/' || c == '\\' || c == '.' || static_cast<unsigned char>(c) < 0x20) ? '_' : c);
    }
    return out.empty() ? std::string("_") : out;
}

std::string MediaRules::SnapshotFolder(std::string_view folder, std::string_view device_id,
                                       const std::tm& t) {
    char day[kDatePartBytes];
    // tm counts years from 1900 and months from 0: 124, 2 and 5 become "20240305".
    std::snprintf(day, sizeof day, "%04d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return DataPaths::Join(DataPaths::Join(folder, day), SafeFolderName(device_id));
}

std::string MediaRules::SnapshotFile(std::string_view snapshot_folder, const std::tm& t,
                                     int milliseconds) {
    char name[kDatePartBytes];
    std::snprintf(name, sizeof name, "%04d%02d%02d_%02d%02d%02d_%d.bmp", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, milliseconds);
    return DataPaths::Join(snapshot_folder, name);
}

OsdTextItem MediaRules::MakeOsdItem(std::string_view text) {
    OsdTextItem item;
    std::memset(&item, 0, sizeof item);
    std::memcpy(item.fontFace, kOsdFace, sizeof kOsdFace);
    std::memcpy(item.color, kOsdRed, sizeof kOsdRed);
    item.left = kOsdLeft;
    item.top = kOsdTop;
    item.right = kOsdRight;
    item.bottom = kOsdBottom;
    // The limit is one byte below the field, so the zero from the memset stays behind as
    // terminator.
    const std::string_view cut = Utf8Prefix(text, kOsdTextMaxBytes);
    std::memcpy(item.text, cut.data(), cut.size());
    item.reserved3 = kOsdLastField;
    return item;
}

bool MediaRules::MakeRecordParams(std::string_view folder, std::string_view device_id, int file_len,
                                  int time_len, int reserve, int rover, LocalRecordParams* params) {
    // Refused rather than cut, since a shortened folder would send recordings elsewhere. An
    // embedded zero byte would shorten it in the same way, because the field is read as a C
    // string.
    if (folder.size() > kRecordFolderMaxBytes || device_id.size() > kRecordDeviceIdMaxBytes ||
        folder.find('\0') != std::string_view::npos ||
        device_id.find('\0') != std::string_view::npos) {
        return false;
    }
    std::memset(params, 0, sizeof *params);
    std::memcpy(params->folder, folder.data(), folder.size());
    std::memcpy(params->deviceId, device_id.data(), device_id.size());
    params->fileLength_mb = file_len;
    params->timeLength_min = time_len;
    params->reserveSpace_mb = reserve;
    params->recordOver = rover;
    return true;
}

std::string_view MediaRules::Utf8Prefix(std::string_view text, size_t max_bytes) {
    if (text.size() <= max_bytes) {
        return text;
    }
    // text[end] is the first byte left out, and it exists because the text is longer than
    // max_bytes. For the bytes 61 C3 A9 and a limit of 2, A9 is a continuation byte, so end moves
    // to 1, where C3 starts a sequence, and only "a" is kept.
    size_t end = max_bytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace vantor::client
