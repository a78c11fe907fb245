/*
 * Turns an offer, answer or ack into line-based text and back. Encoding writes the fields that are
 * set in a fixed order and ends its lists at the limits decoding enforces. Decoding walks the text
 * line by line, takes the kind from the first line, then checks the value of each key it knows;
 * one bad value ends the whole decode. Rules that span several lines, such as required fields and
 * relays that lean on the turn line, wait until the text is used up. No state is kept between
 * calls.
 */
#include "SignalMessage.h"

#include <arpa/inet.h>

#include <cstring>
#include <string_view>

namespace vantor::pppp {
namespace {

// encode and decode share these lines, and decode compares them in full, so another version number
// or a trailing space is refused.
constexpr std::string_view kOfferLine = "vantor-p2p 1 offer";
constexpr std::string_view kAnswerLine = "vantor-p2p 1 answer";
constexpr std::string_view kAckLine = "vantor-p2p 1 ack";

// Decimal digits only: a sign, a space or an empty value fails, while leading zeros pass, so
// "0080" gives 80. *out is written only on success.
bool parseNumber(std::string_view s, unsigned long max, unsigned long* out) {
    if (s.empty() || s.size() > 10) {
        return false;
    }
    unsigned long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
        n = n * 10 + static_cast<unsigned long>(c - '0');
    }
    if (n > max) {
        return false;
    }
    *out = n;
    return true;
}

bool validNonce(std::string_view s) {
    if (s.size() < SignalMessage::kMinNonceChars || s.size() > SignalMessage::kMaxNonceChars) {
        return false;
    }
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "tcp A.B.C.D PORT"
bool parseCandidate(std::string_view s, sockaddr_in* out) {
    if (s.substr(0, 4) != "tcp ") {
        return false;
    }
    s.remove_prefix(4);
    size_t space = s.find(' ');
    if (space == std::string_view::npos || space == 0 || space > 15) {
        return false;
    }
    char host[16] = {};
    std::memcpy(host, s.data(), space);
    unsigned long port = 0;
    if (!parseNumber(s.substr(space + 1), 65535, &port) || port == 0) {
        return false;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (inet_pton(AF_INET, host, &a.sin_addr) != 1) {
        return false;
    }
    a.sin_port = htons(static_cast<uint16_t>(port));
    *out = a;
    return true;
}

bool iceToken(std::string_view s) {
    if (s.size() < 4 || s.size() > 256) {
        return false;
    }
    for (char c : s) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '+' || c == '/')) {
            return false;
        }
    }
    return true;
}

