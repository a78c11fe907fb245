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
inline constexpr int kTextPlaybackVideo = 36;       // accessible names of the playback dialog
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
inline constexpr int kTextDownloadsTitle = 48;      // the download window and its list
inline constexpr int kTextDownloadCancel = 49;
inline constexpr int kTextDownloadRetry = 50;
inline constexpr int kTextDownloadOpenFolder = 51;
inline constexpr int kTextDownloadProgress = 52;    // "%1 of %2 (%3/s, %4 left)"
inline constexpr int kTextDownloadWaiting = 53;
inline constexpr int kTextDownloadDone = 54;        // "... %1" (the file)
inline constexpr int kTextDownloadFailed = 55;      // "... %1" (why)

// 56-75: alarms and the message view

// 76-95: device settings sheet

// 96-115: accessories, regions, scenes and recorder channels

// 116-127: spare

}  // namespace vantor::client
