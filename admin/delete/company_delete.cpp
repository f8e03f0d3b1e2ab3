#include "admin/delete/company_delete.h"

#include "admin/attachments/attachment_list.h"
#include "admin/files/verified_move.h"
#include "admin/program_globals.h"
#include "admin/register/archive_log.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/registration/registration_points.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/named_parameters.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <set>

namespace zeter {

using memdata::MemDataset;

namespace {

SharedPasswordLogin& shared_login() {
    static SharedPasswordLogin login;
    return login;
}

[[maybe_unused]] const bool g_enrolled =
    enrol_registration_point("admin.shared_password_login", [] { return bool(shared_login()); });

QString with_slash(QString folder) {
    if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
    return folder;
}

QString company_text(int n, const QString& name) { return QStringLiteral("(%1) %2").arg(n).arg(name); }

QString db_ext() {
    const QString ext = current_company().dbExt.trimmed();
    return ext.startsWith(u'.') ? ext.mid(1) : (ext.isEmpty() ? QStringLiteral("fdb") : ext);
}

bool hidden_layout() { return !current_company().DBPath.isEmpty(); }

// Rights and the shared-password login; false (told) when the user may not delete.
bool delete_allowed(const CompanyDeletion& d, int n, const QString& name) {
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
    int past_year = 0;
};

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
        if (y < 2001 || y > 9999) continue;
        out.push_back({company_database_path(y, n), y});
        out.push_back({attachments_database_path(y, n), y});
    }
    return out;
}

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
            unchecked << db.file_name + QStringLiteral(": ") + e.message();
            continue;
        }
        use_sysdba_login(c.definition());
        const AttachmentCheck check = collect_database_attachments(c, list, n, name);
        if (check.result == UsersCheck::Unknown) unchecked << db.file_name + QStringLiteral(": ") + check.error;
    }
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

bool run_statements(const QString& connection, const QStringList& statements) {
    bool ok = true;
    for (const QString& s : statements) {
        QString error;
        execute_sql_ex(s, true, connection, false, 0, &error);
        ok = ok && error.isEmpty();
    }
    return ok;
}

void remove_register_row(const CompanyDeletion& d, int n) {
    if (d.companies && d.companies->locate(QStringLiteral("SIFRA"), {n})) d.companies->delete_record();
    if (d.save_register) d.save_register();
}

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
    return dialog.ShowModal() != paramdialog::kPrekini;
}

// Moves the kept files; on a failure the ones already moved go back and false is told.
bool move_to_archive(const QString& company_folder, const QString& archive_folder, const QStringList& files) {
    if (!QDir().mkpath(archive_folder)) {
        show_error(QStringLiteral("Ne morem ustvariti mape ") + archive_folder + u'.');
        return false;
    }
    QStringList moved;
    for (const QString& f : files) {
        QString error;
        if (move_file_verified(company_folder + f, archive_folder + f, &error)) {
            moved << f;
            continue;
        }
        for (const QString& back : moved) move_file_verified(archive_folder + back, company_folder + back);
        show_error(QStringLiteral("Podjetja ne morem brisati, ker datoteke ni mogoče prenesti v mapo ArhivF7.\r\n") +
                   error);
        return false;
    }
    return true;
}

// Everything inside the folder, links not followed. False (told) when something stays.
bool empty_folder(const QString& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder.toStdString(), ec)) {
        std::filesystem::remove_all(entry.path(), ec);
        if (ec) {
            show_error(QString::fromStdString(entry.path().string()) + QStringLiteral(": ") +
                       QString::fromLocal8Bit(ec.message().c_str()));
            return false;
        }
    }
    if (ec) {
        show_error(folder + QStringLiteral(": ") + QString::fromLocal8Bit(ec.message().c_str()));
        return false;
    }
    return true;
}

