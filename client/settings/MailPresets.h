// The mail providers the sender box offers: nine address suffixes, each with its SMTP server,
// security choice (0 none, 1 SSL, 2 TLS, as the security list holds them) and port. Choosing
// an address of one fills the server, security and port; any other address gets port 25.
//
// Thread: plain functions on constants.
#pragma once

#include <string>
#include <vector>

namespace vantor::client {

struct MailPreset {
    const char* suffix;  // after the '@'
    const char* server;
    int security;
    int port;
};

class MailPresets {
  public:
    static constexpr int kPlainPort = 25;

    static const std::vector<MailPreset>& All();
    // The preset of an address's domain (case-insensitive), or null.
    static const MailPreset* ForAddress(const std::string& address);
    // The nine addresses to offer for what was typed: its local part (before any '@') with
    // each suffix; empty when nothing was typed before the '@'.
    static std::vector<std::string> Offers(const std::string& typed);
};

}  // namespace vantor::client
