/*
 * Answers WS-Discovery Probe datagrams on the loopback interface with one ProbeMatches datagram
 * for each matching entry. start() binds a UDP socket and launches a receive thread; loop() there
 * reads a datagram, fetches the current entries from the lister and hands both to Answers().
 * Answers() parses the XML, applies the Probe's type and scope filters and has ProbeMatches()
 * build each reply, which loop() sends back to the datagram's source. The receive thread uses the
 * socket, the lister and the message number without a lock, so they are set before it starts, and
 * stop() joins it before closing the socket.
 */
#include "OnvifDiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <pugixml.hpp>
#include <random>

#include "onvif/Soap.h"

namespace devsim {
namespace {

// Cuts after the last colon, so "dn:Device" gives "Device" and a name without a prefix comes back
// whole. The result points into the argument and is valid only as long as that is.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// Finds the first direct child element by its name without the prefix, since each prober chooses
// its own prefixes. When there is none it returns a null node, on which pugixml lookups are
// harmless, so calls can be nested without a check at each level.
pugi::xml_node child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), local) == 0) {
            return c;
        }
    }
    return {};
}

// Scope text: blanks and other reserved bytes percent-encoded, as cameras write names.
std::string scopeText(const std::string& s) {
    // A blank (0x20) becomes "%20", so "Front Door" is written "Front%20Door". Without this a
    // blank would split the name in the blank-separated scope list, and a slash would add a path
    // segment. The loop variable is unsigned because a negative value is not valid for isalnum and
    // would index outside the hex digits.
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// Probe and type names are compared by these URIs, not by prefix. The discovery URI is also the
// base of the MatchBy rule names, which are formed by appending "/rfc2396" or "/strcmp0".
constexpr const char* kDiscoveryNs = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
constexpr const char* kNetworkNs = "http://www.onvif.org/ver10/network/wsdl";
constexpr const char* kDeviceNs = "http://www.onvif.org/ver10/device/wsdl";

// A whitespace-separated list's items (no more than a datagram holds).
std::vector<std::string> words(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    for (;;) {
        at = text.find_first_not_of(" \t\r\n", at);
        if (at == std::string::npos) {
            break;
        }
        // For the last word this is npos: substr then takes the rest of the text, and the next
        // search from npos finds nothing, which ends the loop.
        const size_t end = text.find_first_of(" \t\r\n", at);
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    return out;
}

// The namespace a QName's prefix stands for at node (the default namespace without one).
std::string namespaceOf(pugi::xml_node node, const std::string& qname) {
    const size_t colon = qname.find(':');
    const std::string attr =
        colon == std::string::npos ? "xmlns" : "xmlns:" + qname.substr(0, colon);
    // Walks from the node towards the root, so the innermost declaration wins, as XML scoping
    // requires. An undeclared prefix gives an empty string, which equals none of the namespaces
    // compared here.
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) {
            return a.value();
        }
    }
    return "";
}

