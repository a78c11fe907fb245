#include "OnvifClient.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <utility>

#include "Soap.h"

namespace vantor::onvif {
namespace {

std::string number(double v) {
    if (!std::isfinite(v)) {
        v = 0;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4f", v);
    return buf;
}

bool validToken(const std::string& t) {
    return !t.empty() && t.size() <= 64;
}

OnvifResult badToken(const char* what) {
    return OnvifResult::Fail(OnvifStatus::kBadArgument, std::string("no valid ") + what + " given");
}

std::string profileArg(const std::string& token) {
    return "<tptz:ProfileToken>" + XmlEscape(token) + "</tptz:ProfileToken>";
}

}  // namespace

OnvifClient::OnvifClient(Options options) : options_(std::move(options)) {
    std::string host =
        options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
    deviceUrl_ =
        !options_.deviceServiceUrl.empty()
            ? options_.deviceServiceUrl
            : "http://" + host + ":" + std::to_string(options_.port) + "/onvif/device_service";
}

time_t OnvifClient::cameraNow() const {
    return static_cast<time_t>(static_cast<int64_t>(std::time(nullptr)) + clockOffset_);
}

OnvifResult OnvifClient::call(const std::string& urlText, const std::string& body,
                              std::string* answer, const std::string& wsaHeaders,
                              int extraWait_ms) {
    Url url;
    if (!ParseUrl(urlText, &url)) {
        return OnvifResult::Fail(
            OnvifStatus::kBadArgument,
            "the service address '" + urlText.substr(0, 200) + "' is not an http URL");
    }
    HttpRequest req;
    req.method = "POST";
    req.contentType = "application/soap+xml; charset=utf-8";
    req.user = options_.user;
    req.password = options_.password;
    req.body = Envelope(
        UsernameTokenHeader(options_.user, options_.password, cameraNow()) + wsaHeaders, body);
    HttpLimits limits;
    limits.timeout_ms = options_.timeout_ms + extraWait_ms;
    limits.maxBodyBytes = kMaxSoapBytes;
    HttpResponse resp;
    OnvifResult r = HttpExchange(url, req, limits, &resp);
    if (!r.ok()) {
        return r;
    }
    if (resp.status != 200) {
        // A SOAP fault comes with 400 or 500; its text says more than the status.
        OnvifResult f = CheckSoapAnswer(resp.body);
        if (!f.ok() && (f.status == OnvifStatus::kFault || f.status == OnvifStatus::kAuthRefused)) {
            return f;
        }
        return OnvifResult::Fail(OnvifStatus::kHttpError,
                                 "the camera answered HTTP " + std::to_string(resp.status));
    }
    *answer = std::move(resp.body);
    return OnvifResult::Ok();
}

OnvifResult OnvifClient::connect() {
    connected_ = false;
    std::string a;
    if (options_.syncClock) {
        // Unauthenticated by design: the clock is what the token's time needs.
        const std::string savedUser = std::exchange(options_.user, "");
        const time_t before = std::time(nullptr);
        OnvifResult r = call(deviceUrl_, "<tds:GetSystemDateAndTime/>", &a);
        options_.user = savedUser;
        if (!r.ok()) {
            return r;
        }
        time_t cam = 0;
        r = ParseSystemDateAndTime(a, &cam);
        if (!r.ok()) {
            return r;
        }
        const time_t after = std::time(nullptr);
        clockOffset_ = static_cast<int64_t>(cam) - (static_cast<int64_t>(before) + after) / 2;
    }
    OnvifResult r =
        call(deviceUrl_,
             "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>", &a);
    if (r.ok()) {
        r = ParseCapabilities(a, &services_);
    }
    if (!r.ok() && r.status != OnvifStatus::kAuthRefused && r.status != OnvifStatus::kTimedOut &&
        r.status != OnvifStatus::kConnectFailed) {
        OnvifResult s = call(deviceUrl_,
                             "<tds:GetServices><tds:IncludeCapability>false</"
                             "tds:IncludeCapability></tds:GetServices>",
                             &a);
        if (s.ok()) {
            s = ParseServices(a, &services_);
        }
        if (s.ok()) {
            r = s;
        }
    }
    if (!r.ok()) {
        return r;
    }
    if (services_.device.empty()) {
        services_.device = deviceUrl_;
    }
    if (services_.media.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "the camera offers no media service");
    }
    connected_ = true;
    return OnvifResult::Ok();
}

OnvifResult OnvifClient::getDeviceInformation(DeviceInformation* out) {
    std::string a;
    OnvifResult r = call(services_.device.empty() ? deviceUrl_ : services_.device,
                         "<tds:GetDeviceInformation/>", &a);
    return r.ok() ? ParseDeviceInformation(a, out) : r;
}

OnvifResult OnvifClient::getProfiles(std::vector<MediaProfile>* out) {
    if (!connected_) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "not connected");
    }
    std::string a;
    OnvifResult r = call(services_.media, "<trt:GetProfiles/>", &a);
    return r.ok() ? ParseProfiles(a, out) : r;
}

