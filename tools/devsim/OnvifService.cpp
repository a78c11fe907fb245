/*
 * Plays the ONVIF services of a simulated camera. handle() answers the snapshot itself and passes
 * other POSTs under /onvif/ to soap(), which parses the envelope, checks the credentials and then
 * picks a branch by operation name, in part also by path. Requests arrive on several threads, so
 * PTZ state, presets, imaging values, subscriptions and the RTSP port are used under mutex_.
 * raiseMotion() queues events for each live subscription and wakes the PullMessages calls waiting
 * on cv_; shutdown() and Unsubscribe wake them as well. Expiry and token times are in camera time,
 * from cameraNow().
 */
#include "OnvifService.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pugixml.hpp>

#include "onvif/HttpDigest.h"
#include "onvif/Soap.h"

namespace devsim {
namespace {

using vantor::onvif::XmlEscape;

// Sent in the challenge and hashed again in digestOk(); both must use the same text or no client's
// response would match.
constexpr const char* kRealm = "devsim-onvif";

// Drops the namespace prefix: "tds:GetProfiles" gives "GetProfiles", and a name without a colon
// comes back whole. Clients choose their own prefixes, so the code compares local names and does
// not resolve namespaces. The result points into the given string and lives no longer than it.
const char* localName(const char* name) {
    const char* colon = std::strrchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// Looks at direct children only and takes the first match. Without one it returns a null node,
// which has no children either, so calls can be nested and a missing level shows up once, at the
// end of the chain.
pugi::xml_node child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && std::strcmp(localName(c.name()), local) == 0) {
            return c;
        }
    }
    return {};
}

// Trims XML whitespace: for "  main\\n" the first kept character is at 2 and the last at 5, so 4
// characters remain. A missing node and a blank one both give an empty string, so callers can't
// tell them apart here.
std::string text(pugi::xml_node n) {
    std::string t = n.child_value();
    size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return "";
    }
    return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

// A missing attribute gives an empty string, which number() refuses; a PanTilt without y therefore
// counts as a bad velocity, not as zero.
std::string attr(pugi::xml_node n, const char* local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), local) == 0) {
            return a.value();
        }
    }
    return "";
}

// An empty result means failure, and the token check treats it as such. The 256-character limit
// allows at most 192 decoded bytes.
std::string base64Decode(const std::string& in) {
    if (in.empty() || in.size() % 4 != 0 || in.size() > 256) {
        return "";
    }
    std::string out(in.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(in.data()),
                            static_cast<int>(in.size()));
    if (n < 0) {
        return "";
    }
    // EVP_DecodeBlock() counts padding as decoded zero bytes, which would spoil the password
    // digest. "QUI=" reports 3 bytes and has one '=', so 2 are kept; "QQ==" keeps 1.
    size_t len = static_cast<size_t>(n);
    if (in[in.size() - 1] == '=') {
        --len;
    }
    if (in[in.size() - 2] == '=') {
        --len;
    }
    out.resize(len);
    return out;
}

// xsd:dateTime in UTC ("2027-01-04T06:00:00Z", fractions allowed); -1 when not one.
int64_t parseUtc(const std::string& t) {
    tm tmv{};
    int y, mo, d, h, mi, s;
    // sscanf() stops after the seconds, so a fraction such as ".250Z" is accepted and dropped.
    // Empty text already fails the count, so back() isn't reached on it.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s) != 6 ||
        t.back() != 'Z') {
        return -1;
    }
    // tm counts years from 1900 and months from 0, so January 2027 becomes 127 and 0. timegm()
    // reads the fields as UTC, where mktime() would apply the host's time zone.
    tmv.tm_year = y - 1900;
    tmv.tm_mon = mo - 1;
    tmv.tm_mday = d;
    tmv.tm_hour = h;
    tmv.tm_min = mi;
    tmv.tm_sec = s;
    return static_cast<int64_t>(timegm(&tmv));
}

// "PT60S", "PT1M", "PT1H30M"; -1 when not a duration of that form.
int64_t parseDuration(const std::string& t) {
    if (t.compare(0, 2, "PT") != 0) {
        return -1;
    }
    int64_t total = 0, cur = 0;
    bool digits = false;
    for (size_t i = 2; i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            // Tested before the next digit is added, so a number stays below about ten million and
            // its product with 3600 fits easily in 64 bits.
            if (cur > 1000000) {
                return -1;
            }
            cur = cur * 10 + (c - '0');
            digits = true;
        } else if (digits && (c == 'H' || c == 'M' || c == 'S')) {
            total += cur * (c == 'H' ? 3600 : c == 'M' ? 60 : 1);
            cur = 0;
            digits = false;
        } else {
            return -1;
        }
    }
    return digits ? -1 : total;
}

// A WS-BaseNotification termination time, a duration ("PT60S") or an absolute xsd:dateTime in
// UTC, as seconds from now; 0 or less for a time that is past or not one.
int64_t terminationIn(const std::string& t, int64_t now) {
    // A leading P can't begin a dateTime, so it decides the form. With now at 1000, "PT60S" gives
    // 60 and a dateTime equal to 1060 gives 60 too. The callers differ on a result of 0 or less:
    // CreatePullPointSubscription takes a default, Renew refuses.
    if (t.compare(0, 1, "P") == 0) {
        return parseDuration(t);
    }
    const int64_t at = t.empty() ? -1 : parseUtc(t);
    return at < 0 ? -1 : at - now;
}

