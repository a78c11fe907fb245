// Window message numbers of the client (WM_USER = 1024 based, kept for their meaning).
#pragma once

namespace vantor::client {

// A set request was answered. wParam: the library's result (1 the device reported success,
// 0 it did not), as before. lParam: the set type that was answered. The message's source()
// is the device object that wrote: the owner window receives the results of every device, so
// a view waiting for its write compares both (SetResultWait does).
inline constexpr unsigned kMsgSetResult = 1223;
// A parameter record was stored: wParam the slot address, lParam its length; source() the
// device. Only the device that owns the slot (CCDevInfo::OwnsSlot) is the record's sender.
inline constexpr unsigned kMsgParamFirst = 1224;
inline constexpr unsigned kMsgParamLast = 1237;
inline constexpr unsigned kMsgNasParamFirst = 1241;
inline constexpr unsigned kMsgNasParamLast = 1245;
inline constexpr unsigned kMsgShortRecord12 = 1246;
inline constexpr unsigned kMsgShortRecord24 = 1248;
inline constexpr unsigned kMsgConnecting = 1830;
inline constexpr unsigned kMsgRefusedOrTimedOut = 1831;
inline constexpr unsigned kMsgOffline = 1836;
inline constexpr unsigned kMsgSetSplit = 1842;          // UM_SETSPLIT
inline constexpr unsigned kMsgShowControlPanel = 1843;  // UM_SHOWCONTROLPANEL
inline constexpr unsigned kMsgHideControlPanel = 1844;  // UM_HIDECONTROLPANEL
inline constexpr unsigned kMsgStartup = 1845;
inline constexpr unsigned kMsgOnlineOrThumbnail = 2024;
inline constexpr unsigned kMsgDeviceAdded = 5424;
inline constexpr unsigned kMsgDeviceRemoved = 5426;
inline constexpr unsigned kMsgSettingsButton = 5427;
inline constexpr unsigned kMsgAreaButton = 5428;
// Requests from the layout to the main window (this client's own, above the shared range).
inline constexpr unsigned kMsgLockRequest = 5500;
inline constexpr unsigned kMsgUserManageRequest = 5501;
// From a device object: a snapshot could not be written (wParam the device, lParam 0). The
// device model has no widgets; the main window shows the failure box.
inline constexpr unsigned kMsgSnapshotFailed = 5510;
// From a device object: it reported an alarm (wParam the device's WINDOW_DATA address, lParam
// the alarm code of the first alarm since the last one was handled). At most one waits per
// device (CCDevInfo::alarm_posted); the receiver counts the alarms by alarms_heard.
inline constexpr unsigned kMsgAlarm = 5520;
// From a device object: an alarm photo was stored (wParam as 5520, lParam the alarm code); the
// path is the device's LastAlarmPhoto().
inline constexpr unsigned kMsgAlarmPhoto = 5521;
// From a device object: an alarm photo was dropped because the disk is nearly full.
inline constexpr unsigned kMsgDiskFull = 5522;
// From a device object: local recording was asked to start (wParam as 5520, lParam 1 when it
// started, 0 when the player refused).
inline constexpr unsigned kMsgRecordingStart = 5523;

// 1224-1237 and 1241-1245: the records of the parameter store.
inline constexpr bool IsParamRecordMessage(unsigned msg) {
    return (msg >= kMsgParamFirst && msg <= kMsgParamLast) ||
           (msg >= kMsgNasParamFirst && msg <= kMsgNasParamLast);
}

}  // namespace vantor::client
