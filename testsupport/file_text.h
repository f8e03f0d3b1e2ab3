#pragma once
// A file's text as the tests read logs and traces back: UTF-8, empty when the file is missing.

#include <QString>

namespace zeter::test {

QString read_text(const QString& path);

}  // namespace zeter::test
