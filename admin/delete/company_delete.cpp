/*
 * Deletes a company, either with its folder and databases or only from the list of companies. Both
 * ways check the user's rights, ask for confirmation and then change the register's tables, the
 * in-memory list and the saved register as one unit, which is undone when a step fails. The full
 * deletion also requires that nobody is using the databases, takes the lock of the data folder,
 * moves the files worth keeping into an archive folder and renames the company folder until the
 * register is committed. The layout reported by hidden_layout decides whether databases are
 * handled as files in the folder or dropped through the server. The shared-password login is a
 * replaceable function kept in one static slot.
 */
#include "admin/delete/company_delete.h"

#include "admin/attachments/attachment_list.h"
#include "admin/company_connections.h"
#include "admin/data_folder.h"
#include "admin/files/verified_move.h"
#include "admin/program_globals.h"
#include "admin/register/archive_log.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/registration/registration_points.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/menu_rights.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

namespace zeter {

using memdata::MemDataset;

namespace {

// The slot is a static inside the function, so it is constructed on first use and can be set or
// read during the start-up of other translation units in whatever order they run.
SharedPasswordLogin& shared_login() {
    static SharedPasswordLogin login;
    return login;
}

// Enrolled during static initialisation. The lambda looks into the slot when it is called, so a
// login that is set later still counts.
[[maybe_unused]] const bool g_shared_login_enrolled =
    enrol_registration_point("admin.shared_password_login", [] { return bool(shared_login()); });

constexpr long kMissingFile = 335544344;  // I/O error during "open": no such database

// Gives "(7) Name" for 7 and "Name". The name is inserted last, so a "%1" inside it is not taken
// for a place marker.
QString company_text(int n, const QString& name) { return QStringLiteral("(%1) %2").arg(n).arg(name); }

// The extension without its dot, ready to follow "*.": ".gdb" gives "gdb", "gdb" stays, and an
// empty setting gives "fdb".
QString db_ext() {
    const QString ext = current_company().dbExt.trimmed();
    return ext.startsWith(u'.') ? ext.mid(1) : (ext.isEmpty() ? QStringLiteral("fdb") : ext);
}

// Rights and the shared-password login; false (told) when the user may not delete.
bool delete_allowed(const CompanyDeletion& d, int n, const QString& name) {
    // Numbers of 0 and below pass without any check of rights or login.
    if (n <= 0) return true;
    const TPodatkiPodjetja& cc = current_company();
    const DeleteRight right = company_delete_right(n);
    if (right != DeleteRight::Allowed) {
        show_info(QStringLiteral("Brisanje podatkov podjetja ni dovoljeno!\r\n\r\nUporabnik ") + cc.user +
                  (right == DeleteRight::NoRight ? QStringLiteral(" nima dovolj pravic (+P)")
                                                 : QStringLiteral(" nima pravic (ne obstaja)")) +
                  QStringLiteral("\r\nza brisanje podjetja ") + company_text(n, name) + u'.');
        return false;
    }
    if (!(cc.skupna_gesla_uporabnikov || cc.skupna_gesla_v3)) return true;
    bool local_ok = false;
    // ok refers to the caller's flag when there is one, so a successful login is remembered and
    // the next deletion with the same flag does not ask again. Without a flag the local variable
    // makes each call ask. A refused login leaves false, and the next call asks anew.
    bool& ok = d.ok_user_skupna_gesla ? *d.ok_user_skupna_gesla : local_ok;
    if (!ok) {
        if (!shared_login()) {
            // Without the login nobody is let through.
            show_info(point_unavailable("admin.shared_password_login"));
            return false;
        }
        ok = shared_login()(QStringLiteral("Brisanje podatkov podjetja"));
    }
    if (!ok)
        show_info(QStringLiteral("Brisanje podatkov podjetja ni dovoljeno!\r\n\r\nUporabnik ") + cc.user +
                  QStringLiteral(" nima dovolj pravic."));
    return ok;
}

// The database files whose users are checked before anything is moved or dropped.
struct DatabaseToCheck {
    QString file_name;
    // 0 unless the file name was composed for a given year; it is passed on unchanged in
    // CompanyDatabaseRequest.
    int past_year = 0;
};

// In the open layout the folder itself tells which databases there are. In the hidden layout the
// names are composed instead: three without a year, then two for each year from two ahead to 25
// back.
std::vector<DatabaseToCheck> databases_of(int n, const QString& company_folder) {
    std::vector<DatabaseToCheck> out;
    if (!hidden_layout()) {
        const QStringList names = QDir(company_folder).entryList({QStringLiteral("*.") + db_ext()},
                                                                 QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
        for (const QString& f : names) out.push_back({f});
        return out;
    }
    out.push_back({company_database_path(-1, n)});
    out.push_back({attachments_database_path(-1, n)});
    out.push_back({documents_database_path(n)});
    const int year = QDate::currentDate().year();
    for (int y = year + 2; y >= year - 25; --y) {
        // Years before 2001 are left out. With 2025 as the current year the loop runs from 2027 to
        // 2000 and skips 2000, which leaves 27 years, or 57 names together with the three above.
        // drop_company_databases goes through the same range, so a change here belongs there too.
        if (y < 2001 || y > 9999) continue;
        out.push_back({company_database_path(y, n), y});
        out.push_back({attachments_database_path(y, n), y});
    }
    return out;
}

// Describes one attachment, for example "- ANA, PC1 (ip), program". Empty parts are left out
// together with their commas, and the ip stands alone without brackets when the station has no
// name. The fields are looked up by name in the list but read from the given row, so the list's
// current record does not matter.
QString user_line(const MemDataset& list, const db::Row& row) {
    auto text = [&](const char* f) { return row[static_cast<std::size_t>(list.field_index(QString::fromLatin1(f)))].toString(); };
    QString where = text("PostajaIme");
    const QString ip = text("PostajaIp");
    if (!ip.isEmpty()) where = where.isEmpty() ? ip : where + QStringLiteral(" (") + ip + u')';
    QStringList parts{text("FbUser")};
    if (!where.isEmpty()) parts << where;
    if (!text("Process").isEmpty()) parts << text("Process");
    return QStringLiteral("- ") + parts.join(QStringLiteral(", "));
}

// True when nobody uses the company's databases and each could be examined; else told.
bool databases_free(int n, const QString& name, const QString& company_folder) {
    // One list gathers the users of all the databases, and unchecked gathers the databases that
    // could not be examined. Both are collected to the end, so the user gets one message with
    // every obstacle instead of one per attempt.
    MemDataset list;
    create_attachment_list(list);
    QStringList unchecked;
    for (const DatabaseToCheck& db : databases_of(n, company_folder)) {
        CompanyDatabaseRequest r;
        db::Connection c(QStringLiteral("BAZA_DIR_") + QString::number(n));
        try {
            r.company = n;
            r.file_name = db.file_name;
            r.past_year = db.past_year;
            open_company_database(c, r);
        } catch (const db::DbException& e) {
            // A database that cannot be opened counts as an obstacle, the same as one in use,
            // because nothing is known about its users.
            unchecked << db.file_name + QStringLiteral(": ") + e.message();
            continue;
        }
        // The login is changed on the definition that open_company_database has prepared, before
        // the attachments are collected. Firebird shows an ordinary user only their own
        // attachments, while SYSDBA sees those of everybody.
        use_sysdba_login(c.definition());
        const AttachmentCheck check = collect_database_attachments(c, list, n, name);
        if (check.result == UsersCheck::Unknown) unchecked << db.file_name + QStringLiteral(": ") + check.error;
    }
    // Deleting may go on only when no user was found and no database remained unexamined.
    if (list.is_empty() && unchecked.isEmpty()) return true;
    QString text = QStringLiteral("Podjetja ") + company_text(n, name) + QStringLiteral(" ne morem brisati.");
    if (!list.is_empty()) {
        text += QStringLiteral("\r\n\r\nV podatkovnih bazah podjetja so prijavljeni uporabniki:");
        for (const db::Row& row : list.rows()) text += QStringLiteral("\r\n") + user_line(list, row);
    }
    if (!unchecked.isEmpty())
        text += QStringLiteral("\r\n\r\nNe morem preveriti, ali so v bazah uporabniki:\r\n") +
                unchecked.join(QStringLiteral("\r\n"));
    show_warning(text);
    return false;
}

// Runs the statements in order; the first failure stops them and is told in error.
bool run_statements(const QString& connection, const QStringList& statements, QString* error) {
    // execute_sql_ex reports through the failure text, so an empty text means success. Undoing the
    // statements that already ran is left to the caller, who must have a transaction open.
    for (const QString& s : statements) {
        QString failure;
        execute_sql_ex(s, false, connection, false, 0, &failure);
        if (!failure.isEmpty()) {
            if (error) *error = s + QStringLiteral(": ") + failure;
            return false;
        }
    }
    return true;
}

// The register's row of the company, taken out of the working copy; put back on failure.
struct TakenRow {
    memdata::MemDataset* companies = nullptr;
    QVariantList values;
    bool taken = false;
    void take(memdata::MemDataset* list, int n) {
        companies = list;
        // With no list, or no such company in it, taken stays false and put_back later does
        // nothing.
        if (!list || !list->locate(QStringLiteral("SIFRA"), {n})) return;
        // The values are copied in field order before the record goes, since append_record needs
        // them in that order to rebuild the row.
        if (const db::Row* current = list->current_row())
            for (const auto& v : *current) values << v;
        taken = list->delete_record();
    }
    void put_back() {
        // The row comes back as an appended record. Clearing taken afterwards keeps a second call
        // from adding it twice.
        if (taken && companies) companies->append_record(values);
        taken = false;
    }
};

// The warning about data and archives appears only for a company found in the register; otherwise
// just its number and name are shown. The archive line differs by layout, because databases
// dropped through the server do not end up in the archive folder as files.
bool confirmed_by_dialog(int n, const QString& name, bool found) {
    const QString caption = found ? QStringLiteral("Brisanje vseh podatkov podjetja") : QStringLiteral("Brisanje podjetja");
    paramdialog::TForm_ekran dialog(nullptr, caption);
    if (found) {
        dialog.dodaj_text(QStringLiteral("POZOR!!"));
        dialog.dodaj_text(QStringLiteral("Sedaj bom pobrisal podjetje z vsemi podatki in arhivi."));
        dialog.dodaj_text(hidden_layout()
                              ? QStringLiteral("Arhivske MRK in ZIP datoteke bom prenesel v mapo ArhivF7.")
                              : QStringLiteral("Podatkovne baze in varnostne arhive bom prenesel v mapo ArhivF7."));
        dialog.dodaj_text(QStringLiteral("Pred brisanjem je priporočljivo narediti varnostni arhiv podatkov."));
        dialog.dodaj_text(QStringLiteral(" "));
        dialog.dodaj_text(QStringLiteral("-"));
    }
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.dodaj_text(QStringLiteral("Štev. podjetja:  ") + QString::number(n));
    dialog.dodaj_text(QStringLiteral("Naziv podjetja: ") + name);
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.dodaj_text(QStringLiteral("-"));
    dialog.dodaj_text(QStringLiteral(" "));
    dialog.dodaj_text(QStringLiteral("Če to zares lahko storim potrdi z F9 drugače prekini z ESC."));
    dialog.dodaj_text(QStringLiteral(" "));
    // Any result other than kPrekini counts as a confirmation.
    return dialog.ShowModal() != paramdialog::kPrekini;
}

// The kept files moved into the archive folder; put back in reverse order on a failure.
struct KeptFiles {
    // Both folders are joined directly with the bare file names in moved, so they must end with a
    // slash.
    QString company_folder;
    QString archive_folder;
    QStringList moved;
    // Empty when every file is back; else the lines of those that stay in the archive folder.
    QString put_back() {
        QStringList left;
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            QString error;
            // A file that cannot go back does not stop the others; its error line is collected and
            // the file stays in the archive folder.
            if (!move_file_keeping_target(archive_folder + *it, company_folder + *it, &error)) left << error;
        }
        // Emptied so that a repeated call finds nothing to move. move_to_archive calls put_back on
        // a failure and the fail lambda of delete_company_steps calls it again; the second call
        // returns an empty text.
        moved.clear();
        if (left.isEmpty()) return {};
        return QStringLiteral("\r\n\r\nTeh datotek ni bilo mogoče vrniti v mapo ") + company_folder +
               QStringLiteral(" in ostajajo v mapi ") + archive_folder + QStringLiteral(":\r\n") +
               left.join(QStringLiteral("\r\n"));
    }
};

// An archive folder of deleted companies whose names do not meet those of an earlier
// deletion: that one's files stay as they are, the new ones go into a dated subfolder.
QString free_archive_folder(const QString& archive_folder, const QStringList& files) {
    // QFileInfo::exists follows links and says no for one whose target is missing, so links are
    // asked about separately. Such a name is taken as well.
    const auto clashes = [&files](const QString& folder) {
        for (const QString& f : files)
            if (QFileInfo::exists(folder + f) || QFileInfo(folder + f).isSymLink()) return true;
        return false;
    };
    if (!clashes(archive_folder)) return archive_folder;
    const QString dated = archive_folder + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss"));
    QString folder = dated + u'/';
    // Tries the time stamp alone, then stamp_2, stamp_3 and so on. A folder that does not exist
    // yet, or that exists without any of the names, ends the search.
    for (int i = 2; QFileInfo::exists(folder) && clashes(folder); ++i) folder = dated + u'_' + QString::number(i) + u'/';
    return folder;
}

// Moves the kept files; on a failure the ones already moved go back and false is told.
bool move_to_archive(KeptFiles& kept, const QStringList& files, QString* error) {
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(kept.archive_folder)) {
        *error = QStringLiteral("Ne morem ustvariti mape ") + kept.archive_folder + u'.';
        return false;
    }
    for (const QString& f : files) {
        QString why;
        if (move_file_keeping_target(kept.company_folder + f, kept.archive_folder + f, &why)) {
            // Recorded only after the move has succeeded, so put_back touches nothing but files
            // that really lie in the archive folder.
            kept.moved << f;
            continue;
        }
        *error = QStringLiteral("Podjetja ne morem brisati, ker datoteke ni mogoče prenesti v mapo ArhivF7.\r\n") + why +
                 kept.put_back();
        return false;
    }
    return true;
}

// Drops one database with the SYSDBA login, which may drop any user's database. A
// database that is not there counts as dropped; any other failure is told.
bool drop_with_sysdba(const QString& path, QString* error) {
    // A connection of its own, defined from the path alone and then given the SYSDBA login. The
    // database has to be opened before it can be dropped.
    db::Connection c(QStringLiteral("BRISANJE_BAZE"));
    define_connection(u'I', TUporabnik::Sysdba, path, c, {}, {}, current_company().IBInfo.ver_fb_3x);
    use_sysdba_login(c.definition());
    try {
        c.open();
    } catch (const db::DbException& e) {
        // The same code comes for a file that is no database: only a missing one counts.
        if (e.gds_code() == kMissingFile && e.message().contains(QLatin1String("No such file"), Qt::CaseInsensitive))
            return true;
        *error = path + QStringLiteral(": ") + e.message();
        return false;
    }
    // Kept apart from the opening: once the database has been opened it exists, so no error from
    // here on may count as a missing file.
    try {
        c.drop_database();
        return true;
    } catch (const db::DbException& e) {
        *error = path + QStringLiteral(": ") + e.message();
        return false;
    }
}

// Drops the company's databases on the server (hidden-data-folder layout); false (with
// the reason) when one that is there could not be dropped.
bool drop_company_databases(int n, QString* error) {
    // The server needs full paths, while the composed names are relative. The company's main
    // database is therefore opened first, and whatever precedes its name in the DATABASE parameter
    // serves as the prefix for the others: "srv:/fb/" plus the name gives "srv:/fb/".
    const QString data_file = company_database_path(-1, n);
    QString prefix;
    try {
        db::Connection c(QStringLiteral("BAZA_POD_") + QString::number(n));
        CompanyDatabaseRequest r;
        r.company = n;
        open_company_database(c, r);
        const QString database = c.definition().param(QStringLiteral("DATABASE"));
        const qsizetype at = database.lastIndexOf(data_file, -1, Qt::CaseInsensitive);
        // Neither a name that is not found (-1) nor one at the very start (0) gives a prefix; both
        // end in the refusal below.
        if (at > 0) prefix = database.left(at);
        c.close();
    } catch (const db::DbException& e) {
        *error = data_file + QStringLiteral(": ") + e.message();
        return false;
    }
    if (prefix.isEmpty()) {
        *error = QStringLiteral("Ne najdem mesta baze ") + data_file + u'.';
        return false;
    }
    // Many of these names may have no database behind them. That does no harm, as drop_with_sysdba
    // treats a missing one as dropped.
    QStringList files{data_file, attachments_database_path(-1, n), documents_database_path(n)};
    const int year = QDate::currentDate().year();
    for (int y = year + 2; y >= year - 25; --y) {
        if (y < 2001 || y > 9999) continue;
        files << company_database_path(y, n) << attachments_database_path(y, n);
    }
    // The loop goes on after a failure, so the message names every database that stayed.
    QStringList failed;
    for (const QString& f : files) {
        QString why;
        if (!drop_with_sysdba(prefix + f, &why)) failed << why;
    }
    if (failed.isEmpty()) return true;
    *error = QStringLiteral("Podatkovnih baz podjetja ni bilo mogoče pobrisati:\r\n") + failed.join(QStringLiteral("\r\n"));
    return false;
}

// A missing file and an empty one both give no bytes; exists tells them apart for
// restore_contents.
QByteArray file_contents(const QString& file, bool* exists) {
    QFile f(file);
    *exists = f.exists();
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file that was not there before is removed again, so that the state before the deletion returns
// exactly.
void restore_contents(const QString& file, const QByteArray& bytes, bool existed) {
    if (!existed) {
        QFile::remove(file);
        return;
    }
    write_file_atomically(file, bytes);
}

// Whether path lies in folder or is it (links resolved where they exist).
bool inside_folder(const QString& path, const QString& folder) {
    // canonicalFilePath is empty for a path that does not exist, hence the cleaned absolute path
    // as a substitute. The closing slash makes the comparison work on whole folder names: "/f/12/"
    // does not start with "/f/1/", although "/f/12" starts with "/f/1".
    const auto real = [](const QString& p) {
        const QString canonical = QFileInfo(p).canonicalFilePath();
        return with_slash(canonical.isEmpty() ? QDir::cleanPath(QFileInfo(p).absoluteFilePath()) : canonical);
    };
    return real(path).startsWith(real(folder));
}

QString errno_text() { return system_error_text(errno); }

// cleanPath takes off the trailing slash that the folder names here carry. The system's rename
// works within one file system, so the two names should have the same parent.
bool rename_folder(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(QDir::cleanPath(from)).constData(), QFile::encodeName(QDir::cleanPath(to)).constData()) == 0;
}

// F7 after the checks: the kept files into the archive folder, the company folder set
// aside, the rows deleted and the register saved in one transaction (the databases
// dropped inside it in the hidden layout), and only then the folder removed. Any failure
// puts back what moved and is told; false then.
bool delete_company_steps(const CompanyDeletion& d, int n, const QString& name, bool found) {
    const QString parent = installation_folder();
    const QString company_folder = with_slash(parent + QString::number(n));
    // A company without a folder is not turned away. If it stands in the register a message is
    // shown, and then only the steps on the register are carried out.
    const bool has_folder = QFileInfo(company_folder).isDir();
    if (!has_folder && found) show_error(QStringLiteral("Ne morem brisati podjetja, ki še ni bilo instalirano!"));
    // Listing a folder needs the read right and reaching its files the execute right. Without them
    // the files to keep would not be found and would disappear with the folder.
    if (has_folder && (!QFileInfo(company_folder).isReadable() || !QFileInfo(company_folder).isExecutable())) {
        show_error(QStringLiteral("Mape ") + company_folder + QStringLiteral(" ni mogoče brati."));
        return false;
    }
    KeptFiles kept;
    QString working;
    // For company 12 this is ".brisanje_12" next to the folder "12", so setting it aside is a mere
    // rename without copying.
    const QString aside = parent + QStringLiteral(".brisanje_") + QString::number(n);
    bool set_aside = false;
    QString error;
    // The one way out on failure once files may have moved. The folder is renamed back first,
    // because put_back moves the kept files into it. The variables are captured by reference, so
    // the lambda undoes just what has been done by the time it is called, and its false lets
    // callers write "return fail(...)".
    const auto fail = [&](const QString& why) {
        QString text = why;
        if (set_aside && !rename_folder(aside, company_folder))
            text += QStringLiteral("\r\n\r\nMape podjetja ni bilo mogoče vrniti; njena vsebina je v mapi ") + aside + u'.';
        set_aside = false;
        text += kept.put_back();
        show_error(text);
        return false;
    };
    if (has_folder) {
        write_archive_log(d.firme_connection, {n, QStringLiteral("Brisanje podjetja (F7)"),
                                               QStringLiteral("Brisanje podjetja ") + company_text(n, name)});
        // A working folder that is set but does not exist is treated as not set;
        // deleted_companies_folder then uses the parent folder.
        working = read_db_param(QStringLiteral("DELOVNI_DIREKTORIJ"), d.firme_connection).trimmed();
        if (!working.isEmpty() && !QFileInfo(working).isDir()) working.clear();
        working = with_slash(working);
        const QString archive = deleted_companies_folder(working, parent, n);
        // Kept files inside the folder that is emptied would go with it.
        if (inside_folder(archive, company_folder))
            return fail(QStringLiteral("Podjetja ne morem brisati: mapa za podatke brisanih podjetij ") + archive +
                        QStringLiteral(" je v mapi podjetja ") + company_folder +
                        QStringLiteral(".\r\nDelovna mapa programov naj bo zunaj map podjetij."));
        // A folder set aside by an earlier run may still hold data of the company, so it is left
        // for the user to look through and nothing is moved.
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink())
            return fail(QStringLiteral("Podjetja ne morem brisati: mapa ") + aside +
                        QStringLiteral(" je ostala od prejšnjega brisanja. Preglej jo in jo odstrani."));
        // The names are collected before the archive folder is chosen, because free_archive_folder
        // compares exactly these names with what is already there.
        const QStringList files = files_to_keep(company_folder, n, hidden_layout());
        kept.company_folder = company_folder;
        kept.archive_folder = free_archive_folder(archive, files);
        if (!move_to_archive(kept, files, &error)) return fail(error);
        // The rest of the folder is set aside; it goes only after the register has changed.
        if (!rename_folder(company_folder, aside))
            return fail(QStringLiteral("Mape ") + company_folder + QStringLiteral(" ni mogoče pobrisati: ") + errno_text());
        // From here on fail has to rename the folder back.
        set_aside = true;
    }

