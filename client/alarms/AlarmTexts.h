// Entries of the alarm text table (LangTag::DevAlarmText).
#pragma once

namespace vantor::client {

// 0-10: event kinds, in EventKind order
inline constexpr int kAlarmTextKindFirst = 0;
inline constexpr int kAlarmTextBadge = 11;    // a row's badge: "%1 new alarms"
inline constexpr int kAlarmTextMark = 12;     // the pane mark: "%1 %2" (kind, time)
inline constexpr int kAlarmTextSummary = 13;  // notification summary: "%1: %2"
inline constexpr int kAlarmTextShow = 14;     // notification and tray action
inline constexpr int kAlarmTextDismiss = 15;  // notification action
inline constexpr int kAlarmTextRinging = 16;  // call window title: "%1 is ringing"
inline constexpr int kAlarmTextAnswer = 17;
inline constexpr int kAlarmTextDecline = 18;
inline constexpr int kAlarmTextSnapshot = 19;
inline constexpr int kAlarmTextTalking = 20;  // "Talking with %1"
inline constexpr int kAlarmTextMissed = 21;   // "Missed call from %1"
inline constexpr int kAlarmTextTrayTip = 22;  // "Vantor: %1 unread alarms"
inline constexpr int kAlarmTextMute = 23;     // "Mute alarms for 1 hour"
inline constexpr int kAlarmTextQuit = 24;
inline constexpr int kAlarmTextKeepInTray = 25;  // the close question
inline constexpr int kAlarmTextFeedTitle = 26;   // "Events"
inline constexpr int kAlarmTextAllDevices = 27;
inline constexpr int kAlarmTextAllKinds = 28;
inline constexpr int kAlarmTextOpen = 29;
inline constexpr int kAlarmTextNotifications = 30;  // the global switch
inline constexpr int kAlarmTextSounds = 31;         // the global switch
inline constexpr int kAlarmTextSnapshotSaved = 32;  // "Snapshot saved: %1"
inline constexpr int kAlarmTextFeedList = 33;       // the feed list's accessible name
inline constexpr int kAlarmTextDeviceFilter = 34;
inline constexpr int kAlarmTextKindFilter = 35;
inline constexpr int kAlarmTextMutedUntil = 36;  // "Alarms muted until %1"
inline constexpr int kAlarmTextCallEnded = 37;
inline constexpr int kAlarmTextNoVideo = 38;       // the call bar without a pane to show it
inline constexpr int kAlarmTextDeviceNotify = 39;  // per device: "Notifications for %1"
inline constexpr int kAlarmTextFeedRow = 40;       // a row's accessible name: "%1, %2, %3"
inline constexpr int kAlarmTextUnmute = 41;        // "Unmute alarms"
inline constexpr int kAlarmTextNotifyAlarms = 42;  // the settings' global switch
inline constexpr int kAlarmTextNotifyDevice = 43;  // the device dialog's switch
inline constexpr int kAlarmTextGroup = 44;         // the settings' group: "Alarms"

}  // namespace vantor::client
