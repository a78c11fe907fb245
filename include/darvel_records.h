/* Parameter records of the camera library (darvel).
 *
 * Every record crossing between darvel and its caller is a packed little-endian block of
 * 32-bit signed ints and NUL-terminated byte strings in fixed fields. Records handed to the
 * parameter-data callback belong to the library and are valid only during the call. Records
 * passed to device_net_work_set_param use the layout of the matching get record; a text field
 * given by the caller that fills its whole width without a NUL is used up to its width.
 *
 * Decoded texts longer than their field are cut at the field (the last byte stays NUL).
 */
#ifndef DARVEL_RECORDS_H
#define DARVEL_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
/* The macro is not undefined at the end of this header, because darvel_recordfile.h checks its own
   records with it. <cstddef> supplies offsetof for those checks in C++. */
#define DARVEL_STATIC_ASSERT(c, m) static_assert(c, m)
#include <cstddef>
#else
#include <stddef.h>
/* _Static_assert is the C11 keyword, so a C caller needs a compiler that accepts it; <stddef.h>
   supplies offsetof here. */
#define DARVEL_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* ---- parameter type codes ---- */
enum {
    /* From here to 0x2018 the get code is the set code plus one, for example 0x2015 sets and
       0x2016 gets. The values are hexadecimal and jump from 0x2009 to 0x2010, so a loop over the
       range meets codes without a name. */
    DARVEL_SET_NETWORK = 0x2000,
    DARVEL_GET_NETWORK = 0x2001,
    DARVEL_SET_USERS = 0x2002,
    DARVEL_GET_USERS = 0x2003,
    DARVEL_SET_DDNS = 0x2004,
    DARVEL_GET_DDNS = 0x2005,
    DARVEL_SET_FTP = 0x2006,
    DARVEL_GET_FTP = 0x2007,
    DARVEL_SET_MAIL = 0x2008,
    DARVEL_GET_MAIL = 0x2009,
    DARVEL_SET_MISC = 0x2010,
    DARVEL_GET_MISC = 0x2011,
    DARVEL_SET_WIFI = 0x2012,
    DARVEL_GET_WIFI = 0x2013,
    DARVEL_WIFI_SCAN = 0x2014, /* request the scan; the scan record is delivered as this type */
    DARVEL_SET_DATETIME = 0x2015,
    DARVEL_GET_DATETIME = 0x2016,
    DARVEL_SET_ALARM = 0x2017,
    DARVEL_GET_ALARM = 0x2018,
    /* The order turns round here: the get code comes first and the set code is one higher. Later
       pairs follow no fixed rule either (0x2739 gets, 0x2738 sets), so look codes up by name and
       do not compute one from the other. */
    DARVEL_GET_RECORD_SCHEDULE = 0x2021,
    DARVEL_SET_RECORD_SCHEDULE = 0x2022,
    DARVEL_FORMAT_SD = 0x2024,
    DARVEL_GET_CAMERA_PARAMS = 0x2025,
    DARVEL_CAMERA_CONTROL = 0x2026,
    DARVEL_SET_FACTORY = 0x2027,
    DARVEL_REBOOT = 0x2700,
    DARVEL_GET_STATUS = 0x2701,
    DARVEL_SET_ALIAS = 0x2702,
    DARVEL_GET_APWIFI = 0x2703,
    DARVEL_SET_APWIFI = 0x2704,
    DARVEL_LOGIN = 0x2705,
    DARVEL_RECORD_SEARCH = 0x2706,
    /* A handler waiting for the list of networks must match 0x2014, not this code, since the scan
       record reaches the data callback under the request's type. */
    DARVEL_WIFI_SCAN_RESULT = 0x2707,
    DARVEL_CHECK_USER = 0x2708,
    DARVEL_GET_ONVIF = 0x2709,
    DARVEL_SET_ONVIF = 0x270A,
    DARVEL_GET_RTSP = 0x270B,
    DARVEL_SET_RTSP = 0x270C,
    DARVEL_GET_ONLINE_USER = 0x270D,
    DARVEL_SNAPSHOT = 0x270E,
    DARVEL_RESTORE_FACTORY = 0x2710,
    DARVEL_GET_ALARM_LINKAGE = 0x2713,
    /* In the result callback this type carries an outcome from 2 to 9 instead of the usual 1 or 0.
       A test for 1 would miss success, which is 9 (MD5 check passed); 8 means the check failed. */
    DARVEL_UPGRADE_FIRMWARE = 0x2717,
    /* The result value is a running count of acknowledged bytes, so neither 0 nor 1 may be read as
       failure or success for this type. */
    DARVEL_TRANSFER_PROGRESS = 0x2718,
    /* Belongs after outcome 9 of a transfer. It takes a 36-byte DarvelInt36Record, and its result
       is the device's step result, not a plain success flag. */
    DARVEL_UPGRADE_CONFIRM = 0x2719,
    DARVEL_GET_FILE_MD5 = 0x271A,
    DARVEL_GET_DOORBELL_LANGUAGE = 0x271C,
    DARVEL_GET_ALARM_PTZ = 0x271F,
    DARVEL_GET_DOORBELL_USER = 0x2722,
    DARVEL_SERIAL_INPUT = 0x2725,
    DARVEL_SERIAL_ANSWER = 0x2726,
    DARVEL_RECORD_JPEG = 0x2727,
    DARVEL_GET_WAKEWORD = 0x272B,
    DARVEL_GET_SWITCH_MODULE = 0x272D,
    DARVEL_GET_SMART_LIGHT = 0x272F,
    DARVEL_GET_WIFI_LIST = 0x2730,
    DARVEL_MAIL_TEST = 0x2732,
    DARVEL_MAIL_TEST_RESULT = 0x2733,
    DARVEL_DEVICE_LOG = 0x2734,
    DARVEL_GET_SMART_RECORD = 0x2737,
    DARVEL_GET_PUSH = 0x2739,
    DARVEL_GET_PRESET_STATUS = 0x273A,
    DARVEL_GET_WEB_TELNET = 0x273B,
    DARVEL_GET_BUZZER = 0x273E,
    DARVEL_GET_ALARM_TIMES = 0x2741,
    DARVEL_FTP_TEST = 0x2742,
    DARVEL_FTP_TEST_RESULT = 0x2743,
    DARVEL_GET_ALARM_SWITCH = 0x2745,
    DARVEL_GET_P2P_USER = 0x2746,
    DARVEL_GET_BAT_DOORBELL = 0x2749,
    DARVEL_RECORD_PAGE = 0x2766,
    DARVEL_TRANSFER_START = 0x5001,
    DARVEL_TRANSFER_DATA = 0x5002,
    DARVEL_TRANSFER_END = 0x5003,
    DARVEL_PLAYBACK = 0x5004,
    DARVEL_SET_AREA_ALARM_SWITCH = 0x6104,
    DARVEL_GET_AREA_ALARM_SWITCH = 0x6105,
    DARVEL_DELETE_TF_FILES = 0x6106,
    DARVEL_TF_PICTURE = 0x6107,
    /* set / action types without a record of their own to decode */
    DARVEL_SET_PUSH_PARAM = 0x2711,
    DARVEL_SET_PUSH_STOP = 0x2712,
    DARVEL_ALARMCAM_CONTROL = 0x2714,
    DARVEL_SET_ALARM_CAM = 0x2715,
    DARVEL_SERIAL_TRANSPARENT = 0x2716,
    DARVEL_SET_DOORBELL_LANGUAGE = 0x271B,
    DARVEL_DOORBELL_MASTER_BUSY = 0x271D,
    DARVEL_SET_EXTRA = 0x271E,
    /* Takes one 96-byte DarvelAlarmPtzEntry, although the matching get code 0x271F delivers all
       32. Passing the whole table back has the wrong length. */
    DARVEL_SET_ALARM_PTZ = 0x2720,
    DARVEL_NEW_PRESET_CONTROL = 0x2721,
    DARVEL_SET_DOORBELL_USER = 0x2723,
    DARVEL_CHECK_DOORBELL_USER = 0x2724,
    DARVEL_SNAPSHOT_LOCAL = 0x2728,
    DARVEL_DELETE_RECORD_FILE = 0x2729,
    /* Goes with the 128-byte DarvelWakewordRecord in spite of its name; the 372-byte
       DarvelFactoryRecord does not fit this code. */
    DARVEL_SET_FACTORY_PARAM = 0x272A,
    DARVEL_WIFI_MODULE_CONTROL = 0x272C,
    DARVEL_SET_SMART_LIGHT = 0x272E,
    DARVEL_SET_WIFI_LIST = 0x2731,
    DARVEL_DEVICE_LOG_CLEAR = 0x2735,
    DARVEL_SET_SMART_RECORD = 0x2736,
    /* Takes a single 268-byte DarvelPushEntry, while 0x2739 delivers a count and a table of
       entries. */
    DARVEL_SET_PUSH = 0x2738,
    DARVEL_SET_WEB_TELNET = 0x273C,
    DARVEL_PRESET_CONTROL = 0x273D,
    DARVEL_SET_BUZZER = 0x273F,
    DARVEL_SET_ALARM_TIMES = 0x2740,
    DARVEL_SET_ALARM_SWITCH = 0x2744,
    DARVEL_BAT_DOORBELL_CONTROL = 0x2747,
    DARVEL_SET_BAT_DOORBELL = 0x2748,
    /* device commands carried by trans_cmd_string.cgi */
    DARVEL_TRANS_RECORD_PLANS = 0x274A,
    DARVEL_TRANS_RECORD_PLAN = 0x274B,
    DARVEL_TRANS_COMMAND_FIRST = 0x274C, /* 0x274C-0x2765: one command each, answered by event */
    /* Inclusive bound: 0x2765 - 0x274C + 1 gives 26 commands. The next value, 0x2766, is already
       DARVEL_RECORD_PAGE, so the range cannot grow upwards. */
    DARVEL_TRANS_COMMAND_LAST = 0x2765
};

