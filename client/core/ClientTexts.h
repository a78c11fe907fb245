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
inline constexpr int kTextHostTooLong = 13;    // a host name longer than its field
inline constexpr int kTextNoSignal = 14;       // a pane whose stream never delivered
inline constexpr int kTextNoSignalSince = 15;  // a pane whose stream stopped: "... %1" (time)

// 16-35: control panel
inline constexpr int kTextControlPanel = 16;  // the panel's accessible name
inline constexpr int kTextDeviceOsd = 17;     // the device's on-screen display toggle
inline constexpr int kTextFullScreen = 18;    // the selected pane full screen
inline constexpr int kTextModuleLight = 19;   // Wi-Fi module switches
inline constexpr int kTextModuleSocket = 20;
inline constexpr int kTextModuleLock = 21;
inline constexpr int kTextPresetNumber = 22;   // a preset button: "... %1"
inline constexpr int kTextPresetSet = 23;      // store the position as the chosen preset
inline constexpr int kTextPresetGo = 24;       // turn to the chosen preset
inline constexpr int kTextPaneVideoSize = 25;  // a playing pane's description: "%1 x %2"
inline constexpr int kTextModuleA = 26;        // the two single-command Wi-Fi module buttons
inline constexpr int kTextModuleB = 27;

// 36-55: record playback and the download program
inline constexpr int kTextPlaybackVideo = 36;  // accessible names of the playback dialog
inline constexpr int kTextPlaybackPlay = 37;
inline constexpr int kTextPlaybackPause = 38;
inline constexpr int kTextPlaybackFullScreen = 39;
inline constexpr int kTextPlaybackPosition = 40;
inline constexpr int kTextPlaybackConnecting = 41;  // while the playback instance connects
inline constexpr int kTextPlaybackNoDevice = 42;    // it did not come online in time
inline constexpr int kTextPlaybackRefused = 43;     // the play request was not taken
inline constexpr int kTextPlaybackBadFile = 44;     // a local file the player cannot open
inline constexpr int kTextDownloadNoProgram = 45;   // the download program did not start
inline constexpr int kTextDownloadBadRequest = 46;  // a request block cannot be built
inline constexpr int kTextDownloadQueueFull = 47;
inline constexpr int kTextDownloadsTitle = 48;  // the download window and its list
inline constexpr int kTextDownloadCancel = 49;
inline constexpr int kTextDownloadRetry = 50;
inline constexpr int kTextDownloadOpenFolder = 51;
inline constexpr int kTextDownloadProgress = 52;  // "%1 of %2 (%3/s, %4 left)"
inline constexpr int kTextDownloadWaiting = 53;
inline constexpr int kTextDownloadDone = 54;    // "... %1" (the file)
inline constexpr int kTextDownloadFailed = 55;  // "... %1" (why)

// 56-75: alarms and the message view
inline constexpr int kTextEarlierDates = 56;  // condition bar: step the cells back
inline constexpr int kTextLaterDates = 57;    // ... and forward
inline constexpr int kTextFirstPage = 58;
inline constexpr int kTextPreviousPage = 59;
inline constexpr int kTextNextPage = 60;
inline constexpr int kTextLastPage = 61;
inline constexpr int kTextPageNumber = 62;       // a page-number button: "... %1"
inline constexpr int kTextResults = 63;          // the result grid
inline constexpr int kTextOpenResult = 64;       // a row's open button
inline constexpr int kTextDownload = 65;         // download a device recording
inline constexpr int kTextPlayUnavailable = 66;  // no playback dialog connected
inline constexpr int kTextDownloadUnavailable = 67;
inline constexpr int kTextCannotOpen = 68;    // "%1 could not be opened."
inline constexpr int kTextChooseDevice = 69;  // search without a device
inline constexpr int kTextPlayFailed = 70;
inline constexpr int kTextListMode = 71;  // display-mode buttons
inline constexpr int kTextSecondListMode = 72;
inline constexpr int kTextDateCells = 73;  // group names of the condition bar
inline constexpr int kTextSearchScope = 74;
inline constexpr int kTextPeriod = 75;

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
// 87, 88: no longer used; the table is positional, so the entries stay empty.
inline constexpr int kTextSettingsScanResults = 89;
inline constexpr int kTextSettingsKeyLength = 90;  // "%1 ..." (key caption)
inline constexpr int kTextSettingsOpenSystem = 91;
inline constexpr int kTextSettingsSharedKey = 92;
inline constexpr int kTextSettingsHex = 93;
inline constexpr int kTextSettingsAscii = 94;
inline constexpr int kTextSettingsNone = 95;

// 96-115: accessories, regions, scenes and recorder channels
inline constexpr int kTextAccessoryReplaceAsk = 96;  // "%1 ... %2 ..." (position, its name)
inline constexpr int kTextAccessorySecondsLeft = 97;
inline constexpr int kTextAccessoryRemote = 98;     // the remote chooser
inline constexpr int kTextAccessoryNameOf = 99;     // "... %1" (position)
inline constexpr int kTextAccessoryPosition = 100;  // the position choice group
inline constexpr int kTextChannelOutcome = 101;     // "%1: %2" (channel number, outcome)
inline constexpr int kTextChannelCameraOf = 102;    // "... %1" (channel number)
inline constexpr int kTextChannelDelete = 103;      // "... %1" (channel number)
inline constexpr int kTextCamerasFound = 104;       // the found-camera list
inline constexpr int kTextCameraOnChannel = 105;    // "%1 ... %2" (camera, channel number)
inline constexpr int kTextNoEmptyChannel = 106;
inline constexpr int kTextRegionVideo = 107;  // the region window's video pane

// 116: main window
inline constexpr int kTextSnapshotFailed = 116;  // a snapshot could not be written
// 117-122: the pane's stream-health overlay
inline constexpr int kTextHealthEntry = 117;  // its menu entry and accessible name
inline constexpr int kTextHealthLine1 = 118;  // "%1 ... %2 ... %3" (fps, kbit/s, decode ms)
inline constexpr int kTextHealthLine2 = 119;  // "%1 ... %2 ... %3" (dropped, reconnects, path)
inline constexpr int kTextHealthLan = 120;
inline constexpr int kTextHealthDirect = 121;
inline constexpr int kTextHealthRelayed = 122;
// 123: the stream choice that follows the pane's size
inline constexpr int kTextAutoStream = 123;
// 124-127: spare
// 128-154: the firmware upgrade (client/settings/FirmwareTexts.h)

}  // namespace vantor::client
