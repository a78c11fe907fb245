// Text between the devices' UTF-8 records and the widgets' strings.
// Thread: any; no state.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

namespace vantor::client {

inline QString Utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

inline std::string Std(const QString& s) {
    const QByteArray b = s.toUtf8();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

}  // namespace vantor::client
