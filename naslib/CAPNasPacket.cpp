#include "CAPNasPacket.h"

#include "morsk_records.h"

#include <memory>

#include "CommandTable.h"

namespace vantor::morsk {

CAPNasPacket::CAPNasPacket() = default;
CAPNasPacket::~CAPNasPacket() = default;

int CAPNasPacket::BuildCommand(int type, const void* data, int length, char* out, size_t outBytes,
                               int* outLen) {
    const NasCommandRow* row = FindNasCommand(type);
    if (row == nullptr || out == nullptr || outBytes == 0) {
        return 0;
    }
    // The CGI part may be as long as the whole request, so it gets a buffer of that size.
    std::unique_ptr<char[]> cgi(new (std::nothrow) char[outBytes]);
    if (!cgi) {
        return 0;
    }
    if (row->requestBytes != 0) {
        if (data == nullptr || length != row->requestBytes) {
            return 0;
        }
        if (FormatNasCgi(*row, data, cgi.get(), outBytes) < 0) {
            return 0;
        }
    } else if (BuildBareCgi(row->cgi, cgi.get(), outBytes) == 0) {
        return 0;
    }
    if (type == NAS_CAMERA_CONTROL) {
        return formatRequest(out, outBytes, outLen, "%s&user=%s&pwd=%s&", cgi.get(), userWire_,
                             passwordWire_);
    }
    return formatRequest(out, outBytes, outLen, "GET %s&user=%s&pwd=%s& ", cgi.get(), userWire_,
                         passwordWire_);
}

int CAPNasPacket::BuildNasLiveStart(int streamId, int channel, char* out, size_t outBytes,
                                    int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "GET livestream.cgi?user=%s&pwd=%s&streamid=%d&channel=%d ", userWire_,
                         passwordWire_, streamId, channel);
}

int CAPNasPacket::BuildNasLiveStop(int channel, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "GET livestream.cgi?user=%s&pwd=%s&streamid=%d&channel=%d&", userWire_,
                         passwordWire_, kStreamStopId, channel);
}

int CAPNasPacket::BuildNasAudioStart(int streamId, int channel, char* out, size_t outBytes,
                                     int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "GET audiostream.cgi?user=%s&pwd=%s&streamid=%d&channel=%d ", userWire_,
                         passwordWire_, streamId, channel);
}

int CAPNasPacket::BuildNasAudioStop(int channel, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "GET audiostream.cgi?user=%s&pwd=%s&streamid=%d&channel=%d&", userWire_,
                         passwordWire_, kStreamStopId, channel);
}

int CAPNasPacket::BuildNasPtz(int command, int channel, char* out, size_t outBytes, int* outLen) {
    return formatRequest(out, outBytes, outLen,
                         "/decoder_control.cgi?loginuse=%s&loginpas=%s&command=%d&onestep=%d"
                         "&channel=%d",
                         userWire_, passwordWire_, command, 0, channel);
}

// Both ends of each range count: 7 and 25 pass, while 8, 24 and 62 do not.
bool CAPNasPacket::IsPtzCommand(int command) {
    return (command >= 0 && command <= 7) || (command >= 25 && command <= 61) ||
           (command >= 90 && command <= 95);
}

}  // namespace vantor::morsk
