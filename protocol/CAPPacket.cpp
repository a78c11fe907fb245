#include "CAPPacket.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "PercentEncode.h"

namespace vantor {
namespace {

// Starts with the HTTP version instead of a header line because formatRequest copies the tail
// directly behind the GET text.
constexpr char kTailAccept[] =
    "HTTP/1.1\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, "
    "application/QVOD, */*\r\n";
constexpr char kTailLanguage[] = "Accept-Language: zh-cn\r\n";
constexpr char kTailCpu[] = "UA-CPU: x86\r\n";
constexpr char kTailEncoding[] = "Accept-Encoding: gzip,deflate\r\n";
constexpr char kTailAgent[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; windows NT 5.1; .NET CLR 1.1.4222; .NET CLR "
    "2.0.50727)\r\n";

// Selects the character that ends a value and whether the same character must also stand in front
// of it.
enum class ValueForm { kDoubleQuoted, kSingleQuoted, kUnquoted };

void copyCut(char* dst, size_t dstBytes, const char* src) {
    std::snprintf(dst, dstBytes, "%s", src != nullptr ? src : "");
}

// The scan of the devices' answer format: the key is matched again from its first occurrence
// (a blank in the key swallows any run of white space, including none), then the value runs
// to its closing quote or ';'. Nothing scanned leaves the output untouched but still counts
// as a found key. The value is cut to the destination.
int extractValue(const char* text, const char* key, ValueForm form, char* out, size_t outBytes) {
    if (text == nullptr || key == nullptr) {
        return 0;
    }
    const char* at = std::strstr(text, key);
    if (at == nullptr) {
        return 0;
    }
    if (std::strlen(key) >= kScanPatternBytes) {
        return 1;  // no pattern could hold the key
    }
    const char* p = at;
    for (const char* k = key; *k != 0; ++k) {
        // The cast matters because isspace is undefined for negative char values, which bytes
        // above 127 can be.
        if (std::isspace(static_cast<unsigned char>(*k))) {
            while (std::isspace(static_cast<unsigned char>(*p))) {
                ++p;
            }
            continue;
        }
        if (*p != *k) {
            return 1;
        }
        ++p;
    }
    char stop = ';';
    if (form != ValueForm::kUnquoted) {
        stop = form == ValueForm::kDoubleQuoted ? '"' : '\'';
        if (*p != stop) {
            return 1;
        }
        ++p;
    }
    size_t n = 0;
    // The end of the text also ends a value, so the last pair needs no closing character.
    while (p[n] != 0 && p[n] != stop) {
        ++n;
    }
    if (n == 0 || out == nullptr || outBytes == 0) {
        return 1;
    }
    // One byte is kept for the terminator: "hello" into 4 bytes becomes "hel".
    if (n > outBytes - 1) {
        n = outBytes - 1;
    }
    std::memcpy(out, p, n);
    out[n] = 0;
    return 1;
}

}  // namespace

CAPPacket::CAPPacket() = default;
CAPPacket::~CAPPacket() = default;

void CAPPacket::SetUser(const char* user, const char* password) {
    copyCut(user_, sizeof user_, user);
    copyCut(password_, sizeof password_, password);
    // Always fits: every byte grows to at most three.
    PercentEncodeInto(user_, userWire_, sizeof userWire_);
    PercentEncodeInto(password_, passwordWire_, sizeof passwordWire_);
}

// Must run again after a change of host or port, since the builders only copy the stored tail. The
// port wraps to 16 bits, so 65616 is written as 80.
int CAPPacket::SetHost(const char* host, int port) {
    constexpr char kHostFormat[] = "Host: %.*s:%d\r\nConnection: Keep-Alive\r\n\r\n";
    // The fixed texts are measured first so that only the host is shortened. Otherwise a long host
    // would push the port and the blank line that ends the headers out of the buffer.
    const int fixed = static_cast<int>(std::strlen(kTailAccept) + std::strlen(kTailLanguage) +
                                       std::strlen(kTailCpu) + std::strlen(kTailEncoding) +
                                       std::strlen(kTailAgent));
    // The 5 below covers the longest port, 65535. The format's size also counts its conversion
    // characters and terminator, which leaves the host limit slightly on the low side.
    const unsigned port16 = static_cast<unsigned short>(port);
    // Room for the host: the tail minus its fixed texts, the Host line's own texts and the port.
    const int hostRoom =
        static_cast<int>(kHttpTailBytes) - 1 - fixed - static_cast<int>(sizeof kHostFormat) - 5;
    int n = std::snprintf(tail_, sizeof tail_, "%s%s%s%s%s", kTailAccept, kTailLanguage, kTailCpu,
                          kTailEncoding, kTailAgent);
    n += std::snprintf(tail_ + n, sizeof tail_ - n, kHostFormat, hostRoom,
                       host != nullptr ? host : "", port16);
    // Measured from the buffer because snprintf returns the length it wanted to write, not the
    // length it stored.
    tailLen_ = static_cast<int>(std::strlen(tail_));
    return tailLen_;
}

// Does not go through formatRequest: no GET, no credentials and no tail in either mode. On 0 the
// buffer keeps the cut text instead of being emptied.
int CAPPacket::BuildBareCgi(const char* cgi, char* out, size_t outBytes) {
    if (out == nullptr || outBytes == 0) {
        return 0;
    }
    int n = std::snprintf(out, outBytes, "%s?", cgi != nullptr ? cgi : "");
    return (n >= 0 && static_cast<size_t>(n) < outBytes) ? 1 : 0;
}

// On lack of room the output becomes an empty string and *outLen keeps its old value, so the
// length is valid only after a return of 1.
int CAPPacket::formatRequest(char* out, size_t outBytes, int* outLen, const char* fmt, ...) {
    if (out == nullptr || outBytes == 0) {
        return 0;
    }
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(out, outBytes, fmt, ap);
    va_end(ap);
    if (n < 0 || static_cast<size_t>(n) >= outBytes) {
        out[0] = 0;
        return 0;
    }
    if (tcpMode_ == 1) {
        // The sum must stay below outBytes to leave a byte for the terminator: 100 characters plus
        // a tail of 400 need 501 bytes. The copy below takes that terminator from the tail.
        if (static_cast<size_t>(n) + tailLen_ >= outBytes) {
            out[0] = 0;
            return 0;
        }
        std::memcpy(out + n, tail_, tailLen_ + 1);
        n += tailLen_;
    }
    if (outLen != nullptr) {
        *outLen = n;
    }
    return 1;
}

int CAPPacket::BuildLoginRequest(const char* cgi, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen, "GET %s?user=%s&pwd=%s&loginuse=%s&loginpas=%s&",
                         cgi != nullptr ? cgi : "", userWire_, passwordWire_, userWire_,
                         passwordWire_);
}

// The key includes the equals sign: "name=" on name="cam1"; gives cam1. If no double quote follows
// the key, the result is 1 and the output stays as it was.
int CAPPacket::GetQuotedValue(const char* text, const char* key, char* out, size_t outBytes) {
    return extractValue(text, key, ValueForm::kDoubleQuoted, out, outBytes);
}

int CAPPacket::GetSingleQuotedValue(const char* text, const char* key, char* out, size_t outBytes) {
    return extractValue(text, key, ValueForm::kSingleQuoted, out, outBytes);
}

// Quotes are ordinary characters here, so "name=" on name="cam1"; gives "cam1" with its quotes.
int CAPPacket::GetStringValue(const char* text, const char* key, char* out, size_t outBytes) {
    return extractValue(text, key, ValueForm::kUnquoted, out, outBytes);
}

int CAPPacket::GetIntValue(const char* text, const char* key, int* out) {
    char value[kIntValueTextBytes] = {};
    // The zeroed buffer shows whether anything was scanned, because extractValue returns 1 for an
    // empty value too. Text without leading digits passes this test and yields 0 from strtol.
    if (extractValue(text, key, ValueForm::kUnquoted, value, sizeof value) == 0 || value[0] == 0) {
        return 0;
    }
    errno = 0;
    long v = std::strtol(value, nullptr, 10);
    // Where long is wider than int, a plain cast would change the number; 3000000000 becomes
    // 2147483647 instead.
    if (v > INT_MAX) {
        v = INT_MAX;
    }
    if (v < INT_MIN) {
        v = INT_MIN;
    }
    if (out != nullptr) {
        *out = static_cast<int>(v);
    }
    return 1;
}

// Leaves the output and the length untouched; a derived class overrides it to supply real
// commands.
int CAPPacket::BuildCommand(int, const void*, int, char*, size_t, int*) {
    return 0;
}

int CAPPacket::BuildGenericRequest(const char* cgi, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen, "GET %s&loginuse=%s&loginpas=%s&user=%s&pwd=%s& ",
                         cgi != nullptr ? cgi : "", userWire_, passwordWire_, userWire_,
                         passwordWire_);
}