/* ---- named bounds of the text fields ---- */
#define DARVEL_TEXT32 32
/* Widths include the terminating NUL, so a decoded 64-byte field holds at most 63 characters. The
   records below write their text widths as plain numbers; changing one of these macros does not
   resize them. */
#define DARVEL_TEXT64 64
#define DARVEL_TEXT96 96
#define DARVEL_TEXT128 128
/* Unlike the text widths, this bound sizes a record: 4 + 32 * 204 = 6532 bytes. Changing it
   changes the layout and trips the size check at the end of the header. */
#define DARVEL_WIFI_SCAN_MAX 32
#define DARVEL_PUSH_MAX 16
#define DARVEL_PRESET_MAX 16
#define DARVEL_ALARM_PTZ_MAX 32
/* The alarm and recording records spell their schedule length as 21, so this macro and those
   arrays must be kept equal by hand. */
#define DARVEL_SCHEDULE_INTS 21 /* 7 days x 3 words */
#define DARVEL_TF_NAME 256
#define DARVEL_TF_NAMES 10

#pragma pack(push, 1)

/* 0x2001 / 0x2000 */
typedef struct {
    char ip[64];
    char mask[64];
    char gateway[64];
    char dns1[64];
    char dns2[64];
    /* Follows five 64-byte texts, hence offset 320. */
    int32_t dhcp;
    int32_t port;
    /* These four bytes count towards the record length: 320 + 4 + 4 + 4 = 332. Dropping them would
       leave 328 bytes, a length that set_param refuses. */
    uint8_t reserved[4];
} DarvelNetworkRecord;