    // Looked up only now, after the files have moved, so an unavailable connection also has to
    // leave through fail.
    db::Connection* firme = d.firme_connection.isEmpty() ? nullptr : db::find_connection(d.firme_connection);
    if (!firme) return fail(QStringLiteral("Baza podjetij ni odprta; podjetja ne brišem."));
    const QString ini = settings_ini_path();
    bool ini_existed = false;
    // The settings file is outside the transaction and a rollback does not reach it. Its bytes are
    // taken before save_register is called, so that they can be written back.
    const QByteArray ini_before = file_contents(ini, &ini_existed);
    TakenRow row;
    // Without a transaction each row would go alone and a later failure could not put it back.
    if (!start_unit_transaction(firme, &error))
        return fail(QStringLiteral("Podjetja ") + company_text(n, name) +
                    QStringLiteral(" ni bilo mogoče pobrisati.\r\n\r\n") + error);
    const QString k = QString::number(n);
    // The company's row and what belongs to it in the other register tables, including users and
    // their rights. The number is an int turned into text, so it can be joined into the SQL
    // directly.
    bool ok = run_statements(d.firme_connection,
                             {"delete from ZAVIZ where SIFRA=" + k, "delete from FIRME_PODATKI where FIRMA=" + k,
                              "delete from OPRAVILO where FIRMA=" + k, "delete from UPORABNIK where FIRMA=" + k,
                              "delete from UPORABNIK_PRAVICE where FIRMA=" + k,
                              "delete from UPORABNIK_PRAVICE_V3 where FIRMA=" + k},
                             &error);
    if (ok) {
        // The row leaves the list before save_register is called, so the callback sees the list
        // without the company. A callback that is not set counts as saved.
        row.take(d.companies, n);
        if (d.save_register && !d.save_register()) {
            ok = false;
            error = QStringLiteral("Seznama podjetij ni bilo mogoče shraniti.");
        }
    }
    // Dropped last, inside the transaction: a database that stays keeps its company.
    if (ok && has_folder && hidden_layout()) ok = drop_company_databases(n, &error);
    // A failed commit sets ok to false and so takes the same path back as a failed statement.
    if (ok) ok = commit_transaction(firme, false, &error);
    else rollback_transaction(firme);
    if (!ok) {
        // The settings file and the list row are restored by hand, and fail then returns the
        // folder and the kept files.
        restore_contents(ini, ini_before, ini_existed);
        row.put_back();
        return fail(QStringLiteral("Podjetja ") + company_text(n, name) + QStringLiteral(" ni bilo mogoče pobrisati.\r\n\r\n") +
                    error);
    }
    if (!set_aside) return true;
    // The company is gone from the register; what was left in its folder goes now.
    std::error_code ec;
    // The overload with an error code does not throw. The register is already committed at this
    // point, so a folder that cannot be removed brings only a warning and the deletion still
    // counts as done.
    std::filesystem::remove_all(aside.toStdString(), ec);
    if (ec)
        show_warning(QStringLiteral("Podjetje ") + company_text(n, name) + QStringLiteral(" je pobrisano, mape ") + aside +
                     QStringLiteral(" pa ni bilo mogoče odstraniti: ") + QString::fromLocal8Bit(ec.message().c_str()));
    // The company's own folder in the working folder goes too: with "/w/" and company 12 that is
    // "/w/12", while the archive in "/w/arhivf7/12/" stays. The check prevents the removal if the
    // archive folder should lie inside it.
    if (!working.isEmpty() && !inside_folder(kept.archive_folder, working + QString::number(n)))
        std::filesystem::remove_all((working + QString::number(n)).toStdString(), ec);
    return true;
}

}  // namespace

