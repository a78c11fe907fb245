// The fill-light settings of a camera (read type 10031, written as 10030; 24 bytes, six
// 32-bit words): light mode, the manual and automatic delays, a word kept as read, the
// day/night illuminance threshold and the infrared sensitivity.
//
// Thread: any; plain values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantor::client {

class FillLight {
  public:
    static constexpr size_t kRecordBytes = 24;
    enum Mode : int32_t { kModeAuto = 0, kModeOn = 1, kModeOff = 2 };
    enum Sensitivity : int32_t { kHigh = 1, kMedium = 2, kLow = 4 };
    static constexpr int kMaxHours = 10;
    static constexpr int kMaxMinutes = 30;
    static constexpr int kMaxThreshold = 1023;

    // Takes the device's record (all six words). A mode or sensitivity the client does not
    // know keeps the choice held before. false for a record shorter than 24 bytes (nothing
    // changes).
    bool Fill(const void* record, size_t length);

    // An hour or minute count as the user typed it, brought into range: at or below 0 is 1,
    // above the maximum the maximum.
    static int ClampHours(int value);
    static int ClampMinutes(int value);

    void SetMode(Mode m) { words_[0] = m; }
    void SetSensitivity(Sensitivity s) { words_[5] = s; }
    void SetHours(int h) { words_[1] = ClampHours(h); }
    void SetMinutes(int m) { words_[2] = ClampMinutes(m); }
    void SetThreshold(int t);

    int32_t mode() const { return words_[0]; }
    int32_t hours() const { return words_[1]; }
    int32_t minutes() const { return words_[2]; }
    int32_t threshold() const { return words_[4]; }
    int32_t sensitivity() const { return words_[5]; }
    const int32_t* record() const { return words_; }

  private:
    static bool IsMode(int32_t v) { return v == kModeAuto || v == kModeOn || v == kModeOff; }
    static bool IsSensitivity(int32_t v) { return v == kHigh || v == kMedium || v == kLow; }

    int32_t words_[6] = {kModeAuto, 1, 1, 0, 0, kMedium};
};

}  // namespace vantor::client