/* 0x2003 / 0x2002 */
typedef struct {
    char user1[64];
    char pwd1[64];
    char user2[64];
    char pwd2[64];
    char user3[64];
    char pwd3[64];
} DarvelUsersRecord;

/* 0x2005 / 0x2004 */
typedef struct {
    /* The leading int shifts the texts to offsets 4, 68, 132 and 196, so mode lands at 4 + 4 * 64
       = 260. */
    int32_t service;
    char user[64];
    char pwd[64];
    char host[64];
    char proxySvr[64];
    int32_t mode;
    int32_t proxyPort;
    int32_t status;
} DarvelDdnsRecord;

/* 0x2007 / 0x2006 */
typedef struct {
    char svr[64];
    char user[64];
    char pwd[64];
    /* Twice as wide as the other texts here; 3 * 64 + 128 = 320 puts port at its checked offset. */
    char dir[128];
    int32_t port;
    int32_t mode;
    int32_t uploadInterval;
} DarvelFtpRecord;

/* 0x2009 / 0x2008 */
typedef struct {
    char svr[64];
    char user[64];
    char pwd[64];
    char sender[64];
    /* Four fixed rows of 64 bytes, each a text of its own and not one joined list. Row 2 starts at
       256 + 2 * 64 = 384. */
    char receiver[4][64];
    int32_t port;
    int32_t ssl;
    int32_t smtpUpload;
} DarvelMailRecord;

