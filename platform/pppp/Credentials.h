// Broker credentials of this process, read from the file named by VANTOR_PPPP_CREDENTIALS.
//
// The file must be a regular file that only its owner may read or write (mode 0600 or
// stricter); anything else is refused, because it holds passwords. At most kMaxFileBytes of
// "key=value" lines ('#' starts a comment line, blank lines are skipped):
//   user=NAME            the account a client face signs in with (answers come to
//                        p2p/v1/cli/NAME/...): 1-64 characters of [A-Za-z0-9_.-]
//   password=SECRET      its password
//   ca=PATH              CA certificate file the broker's certificate must chain to; without
//                        it the system's CA store (OpenSSL's default paths) is used. The
//                        broker is always reached over TLS, checked for its name or address,
//                        unless the file says
//   tls=off              plain MQTT to the broker (a lab or a broker on this host only: the
//                        password and every offer then cross the network readable). Any other
//                        value than "on" or "off" makes the file malformed
//   identity=PATH        this process's TLS key and certificate (PEM, made there when the file
//                        does not exist): a device's fingerprint then survives restarts
//   device.ID=SECRET     the password of device ID (the device face signs in as the upper-cased
//                        ID); a device whose ID equals user may use password instead
//   turn=HOST:PORT       the TURN relay over UDP (also asked for this host's public address);
//                        HOST a name, an IPv4 address or an IPv6 address in brackets
//                        ("[2001:db8::3]:3478"), as for turn-tcp= and turn-tls=;
//                        up to kMaxRelays such lines name relays that stand in for each other
//                        (one secret): every one is gathered, any that answers serves
//   turn-tcp=HOST:PORT   the same relay reached over TCP, and
//   turn-tls=HOST:PORT   over TLS (port 443 passes most firewalls): gathered beside UDP, so a
//                        network that drops UDP still gets a relayed path; the credential
//                        for the UDP relay serves them (one relay fleet, one secret)
//   turn-secret=SECRET   the relay's shared secret, for a transition only: it belongs on the
//                        servers (the credential service, platform/pppp/credd). A client asks
//                        the service for each relay credential; only when no service answers
//                        does it make one itself from a secret it still holds
// Thread: any; load() reads the environment and the file each time it is called.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vantor::pppp {

struct Credentials {
    static constexpr size_t kMaxFileBytes = 64 * 1024;
    static constexpr size_t kMaxUserChars = 64;

    std::string user;
    std::string password;
    std::string caFile;  // empty: the system's CA store
    bool tls = true;     // false only with an explicit tls=off
    std::string identityFile;
    std::string turnHost;
    uint16_t turnPort = 0;
    std::string turnTcpHost;  // empty: not reached over TCP
    uint16_t turnTcpPort = 0;
    std::string turnTlsHost;  // empty: not reached over TLS
    uint16_t turnTlsPort = 0;
    std::string turnSecret;
    static constexpr size_t kMaxRelays = 4;
    // The turn= relays after the first (turnHost), in the order given.
    std::vector<std::pair<std::string, uint16_t>> turnAlternates;
    std::map<std::string, std::string> devicePasswords;  // key: upper-cased device ID

    // True with the file read; false when the variable is unset or the file is missing,
    // unsafe (group/other bits, not a regular file), too long or malformed (traced).
    static bool load(Credentials* out);
    // The sign-in of device deviceId: false when the file names no password for it.
    bool forDevice(const char* deviceId, std::string* userOut, std::string* passwordOut) const;
    // A TURN credential valid for lifetime_s: user "EXPIRY:SUBJECT" (EXPIRY in Unix seconds),
    // password base64(HMAC-SHA1(turnSecret, user)). False without a turn secret.
    bool turnCredential(const std::string& subject, long lifetime_s, std::string* userOut,
                        std::string* passwordOut) const;
    // The same from any secret and an absolute expiry (the credential service's half).
    static bool mintTurnCredential(const std::string& secret, const std::string& subject,
                                   int64_t expiry, std::string* userOut, std::string* passwordOut);
    // 1-64 characters of [A-Za-z0-9_.-]: an account name that is safe as one topic level.
    static bool validAccount(const std::string& name);
};

// The upper-cased ID used as one topic level and as the device's broker user name.
std::string topicId(const char* deviceId);

}  // namespace vantor::pppp