// Drops the company's databases on the server (hidden-data-folder layout).
void drop_company_databases(int n) {
    QString user, password, prefix;
    const QString data_file = company_database_path(-1, n);
    try {
        db::Connection c(QStringLiteral("BAZA_POD_") + QString::number(n));
        CompanyDatabaseRequest r;
        r.company = n;
        open_company_database(c, r);
        c.open();
        user = c.definition().param(QStringLiteral("USER_NAME"));
        password = c.definition().param(QStringLiteral("PASSWORD"));
        const QString database = c.definition().param(QStringLiteral("DATABASE"));
        const qsizetype at = database.lastIndexOf(data_file, -1, Qt::CaseInsensitive);
        if (at > 0) prefix = database.left(at);
        c.close();
    } catch (const db::DbException&) {
        prefix.clear();
    }
    if (prefix.isEmpty()) return;
    const bool data = drop_database(prefix + data_file, user, password);
    const bool attachments = drop_database(prefix + attachments_database_path(-1, n), user, password);
    drop_database(prefix + documents_database_path(n), user, password);
    if (!data && !attachments) return;
    const int year = QDate::currentDate().year();
    for (int y = year + 2; y >= year - 25; --y) {
        if (y < 2001 || y > 9999) continue;
        drop_database(prefix + company_database_path(y, n), user, password);
        drop_database(prefix + attachments_database_path(y, n), user, password);
    }
}

// The company folder's part of F7; false when the command must stop with the rows kept.
bool remove_company_folder(const CompanyDeletion& d, int n, const QString& name, bool found) {
    const QString parent = installation_folder();
    const QString company_folder = with_slash(parent + QString::number(n));
    if (!QFileInfo(company_folder).isDir()) {
        if (found) show_error(QStringLiteral("Ne morem brisati podjetja, ki še ni bilo instalirano!"));
        return true;
    }
    if (!QFileInfo(company_folder).isReadable() || !QFileInfo(company_folder).isExecutable()) {
        show_error(QStringLiteral("Mape ") + company_folder + QStringLiteral(" ni mogoče brati."));
        return false;
    }
    write_archive_log(d.firme_connection,
                      {n, QStringLiteral("Brisanje podjetja (F7)"), QStringLiteral("Brisanje podjetja ") + company_text(n, name)});
    QString working = read_db_param(QStringLiteral("DELOVNI_DIREKTORIJ"), d.firme_connection).trimmed();
    if (!working.isEmpty() && !QFileInfo(working).isDir()) working.clear();
    working = with_slash(working);
    const QString archive = deleted_companies_folder(working, parent, n);
    if (!move_to_archive(company_folder, archive, files_to_keep(company_folder, n, hidden_layout()))) return false;
    if (hidden_layout()) drop_company_databases(n);
    if (!empty_folder(company_folder)) return false;
    if (!working.isEmpty()) {
        std::error_code ec;
        std::filesystem::remove_all((working + QString::number(n)).toStdString(), ec);
    }
    QDir(parent).rmdir(QString::number(n));
    return true;
}

}  // namespace

bool run_shared_password_login(const QString& action_text) {
    if (!shared_login()) {
        point_unavailable("admin.shared_password_login");
        return false;
    }
    return shared_login()(action_text);
}

SharedPasswordLogin set_shared_password_login(SharedPasswordLogin login) {
    SharedPasswordLogin previous = std::move(shared_login());
    shared_login() = std::move(login);
    return previous;
}

DeleteRight company_delete_right(int n) {
    const TPodatkiPodjetja& cc = current_company();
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
    if (odpri_q_param(QStringLiteral("select * from UPORABNIK where NAZIV=:NAZIV"), q, {QStringLiteral("NAZIV"), cc.user},
                      c.name()) &&
        !q->is_empty()) {
        q->first();
        menus = q->field(QStringLiteral("MENUJI")).as_string();
        user_name = q->field(QStringLiteral("NAZIV")).as_string();
    }
    q.reset();
    c.close();
    if (user_name.trimmed().toUpper() != cc.user.trimmed().toUpper() || user_name.trimmed().isEmpty())
        return DeleteRight::NoSuchUser;
    if (!menus.toUpper().contains(QLatin1String("+P"))) return DeleteRight::NoRight;
    return DeleteRight::Allowed;
}

