// The ONVIF library's pieces without a camera: digest arithmetic against published vectors, the
// HTTP answer reader on framings and bad input, URLs, and the SOAP answer readers on faults.
#include <gtest/gtest.h>

#include "onvif/HttpDigest.h"
#include "onvif/HttpExchange.h"
#include "onvif/Soap.h"
#include "onvif/WsDiscovery.h"

namespace vantor::onvif {
namespace {

// Feeds fixed strings to the library's parsers and formatters and compares what comes back, with
// times passed in as numbers so that results repeat. Each test builds its own inputs and result
// objects, so the tests do not depend on order. In the digest cases one object first parses the
// server's challenge and then builds the answer from what it kept. The other parsers fill an out
// pointer and report through a bool or an OnvifResult, so a success is asserted before its output
// is read.
TEST(OnvifDigest, HttpDigestMatchesTheRfcExample) {
    // RFC 2617, section 3.5.
    HttpDigest d;
    ASSERT_TRUE(
        d.parse("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
                "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""));
    // The challenge offers two values in one quoted list, and plain auth has to be found among
    // them: the expected response also hashes the count, the client nonce and the qop.
    EXPECT_TRUE(d.qopAuth());
    // The last argument fixes the client nonce; with a random one the response could not be
    // compared with a constant.
    const std::string h =
        d.authorization("GET", "/dir/index.html", "Mufasa", "Circle Of Life", "0a4f113b");
    EXPECT_NE(h.find("response=\"6629fae49393a05397450978507c4ef1\""), std::string::npos) << h;
    EXPECT_NE(h.find("nc=00000001"), std::string::npos);
    EXPECT_NE(h.find("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""), std::string::npos);
    // What the server cannot be answered with.
    for (const char* bad : {"Basic realm=\"x\"", "Digest realm=\"x\"",
                            "Digest realm=\"x\", nonce=\"n\", algorithm=SHA-512-256",
                            "Digest realm=\"unterminated, nonce=\"n\""}) {
        // A fresh object for each challenge keeps fields of an earlier one from filling a gap. In
        // the last string the realm's value runs on to the quote after "nonce=", so no nonce is
        // left to read.
        HttpDigest b;
        EXPECT_FALSE(b.parse(bad)) << bad;
    }
    // A user name with a quote cannot end the quoted value early.
    HttpDigest q;
    ASSERT_TRUE(q.parse("Digest realm=\"r\", nonce=\"n\""));
    EXPECT_NE(q.authorization("GET", "/", "a\"b", "p").find("username=\"a\\\"b\""),
              std::string::npos);
}

TEST(OnvifDigest, PasswordDigestAndTokenHeader) {
    std::string nonce;
    // The bytes run from 0 to 15, so the nonce starts with a zero byte: code that took it for a C
    // string would hash an empty nonce.
    for (int i = 0; i < 16; ++i) {
        nonce.push_back(static_cast<char>(i));
    }
    // Base64(SHA1(nonce + created + password)), computed independently (Python hashlib).
    EXPECT_EQ(PasswordDigest(nonce, "2027-01-04T06:00:00Z", "pass&<word"),
              "0e4EQDn846BeRsEdMzd0NdNwXJE=");
    // 20822 days of 86400 seconds plus 6 hours make 1799042400.
    EXPECT_EQ(FormatXsdDateTime(1799042400), "2027-01-04T06:00:00Z");
    const std::string h = UsernameTokenHeader("ad<m>in", "pw", 1799042400);
    EXPECT_NE(h.find("<wsse:Username>ad&lt;m&gt;in</wsse:Username>"), std::string::npos);
    EXPECT_NE(h.find("<wsu:Created>2027-01-04T06:00:00Z</wsu:Created>"), std::string::npos);
    // An empty user name gives no header at all, even with a password, rather than a token without
    // a name.
    EXPECT_EQ(UsernameTokenHeader("", "pw", 0), "");
}

TEST(OnvifHttp, ResponseFramingsAndBadAnswers) {
    HttpLimits limits;
    // Kept small so that a declared length of 65 is just one byte too many.
    limits.maxBodyBytes = 64;
    // The closed flag says whether the peer has ended the stream, and it decides what a short
    // answer means. Three of five bytes on an open stream are kOk but not complete, so the caller
    // reads on; the same bytes after a close are kBadAnswer. Without a length or chunks, the close
    // itself ends the body. Chunk sizes are hexadecimal and may carry an extension, as in "2;x=y";
    // twenty f digits exceed 64 bits and must come out as too large, not wrap to a small size.
    struct Case {
        const char* raw;
        bool closed;
        OnvifStatus status;
        bool complete;
        const char* body;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, OnvifStatus::kOk, true,
         "hello"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 5\r\n\r\nhel", false, OnvifStatus::kOk, false, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhel", true, OnvifStatus::kBadAnswer, false,
         ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
         "chunked\r\n\r\n3\r\nabc\r\n2;x=y\r\nde\r\n0\r\n\r\n",
         false, OnvifStatus::kOk, true, "abcde"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", false,
         OnvifStatus::kOk, false, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false,
         OnvifStatus::kBadAnswer, false, ""},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffff\r\n", false,
         OnvifStatus::kTooLarge, false, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: 65\r\n\r\n", false, OnvifStatus::kTooLarge, false, ""},
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", false, OnvifStatus::kBadAnswer, false,
         ""},
        {"HTTP/1.1 200 OK\r\n\r\nuntil close", true, OnvifStatus::kOk, true, "until close"},
        {"SSH-2.0-OpenSSH\r\n\r\n", false, OnvifStatus::kBadAnswer, false, ""},
        {"", true, OnvifStatus::kBadAnswer, false, ""},
    };
    for (const Case& c : cases) {
        HttpResponse r;
        bool complete = false;
        OnvifResult res = ParseHttpResponse(c.raw, c.closed, limits, &r, &complete);
        EXPECT_EQ(res.status, c.status) << c.raw << ": " << res.message;
        EXPECT_EQ(complete, c.complete) << c.raw;
        // Body and status are compared only for a complete answer; before that the response is not
        // relied on.
        if (c.complete) {
            EXPECT_EQ(r.body, c.body);
            EXPECT_EQ(r.status, 200);
        }
    }
    // A header that never ends is cut at its bound.
    HttpResponse r;
    bool complete = false;
    // The stream is still open and the line has no end, so without a bound the parser would keep
    // asking for more. Only the body limit was lowered above; the header limit is the default and
    // must stay below these 20017 bytes.
    EXPECT_EQ(ParseHttpResponse("HTTP/1.1 200 OK\r\n" + std::string(20000, 'a'), false, limits, &r,
                                &complete)
                  .status,
              OnvifStatus::kTooLarge);
}

TEST(OnvifHttp, UrlsAreCheckedBeforeAnyRequest) {
    Url u;
    ASSERT_TRUE(ParseUrl("http://127.0.0.1:8080/onvif/device_service", &u));
    EXPECT_EQ(u.host, "127.0.0.1");
    EXPECT_EQ(u.port, 8080);
    EXPECT_EQ(u.path, "/onvif/device_service");
    // The scheme matches in any letter case, the brackets of an IPv6 host are removed, and a
    // missing port becomes 80.
    ASSERT_TRUE(ParseUrl("HTTP://[::1]/x?y=1", &u));
    EXPECT_EQ(u.host, "::1");
    EXPECT_EQ(u.port, 80);
    // Ports must lie in 1 to 65535 and be digits throughout, so "12a" is not read as 12. A space
    // or line break in the path would split the request line, or add a header of its own to the
    // request.
    for (const char* bad : {"https://h/", "http://", "http://h:0/", "http://h:99999/",
                            "http://h/a b", "http://h/a\r\nX: y", "rtsp://h/", "http://h:12a/"}) {
        EXPECT_FALSE(ParseUrl(bad, &u)) << bad;
    }
}

TEST(OnvifSoap, FaultsBecomeResultsWithTheCameraReason) {
    const std::string notAuth =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><s:Fault>"
        "<s:Code><s:Value>s:Sender</s:Value><s:Subcode><s:Value>ter:NotAuthorized</s:Value>"
        "</s:Subcode></s:Code><s:Reason><s:Text>Sender not Authorized</s:Text></s:Reason>"
        "</s:Fault></s:Body></s:Envelope>";
    DeviceInformation info;
    OnvifResult r = ParseDeviceInformation(notAuth, &info);
    // The NotAuthorized subcode is told apart from other faults, so a caller can distinguish a
    // refused login from a camera that failed.
    EXPECT_EQ(r.status, OnvifStatus::kAuthRefused);
    EXPECT_NE(r.message.find("Sender not Authorized"), std::string::npos);
    // The older SOAP 1.1 shape, without prefixes: the reason sits in faultstring instead of
    // Reason/Text and must still reach the message.
    const std::string other =
        "<Envelope><Body><Fault><faultcode>Server</faultcode><faultstring>busy</faultstring>"
        "</Fault></Body></Envelope>";
    r = ParseDeviceInformation(other, &info);
    EXPECT_EQ(r.status, OnvifStatus::kFault);
    EXPECT_NE(r.message.find("busy"), std::string::npos);
    EXPECT_EQ(ParseDeviceInformation("<s:Envelope><s:Body>", &info).status,
              OnvifStatus::kBadAnswer);
    EXPECT_EQ(ParseDeviceInformation("<html/>", &info).status, OnvifStatus::kBadAnswer);
    // One byte over the limit. The size has to be what decides here, since blank text within the
    // limit holds no envelope either.
    EXPECT_EQ(ParseDeviceInformation(std::string(kMaxSoapBytes + 1, ' '), &info).status,
              OnvifStatus::kTooLarge);
    // An entity declaration is not expanded (no billion laughs, no external files).
    const std::string dtd =
        "<!DOCTYPE x [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<Envelope><Body><GetDeviceInformationResponse><Model>&b;</Model>"
        "</GetDeviceInformationResponse></Body></Envelope>";
    r = ParseDeviceInformation(dtd, &info);
    // Refusing the document and leaving the entity unexpanded both pass. Full expansion would give
    // 6 times 10 = 60 characters, and even a single "&a;" gives 10, hence the bound.
    if (r.ok()) {
        EXPECT_LT(info.model.size(), 10u);
    }
    // A wrong clock is refused, not turned into a time.
    time_t t = 0;
    // Month 13 needs a range check of its own: timegm would carry it over into January 2028
    // without an error.
    EXPECT_EQ(ParseSystemDateAndTime(
                  "<Envelope><Body><GetSystemDateAndTimeResponse><SystemDateAndTime><UTCDateTime>"
                  "<Date><Year>2027</Year><Month>13</Month><Day>1</Day></Date><Time><Hour>0</Hour>"
                  "<Minute>0</Minute><Second>0</Second></Time></UTCDateTime></SystemDateAndTime>"
                  "</GetSystemDateAndTimeResponse></Body></Envelope>",
                  &t)
                  .status,
              OnvifStatus::kBadAnswer);
}

TEST(OnvifSoap, EventsAndDiscoveryAnswersAreRead) {
    // The prefixes are mixed, and "tt" is never declared, so elements have to be found by local
    // name.
    const std::string pulled =
        "<e:Envelope xmlns:e=\"x\"><e:Body><PullMessagesResponse><NotificationMessage><Topic>"
        "tns1:RuleEngine/CellMotionDetector/Motion</Topic><Message><tt:Message UtcTime=\""
        "2027-01-04T06:00:00Z\"><tt:Source><tt:SimpleItem Name=\"Rule\" Value=\"r1\"/></tt:Source>"
        "<tt:Data><tt:SimpleItem Name=\"IsMotion\" "
        "Value=\"true\"/></tt:Data></tt:Message></Message>"
        "</NotificationMessage><NotificationMessage><Topic>tns1:Device/Trigger/DigitalInput</Topic>"
        "</NotificationMessage></PullMessagesResponse></e:Body></e:Envelope>";
    std::vector<OnvifEvent> events;
    ASSERT_TRUE(ParsePullMessages(pulled, &events).ok());
    // Asserted because the lines below index both events. The second has a topic but no message
    // and is still listed, just not as motion.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].isMotion());
    EXPECT_TRUE(events[0].motionState());
    EXPECT_EQ(events[0].utcTime, "2027-01-04T06:00:00Z");
    EXPECT_FALSE(events[1].isMotion());

    std::vector<DiscoveredCamera> cams;
    const std::string match =
        "<s:Envelope xmlns:s=\"a\" xmlns:a=\"b\" xmlns:d=\"c\"><s:Header><a:RelatesTo>urn:uuid:1"
        "</a:RelatesTo></s:Header><s:Body><d:ProbeMatches><d:ProbeMatch><a:EndpointReference>"
        "<a:Address>urn:uuid:cam</a:Address></a:EndpointReference><d:Scopes>"
        "onvif://www.onvif.org/name/Front%20door onvif://www.onvif.org/hardware/X1</d:Scopes>"
        "<d:XAddrs>ftp://nope http://127.0.0.5:8899/onvif/device_service</d:XAddrs>"
        "</d:ProbeMatch></d:ProbeMatches></s:Body></s:Envelope>";
    ASSERT_TRUE(ParseProbeMatches(match, "urn:uuid:1", &cams));
    ASSERT_EQ(cams.size(), 1u);
    EXPECT_EQ(cams[0].name, "Front door");
    EXPECT_EQ(cams[0].hardware, "X1");
    EXPECT_EQ(cams[0].host, "127.0.0.5");
    EXPECT_EQ(cams[0].port, 8899);
    // The ftp address is dropped, so host and port above come from the http one, although it
    // stands second in the list.
    EXPECT_EQ(cams[0].xaddrs.size(), 1u);
    // An answer to another probe is not ours.
    EXPECT_FALSE(ParseProbeMatches(match, "urn:uuid:2", &cams));
    // An escape cut short stays as it is, while a decoded zero byte is left out, as it would end
    // the text early for C string code.
    EXPECT_EQ(DecodeScopeText("a%2"), "a%2");
    EXPECT_EQ(DecodeScopeText("%00x%41"), "xA");
}

}  // namespace
}  // namespace vantor::onvif