OnvifResult OnvifClient::getStreamUri(const std::string& token, std::string* uri) {
    if (!validToken(token)) {
        return badToken("profile token");
    }
    if (!connected_) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "not connected");
    }
    std::string a;
    OnvifResult r = call(services_.media,
                         "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream>"
                         "<tt:Transport><tt:Protocol>RTSP</tt:Protocol></tt:Transport>"
                         "</trt:StreamSetup><trt:ProfileToken>" +
                             XmlEscape(token) + "</trt:ProfileToken></trt:GetStreamUri>",
                         &a);
    if (r.ok()) {
        r = ParseMediaUri(a, uri);
    }
    if (r.ok() && uri->compare(0, 7, "rtsp://") != 0) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the stream URI is not an rtsp:// URI");
    }
    return r;
}

OnvifResult OnvifClient::getSnapshotUri(const std::string& token, std::string* uri) {
    if (!validToken(token)) {
        return badToken("profile token");
    }
    if (!connected_) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "not connected");
    }
    std::string a;
    OnvifResult r = call(services_.media,
                         "<trt:GetSnapshotUri><trt:ProfileToken>" + XmlEscape(token) +
                             "</trt:ProfileToken></trt:GetSnapshotUri>",
                         &a);
    return r.ok() ? ParseMediaUri(a, uri) : r;
}

OnvifResult OnvifClient::fetchSnapshot(const std::string& token, std::string* jpeg) {
    std::string uri;
    OnvifResult r = getSnapshotUri(token, &uri);
    if (!r.ok()) {
        return r;
    }
    Url url;
    if (!ParseUrl(uri, &url)) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the snapshot URI is not an http URL");
    }
    HttpRequest req;
    req.method = "GET";
    req.user = options_.user;
    req.password = options_.password;
    HttpLimits limits;
    limits.timeout_ms = options_.timeout_ms;
    limits.maxBodyBytes = options_.maxBodyBytes;
    HttpResponse resp;
    r = HttpExchange(url, req, limits, &resp);
    if (!r.ok()) {
        return r;
    }
    if (resp.status != 200) {
        return OnvifResult::Fail(OnvifStatus::kHttpError,
                                 "the snapshot answered HTTP " + std::to_string(resp.status));
    }
    if (resp.body.size() < 4 || static_cast<unsigned char>(resp.body[0]) != 0xFF ||
        static_cast<unsigned char>(resp.body[1]) != 0xD8) {
        return OnvifResult::Fail(OnvifStatus::kBadAnswer, "the snapshot is not a JPEG image");
    }
    *jpeg = std::move(resp.body);
    return OnvifResult::Ok();
}

OnvifResult OnvifClient::needPtz() const {
    if (!connected_ || services_.ptz.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "the camera offers no PTZ service");
    }
    return OnvifResult::Ok();
}

OnvifResult OnvifClient::continuousMove(const std::string& token, double pan, double tilt,
                                        double zoom) {
    OnvifResult r = needPtz();
    if (!r.ok()) {
        return r;
    }
    if (!validToken(token)) {
        return badToken("profile token");
    }
    if (!(pan >= -1 && pan <= 1 && tilt >= -1 && tilt <= 1 && zoom >= -1 && zoom <= 1)) {
        return OnvifResult::Fail(OnvifStatus::kBadArgument, "a velocity outside -1..1");
    }
    std::string a;
    r = call(services_.ptz,
             "<tptz:ContinuousMove>" + profileArg(token) + "<tptz:Velocity><tt:PanTilt x=\"" +
                 number(pan) + "\" y=\"" + number(tilt) + "\"/><tt:Zoom x=\"" + number(zoom) +
                 "\"/></tptz:Velocity></tptz:ContinuousMove>",
             &a);
    return r.ok() ? CheckSoapAnswer(a) : r;
}

