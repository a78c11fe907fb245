#include "WsDiscovery.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

#include "HttpExchange.h"

namespace vantor::onvif {
namespace {

const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

pugi::xml_node child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), local) == 0) {
            return c;
        }
    }
    return {};
}

std::string text(pugi::xml_node n) {
    std::string t = n.child_value();
    size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return "";
    }
    return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

std::vector<std::string> words(const std::string& t, size_t max) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < t.size() && out.size() < max) {
        size_t b = t.find_first_not_of(" \t\r\n", i);
        if (b == std::string::npos) {
            break;
        }
        size_t e = t.find_first_of(" \t\r\n", b);
        out.push_back(t.substr(b, e == std::string::npos ? std::string::npos : e - b));
        i = e == std::string::npos ? t.size() : e;
    }
    return out;
}

std::string uuid() {
    unsigned char r[16];
    if (RAND_bytes(r, sizeof r) != 1) {
        return "urn:uuid:00000000-0000-4000-8000-000000000000";
    }
    r[6] = static_cast<unsigned char>((r[6] & 0x0f) | 0x40);
    r[8] = static_cast<unsigned char>((r[8] & 0x3f) | 0x80);
    char buf[64];
    std::snprintf(buf, sizeof buf,
                  "urn:uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12],
                  r[13], r[14], r[15]);
    return buf;
}

std::string scopeValue(const std::string& scope, const char* key) {
    const std::string prefix = std::string("onvif://www.onvif.org/") + key + "/";
    if (scope.compare(0, prefix.size(), prefix) != 0) {
        return "";
    }
    return DecodeScopeText(scope.substr(prefix.size()));
}

}  // namespace

std::string DecodeScopeText(const std::string& t) {
    std::string out;
    for (size_t i = 0; i < t.size() && out.size() < 128; ++i) {
        char c = t[i];
        if (c == '%' && i + 2 < t.size() && std::isxdigit(static_cast<unsigned char>(t[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(t[i + 2]))) {
            char h[3] = {t[i + 1], t[i + 2], 0};
            c = static_cast<char>(std::strtol(h, nullptr, 16));
            i += 2;
        }
        if (static_cast<unsigned char>(c) < 0x20) {
            continue;
        }
        out.push_back(c);
    }
    return out;
}

std::string ProbeMessage(const std::string& messageId) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header>"
           "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/"
           "Probe</a:Action><a:MessageID>" +
           messageId +
           "</a:MessageID><a:ReplyTo><a:Address>http://schemas.xmlsoap.org/ws/2004/08/"
           "addressing/role/anonymous</a:Address></a:ReplyTo><a:To s:mustUnderstand=\"1\">"
           "urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To></s:Header><s:Body><d:Probe>"
           "<d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>";
}

bool ParseProbeMatches(const std::string& datagram, const std::string& relatesTo,
                       std::vector<DiscoveredCamera>* out) {
    if (datagram.size() > 65536) {
        return false;
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(datagram.data(), datagram.size(),
                         pugi::parse_default & ~pugi::parse_doctype)) {
        return false;
    }
    pugi::xml_node env = doc.document_element();
    if (!env || std::strcmp(localName(env.name()), "Envelope") != 0) {
        return false;
    }
    if (!relatesTo.empty()) {
        std::string rel = text(child(child(env, "Header"), "RelatesTo"));
        if (!rel.empty() && rel != relatesTo) {
            return false;
        }
    }
    pugi::xml_node matches = child(child(env, "Body"), "ProbeMatches");
    if (!matches) {
        return false;
    }
    size_t added = 0;
    for (pugi::xml_node m = matches.first_child(); m && added < 64; m = m.next_sibling()) {
        if (std::strcmp(localName(m.name()), "ProbeMatch") != 0) {
            continue;
        }
        DiscoveredCamera c;
        c.endpoint = text(child(child(m, "EndpointReference"), "Address")).substr(0, 256);
        for (const std::string& x : words(text(child(m, "XAddrs")), 8)) {
            Url u;
            if (ParseUrl(x, &u)) {
                if (c.xaddrs.empty()) {
                    c.host = u.host;
                    c.port = u.port;
                }
                c.xaddrs.push_back(x);
            }
        }
        if (c.xaddrs.empty()) {
            continue;  // nothing to connect to
        }
        for (const std::string& s : words(text(child(m, "Scopes")), 32)) {
            if (s.size() > 512) {
                continue;
            }
            c.scopes.push_back(s);
            std::string v = scopeValue(s, "name");
            if (!v.empty() && c.name.empty()) {
                c.name = v;
            }
            v = scopeValue(s, "hardware");
            if (!v.empty() && c.hardware.empty()) {
                c.hardware = v;
            }
        }
        if (c.endpoint.empty()) {
            c.endpoint = c.xaddrs.front();
        }
        out->push_back(std::move(c));
        ++added;
    }
    return added > 0;
}

OnvifResult Discover(int timeout_ms, std::vector<DiscoveredCamera>* out) {
    out->clear();
    std::string host = kDiscoveryAddress;
    int port = kDiscoveryPort;
    if (const char* o = std::getenv("VANTOR_ONVIF_DISCOVERY_ADDR"); o != nullptr && *o != 0) {
        std::string v = o;
        size_t colon = v.rfind(':');
        if (colon != std::string::npos) {
            port = std::atoi(v.c_str() + colon + 1);
            v = v.substr(0, colon);
        }
        host = v;
    } else if (const char* b = std::getenv("VANTOR_BROADCAST_ADDR"); b != nullptr && *b != 0) {
        // A run told to keep its LAN search to one address (tests: loopback) keeps its
        // camera discovery there as well, on the discovery port.
        host = b;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    if (port <= 0 || port > 65535 || inet_pton(AF_INET, host.c_str(), &to.sin_addr) != 1) {
        return OnvifResult::Fail(OnvifStatus::kBadArgument,
                                 "the discovery address '" + host + "' is not an IPv4 address");
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return OnvifResult::Fail(OnvifStatus::kConnectFailed, "no UDP socket");
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    unsigned char ttl = 1;  // multicast stays on the local network
    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    const std::string id = uuid();
    const std::string probe = ProbeMessage(id);
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    int sent = 0;
    auto nextSend = start;
    std::vector<char> buf(65536);
    for (;;) {
        auto now = Clock::now();
        if (now >= deadline) {
            break;
        }
        if (sent < 2 && now >= nextSend) {
            ::sendto(fd, probe.data(), probe.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
            ++sent;
            nextSend = now + std::chrono::milliseconds(100);
        }
        auto until = sent < 2 ? std::min(nextSend, deadline) : deadline;
        int wait = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count());
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, wait < 1 ? 1 : wait) <= 0) {
            continue;
        }
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) {
            continue;
        }
        std::vector<DiscoveredCamera> found;
        if (!ParseProbeMatches(std::string(buf.data(), static_cast<size_t>(n)), id, &found)) {
            continue;
        }
        for (auto& c : found) {
            bool known = false;
            for (const auto& k : *out) {
                known = known || k.endpoint == c.endpoint;
            }
            if (!known && out->size() < kMaxDiscoveryAnswers) {
                out->push_back(std::move(c));
            }
        }
    }
    ::close(fd);
    return OnvifResult::Ok();
}

}  // namespace vantor::onvif
