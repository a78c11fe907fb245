/*
 * Reads a key=value credentials file into one struct and derives sign-ins from it. load() resets
 * the caller's struct, checks the opened file, then parses it line by line, and resets the struct
 * again before it reports a line it rejects. forDevice() and turnCredential() read the loaded
 * fields; mintTurnCredential() needs nothing but its arguments. Device IDs pass through topicId()
 * both when stored and when looked up, which makes the match independent of letter case.
 */
#include "Credentials.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "Trace.h"
#include "UniqueFd.h"

namespace vantor::pppp {
namespace {

bool validUser(std::string_view s) {
    if (s.empty() || s.size() > Credentials::kMaxUserChars) {
        return false;
    }
    for (char c : s) {
        // The cast is needed because isalnum() is undefined for negative values, which a plain
        // char holding a byte above 127 can be.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '-')) {
            return false;
        }
    }
    return true;
}

// "HOST:PORT", the host at most 63 characters (an IPv6 address in brackets, "[fd00::1]:3478",
// kept without them; no other host may hold ':', '[' or ']', which would make the port
// ambiguous), the port 1-65535 in decimal digits only.
bool parseHostPort(std::string_view value, std::string* host, uint16_t* port) {
    // The last colon splits host from port, since a bracketed IPv6 host has colons of its own: in
    // "[fd00::1]:3478" it is at index 9.
    size_t colon = value.rfind(':');
    // The index is also the host's length: 0 means an empty host, and the limit of 63 counts the
    // brackets.
    if (colon == 0 || colon == std::string_view::npos || colon > 63) {
        return false;
    }
    std::string_view digits = value.substr(colon + 1);
    // With one to five plain digits, strtol() can neither overflow nor skip blanks or a sign, so
    // only the range is left to check: "65536" passes here and fails below.
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    long p = std::strtol(std::string(digits).c_str(), nullptr, 10);
    if (p <= 0 || p > 65535) {
        return false;
    }
    std::string h(value.substr(0, colon));
    if (h.front() == '[') {
        if (h.size() < 3 || h.back() != ']') {
            return false;
        }
        h = h.substr(1, h.size() - 2);
        in6_addr a{};
        // inet_pton() takes the bare address only, hence the stripped brackets; a name or an IPv4
        // address in brackets fails here.
        if (inet_pton(AF_INET6, h.c_str(), &a) != 1) {
            return false;
        }
    } else if (h.find_first_of(":[]") != std::string::npos) {
        // An unbracketed "fd00::1:3478" ends here: its host part "fd00::1" still holds colons.
        return false;
    }
    *host = std::move(h);
    *port = static_cast<uint16_t>(p);
    return true;
}

}  // namespace

// A null deviceId gives an empty string, the same as an empty one.
std::string topicId(const char* deviceId) {
    std::string out;
    for (const char* p = deviceId; p != nullptr && *p != '\0'; ++p) {
        out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
    }
    return out;
}

