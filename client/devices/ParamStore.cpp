/*
 * Lays the parameter records of cameras and recorders end to end in one byte store, driven by
 * constant tables. An answer's type is looked up with CameraSlot or NasSlot, and the table row
 * found gives the size, the message number and, through Offset, the place in the store. Store then
 * copies the answer in. The write tables are separate and only give the payload length of the set
 * commands.
 */
#include "ParamStore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ClientMessages.h"
#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::client {

namespace {

// Each answer type has its slot and the message that announces it. The messages run in the
// order of the rows: a view tells the records apart by message number alone.
constexpr uint16_t Msg(unsigned first, int row) {
    // The row argument is the distance from the first message number, not the array index: the
    // recorder's status is its sixth row but passes 6 to share the camera's number. With 6 giving
    // 1230, 9 gives 1233.
    return static_cast<uint16_t>(first + static_cast<unsigned>(row));
}

// The order of the rows is also the order in the store, so moving or resizing a row shifts every
// slot after it. The last two rows have message numbers of their own outside the running series.
constexpr std::array<ParamSlotInfo, ParamStore::kCameraSlotCount> kCamera{{
    {DARVEL_GET_NETWORK, sizeof(DarvelNetworkRecord), Msg(kMsgParamFirst, 0)},
    {DARVEL_GET_USERS, sizeof(DarvelUsersRecord), Msg(kMsgParamFirst, 1)},
    {DARVEL_GET_MAIL, sizeof(DarvelMailRecord), Msg(kMsgParamFirst, 2)},
    {DARVEL_GET_FTP, sizeof(DarvelFtpRecord), Msg(kMsgParamFirst, 3)},
    {DARVEL_GET_DDNS, sizeof(DarvelDdnsRecord), Msg(kMsgParamFirst, 4)},
    {DARVEL_GET_MISC, sizeof(DarvelMiscRecord), Msg(kMsgParamFirst, 5)},
    // The status slot stops before the last word (the MCU version), which no view shows.
    {DARVEL_GET_STATUS, offsetof(DarvelStatusRecord, mcuVersion), Msg(kMsgParamFirst, 6)},
    {DARVEL_GET_DATETIME, sizeof(DarvelDateTimeRecord), Msg(kMsgParamFirst, 7)},
    {DARVEL_GET_ALARM, sizeof(DarvelAlarmRecord), Msg(kMsgParamFirst, 8)},
    {DARVEL_WIFI_SCAN, sizeof(DarvelWifiScanRecord), Msg(kMsgParamFirst, 9)},
    {DARVEL_GET_WIFI, sizeof(DarvelWifiRecord), Msg(kMsgParamFirst, 10)},
    {DARVEL_GET_RECORD_SCHEDULE, sizeof(DarvelRecordScheduleRecord), Msg(kMsgParamFirst, 11)},
    {DARVEL_GET_APWIFI, sizeof(DarvelApWifiRecord), Msg(kMsgParamFirst, 12)},
    {DARVEL_GET_CAMERA_PARAMS, sizeof(DarvelCameraParamsRecord), Msg(kMsgParamFirst, 13)},
    {DARVEL_GET_SWITCH_MODULE, sizeof(DarvelSwitchModuleRecord), kMsgShortRecord12},
    {DARVEL_GET_SMART_LIGHT, sizeof(DarvelSmartLightRecord), kMsgShortRecord24},
}};

// The recorder's rows share the camera's messages up to the Wi-Fi scan (1233); 1230 carries
// its status and 1229 and 1237 have no recorder record. Its own records follow from 1241.
constexpr std::array<ParamSlotInfo, ParamStore::kNasSlotCount> kNas{{
    {NAS_GET_NETWORK, sizeof(NasNetwork), Msg(kMsgParamFirst, 0)},
    {NAS_GET_USERS, sizeof(NasUsers), Msg(kMsgParamFirst, 1)},
    {NAS_GET_MAIL, sizeof(NasMail), Msg(kMsgParamFirst, 2)},
    {NAS_GET_FTP, sizeof(NasFtp), Msg(kMsgParamFirst, 3)},
    {NAS_GET_DDNS, sizeof(NasDdns), Msg(kMsgParamFirst, 4)},
    {NAS_GET_STATUS, sizeof(NasStatus), Msg(kMsgParamFirst, 6)},
    {NAS_GET_DATETIME, sizeof(NasDateTime), Msg(kMsgParamFirst, 7)},
    {NAS_GET_ALARM, sizeof(NasAlarm), Msg(kMsgParamFirst, 8)},
    {NAS_WIFI_SCAN, sizeof(NasWifiScan), Msg(kMsgParamFirst, 9)},
    {NAS_GET_WIFI, sizeof(NasWifi), Msg(kMsgParamFirst, 10)},
    {NAS_GET_RECORD_SCHEDULE, sizeof(NasRecordSchedule), Msg(kMsgParamFirst, 11)},
    {NAS_GET_APWIFI, sizeof(NasApWifi), Msg(kMsgParamFirst, 12)},
    {NAS_SEARCH_CAMERA, sizeof(NasCameraSearch), Msg(kMsgNasParamFirst, 0)},
    {NAS_GET_CAMERA, sizeof(NasCameras), Msg(kMsgNasParamFirst, 1)},
    {NAS_GET_ALARM_LIST, sizeof(NasAlarmList), Msg(kMsgNasParamFirst, 2)},
    {NAS_GET_ACCESSORIES, sizeof(NasAccessories), Msg(kMsgNasParamFirst, 3)},
    {NAS_GET_CHANNEL_SCENE, sizeof(NasScenes), Msg(kMsgNasParamFirst, 4)},
    {NAS_SEARCH_ALARM_DEVICE, 0, 0},  // requested only; its answer is not stored
}};

// Command and payload length in bytes. These rows take no room in the store, so their order has no
// effect on it.
constexpr std::array<std::pair<int, int>, 14> kCameraWrite{{
    {DARVEL_SET_NETWORK, sizeof(DarvelNetworkRecord)},
    {DARVEL_SET_USERS, sizeof(DarvelUsersRecord)},
    {DARVEL_SET_DDNS, sizeof(DarvelDdnsRecord)},
    {DARVEL_SET_FTP, sizeof(DarvelFtpRecord)},
    {DARVEL_SET_MAIL, sizeof(DarvelMailRecord)},
    {DARVEL_SET_MISC, sizeof(DarvelMiscRecord)},
    {DARVEL_SET_WIFI, sizeof(DarvelWifiRecord)},
    {DARVEL_SET_DATETIME, sizeof(DarvelDateTimeRecord)},
    {DARVEL_SET_ALARM, sizeof(DarvelAlarmRecord)},
    {DARVEL_SET_RECORD_SCHEDULE, sizeof(DarvelRecordScheduleRecord)},
    {DARVEL_FORMAT_SD, 260},  // the card format carries no fields; the camera reads none
    {DARVEL_SET_ALIAS, sizeof(DarvelAliasRecord)},
    {DARVEL_SET_APWIFI, sizeof(DarvelApWifiRecord)},
    {DARVEL_SET_SMART_LIGHT, sizeof(DarvelSmartLightRecord)},
}};

// The recorder's counterpart. Set commands have codes and sometimes records of their own, so a
// length cannot be taken from the slot tables.
constexpr std::array<std::pair<int, int>, 16> kNasWrite{{
    {NAS_SET_NETWORK, sizeof(NasNetwork)},
    {NAS_SET_USERS, sizeof(NasUsers)},
    {NAS_SET_DDNS, sizeof(NasDdns)},
    {NAS_SET_FTP, sizeof(NasFtp)},
    {NAS_SET_MAIL, sizeof(NasMail)},
    {NAS_SET_WIFI, sizeof(NasWifi)},
    {NAS_SET_DATETIME, sizeof(NasDateTime)},
    {NAS_SET_RECORD_SCHEDULE, sizeof(NasRecordSchedule)},
    {NAS_SET_ALIAS, sizeof(NasAlias)},
    {NAS_SET_APWIFI, sizeof(NasApWifi)},
    {NAS_SET_CAMERA, sizeof(NasCameras)},
    {NAS_SET_ALARM, sizeof(NasAlarm)},
    {NAS_SET_FORMAT_HD, sizeof(NasFormatDisk)},
    {NAS_SET_DEFAULT, 56},  // the factory reset carries no fields; the recorder reads none
    {NAS_SET_ALARM_VALUE, sizeof(NasAlarmValue)},
    {NAS_SET_CHANNEL_SCENE, sizeof(NasSceneSet)},
}};

// Runs at compile time, which lets the totals be checked by the static_asserts below. A row with 0
// bytes adds nothing.
constexpr size_t SumBytes(const auto& table) {
    size_t total = 0;
    for (const auto& s : table) {
        total += s.bytes;
    }
    return total;
}

constexpr size_t kCameraBytes = SumBytes(kCamera);
constexpr size_t kNasBytes = SumBytes(kNas);

// Returns the address of the row inside the table, not of a copy: Offset recognises a slot by that
// address. The loop variable must therefore stay a reference.
template <typename Table>
const ParamSlotInfo* Find(const Table& table, int type) {
    for (const auto& s : table) {
        if (s.type == type) {
            return &s;
        }
    }
    return nullptr;
}

// 0 means that the type has no row here, so a caller has to treat it as "not a write command" and
// not as an empty payload.
template <typename Table>
int FindWrite(const Table& table, int type) {
    for (const auto& [t, bytes] : table) {
        if (t == type) {
            return bytes;
        }
    }
    return 0;
}

}  // namespace