OnvifResult OnvifClient::stop(const std::string& token) {
    OnvifResult r = needPtz();
    if (!r.ok()) {
        return r;
    }
    if (!validToken(token)) {
        return badToken("profile token");
    }
    std::string a;
    r = call(services_.ptz,
             "<tptz:Stop>" + profileArg(token) +
                 "<tptz:PanTilt>true</tptz:PanTilt><tptz:Zoom>true</tptz:Zoom></tptz:Stop>",
             &a);
    return r.ok() ? CheckSoapAnswer(a) : r;
}

OnvifResult OnvifClient::getPresets(const std::string& token, std::vector<PtzPreset>* out) {
    OnvifResult r = needPtz();
    if (!r.ok()) {
        return r;
    }
    if (!validToken(token)) {
        return badToken("profile token");
    }
    std::string a;
    r = call(services_.ptz, "<tptz:GetPresets>" + profileArg(token) + "</tptz:GetPresets>", &a);
    return r.ok() ? ParsePresets(a, out) : r;
}

OnvifResult OnvifClient::setPreset(const std::string& token, const std::string& name,
                                   std::string* presetToken) {
    OnvifResult r = needPtz();
    if (!r.ok()) {
        return r;
    }
    if (!validToken(token)) {
        return badToken("profile token");
    }
    if (name.empty() || name.size() > 64) {
        return OnvifResult::Fail(OnvifStatus::kBadArgument, "a preset name of 1-64 bytes");
    }
    std::string a;
    r = call(services_.ptz,
             "<tptz:SetPreset>" + profileArg(token) + "<tptz:PresetName>" + XmlEscape(name) +
                 "</tptz:PresetName></tptz:SetPreset>",
             &a);
    return r.ok() ? ParseSetPreset(a, presetToken) : r;
}

OnvifResult OnvifClient::gotoPreset(const std::string& token, const std::string& presetToken) {
    OnvifResult r = needPtz();
    if (!r.ok()) {
        return r;
    }
    if (!validToken(token) || !validToken(presetToken)) {
        return badToken("profile or preset token");
    }
    std::string a;
    r = call(services_.ptz,
             "<tptz:GotoPreset>" + profileArg(token) + "<tptz:PresetToken>" +
                 XmlEscape(presetToken) + "</tptz:PresetToken></tptz:GotoPreset>",
             &a);
    return r.ok() ? CheckSoapAnswer(a) : r;
}

OnvifResult OnvifClient::gotoHome(const std::string& token) {
    OnvifResult r = needPtz();
    if (!r.ok()) {
        return r;
    }
    if (!validToken(token)) {
        return badToken("profile token");
    }
    std::string a;
    r = call(services_.ptz,
             "<tptz:GotoHomePosition>" + profileArg(token) + "</tptz:GotoHomePosition>", &a);
    return r.ok() ? CheckSoapAnswer(a) : r;
}

OnvifResult OnvifClient::askImaging(const char* operation, const std::string& source,
                                    std::string* answer) {
    if (!connected_ || services_.imaging.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "the camera offers no imaging service");
    }
    if (!validToken(source)) {
        return badToken("video source token");
    }
    const std::string op = operation;
    return call(services_.imaging,
                "<timg:" + op + "><timg:VideoSourceToken>" + XmlEscape(source) +
                    "</timg:VideoSourceToken></timg:" + op + ">",
                answer);
}

OnvifResult OnvifClient::getImagingSettings(const std::string& source, ImagingSettings* out) {
    std::string a;
    OnvifResult r = askImaging("GetImagingSettings", source, &a);
    return r.ok() ? ParseImagingSettings(a, out) : r;
}

OnvifResult OnvifClient::getImagingOptions(const std::string& source, ImagingOptions* out) {
    std::string a;
    OnvifResult r = askImaging("GetOptions", source, &a);
    return r.ok() ? ParseImagingOptions(a, out) : r;
}