bool Credentials::load(Credentials* out) {
    *out = Credentials{};
    const char* path = std::getenv("VANTOR_PPPP_CREDENTIALS");
    if (path == nullptr || *path == '\0') {
        return false;
    }
    // The checks below use the open descriptor, not the path, so they hold for the very file that
    // is read even if the path is replaced meanwhile. O_NOFOLLOW fails the open when the last path
    // component is a symbolic link.
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        Trace("credentials file %s cannot be opened", path);
        return false;
    }
    // 077 masks the group and other permission bits: 0600 and 0400 pass, 0640 is refused.
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 || st.st_uid != ::geteuid()) {
        Trace("credentials file %s refused: it must be ours and mode 0600", path);
        return false;
    }
    if (st.st_size > static_cast<off_t>(kMaxFileBytes)) {
        Trace("credentials file %s is too long", path);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t have = 0;
    while (have < text.size()) {
        ssize_t n = ::read(fd.get(), text.data() + have, text.size() - have);
        if (n <= 0) {
            break;
        }
        have += static_cast<size_t>(n);
    }
    // If the file shrank after fstat(), read() returned 0 early; this cuts off the zero bytes that
    // were not filled.
    text.resize(have);

    std::string_view rest(text);
    int lineNo = 0;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // Without a final newline, end is npos. substr() clamps that by itself, but
        // remove_prefix() does not, so it needs the real size.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++lineNo;
        // Keeps the carriage return of a CRLF file out of passwords and paths.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // The first '=' splits, so a value may hold more of them: "password=ab==" gives "ab==".
        // Blanks are not trimmed, and a key that matches no branch below is ignored.
        size_t eq = line.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            Trace("credentials file %s: line %d is not key=value", path, lineNo);
            *out = Credentials{};
            return false;
        }
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "user") {
            if (!validUser(value)) {
                Trace("credentials file %s: bad user name", path);
                *out = Credentials{};
                return false;
            }
            out->user.assign(value);
        } else if (key == "password") {
            out->password.assign(value);
        } else if (key == "ca") {
            out->caFile.assign(value);
        } else if (key == "tls") {
            if (value != "on" && value != "off") {
                Trace("credentials file %s: tls must be on or off", path);
                *out = Credentials{};
                return false;
            }
            out->tls = value == "on";
        } else if (key == "identity") {
            out->identityFile.assign(value);
        } else if (key == "turn" || key == "turn-tcp" || key == "turn-tls") {
            std::string host;
            uint16_t port = 0;
            if (!parseHostPort(value, &host, &port)) {
                Trace("credentials file %s: bad %.*s server", path, static_cast<int>(key.size()),
                      key.data());
                *out = Credentials{};
                return false;
            }
            if (key == "turn" && out->turnHost.empty()) {
                out->turnHost = host;
                out->turnPort = port;
            } else if (key == "turn") {
                // The + 1 counts turnHost: with three alternates stored, 3 + 1 reaches kMaxRelays
                // (4), so a fifth turn= line rejects the file.
                if (out->turnAlternates.size() + 1 >= kMaxRelays) {
                    Trace("credentials file %s: more than %zu turn relays", path, kMaxRelays);
                    *out = Credentials{};
                    return false;
                }
                out->turnAlternates.emplace_back(host, port);
            } else if (key == "turn-tcp") {
                out->turnTcpHost = host;
                out->turnTcpPort = port;
            } else {
                out->turnTlsHost = host;
                out->turnTlsPort = port;
            }
        } else if (key == "turn-secret") {
            out->turnSecret.assign(value);
        } else if (key.substr(0, 7) == "device.") {
            // "device.ab1" and "device.AB1" share one map entry; the later line wins.
            std::string id(key.substr(7));
            out->devicePasswords[topicId(id.c_str())] = std::string(value);
        }
    }
    return true;
}

bool Credentials::forDevice(const char* deviceId, std::string* userOut,
                            std::string* passwordOut) const {
    // A device.ID entry takes precedence over the account password. On false the outputs stay
    // untouched.
    std::string id = topicId(deviceId);
    auto it = devicePasswords.find(id);
    if (it != devicePasswords.end()) {
        *userOut = id;
        *passwordOut = it->second;
        return true;
    }
    if (!user.empty() && topicId(user.c_str()) == id) {
        *userOut = id;
        *passwordOut = password;
        return true;
    }
    return false;
}

bool Credentials::validAccount(const std::string& name) {
    return validUser(name);
}

bool Credentials::turnCredential(const std::string& subject, long lifetime_s, std::string* userOut,
                                 std::string* passwordOut) const {
    // The relay host is required too: a file with a secret but only turn-tcp or turn-tls lines
    // gets false.
    if (turnSecret.empty() || turnHost.empty()) {
        return false;
    }
    return mintTurnCredential(turnSecret, subject,
                              static_cast<int64_t>(::time(nullptr)) + lifetime_s, userOut,
                              passwordOut);
}

bool Credentials::mintTurnCredential(const std::string& secret, const std::string& subject,
                                     int64_t expiry, std::string* userOut,
                                     std::string* passwordOut) {
    if (secret.empty()) {
        return false;
    }
    // For example, expiry 1700003600 and subject "cam" give "1700003600:cam"; the HMAC covers that
    // whole string.
    std::string user = std::to_string(expiry) + ":" + subject;
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLen = 0;
    if (HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
             reinterpret_cast<const unsigned char*>(user.data()), user.size(), mac,
             &macLen) == nullptr) {
        return false;
    }
    // Base64 turns each 3 bytes, or part of them, into 4 characters. The room is for the largest
    // digest, 64 bytes: 4 * 22 plus the terminating zero is 89. The 20 bytes of SHA-1 give n = 28,
    // which leaves the zero out.
    unsigned char b64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    int n = EVP_EncodeBlock(b64, mac, static_cast<int>(macLen));
    *userOut = user;
    passwordOut->assign(reinterpret_cast<const char*>(b64), static_cast<size_t>(n));
    return true;
}

}  // namespace vantor::pppp
