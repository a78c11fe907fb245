/*
 * Turns the raw answer of a Wi-Fi scan into a list of networks. The record is a 4-byte count
 * followed by fixed-size entries in one of two layouts, chosen by nas; both end up as the same
 * ScannedNetwork with the MAC as text.
 */
#include "WifiScanList.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/core/TextField.h"
#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::client {

namespace {

// Reads a little-endian value from the highest byte down: 01 02 00 00 gives 513.
int32_t IntAt(const unsigned char* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return static_cast<int32_t>(v);
}

}  // namespace

std::vector<ScannedNetwork> WifiScanList::Parse(const unsigned char* record, size_t bytes,
                                                bool nas) {
    std::vector<ScannedNetwork> out;
    if (record == nullptr || bytes < 4) {
        return out;
    }
    const int32_t count = IntAt(record);
    const size_t entry = nas ? sizeof(NasWifiScanEntry) : sizeof(DarvelWifiScanEntry);
    const size_t cap = nas ? NAS_WIFI_SCAN_MAX : DARVEL_WIFI_SCAN_MAX;
    // A negative count becomes 0, and the division drops an incomplete last entry.
    const size_t n =
        std::min({count > 0 ? static_cast<size_t>(count) : 0, cap, (bytes - 4) / entry});
    for (size_t i = 0; i < n; ++i) {
        const unsigned char* e = record + 4 + i * entry;
        ScannedNetwork s;
        if (nas) {
            NasWifiScanEntry r;
            // Copied out because an entry may lie at an unaligned address.
            std::memcpy(&r, e, sizeof r);
            s.ssid = FieldText(r.ssid);
            // Six hex pairs and five colons make 17 characters, plus the terminator.
            char mac[18];
            std::snprintf(mac, sizeof mac, "%02X:%02X:%02X:%02X:%02X:%02X", r.mac[0], r.mac[1],
                          r.mac[2], r.mac[3], r.mac[4], r.mac[5]);
            s.mac = mac;
            s.security = r.security;
        } else {
            DarvelWifiScanEntry r;
            std::memcpy(&r, e, sizeof r);
            s.ssid = FieldText(r.ssid);
            s.mac = FieldText(r.mac);
            s.security = r.security;
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace vantor::client
