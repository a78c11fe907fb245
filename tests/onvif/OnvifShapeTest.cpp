// The shape of devsim's ONVIF answers, as an independent client or conformance tool reads them:
// SOAP 1.2 faults with env:Sender (HTTP 400) or env:Receiver (HTTP 500) and the ONVIF subcodes
// nested from the generic to the specific, and answers whose body element is in the service's
// namespace with the children the WSDL names; WS-Discovery's answers to the probes they answer.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "onvif/Soap.h"
#include "onvif/WsDiscovery.h"
#include "tools/devsim/OnvifDiscoveryResponder.h"
#include "tools/devsim/OnvifService.h"

namespace {

// "trt:GetProfiles" becomes "GetProfiles", and a name without a colon comes back whole. Prefixes
// are the sender's choice, so the tests compare local names and check the namespace separately.
std::string Local(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon != nullptr ? colon + 1 : name;
}

// The namespace a prefixed name's prefix stands for, looked up from node outwards.
std::string NamespaceOf(pugi::xml_node node, const std::string& qname) {
    // The name need not belong to an element: fault codes are qualified names written as text,
    // which the XML parser does not resolve, so the prefix is looked up by hand. "ter:NoProfile"
    // searches for the attribute xmlns:ter, and a name without a prefix searches for plain xmlns.
    const size_t colon = qname.find(':');
    const std::string attr =
        colon == std::string::npos ? "xmlns" : "xmlns:" + qname.substr(0, colon);
    // Walking from the node to the root makes the innermost declaration win, as XML scoping
    // requires. The parent of the topmost node is a null node, which ends the loop.
    for (pugi::xml_node n = node; n; n = n.parent()) {
        if (pugi::xml_attribute a = n.attribute(attr.c_str())) {
            return a.value();
        }
    }
    return "";
}

// Returns the first child with that local name, whatever its namespace, or a null node. A null
// pugixml node has no children and can be searched again, so calls can be nested and one check at
// the end covers a missing step anywhere along the path.
pugi::xml_node Child(pugi::xml_node n, const char* local) {
    for (pugi::xml_node c : n.children()) {
        if (Local(c.name()) == local) {
            return c;
        }
    }
    return {};
}

TEST(OnvifFaceShape, AnswersAndFaultsAsTheStandardsHaveThem) {
    devsim::OnvifConfig config;
    config.password = "pw";
    config.rtspPort = 8554;
    // The "profiles" case needs this: its chains ask for an audio source and an audio encoder
    // configuration under the first profile.
    config.mainAudio = {"G711", 64, 8};
    devsim::OnvifService service(config);
    service.setHttpPort(8080);
    // One header is built once and sent with each signed-in request, so the service has to accept
    // the same one repeatedly while the test runs.
    const std::string token = vantor::onvif::UsernameTokenHeader("admin", "pw", std::time(nullptr));
    // A row describes either a fault or an answer, and the loop tells them apart by whether codes
    // is empty. In a fault row element, space and children stay empty and are not read.
    struct Case {
        const char* what;
        const char* path;
        bool signed_in;
        std::string body;
        int status;
        // A fault: its code and subcodes, outermost first. An answer: its element and namespace,
        // and a child path that must be there.
        std::vector<std::string> codes;
        std::string element, space;
        std::vector<std::vector<const char*>> children;  // each chain must be there
        std::vector<const char*> absent = {};            // a chain that must not end in a node
    };
    // All rows run in order against the same service, and the subscription rows depend on it:
    // subscription 1 is renewed twice, refuses a time in the past, is unsubscribed, and only then
    // must a renewal that was fine before fail. Moving "unsubscribe" up would break the renewals
    // after it.
    const Case cases[] = {
        {"unsigned request",
         "/onvif/media_service",
         false,
         "<trt:GetProfiles/>",
         400,
         {"Sender", "ter:NotAuthorized"},
         "",
         "",
         {}},
        {"unknown profile",
         "/onvif/media_service",
         true,
         "<trt:GetStreamUri><trt:ProfileToken>nope</trt:ProfileToken></trt:GetStreamUri>",
         400,
         {"Sender", "ter:InvalidArgVal", "ter:NoProfile"},
         "",
         "",
         {}},
        {"unknown video source",
         "/onvif/imaging_service",
         true,
         "<timg:GetOptions><timg:VideoSourceToken>x</timg:VideoSourceToken></timg:GetOptions>",
         400,
         {"Sender", "ter:InvalidArgVal", "ter:NoSource"},
         "",
         "",
         {}},
        {"brightness past the range",
         "/onvif/imaging_service",
         true,
         "<timg:SetImagingSettings><timg:VideoSourceToken>video_src_1</timg:VideoSourceToken>"
         "<timg:ImagingSettings><tt:Brightness>999</tt:Brightness></timg:ImagingSettings>"
         "</timg:SetImagingSettings>",
         400,
         {"Sender", "ter:InvalidArgVal", "ter:SettingsInvalid"},
         "",
         "",
         {}},
        {"operation not offered",
         "/onvif/device_service",
         true,
         "<tds:GetZeroConfiguration/>",
         500,
         {"Receiver", "ter:ActionNotSupported"},
         "",
         "",
         {}},
        {"clock without sign-in",
         "/onvif/device_service",
         false,
         "<tds:GetSystemDateAndTime/>",
         200,
         {},
         "GetSystemDateAndTimeResponse",
         "http://www.onvif.org/ver10/device/wsdl",
         {{"SystemDateAndTime", "UTCDateTime", "Date", "Year"}}},
        {"services with versions",
         "/onvif/device_service",
         true,
         "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>",
         200,
         {},
         "GetServicesResponse",
         "http://www.onvif.org/ver10/device/wsdl",
         {{"Service", "Version", "Major"}},
         {"Service", "Capabilities"}},
        {"services with their capabilities",
         "/onvif/device_service",
         true,
         "<tds:GetServices><tds:IncludeCapability>true</tds:IncludeCapability></tds:GetServices>",
         200,
         {},
         "GetServicesResponse",
         "http://www.onvif.org/ver10/device/wsdl",
         {{"Service", "Capabilities", "Capabilities", "Security"},
          {"Service", "Capabilities", "Capabilities", "System"},
          {"Service", "Version", "Major"}}},
        {"profiles",
         "/onvif/media_service",
         true,
         "<trt:GetProfiles/>",
         200,
         {},
         "GetProfilesResponse",
         "http://www.onvif.org/ver10/media/wsdl",
         {{"Profiles", "VideoEncoderConfiguration", "Multicast", "Address", "Type"},
          {"Profiles", "VideoEncoderConfiguration", "Multicast", "AutoStart"},
          {"Profiles", "VideoEncoderConfiguration", "SessionTimeout"},
          {"Profiles", "AudioSourceConfiguration", "SourceToken"},
          {"Profiles", "AudioEncoderConfiguration", "SampleRate"},
          {"Profiles", "AudioEncoderConfiguration", "SessionTimeout"}}},
        {"stream address",
         "/onvif/media_service",
         true,
         "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport>"
         "<tt:Protocol>RTSP</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>main"
         "</trt:ProfileToken></trt:GetStreamUri>",
         200,
         {},
         "GetStreamUriResponse",
         "http://www.onvif.org/ver10/media/wsdl",
         {{"MediaUri", "Uri"}}},
        {"imaging ranges",
         "/onvif/imaging_service",
         true,
         "<timg:GetOptions><timg:VideoSourceToken>video_src_1</timg:VideoSourceToken>"
         "</timg:GetOptions>",
         200,
         {},
         "GetOptionsResponse",
         "http://www.onvif.org/ver20/imaging/wsdl",
         {{"ImagingOptions", "Contrast", "Max"}}},
        // A subscription renewed by a duration or by a time (either, as WS-BaseNotification
        // has it), not into the past, and ended.
        {"renew by a duration",
         "/onvif/subscription/1",
         true,
         "<wsnt:Renew><wsnt:TerminationTime>PT120S</wsnt:TerminationTime></wsnt:Renew>",
         200,
         {},
         "RenewResponse",
         "http://docs.oasis-open.org/wsn/b-2",
         {{"TerminationTime"}}},
        {"renew by a time",
         "/onvif/subscription/1",
         true,
         "<wsnt:Renew><wsnt:TerminationTime>" +
             vantor::onvif::FormatXsdDateTime(std::time(nullptr) + 600) +
             "</wsnt:TerminationTime></wsnt:Renew>",
         200,
         {},
         "RenewResponse",
         "http://docs.oasis-open.org/wsn/b-2",
         {{"TerminationTime"}}},
        {"renew into the past",
         "/onvif/subscription/1",
         true,
         "<wsnt:Renew><wsnt:TerminationTime>2001-01-01T00:00:00Z</wsnt:TerminationTime>"
         "</wsnt:Renew>",
         400,
         {"Sender", "ter:InvalidArgVal"},
         "",
         "",
         {}},
        {"unsubscribe",
         "/onvif/subscription/1",
         true,
         "<wsnt:Unsubscribe/>",
         200,
         {},
         "UnsubscribeResponse",
         "http://docs.oasis-open.org/wsn/b-2",
         {}},
        {"renew what was unsubscribed",
         "/onvif/subscription/1",
         true,
         "<wsnt:Renew><wsnt:TerminationTime>PT60S</wsnt:TerminationTime></wsnt:Renew>",
         400,
         {"Sender", "ter:InvalidArgVal"},
         "",
         "",
         {}},
    };
    // The subscription the renewals name: the first, at /onvif/subscription/1, terminating
    // at a time given as a time.
    {
        // This has to come before the loop, since the rows name subscription 1 by its path. The
        // end time is given as an absolute time 90 seconds ahead.
        const devsim::OnvifService::Answer created = service.handle(
            "POST", "/onvif/event_service", "",
            vantor::onvif::Envelope(token,
                                    "<tev:CreatePullPointSubscription><tev:"
                                    "InitialTerminationTime>" +
                                        vantor::onvif::FormatXsdDateTime(std::time(nullptr) + 90) +
                                        "</tev:InitialTerminationTime></tev:"
                                        "CreatePullPointSubscription>"));
        ASSERT_EQ(created.status, 200) << created.body;
        // The "<" after the number pins the whole address: without it "/onvif/subscription/10"
        // would match too. If the number were not 1, the renewal rows would fail for a misleading
        // reason, so the test stops here.
        ASSERT_NE(created.body.find("/onvif/subscription/1<"), std::string::npos) << created.body;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An unsigned row passes an empty header instead of the token. That is how "unsigned
        // request" is refused while "clock without sign-in" still gets its 200.
        const devsim::OnvifService::Answer a =
            service.handle("POST", c.path, "",
                           vantor::onvif::Envelope(c.signed_in ? token : std::string(), c.body));
        EXPECT_EQ(a.status, c.status) << a.body;
        EXPECT_NE(a.contentType.find("application/soap+xml"), std::string::npos);
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(a.body.c_str())) << a.body;
        const pugi::xml_node env = doc.document_element();
        // The prefix comes from the answer's own root element, so the service may choose another
        // one as long as it stands for the SOAP 1.2 namespace.
        EXPECT_EQ(NamespaceOf(env, env.name()), "http://www.w3.org/2003/05/soap-envelope");
        const pugi::xml_node body = Child(env, "Body");
        // pugixml's default parsing drops text that is only white space, so the first child is the
        // body's element even if the answer is indented.
        const pugi::xml_node first = body.first_child();
        ASSERT_TRUE(first) << a.body;
        if (!c.codes.empty()) {
            ASSERT_EQ(Local(first.name()), "Fault") << a.body;
            // Each pass reads one level's Value and then steps into its Subcode. For {"Sender",
            // "ter:InvalidArgVal", "ter:NoProfile"} that is Code/Value, Code/Subcode/Value and
            // Code/Subcode/Subcode/Value.
            pugi::xml_node level = Child(first, "Code");
            for (size_t i = 0; i < c.codes.size(); ++i) {
                ASSERT_TRUE(level) << "code level " << i << ": " << a.body;
                const std::string value = Child(level, "Value").text().get();
                // The outermost code belongs to SOAP, so its prefix is free and only the local
                // name and namespace count. The subcodes below are compared with their "ter:"
                // prefix, and that prefix must also resolve to the ONVIF error namespace.
                if (i == 0) {
                    EXPECT_EQ(Local(value.c_str()), c.codes[0]);
                    EXPECT_EQ(NamespaceOf(level, value), "http://www.w3.org/2003/05/soap-envelope");
                } else {
                    EXPECT_EQ(value, c.codes[i]);
                    EXPECT_EQ(NamespaceOf(level, value), "http://www.onvif.org/ver10/error");
                }
                level = Child(level, "Subcode");
            }
            // After the last expected code, level has already moved on to the next Subcode. It
            // must be null here, or the fault is more specific than the row says.
            EXPECT_FALSE(level) << "deeper subcodes than expected: " << a.body;
            EXPECT_FALSE(std::string(Child(Child(first, "Reason"), "Text").text().get()).empty());
            // The rest of the loop body checks answers, for which a fault row has no element or
            // namespace to compare.
            continue;
        }
        EXPECT_EQ(Local(first.name()), c.element) << a.body;
        EXPECT_EQ(NamespaceOf(first, first.name()), c.space);
        // Each chain starts again at the answer's element and follows the first child of each
        // name. With several Service elements, {"Service", "Version", "Major"} therefore looks
        // into the first one.
        for (const std::vector<const char*>& chain : c.children) {
            pugi::xml_node n = first;
            for (const char* step : chain) {
                n = Child(n, step);
                ASSERT_TRUE(n) << step << " missing: " << a.body;
            }
        }
        if (!c.absent.empty()) {
            // A step that is missing gives a null node, and the remaining steps keep it null, so
            // the check passes wherever the chain breaks off. In "services with versions" the
            // children chain has already shown that a Service exists, so it is Capabilities that
            // must be missing.
            pugi::xml_node n = first;
            for (const char* step : c.absent) {
                n = Child(n, step);
            }
            EXPECT_FALSE(n) << "unasked for: " << a.body;
        }
    }
}