std::string envelope(const std::string& body) {
    return vantor::onvif::Envelope("", body);
}

// A SOAP 1.2 fault as ONVIF's generic faults have it: env:Sender for what the client got wrong
// (HTTP 400), env:Receiver for what the device cannot do (HTTP 500), then the subcodes from the
// generic one to the most specific, each nested in the one before ("ter:InvalidArgVal
// ter:NoProfile").
OnvifService::Answer fault(int status, const std::string& subcodes, const std::string& reason) {
    OnvifService::Answer a;
    a.status = status;
    std::string open, close;
    size_t at = 0;
    // Opening and closing tags are gathered apart, which is what nests the subcodes. For
    // "ter:InvalidArgVal ter:NoProfile" the first pass takes 0 to 17 and the second starts at 18,
    // so the second Subcode opens inside the first. The codes go in unescaped and must be fixed
    // text; the reason is escaped because it may quote the request.
    while (at < subcodes.size()) {
        size_t end = subcodes.find(' ', at);
        if (end == std::string::npos) {
            end = subcodes.size();
        }
        open += "<s:Subcode><s:Value>" + subcodes.substr(at, end - at) + "</s:Value>";
        close += "</s:Subcode>";
        at = end + 1;
    }
    a.body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope "
        "xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
        "xmlns:ter=\"http://www.onvif.org/ver10/error\"><s:Body><s:Fault><s:Code><s:Value>" +
        std::string(status >= 500 ? "s:Receiver" : "s:Sender") + "</s:Value>" + open + close +
        "</s:Code><s:Reason><s:Text xml:lang=\"en\">" + XmlEscape(reason) +
        "</s:Text></s:Reason></s:Fault></s:Body></s:Envelope>";
    return a;
}

OnvifService::Answer ok(const std::string& body) {
    OnvifService::Answer a;
    a.body = envelope(body);
    return a;
}

// NaN would fail both comparisons and come back unchanged; number() has refused it before the
// velocities get here.
double clamp1(double v) {
    return v < -1 ? -1 : v > 1 ? 1 : v;
}

// Accepts text only if strtod() uses all of it, so "0.5x" fails, and so do "inf" and "nan", which
// strtod() itself would take. *v is written on success alone; callers preset it with the value to
// keep.
bool number(const std::string& t, double* v) {
    if (t.empty() || t.size() > 32) {
        return false;
    }
    char* end = nullptr;
    double d = std::strtod(t.c_str(), &end);
    if (*end != 0 || !std::isfinite(d)) {
        return false;
    }
    *v = d;
    return true;
}

}  // namespace

// httpPort_ reads config_, not the moved-from parameter, so config_ must stay declared before it
// in the class. The nonce becomes 32 hex digits, two for each byte: 0xA7 gives "a7". It is made
// before any request can arrive and is afterwards read without the lock.
OnvifService::OnvifService(OnvifConfig config)
    : config_(std::move(config)), httpPort_(config_.httpPort) {
    unsigned char r[16];
    RAND_bytes(r, sizeof r);
    static const char* hex = "0123456789abcdef";
    for (unsigned char c : r) {
        nonce_.push_back(hex[c >> 4]);
        nonce_.push_back(hex[c & 15]);
    }
}

// The configured offset gives the camera a wrong clock on purpose of the configuration: with 600,
// a token stamped from the host's time is 600 s off and is refused, unless the client first asks
// for GetSystemDateAndTime and corrects for it.
int64_t OnvifService::cameraNow() const {
    return static_cast<int64_t>(std::time(nullptr)) + config_.clockOffsetS;
}

// Locked because GetStreamUri may read the port on a connection thread at the same moment. Other
// config_ fields are read without mutex_, so one that is to change at run time needs the same
// care.
void OnvifService::setRtspPort(int port) {
    std::lock_guard<std::mutex> g(mutex_);
    config_.rtspPort = port;
}

OnvifPtzState OnvifService::ptz() const {
    std::lock_guard<std::mutex> g(mutex_);
    return ptz_;
}

// Ends the waits in PullMessages so their threads can answer and finish. The flag stays set, and
// later pulls return without waiting. Call it before the HTTP server's stop(), which joins those
// threads.
void OnvifService::shutdown() {
    std::lock_guard<std::mutex> g(mutex_);
    shutdown_ = true;
    cv_.notify_all();
}

bool OnvifService::digestOk(const std::string& method, const std::string& path,
                            const std::string& authorization) const {
    std::string scheme;
    std::vector<std::pair<std::string, std::string>> params;
    if (!vantor::onvif::ParseAuthParams(authorization, &scheme, &params) || scheme != "digest") {
        return false;
    }
    // A map copy makes lookups simple: a parameter the client left out reads as an empty string
    // and then fails a comparison or changes the hash.
    std::map<std::string, std::string> p(params.begin(), params.end());
    if (p["username"] != config_.user || p["realm"] != kRealm || p["nonce"] != nonce_ ||
        p["uri"] != path) {
        return false;
    }
    using vantor::onvif::HttpDigest;
    const std::string ha1 =
        HttpDigest::Md5Hex(config_.user + ":" + kRealm + ":" + config_.password);
    // Method and path are part of the hash, so a response computed for GET of the snapshot doesn't
    // fit a POST to a service. The uri parameter was compared with the path above because the
    // client hashed that text.
    const std::string ha2 = HttpDigest::Md5Hex(method + ":" + path);
    return HttpDigest::Response(ha1, nonce_, p["nc"], p["cnonce"], p["qop"], ha2) == p["response"];
}