bool shared_password_login_available() { return bool(shared_login()); }

// Without a login set the answer is false, which callers must take as a refusal.
bool run_shared_password_login(const QString& action_text) {
    if (!shared_login()) {
        point_unavailable("admin.shared_password_login");
        return false;
    }
    return shared_login()(action_text);
}

// Returns the previous login, so a caller can replace it for a while and set it back afterwards.
// An empty function switches the login off.
SharedPasswordLogin set_shared_password_login(SharedPasswordLogin login) {
    SharedPasswordLogin previous = std::move(shared_login());
    shared_login() = std::move(login);
    return previous;
}

DeleteRight company_delete_right(int n) {
    const TPodatkiPodjetja& cc = current_company();
    // The check applies only with a shared user database and a user number of 0 or more; otherwise
    // there is nothing to look up.
    if (!cc.skupna_baza_uporabnikov || cc.user_id < 0) return DeleteRight::Allowed;
    db::Connection c(QStringLiteral("BAZA_MERKO_IX"));
    try {
        CompanyDatabaseRequest r;
        r.company = n;
        r.file_name = company_database_path(-1, n);
        open_company_database(c, r);
        c.open();
    } catch (const db::DbException&) {
        return DeleteRight::Allowed;
    }
    std::unique_ptr<db::Query> q;
    QString menus, user_name;
    // The user is looked up by name in the database of the company to be deleted, so the rights
    // that count are those held there and not in the company currently open.
    if (odpri_q_param(QStringLiteral("select * from UPORABNIK where NAZIV=:NAZIV"), q, {QStringLiteral("NAZIV"), cc.user},
                      c.name()) &&
        !q->is_empty()) {
        q->first();
        menus = q->field(QStringLiteral("MENUJI")).as_string();
        user_name = q->field(QStringLiteral("NAZIV")).as_string();
    }
    // The query works on this connection and is released before the connection closes.
    q.reset();
    c.close();
    // Spaces at the ends and letter case are ignored. When the query failed or found no row,
    // user_name is still empty and the answer is NoSuchUser.
    if (user_name.trimmed().toUpper() != cc.user.trimmed().toUpper() || user_name.trimmed().isEmpty())
        return DeleteRight::NoSuchUser;
    if (!grants_all_users_rights(menus.toUpper())) return DeleteRight::NoRight;
    return DeleteRight::Allowed;
}