// The order the media schema gives a profile's and an encoder configuration's elements: an
// answer out of it does not validate. Sound is declared for the stream that carries it only.
TEST(OnvifFaceShape, ProfilesInTheSchemasOrderWithSoundWhereTheStreamHasIt) {
    devsim::OnvifConfig config;
    config.password = "pw";
    // Only the main stream gets sound. The sub-stream's audio is left at the configuration's
    // default, and the loop below expects no audio elements for it.
    config.mainAudio = {"G711", 64, 8};  // the sub-stream without sound
    devsim::OnvifService service(config);
    const devsim::OnvifService::Answer a =
        service.handle("POST", "/onvif/media_service", "",
                       vantor::onvif::Envelope(
                           vantor::onvif::UsernameTokenHeader("admin", "pw", std::time(nullptr)),
                           "<trt:GetProfiles/>"));
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(a.body.c_str())) << a.body;
    // If either step is missing, list is a null node and the loop below runs zero times; the count
    // of profiles at the end catches that.
    const pugi::xml_node list = Child(Child(doc.document_element(), "Body"), "GetProfilesResponse");
    // Returns an empty string when the children follow the order, else the first one that does
    // not. Position at only moves forward, so optional elements may be left out, and it stays on a
    // match, so an element may repeat. In the video list, Quality puts it at 4; an Encoding after
    // that is sought from 4 on, runs to the end at 10 and gives "misplaced Encoding". A name not
    // in the list ends the same way.
    auto InOrder = [](pugi::xml_node n, const std::vector<std::string>& order) {
        size_t at = 0;
        for (pugi::xml_node c : n.children()) {
            const std::string local = Local(c.name());
            while (at < order.size() && order[at] != local) {
                ++at;
            }
            if (at == order.size()) {
                return "misplaced " + local;
            }
        }
        // Written as a std::string because a lambda with two return statements needs the same type
        // from both.
        return std::string();
    };
    const std::vector<std::string> profile = {"Name",
                                              "VideoSourceConfiguration",
                                              "AudioSourceConfiguration",
                                              "VideoEncoderConfiguration",
                                              "AudioEncoderConfiguration",
                                              "VideoAnalyticsConfiguration",
                                              "PTZConfiguration",
                                              "MetadataConfiguration",
                                              "Extension"};
    const std::vector<std::string> video = {"Name",      "UseCount",      "Encoding", "Resolution",
                                            "Quality",   "RateControl",   "MPEG4",    "H264",
                                            "Multicast", "SessionTimeout"};
    const std::vector<std::string> audio = {"Name",       "UseCount",  "Encoding",      "Bitrate",
                                            "SampleRate", "Multicast", "SessionTimeout"};
    int profiles = 0;
    // The sound checks work in both directions: the profile with the token "main" must have both
    // audio configurations, and another profile must have neither.
    for (pugi::xml_node p : list.children()) {
        SCOPED_TRACE(p.attribute("token").value());
        ++profiles;
        EXPECT_EQ(InOrder(p, profile), "");
        EXPECT_EQ(InOrder(Child(p, "VideoEncoderConfiguration"), video), "");
        const bool main = std::string(p.attribute("token").value()) == "main";
        const pugi::xml_node sound = Child(p, "AudioEncoderConfiguration");
        // An assertion that stops the test, so the checks of the audio elements below are not run
        // on a missing node.
        ASSERT_EQ(static_cast<bool>(sound), main) << a.body;
        EXPECT_EQ(static_cast<bool>(Child(p, "AudioSourceConfiguration")), main);
        if (main) {
            EXPECT_EQ(InOrder(sound, audio), "");
            EXPECT_STREQ(Child(sound, "Encoding").text().get(), "G711");
            EXPECT_STREQ(Child(sound, "SampleRate").text().get(), "8");
        }
    }
    // Without this count an empty answer would pass, as the checks inside the loop would not have
    // run.
    EXPECT_EQ(profiles, 2);
    // The client reads them as before.
    std::vector<vantor::onvif::MediaProfile> read;
    // The same answer goes through the client's own parser, so the order the schema asks for and
    // what the client can read are tested on one text. The results are taken by position: the
    // second profile must have the sub-stream's width.
    ASSERT_TRUE(vantor::onvif::ParseProfiles(a.body, &read).ok());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].encoding, "H264");
    EXPECT_EQ(read[1].width, config.subWidth);
}

