#include "core/files/folder_access.h"

#include "core/registration/registration_points.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"

#include <QLocale>

namespace zeter {

namespace {

std::function<bool()>& block_reader() {
    static std::function<bool()> reader;
    return reader;
}

[[maybe_unused]] const bool g_enrolled =
    enrol_registration_point("folder_block_reader", [] { return static_cast<bool>(block_reader()); });

QString with_trailing_delimiter(QString folder) {
    if (!folder.endsWith(u'/') && !folder.endsWith(u'\\')) folder.append(u'/');
    return folder;
}

}  // namespace

void set_folder_block_reader(std::function<bool()> reader) { block_reader() = std::move(reader); }

bool folder_block_on() { return block_reader() && block_reader()(); }

bool folder_access_allowed(const QString& path) {
    const qsizetype cut = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    if (cut < 0) return true;
    const QString folder = path.left(cut + 1);
    if (!folder_block_on()) return true;
    const QLocale locale;
    const QString allowed = locale.toUpper(current_company().direktorij);
    if (locale.toUpper(with_trailing_delimiter(folder)).startsWith(allowed)) return true;
    show_error(QStringLiteral("Nimate dostopa do izbrane mape!"));
    return false;
}

}  // namespace zeter

