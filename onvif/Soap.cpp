#include "Soap.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdlib>
#include <cstring>
#include <pugixml.hpp>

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

// Follows a path of local names, each one level down.
pugi::xml_node path(pugi::xml_node n, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (!n) {
            return {};
        }
        n = child(n, name);
    }
    return n;
}

std::string text(pugi::xml_node n) {
    std::string t = n.child_value();
    size_t b = t.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) {
        return "";
    }
    size_t e = t.find_last_not_of(" \t\r\n");
    return t.substr(b, e - b + 1);
}

std::string attribute(pugi::xml_node n, const char* local) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(localName(a.name()), local) == 0) {
            return a.value();
        }
    }
    return "";
}

bool parseInt(const std::string& t, long lo, long hi, long* out) {
    if (t.empty() || t.size() > 18) {
        return false;
    }
    char* end = nullptr;
    long v = std::strtol(t.c_str(), &end, 10);
    if (*end != 0 || v < lo || v > hi) {
        return false;
    }
    *out = v;
    return true;
}

// Parses the envelope and finds its body; a fault becomes the result.
OnvifResult openBody(const std::string& soap, pugi::xml_document* doc, pugi::xml_node* body) {
    if (soap.size() > kMaxSoapBytes) {
        return OnvifResult::Fail(OnvifStatus::kTooLarge, "the SOAP answer is over the size bound");
    }
    pugi::xml_parse_result r =
        doc->load_buffer(soap.data(), soap.size(), pugi::parse_default & ~pugi::parse_doctype);
    if (!r) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer,
                                 std::string("the answer is not XML: ") + r.description());
    }
    pugi::xml_node env = doc->document_element();
    if (!env || std::strcmp(localName(env.name()), "Envelope") != 0) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the answer is not a SOAP envelope");
    }
    *body = child(env, "Body");
    if (!*body) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the SOAP answer has no body");
    }
    pugi::xml_node fault = child(*body, "Fault");
    if (fault) {
        // SOAP 1.2: Code/Value, Code/Subcode/Value..., Reason/Text; SOAP 1.1: faultcode/string.
        std::string reason = text(path(fault, {"Reason", "Text"}));
        if (reason.empty()) {
            reason = text(child(fault, "faultstring"));
        }
        std::string codes = text(path(fault, {"Code", "Value"}));
        int depth = 0;
        for (pugi::xml_node sub = path(fault, {"Code", "Subcode"}); sub && depth < 8;
             sub = child(sub, "Subcode"), ++depth) {
            codes += " " + text(child(sub, "Value"));
        }
        if (codes.empty()) {
            codes = text(child(fault, "faultcode"));
        }
        if (reason.size() > 200) {
            reason.resize(200);
        }
        const bool auth = codes.find("NotAuthorized") != std::string::npos ||
                          codes.find("FailedAuthentication") != std::string::npos ||
                          reason.find("not authorized") != std::string::npos ||
                          reason.find("Not Authorized") != std::string::npos;
        std::string message = "the camera answered with a fault";
        if (!reason.empty()) {
            message += ": " + reason;
        }
        if (!codes.empty()) {
            message += " (" + codes.substr(0, 120) + ")";
        }
        return OnvifResult::Fail(auth ? OnvifStatus::kAuthRefused : OnvifStatus::kFault, message);
    }
    return OnvifResult::Ok();
}

OnvifResult missing(const char* what) {
    return OnvifResult::Fail(OnvifStatus::kBadAnswer, std::string("the answer has no ") + what);
}

// Capabilities/Services name their addresses; only http URLs of a sane length are kept.
std::string xaddr(const std::string& t) {
    if (t.size() > 512 || t.compare(0, 7, "http://") != 0) {
        return "";
    }
    return t;
}

}  // namespace

std::string XmlEscape(const std::string& in) {
    std::string out;
    out.reserve(in.size());
    for (char c : in) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                    break;
                }
                out.push_back(c);
        }
    }
    return out;
}

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string FormatXsdDateTime(time_t utc) {
    tm t{};
    gmtime_r(&utc, &t);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &t);
    return buf;
}

