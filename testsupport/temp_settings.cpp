#include "testsupport/temp_settings.h"

#include "core/settings/registry_recheck.h"
#include "testsupport/temp_database.h"

#include <QFile>

namespace zeter::test {

TempSettings::TempSettings()
    : dir_(private_temp_root() + "/settings-XXXXXX"), had_previous_(qEnvironmentVariableIsSet("MERKO_REGISTRY")),
      previous_(qgetenv("MERKO_REGISTRY")) {
    file_ = dir_.path() + "/registry.ini";
    qputenv("MERKO_REGISTRY", QFile::encodeName(file_));
    // Readers that keep a setting look again at once.
    registry_check_file_now();
}

TempSettings::~TempSettings() {
    if (had_previous_)
        qputenv("MERKO_REGISTRY", previous_);
    else
        qunsetenv("MERKO_REGISTRY");
    registry_check_file_now();
}

QByteArray TempSettings::contents() const {
    QFile f(file_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TempSettings::set_contents(const QByteArray& bytes) {
    QFile f(file_);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    f.close();
    // The store would trust its copy for a while yet: the test expects the new bytes.
    registry_check_file_now();
}

}  // namespace zeter::test