/* 0x2011 / 0x2010 */
typedef struct {
    int32_t ledMode;
    int32_t ptzCenterOnStart;
    int32_t ptzRunTimes;
    int32_t patrolRate;
    int32_t patrolUpRate;
    int32_t patrolDownRate;
    int32_t patrolLeftRate;
    int32_t patrolRightRate;
    int32_t dispPreset;
    int32_t presetOnStart;
    /* Single bytes, not 32-bit ints like the ten fields before them. Reading them as ints would
       run 48 bytes past the end of the 56-byte record. */
    uint8_t presets[16];
} DarvelMiscRecord;

/* 0x2013 / 0x2012 */
typedef struct {
    int32_t enable;
    /* Network names are 128 bytes wide here but 64 in a scan entry or the Wi-Fi list. When copying
       between them, bound the copy by the smaller field and set the terminator. */
    char ssid[128];
    int32_t channel;
    int32_t mode;
    int32_t authType;
    int32_t encrypt;
    int32_t keyFormat;
    int32_t defKey;
    /* Starts at 4 + 128 + 6 * 4 = 156. The four rows take 512 bytes, which puts keyBits at 668 and
       wpaPsk at 684. */
    char key[4][128];
    int32_t keyBits[4];
    char wpaPsk[128];
} DarvelWifiRecord;

/* 0x2016 / 0x2015 */
typedef struct {
    int32_t now;
    int32_t tz;
    int32_t ntpEnable;
    /* The text sits between ints, so dstEnable starts at 12 + 64 = 76 and the record cannot be
       treated as one int array. */
    char ntpSvr[64];
    int32_t dstEnable;
    int32_t dstTime;
} DarvelDateTimeRecord;

/* 0x2018 / 0x2017 */
typedef struct {
    int32_t motionArmed;
    int32_t motionSensitivity;
    int32_t inputArmed;
    int32_t ioinLevel;
    int32_t ioLinkage;
    int32_t iooutLevel;
    int32_t presetSit;
    int32_t mail;
    /* Holds the place at offset 32 so that record stays at 36; it must not be removed or reused. */
    int32_t reserved;
    int32_t record;
    int32_t uploadInterval;
    int32_t scheduleEnable;
    /* Twelve ints precede it, giving offset 48; 21 * 4 = 84 bytes follow, so audio starts at 132. */
    int32_t schedule[21];
    int32_t audio;
    int32_t temperature;
    int32_t pirEnable;
    int32_t callSound;
} DarvelAlarmRecord;

/* 0x2021 / 0x2022 */
typedef struct {
    int32_t coverEnable;
    int32_t timer;
    /* Keeps timeEnable at 12 and schedule at 16. The schedule has the same 21 ints as in the alarm
       record but a different offset, so the two records cannot share one pointer cast. */
    int32_t reserved;
    int32_t timeEnable;
    int32_t schedule[21];
    int32_t sdStatus;
    int32_t sdTotal;
    int32_t sdFree;
    int32_t audio;
    int32_t stream;
} DarvelRecordScheduleRecord;

/* 0x2025: image and encoder settings, all ints in key order */
typedef struct {
    /* Declaration order is the memory layout. The frame rates of the first two streams stand here,
       apart from their other encoder fields, and must not be regrouped: the checks below cover
       only the total size and the offset of speed, so two swapped ints would still compile. */
    int32_t resolution, bright, contrast, hue, saturation, flip, mode;
    int32_t osdEnable, encFramerate, subEncFramerate, cameraType, resolutionSub, resolutionSubSub;
    int32_t encSize, encKeyframe, encQuant, encRatemode, encBitrate, encMainMode;
    int32_t subEncSize, subEncKeyframe, subEncQuant, subEncRatemode, subEncBitrate;
    int32_t subSubEncSize, subSubEncFramerate, subSubEncKeyframe, subSubEncQuant;
    int32_t subSubEncRatemode, subSubEncBitrate;
    int32_t speed, ircut, inVolume, outVolume;
} DarvelCameraParamsRecord;