std::string PasswordDigest(const std::string& nonce, const std::string& created,
                           const std::string& password) {
    std::string all = nonce + created + password;
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(all.data(), all.size(), md, &len, EVP_sha1(), nullptr);
    return Base64(std::string(reinterpret_cast<char*>(md), len));
}

std::string UsernameTokenHeader(const std::string& user, const std::string& password,
                                time_t cameraUtc) {
    if (user.empty()) {
        return "";
    }
    unsigned char raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) {
        return "";
    }
    const std::string nonce(reinterpret_cast<char*>(raw), sizeof raw);
    const std::string created = FormatXsdDateTime(cameraUtc);
    return "<wsse:Security s:mustUnderstand=\"1\" "
           "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
           "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken><wsse:Username>" +
           XmlEscape(user) +
           "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           PasswordDigest(nonce, created, password) +
           "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
           Base64(nonce) + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

std::string Envelope(const std::string& headerBlocks, const std::string& body) {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
               "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
               "xmlns:tds=\"") +
           ns::kDevice + "\" xmlns:trt=\"" + ns::kMedia + "\" xmlns:tptz=\"" + ns::kPtz +
           "\" xmlns:timg=\"" + ns::kImaging + "\" xmlns:tev=\"" + ns::kEvents + "\" xmlns:tt=\"" +
           ns::kSchema +
           "\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" "
           "xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" "
           "xmlns:tns1=\"http://www.onvif.org/ver10/topics\"><s:Header>" +
           headerBlocks + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

OnvifResult CheckSoapAnswer(const std::string& soap) {
    pugi::xml_document doc;
    pugi::xml_node body;
    return openBody(soap, &doc, &body);
}

OnvifResult ParseSystemDateAndTime(const std::string& soap, time_t* utc) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node dt =
        path(body, {"GetSystemDateAndTimeResponse", "SystemDateAndTime", "UTCDateTime"});
    if (!dt) {
        return missing("UTC date and time");
    }
    long y, mo, d, h, mi, s;
    pugi::xml_node date = child(dt, "Date"), time = child(dt, "Time");
    if (!parseInt(text(child(date, "Year")), 1970, 9999, &y) ||
        !parseInt(text(child(date, "Month")), 1, 12, &mo) ||
        !parseInt(text(child(date, "Day")), 1, 31, &d) ||
        !parseInt(text(child(time, "Hour")), 0, 23, &h) ||
        !parseInt(text(child(time, "Minute")), 0, 59, &mi) ||
        !parseInt(text(child(time, "Second")), 0, 60, &s)) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the camera's date or time is invalid");
    }
    tm t{};
    t.tm_year = static_cast<int>(y - 1900);
    t.tm_mon = static_cast<int>(mo - 1);
    t.tm_mday = static_cast<int>(d);
    t.tm_hour = static_cast<int>(h);
    t.tm_min = static_cast<int>(mi);
    t.tm_sec = static_cast<int>(s);
    *utc = timegm(&t);
    return OnvifResult::Ok();
}

OnvifResult ParseDeviceInformation(const std::string& soap, DeviceInformation* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node n = child(body, "GetDeviceInformationResponse");
    if (!n) {
        return missing("device information");
    }
    DeviceInformation d;
    d.manufacturer = text(child(n, "Manufacturer")).substr(0, 256);
    d.model = text(child(n, "Model")).substr(0, 256);
    d.firmwareVersion = text(child(n, "FirmwareVersion")).substr(0, 256);
    d.serialNumber = text(child(n, "SerialNumber")).substr(0, 256);
    d.hardwareId = text(child(n, "HardwareId")).substr(0, 256);
    *out = d;
    return OnvifResult::Ok();
}

OnvifResult ParseCapabilities(const std::string& soap, ServiceAddresses* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node caps = path(body, {"GetCapabilitiesResponse", "Capabilities"});
    if (!caps) {
        return missing("capabilities");
    }
    ServiceAddresses s;
    s.device = xaddr(text(path(caps, {"Device", "XAddr"})));
    s.media = xaddr(text(path(caps, {"Media", "XAddr"})));
    s.ptz = xaddr(text(path(caps, {"PTZ", "XAddr"})));
    s.events = xaddr(text(path(caps, {"Events", "XAddr"})));
    s.imaging = xaddr(text(path(caps, {"Imaging", "XAddr"})));
    s.pullPointSupported = text(path(caps, {"Events", "WSPullPointSupport"})) == "true" ||
                           text(path(caps, {"Events", "WSPullPointSupport"})) == "1";
    *out = s;
    return OnvifResult::Ok();
}

