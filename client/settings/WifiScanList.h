// The access points of a Wi-Fi scan answer, read from the record either library delivers.
// The record comes from the device: its count is clamped to the entries the record holds.
//
// Thread: any (pure functions).
#pragma once

#include <string>
#include <vector>

namespace vantor::client {

struct ScannedNetwork {
    std::string ssid;
    std::string mac;
    int security = 0;
};

class WifiScanList {
  public:
    static std::vector<ScannedNetwork> Parse(const unsigned char* record, size_t bytes, bool nas);
};

}  // namespace vantor::client