// A Probe as another client may write it: its own prefixes, Types and Scopes.
std::string Probe(const std::string& id, const std::string& types, const std::string& scopes,
                  const std::string& match_by = "") {
    // Types is left out when empty. Scopes is left out only when both the scopes and the rule are
    // empty, so a rule without scopes still produces an element carrying MatchBy. The prefixes
    // tdn, dev and other are declared at the root so that the names inside the Types text can be
    // resolved.
    return "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:w=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
           "xmlns:q=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
           "xmlns:tdn=\"http://www.onvif.org/ver10/network/wsdl\" "
           "xmlns:dev=\"http://www.onvif.org/ver10/device/wsdl\" xmlns:other=\"urn:other\">"
           "<e:Header><w:MessageID>" +
           id + "</w:MessageID></e:Header><e:Body><q:Probe>" +
           (types.empty() ? "" : "<q:Types>" + types + "</q:Types>") +
           (scopes.empty() && match_by.empty()
                ? ""
                : "<q:Scopes" + (match_by.empty() ? "" : " MatchBy=\"" + match_by + "\"") + ">" +
                      scopes + "</q:Scopes>") +
           "</q:Probe></e:Body></e:Envelope>";
}

TEST(OnvifFaceShape, DiscoveryAnswersTheProbesThatSelectTheCamera) {
    devsim::OnvifDiscoveryResponder::Entry cam;
    cam.endpoint = "urn:uuid:6b3c1a2e-0000-4000-8000-00000000cafe";
    cam.xaddr = "http://127.0.0.9:8899/onvif/device_service";
    // The space is deliberate: in a scope address the name must appear as "Front%20door", and the
    // client has to turn it back into "Front door" at the end.
    cam.name = "Front door";
    cam.hardware = "devsim";
    const std::string rfc3986 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/rfc3986";
    const std::string strcmp0 = "http://schemas.xmlsoap.org/ws/2005/04/discovery/strcmp0";
    struct Case {
        const char* what;
        std::string probe;
        bool answered;
    };
    const std::string id = "urn:uuid:0f0e0d0c-1111-4222-8333-444455556666";
    // The rows fix the matching rules. Every type and every scope asked for must be held, and
    // types are compared by namespace, not by prefix. With no MatchBy or with rfc3986, a scope
    // matches by whole path segments: ".../name" selects ".../name/Front%20door", but
    // ".../name/Front" does not. With strcmp0 the entire text must be equal. An unknown rule
    // selects nothing, and a message that is not a probe gets no answer.
    const Case cases[] = {
        {"the client's own probe", vantor::onvif::ProbeMessage(id), true},
        {"any type", Probe(id, "", ""), true},
        {"transmitter under another prefix", Probe(id, "tdn:NetworkVideoTransmitter", ""), true},
        {"device type", Probe(id, "dev:Device", ""), true},
        {"both types", Probe(id, "tdn:NetworkVideoTransmitter dev:Device", ""), true},
        {"the name in another namespace", Probe(id, "other:NetworkVideoTransmitter", ""), false},
        {"a type we are not", Probe(id, "tdn:NetworkVideoTransmitter other:Printer", ""), false},
        {"a scope prefix", Probe(id, "", "onvif://www.onvif.org/name"), true},
        {"the whole name, authority in capitals",
         Probe(id, "", "ONVIF://WWW.ONVIF.ORG/name/Front%20door", rfc3986), true},
        {"two scopes both held",
         Probe(id, "", "onvif://www.onvif.org/Profile/Streaming onvif://www.onvif.org/hardware/"),
         true},
        {"a part of a segment is no prefix", Probe(id, "", "onvif://www.onvif.org/name/Front"),
         false},
        {"one of two scopes not held",
         Probe(id, "", "onvif://www.onvif.org/name/Front%20door onvif://www.onvif.org/location/x"),
         false},
        {"exact rule, exact scope", Probe(id, "", "onvif://www.onvif.org/hardware/devsim", strcmp0),
         true},
        {"exact rule, a prefix", Probe(id, "", "onvif://www.onvif.org/hardware", strcmp0), false},
        {"a rule not known", Probe(id, "", "onvif://www.onvif.org/name", "urn:unknown-rule"),
         false},
        {"not a probe",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
         "<Hello/></e:Body></e:Envelope>",
         false},
    };
    // The responder counts its messages in this variable through the pointer, so it must outlive
    // the loop. It goes up by one for an answer and stays put when a probe is left unanswered.
    uint64_t number = 0;
    std::vector<std::string> message_ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint64_t before = number;
        const std::vector<std::string> answers =
            devsim::OnvifDiscoveryResponder::Answers(c.probe, {cam}, 77, &number);
        // Stops the test on a mismatch, because answers[0] is read below and would not exist in an
        // empty list.
        ASSERT_EQ(answers.size(), c.answered ? 1u : 0u);
        if (!c.answered) {
            EXPECT_EQ(number, before);
            continue;
        }
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_string(answers[0].c_str())) << answers[0];
        const pugi::xml_node env = doc.document_element();
        const pugi::xml_node header = Child(env, "Header");
        // RelatesTo repeats the probe's message ID, which is how a client tells the answers to its
        // own probe from others on the same network.
        EXPECT_EQ(std::string(Child(header, "RelatesTo").text().get()), id);
        const std::string own = Child(header, "MessageID").text().get();
        EXPECT_EQ(own.rfind("urn:uuid:", 0), 0u) << own;
        // 45 is the 9 characters of "urn:uuid:" plus the 36 of a UUID in its usual text form.
        EXPECT_EQ(own.size(), 45u) << own;
        EXPECT_NE(own, id);
        // Each answer needs an ID of its own, so it is compared with those of the earlier rows as
        // well as with the probe's.
        for (const std::string& earlier : message_ids) {
            EXPECT_NE(own, earlier) << "a message ID used twice";
        }
        message_ids.push_back(own);
        const pugi::xml_node sequence = Child(header, "AppSequence");
        EXPECT_EQ(NamespaceOf(sequence, sequence.name()),
                  "http://schemas.xmlsoap.org/ws/2005/04/discovery");
        // The 77 given to Answers() comes back as InstanceId, while MessageNumber is the counter
        // after this answer: the first answered row must carry 1, the next 2.
        EXPECT_STREQ(sequence.attribute("InstanceId").value(), "77");
        EXPECT_EQ(sequence.attribute("MessageNumber").as_ullong(), before + 1);
        const pugi::xml_node match = Child(Child(Child(env, "Body"), "ProbeMatches"), "ProbeMatch");
        const pugi::xml_node types = Child(match, "Types");
        // Only the prefix dn is looked up; the x after it is a filler. The Types text holds
        // prefixed names, so the prefix has to be declared on that element or further out for a
        // reader to resolve them.
        EXPECT_EQ(NamespaceOf(types, "dn:x"), "http://www.onvif.org/ver10/network/wsdl");
        // The client reads it: name from the scopes, the address from XAddrs.
        std::vector<vantor::onvif::DiscoveredCamera> found;
        ASSERT_TRUE(vantor::onvif::ParseProbeMatches(answers[0], id, &found));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].name, "Front door");
        EXPECT_EQ(found[0].endpoint, cam.endpoint);
        EXPECT_EQ(found[0].host, "127.0.0.9");
        EXPECT_EQ(found[0].port, 8899);
    }
}

}  // namespace