// For "/w" and company 12 this gives "/w/arhivf7/12/". The parent folder takes over when the
// working folder is empty or does not exist. The path is only composed; move_to_archive creates
// it.
QString deleted_companies_folder(const QString& working_folder, const QString& parent_folder, int n) {
    const QString base = !working_folder.isEmpty() && QFileInfo(working_folder).isDir() ? with_slash(working_folder)
                                                                                         : with_slash(parent_folder);
    return base + QStringLiteral("arhivf7/") + QString::number(n) + u'/';
}

// Returns bare file names in the order of the patterns, by name within each pattern. Links are
// left out, so they are neither moved nor kept.
QStringList files_to_keep(const QString& company_folder, int n, bool hidden) {
    QStringList patterns;
    // The three main databases are asked for by name and therefore head the list; the pattern with
    // the extension then adds the remaining ones.
    for (const char* f : {"merko.fdb", "merko_priloge.fdb", "merko_dokumenti.fdb"})
        patterns << database_file_name(QString::fromLatin1(f), -1, n);
    patterns << QStringLiteral("*.") + db_ext();
    // Each question mark stands for exactly one character, so four patterns are needed for a
    // middle part of two to five characters.
    for (const char* p : {"20??_??_20??_*.zip", "20??_???_20??_*.zip", "20??_????_20??_*.zip", "20??_?????_20??_*.zip"})
        patterns << QString::fromLatin1(p);
    if (!hidden) {
        // Padded to at least two digits: 7 gives "mq_07_d*.zip", while 123 stays "mq_123_d*.zip".
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        // Every safety archive of the company, whatever its kind: daily, weekly, monthly, manual.
        for (const char* kind : {"_d*.zip", "_t*.zip", "_m*.zip"})
            patterns << QStringLiteral("mq_") + nn + QLatin1String(kind);
        patterns << QStringLiteral("podw.zip");
    } else {
        // In the hidden layout every MRK and ZIP file is kept, whatever its name.
        patterns << QStringLiteral("*.mrk") << QStringLiteral("*.zip");
    }
    QStringList out;
    std::set<QString> seen;
    const QDir dir(company_folder);
    for (const QString& p : patterns)
        for (const QString& f : dir.entryList({p}, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name))
            if (seen.insert(f).second) out << f;
    return out;
}

