#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>

namespace zeter::test {

namespace {
QString temp_root() {
    const QString base = qEnvironmentVariable("ZETER_TEST_TMP");
    return (base.isEmpty() ? QDir::tempPath() : base) + "/settings-XXXXXX";
}
}  // namespace

TempSettings::TempSettings()
    : dir_(temp_root()), had_previous_(qEnvironmentVariableIsSet("MERKO_REGISTRY")),
      previous_(qgetenv("MERKO_REGISTRY")) {
    file_ = dir_.path() + "/registry.ini";
    qputenv("MERKO_REGISTRY", QFile::encodeName(file_));
}

TempSettings::~TempSettings() {
    if (had_previous_)
        qputenv("MERKO_REGISTRY", previous_);
    else
        qunsetenv("MERKO_REGISTRY");
}

QByteArray TempSettings::contents() const {
    QFile f(file_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TempSettings::set_contents(const QByteArray& bytes) {
    QFile f(file_);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

}  // namespace zeter::test
