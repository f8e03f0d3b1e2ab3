/*
 * Works out what a batch cycle calls one database: its file names, folders, log text and ZIP name,
 * all from the kind, company and year. cycle_names takes one of two paths: with DBPath set, the
 * names derive from the database's path in the server data folder, otherwise from a table of base
 * names under the installation folder. The ZIP name is built in steps: zip_naming picks the form,
 * zip_version_tag makes the ending and cycle_zip_name joins them. The current company's state must
 * be filled in beforehand, since it decides the path and can supply the version.
 */
#include "backup/batch/cycle_names.h"

#include "admin/firebird_versions.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/state/company_state.h"

#include <QDateTime>
#include <QFileInfo>

namespace zeter {

namespace {

struct KindNames {
    char kind;
    const char* base;
    const char* temporary_base;
    const char* backup;
    const char* zip_word;
};

// The first row is also the fallback for an unknown kind, so V must stay first. For P and D the
// temporary base is shorter than the base: merko_priloge.fdb is rebuilt through priloge_rdx.fdb.
constexpr KindNames kKinds[] = {
    {'V', "merko", "merko", "kopija.mrk", "Merko"},
    {'P', "merko_priloge", "priloge", "kopija_priloge.mrk", "Priloge"},
    {'D', "merko_dokumenti", "dokumenti", "kopija_dokumenti.mrk", "Dokumenti"},
    {'F', "firme", "firme", "kopija_firme.mrk", "Firme"},
    {'S', "skupna", "skupna", "kopija_skupna.mrk", "Skupna"},
};

const KindNames& names_of(QChar kind) {
    for (const KindNames& k : kKinds)
        if (kind.toUpper() == QLatin1Char(k.kind)) return k;
    return kKinds[0];
}

// The path of the database in the server data folder, upper case.
QString server_folder_path(const CycleDatabase& db) {
    // An unlisted kind falls to the data database here too, in step with names_of.
    switch (db.kind.toUpper().unicode()) {
    case 'D': return documents_database_path(db.company).toUpper();
    case 'F': return QStringLiteral("ZAVIZ.FDB");
    case 'P': return attachments_database_path(db.year, db.company).toUpper();
    case 'S': return QStringLiteral("SKUPNA.FDB");
    default: return company_database_path(db.year, db.company).toUpper();
    }
}

QString with_extension(const QString& path, const QString& extension) {
    const QFileInfo info(path);
    const QString folder = path.left(path.size() - info.fileName().size());
    return folder + info.completeBaseName() + extension;
}

}  // namespace

CycleNames cycle_names(const CycleDatabase& db, const QString& installation_folder) {
    const KindNames& k = names_of(db.kind);
    const TPodatkiPodjetja& c = current_company();
    const QString year = db.year > 0 ? QString::number(db.year) + u'_' : QString();
    CycleNames n;
    n.zip_word = QString::fromLatin1(k.zip_word);
    n.backup_file = year + QString::fromLatin1(k.backup);
    const QString install = with_slash(installation_folder);
    // F and S carry company 0, so their backups and archives go straight into the installation
    // folder.
    n.company_folder = db.company > 0 ? install + QString::number(db.company) + u'/' : install;
    if (!c.DBPath.isEmpty()) {
        n.server_folder = true;
        const QString path = server_folder_path(db);
        n.database_name = with_extension(path, QStringLiteral(".FDB"));
        n.old_name = with_extension(path, QStringLiteral(".GDB"));
        n.first_temporary = with_extension(path, QStringLiteral("_RDX.FDB"));
        n.second_temporary = with_extension(path, QStringLiteral("_RDX2.FDB"));
        QString folder = c.ServerPath;
        // A colon at index 2 or later ends a host name, which is cut off: srv:/data becomes /data.
        // At index 1 it follows a drive letter, as in C:/data, and the path stays whole.
        const qsizetype colon = folder.indexOf(u':');
        if (colon >= 2) folder = folder.mid(colon + 1);
        n.database_folder = with_slash(folder);
        return n;
    }
    n.database_folder = n.company_folder;
    n.old_name = year + QString::fromLatin1(k.base) + QStringLiteral(".gdb");
    n.database_name = database_file_name(year + QString::fromLatin1(k.base) + QStringLiteral(".fdb"), -1);
    n.first_temporary = database_file_name(year + QString::fromLatin1(k.temporary_base) + QStringLiteral("_rdx.fdb"), -1);
    n.second_temporary =
        database_file_name(year + QString::fromLatin1(k.temporary_base) + QStringLiteral("_rdx2.fdb"), -1);
    return n;
}

QString cycle_item_text(const CycleDatabase& db, BatchMode mode) {
    QString text = batch_action_word(mode);
    switch (db.kind.toUpper().unicode()) {
    case 'P': text += QStringLiteral("baze prilog podjetja"); break;
    case 'D': text += QStringLiteral("baze dokumentov podjetja"); break;
    case 'F': text += QStringLiteral("baze ZAVIZ"); break;
    case 'S': text += QStringLiteral("baze SKUPNA"); break;
    default: text += QStringLiteral("podat. baze podjetja"); break;
    }
    if (db.company > 0) text += u' ' + QString::number(db.company);
    if (db.year > 0) text += QStringLiteral(" za leto ") + QString::number(db.year);
    return text;
}

// Plain names hold neither company number nor time, so an archive step and a later restore step,
// each working the name out anew, arrive at the same file.
ZipNaming zip_naming(BatchMode mode) {
    switch (mode) {
    case BatchMode::ArchiveOldServer:
    case BatchMode::RestoreNewServer:
    case BatchMode::ArchiveRestoreNewServer: return ZipNaming::Plain;
    case BatchMode::RestoreFb50: return ZipNaming::Numbered;
    default: return ZipNaming::Stamped;
    }
}

QString zip_version_tag(int run_code, bool embedded_old_structure) {
    int code = run_code < 1 ? firebird_version_code(current_company().IBInfo) : run_code;
    // An embedded old structure turns 50 into 25, hence Fb25; 29 and below stay as they are, and 3
    // is padded to Fb03.
    if (code > 29 && embedded_old_structure) code = 25;
    if (code < 1) return QStringLiteral("FbXy");
    return QStringLiteral("Fb") + QString::number(code).rightJustified(2, u'0');
}

// Company 7, year 2023, Numbered, gives Arh-2023-Merko-007-Fb50.zip. The year must stay right
// after "Arh-": company_run reads it back from characters 4 to 7 of the file name.
QString cycle_zip_name(const CycleDatabase& db, const QString& zip_word, ZipNaming naming, const QString& tag) {
    QString name = QStringLiteral("Arh-");
    if (db.year > 0) name += QString::number(db.year) + u'-';
    name += zip_word;
    if (naming != ZipNaming::Plain) name += u'-' + QString::number(db.company).rightJustified(3, u'0');
    if (naming == ZipNaming::Stamped)
        name += u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    return name + u'-' + tag + QStringLiteral(".zip");
}

}  // namespace zeter