// Each step before delete_company_steps can end the deletion without having changed the company's
// data: first the rights, then the dialog and a second question, then the users, then the lock.
bool delete_company_with_data(const CompanyDeletion& d, int n, const QString& name) {
    if (!delete_allowed(d, n, name)) return false;
    std::unique_ptr<db::Query> q;
    // False for a company that is not in ZAVIZ and also when the query fails; the dialog then
    // leaves out its warning part.
    const bool found = odpri_q(QStringLiteral("select SIFRA, NAZIV from ZAVIZ where SIFRA=") + QString::number(n), q,
                               d.firme_connection) &&
                       !q->is_empty();
    // Releases the query before the dialogs wait for the user.
    q.reset();
    if (!confirmed_by_dialog(n, name, found)) return false;
    if (!ask_confirmation(QStringLiteral("Ali zares pobrišem podjetje ") + company_text(n, name) + u'?')) return false;
    const QString company_folder = with_slash(installation_folder() + QString::number(n));
    // Asked after both confirmations, because somebody may log in while the dialogs are open.
    if (!databases_free(n, name, company_folder)) return false;
    // No archive, restore or move of another program works on the company while it goes.
    DataFolderLock lock;
    // take returns the reason for a refusal, and an empty text means that the lock is held. The
    // lock is a local of this function, so it outlives the whole of delete_company_steps.
    if (const QString refused = lock.take(installation_folder(), QStringLiteral("brisanje podjetja ") + QString::number(n));
        !refused.isEmpty()) {
        show_error(refused);
        return false;
    }

    TSplash spl;
    spl.Init(QStringLiteral("Brisanje podjetja ") + company_text(n, name));
    const bool ok = delete_company_steps(d, n, name, found);
    spl.Done();
    return ok;
}

