// Entries of the language block ClipExport: marking a clip in the playback dialog and
// handing it to the download program.
#pragma once

namespace vantor::client {

inline constexpr int kClipMarkIn = 0;
inline constexpr int kClipMarkOut = 1;
inline constexpr int kClipExport = 2;
inline constexpr int kClipMarks = 3;       // "... %1 ... %2" (in, out as HH:MM:SS)
inline constexpr int kClipMarksFirst = 4;  // export without a usable pair of marks
inline constexpr int kClipDeviceOnly = 5;  // nothing to export from

}  // namespace vantor::client
