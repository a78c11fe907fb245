// The checks a settings page runs on what the user typed before anything is written to a
// device: addresses, ports, names, text that must fit its record field.
//
// Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::client {

class FieldRules {
  public:
    // A dotted IPv4 address: four decimal parts 0-255, no empty part, no sign, no blanks,
    // at most three digits a part. Returns the normalised text (leading zeros dropped).
    static std::optional<std::string> ParseAddress(std::string_view text);
    // A decimal port 1-65535.
    static std::optional<int> ParsePort(std::string_view text);
    // A decimal integer (optional leading minus) that fits 32 bits.
    static std::optional<int32_t> ParseInt(std::string_view text);
    // Whether UTF-8 text fits a NUL-terminated field of field_bytes bytes.
    static bool FitsField(std::string_view text, size_t field_bytes) {
        return field_bytes > 0 && text.size() <= field_bytes - 1;
    }
    // A device name: none of / \ : * " < > | ? (they break the device's own file names).
    static bool AliasAllowed(std::string_view text);
    // A device account name or password: empty, or 1-16 Latin letters and digits.
    static bool AccountTextAllowed(std::string_view text);
    // The FTP upload interval: 0 (off) or 30-3600 seconds.
    static bool FtpIntervalAllowed(int seconds) {
        return seconds == 0 || (seconds >= 30 && seconds <= 3600);
    }
};

}  // namespace vantor::client