int CAPPacket::BuildShortLoginRequest(const char* cgi, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen, "GET %s&loginuse=%s&loginpas=%s& ",
                         cgi != nullptr ? cgi : "", userWire_, passwordWire_);
}

int CAPPacket::BuildPtzRequest(int command, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "GET decoder_control.cgi?loginuse=%s&loginpas=%s&command=%d&onestep=%d ",
                         userWire_, passwordWire_, command, 0);
}

int CAPPacket::BuildLiveStartRequest(int streamId, int subStream, char* out, size_t outBytes,
                                     int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "GET livestream.cgi?user=%s&pwd=%s&streamid=%d&substream=%d&", userWire_,
                         passwordWire_, streamId, subStream);
}

int CAPPacket::BuildLiveStopRequest(char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen, "GET livestream.cgi?user=%s&pwd=%s&streamid=%d&",
                         userWire_, passwordWire_, kStreamStopId);
}

int CAPPacket::BuildAudioStartRequest(int streamId, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen, "GET audiostream.cgi?user=%s&pwd=%s&streamid=%d& ",
                         userWire_, passwordWire_, streamId);
}

int CAPPacket::BuildAudioStopRequest(char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen, "GET audiostream.cgi?user=%s&pwd=%s&streamid=%d&",
                         userWire_, passwordWire_, kStreamStopId);
}