OnvifService::Answer OnvifService::digestChallenge() const {
    Answer a;
    a.status = 401;
    a.contentType = "text/plain";
    // The header brings its own line end because the HTTP server puts extraHeaders directly before
    // the blank line.
    a.extraHeaders = std::string("WWW-Authenticate: Digest realm=\"") + kRealm +
                     "\", qop=\"auth\", nonce=\"" + nonce_ + "\", algorithm=MD5\r\n";
    a.body = "authentication required\n";
    return a;
}

OnvifService::Answer OnvifService::handle(const std::string& method, const std::string& path,
                                          const std::string& authorization,
                                          const std::string& body) {
    if (path == "/onvif/snapshot.jpg") {
        if (method != "GET") {
            Answer a;
            a.status = 405;
            return a;
        }
        // Digest is required here whatever digestAuth says: a plain GET has no SOAP header that
        // could carry a UsernameToken.
        if (!digestOk(method, path, authorization)) {
            return digestChallenge();
        }
        Answer a;
        a.contentType = "image/jpeg";
        a.body = config_.snapshotJpeg;
        return a;
    }
    // Anything but a POST below /onvif/ is answered as not found, so soap() sees no other method.
    if (path.compare(0, 7, "/onvif/") != 0 || method != "POST") {
        Answer a;
        a.status = 404;
        a.contentType = "text/plain";
        a.body = "not found\n";
        return a;
    }
    return soap(method, path, authorization, body);
}

// Builds finished XML that PullMessages later pastes in as it is, so the topic must be fixed text.
// The cell form names its items VideoSourceConfigurationToken and IsMotion, the other Source and
// State. raiseMotion() calls this with mutex_ held, so it must not take the lock.
std::string OnvifService::notification(const std::string& topic, bool state, bool cell) const {
    return "<wsnt:NotificationMessage><wsnt:Topic Dialect=\"http://www.onvif.org/ver10/tev/"
           "topicExpression/ConcreteSet\">" +
           topic + "</wsnt:Topic><wsnt:Message><tt:Message UtcTime=\"" +
           vantor::onvif::FormatXsdDateTime(static_cast<time_t>(cameraNow())) +
           "\" PropertyOperation=\"Changed\"><tt:Source><tt:SimpleItem Name=\"" +
           (cell ? "VideoSourceConfigurationToken" : "Source") +
           "\" Value=\"video_src_1\"/></tt:Source><tt:Data><tt:SimpleItem Name=\"" +
           (cell ? "IsMotion" : "State") + "\" Value=\"" + (state ? "true" : "false") +
           "\"/></tt:Data></tt:Message></wsnt:Message></wsnt:NotificationMessage>";
}

// Queues a start and an end of motion for each live subscription and returns how many
// subscriptions were reached, not how many messages were queued: with three, one of them expired,
// it returns 2 and has queued 4.
int OnvifService::raiseMotion(bool cell) {
    const std::string topic =
        cell ? "tns1:RuleEngine/CellMotionDetector/Motion" : "tns1:VideoSource/MotionAlarm";
    std::lock_guard<std::mutex> g(mutex_);
    int reached = 0;
    const int64_t now = cameraNow();
    for (auto& [id, s] : subscriptions_) {
        if (s.expires < now) {
            continue;
        }
        for (bool state : {true, false}) {
            // A full queue loses its oldest event, so a client that stops pulling can't make it
            // grow and finds the latest ones when it returns.
            if (s.events.size() >= kMaxQueuedEvents) {
                s.events.pop_front();
            }
            s.events.push_back(notification(topic, state, cell));
        }
        ++reached;
    }
    cv_.notify_all();
    return reached;
}

