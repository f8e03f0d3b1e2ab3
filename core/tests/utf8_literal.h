#pragma once
// Source literals with letters beyond ASCII, as QString.

#include <QString>

namespace zeter::test {

inline QString u(const char* s) { return QString::fromUtf8(s); }

}  // namespace zeter::test