OnvifResult OnvifClient::setImagingSettings(const std::string& source,
                                            std::optional<double> brightness,
                                            std::optional<double> contrast) {
    if (!connected_ || services_.imaging.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "the camera offers no imaging service");
    }
    if (!validToken(source)) {
        return badToken("video source token");
    }
    std::string settings;
    if (brightness) {
        settings += "<tt:Brightness>" + number(*brightness) + "</tt:Brightness>";
    }
    if (contrast) {
        settings += "<tt:Contrast>" + number(*contrast) + "</tt:Contrast>";
    }
    std::string a;
    OnvifResult r = call(services_.imaging,
                         "<timg:SetImagingSettings><timg:VideoSourceToken>" + XmlEscape(source) +
                             "</timg:VideoSourceToken><timg:ImagingSettings>" + settings +
                             "</timg:ImagingSettings></timg:SetImagingSettings>",
                         &a);
    return r.ok() ? CheckSoapAnswer(a) : r;
}

OnvifResult OnvifClient::createPullPoint(int terminationSeconds) {
    if (!connected_ || services_.events.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "the camera offers no event service");
    }
    if (terminationSeconds < 10 || terminationSeconds > 86400) {
        return OnvifResult::Fail(OnvifStatus::kBadArgument, "a termination time of 10 s to a day");
    }
    std::string a;
    OnvifResult r = call(services_.events,
                         "<tev:CreatePullPointSubscription><tev:InitialTerminationTime>PT" +
                             std::to_string(terminationSeconds) +
                             "S</tev:InitialTerminationTime></tev:CreatePullPointSubscription>",
                         &a);
    return r.ok() ? ParseSubscription(a, &subscription_) : r;
}

OnvifResult OnvifClient::pullMessages(int waitSeconds, int limit, std::vector<OnvifEvent>* out) {
    if (subscription_.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "no event subscription");
    }
    if (waitSeconds < 0 || waitSeconds > 60 || limit < 1 || limit > 1000) {
        return OnvifResult::Fail(OnvifStatus::kBadArgument,
                                 "a pull wait of 0-60 s and 1-1000 messages");
    }
    std::string a;
    OnvifResult r = call(subscription_,
                         "<tev:PullMessages><tev:Timeout>PT" + std::to_string(waitSeconds) +
                             "S</tev:Timeout><tev:MessageLimit>" + std::to_string(limit) +
                             "</tev:MessageLimit></tev:PullMessages>",
                         &a,
                         "<wsa:Action>http://www.onvif.org/ver10/events/wsdl/PullPointSubscription/"
                         "PullMessagesRequest</wsa:Action><wsa:To>" +
                             XmlEscape(subscription_) + "</wsa:To>",
                         waitSeconds * 1000);
    return r.ok() ? ParsePullMessages(a, out) : r;
}

OnvifResult OnvifClient::renew(int terminationSeconds) {
    if (subscription_.empty()) {
        return OnvifResult::Fail(OnvifStatus::kNotOffered, "no event subscription");
    }
    if (terminationSeconds < 10 || terminationSeconds > 86400) {
        return OnvifResult::Fail(OnvifStatus::kBadArgument, "a termination time of 10 s to a day");
    }
    std::string a;
    OnvifResult r =
        call(subscription_,
             "<wsnt:Renew><wsnt:TerminationTime>PT" + std::to_string(terminationSeconds) +
                 "S</wsnt:TerminationTime></wsnt:Renew>",
             &a,
             "<wsa:Action>http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/"
             "RenewRequest</wsa:Action><wsa:To>" +
                 XmlEscape(subscription_) + "</wsa:To>");
    return r.ok() ? CheckSoapAnswer(a) : r;
}

OnvifResult OnvifClient::unsubscribe() {
    if (subscription_.empty()) {
        return OnvifResult::Ok();
    }
    std::string a;
    OnvifResult r = call(subscription_, "<wsnt:Unsubscribe/>", &a,
                         "<wsa:Action>http://docs.oasis-open.org/wsn/bw-2/SubscriptionManager/"
                         "UnsubscribeRequest</wsa:Action><wsa:To>" +
                             XmlEscape(subscription_) + "</wsa:To>");
    subscription_.clear();
    return r.ok() ? CheckSoapAnswer(a) : r;
}

}  // namespace vantor::onvif
