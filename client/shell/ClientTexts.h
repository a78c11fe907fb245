// Entries of the client's own text table (LangTag::DevClientText): results of writes,
// accessible names and input refusals that the device tables do not cover.
#pragma once

namespace vantor::client {

inline constexpr int kTextSaved = 0;           // the device took the change
inline constexpr int kTextDeviceRefused = 1;   // the device answered with a failure
inline constexpr int kTextNotSent = 2;         // the request could not be sent
inline constexpr int kTextNoAnswer = 3;        // no answer in time
inline constexpr int kTextEmptyPane = 4;       // accessible name of an idle pane: "... %1"
inline constexpr int kTextDeviceList = 5;      // accessible name of the device list
inline constexpr int kTextVideoPanes = 6;      // accessible name of the pane grid
inline constexpr int kTextThumbnail = 7;       // a row's thumbnail button
inline constexpr int kTextDeviceSettings = 8;  // a row's settings button
inline constexpr int kTextAreas = 9;           // a row's protection-region button
inline constexpr int kTextClose = 10;          // title-bar buttons
inline constexpr int kTextMaximise = 11;
inline constexpr int kTextMinimise = 12;
inline constexpr int kTextHostTooLong = 13;  // a host name longer than its field
inline constexpr int kTextNoSignal = 14;       // a pane whose stream never delivered
inline constexpr int kTextNoSignalSince = 15;  // a pane whose stream stopped: "... %1" (time)

// 16-35: control panel

// 36-55: record playback and the download program

// 56-75: alarms and the message view

// 76-95: device settings sheet
inline constexpr int kTextSettingsApply = 76;
inline constexpr int kTextSettingsPages = 77;        // accessible name of the page list
inline constexpr int kTextSettingsBadAddress = 78;   // "%1: ..." (field caption)
inline constexpr int kTextSettingsBadPort = 79;      // "%1: ..."
inline constexpr int kTextSettingsTooLong = 80;      // "%1: ... %2 bytes"
inline constexpr int kTextSettingsRange = 81;        // "%1: ... %2 ... %3"
inline constexpr int kTextSettingsBadAlias = 82;     // "%1: ..."
inline constexpr int kTextSettingsBadAccount = 83;   // "%1: ..."
inline constexpr int kTextSettingsFtpInterval = 84;  // "%1: ..."
inline constexpr int kTextSettingsLoading = 85;      // the page's record has not arrived yet
inline constexpr int kTextSettingsFormatAsk = 86;
inline constexpr int kTextSettingsNasAlarmLater = 87;     // placeholder page
inline constexpr int kTextSettingsAccessoriesLater = 88;  // placeholder page
inline constexpr int kTextSettingsScanResults = 89;
inline constexpr int kTextSettingsKeyLength = 90;    // "%1 ..." (key caption)
inline constexpr int kTextSettingsOpenSystem = 91;
inline constexpr int kTextSettingsSharedKey = 92;
inline constexpr int kTextSettingsHex = 93;
inline constexpr int kTextSettingsAscii = 94;
inline constexpr int kTextSettingsNone = 95;

// 96-115: accessories, regions, scenes and recorder channels

// 116-127: spare

}  // namespace vantor::client
