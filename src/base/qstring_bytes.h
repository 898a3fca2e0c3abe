#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace kelvane {

// Texts are bytes (UTF-8) everywhere below the widgets; the Qt layers convert at their edge
// with these two. Header-only and for the Qt layers: the core's targets have no Qt to include.

inline QString FromBytes(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string ToBytes(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

} // namespace kelvane