bool printable(std::string_view s) {
    // A space passes, which ice-candidate values need. Bytes from 0x80 up fail whether char is
    // signed (negative, so below 0x20) or unsigned (above 0x7e).
    for (char c : s) {
        if (c < 0x20 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

bool hexFingerprint(std::string_view s) {
    if (s.size() != 64) {
        return false;
    }
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// "HOST PORT USER PASSWORD", each without spaces.
bool parseTurn(std::string_view s, SignalMessage* out) {
    std::string_view parts[4];
    // The first three words are cut at the next space and the fourth takes the rest, so with five
    // words the last part still holds a space and is refused. Two spaces in a row give an empty
    // part, which is refused too.
    for (int i = 0; i < 4; ++i) {
        size_t sp = s.find(' ');
        if (i < 3 && sp == std::string_view::npos) {
            return false;
        }
        parts[i] = i < 3 ? s.substr(0, sp) : s;
        if (parts[i].empty() || parts[i].find(' ') != std::string_view::npos ||
            !printable(parts[i])) {
            return false;
        }
        if (i < 3) {
            s.remove_prefix(sp + 1);
        }
    }
    unsigned long port = 0;
    if (parts[0].size() > 63 || !parseNumber(parts[1], 65535, &port) || port == 0) {
        return false;
    }
    // Reached only once all four words have passed, so a refused line leaves the relay fields as
    // they were.
    out->turnHost.assign(parts[0]);
    out->turnPort = static_cast<uint16_t>(port);
    out->turnUser.assign(parts[2]);
    out->turnPassword.assign(parts[3]);
    return true;
}

// "HOST PORT", the host without spaces.
bool parseRelay(std::string_view s, std::string* host, uint16_t* port) {
    size_t sp = s.find(' ');
    // The host ends at the first space, so a third word lands in the port text and fails the digit
    // check. sp is also the host's length, hence 1 to 63 characters.
    if (sp == std::string_view::npos || sp == 0 || sp > 63) {
        return false;
    }
    std::string_view h = s.substr(0, sp);
    unsigned long n = 0;
    if (!printable(h) || !parseNumber(s.substr(sp + 1), 65535, &n) || n == 0) {
        return false;
    }
    host->assign(h);
    *port = static_cast<uint16_t>(n);
    return true;
}

}  // namespace

std::string SignalMessage::encode() const {
    std::string out(kind == Kind::kOffer ? kOfferLine
                    : kind == Kind::kAck ? kAckLine
                                         : kAnswerLine);
    // An ack ends here, whatever else is set in the message.
    if (kind == Kind::kAck) {
        return out + "\nnonce " + nonce + "\nid " + std::string(deviceId) + "\n";
    }
    out += "\nnonce " + nonce + "\nid " + std::string(deviceId) + "\n";
    if (!iceUfrag.empty()) {
        out += "ice-ufrag " + iceUfrag + "\n";
    }
    if (!icePwd.empty()) {
        out += "ice-pwd " + icePwd + "\n";
    }
    for (size_t i = 0; i < iceCandidates.size() && i < kMaxCandidates; ++i) {
        out += "ice-candidate " + iceCandidates[i] + "\n";
    }
    if (!fingerprint.empty()) {
        out += "fingerprint " + fingerprint + "\n";
    }
    // The other relays carry no credential of their own, so they are written only beside a turn
    // line; decode would drop them without one.
    if (!turnHost.empty()) {
        out += "turn " + turnHost + " " + std::to_string(turnPort) + " " + turnUser + " " +
               turnPassword + "\n";
        for (size_t i = 0; i < turnAlternates.size() && i < kMaxAlternates; ++i) {
            out += "turn-alt " + turnAlternates[i].first + " " +
                   std::to_string(turnAlternates[i].second) + "\n";
        }
        if (!turnTcpHost.empty()) {
            out += "turn-tcp " + turnTcpHost + " " + std::to_string(turnTcpPort) + "\n";
        }
        if (!turnTlsHost.empty()) {
            out += "turn-tls " + turnTlsHost + " " + std::to_string(turnTlsPort) + "\n";
        }
    }
    for (size_t i = 0; i < stunServers.size() && i <= kMaxAlternates; ++i) {
        out += "stun " + stunServers[i].first + " " + std::to_string(stunServers[i].second) + "\n";
    }
    if (kind == Kind::kOffer) {
        out += "lan " + std::to_string(lanSearch) + "\n";
    } else {
        // Written even when status still holds its default, because decode refuses an answer
        // without this line.
        out += "status " + std::to_string(status) + "\n";
        size_t n = 0;
        for (const sockaddr_in& c : candidates) {
            if (++n > kMaxCandidates) {
                break;
            }
            char host[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &c.sin_addr, host, sizeof host);
            out += "candidate tcp " + std::string(host) + " " + std::to_string(ntohs(c.sin_port)) +
                   "\n";
        }
    }
    return out;
}

bool SignalMessage::decode(const uint8_t* data, size_t size, SignalMessage* out) {
    if (data == nullptr || size == 0 || size > kMaxBytes) {
        return false;
    }
    std::string_view text(reinterpret_cast<const char*>(data), size);
    *out = SignalMessage{};
    // Nonce and id may appear once each; a repeated lan, status or turn line replaces the earlier
    // one.
    bool first = true, haveNonce = false, haveId = false, haveStatus = false;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // The last line needs its '\n' too, so a text cut off in the middle of a line is refused.
        // The limit does not count the '\n': 300 characters pass, 301 do not.
        if (end == std::string_view::npos || end > kMaxLineChars) {
            return false;
        }
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (first) {
            first = false;
            if (line == kOfferLine) {
                out->kind = Kind::kOffer;
            } else if (line == kAnswerLine) {
                out->kind = Kind::kAnswer;
            } else if (line == kAckLine) {
                out->kind = Kind::kAck;
            } else {
                return false;
            }
            continue;
        }
        size_t space = line.find(' ');
        // Holds for unknown keys as well: they are skipped further down, but still need a space
        // after the key.
        if (space == std::string_view::npos) {
            return false;
        }
        // Split at the first space, so the value may hold more of them: "turn h 3478 u p" gives
        // the key "turn" and the value "h 3478 u p".
        std::string_view key = line.substr(0, space), value = line.substr(space + 1);
        unsigned long n = 0;
        if (key == "nonce") {
            if (haveNonce || !validNonce(value)) {
                return false;
            }
            out->nonce.assign(value);
            haveNonce = true;
        } else if (key == "id") {
            // The length is checked before the copy because memcpy has no bound of its own; the ID
            // is then terminated so that checkDeviceId gets a C string.
            if (haveId || value.size() > kDeviceIdMaxChars) {
                return false;
            }
            std::memcpy(out->deviceId, value.data(), value.size());
            out->deviceId[value.size()] = '\0';
            if (checkDeviceId(out->deviceId) != IdCheck::kValid) {
                return false;
            }
            haveId = true;
        } else if (key == "lan") {
            if (!parseNumber(value, 255, &n)) {
                return false;
            }
            out->lanSearch = static_cast<uint8_t>(n);
        } else if (key == "status") {
            if (!parseNumber(value, 0xffff, &n)) {
                return false;
            }
            out->status = static_cast<uint16_t>(n);
            haveStatus = true;
        } else if (key == "ice-ufrag") {
            if (!iceToken(value)) {
                return false;
            }
            out->iceUfrag.assign(value);
        } else if (key == "ice-pwd") {
            if (!iceToken(value)) {
                return false;
            }
            out->icePwd.assign(value);
        } else if (key == "ice-candidate") {
            // The prefix stays in the stored string, so encode can write the candidate back
            // unchanged after its own "ice-candidate " key.
            if (out->iceCandidates.size() >= kMaxCandidates ||
                value.substr(0, 10) != "candidate:" || !printable(value)) {
                return false;
            }
            out->iceCandidates.emplace_back(value);
        } else if (key == "fingerprint") {
            if (!hexFingerprint(value)) {
                return false;
            }
            out->fingerprint.assign(value);
        } else if (key == "turn") {
            if (!parseTurn(value, out)) {
                return false;
            }
        } else if (key == "turn-alt") {
            std::pair<std::string, uint16_t> alt;
            if (out->turnAlternates.size() >= kMaxAlternates ||
                !parseRelay(value, &alt.first, &alt.second)) {
                return false;
            }
            out->turnAlternates.push_back(std::move(alt));
        } else if (key == "stun") {
            std::pair<std::string, uint16_t> stun;
            // Compared before adding, so with kMaxAlternates at 3 a fourth server is still taken
            // and a fifth refuses the message; the <= in encode matches this.
            if (out->stunServers.size() > kMaxAlternates ||
                !parseRelay(value, &stun.first, &stun.second)) {
                return false;
            }
            out->stunServers.push_back(std::move(stun));
        } else if (key == "turn-tcp") {
            if (!parseRelay(value, &out->turnTcpHost, &out->turnTcpPort)) {
                return false;
            }
        } else if (key == "turn-tls") {
            if (!parseRelay(value, &out->turnTlsHost, &out->turnTlsPort)) {
                return false;
            }
        } else if (key == "candidate" && out->kind == Kind::kAnswer) {
            // Only an answer names the device's addresses; in an offer the line means nothing.
            sockaddr_in a{};
            if (out->candidates.size() >= kMaxCandidates || !parseCandidate(value, &a)) {
                return false;
            }
            out->candidates.push_back(a);
        }
    }
    if (first || !haveNonce || !haveId) {
        return false;
    }
    // Done after the loop because the lines that depend on the turn line may come before it. The
    // ports can stay, since an empty host already means none.
    if (out->turnHost.empty()) {  // no credential for them
        out->turnTcpHost.clear();
        out->turnTlsHost.clear();
        out->turnAlternates.clear();
    }
    // Without a status line the field would hold its default, kHelloRefused, and read as a refusal
    // the device never sent.
    return out->kind != Kind::kAnswer || haveStatus;
}

}  // namespace vantor::pppp
