// Entries of the text table LangTag::DevNewUserText: what a person reads while finding,
// adding and getting devices online (kind names, the found list, why a device is not online).
#pragma once

namespace vantor::client {

// 0-5: readable kind names, by kind code (kind code + kTextKindFirst); kind 6 is entry 42
inline constexpr int kTextKindFirst = 0;
inline constexpr int kTextKindCount = 7;
// 6-13: the LAN search's found list
inline constexpr int kTextPortP2p = 6;          // the port column of a device reached by ID
inline constexpr int kTextFoundInList = 7;      // column caption: is it in the user's list
inline constexpr int kTextFoundAdded = 8;       // ... yes
inline constexpr int kTextFoundNew = 9;         // ... no
inline constexpr int kTextAddAllNew = 10;       // the button
inline constexpr int kTextAddAllPassword = 11;  // "... %1 ..." (count): asks for the password
inline constexpr int kTextAddedCount = 12;      // "... %1 ..." (count)
inline constexpr int kTextNothingNew = 13;
// 14-21: why a device is not online (row tooltips and descriptions), by device state
inline constexpr int kTextWhyOffline = 14;
inline constexpr int kTextWhyConnecting = 15;
inline constexpr int kTextWhyRefused = 16;
inline constexpr int kTextWhyTimedOut = 17;
inline constexpr int kTextWhyUnreachable = 18;
inline constexpr int kTextWhyInvalidId = 19;
inline constexpr int kTextWhyOnline = 20;
// 21-30: what a pane shows when it shows no picture, and over a picture
inline constexpr int kTextPaneEmpty = 21;
inline constexpr int kTextPaneOffline = 22;
inline constexpr int kTextPaneConnecting = 23;
inline constexpr int kTextPaneRefused = 24;
inline constexpr int kTextPaneTimedOut = 25;
inline constexpr int kTextPaneUnreachable = 26;
inline constexpr int kTextPaneInvalidId = 27;
inline constexpr int kTextPaneChoose = 28;     // the device chooser of an empty pane
inline constexpr int kTextPaneRecording = 29;  // the recording mark beside the name
inline constexpr int kTextPaneStarting = 30;   // online, the video is starting
inline constexpr int kTextPaneStopVideo = 31;  // the pane's context menu
// 32-39: first run, login and lock
inline constexpr int kTextConfirmPassword = 32;  // the first run's third field
inline constexpr int kTextFieldMissing = 33;     // "%1 ..." (the field's label)
inline constexpr int kTextUserName = 34;         // the login dialog's fields
inline constexpr int kTextPassword = 35;
// 36-39: record playback
inline constexpr int kTextPlaybackPressPlay = 36;  // "%1 ..." (the recording) before Play
// 40-41: snapshots
inline constexpr int kTextSnapshotSaved = 40;  // "... %1" (the file)
inline constexpr int kTextOpenFolder = 41;
// 42-45: cameras of the open standards
inline constexpr int kTextKindOnvif = 42;          // kind name of kind 6
inline constexpr int kTextOnvifCamera = 43;        // the add dialog's switch
inline constexpr int kTextRtspOverUdp = 44;        // the add dialog's transport switch
inline constexpr int kTextRtspFellBackToTcp = 45;  // the row's notice when UDP gave nothing
// 46-49: a P2P device's certificate fingerprint, and why a P2P connect was refused
inline constexpr int kTextFingerprint = 46;          // the add/edit dialog's field
inline constexpr int kTextFingerprintBad = 47;       // "%1: ..." (the field's label)
inline constexpr int kTextWhyIdentityMismatch = 48;  // another certificate answered
inline constexpr int kTextWhyServerRefused = 49;     // the signalling broker refused the account

}  // namespace vantor::client
