/*
 * Checks both directions of the text protocol that CAPPacket speaks: pulling values out of a
 * device's reply, and building the GET requests sent to it. Extraction works on a text and a key
 * and writes into a field of the caller's. Requests depend on state kept in the packet: SetUser
 * stores the credentials, setTcpMode decides whether an HTTP tail follows, and SetHost prepares
 * that tail, so these calls must come before the build they are to affect. Builders return 1 and
 * report the length, or return 0 when the buffer is too small. The percent encoding applied to
 * credentials is also tested by itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "HostileTexts.h"
#include "protocol/CAPPacket.h"
#include "protocol/PercentEncode.h"

using namespace vantor;

namespace {

// The fixed part of the tail, compared byte for byte. The Host and Connection lines depend on
// SetHost and are added where the expected text is put together.
const std::string kTail =
    "HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
    "application/QVOD, */*\r\n"
    "Accept-Language: zh-cn\r\n"
    "UA-CPU: x86\r\n"
    "Accept-Encoding: gzip,deflate\r\n"
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; windows NT 5.1; .NET CLR 1.1.4222; .NET CLR "
    "2.0.50727)\r\n";

// Picks the extraction method a table row is run through.
enum Kind { kQuoted, kSingle, kString, kInt };

}  // namespace

TEST(Extraction, EdgeCases) {
    const struct {
        Kind kind;
        const char* text;
        const char* key;
        // A 1 does not promise that the output was written: an empty quoted value gives 1 and
        // leaves the pre-fill, so callers must initialise their fields. Integers differ, as
        // "port=;" gives 0, while "v=abc;" gives 1 and stores 0.
        int result;
        const char* value;  // expected output text ("<untouched>" = pre-fill kept)
    } cases[] = {
        {kInt, "port=;", "port=", 0, "<untouched>"},
        {kInt, "port=81;", "port=", 1, "81"},
        {kInt, "rtspport=554;port=81;", "port=", 1, "554"},  // first occurrence, inside a key
        {kInt, "x=1;", "port=", 0, "<untouched>"},
        {kInt, "result=   0;", "result= ", 1, "0"},         // blank swallows any white space
        {kInt, "result=0;", "result= ", 0, "<untouched>"},  // no blank: key not found
        {kInt, "v=-12abc;", "v=", 1, "-12"},
        {kInt, "v=abc;", "v=", 1, "0"},
        {kInt, "v=99999999999;", "v=", 1, "2147483647"},
        {kQuoted, "alias=\"\";", "alias=", 1, "<untouched>"},
        {kQuoted, "alias=\"front door\";", "alias=", 1, "front door"},
        {kQuoted, "alias=front;", "alias=", 1, "<untouched>"},  // no quote: nothing scanned
        {kQuoted, "alias=\"unterminated", "alias=", 1, "unterminated"},
        {kQuoted, "ap_ssid[2] =\"net\";", "ap_ssid[2] =", 1, "net"},
        {kQuoted, "ap_ssid[2]=\"net\";", "ap_ssid[2] =", 0, "<untouched>"},
        {kSingle, "name='a b';", "name=", 1, "a b"},
        {kString, "filemd5= 0123abcd;", "filemd5= ", 1, "0123abcd"},
        {kString, "k=;", "k=", 1, "<untouched>"},
        {kString, "k=", "k=", 1, "<untouched>"},
        {kQuoted, "k=%s%n\"x\";", "k=%s%n", 1, "x"},  // a key is never a format
    };
    CAPPacket p;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.key);
        char out[64];
        std::strcpy(out, "<untouched>");
        // A marker that no row expects as a value, so an integer left alone can be told from one
        // that was set, even to 0.
        int iv = 0x5A5A;
        int r = 0;
        switch (c.kind) {
            case kQuoted:
                r = p.GetQuotedValue(c.text, c.key, out, sizeof out);
                break;
            case kSingle:
                r = p.GetSingleQuotedValue(c.text, c.key, out, sizeof out);
                break;
            case kString:
                r = p.GetStringValue(c.text, c.key, out, sizeof out);
                break;
            case kInt:
                r = p.GetIntValue(c.text, c.key, &iv);
                // A stored number is turned into text so that integer rows share the string
                // comparison below: "v=-12abc;" stores -12 and prints "-12". If nothing was
                // stored, the "<untouched>" pre-fill remains.
                if (iv != 0x5A5A) {
                    std::snprintf(out, sizeof out, "%d", iv);
                }
                break;
        }
        EXPECT_EQ(r, c.result);
        EXPECT_STREQ(out, c.value);
    }
}