// Leaves the folder, the databases and the tables of users and rights alone, so neither the check
// for users nor the data folder lock is used here. Otherwise the pattern is that of the full
// deletion: transaction, deletes, list row, save, commit.
bool remove_company_from_list(const CompanyDeletion& d, int n, const QString& name) {
    if (!delete_allowed(d, n, name)) return false;
    if (!ask_confirmation(QStringLiteral("Ali zares iz seznama pobrišem podjetje ") + company_text(n, name) +
                              QStringLiteral(" (brez brisanja podatkov)?"),
                          QStringLiteral("Brisanje podjetja iz seznama (brez brisanja podatkov)")))
        return false;
    TSplash spl;
    spl.Init(QStringLiteral("Brisanje podjetja iz seznama: ") + company_text(n, name));
    const QString k = QString::number(n);
    db::Connection* firme = d.firme_connection.isEmpty() ? nullptr : db::find_connection(d.firme_connection);
    if (!firme) {
        // The splash is closed before a message is shown, here and on the other ways out.
        spl.Done();
        show_error(QStringLiteral("Baza podjetij ni odprta; podjetja ne brišem."));
        return false;
    }
    QString error;
    if (!start_unit_transaction(firme, &error)) {
        spl.Done();
        show_error(QStringLiteral("Podjetja ") + company_text(n, name) +
                   QStringLiteral(" ni bilo mogoče pobrisati iz seznama.\r\n\r\n") + error);
        return false;
    }
    TakenRow row;
    bool ok = run_statements(d.firme_connection,
                             {"delete from ZAVIZ where SIFRA=" + k, "delete from FIRME_PODATKI where FIRMA=" + k,
                              "delete from OPRAVILO where FIRMA=" + k},
                             &error);
    if (ok) {
        // As in the full deletion, the row is taken out before save_register runs and is put back
        // below when saving or the commit fails.
        row.take(d.companies, n);
        if (d.save_register && !d.save_register()) {
            ok = false;
            error = QStringLiteral("Seznama podjetij ni bilo mogoče shraniti.");
        }
    }
    if (ok) ok = commit_transaction(firme, false, &error);
    else rollback_transaction(firme);
    if (!ok) row.put_back();
    spl.Done();
    if (!ok)
        show_error(QStringLiteral("Podjetja ") + company_text(n, name) +
                   QStringLiteral(" ni bilo mogoče pobrisati iz seznama.\r\n\r\n") + error);
    return ok;
}

}  // namespace zeter
