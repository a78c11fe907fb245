// Client texts (DevClientText) of the firmware upgrade, entries 128-152.
#pragma once

namespace vantor::client {

inline constexpr int kTextFwButton = 128;      // on the information page
inline constexpr int kTextFwTitle = 129;       // the dialog
inline constexpr int kTextFwFile = 130;        // the path field
inline constexpr int kTextFwChoose = 131;      // the file chooser button
inline constexpr int kTextFwVersion = 132;     // the version field
inline constexpr int kTextFwSize = 133;        // "%1 bytes"
inline constexpr int kTextFwStart = 134;       // the upgrade button
inline constexpr int kTextFwAsk = 135;         // "%1 ... %2 ... %3 ... %4"
inline constexpr int kTextFwSending = 136;     // "%1 of %2"
inline constexpr int kTextFwChecking = 137;    // step 2
inline constexpr int kTextFwConfirming = 138;  // step 3
inline constexpr int kTextFwRestarting = 139;  // step 4
inline constexpr int kTextFwDone = 140;        // "%1 ... %2"
inline constexpr int kTextFwVersionMismatch = 141;
inline constexpr int kTextFwMd5 = 142;
inline constexpr int kTextFwCancelled = 143;
inline constexpr int kTextFwBusy = 144;
inline constexpr int kTextFwNoAnswer = 145;
inline constexpr int kTextFwTransferError = 146;
inline constexpr int kTextFwUnreadable = 147;  // "%1"
inline constexpr int kTextFwRecorder = 148;
inline constexpr int kTextFwBattery = 149;
inline constexpr int kTextFwConfirmRefused = 150;
inline constexpr int kTextFwNoRestart = 151;  // "%1" (the version it reports)
inline constexpr int kTextFwDirect = 152;
inline constexpr int kTextFwProgress = 153;  // the progress bar
inline constexpr int kTextFwNeedVersion = 154;
// 155-156: the recorder alarm page's extra controls.
inline constexpr int kTextNasAlarmSelectAll = 155;
inline constexpr int kTextNasAlarmRefresh = 156;

}  // namespace vantor::client