TEST(Extraction, OverLongValuesAreCutAtTheField) {
    CAPPacket p;
    std::string longValue(300, 'v');
    std::string text = "alias=\"" + longValue + "\";name='" + longValue + "';mac=" + longValue +
                       ";port=" + std::string(400, '7') + ";";
    // Guard bytes after each destination catch a write past its end.
    struct {
        // Both members are char arrays, so no padding lies between them and the first byte written
        // past the 32 of the field lands in guard[0].
        char field[32];
        char guard[16];
    } dst;
    // A 300-character value must end up as 31 characters and a terminator, with a return of 1:
    // cutting is not reported to the caller as a failure.
    auto check = [&](int r) {
        EXPECT_EQ(r, 1);
        EXPECT_EQ(std::strlen(dst.field), 31u);
        EXPECT_EQ(std::string(dst.field), std::string(31, 'v'));
        for (char g : dst.guard) {
            EXPECT_EQ(g, 'G');
        }
    };
    // The whole struct is refilled before each call, which resets the guard and removes the
    // previous result, so a method that wrote nothing could not pass on what the last one left.
    std::memset(&dst, 'G', sizeof dst);
    check(p.GetQuotedValue(text.c_str(), "alias=", dst.field, sizeof dst.field));
    std::memset(&dst, 'G', sizeof dst);
    check(p.GetSingleQuotedValue(text.c_str(), "name=", dst.field, sizeof dst.field));
    std::memset(&dst, 'G', sizeof dst);
    check(p.GetStringValue(text.c_str(), "mac=", dst.field, sizeof dst.field));
    int v = 0;
    EXPECT_EQ(p.GetIntValue(text.c_str(), "port=", &v), 1);  // 255 digits kept, clamped
    EXPECT_EQ(v, 2147483647);
}

// The two checks differ in what they accept. IsResultOk takes "status=0;" as success, but
// IsAccountCheckOk refuses that same text and wants a result key, so one cannot stand in for the
// other.
TEST(Extraction, ResultTests) {
    CAPPacket p;
    EXPECT_TRUE(CAPPacket::IsResultOk("var result=\"ok\";"));
    EXPECT_TRUE(CAPPacket::IsResultOk("result=01;"));  // more digits after result=0 still count
    EXPECT_TRUE(CAPPacket::IsResultOk("x=1;status=0;"));
    EXPECT_FALSE(CAPPacket::IsResultOk("result=-1;"));
    EXPECT_TRUE(CAPPacket::IsAccountCheckOk("result= 0;"));
    EXPECT_FALSE(CAPPacket::IsAccountCheckOk("status=0;"));
    EXPECT_EQ(p.GetStepResult("result= 3;"), 3);
    // A reply without the key gives kStepResultNone, which lets a caller tell a missing answer
    // from a step number.
    EXPECT_EQ(p.GetStepResult("nothing;"), kStepResultNone);
}

