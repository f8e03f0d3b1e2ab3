#pragma once
// Readable GoogleTest output for Qt strings and string lists.

#include "testsupport/qt_print.h"

#include <QStringList>

#include <ostream>

inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '{';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l[i].toStdString() << '"';
    *os << '}';
}
