// The core's UTF-16 text handed to Qt for drawing and measuring.
#pragma once

#include <QString>
#include <string_view>

inline QString QStringOf(std::u16string_view s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}