OnvifResult ParseServices(const std::string& soap, ServiceAddresses* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node list = child(body, "GetServicesResponse");
    if (!list) {
        return missing("service list");
    }
    ServiceAddresses s;
    size_t count = 0;
    for (pugi::xml_node n = list.first_child(); n && count < kMaxListItems;
         n = n.next_sibling(), ++count) {
        if (std::strcmp(localName(n.name()), "Service") != 0) {
            continue;
        }
        const std::string space = text(child(n, "Namespace"));
        const std::string addr = xaddr(text(child(n, "XAddr")));
        if (space == ns::kDevice) {
            s.device = addr;
        } else if (space == ns::kMedia) {
            s.media = addr;
        } else if (space == ns::kPtz) {
            s.ptz = addr;
        } else if (space == ns::kEvents) {
            s.events = addr;
            s.pullPointSupported = !addr.empty();
        } else if (space == ns::kImaging) {
            s.imaging = addr;
        }
    }
    *out = s;
    return OnvifResult::Ok();
}

OnvifResult ParseProfiles(const std::string& soap, std::vector<MediaProfile>* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node list = child(body, "GetProfilesResponse");
    if (!list) {
        return missing("profile list");
    }
    out->clear();
    for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
        if (std::strcmp(localName(n.name()), "Profiles") != 0) {
            continue;
        }
        if (out->size() >= kMaxListItems) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "too many media profiles");
        }
        MediaProfile p;
        p.token = attribute(n, "token").substr(0, 64);
        if (p.token.empty()) {
            continue;  // a profile that cannot be named in a request is of no use
        }
        p.name = text(child(n, "Name")).substr(0, 64);
        pugi::xml_node enc = child(n, "VideoEncoderConfiguration");
        p.encoding = text(child(enc, "Encoding")).substr(0, 16);
        long v = 0;
        if (parseInt(text(path(enc, {"Resolution", "Width"})), 0, 16384, &v)) {
            p.width = static_cast<int>(v);
        }
        if (parseInt(text(path(enc, {"Resolution", "Height"})), 0, 16384, &v)) {
            p.height = static_cast<int>(v);
        }
        p.videoSourceToken =
            text(path(n, {"VideoSourceConfiguration", "SourceToken"})).substr(0, 64);
        p.ptz = static_cast<bool>(child(n, "PTZConfiguration"));
        out->push_back(p);
    }
    return OnvifResult::Ok();
}

OnvifResult ParseMediaUri(const std::string& soap, std::string* uri) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node resp = child(body, "GetStreamUriResponse");
    if (!resp) {
        resp = child(body, "GetSnapshotUriResponse");
    }
    std::string u = text(path(resp, {"MediaUri", "Uri"}));
    if (u.empty()) {
        return missing("media URI");
    }
    if (u.size() > 2048) {
        return OnvifResult::Fail(OnvifStatus::kTooLarge, "the media URI is too long");
    }
    for (char c : u) {
        if (static_cast<unsigned char>(c) < 0x20) {
            return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the media URI has control bytes");
        }
    }
    *uri = u;
    return OnvifResult::Ok();
}

OnvifResult ParsePresets(const std::string& soap, std::vector<PtzPreset>* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node list = child(body, "GetPresetsResponse");
    if (!list) {
        return missing("preset list");
    }
    out->clear();
    for (pugi::xml_node n = list.first_child(); n; n = n.next_sibling()) {
        if (std::strcmp(localName(n.name()), "Preset") != 0) {
            continue;
        }
        if (out->size() >= kMaxListItems) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "too many presets");
        }
        PtzPreset p;
        p.token = attribute(n, "token").substr(0, 64);
        p.name = text(child(n, "Name")).substr(0, 64);
        if (!p.token.empty()) {
            out->push_back(p);
        }
    }
    return OnvifResult::Ok();
}

