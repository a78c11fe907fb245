#include "OnvifDiscoveryResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <pugixml.hpp>

#include "onvif/Soap.h"

namespace devsim {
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

// Scope text: blanks and other reserved bytes percent-encoded, as cameras write names.
std::string scopeText(const std::string& s) {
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

}  // namespace

OnvifDiscoveryResponder::~OnvifDiscoveryResponder() {
    stop();
}

std::string OnvifDiscoveryResponder::ProbeMatches(const Entry& e, const std::string& relatesTo) {
    using vantor::onvif::XmlEscape;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
           "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><s:Header><a:MessageID>" +
           XmlEscape(e.endpoint) + "-answer</a:MessageID><a:RelatesTo>" + XmlEscape(relatesTo) +
           "</a:RelatesTo><a:To>http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous"
           "</a:To><a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches"
           "</a:Action></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch><a:EndpointReference>"
           "<a:Address>" +
           XmlEscape(e.endpoint) +
           "</a:Address></a:EndpointReference><d:Types>dn:NetworkVideoTransmitter</d:Types>"
           "<d:Scopes>onvif://www.onvif.org/type/video_encoder onvif://www.onvif.org/Profile/"
           "Streaming onvif://www.onvif.org/name/" +
           XmlEscape(scopeText(e.name)) + " onvif://www.onvif.org/hardware/" +
           XmlEscape(scopeText(e.hardware)) + "</d:Scopes><d:XAddrs>" + XmlEscape(e.xaddr) +
           "</d:XAddrs><d:MetadataVersion>1</d:MetadataVersion></d:ProbeMatch></d:ProbeMatches>"
           "</s:Body></s:Envelope>";
}

bool OnvifDiscoveryResponder::start(int port, Lister lister) {
    lister_ = std::move(lister);
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return false;
    }
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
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
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    running_ = true;
    thread_ = std::thread([this] { loop(); });
    return true;
}

void OnvifDiscoveryResponder::stop() {
    if (running_.exchange(false)) {
        thread_.join();
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void OnvifDiscoveryResponder::loop() {
    std::vector<char> buf(65536);
    while (running_) {
        pollfd p{fd_, POLLIN, 0};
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
        pugi::xml_document doc;
        if (!doc.load_buffer(buf.data(), static_cast<size_t>(n),
                             pugi::parse_default & ~pugi::parse_doctype)) {
            continue;
        }
        pugi::xml_node env = doc.document_element();
        pugi::xml_node probe = child(child(env, "Body"), "Probe");
        if (!probe) {
            continue;
        }
        const std::string types = child(probe, "Types").child_value();
        if (!types.empty() && types.find("NetworkVideoTransmitter") == std::string::npos) {
            continue;
        }
        const std::string id = child(child(env, "Header"), "MessageID").child_value();
        for (const Entry& e : lister_()) {
            const std::string m = ProbeMatches(e, id);
            ::sendto(fd_, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&from), flen);
        }
        ++answered_;
    }
}

}  // namespace devsim