int CAPPacket::BuildRecordListRequest(int pageIndex, int pageSize, char* out, size_t outBytes,
                                      int* outLen) {
    return formatRequest(
        out, outBytes, outLen,
        "GET get_record_file.cgi?PageIndex=%d&PageSize=%d&loginuse=%s&loginpas=%s& ", pageIndex,
        pageSize, userWire_, passwordWire_);
}

// Each spelling is matched literally, so blanks around the equals sign or single quotes around ok
// are not recognised.
bool CAPPacket::IsResultOk(const char* text) {
    return text != nullptr &&
           (std::strstr(text, "result=\"ok\"") != nullptr ||
            std::strstr(text, "result=0") != nullptr || std::strstr(text, "status=0") != nullptr);
}

bool CAPPacket::IsAccountCheckOk(const char* text) {
    return text != nullptr &&
           (std::strstr(text, "result= 0") != nullptr || std::strstr(text, "result=0") != nullptr);
}

// Says only that a result was reported; a failure code such as result=5 passes as well.
bool CAPPacket::HasResult(const char* text) {
    return text != nullptr && std::strstr(text, "result=") != nullptr;
}

// GetIntValue leaves the preset value alone when it finds nothing, and this also covers a null
// text. The blank in the key must occur in the text, so "result=0" gives kStepResultNone while
// "result= 0" gives 0.
int CAPPacket::GetStepResult(const char* text) {
    int result = kStepResultNone;
    GetIntValue(text, "result= ", &result);
    return result;
}

int CAPPacket::GetFileMd5(const char* text, char* out, size_t outBytes) {
    return GetStringValue(text, "filemd5= ", out, outBytes);
}

}  // namespace vantor