TEST(Requests, ExactForms) {
    CAPPacket p;
    p.SetUser("admin", "pw");
    char out[2048];
    int len = -1;
    const struct {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, which gives builders
        // with different arguments one signature for the table.
        int (*build)(CAPPacket&, char*, size_t, int*);
        const char* text;
    } cases[] = {
        {"generic",
         [](CAPPacket& q, char* o, size_t n, int* l) {
             // The caller supplies the "?" here, and the credentials follow it with a leading "&".
             return q.BuildGenericRequest("get_status.cgi?", o, n, l);
         },
         "GET get_status.cgi?&loginuse=admin&loginpas=pw&user=admin&pwd=pw& "},
        {"short login",
         [](CAPPacket& q, char* o, size_t n, int* l) {
             // The command goes out unchanged, including its own "&" and "=", so values placed in
             // it must already be encoded. Only the credentials are encoded by the builder.
             return q.BuildShortLoginRequest("set_ftp.cgi?svr=h&user=u&pwd=p", o, n, l);
         },
         "GET set_ftp.cgi?svr=h&user=u&pwd=p&loginuse=admin&loginpas=pw& "},
        {"ptz",
         [](CAPPacket& q, char* o, size_t n, int* l) { return q.BuildPtzRequest(4, o, n, l); },
         "GET decoder_control.cgi?loginuse=admin&loginpas=pw&command=4&onestep=0 "},
        {"live start",
         [](CAPPacket& q, char* o, size_t n, int* l) {
             // The two arguments become streamid and substream. The stop form uses the same cgi
             // with the fixed streamid=16 and no substream.
             return q.BuildLiveStartRequest(10, 1, o, n, l);
         },
         "GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=1&"},
        {"live stop",
         [](CAPPacket& q, char* o, size_t n, int* l) { return q.BuildLiveStopRequest(o, n, l); },
         "GET livestream.cgi?user=admin&pwd=pw&streamid=16&"},
        {"audio start",
         [](CAPPacket& q, char* o, size_t n, int* l) {
             return q.BuildAudioStartRequest(3, o, n, l);
         },
         "GET audiostream.cgi?user=admin&pwd=pw&streamid=3& "},
        {"audio stop",
         [](CAPPacket& q, char* o, size_t n, int* l) { return q.BuildAudioStopRequest(o, n, l); },
         "GET audiostream.cgi?user=admin&pwd=pw&streamid=16&"},
        {"record list",
         [](CAPPacket& q, char* o, size_t n, int* l) {
             return q.BuildRecordListRequest(2, 20, o, n, l);
         },
         "GET get_record_file.cgi?PageIndex=2&PageSize=20&loginuse=admin&loginpas=pw& "},
        {"login",
         [](CAPPacket& q, char* o, size_t n, int* l) {
             // Unlike the generic form, this one adds the "?" itself, puts user and pwd before
             // loginuse and loginpas, and ends without a blank.
             return q.BuildLoginRequest("check_user.cgi", o, n, l);
         },
         "GET check_user.cgi?user=admin&pwd=pw&loginuse=admin&loginpas=pw&"},
    };
    // The pass without TCP comes first and expects no tail. The same rows then run with it, which
    // shows that the tail is all that the mode changes.
    for (int tcp = 0; tcp < 2; ++tcp) {
        p.setTcpMode(tcp);
        const std::string tail =
            tcp ? kTail + "Host: cam.local:81\r\nConnection: Keep-Alive\r\n\r\n" : "";
        // SetHost returns the length of the tail it built, and has to run before the builds below
        // use it. 65536 + 81 cut to 16 bits is 81, hence the "cam.local:81" expected above.
        if (tcp) {
            // The port is taken as 16 bits.
            EXPECT_EQ(p.SetHost("cam.local", 65536 + 81), static_cast<int>(tail.size()));
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (tcp ? " tcp" : ""));
            ASSERT_EQ(c.build(p, out, sizeof out, &len), 1);
            EXPECT_EQ(std::string(out), c.text + tail);
            // The reported length leaves out the terminator, so a buffer needs at least one byte
            // more than this.
            EXPECT_EQ(len, static_cast<int>(std::strlen(c.text) + tail.size()));
            // One byte short of the terminator: refused, nothing half-written is reported.
            EXPECT_EQ(c.build(p, out, std::strlen(c.text) + tail.size(), &len), 0);
        }
    }
    char bare[32];
    EXPECT_EQ(p.BuildBareCgi("get_status.cgi", bare, sizeof bare), 1);
    EXPECT_STREQ(bare, "get_status.cgi?");
    // "get_status.cgi?" has 15 characters and needs 16 bytes with its terminator, so a size of 15
    // is refused.
    EXPECT_EQ(p.BuildBareCgi("get_status.cgi", bare, 15), 0);
    EXPECT_EQ(p.BuildCommand(0x2002, nullptr, 0, out, sizeof out, &len), 0);
}

TEST(Requests, CredentialsAreCutAndEmptyOnesStayPresent) {
    CAPPacket p;
    char out[512];
    int len = 0;
    // A null user and an empty password come out alike: the keys stay in the request with nothing
    // after the "=".
    p.SetUser(nullptr, "");
    ASSERT_EQ(p.BuildGenericRequest("get_params.cgi?", out, sizeof out, &len), 1);
    EXPECT_STREQ(out, "GET get_params.cgi?&loginuse=&loginpas=&user=&pwd=& ");

    std::string longUser(40, 'u'), longPass(100, 'p');
    // Credentials of 40 and 100 characters are both cut to 31 without an error, so a caller that
    // must not lose characters has to check the length beforehand.
    p.SetUser(longUser.c_str(), longPass.c_str());
    EXPECT_EQ(std::string(p.user()), std::string(31, 'u'));
    EXPECT_EQ(std::string(p.password()), std::string(31, 'p'));

    // A host too long for the 512-byte tail is cut; the tail stays terminated and in bounds.
    std::string host(600, 'h');
    // The result is the length actually stored, not the length the uncut text would have had, as
    // snprintf would return. It can therefore be used directly as the size of httpTail().
    int n = p.SetHost(host.c_str(), 80);
    EXPECT_LT(n, 512);
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(p.httpTail()));
}