/* 0x2701 */
typedef struct {
    char sysVer[32];
    /* Wider than the 64-byte alias in DarvelAliasRecord, so an alias read here may have to be cut
       before it is set again. */
    char alias[96];
    char deviceId[32];
    int32_t alarmStatus;
    int32_t sdStatus;
    int32_t sdTotal;
    int32_t sdFree;
    char mac[32];
    char wifiMac[32];
    int32_t dnsStatus;
    int32_t upnpStatus;
    int32_t externWifi;
    /* Fills offsets 252 to 307 so that learnStatus starts at 308. A field placed here must take
       its bytes out of this array. */
    uint8_t reserved[56];
    int32_t learnStatus;
    int32_t batCapacity;
    int32_t batStatus;
    int32_t pirTimes;
    int32_t pirJpeg;
    int32_t pirRecord;
    int32_t messageRecord;
    int32_t mcuVersion;
} DarvelStatusRecord;

/* 0x2703 / 0x2704 */
typedef struct {
    int32_t encrypt;
    int32_t port;
    char key[64];
    char ssid[64];
    char ipAddr[32];
    char mask[32];
    char startIp[32];
    char endIp[32];
} DarvelApWifiRecord;

/* 0x2705 */
typedef struct {
    /* User and password have 32 bytes here against 64 in DeviceConnectInfo and DarvelUsersRecord;
       a copy must use this field's size as its bound. */
    char user[32];
    char pass[32];
    int32_t pri;
} DarvelLoginRecord;

typedef struct {
    char ssid[64];
    char mac[64];
    int32_t security;
    /* Both dbm fields are texts, so they need parsing before signal strengths can be compared as
       numbers. */
    char dbm0[32];
    char dbm1[32];
    int32_t mode;
    int32_t channel;
} DarvelWifiScanEntry;

/* delivered as 0x2014 */
typedef struct {
    /* Read only entries below this count, and keep the index under DARVEL_WIFI_SCAN_MAX, because
       the array has its full size whatever the count. */
    int32_t count;
    DarvelWifiScanEntry entries[DARVEL_WIFI_SCAN_MAX];
} DarvelWifiScanRecord;

/* 0x270B / 0x270C */
typedef struct {
    int32_t enable;
    int32_t port;
    char user[64];
    char pwd[64];
} DarvelRtspRecord;

typedef struct {
    int32_t cam;
    char key[32];
    int32_t ptz;
} DarvelAlarmLinkEntry;

/* 0x2713: entries[zone * 4 + slot] */
typedef struct {
    /* With four slots per zone the 32 entries cover eight zones, matching audio[8]. Zone 3, slot 2
       is entry 3 * 4 + 2 = 14, at byte 14 * 40 = 560. */
    DarvelAlarmLinkEntry entries[32];
    int32_t audio[8];
    /* One int for the whole record, unlike audio, which has eight elements. */
    int32_t zoneStatus;
} DarvelAlarmLinkageRecord;

/* 0x2720 (one entry); 0x271F holds 32 */
typedef struct {
    /* Eight ints come first, so name starts at 32 and an entry takes 96 bytes; entry 5 of the full
       table begins at byte 480. */
    int32_t used;
    int32_t clear;
    int32_t bound;
    int32_t sit;
    int32_t zone;
    int32_t ptzSpeed;
    int32_t sceneType;
    int32_t number;
    char name[64];
} DarvelAlarmPtzEntry;

/* A plain table without a count, so all 32 entries are present. */
typedef struct {
    DarvelAlarmPtzEntry entries[DARVEL_ALARM_PTZ_MAX];
} DarvelAlarmPtzRecord;

/* 0x2722 / 0x2723 / 0x2724 */
typedef struct {
    char user[32];
    char pwd[32];
} DarvelDoorbellUserRecord;

/* 0x272B / 0x272A */
typedef struct {
    char wakeword[128];
} DarvelWakewordRecord;

/* 0x272D */
typedef struct {
    int32_t lock;
    int32_t lightStatus;
    int32_t socketStatus;
} DarvelSwitchModuleRecord;

/* 0x272F / 0x272E */
typedef struct {
    int32_t lightSwitch;
    int32_t manualTime;
    int32_t autoTime;
    int32_t intensity;
    int32_t adcValue;
    int32_t pirIntensity;
} DarvelSmartLightRecord;

