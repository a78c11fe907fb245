/*
 * Turns running stream counters into rates, classifies the network path and formats a reading as
 * two lines of text. Update works on the difference from the stored baseline previous_, so the
 * first call yields no rates and one object should follow one stream. Format shows a dash for each
 * rate that could not be computed.
 */
#include "PaneHealth.h"

#include <arpa/inet.h>

#include <string>

namespace vantor::client {

PaneHealth::Reading PaneHealth::Update(const Counters& now, int reconnects, Path path) {
    Reading r;
    r.reconnects = reconnects;
    r.path = path;
    r.dropped = now.dropped;
    // A counter below its earlier value would give a meaningless difference, so such a reading
    // yields no rates and becomes the new baseline.
    const bool backwards = now.shown < previous_.shown || now.bytes < previous_.bytes ||
                           now.decoded < previous_.decoded || now.decode_us < previous_.decode_us;
    if (have_previous_ && !backwards && now.at_ms > previous_.at_ms) {
        // The time test above keeps this divisor positive. For 50 more shown frames and 500000
        // more bytes in 2000 ms, fps is 25 and the bit rate 500000 * 8 / 1000 / 2 = 2000.
        const double seconds = static_cast<double>(now.at_ms - previous_.at_ms) / 1000.0;
        r.rates = true;
        r.fps = static_cast<double>(now.shown - previous_.shown) / seconds;
        r.kbit_per_s = static_cast<double>(now.bytes - previous_.bytes) * 8.0 / 1000.0 / seconds;
        // 50 frames decoded in 200000 us average 200000 / 1000 / 50 = 4 ms; with no new frame the
        // result is 0, not a division by zero.
        const uint64_t frames = now.decoded - previous_.decoded;
        r.decode_ms = frames == 0 ? 0.0
                                  : static_cast<double>(now.decode_us - previous_.decode_us) /
                                        1000.0 / static_cast<double>(frames);
    }
    // A reading without a later time is otherwise not stored, so the next difference still spans
    // from the older baseline.
    if (!have_previous_ || backwards || now.at_ms > previous_.at_ms) {
        previous_ = now;
        have_previous_ = true;
    }
    return r;
}

PaneHealth::Path PaneHealth::PathOf(bool p2p, int path_mode, std::string_view host) {
    if (p2p) {
        switch (path_mode) {
            case 1:
                return Path::Direct;
            case 2:
                return Path::Relayed;
            case 3:
                return Path::Lan;
            default:
                return Path::Unknown;
        }
    }
    in_addr a{};
    // inet_pton needs a terminated string, which a string_view does not guarantee.
    const std::string text(host);
    if (text.empty()) {
        return Path::Unknown;
    }
    if (inet_pton(AF_INET, text.c_str(), &a) != 1) {
        return Path::Direct;  // a name: where it leads is not ours to guess
    }
    // Host byte order puts the first octet in the top bits, so each shift leaves a network prefix.
    // Octets 172 and 20 start with 0xAC14 and give 0xAC1 after the shift by 20, hence Lan; 172 and
    // 32 give 0xAC2, hence Direct.
    const uint32_t ip = ntohl(a.s_addr);
    const bool local = (ip >> 24) == 127 || (ip >> 24) == 10 || (ip >> 20) == 0xAC1 ||
                       (ip >> 16) == 0xC0A8 || (ip >> 16) == 0xA9FE;
    return local ? Path::Lan : Path::Direct;
}

QString PaneHealth::Format(const Reading& r, const Texts& texts) {
    QString path;
    switch (r.path) {
        case Path::Lan:
            path = texts.lan;
            break;
        case Path::Direct:
            path = texts.direct;
            break;
        case Path::Relayed:
            path = texts.relayed;
            break;
        case Path::Unknown:
            path = QStringLiteral("-");
            break;
    }
    const QString none = QStringLiteral("-");
    // Each arg() fills the lowest-numbered placeholder left, so the texts must number them in this
    // order, though they may place them freely.
    const QString line1 = texts.line1.arg(r.rates ? QString::number(r.fps, 'f', 1) : none)
                              .arg(r.rates ? QString::number(r.kbit_per_s, 'f', 0) : none)
                              .arg(r.rates ? QString::number(r.decode_ms, 'f', 1) : none);
    const QString line2 = texts.line2.arg(r.dropped).arg(r.reconnects).arg(path);
    return line1 + QLatin1Char('\n') + line2;
}

}  // namespace vantor::client
