// Readable Qt values in test failures: gtest finds these through the
// argument's namespace, so a failed comparison of strings, lists of strings
// or points shows their text instead of raw bytes.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QPoint& p, std::ostream* os)
{
    *os << '(' << p.x() << ", " << p.y() << ')';
}

inline void PrintTo(const QSize& s, std::ostream* os)
{
    *os << s.width() << 'x' << s.height();
}