/* 0x2730 / 0x2731 */
typedef struct {
    /* Each network takes 128 bytes, so the five fill 640 and useNo follows directly. */
    struct {
        char ssid[64];
        char pwd[64];
    } nets[5];
    int32_t useNo;
} DarvelWifiListRecord;

/* 0x2738 (one entry); 0x2739 holds up to 16 */
typedef struct {
    char accessId[64];
    char deviceToken[64];
    char secretKey[64];
    char phoneId[64];
    int32_t environment;
    int32_t appDeviceType;
    int32_t used;
} DarvelPushEntry;

/* Layout of the get answer only: 4 + 16 * 268 = 4292 bytes. To change an entry, pass that one
   DarvelPushEntry with 0x2738, not this record. */
typedef struct {
    int32_t count;
    DarvelPushEntry entries[DARVEL_PUSH_MAX];
} DarvelPushRecord;

/* 0x273A */
typedef struct {
    int32_t count;
    struct {
        /* Each slot carries its own number next to its flag, so match a preset by num and not by
           its position in the array. */
        int32_t num;
        int32_t used;
    } presets[DARVEL_PRESET_MAX];
} DarvelPresetStatusRecord;

/* 0x273B / 0x273C */
typedef struct {
    int32_t www;
    int32_t telnet;
} DarvelWebTelnetRecord;

/* 0x2741 / 0x2740: periods[day * 4 + period] */
typedef struct {
    struct {
        /* 28 periods are 7 days of 4. Day 2, period 1 is index 2 * 4 + 1 = 9, at byte 9 * 16 =
           144. */
        int32_t startHour, startMin, endHour, endMin;
    } periods[28];
} DarvelAlarmTimesRecord;

/* 0x2749 / 0x2748 */
typedef struct {
    int32_t messageRecord;
    int32_t messageRecordTimes;
    int32_t pirEnable;
    int32_t pirAlarmCount;
    int32_t broEnable;
    int32_t batLowAlert;
    int32_t pirAlarmRecord;
} DarvelBatDoorbellRecord;

/* 0x6105 / 0x6104 */
typedef struct {
    int32_t alarmSwitch[16];
} DarvelAreaAlarmSwitchRecord;

/* 0x271C (36 bytes; also the 36-byte records of 0x2719, 0x271B, 0x271D: first int used) */
typedef struct {
    int32_t value;
    /* Must be passed along although only the first int is used, since the length has to be 36.
       Zero the record before filling in value, or leftover memory contents go with it. */
    uint8_t reserved[32];
} DarvelInt36Record;

/* record-file callback, answers to 0x2706 and 0x2766 */
typedef struct {
    int32_t total;
    /* Because real entries count from 1, an index of 0 identifies the all-zero entry that reports
       an empty list. Check for it before using name. */
    int32_t index; /* 1-based */
    /* As wide as fileName in DarvelPlaybackRecord, so a name from the list fits the playback
       request unchanged. */
    char name[128];
    int32_t time;
    int32_t size;
    int32_t alarm;
} DarvelRecordListEntry;

/* set-only records */
typedef struct {
    /* Selects how the rest is read: text matters for 38 and 39. The full 72 bytes are needed for
       other params too, as the length is fixed. */
    int32_t param;
    int32_t value;
    char text[64]; /* ssid for param 38, password for param 39 */
} DarvelCameraControlRecord;

typedef struct {
    char deviceId[32];
    char mac[32];
    char server[64];
    char userName[64];
    char userPwd[64];
    int32_t heartbeat;
    int32_t serviceIndex;
    int32_t mode;
    /* Stands apart from mac, behind the three ints: 2 * 32 + 3 * 64 + 3 * 4 = 268. */
    char wifiMac[32];
    int32_t port;
    char pnpServer[64];
    int32_t pnpPort;
} DarvelFactoryRecord;

typedef struct {
    char alias[64];
} DarvelAliasRecord;

typedef struct {
    int32_t closeAp;
    int32_t closeMic;
    /* Keeps maxFileCount at offset 12. */
    int32_t reserved;
    int32_t maxFileCount;
} DarvelExtraRecord;

typedef struct {
    char token[104];
} DarvelTokenRecord;