TEST(Requests, ValuesArePercentEncodedByteForByte) {
    const struct {
        // A std::string and not a char pointer, because one row holds a zero byte that must be
        // encoded as %00 and not end the value.
        std::string value;
        const char* wire;
    } cases[] = {
        {"AZaz09-._~", "AZaz09-._~"},  // unreserved: as they are
        {"Front & back;x=1", "Front%20%26%20back%3Bx%3D1"},
        {"a+b%c", "a%2Bb%25c"},  // '+' is not a blank, '%' not an escape
        {"\"'#?/\\", "%22%27%23%3F%2F%5C"},
        {"l1\nl2\r", "l1%0Al2%0D"},
        {"Caf\xc3\xa9", "Caf%C3%A9"},
        {std::string("\x00\x7f\xff", 3), "%00%7F%FF"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wire);
        EXPECT_EQ(PercentEncode(c.value), c.wire);
    }
    // A field without a terminator is read to its width only.
    const char field[4] = {'a', '&', 'b', 'c'};
    EXPECT_EQ(PercentEncodeField(field, sizeof field), "a%26bc");
    // Reading stops at a zero byte inside the width. The literal has only 5 bytes although the
    // width says 8, so running on to the full width would leave the array.
    EXPECT_EQ(PercentEncodeField("x&\0y", 8), "x%26");

    char out[8];
    EXPECT_EQ(PercentEncodeInto("a&b", out, sizeof out), 5);
    EXPECT_STREQ(out, "a%26b");
    // No room for the whole encoding: nothing, never a cut value.
    EXPECT_EQ(PercentEncodeInto("a&b&", out, sizeof out), -1);
    // "a%26b%26" is 8 characters and needs 9 bytes. The buffer still held "a%26b" from the call
    // before, so an empty string shows that the failure clears it.
    EXPECT_STREQ(out, "");
}

TEST(Requests, CredentialsGoOutEncodedInEveryForm) {
    CAPPacket p;
    // SetUser keeps the text as typed and encoding happens while a request is built. Passing
    // credentials that are already encoded would encode their "%" a second time.
    p.SetUser("ad min&x=1", "p&w=d;%+");
    EXPECT_STREQ(p.user(), "ad min&x=1");  // kept as typed
    EXPECT_STREQ(p.password(), "p&w=d;%+");
    const std::string u = "ad%20min%26x%3D1";
    const std::string w = "p%26w%3Dd%3B%25%2B";
    // Larger than in the other tests, because the last request carries credentials four times, at
    // three bytes for each one typed, and a full tail after them.
    char out[4096];
    int len = 0;
    ASSERT_EQ(p.BuildLoginRequest("check_user.cgi", out, sizeof out, &len), 1);
    EXPECT_EQ(std::string(out), "GET check_user.cgi?user=" + u + "&pwd=" + w + "&loginuse=" + u +
                                    "&loginpas=" + w + "&");
    ASSERT_EQ(p.BuildShortLoginRequest("set_ftp.cgi?svr=h", out, sizeof out, &len), 1);
    EXPECT_EQ(std::string(out), "GET set_ftp.cgi?svr=h&loginuse=" + u + "&loginpas=" + w + "& ");
    ASSERT_EQ(p.BuildPtzRequest(2, out, sizeof out, &len), 1);
    EXPECT_EQ(std::string(out),
              "GET decoder_control.cgi?loginuse=" + u + "&loginpas=" + w + "&command=2&onestep=0 ");
    ASSERT_EQ(p.BuildLiveStartRequest(10, 0, out, sizeof out, &len), 1);
    EXPECT_EQ(std::string(out),
              "GET livestream.cgi?user=" + u + "&pwd=" + w + "&streamid=10&substream=0&");

    // Full-width credentials of nothing but encoded bytes: all of them go out, none is cut.
    const std::string fill = test::HostileFill(kCredentialBytes - 1);
    p.SetUser(fill.c_str(), fill.c_str());
    // The packet has sent no tail so far. With the mode on, the request is at its longest: full
    // credentials and a tail together.
    p.setTcpMode(1);
    p.SetHost(std::string(400, 'h').c_str(), 65535);  // the longest tail
    ASSERT_EQ(p.BuildGenericRequest("get_status.cgi?", out, sizeof out, &len), 1);
    // Built from the reported length instead of the terminator, so a wrong length would show in
    // the comparison.
    const std::string text(out, static_cast<size_t>(len));
    const std::string wire = PercentEncode(fill);
    EXPECT_EQ(wire.size(), 3 * fill.size());
    // With a start position of 0, rfind can match only at the beginning, so this tests for a
    // prefix. The tail after its first line is not compared.
    EXPECT_EQ(text.rfind("GET get_status.cgi?&loginuse=" + wire + "&loginpas=" + wire +
                             "&user=" + wire + "&pwd=" + wire + "& HTTP/1.1\r\n",
                         0),
              0u);
    // Too small a buffer is refused outright.
    EXPECT_EQ(p.BuildGenericRequest("get_status.cgi?", out, static_cast<size_t>(len), &len), 0);
    // The buffer held the complete request until now. A refusal empties it, so an old or partial
    // request cannot be sent by mistake.
    EXPECT_STREQ(out, "");
}
