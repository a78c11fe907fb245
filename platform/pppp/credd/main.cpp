// vantor_turn_credd CONFIG: the relay credential service. It holds the relay's shared secret,
// so that clients and devices never do, signs in to the signalling broker as a service
// account and answers each account's request for a relay credential (CredentialIssuer.h).
//
// CONFIG, a file only its owner may read (mode 0600), "key=value" lines ('#' comments):
//   broker=HOST:PORT   the broker (several lines: the first that answers)
//   user=NAME          the service account (listed in the guard plugin's service_accounts;
//   password=SECRET    its ACL reads p2p/v1/svc/turn/+ and writes p2p/v1/cli/#)
//   ca=PATH            CA certificate the broker's must chain to (default: the system's
//                      CA store); the broker is reached over TLS unless the file says
//   tls=off            plain MQTT (a broker on this host only)
//   secret=SECRET      the relay's static-auth-secret
//   lifetime=SECONDS   of each credential (default 600, 10 s to 24 h)
//   accounts=A,B       only these accounts get credentials (default: every account)
// Runs until SIGTERM or SIGINT; prints "ready" once subscribed.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "CredentialIssuer.h"
#include "platform/pppp/MqttLink.h"
#include "platform/pppp/UniqueFd.h"

namespace {

using vantor::pppp::CredentialIssuer;
using vantor::pppp::MqttLink;
using vantor::pppp::TurnGrant;

std::atomic<bool> g_stop{false};

void onSignal(int) {
    g_stop = true;
}

struct ServiceConfig {
    std::vector<std::pair<std::string, uint16_t>> brokers;
    std::string user, password, caFile;
    bool tls = true;
    CredentialIssuer::Config issuer;
};

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            comma = list.size();
        }
        std::string item = list.substr(start, comma - start);
        if (!item.empty()) {
            out.push_back(item);
        }
        start = comma + 1;
    }
    return out;
}

bool readConfig(const char* path, ServiceConfig* out) {
    vantor::pppp::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        std::fprintf(stderr, "credd: %s cannot be opened\n", path);
        return false;
    }
    if (!S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 || st.st_size > 65536) {
        std::fprintf(stderr, "credd: %s refused: it holds the relay secret, mode 0600 only\n",
                     path);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    if (::read(fd.get(), text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        return false;
    }
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) {
            std::fprintf(stderr, "credd: %s line %d is not key=value\n", path, lineNo);
            return false;
        }
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "broker") {
            size_t colon = value.rfind(':');
            long port = colon == std::string::npos
                            ? 0
                            : std::strtol(value.c_str() + colon + 1, nullptr, 10);
            if (colon == 0 || port <= 0 || port > 65535) {
                std::fprintf(stderr, "credd: %s line %d: bad broker\n", path, lineNo);
                return false;
            }
            out->brokers.emplace_back(value.substr(0, colon), static_cast<uint16_t>(port));
        } else if (key == "user") {
            out->user = value;
        } else if (key == "password") {
            out->password = value;
        } else if (key == "ca") {
            out->caFile = value;
        } else if (key == "tls") {
            if (value != "on" && value != "off") {
                std::fprintf(stderr, "credd: %s line %d: tls must be on or off\n", path, lineNo);
                return false;
            }
            out->tls = value == "on";
        } else if (key == "secret") {
            out->issuer.secret = value;
        } else if (key == "lifetime") {
            long l = std::strtol(value.c_str(), nullptr, 10);
            if (l < CredentialIssuer::kMinLifetime_s || l > CredentialIssuer::kMaxLifetime_s) {
                std::fprintf(stderr, "credd: %s line %d: lifetime out of 10..86400 s\n", path,
                             lineNo);
                return false;
            }
            out->issuer.lifetime_s = l;
        } else if (key == "accounts") {
            out->issuer.accounts = splitList(value);
        }
    }
    if (out->brokers.empty() || out->user.empty() || out->issuer.secret.empty()) {
        std::fprintf(stderr, "credd: %s needs broker=, user= and secret=\n", path);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantor_turn_credd CONFIG\n");
        return 2;
    }
    ServiceConfig config;
    if (!readConfig(argv[1], &config)) {
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);

    const CredentialIssuer issuer(config.issuer);
    const std::string requests = TurnGrant::requestTopic("+");
    MqttLink* self = nullptr;
    std::atomic<bool> announced{false};
    std::atomic<long> issued{0}, refused{0}, dropped{0};
    MqttLink::Handler h;
    h.connected = [&](int reason) {
        if (reason != 0) {
            std::fprintf(stderr, "credd: the broker refused the sign-in (reason 0x%02x)\n",
                         static_cast<unsigned>(reason));
            g_stop = true;
            return;
        }
        // After every sign-in: a broker that restarted has forgotten the subscription.
        if (self != nullptr && self->subscribe(requests, 1) && !announced.exchange(true)) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    };
    h.message = [&](const MqttLink::Message& m) {
        TurnGrant grant;
        if (!issuer.answer(m.topic, m.responseTopic, static_cast<int64_t>(::time(nullptr)),
                           &grant)) {
            ++dropped;
            std::fprintf(stderr, "credd: dropped a request on %s (response topic '%s')\n",
                         m.topic.c_str(), m.responseTopic.c_str());
            return;
        }
        ++(grant.granted ? issued : refused);
        std::fprintf(stderr, "credd: %s %s\n", grant.granted ? "issued" : "refused",
                     m.topic.c_str() + TurnGrant::requestTopic("").size());
        // The answer lives no longer than the asker waits for it.
        self->publish(m.responseTopic, grant.encode(), 1, false, {}, m.correlation, 10);
    };
    MqttLink link(std::move(h));
    self = &link;

    MqttLink::Options o;
    o.clientId = "svc-turn-" + config.user + "-" + std::to_string(::getpid());
    o.user = config.user;
    o.password = config.password;
    o.caFile = config.caFile;
    o.tls = config.tls;
    bool started = false;
    // Until a broker answers (the link reconnects by itself after that), at most every 2 s.
    while (!started && !g_stop) {
        for (const auto& [host, port] : config.brokers) {
            o.host = host;
            o.port = port;
            if (link.start(o, 2000, -1)) {
                started = true;
                break;
            }
        }
        if (!started) {
            std::this_thread::sleep_for(std::chrono::seconds(2));
        }
    }
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    link.stop();
    std::fprintf(stderr, "credd: %ld issued, %ld refused, %ld dropped\n", issued.load(),
                 refused.load(), dropped.load());
    return 0;
}