typedef struct {
    /* Ten rows of 256 bytes, row 3 starting at byte 768. The record is 2560 bytes even when fewer
       names are given, so clear the unused rows first. */
    char names[DARVEL_TF_NAMES][DARVEL_TF_NAME];
} DarvelTfDeleteRecord;

#pragma pack(pop)

/* These sizes are the lengths a caller must pass or expects in the data callback. A length does
   not identify a type: the network and FTP records are both 332 bytes, so a record sent under the
   wrong one of these two codes has a matching length. */
DARVEL_STATIC_ASSERT(sizeof(DarvelNetworkRecord) == 332, "network record");
DARVEL_STATIC_ASSERT(offsetof(DarvelNetworkRecord, dhcp) == 320, "network dhcp");
DARVEL_STATIC_ASSERT(offsetof(DarvelNetworkRecord, port) == 324, "network port");
DARVEL_STATIC_ASSERT(sizeof(DarvelUsersRecord) == 384, "users record");
DARVEL_STATIC_ASSERT(sizeof(DarvelDdnsRecord) == 272, "ddns record");
DARVEL_STATIC_ASSERT(offsetof(DarvelDdnsRecord, mode) == 260, "ddns mode");
DARVEL_STATIC_ASSERT(sizeof(DarvelFtpRecord) == 332, "ftp record");
DARVEL_STATIC_ASSERT(offsetof(DarvelFtpRecord, port) == 320, "ftp port");
DARVEL_STATIC_ASSERT(sizeof(DarvelMailRecord) == 524, "mail record");
DARVEL_STATIC_ASSERT(offsetof(DarvelMailRecord, port) == 512, "mail port");
DARVEL_STATIC_ASSERT(sizeof(DarvelMiscRecord) == 56, "misc record");
DARVEL_STATIC_ASSERT(offsetof(DarvelMiscRecord, presets) == 40, "misc presets");
DARVEL_STATIC_ASSERT(sizeof(DarvelWifiRecord) == 812, "wifi record");
DARVEL_STATIC_ASSERT(offsetof(DarvelWifiRecord, key) == 156, "wifi keys");
DARVEL_STATIC_ASSERT(offsetof(DarvelWifiRecord, keyBits) == 668, "wifi key bits");
DARVEL_STATIC_ASSERT(offsetof(DarvelWifiRecord, wpaPsk) == 684, "wifi psk");
DARVEL_STATIC_ASSERT(sizeof(DarvelDateTimeRecord) == 84, "datetime record");
DARVEL_STATIC_ASSERT(offsetof(DarvelDateTimeRecord, dstEnable) == 76, "datetime dst");
DARVEL_STATIC_ASSERT(sizeof(DarvelAlarmRecord) == 148, "alarm record");
DARVEL_STATIC_ASSERT(offsetof(DarvelAlarmRecord, record) == 36, "alarm record flag");
DARVEL_STATIC_ASSERT(offsetof(DarvelAlarmRecord, schedule) == 48, "alarm schedule");
DARVEL_STATIC_ASSERT(offsetof(DarvelAlarmRecord, audio) == 132, "alarm audio");
DARVEL_STATIC_ASSERT(sizeof(DarvelRecordScheduleRecord) == 120, "record schedule");
DARVEL_STATIC_ASSERT(offsetof(DarvelRecordScheduleRecord, schedule) == 16, "rec sched");
DARVEL_STATIC_ASSERT(offsetof(DarvelRecordScheduleRecord, sdStatus) == 100, "rec sd");
DARVEL_STATIC_ASSERT(sizeof(DarvelCameraParamsRecord) == 136, "camera params");
DARVEL_STATIC_ASSERT(offsetof(DarvelCameraParamsRecord, speed) == 120, "camera speed");
DARVEL_STATIC_ASSERT(sizeof(DarvelStatusRecord) == 340, "status record");
DARVEL_STATIC_ASSERT(offsetof(DarvelStatusRecord, mac) == 176, "status mac");
DARVEL_STATIC_ASSERT(offsetof(DarvelStatusRecord, learnStatus) == 308, "status learn");
DARVEL_STATIC_ASSERT(offsetof(DarvelStatusRecord, mcuVersion) == 336, "status mcu");
DARVEL_STATIC_ASSERT(sizeof(DarvelApWifiRecord) == 264, "ap wifi record");
DARVEL_STATIC_ASSERT(offsetof(DarvelApWifiRecord, endIp) == 232, "ap wifi end ip");
DARVEL_STATIC_ASSERT(sizeof(DarvelLoginRecord) == 68, "login record");
DARVEL_STATIC_ASSERT(sizeof(DarvelWifiScanEntry) == 204, "scan entry");
DARVEL_STATIC_ASSERT(offsetof(DarvelWifiScanEntry, mode) == 196, "scan mode");
DARVEL_STATIC_ASSERT(sizeof(DarvelWifiScanRecord) == 6532, "scan record");
/* 136 bytes is also the size of DarvelCameraParamsRecord and DarvelPlaybackRecord; tell them apart
   by type code, never by length. */