QString deleted_companies_folder(const QString& working_folder, const QString& parent_folder, int n) {
    const QString base = !working_folder.isEmpty() && QFileInfo(working_folder).isDir() ? with_slash(working_folder)
                                                                                         : with_slash(parent_folder);
    return base + QStringLiteral("arhivf7/") + QString::number(n) + u'/';
}

QStringList files_to_keep(const QString& company_folder, int n, bool hidden) {
    QStringList patterns;
    for (const char* f : {"merko.fdb", "merko_priloge.fdb", "merko_dokumenti.fdb"})
        patterns << database_file_name(QString::fromLatin1(f), -1, n);
    patterns << QStringLiteral("*.") + db_ext();
    for (const char* p : {"20??_??_20??_*.zip", "20??_???_20??_*.zip", "20??_????_20??_*.zip", "20??_?????_20??_*.zip"})
        patterns << QString::fromLatin1(p);
    if (!hidden) {
        const QString nn = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        patterns << QStringLiteral("mq_") + nn + QStringLiteral("_d*.zip") << QStringLiteral("mq_") + nn + QStringLiteral("_m*.zip");
    } else {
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

bool delete_company_with_data(const CompanyDeletion& d, int n, const QString& name) {
    if (!delete_allowed(d, n, name)) return false;
    std::unique_ptr<db::Query> q;
    const bool found = odpri_q(QStringLiteral("select SIFRA, NAZIV from ZAVIZ where SIFRA=") + QString::number(n), q,
                               d.firme_connection) &&
                       !q->is_empty();
    q.reset();
    if (!confirmed_by_dialog(n, name, found)) return false;
    if (!ask_confirmation(QStringLiteral("Ali zares pobrišem podjetje ") + company_text(n, name) + u'?')) return false;
    const QString company_folder = with_slash(installation_folder() + QString::number(n));
    if (!databases_free(n, name, company_folder)) return false;

    TSplash spl;
    spl.Init(QStringLiteral("Brisanje podjetja ") + company_text(n, name));
    if (!remove_company_folder(d, n, name, found)) {
        spl.Done();
        return false;
    }
    const QString k = QString::number(n);
    run_statements(d.firme_connection,
                   {"delete from ZAVIZ where SIFRA=" + k, "delete from FIRME_PODATKI where FIRMA=" + k,
                    "delete from OPRAVILO where FIRMA=" + k, "delete from UPORABNIK where FIRMA=" + k,
                    "delete from UPORABNIK_PRAVICE where FIRMA=" + k, "delete from UPORABNIK_PRAVICE_V3 where FIRMA=" + k});
    remove_register_row(d, n);
    spl.Done();
    return true;
}

bool remove_company_from_list(const CompanyDeletion& d, int n, const QString& name) {
    if (!delete_allowed(d, n, name)) return false;
    if (!ask_confirmation(QStringLiteral("Ali zares iz seznama pobrišem podjetje ") + company_text(n, name) +
                              QStringLiteral(" (brez brisanja podatkov)?"),
                          QStringLiteral("Brisanje podjetja iz seznama (brez brisanja podatkov)")))
        return false;
    TSplash spl;
    spl.Init(QStringLiteral("Brisanje podjetja iz seznama: ") + company_text(n, name));
    const QString k = QString::number(n);
    run_statements(d.firme_connection, {"delete from ZAVIZ where SIFRA=" + k, "delete from FIRME_PODATKI where FIRMA=" + k,
                                        "delete from OPRAVILO where FIRMA=" + k});
    remove_register_row(d, n);
    spl.Done();
    return true;
}

}  // namespace zeter