// These pin the layout: if a record in either library header changes size, the build stops here
// instead of the slots silently moving. The sum is 10368 + 21464 = 31832 bytes.
static_assert(kCameraBytes == 10368, "camera slots");
static_assert(kNasBytes == 21464, "NAS slots");
static_assert(kCameraBytes + kNasBytes == ParamStore::kStoreBytes, "store size");

const ParamSlotInfo* ParamStore::CameraSlot(int type) {
    return Find(kCamera, type);
}
const ParamSlotInfo* ParamStore::NasSlot(int type) {
    const ParamSlotInfo* s = Find(kNas, type);
    // The row with 0 bytes counts as no slot, so an answer of that type gives nullptr just like an
    // unknown type, and its message number 0 is not handed out.
    return (s && s->bytes) ? s : nullptr;
}
int ParamStore::CameraWriteBytes(int type) {
    return FindWrite(kCameraWrite, type);
}
int ParamStore::NasWriteBytes(int type) {
    return FindWrite(kNasWrite, type);
}
size_t ParamStore::TotalBytes() {
    return kCameraBytes + kNasBytes;
}

ParamStore::ParamStore() = default;

// Adds up the sizes of the rows before the slot, camera table first. The first camera row is at 0,
// the second at the size of the network record, and the first recorder row at 10368.
size_t ParamStore::Offset(const ParamSlotInfo& slot) const {
    size_t off = 0;
    for (const auto& s : kCamera) {
        // Compared by address, so the argument must be the row that CameraSlot or NasSlot
        // returned; a copy with equal values would not match.
        if (&s == &slot) {
            return off;
        }
        off += s.bytes;
    }
    for (const auto& s : kNas) {
        if (&s == &slot) {
            return off;
        }
        off += s.bytes;
    }
    return bytes_.size();  // not a slot of ours: callers only pass table entries
}

// The pointer leads into the store itself, so the next Store for the same slot changes what it
// shows.
unsigned char* ParamStore::Slot(const ParamSlotInfo& slot) {
    return bytes_.data() + Offset(slot);
}
const unsigned char* ParamStore::Slot(const ParamSlotInfo& slot) const {
    return bytes_.data() + Offset(slot);
}

size_t ParamStore::Store(const ParamSlotInfo& slot, const char* record, int length) {
    unsigned char* dst = Slot(slot);
    // Cleared before the arguments are looked at, so a short answer leaves no tail of the previous
    // one, and a null or empty answer leaves the slot all zero.
    std::memset(dst, 0, slot.bytes);
    // The length has to be tested before the cast below: -1 as size_t would be huge, and min would
    // then pick the full slot size.
    if (record == nullptr || length <= 0) {
        return 0;
    }
    // The result is the number of bytes kept, not the length received. For a slot of 100 bytes, an
    // answer of 120 is cut to 100, while one of 40 is copied whole and followed by 60 zero bytes.
    const size_t n = std::min<size_t>(static_cast<size_t>(length), slot.bytes);
    std::memcpy(dst, record, n);
    return n;
}

}  // namespace vantor::client