// WS-Discovery's RFC 3986 rule: scheme and authority alike but for case, and the wanted
// scope's path segments the first segments of the device's.
bool scopePrefix(const std::string& want, const std::string& have) {
    auto split = [](const std::string& s, std::string* head, std::vector<std::string>* path) {
        const size_t scheme = s.find("://");
        const size_t slash = s.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        *head = s.substr(0, slash);
        for (char& c : *head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        size_t at = slash;
        while (at != std::string::npos && at < s.size()) {
            const size_t next = s.find('/', at + 1);
            const std::string seg =
                s.substr(at + 1, next == std::string::npos ? next : next - at - 1);
            if (!seg.empty()) {
                path->push_back(seg);
            }
            at = next;
        }
    };
    std::string wantHead, haveHead;
    std::vector<std::string> wantPath, havePath;
    split(want, &wantHead, &wantPath);
    split(have, &haveHead, &havePath);
    // The length test also keeps the index into havePath below in range.
    if (wantHead != haveHead || wantPath.size() > havePath.size()) {
        return false;
    }
    // Whole segments are compared, with case: ".../name" matches ".../name/Cam", but ".../na" does
    // not.
    for (size_t i = 0; i < wantPath.size(); ++i) {
        if (wantPath[i] != havePath[i]) {
            return false;
        }
    }
    return true;
}

// A fresh urn:uuid (version 4) for each message sent.
std::string newMessageId() {
    // The generator is shared by all callers, so both draws are made under the lock.
    static std::mutex mu;
    static std::mt19937_64 random{std::random_device{}()};
    uint64_t a, b;
    {
        std::lock_guard<std::mutex> g(mu);
        a = random();
        b = random();
    }
    // The low 16 bits of a are printed as the third group, so its first digit becomes the version,
    // 4. The top two bits of b become binary 10, so the fourth group begins with 8, 9, a or b. The
    // text is 9 + 36 = 45 characters and fits the buffer.
    a = (a & ~0xF000ULL) | 0x4000ULL;
    b = (b & ~(0xC0ULL << 56)) | (0x80ULL << 56);
    char buf[64];
    std::snprintf(buf, sizeof buf, "urn:uuid:%08x-%04x-%04x-%04x-%012llx",
                  static_cast<unsigned>(a >> 32), static_cast<unsigned>((a >> 16) & 0xFFFF),
                  static_cast<unsigned>(a & 0xFFFF), static_cast<unsigned>(b >> 48),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return buf;
}

}  // namespace

// A std::thread destroyed while still joinable terminates the process, so the thread is joined
// here if the owner has not called stop().
OnvifDiscoveryResponder::~OnvifDiscoveryResponder() {
    stop();
}

// Both the filter in Answers() and the reply text use this list, so an entry is matched by exactly
// the scopes it announces.
std::vector<std::string> OnvifDiscoveryResponder::Scopes(const Entry& e) {
    return {"onvif://www.onvif.org/type/video_encoder", "onvif://www.onvif.org/Profile/Streaming",
            "onvif://www.onvif.org/name/" + scopeText(e.name),
            "onvif://www.onvif.org/hardware/" + scopeText(e.hardware)};
}

// Joins the scopes with single blanks, the list form that words() splits on the other side.
// relatesTo comes from the received datagram and the entry's texts from the lister, so they are
// escaped before they enter the XML. Each call draws a new MessageID, so equal arguments give
// different texts.
std::string OnvifDiscoveryResponder::ProbeMatches(const Entry& e, const std::string& relatesTo,
                                                  uint64_t instance, uint64_t number) {
    using vantor::onvif::XmlEscape;
    std::string scopes;
    for (const std::string& s : Scopes(e)) {
        scopes += (scopes.empty() ? "" : " ") + s;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
           "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\" "
           "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\"><s:Header><a:MessageID>" +
           newMessageId() + "</a:MessageID><a:RelatesTo>" + XmlEscape(relatesTo) +
           "</a:RelatesTo><a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
           "</a:To><a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches"
           "</a:Action><d:AppSequence InstanceId=\"" +
           std::to_string(instance) + "\" MessageNumber=\"" + std::to_string(number) +
           "\"/></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch><a:EndpointReference>"
           "<a:Address>" +
           XmlEscape(e.endpoint) +
           "</a:Address></a:EndpointReference><d:Types>dn:NetworkVideoTransmitter tds:Device"
           "</d:Types><d:Scopes>" +
           XmlEscape(scopes) + "</d:Scopes><d:XAddrs>" + XmlEscape(e.xaddr) +
           "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>"
           "</s:Body></s:Envelope>";
}

// Keeps no state except *number, which must not be null. The checks run from the whole message
// down to the single entry, and a failed one returns an empty list, which loop() takes as no
// reply.
std::vector<std::string> OnvifDiscoveryResponder::Answers(const std::string& datagram,
                                                          const std::vector<Entry>& entries,
                                                          uint64_t instance, uint64_t* number) {
    pugi::xml_document doc;
    if (!doc.load_buffer(datagram.data(), datagram.size(),
                         pugi::parse_default & ~pugi::parse_doctype)) {
        return {};
    }
    pugi::xml_node env = doc.document_element();
    pugi::xml_node probe = child(child(env, "Body"), "Probe");
    if (!probe || namespaceOf(probe, probe.name()) != kDiscoveryNs) {
        return {};
    }
    const pugi::xml_node types = child(probe, "Types");
    // With no Types element the word list is empty and wanted stays true. Otherwise every listed
    // type must be one of the two known here; a single foreign type rejects the Probe. Prefixes
    // are resolved from the Types node upwards, so a declaration on that element counts too.
    bool wanted = true;
    for (const std::string& t : words(types.child_value())) {
        const std::string space = namespaceOf(types, t);
        const std::string local = localName(t.c_str());
        const bool ours = (space == kNetworkNs && local == "NetworkVideoTransmitter") ||
                          (space == kDeviceNs && local == "Device");
        wanted = wanted && ours;
    }
    if (!wanted) {
        return {};
    }
    const pugi::xml_node scopes = child(probe, "Scopes");
    // A missing Scopes element or MatchBy attribute reads as an empty string, which selects the
    // prefix rule.
    const std::string rule = scopes.attribute("MatchBy").value();
    const bool byPrefix = rule.empty() || rule == std::string(kDiscoveryNs) + "/rfc2396" ||
                          rule == "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986" ||
                          rule == "http://docs.oasis-open.org/ws-dd/ns/discovery/2009/01/rfc3986";
    const bool exact = rule == std::string(kDiscoveryNs) + "/strcmp0";
    if (!byPrefix && !exact) {
        return {};  // a rule this device does not know matches nothing
    }
    const std::string id = child(child(env, "Header"), "MessageID").child_value();
    std::vector<std::string> out;
    for (const Entry& e : entries) {
        const std::vector<std::string> have = Scopes(e);
        bool all = true;
        // Each wanted scope must match at least one of the entry's scopes. A Probe that lists no
        // scopes therefore selects every entry.
        for (const std::string& want : words(scopes.child_value())) {
            bool one = false;
            for (const std::string& h : have) {
                one = one || (exact ? h == want : scopePrefix(want, h));
            }
            all = all && one;
        }
        if (all) {
            // The number is raised only for a reply that is built: starting from 0, two matching
            // entries get 1 and 2, and a skipped entry leaves no gap.
            out.push_back(ProbeMatches(e, id, instance, ++*number));
        }
    }
    return out;
}

bool OnvifDiscoveryResponder::start(int port, Lister lister) {
    lister_ = std::move(lister);
    instance_ = static_cast<uint64_t>(std::time(nullptr));
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // This option lets other sockets that also set it share a fixed port. With port 0 the kernel
    // picks a free one, so there is nothing to share.
    if (port != 0) {
        setsockopt(fd_, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    static const char kLoopback[] = "lo";
    if (setsockopt(fd_, SOL_SOCKET, SO_BINDTODEVICE, kLoopback, sizeof kLoopback) != 0) {
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Reads back the bound address, as with port 0 the real port is known only now.
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Set before the thread starts, or loop() could see false and end at once.
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void OnvifDiscoveryResponder::stop() {
    // The exchange lets only the call that finds the flag set join the thread. The socket is
    // closed after the join, so loop() never polls a closed or reused descriptor. Without a
    // successful start() both steps are skipped.
    if (running_.exchange(false)) {
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void OnvifDiscoveryResponder::loop() {
    // Large enough for the biggest UDP datagram, so none is cut short.
    std::vector<char> buf(65536);
    while (running_) {
        pollfd p{fd_, POLLIN, 0};
        // The 100 ms timeout bounds how long an idle thread takes to notice that stop() cleared
        // running_.
        if (::poll(&p, 1, 100) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t flen = sizeof from;
        ssize_t n =
            ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &flen);
        if (n <= 0 || (ntohl(from.sin_addr.s_addr) >> 24) != 127) {
            continue;  // answers go to loopback only
        }
        const std::vector<std::string> answers = Answers(
            std::string(buf.data(), static_cast<size_t>(n)), lister_(), instance_, &number_);
        if (answers.empty()) {
            continue;
        }
        for (const std::string& m : answers) {
            ::sendto(fd_, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&from), flen);
        }
        // Counts probes, not datagrams: a Probe answered for three entries adds one.
        ++answered_;
    }
}

}  // namespace devsim