OnvifResult ParseSetPreset(const std::string& soap, std::string* token) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    std::string t = text(path(body, {"SetPresetResponse", "PresetToken"}));
    if (t.empty() || t.size() > 64) {
        return missing("preset token");
    }
    *token = t;
    return OnvifResult::Ok();
}

namespace {

// A decimal a camera gives for an imaging value: short, whole, finite and of a sane size.
bool boundedNumber(const std::string& t, double* v) {
    if (t.empty() || t.size() > 32) {
        return false;
    }
    char* end = nullptr;
    const double d = std::strtod(t.c_str(), &end);
    if (*end != 0 || !(d >= -1e6 && d <= 1e6)) {
        return false;
    }
    *v = d;
    return true;
}

}  // namespace

OnvifResult ParseImagingSettings(const std::string& soap, ImagingSettings* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node s = path(body, {"GetImagingSettingsResponse", "ImagingSettings"});
    if (!s) {
        return missing("imaging settings");
    }
    ImagingSettings i;
    i.hasBrightness = boundedNumber(text(child(s, "Brightness")), &i.brightness);
    i.hasContrast = boundedNumber(text(child(s, "Contrast")), &i.contrast);
    *out = i;
    return OnvifResult::Ok();
}

OnvifResult ParseImagingOptions(const std::string& soap, ImagingOptions* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node o = path(body, {"GetOptionsResponse", "ImagingOptions"});
    if (!o) {
        return missing("imaging options");
    }
    auto range = [](pugi::xml_node n) {
        ImagingRange g;
        double lo = 0, hi = 0;
        if (n && boundedNumber(text(child(n, "Min")), &lo) &&
            boundedNumber(text(child(n, "Max")), &hi) && hi > lo) {
            g.min = lo;
            g.max = hi;
            g.given = true;
        }
        return g;
    };
    ImagingOptions options;
    options.brightness = range(child(o, "Brightness"));
    options.contrast = range(child(o, "Contrast"));
    *out = options;
    return OnvifResult::Ok();
}

OnvifResult ParseSubscription(const std::string& soap, std::string* address) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    std::string a = xaddr(text(
        path(body, {"CreatePullPointSubscriptionResponse", "SubscriptionReference", "Address"})));
    if (a.empty()) {
        return missing("subscription address");
    }
    *address = a;
    return OnvifResult::Ok();
}

OnvifResult ParsePullMessages(const std::string& soap, std::vector<OnvifEvent>* out) {
    pugi::xml_document doc;
    pugi::xml_node body;
    OnvifResult r = openBody(soap, &doc, &body);
    if (!r.ok()) {
        return r;
    }
    pugi::xml_node resp = child(body, "PullMessagesResponse");
    if (!resp) {
        return missing("pulled messages");
    }
    out->clear();
    for (pugi::xml_node n = resp.first_child(); n; n = n.next_sibling()) {
        if (std::strcmp(localName(n.name()), "NotificationMessage") != 0) {
            continue;
        }
        if (out->size() >= kMaxListItems) {
            return OnvifResult::Fail(OnvifStatus::kTooLarge, "too many events in one answer");
        }
        OnvifEvent e;
        e.topic = text(child(n, "Topic")).substr(0, 256);
        pugi::xml_node m = path(n, {"Message", "Message"});
        e.utcTime = attribute(m, "UtcTime").substr(0, 40);
        e.propertyOperation = attribute(m, "PropertyOperation").substr(0, 20);
        auto items = [](pugi::xml_node holder,
                        std::vector<std::pair<std::string, std::string>>* v) {
            for (pugi::xml_node i = holder.first_child(); i && v->size() < 32;
                 i = i.next_sibling()) {
                if (std::strcmp(localName(i.name()), "SimpleItem") == 0) {
                    v->emplace_back(attribute(i, "Name").substr(0, 64),
                                    attribute(i, "Value").substr(0, 256));
                }
            }
        };
        items(child(m, "Source"), &e.source);
        items(child(m, "Data"), &e.data);
        out->push_back(std::move(e));
    }
    return OnvifResult::Ok();
}

}  // namespace vantor::onvif
