#include "admin/moves/move_paths.h"

#include "admin/program_globals.h"
#include "core/paths/folder_slash.h"
#include "core/state/company_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace zeter {

QString company_folder(int company) { return installation_folder() + QString::number(company) + u'/'; }

QString hidden_data_folder() { return hidden_folder_of(current_company().DBPath); }

QString hidden_folder_of(const QString& db_path) {
    QString path = db_path.trimmed();
    if (path.isEmpty()) return {};
    const qsizetype colon = path.indexOf(u':');
    if (colon > 1) path = path.mid(colon + 1);
    return with_slash(QDir::fromNativeSeparators(path));
}

QString hidden_name_prefix(int company) { return QStringLiteral("V%1_").arg(company, 4, 10, QLatin1Char('0')); }

bool is_database_file_name(const QString& file_name) {
    QString ext = current_company().dbExt.trimmed();
    if (ext.startsWith(u'.')) ext = ext.mid(1);
    const QString suffix = QFileInfo(file_name).suffix();
    return suffix.compare(QLatin1String("fdb"), Qt::CaseInsensitive) == 0 ||
           (!ext.isEmpty() && suffix.compare(ext, Qt::CaseInsensitive) == 0);
}

bool file_writable(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::access(folder.constData(), W_OK) != 0) return false;
    return !QFileInfo::exists(path) || ::access(QFile::encodeName(path).constData(), W_OK) == 0;
}

QString ini_write_error_text(const QString& ini_file) {
    return QStringLiteral("Ne morem zapisati parametrov v \"") + ini_file +
           QStringLiteral("\"!\r\nDatoteka je verjetno v uporabi ali zaklenjena...");
}

}  // namespace zeter