DARVEL_STATIC_ASSERT(sizeof(DarvelRtspRecord) == 136, "rtsp record");
DARVEL_STATIC_ASSERT(sizeof(DarvelAlarmLinkEntry) == 40, "alarm link entry");
DARVEL_STATIC_ASSERT(sizeof(DarvelAlarmLinkageRecord) == 1316, "alarm linkage");
DARVEL_STATIC_ASSERT(offsetof(DarvelAlarmLinkageRecord, zoneStatus) == 1312, "zone status");
DARVEL_STATIC_ASSERT(sizeof(DarvelAlarmPtzEntry) == 96, "alarm ptz entry");
DARVEL_STATIC_ASSERT(offsetof(DarvelAlarmPtzEntry, name) == 32, "alarm ptz name");
DARVEL_STATIC_ASSERT(sizeof(DarvelAlarmPtzRecord) == 3072, "alarm ptz record");
DARVEL_STATIC_ASSERT(sizeof(DarvelDoorbellUserRecord) == 64, "doorbell user");
DARVEL_STATIC_ASSERT(sizeof(DarvelWakewordRecord) == 128, "wakeword");
DARVEL_STATIC_ASSERT(sizeof(DarvelSwitchModuleRecord) == 12, "switch module");
DARVEL_STATIC_ASSERT(sizeof(DarvelSmartLightRecord) == 24, "smart light");
DARVEL_STATIC_ASSERT(sizeof(DarvelWifiListRecord) == 644, "wifi list");
DARVEL_STATIC_ASSERT(sizeof(DarvelPushEntry) == 268, "push entry");
DARVEL_STATIC_ASSERT(sizeof(DarvelPushRecord) == 4292, "push record");
DARVEL_STATIC_ASSERT(sizeof(DarvelPresetStatusRecord) == 132, "preset status");
DARVEL_STATIC_ASSERT(sizeof(DarvelWebTelnetRecord) == 8, "web telnet");
DARVEL_STATIC_ASSERT(sizeof(DarvelAlarmTimesRecord) == 448, "alarm times");
DARVEL_STATIC_ASSERT(sizeof(DarvelBatDoorbellRecord) == 28, "battery doorbell");
DARVEL_STATIC_ASSERT(sizeof(DarvelAreaAlarmSwitchRecord) == 64, "area alarm switch");
DARVEL_STATIC_ASSERT(sizeof(DarvelInt36Record) == 36, "int36");
DARVEL_STATIC_ASSERT(sizeof(DarvelRecordListEntry) == 148, "record list entry");
DARVEL_STATIC_ASSERT(offsetof(DarvelRecordListEntry, time) == 136, "record entry time");
DARVEL_STATIC_ASSERT(sizeof(DarvelCameraControlRecord) == 72, "camera control");
DARVEL_STATIC_ASSERT(sizeof(DarvelFactoryRecord) == 372, "factory record");
DARVEL_STATIC_ASSERT(offsetof(DarvelFactoryRecord, wifiMac) == 268, "factory wifimac");
DARVEL_STATIC_ASSERT(offsetof(DarvelFactoryRecord, pnpPort) == 368, "factory pnpport");
DARVEL_STATIC_ASSERT(sizeof(DarvelAliasRecord) == 64, "alias");
DARVEL_STATIC_ASSERT(sizeof(DarvelExtraRecord) == 16, "extra");
DARVEL_STATIC_ASSERT(sizeof(DarvelTokenRecord) == 104, "token");
DARVEL_STATIC_ASSERT(sizeof(DarvelTfDeleteRecord) == 2560, "tf delete");

#endif /* DARVEL_RECORDS_H */