OnvifService::Answer OnvifService::soap(const std::string& method, const std::string& path,
                                        const std::string& authorization,
                                        const std::string& bodyText) {
    // Owns the parsed tree; the node handles below point into it and are valid as long as it
    // lives.
    pugi::xml_document doc;
    if (bodyText.size() > vantor::onvif::kMaxSoapBytes ||
        !doc.load_buffer(bodyText.data(), bodyText.size(),
                         pugi::parse_default & ~pugi::parse_doctype)) {
        return fault(400, "ter:WellFormed", "the request is not well-formed XML");
    }
    // A null element passes through child() as null, so an envelope without a Body ends in the
    // same fault as an empty Body.
    pugi::xml_node env = doc.document_element();
    pugi::xml_node body = child(env, "Body");
    pugi::xml_node req = body.first_child();
    // Comments and other nodes that are not elements may stand before the request element.
    while (req && req.type() != pugi::node_element) {
        req = req.next_sibling();
    }
    if (std::strcmp(localName(env.name()), "Envelope") != 0 || !req) {
        return fault(400, "ter:WellFormed", "no SOAP request");
    }
    const std::string op = localName(req.name());
    // One reading serves the token check and the expiry tests, so they agree within a request.
    // PullMessages takes a new one after its wait.
    const int64_t now = cameraNow();
    // The clock is open to all: the token's Created time cannot be right without it. Whether a
    // request is that one is decided by its parsed operation, never by its text.
    if (config_.digestAuth && op != "GetSystemDateAndTime" &&
        !digestOk(method, path, authorization)) {
        return digestChallenge();
    }
    if (op == "GetSystemDateAndTime") {
        time_t t = static_cast<time_t>(now);
        // gmtime_r() fills a local tm; gmtime() shares one buffer between the connection threads.
        tm u{};
        gmtime_r(&t, &u);
        char buf[512];
        std::snprintf(
            buf, sizeof buf,
            "<tds:GetSystemDateAndTimeResponse><tds:SystemDateAndTime>"
            "<tt:DateTimeType>Manual</tt:DateTimeType><tt:DaylightSavings>false"
            "</tt:DaylightSavings><tt:UTCDateTime><tt:Time><tt:Hour>%d</tt:Hour>"
            "<tt:Minute>%d</tt:Minute><tt:Second>%d</tt:Second></tt:Time><tt:Date>"
            "<tt:Year>%d</tt:Year><tt:Month>%d</tt:Month><tt:Day>%d</tt:Day></tt:Date>"
            "</tt:UTCDateTime></tds:SystemDateAndTime></tds:GetSystemDateAndTimeResponse>",
            u.tm_hour, u.tm_min, u.tm_sec, u.tm_year + 1900, u.tm_mon + 1, u.tm_mday);
        return ok(buf);
    }
    // With digestAuth the request was already checked above, so a UsernameToken matters only
    // without it. A missing header, token or field ends as empty text and is refused below.
    if (!config_.digestAuth) {
        pugi::xml_node token = child(child(child(env, "Header"), "Security"), "UsernameToken");
        const std::string user = text(child(token, "Username"));
        const std::string digest = text(child(token, "Password"));
        // The password digest is computed over the raw nonce bytes, but over Created exactly as
        // the client wrote it; formatting the parsed time again could change the text and break
        // the match.
        const std::string nonce = base64Decode(text(child(token, "Nonce")));
        const std::string created = text(child(token, "Created"));
        const int64_t createdAt = created.empty() ? -1 : parseUtc(created);
        if (!token || user != config_.user || nonce.empty() || createdAt < 0 ||
            vantor::onvif::PasswordDigest(nonce, created, config_.password) != digest) {
            return fault(400, "ter:NotAuthorized", "Sender not Authorized");
        }
        // Five minutes either way: 300 s off passes, 301 doesn't. This comes after the digest
        // comparison, so the message about the clock goes to clients that know the password.
        if (std::llabs(createdAt - now) > 300) {
            return fault(400, "ter:NotAuthorized",
                         "Sender not Authorized: the token's time is off the camera clock");
        }
    }
    // httpPort_ is atomic, so the port is read without mutex_. Every service address handed out
    // below starts with this text.
    const std::string base = "http://" + config_.host + ":" + std::to_string(httpPort_.load());
    const std::string profileToken = text(child(req, "ProfileToken"));
    // The two names are also the tokens in GetProfiles and the last part of the RTSP address; a
    // new profile must be added in all three places. A request without ProfileToken has empty text
    // here and is unknown.
    auto knownProfile = [&] { return profileToken == "main" || profileToken == "sub"; };
    if (op == "GetDeviceInformation") {
        return ok(
            "<tds:GetDeviceInformationResponse><tds:Manufacturer>Devsim</tds:Manufacturer>"
            "<tds:Model>" +
            XmlEscape(config_.name) + "</tds:Model><tds:FirmwareVersion>" +
            XmlEscape(config_.firmware) + "</tds:FirmwareVersion><tds:SerialNumber>" +
            XmlEscape(config_.id) +
            "</tds:SerialNumber><tds:HardwareId>devsim-onvif"
            "</tds:HardwareId></tds:GetDeviceInformationResponse>");
    }
    // The PTZ entry depends on config_.ptz, as do the one in GetServices, the PTZConfiguration in
    // the profiles and the branch that runs the commands; they must agree or clients are sent to a
    // service that answers with faults.
    if (op == "GetCapabilities") {
        return ok("<tds:GetCapabilitiesResponse><tds:Capabilities><tt:Device><tt:XAddr>" + base +
                  "/onvif/device_service</tt:XAddr></tt:Device><tt:Events><tt:XAddr>" + base +
                  "/onvif/event_service</tt:XAddr><tt:WSSubscriptionPolicySupport>false"
                  "</tt:WSSubscriptionPolicySupport><tt:WSPullPointSupport>true"
                  "</tt:WSPullPointSupport></tt:Events><tt:Imaging><tt:XAddr>" +
                  base + "/onvif/imaging_service</tt:XAddr></tt:Imaging><tt:Media><tt:XAddr>" +
                  base + "/onvif/media_service</tt:XAddr></tt:Media>" +
                  (config_.ptz
                       ? "<tt:PTZ><tt:XAddr>" + base + "/onvif/ptz_service</tt:XAddr></tt:PTZ>"
                       : std::string()) +
                  "</tds:Capabilities></tds:GetCapabilitiesResponse>");
    }
    if (op == "GetServices") {
        // With IncludeCapability each service carries its own capabilities element, the one
        // its GetServiceCapabilities answers, between its address and its version.
        const std::string include = text(child(req, "IncludeCapability"));
        // xsd:boolean allows both spellings; a missing element counts as false.
        const bool capabilities = include == "true" || include == "1";
        auto service = [&](const char* space, const char* p, const std::string& caps) {
            return std::string("<tds:Service><tds:Namespace>") + space +
                   "</tds:Namespace><tds:XAddr>" + base + p + "</tds:XAddr>" +
                   (capabilities ? "<tds:Capabilities>" + caps + "</tds:Capabilities>" : "") +
                   "<tds:Version><tt:Major>2</tt:Major><tt:Minor>0</tt:Minor>"
                   "</tds:Version></tds:Service>";
        };
        namespace ns = vantor::onvif::ns;
        // The two security flags follow digestAuth in opposite directions, so that the client
        // chooses the method soap() really checks.
        const std::string device =
            std::string(
                "<tds:Capabilities><tds:Network IPFilter=\"false\" "
                "ZeroConfiguration=\"false\" IPVersion6=\"false\" "
                "DynDNS=\"false\"/><tds:Security UsernameToken=\"") +
            (config_.digestAuth ? "false" : "true") + "\" HttpDigest=\"" +
            (config_.digestAuth ? "true" : "false") +
            "\"/><tds:System DiscoveryResolve=\"false\" DiscoveryBye=\"false\" "
            "RemoteDiscovery=\"false\" SystemBackup=\"false\" SystemLogging=\"false\" "
            "FirmwareUpgrade=\"false\"/></tds:Capabilities>";
        const std::string media =
            "<trt:Capabilities SnapshotUri=\"true\" Rotation=\"false\"><trt:ProfileCapabilities "
            "MaximumNumberOfProfiles=\"2\"/><trt:StreamingCapabilities RTPMulticast=\"false\" "
            "RTP_TCP=\"true\" RTP_RTSP_TCP=\"true\"/></trt:Capabilities>";
        // Announces the same limit that CreatePullPointSubscription enforces.
        const std::string events =
            "<tev:Capabilities WSSubscriptionPolicySupport=\"false\" WSPullPointSupport=\"true\" "
            "WSPausableSubscriptionManagerInterfaceSupport=\"false\" "
            "MaxPullPoints=\"" +
            std::to_string(kMaxSubscriptions) + "\"/>";
        const std::string imaging = "<timg:Capabilities ImageStabilization=\"false\"/>";
        const std::string ptz = "<tptz:Capabilities EFlip=\"false\" Reverse=\"false\"/>";
        return ok("<tds:GetServicesResponse>" +
                  service(ns::kDevice, "/onvif/device_service", device) +
                  service(ns::kMedia, "/onvif/media_service", media) +
                  service(ns::kEvents, "/onvif/event_service", events) +
                  service(ns::kImaging, "/onvif/imaging_service", imaging) +
                  (config_.ptz ? service(ns::kPtz, "/onvif/ptz_service", ptz) : std::string()) +
                  "</tds:GetServicesResponse>");
    }
    if (op == "GetProfiles") {
        // Multicast and SessionTimeout are required in both encoder configurations; this
        // camera streams unicast only, so the group is all zeros and never started.
        const std::string unicastOnly =
            "<tt:Multicast><tt:Address><tt:Type>IPv4</tt:Type><tt:IPv4Address>0.0.0.0"
            "</tt:IPv4Address></tt:Address><tt:Port>0</tt:Port><tt:TTL>0</tt:TTL>"
            "<tt:AutoStart>false</tt:AutoStart></tt:Multicast><tt:SessionTimeout>PT60S"
            "</tt:SessionTimeout>";
        // The sound each stream carries (OnvifRtsp): mu-law at 8 kHz on the main one, AAC at
        // 16 kHz on the sub one where there is an encoder for it.
        auto audio = [&](const char* token, const AudioTrack& track) {
            if (track.encoding.empty()) {
                return std::pair<std::string, std::string>();
            }
            return std::make_pair(
                std::string("<tt:AudioSourceConfiguration token=\"asc\"><tt:Name>asc</tt:Name>"
                            "<tt:UseCount>2</tt:UseCount><tt:SourceToken>audio_src_1"
                            "</tt:SourceToken></tt:AudioSourceConfiguration>"),
                std::string("<tt:AudioEncoderConfiguration token=\"aenc_") + token +
                    "\"><tt:Name>" + token +
                    " audio</tt:Name><tt:UseCount>1</tt:UseCount>"
                    "<tt:Encoding>" +
                    track.encoding + "</tt:Encoding><tt:Bitrate>" +
                    std::to_string(track.bitrateKbps) + "</tt:Bitrate><tt:SampleRate>" +
                    std::to_string(track.sampleRateKhz) + "</tt:SampleRate>" + unicastOnly +
                    "</tt:AudioEncoderConfiguration>");
        };
        // ONVIF's schema fixes the order of the configurations in a profile: video source, audio
        // source, video encoder, audio encoder, PTZ. Both profiles share the source "vsc", so its
        // bounds are the main picture's size in each, while the encoder carries the profile's own
        // size.
        auto profile = [&](const char* token, const char* name, int w, int h,
                           const AudioTrack& track) {
            const auto [audioSource, audioEncoder] = audio(token, track);
            return std::string("<trt:Profiles token=\"") + token + "\" fixed=\"true\"><tt:Name>" +
                   name +
                   "</tt:Name><tt:VideoSourceConfiguration token=\"vsc\"><tt:Name>vsc</tt:Name>"
                   "<tt:UseCount>2</tt:UseCount><tt:SourceToken>video_src_1</tt:SourceToken>"
                   "<tt:Bounds x=\"0\" y=\"0\" width=\"" +
                   std::to_string(config_.mainWidth) + "\" height=\"" +
                   std::to_string(config_.mainHeight) + "\"/></tt:VideoSourceConfiguration>" +
                   audioSource + "<tt:VideoEncoderConfiguration token=\"enc_" + token +
                   "\"><tt:Name>" + name +
                   "</tt:Name><tt:UseCount>1</tt:UseCount><tt:Encoding>H264</tt:Encoding>"
                   "<tt:Resolution><tt:Width>" +
                   std::to_string(w) + "</tt:Width><tt:Height>" + std::to_string(h) +
                   "</tt:Height></tt:Resolution><tt:Quality>5</tt:Quality>" + unicastOnly +
                   "</tt:VideoEncoderConfiguration>" + audioEncoder +
                   (config_.ptz ? "<tt:PTZConfiguration token=\"ptz\"><tt:Name>ptz</tt:Name>"
                                  "<tt:UseCount>2</tt:UseCount><tt:NodeToken>ptz_node"
                                  "</tt:NodeToken></tt:PTZConfiguration>"
                                : std::string()) +
                   "</trt:Profiles>";
        };
        return ok(
            "<trt:GetProfilesResponse>" +
            profile("main", "Main", config_.mainWidth, config_.mainHeight, config_.mainAudio) +
            profile("sub", "Sub", config_.subWidth, config_.subHeight, config_.subAudio) +
            "</trt:GetProfilesResponse>");
    }
    if (op == "GetStreamUri" || op == "GetSnapshotUri") {
        if (!knownProfile()) {
            return fault(400, "ter:InvalidArgVal ter:NoProfile", "no such profile");
        }
        std::string uri;
        if (op == "GetSnapshotUri") {
            // Must be the path that handle() compares with.
            uri = base + "/onvif/snapshot.jpg";
        } else {
            std::lock_guard<std::mutex> g(mutex_);
            if (!config_.streamUri.empty()) {
                uri = config_.streamUri;
            } else if (config_.rtspPort <= 0) {
                return fault(500, "ter:Action", "no stream available");
            } else {
                uri = "rtsp://" + config_.host + ":" + std::to_string(config_.rtspPort) + "/" +
                      profileToken;
            }
        }
        return ok("<trt:" + op + "Response><trt:MediaUri><tt:Uri>" + XmlEscape(uri) +
                  "</tt:Uri><tt:InvalidAfterConnect>false</tt:InvalidAfterConnect>"
                  "<tt:InvalidAfterReboot>false</tt:InvalidAfterReboot><tt:Timeout>PT0S"
                  "</tt:Timeout></trt:MediaUri></trt:" +
                  op + "Response>");
    }
    // A camera without PTZ skips this block and ends at the final fault. The profile is checked
    // for each operation on this path, and the lock is then held to the end of the branch; an
    // unknown operation falls out of it and releases the lock.
    if (path == "/onvif/ptz_service" && config_.ptz) {
        if (!knownProfile()) {
            return fault(400, "ter:InvalidArgVal ter:NoProfile", "no such profile");
        }
        std::lock_guard<std::mutex> g(mutex_);
        if (op == "ContinuousMove") {
            pugi::xml_node v = child(req, "Velocity");
            // Zero is the velocity of an axis the request leaves out. All values are checked
            // before ptz_ is touched, so a refused move changes nothing.
            double pan = 0, tilt = 0, zoom = 0;
            pugi::xml_node pt = child(v, "PanTilt");
            if (pt && (!number(attr(pt, "x"), &pan) || !number(attr(pt, "y"), &tilt))) {
                return fault(400, "ter:InvalidArgVal", "bad pan/tilt velocity");
            }
            pugi::xml_node z = child(v, "Zoom");
            if (z && !number(attr(z, "x"), &zoom)) {
                return fault(400, "ter:InvalidArgVal", "bad zoom velocity");
            }
            // Out-of-range speeds are limited, not refused: 1.5 becomes 1 and -0.3 stays. The move
            // sets the velocity and leaves posPan, posTilt and posZoom as they are; presets and
            // home set those.
            ptz_.pan = clamp1(pan);
            ptz_.tilt = clamp1(tilt);
            ptz_.zoom = clamp1(zoom);
            ptz_.moving = true;
            ++ptz_.moves;
            return ok("<tptz:ContinuousMoveResponse/>");
        }
        if (op == "Stop") {
            ptz_.pan = ptz_.tilt = ptz_.zoom = 0;
            ptz_.moving = false;
            // Counts requests, also when nothing was moving.
            ++ptz_.stops;
            return ok("<tptz:StopResponse/>");
        }
        if (op == "GetPresets") {
            std::string list;
            for (const Preset& p : presets_) {
                list += "<tptz:Preset token=\"" + XmlEscape(p.token) + "\"><tt:Name>" +
                        XmlEscape(p.name) + "</tt:Name></tptz:Preset>";
            }
            return ok("<tptz:GetPresetsResponse>" + list + "</tptz:GetPresetsResponse>");
        }
        if (op == "SetPreset") {
            const std::string name = text(child(req, "PresetName"));
            if (name.empty() || name.size() > 64) {
                return fault(400, "ter:InvalidArgVal", "a preset name of 1-64 characters");
            }
            // Tested before nextPreset_ is advanced, so a refused request uses up no number.
            if (presets_.size() >= kMaxPresets) {
                return fault(500, "ter:Action ter:TooManyPresets", "no room for another preset");
            }
            // Numbers only go up, which keeps tokens unique even when two presets have the same
            // name. The preset stores the current position, not the velocity.
            Preset p{"preset_" + std::to_string(nextPreset_++), name, ptz_.posPan, ptz_.posTilt,
                     ptz_.posZoom};
            presets_.push_back(p);
            return ok("<tptz:SetPresetResponse><tptz:PresetToken>" + p.token +
                      "</tptz:PresetToken></tptz:SetPresetResponse>");
        }
        if (op == "GotoPreset") {
            const std::string t = text(child(req, "PresetToken"));
            for (const Preset& p : presets_) {
                if (p.token == t) {
                    ptz_.posPan = p.pan;
                    ptz_.posTilt = p.tilt;
                    ptz_.posZoom = p.zoom;
                    ++ptz_.presetGotos;
                    return ok("<tptz:GotoPresetResponse/>");
                }
            }
            // Reached with an unknown token and with a missing one, and before any position has
            // changed.
            return fault(400, "ter:InvalidArgVal ter:NoToken", "no such preset");
        }
        if (op == "GotoHomePosition") {
            ptz_.posPan = ptz_.posTilt = ptz_.posZoom = 0;
            ++ptz_.homeGotos;
            return ok("<tptz:GotoHomePositionResponse/>");
        }
    }
    if (path == "/onvif/imaging_service") {
        // Checked ahead of the operation, so each request on this path must name the source. The
        // token is the one the profiles and the motion notifications carry.
        if (text(child(req, "VideoSourceToken")) != "video_src_1") {
            return fault(400, "ter:InvalidArgVal ter:NoSource", "no such video source");
        }
        std::lock_guard<std::mutex> g(mutex_);
        if (op == "GetImagingSettings") {
            // The fixed text takes 170 characters and each %g at most 13, so 196 and the
            // terminator fit.
            char buf[256];
            std::snprintf(buf, sizeof buf,
                          "<timg:GetImagingSettingsResponse><timg:ImagingSettings><tt:Brightness>%g"
                          "</tt:Brightness><tt:Contrast>%g</tt:Contrast></timg:ImagingSettings>"
                          "</timg:GetImagingSettingsResponse>",
                          brightness_, contrast_);
            return ok(buf);
        }
        if (op == "GetOptions") {
            char buf[512];
            std::snprintf(buf, sizeof buf,
                          "<timg:GetOptionsResponse><timg:ImagingOptions><tt:Brightness>"
                          "<tt:Min>%g</tt:Min><tt:Max>%g</tt:Max></tt:Brightness><tt:Contrast>"
                          "<tt:Min>%g</tt:Min><tt:Max>%g</tt:Max></tt:Contrast>"
                          "</timg:ImagingOptions></timg:GetOptionsResponse>",
                          config_.brightnessMin, config_.brightnessMax, config_.contrastMin,
                          config_.contrastMax);
            return ok(buf);
        }
        if (op == "SetImagingSettings") {
            pugi::xml_node s = child(req, "ImagingSettings");
            // Starting from the current values lets a request set one and keep the other. Both are
            // checked before either is stored, so a bad contrast also leaves the brightness alone.
            // The limits themselves are allowed.
            double b = brightness_, c = contrast_;
            pugi::xml_node bn = child(s, "Brightness"), cn = child(s, "Contrast");
            if ((bn && !number(text(bn), &b)) || (cn && !number(text(cn), &c)) ||
                b < config_.brightnessMin || b > config_.brightnessMax || c < config_.contrastMin ||
                c > config_.contrastMax) {
                return fault(400, "ter:InvalidArgVal ter:SettingsInvalid",
                             "brightness or contrast outside the ranges GetOptions gives");
            }
            brightness_ = b;
            contrast_ = c;
            return ok("<timg:SetImagingSettingsResponse/>");
        }
    }
    if (path == "/onvif/event_service" && op == "CreatePullPointSubscription") {
        int64_t ttl = terminationIn(text(child(req, "InitialTerminationTime")), now);
        // A missing, malformed or past time gives a subscription of one minute instead of a fault.
        if (ttl <= 0) {
            ttl = 60;
        }
        std::lock_guard<std::mutex> g(mutex_);
        // Expired entries leave the map here, so they don't count against the limit below. erase()
        // returns the next iterator; advancing the erased one would be undefined.
        for (auto it = subscriptions_.begin(); it != subscriptions_.end();) {
            it = it->second.expires < now ? subscriptions_.erase(it) : std::next(it);
        }
        if (subscriptions_.size() >= kMaxSubscriptions) {
            return fault(500, "ter:Action", "too many subscriptions");
        }
        // Ids are not reused, so the address of an ended subscription can't reach a newer one.
        const int id = nextSubscription_++;
        // The index creates the entry. With now at 1000 and 60 s it expires at 1060 and is still
        // valid in that second, since the tests use "less than".
        subscriptions_[id].expires = now + ttl;
        const std::string addr = base + "/onvif/subscription/" + std::to_string(id);
        return ok(
            "<tev:CreatePullPointSubscriptionResponse><tev:SubscriptionReference>"
            "<wsa:Address>" +
            addr +
            "</wsa:Address></tev:SubscriptionReference>"
            "<wsnt:CurrentTime>" +
            vantor::onvif::FormatXsdDateTime(static_cast<time_t>(now)) +
            "</wsnt:CurrentTime><wsnt:TerminationTime>" +
            vantor::onvif::FormatXsdDateTime(static_cast<time_t>(now + ttl)) +
            "</wsnt:TerminationTime></tev:CreatePullPointSubscriptionResponse>");
    }
    if (path.compare(0, 20, "/onvif/subscription/") == 0) {
        // The prefix is 20 characters long, so the id starts right after it.
        const int id = std::atoi(path.c_str() + 20);
        // The wait below has to release and retake the mutex, which a lock_guard can't do.
        std::unique_lock<std::mutex> g(mutex_);
        auto it = subscriptions_.find(id);
        // An expired entry stays in the map until the next CreatePullPointSubscription, so finding
        // it isn't enough.
        if (it == subscriptions_.end() || it->second.expires < now) {
            return fault(400, "ter:InvalidArgVal", "no such subscription");
        }
        if (op == "PullMessages") {
            int64_t wait = parseDuration(text(child(req, "Timeout")));
            // A missing or malformed Timeout answers at once. The upper bound limits how long one
            // request can occupy a connection thread.
            wait = wait < 0 ? 0 : wait > kMaxPullWait_s ? kMaxPullWait_s : wait;
            long limit = std::atol(text(child(req, "MessageLimit")).c_str());
            // Missing or unreadable text gives 0 from atol() and is raised to 1, so a pull can
            // deliver something.
            limit = limit < 1 ? 1 : limit > 100 ? 100 : limit;
            // mutex_ is free during the wait, so raiseMotion() can queue and other requests can
            // erase this subscription. The condition therefore looks the id up each time and also
            // ends the wait when the entry is gone.
            cv_.wait_for(g, std::chrono::seconds(wait), [&] {
                auto s = subscriptions_.find(id);
                return shutdown_ || s == subscriptions_.end() || !s->second.events.empty();
            });
            // The earlier iterator may point to an erased entry by now.
            it = subscriptions_.find(id);
            std::string messages;
            // Takes the oldest first and leaves the rest for the next pull: with 5 queued and a
            // limit of 2, 3 remain.
            for (long i = 0; it != subscriptions_.end() && i < limit && !it->second.events.empty();
                 ++i) {
                messages += it->second.events.front();
                it->second.events.pop_front();
            }
            // The wait may have lasted seconds, so the answer needs a new reading. A subscription
            // that has gone reports this moment as its end.
            const int64_t t = cameraNow();
            const int64_t expires = it != subscriptions_.end() ? it->second.expires : t;
            return ok("<tev:PullMessagesResponse><tev:CurrentTime>" +
                      vantor::onvif::FormatXsdDateTime(static_cast<time_t>(t)) +
                      "</tev:CurrentTime><tev:TerminationTime>" +
                      vantor::onvif::FormatXsdDateTime(static_cast<time_t>(expires)) +
                      "</tev:TerminationTime>" + messages + "</tev:PullMessagesResponse>");
        }
        if (op == "Renew") {
            const int64_t ttl = terminationIn(text(child(req, "TerminationTime")), now);
            if (ttl <= 0) {
                return fault(400, "ter:InvalidArgVal",
                             "the termination time is not a duration or a time to come");
            }
            // Counts from now, not from the old end: renewed for 60 s at 1040, an end of 1060
            // becomes 1100. A shorter time brings the end forward.
            it->second.expires = now + ttl;
            return ok("<wsnt:RenewResponse><wsnt:TerminationTime>" +
                      vantor::onvif::FormatXsdDateTime(static_cast<time_t>(now + ttl)) +
                      "</wsnt:TerminationTime></wsnt:RenewResponse>");
        }
        if (op == "Unsubscribe") {
            subscriptions_.erase(it);
            // Wakes a pull still waiting on this id, which then finds the entry gone and answers
            // without messages.
            cv_.notify_all();
            return ok("<wsnt:UnsubscribeResponse/>");
        }
    }
    // Also reached by a known operation sent to the wrong path. The operation name comes from the
    // request, and fault() escapes it.
    return fault(500, "ter:ActionNotSupported", "the operation " + op + " is not offered here");
}

}  // namespace devsim
