// The video modes a device list entry stores ("VideoMode"), and which stream each plays.
//
// 0 main stream, 1 sub-stream, 2 smallest, 3 main stream through the other decoder: what
// earlier versions wrote, kept with that meaning. 4 "Auto" plays the sub-stream while the pane
// is no larger than the sub-stream's picture and the main stream when it can show more (a
// maximised or full-screen pane); lists written with it stay readable by the rest of the
// client, which takes an unknown mode as the main stream.
//
// Thread: constants and pure functions.
#pragma once

#include <cstdint>

namespace vantor::client {

inline constexpr int kStreamMain = 0;
inline constexpr int kStreamSub = 1;
inline constexpr int kStreamSmallest = 2;
inline constexpr int kVideoModeOtherDecoder = 3;
inline constexpr int kVideoModeAuto = 4;

inline bool IsAutoStream(int video_mode) {
    return video_mode == kVideoModeAuto;
}

// The library's sub-stream argument for a fixed mode (Auto is decided by the pane).
inline int FixedSubStream(int video_mode) {
    return video_mode >= kStreamMain && video_mode <= kStreamSmallest ? video_mode : kStreamMain;
}

}  // namespace vantor::client
