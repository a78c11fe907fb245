// Entries of the timeline's text table (LangTag::TimelineText).
#pragma once

namespace vantor::client {

inline constexpr int kTimelineTitle = 0;  // the dialog, the main window's and message view's button
inline constexpr int kTimelineNow = 1;
inline constexpr int kTimelinePrevious = 2;  // "Previous event"
inline constexpr int kTimelineNext = 3;      // "Next event"
inline constexpr int kTimelineZoomIn = 4;
inline constexpr int kTimelineZoomOut = 5;
inline constexpr int kTimelineRecording = 6;  // kinds, in TimelineKind order
inline constexpr int kTimelineAlarm = 7;
inline constexpr int kTimelinePhoto = 8;
inline constexpr int kTimelineItemName = 9;  // a bar or mark: "%1, %2, %3"
inline constexpr int kTimelineView = 10;     // the view's accessible name
inline constexpr int kTimelineDevices = 11;  // the device list's accessible name
inline constexpr int kTimelineNoRecording = 12;
inline constexpr int kTimelineClose = 13;
inline constexpr int kTimelinePlayTogether = 14;  // the timeline's button
inline constexpr int kTimelineSyncTitle = 15;     // "Synchronised playback"
inline constexpr int kTimelinePane = 16;          // a pane's accessible name: "Video of %1"
inline constexpr int kTimelinePause = 17;
inline constexpr int kTimelinePlay = 18;
inline constexpr int kTimelineStep = 19;
inline constexpr int kTimelineSpeed = 20;
inline constexpr int kTimelineSkew = 21;  // "Skew %1 ms (bound %2 ms): %3"
inline constexpr int kTimelineCount = 22;

}  // namespace vantor::client
