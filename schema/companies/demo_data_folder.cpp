#include "schema/companies/demo_data_folder.h"

#include "core/crypto/aes_defaults.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/connection_rules.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/fbtools/firebird_tools.h"
#include "core/paths/database_names.h"
#include "core/registration/registration_points.h"
#include "core/server/server_info.h"
#include "core/settings/settings.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/atomic_file.h"
#include "core/system/private_files.h"
#include "core/system/system_error_text.h"
#include "schema/companies/company_register_row.h"
#include "schema/companies/demo_company_rows.h"
#include "schema/companies/demo_company_tables.h"
#include "schema/companies/demo_library_rows.h"
#include "schema/companies/register_tables.h"
#include "schema/create_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace zeter {

namespace {

const QString kDemoConnection = QStringLiteral("DEMO_BAZA");

// The demo folder's make: a folder of an older make has its databases completed once.
// Make 3 adds the rows of the libraries built after the demo maker; a run without their
// writers makes a folder of make 2, which a later run with them completes.
constexpr int kDemoFolderMake = 3;
constexpr int kMakeWithoutLibraryRows = 2;
// The program whose rows the register and the shared database hold: zeter's own.
const QString kRegisterProgram = QStringLiteral("ZAVIZ");
const QString kMakeFile = QStringLiteral("demo_verzija.txt");

int folder_make(const QString& folder) {
    QFile f(folder + kMakeFile);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return f.read(16).trimmed().toInt();
}

QString system_error(int error) { return system_error_text(error); }

QByteArray demo_ini() {
    QByteArray text = "[PARAMS]\r\nDriverName=FIREBIRD\r\nDBEXT=fdb\r\n\r\n[PODJETJA]\r\n";
    for (const DemoCompany& c : demo_companies()) text += QByteArray::number(c.number) + "=" + c.name + "\r\n";
    return text;
}

QByteArray xml_text(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

// Copy 1 packs company 1's databases into kopija/demo_kopija.zip of the data folder; with
// an empty folder both paths are relative, taken in the data folder in use, so that one
// program serves every demo folder (an earlier make wrote the folder's absolute paths).
QByteArray demo_copies_xml(const QString& folder) {
    const QString archive = folder + QStringLiteral("kopija/demo_kopija.zip");
    QByteArray x = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<KOPIJA>\r\n";
    x += "<ZAPOREDNA>1</ZAPOREDNA>\r\n<IME_KOPIJE>Demo podjetje 1</IME_KOPIJE>\r\n";
    x += "<ZIP_DATOTEKA>" + xml_text(archive) + "</ZIP_DATOTEKA>\r\n<V_ZACASEN_DIR>0</V_ZACASEN_DIR>\r\n";
    x += "<DIREKTORIJ>" + xml_text(folder + QStringLiteral("1")) + "</DIREKTORIJ>\r\n";
    x += "<PODDIREKTORIJ>NE</PODDIREKTORIJ>\r\n<VKLJUCENE>*.fdb;</VKLJUCENE>\r\n<IZKLJUCENE></IZKLJUCENE>\r\n";
    x += "</KOPIJA>\r\n";
    return x;
}

// The demo copy of some data folder as an earlier make wrote it, with that folder's
// absolute paths: a program's kopija.xml that holds nothing but it is the demo's to replace.
bool is_absolute_demo_copy(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > 64 * 1024) return false;
    const QByteArray bytes = f.readAll();
    const QByteArray open = "<DIREKTORIJ>", close = "1</DIREKTORIJ>";
    const qsizetype from = bytes.indexOf(open);
    const qsizetype to = from < 0 ? -1 : bytes.indexOf(close, from);
    if (to < 0) return false;
    const QString folder = QString::fromUtf8(bytes.mid(from + open.size(), to - from - open.size()));
    if (!folder.startsWith(u'/') || !folder.endsWith(u'/')) return false;
    // The text is escaped in the file; made again from the unescaped folder it must match.
    QString plain = folder;
    plain.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return bytes == demo_copies_xml(plain);
}

bool write_new_file(const QString& path, const QByteArray& bytes, DemoDataResult& result) {
    if (QFileInfo::exists(path)) return true;
    int error = 0;
    if (!write_file_atomically(path, bytes, default_new_file_mode(), &error)) {
        result.error = "Datoteke " + path + " ni mogoče zapisati: " + system_error(error);
        return false;
    }
    result.created << path;
    return true;
}

// Temporaries of an interrupted run: ".<name>.XXXXXX" beside the file.
void remove_leftovers(const QString& path) {
    const QFileInfo info(path);
    QDir dir(info.absolutePath());
    const QStringList pattern{u'.' + info.fileName() + QStringLiteral(".??????")};
    for (const QString& name : dir.entryList(pattern, QDir::Files | QDir::Hidden | QDir::System)) dir.remove(name);
}

// Fills the new database on the named connection; an error text when it fails.
using Fill = std::function<QString(const QString& connection)>;

// The database is created and filled under a temporary name beside its final one and
// renamed when complete; a failure leaves nothing behind.
bool build_database(const QString& path, const Fill& fill, DemoDataResult& result, bool bulk = true) {
    remove_leftovers(path);
    // No wider than any database the program makes: the users' passwords go in there.
    AtomicFile file(path, new_database_access().file_mode);
    if (!file.is_open()) {
        result.error = "Baze " + path + " ni mogoče narediti: " + system_error(file.error_code());
        return false;
    }
    // The engine creates the file itself.
    file.close_temp();
    QFile::remove(file.temp_path());
    QString error;
    {
        db::Connection c(kDemoConnection);
        const DatabaseLogin& login = database_login(TUporabnik::Merko);
        define_connection(u'I', TUporabnik::Merko, file.temp_path(), c, login.user, login.password);
        c.definition().set_param(QStringLiteral("OpenMode"), QStringLiteral("Create"));
        try {
            c.open();
            if (bulk) {
                // Built without a flush per commit; the finished file is flushed whole
                // before its rename and keeps the engine's usual forced writes.
                c.close();
                const GfixResult async = run_gfix(file.temp_path(), {QStringLiteral("-write"), QStringLiteral("async")});
                if (!async.ok) throw db::DbException(async.error_text.isEmpty() ? async.output : async.error_text);
                c.open();
            }
            refresh_company_server_info(&c, false);
            error = fill(c.name());
            c.close();
            if (bulk && error.isEmpty()) {
                const GfixResult sync = run_gfix(file.temp_path(), {QStringLiteral("-write"), QStringLiteral("sync")});
                if (!sync.ok) error = sync.error_text.isEmpty() ? sync.output : sync.error_text;
            }
        } catch (const db::DbException& e) {
            error = e.message();
        }
    }
    if (error.isEmpty() && !file.commit()) error = system_error(file.error_code());
    if (!error.isEmpty()) {
        result.error = "Baze " + path + " ni mogoče narediti: " + error.trimmed();
        return false;
    }
    result.created << path;
    return true;
}

QString create_tables(TDatoteke& defs, const QString& connection) {
    defs.ime_programa = QStringLiteral("ZAVIZ");
    defs.ime_baze = connection;
    const KreirajVseResult made = kreiraj_vse(defs, {}, false, connection, false);
    if (!made.ok()) return "Tabel ni mogoče kreirati: " + made.failed_tables.join(", ");
    return {};
}

// The rows in one transaction; an error text when any insert fails.
QString insert_rows(const std::vector<DemoRow>& rows, const QString& connection, bool own_log_only) {
    db::Connection* c = db::find_connection(connection);
    start_transaction(c);
    QString error;
    // The table creation may have logged itself with the time of the run: the demo log
    // holds its own rows only.
    if (own_log_only) execute_sql_ex(QStringLiteral("delete from LOGDAT"), false, connection, true, 0, &error);
    std::unique_ptr<db::Query> statement;
    QString sql;
    for (const DemoRow& row : rows) {
        if (!error.isEmpty()) break;
        QStringList columns;
        QStringList marks;
        SqlParams params;
        for (const auto& [column, value] : row.values) {
            columns << column;
            marks << QStringLiteral("?");
            params.push_back({QString(), value});
        }
        const QString next = "insert into " + row.table + " (" + columns.join(", ") + ") values (" + marks.join(", ") + ")";
        if (next != sql || !statement) {
            statement = std::make_unique<db::Query>();
            sql = next;
        }
        SqlResult r;
        if (!execute_sql_params(*statement, sql, params, connection, false, 0, &r)) {
            error = "Vrstice tabele " + row.table + " ni mogoče vpisati: " + r.error;
            break;
        }
    }
    statement.reset();
    if (!error.isEmpty()) {
        rollback_transaction(c);
        return error;
    }
    QString commit_error;
    if (!commit_transaction(c, false, &commit_error)) return "Vrstic ni mogoče shraniti: " + commit_error;
    return {};
}

// The rows the libraries built later register for the database; an error text when one fails.
QString write_library_rows(DemoDatabase database, const QString& connection, bool* wrote) {
    for (const DemoRowsWriter& w : demo_rows_writers()) {
        if (w.database != database || !w.write) continue;
        bool added = false;
        const QString error = w.write(connection, kRegisterProgram, &added);
        if (!error.isEmpty()) return "Vrstic (" + w.name + ") ni mogoče vpisati: " + error;
        if (added && wrote) *wrote = true;
    }
    return {};
}

// The demo rows of a table form one unit, the activity log's rows one unit per task: a
// unit is written into a database that has none of its rows yet.
QString unit_of(const DemoRow& row) {
    if (row.table == QLatin1String("LOGDAT"))
        for (const auto& [column, value] : row.values)
            if (column == QLatin1String("OPRAVILO")) return row.table + u'/' + value.toString();
    return row.table;
}

// Whether the table exists and holds a row of the row's unit.
bool unit_has_rows(const DemoRow& row, const QString& connection) {
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    if (!odpri_q_param(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = :T"), q,
                       {QStringLiteral("T"), row.table.toUpper()}, connection) ||
        q->field(0).as_integer() == 0)
        return false;
    const QString unit = unit_of(row);
    // The table names are the demo's own.
    if (unit == row.table)
        return odpri_q("select first 1 1 from " + row.table, q, o) && !q->eof();
    return odpri_q_param("select first 1 1 from " + row.table + " where OPRAVILO = :O", q,
                         {QStringLiteral("O"), unit.mid(row.table.size() + 1)}, connection) &&
           !q->eof();
}

// What completing one database came to, in the result: an error, or the path when it changed.
bool completion_said(const QString& path, const QString& error, bool changed, DemoDataResult& result) {
    if (!error.isEmpty()) {
        result.error = "Baze " + path + " ni mogoče dopolniti: " + error.trimmed();
        return false;
    }
    if (changed) result.completed << path;
    return true;
}

// Completes a database of an earlier demo folder: the tables and columns it lacks are made
// from the definitions, and the demo rows of every unit it holds no row of are written
// (one transaction). The rows already there are kept.
bool complete_database(const QString& path, const std::function<void(TDatoteke&)>& define,
                       const std::vector<DemoRow>& rows, DemoDataResult& result) {
    QString error;
    bool changed = false;
    {
        db::Connection c(kDemoConnection);
        const DatabaseLogin& login = database_login(TUporabnik::Merko);
        define_connection(u'I', TUporabnik::Merko, path, c, login.user, login.password);
        try {
            c.open();
            refresh_company_server_info(&c, false);
            std::vector<DemoRow> missing;
            QSet<QString> checked, empty;
            for (const DemoRow& row : rows) {
                const QString unit = unit_of(row);
                if (!checked.contains(unit)) {
                    checked.insert(unit);
                    if (!unit_has_rows(row, c.name())) empty.insert(unit);
                }
                if (empty.contains(unit)) missing.push_back(row);
            }
            TDatoteke defs;
            define(defs);
            defs.ime_programa = QStringLiteral("ZAVIZ");
            defs.ime_baze = c.name();
            const KreirajVseResult made = kreiraj_vse(defs, {}, false, c.name(), false);
            if (!made.ok()) error = "Tabel ni mogoče kreirati: " + made.failed_tables.join(", ");
            changed = !made.statements.isEmpty() || !missing.empty();
            if (error.isEmpty() && !missing.empty()) error = insert_rows(missing, c.name(), false);
            c.close();
        } catch (const db::DbException& e) {
            error = e.message();
        }
    }
    return completion_said(path, error, changed, result);
}

// The library rows of a register or shared database of an earlier demo folder.
bool complete_library_rows(const QString& path, DemoDatabase database, DemoDataResult& result) {
    QString error;
    bool changed = false;
    {
        db::Connection c(kDemoConnection);
        const DatabaseLogin& login = database_login(TUporabnik::Merko);
        define_connection(u'I', TUporabnik::Merko, path, c, login.user, login.password);
        try {
            c.open();
            refresh_company_server_info(&c, false);
            error = write_library_rows(database, c.name(), &changed);
            c.close();
        } catch (const db::DbException& e) {
            error = e.message();
        }
    }
    return completion_said(path, error, changed, result);
}

// A database made by earlier demo folders: no table of its own.
bool has_no_tables(const QString& path) {
    db::Connection c(kDemoConnection);
    const DatabaseLogin& login = database_login(TUporabnik::Merko);
    define_connection(u'I', TUporabnik::Merko, path, c, login.user, login.password);
    bool empty = false;
    try {
        c.open();
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = c.name();
        o.show_errors = false;
        empty = odpri_q(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0"), q, o) &&
                q->field(0).as_integer() == 0;
        q.reset();
        c.close();
    } catch (const db::DbException&) {
        empty = false;
    }
    return empty;
}

bool build_register(const QString& path, bool users, bool library_rows, DemoDataResult& result) {
    return build_database(
        path,
        [users, library_rows](const QString& connection) -> QString {
            TDatoteke defs;
            defs.ime_programa = QStringLiteral("ZAVIZ");
            defs.ime_baze = connection;
            define_register_tables(defs);
            const RegisterUpgradeResult up = upgrade_register_database_again(defs, connection);
            if (!up.failed_tables.isEmpty()) return "Tabel ni mogoče kreirati: " + up.failed_tables.join(", ");
            db::Connection* c = db::find_connection(connection);
            start_transaction(c);
            std::unique_ptr<db::Query> statement = std::make_unique<db::Query>();
            for (const DemoCompany& company : demo_companies()) {
                CompanyRegisterRow row;
                row.number = company.number;
                row.name = QString::fromUtf8(company.name);
                row.tax_number = QString::fromUtf8(company.tax_number);
                SqlResult r;
                if (!execute_sql_params(*statement, company_register_insert_sql(), company_register_params(row),
                                        connection, false, 0, &r)) {
                    statement.reset();
                    rollback_transaction(c);
                    return "Podjetij ni mogoče vpisati v ZAVIZ: " + r.error;
                }
            }
            statement.reset();
            QString error;
            if (!commit_transaction(c, false, &error)) return "Podjetij ni mogoče vpisati v ZAVIZ: " + error;
            if (users) error = insert_rows(demo_register_user_rows(), connection, false);
            if (error.isEmpty() && library_rows) error = write_library_rows(DemoDatabase::Register, connection, nullptr);
            return error;
        },
        result);
}

bool build_shared(const QString& path, bool library_rows, DemoDataResult& result) {
    return build_database(
        path,
        [library_rows](const QString& connection) -> QString {
            TDatoteke defs;
            define_shared_tables(defs);
            QString error = create_tables(defs, connection);
            if (error.isEmpty() && library_rows) error = write_library_rows(DemoDatabase::Shared, connection, nullptr);
            return error;
        },
        result);
}

bool build_company_data(const QString& path, const DemoCompany& company, int year, DemoDataResult& result) {
    return build_database(
        path,
        [&company, year](const QString& connection) -> QString {
            TDatoteke defs;
            define_demo_company_tables(defs);
            QString error = create_tables(defs, connection);
            if (error.isEmpty()) error = insert_rows(demo_data_rows(company, year), connection, true);
            return error;
        },
        result);
}

bool build_documents(const QString& path, const DemoCompany& company, bool attachments, DemoDataResult& result) {
    return build_database(
        path,
        [&company, attachments](const QString& connection) -> QString {
            TDatoteke defs;
            define_demo_document_tables(defs);
            QString error = create_tables(defs, connection);
            if (error.isEmpty()) error = insert_rows(demo_document_rows(company, attachments), connection, false);
            // The store's identifiers continue after the demo documents.
            if (error.isEmpty())
                execute_sql_ex(QStringLiteral("CREATE GENERATOR GEN_DOKUMENT_ID_DOK"), false, connection, true, 0, &error);
            if (error.isEmpty())
                execute_sql_ex(QStringLiteral("SET GENERATOR GEN_DOKUMENT_ID_DOK TO 100"), false, connection, true, 0,
                               &error);
            return error;
        },
        result);
}

// The installation's default AES key and IV, with which the mail settings form enciphers
// a stored password: settings without them get fresh random ones (never a key of ours).
bool write_cipher_key(DemoDataResult& result) {
    const auto stored = [](const char* name) {
        return read_setting(QStringLiteral("Gesla"), QString::fromLatin1(name), QString(), false, RegistryRoot::Default,
                            true)
            .toString();
    };
    if (!stored("aes_default_key_256_a").isEmpty() || !stored("aes_default_key_256_b").isEmpty() ||
        !stored("aes_default_iv_256").isEmpty())
        return true;
    if (!install_aes_default_key()) {
        result.error = QStringLiteral("Ključa za šifriranje gesel ni mogoče zapisati v nastavitve.");
        return false;
    }
    return true;
}

// Mail settings of this program's own store, at a loopback port where no server runs: the
// settings form and the compose form have a server to show, and a send fails at once.
// The server goes where the mail settings read it without a login (the base key and the
// users' key of the empty user); the sender and the server login are ANA's, under her key
// only, so nobody signed in is no sender.
bool write_mail_settings(DemoDataResult& result) {
    TPodatkiPodjetja& cc = current_company();
    const QString user = cc.user;
    bool ok = true;
    const std::pair<QString, QString> keys[] = {
        {QString(), QString()}, {QStringLiteral("Uporabniki"), QString()}, {QStringLiteral("Uporabniki"), QStringLiteral("ANA")}};
    for (const auto& [section, owner] : keys) {
        cc.user = owner;
        if (!ok || setting_exists(section, QStringLiteral("HOST_SMTP"))) continue;
        ok = write_setting(section, QStringLiteral("HOST_SMTP"), QStringLiteral("127.0.0.1")) &&
             write_setting(section, QStringLiteral("PORT_SMTP"), 2525);
        if (ok && !owner.isEmpty())
            ok = write_setting(section, QStringLiteral("NASLOV_SMTP"), QStringLiteral("ana@demo.si")) &&
                 write_setting(section, QStringLiteral("USER_SMTP"), QStringLiteral("ana@demo.si"));
    }
    cc.user = user;
    if (!ok) result.error = QStringLiteral("Nastavitev e-pošte ni mogoče zapisati.");
    return ok;
}

bool build_empty(const QString& path, DemoDataResult& result) {
    return build_database(path, [](const QString&) { return QString(); }, result, false);
}

}  // namespace

DemoDataResult make_demo_data_folder(const QString& folder_arg, const DemoDataOptions& options) {
    DemoDataResult result;
    const QString folder = QDir(folder_arg).absolutePath() + "/";
    if (!QDir().mkpath(folder)) {
        result.error = "Mape " + folder + " ni mogoče ustvariti.";
        return result;
    }
    TPodatkiPodjetja& cc = current_company();
    cc.exe_dir = cc.data_dir = cc.direktorij = folder;
    cc.driver = u'I';
    cc.linux = true;
    cc.dbExt = QStringLiteral("fdb");
    cc.map.clear();
    cc.DBPath.clear();
    init_database_logins();

    if (!write_new_file(folder + "merko.ini", demo_ini(), result)) return result;

    // The rows of the libraries built later come with the company data; without their
    // writers the folder is one of the make before them, completed by a later run.
    const bool library_rows = options.company_data && !demo_rows_writers().empty();
    if (options.company_data && !library_rows) (void)point_unavailable("demo_data.library_rows");
    const int make = library_rows ? kDemoFolderMake : kMakeWithoutLibraryRows;
    // The databases of a folder of an older make get what this make adds.
    const bool complete = options.company_data && folder_make(folder) < make;

    const QString firme = folder + database_file_name(QStringLiteral("firme.fdb"), -1);
    const bool firme_there = QFileInfo::exists(firme);
    if (!firme_there && !build_register(firme, options.register_users, library_rows, result)) return result;
    const QString shared = folder + database_file_name(QStringLiteral("skupna.fdb"), -1);
    const bool shared_there = QFileInfo::exists(shared);
    if (!shared_there && !build_shared(shared, library_rows, result)) return result;
    for (const DemoCompany& c : demo_companies()) {
        const QString company_folder = folder + QString::number(c.number) + u'/';
        if (!QDir().mkpath(company_folder)) {
            result.error = "Mape " + company_folder + " ni mogoče ustvariti.";
            return result;
        }
        const QString data = company_folder + company_database_path(-1, c.number);
        if (!options.company_data) {
            if (!QFileInfo::exists(data) && !build_empty(data, result)) return result;
            continue;
        }
        // An empty data database of an earlier demo folder is made again; the new one
        // replaces it by the rename. One with tables of an older make is completed.
        if (!QFileInfo::exists(data) || has_no_tables(data)) {
            if (!build_company_data(data, c, kDemoYear, result)) return result;
        } else if (complete && !complete_database(data, define_demo_company_tables, demo_data_rows(c, kDemoYear), result)) {
            return result;
        }
        if (!c.full) continue;
        const QString attachments = company_folder + attachments_database_path(-1, c.number);
        if (!QFileInfo::exists(attachments)) {
            if (!build_documents(attachments, c, true, result)) return result;
        } else if (complete && !complete_database(attachments, define_demo_document_tables,
                                                  demo_document_rows(c, true), result)) {
            return result;
        }
        const QString documents = company_folder + documents_database_path(c.number);
        if (!QFileInfo::exists(documents)) {
            if (!build_documents(documents, c, false, result)) return result;
        } else if (complete && !complete_database(documents, define_demo_document_tables,
                                                  demo_document_rows(c, false), result)) {
            return result;
        }
        const QString past = company_folder + company_database_path(kDemoPastYear, c.number);
        if (!QFileInfo::exists(past)) {
            if (!build_company_data(past, c, kDemoPastYear, result)) return result;
        } else if (complete && !complete_database(past, define_demo_company_tables,
                                                  demo_data_rows(c, kDemoPastYear), result)) {
            return result;
        }
    }
    // The register and the shared database of an earlier make get the library rows they lack.
    if (complete && library_rows) {
        if (firme_there && !complete_library_rows(firme, DemoDatabase::Register, result)) return result;
        if (shared_there && !complete_library_rows(shared, DemoDatabase::Shared, result)) return result;
    }
    if (complete) {
        int error = 0;
        if (!write_file_atomically(folder + kMakeFile, QByteArray::number(make) + '\n',
                                   default_new_file_mode(), &error)) {
            result.error = "Datoteke " + folder + kMakeFile + " ni mogoče zapisati: " + system_error(error);
            return result;
        }
    }

    if (options.demo_settings && (!write_cipher_key(result) || !write_mail_settings(result))) return result;

    if (!options.program_folder.isEmpty()) {
        if (!QDir().mkpath(folder + "kopija")) {
            result.error = "Mape " + folder + "kopija ni mogoče ustvariti.";
            return result;
        }
        const QString definitions = QDir(options.program_folder).absoluteFilePath(QStringLiteral("kopija.xml"));
        // Definitions of the program's own are kept; the demo copy of a folder (this one or
        // another served by the same program) becomes the one of whichever folder is in use.
        if (is_absolute_demo_copy(definitions)) {
            int error = 0;
            if (!write_file_atomically(definitions, demo_copies_xml({}), default_new_file_mode(), &error)) {
                result.error = "Datoteke " + definitions + " ni mogoče zapisati: " + system_error(error);
                return result;
            }
            result.created << definitions;
        } else if (!write_new_file(definitions, demo_copies_xml({}), result)) {
            return result;
        }
    }
    result.ok = true;
    return result;
}

}  // namespace zeter
