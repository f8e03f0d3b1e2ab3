/*
 * Moves the databases of the companies out of their own folders into one shared folder under new
 * names. The companies and shared databases go along and the settings get a new DBPATH; or, when
 * companies are added to another installation, their register rows are copied into its register
 * and their other files into its programs folder. The command collects the companies and the
 * user's entries into a request. The move takes it through a chain of checks, each returning an
 * empty string or the reason to stop, then builds a plan of source and target pairs and hands it
 * to GuardedMoves. Register rows and settings are written between run and commit, so a failure
 * there can still send the files back. What follows the commit no longer undoes the move.
 */
#include "admin/moves/hidden_folder_move.h"

#include "admin/attachments/attachment_list.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/firebird_versions.h"
#include "admin/main_form.h"
#include "admin/moves/company_number_move.h"
#include "admin/moves/move_paths.h"
#include "admin/moves/move_recovery.h"
#include "admin/program_globals.h"
#include "admin/stall_watch.h"
#include "core/db/engine_messages.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/folder_slash.h"
#include "core/paths/ini_values.h"
#include "core/paths/local_disk.h"
#include "core/paths/server_names.h"
#include "core/paths/server_paths.h"
#include "core/server/server_info.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/startup/server_logins.h"
#include "core/state/company_state.h"
#include "core/system/data_folder_lock.h"
#include "core/system/log_file.h"
#include "schema/companies/named_parameters.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <array>
#include <map>

namespace zeter {

namespace {

const char* const kLogName = "PremikBazPodatkov.txt";

QString in_quotes(const QString& s) { return u'"' + s + u'"'; }

// The extension of database files, without the dot and in upper case, since hidden_database_name
// compares it with the suffix of an upper-cased name. A setting of " .fdb" gives "FDB", and so
// does an empty one.
QString db_extension() {
    QString ext = current_company().dbExt.trimmed();
    if (ext.startsWith(u'.')) ext = ext.mid(1);
    return ext.isEmpty() ? QStringLiteral("FDB") : ext.toUpper();
}

// PremikBazPodatkov.txt: one entry a line, UTF-8 with LF as the program's other logs.
class MoveLog {
public:
    // A log that cannot be opened does not stop the move: the result of the open is not looked at
    // here, and line() writes nothing while the file is closed.
    MoveLog(const QString& path, bool fresh) {
        open_log_file(file_, path, fresh ? LogOpen::Truncate : LogOpen::Append, nullptr, 0666);
    }
    void line(const QString& text) {
        if (file_.isOpen()) file_.write((text + u'\n').toUtf8());
    }
    // The number is padded with zeros to three digits: company 7 is written as 007, company 1234
    // in full.
    void company_line(int company, const QString& text) {
        line(QStringLiteral("Podjetje: %1; ").arg(company, 3, 10, QLatin1Char('0')) + text);
    }
    void header(const QString& title, const QList<int>& companies) {
        const QString rule = QStringLiteral("//") + QString(80, u'-');
        line(rule);
        line(QStringLiteral("// ") + title + QStringLiteral(" (") +
             QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy-hh:mm:ss")) + u')');
        // The companies need not be sorted or without gaps: 12, 3 and 7 give "3-12 (Vseh=3)". An
        // empty list has no smallest element to read, hence the 0 for both ends.
        const int first = companies.isEmpty() ? 0 : *std::min_element(companies.begin(), companies.end());
        const int last = companies.isEmpty() ? 0 : *std::max_element(companies.begin(), companies.end());
        line(QStringLiteral("// Nastavitev: Podjetja: %1-%2 (Vseh=%3);").arg(first).arg(last).arg(companies.size()));
        line(rule);
    }

private:
    QFile file_;
};

// How many databases of each kind one company moves, kept for its log line. The past_ counts are
// for files with a year before their name; there is none for documents, because
// hidden_database_name takes no documents database with a year.
struct Kinds {
    int data = 0, attachments = 0, documents = 0, past_data = 0, past_attachments = 0;
};

// Kinds of the current year are named without a number, those of past years with their count:
// data=1 and past_data=3 give "Prepis: Merko; Merko-Leta(3); ".
QString renames_text(const Kinds& k) {
    QString text = QStringLiteral("Prepis: ");
    if (k.data) text += QStringLiteral("Merko; ");
    if (k.attachments) text += QStringLiteral("Priloge; ");
    if (k.documents) text += QStringLiteral("Dokumenti; ");
    if (k.past_data) text += QStringLiteral("Merko-Leta(%1); ").arg(k.past_data);
    if (k.past_attachments) text += QStringLiteral("Priloge-Leta(%1); ").arg(k.past_attachments);
    return text;
}

// What one company moves. Each planned move is counted either in databases or in other_files, so
// the two add up to moves.size(); kinds divides the databases further.
struct CompanyPlan {
    int company = 0;
    std::vector<PlannedMove> moves;
    Kinds kinds;
    int databases = 0;
    int other_files = 0;
};

// The most other files planned for one company. Counting starts at 0 and the test is "less than",
// so 301 files are taken in name order, and the ones after them are left out of the plan and stay
// in the company's folder.
constexpr int kMostOtherFiles = 301;

// The location of a database moved from the data folder's layout, derived from that of
// the file the connection rules define.
PlannedMove database_move(const db::ConnectionDefinition& base, const QString& base_local, const QString& source,
                          const QString& target) {
    // The base definition is copied whole, so login and other parameters carry over and DATABASE
    // alone changes. It is set to the location of the source, not of the target: GuardedMoves
    // expects a database's connection where the file lies before the move, and code that needs the
    // new place derives it with moved_location.
    PlannedMove m{source, target, true, base};
    m.definition.set_param(QStringLiteral("DATABASE"),
                           moved_location(base_local, base.param(QStringLiteral("DATABASE")), source));
    return m;
}

// Reads the company's folder once and sorts its files in two. Those hidden_database_name has a new
// name for go to the hidden folder as databases; the rest go to other_files_folder under their own
// names, or stay when that is empty. Paths are put together by plain concatenation, so the folders
// passed in must end in a slash. A company folder that does not exist lists no files and gives an
// empty plan.
CompanyPlan plan_company(int company, const QString& hidden, const QString& other_files_folder) {
    CompanyPlan plan;
    plan.company = company;
    const QString folder = company_folder(company);
    const QString data_name = company_database_path(-1, company);
    // The rules define a connection for the current data database. Attachments and past years lie
    // in the same folder, so their locations are derived from this one definition rather than
    // asked for one by one.
    const db::ConnectionDefinition base = company_database_definition(company, data_name);
    // Files with the hidden or system attribute are listed too, otherwise a database marked so
    // would be left behind. Symbolic links are passed over. Sorting by name makes the order of the
    // moves, and the choice of files under the limit, the same on each run.
    for (const QString& f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name)) {
        const QString target = hidden_database_name(f, company);
        if (target.isEmpty()) {
            if (!other_files_folder.isEmpty() && plan.other_files < kMostOtherFiles) {
                // With two values given, database stays false and the definition stays empty, so
                // the file is moved as a plain file without a shutdown or a test opening.
                plan.moves.push_back({folder + f, other_files_folder + f});
                ++plan.other_files;
            }
            continue;
        }
        ++plan.databases;
        plan.moves.push_back(database_move(base, folder + data_name, folder + f, hidden + target));
        const QString upper = f.toUpper();
        // A year and an underscore take five characters, so MERKO at position 5 marks a past year:
        // "2019_MERKO.FDB" has it there, while "MERKO.FDB" has ".FDB" and "MERKO_PRILOGE.FDB" has
        // "_PRIL". The kind tests below use contains() and so fit names with and without a year.
        const bool past = upper.mid(5, 5) == QLatin1String("MERKO");
        if (upper.contains(QLatin1String("MERKO_PRILOGE.")))
            ++(past ? plan.kinds.past_attachments : plan.kinds.attachments);
        else if (upper.contains(QLatin1String("MERKO_DOKUMENTI.")))
            ++plan.kinds.documents;
        else
            ++(past ? plan.kinds.past_data : plan.kinds.data);
    }
    return plan;
}

// The companies and the shared database of the data folder, under their upper-cased names.
std::vector<PlannedMove> plan_register(const QString& hidden) {
    std::vector<PlannedMove> moves;
    const QString data = installation_folder();
    const QString firme = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    const db::ConnectionDefinition base = company_database_definition(0, firme);
    for (const QString& f : QDir(data).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name)) {
        // The dot in the prefixes below makes the whole base name count: FIRME.FDB is taken,
        // FIRME_OLD.FDB is not. The target gets the upper-cased name because hidden_has_register,
        // hidden_register and store_web_local_base look for upper-case names, which matters on a
        // file system that tells cases apart.
        const QString upper = f.toUpper();
        if (!is_database_file_name(f)) continue;
        if (!upper.startsWith(QLatin1String("FIRME.")) && !upper.startsWith(QLatin1String("ZAVIZ.")) &&
            !upper.startsWith(QLatin1String("SKUPNA.")))
            continue;
        moves.push_back(database_move(base, data + firme, data + f, hidden + upper));
    }
    return moves;
}

// The companies database of a hidden folder as the server sees it: where ours would be
// after a move.
PlannedMove hidden_register(const QString& hidden) {
    // The result is never queued as a move. It pairs our register's path and location with the
    // path of the other one, so that moved_location can work out how the server sees the other
    // register. ZAVIZ.FDB is preferred when both names exist; FIRME.FDB is assumed without a test,
    // which holds because plan_hidden_move has asked adding_entry_error for a register first.
    const QString data = installation_folder();
    const QString firme = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    const QString name = QFileInfo::exists(hidden + QStringLiteral("ZAVIZ.FDB")) ? QStringLiteral("ZAVIZ.FDB")
                                                                                 : QStringLiteral("FIRME.FDB");
    return database_move(company_database_definition(0, firme), data + firme, data + firme, hidden + name);
}

bool hidden_has_register(const QString& hidden) {
    return QFileInfo::exists(hidden + QStringLiteral("ZAVIZ.FDB")) || QFileInfo::exists(hidden + QStringLiteral("FIRME.FDB"));
}

bool run_params(const QString& sql, const SqlParams& params, const QString& connection, QString* error) {
    SqlResult r;
    if (execute_sql_params(sql, params, connection, false, 0, &r)) return true;
    if (error) *error = r.error;
    return false;
}

// The column names of a register table on a connection (none when it is not there).
QStringList table_columns(const QString& table, const QString& connection) {
    if (!table_exists(table, connection)) return {};
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = connection;
    o.show_errors = false;
    // The condition 1=0 matches no row, so the server sends the column list without data. Names
    // are upper-cased to make the lists of two registers comparable.
    if (!odpri_q(QStringLiteral("select * from %1 where 1=0").arg(table), q, o)) return {};
    QStringList names;
    for (const db::FieldDef& f : q->field_defs()) names << f.name.toUpper();
    return names;
}

// One company's rows of a table, every column both registers have; the target numbers
// AUTO_ID itself.
bool copy_company_rows(const CompanyColumn& column, int company, const QString& from, const QString& to, QString* error) {
    // The copy takes the columns common to both registers, which lets their table layouts differ.
    // With SIFRA, NAZIV, OPOMBA and AUTO_ID here and SIFRA, NAZIV and AUTO_ID there, SIFRA and
    // NAZIV are copied. A table the other register does not have counts as done, not as an error.
    const QStringList theirs = table_columns(column.table, to);
    if (theirs.isEmpty()) return true;
    QStringList columns;
    for (const QString& c : table_columns(column.table, from))
        if (c != QLatin1String("AUTO_ID") && theirs.contains(c)) columns << c;
    if (columns.isEmpty()) return true;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = from;
    o.show_errors = false;
    if (!odpri_q(QStringLiteral("select %1 from %2 where %3=%4")
                     .arg(columns.join(QStringLiteral(", ")), column.table, column.field, QString::number(company)),
                 q, o)) {
        if (error) *error = QStringLiteral("Ne morem brati tabele %1.").arg(column.table);
        return false;
    }
    // The parameters carry the names of the columns: SIFRA and NAZIV give "(SIFRA, NAZIV) values
    // (:SIFRA, :NAZIV)". The first colon stands in the pattern, the others come from the separator
    // of the join.
    const QString insert = QStringLiteral("insert into %1 (%2) values (:%3)")
                               .arg(column.table, columns.join(QStringLiteral(", ")), columns.join(QStringLiteral(", :")));
    for (q->first(); !q->eof(); q->next()) {
        SqlParams params;
        for (int i = 0; i < columns.size(); ++i) params.push_back({columns[i], q->value(i)});
        // Rows inserted before a failing one are not removed here. The caller holds a transaction
        // on the target and rolls it back.
        if (!run_params(insert, params, to, error)) return false;
    }
    return true;
}

// The register rows of the moved companies into the hidden folder's register (every
// table with a company column, every column), out of ours; both registers change
// together or neither does. A number the other register holds already is refused.
bool copy_register_rows_to_hidden(const QString& own_name, const PlannedMove& hidden_register_move,
                                  const QList<int>& companies, QString* error) {
    // Our register is read and changed through the connection the form already has open. That is
    // why run_hidden_move_command closes it only when the register itself is to move, and leaves
    // it open when companies are added.
    db::Connection* own = db::find_connection(own_name);
    if (!own || !own->connected()) {
        if (error) *error = QStringLiteral("Baza Firme.Fdb ni odprta.");
        return false;
    }
    db::Connection target(QStringLiteral("BAZA_FIRME_SKRITA"));
    // The other register is opened with the login and parameters of ours; DATABASE alone is
    // replaced by the location derived for its file.
    target.definition() = hidden_register_move.definition;
    target.definition().set_param(QStringLiteral("DATABASE"),
                                  moved_location(hidden_register_move.source,
                                                 hidden_register_move.definition.param(QStringLiteral("DATABASE")),
                                                 hidden_register_move.target));
    try {
        target.open();
    } catch (const db::DbException& e) {
        if (error) *error = QStringLiteral("Ne morem odpreti baze ZAVIZ v skriti mapi: ") + e.message();
        return false;
    }
    // The companies to hand over: those that were asked for, lie within 1 to kLastCompany and have
    // a row in our ZAVIZ. All of them are looked up in the other register before a transaction
    // starts, so a number already taken there refuses the copy while nothing has been changed in
    // either.
    std::vector<int> numbers;
    {
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = own->name();
        o.show_errors = false;
        if (!odpri_q(QStringLiteral("select SIFRA from ZAVIZ order by SIFRA"), q, o)) {
            if (error) *error = QStringLiteral("Ne morem brati tabele ZAVIZ.");
            return false;
        }
        // The numbers are collected before the next query because the same query object is used
        // again below, on the target's connection.
        for (q->first(); !q->eof(); q->next()) {
            const int n = q->field(0).value().toInt();
            if (n >= 1 && n <= kLastCompany && companies.contains(n)) numbers.push_back(n);
        }
        o.connection_name = target.name();
        for (int n : numbers) {
            if (!odpri_q(QStringLiteral("select count(*) from ZAVIZ where SIFRA=%1").arg(n), q, o)) {
                if (error) *error = QStringLiteral("Ne morem brati tabele ZAVIZ skrite mape.");
                return false;
            }
            if (q->field(0).value().toInt() > 0) {
                if (error)
                    *error = QStringLiteral("Podjetje %1 že obstaja v bazi ZAVIZ skrite mape; podjetja ne prepišem.").arg(n);
                return false;
            }
        }
    }
    QString why;
    // Without a transaction on both the rows would be copied and deleted one by one.
    if (!start_unit_transaction(&target, &why)) {
        target.close();
        if (error) *error = QStringLiteral("Prepis podjetij v bazo ZAVIZ skrite mape ni uspel: ") + why;
        return false;
    }
    // Two databases mean two transactions. If ours cannot start, the one already open on the
    // target is ended before leaving.
    if (!start_unit_transaction(own, &why)) {
        rollback_transaction(&target);
        target.close();
        if (error) *error = QStringLiteral("Prepis podjetij v bazo ZAVIZ skrite mape ni uspel: ") + why;
        return false;
    }
    // Company by company, the rows of each register table are copied and then the company's row in
    // our ZAVIZ is deleted, so nothing is deleted that has not been read yet. The first failure
    // leaves both loops, and its reason stays in why.
    bool ok = true;
    const std::vector<CompanyColumn> columns = register_company_columns();
    for (int n : numbers) {
        for (const CompanyColumn& c : columns) {
            ok = copy_company_rows(c, n, own->name(), target.name(), &why);
            if (!ok) break;
        }
        if (ok)
            ok = run_params(QStringLiteral("delete from ZAVIZ where SIFRA=:SIFRA"), {{QStringLiteral("SIFRA"), n}}, own->name(), &why);
        if (!ok) break;
    }
    // The other register commits first. In the opposite order, a commit that failed there after
    // ours had succeeded would leave the companies in neither register. When this commit fails,
    // ours is rolled back and still lists them.
    if (ok) ok = commit_transaction(&target, false, &why);
    else rollback_transaction(&target);
    if (ok) {
        // Ours follows; the other register holds the companies already should this fail.
        ok = commit_transaction(own, false, &why);
    } else {
        rollback_transaction(own);
    }
    target.close();
    if (!ok && error) *error = QStringLiteral("Prepis podjetij v bazo ZAVIZ skrite mape ni uspel: ") + why;
    return ok;
}

// Looks in the hidden folder when the installation already has one, else in the installation
// folder, with the file name the naming rules give.
bool local_exists(const QString& file_name) {
    const QString hidden = hidden_data_folder();
    return QFileInfo::exists((hidden.isEmpty() ? installation_folder() : hidden) + database_file_name(file_name, 0, 0));
}

// The hidden folder takes a copy of merko.ini; false (told) when it does not.
bool hidden_folder_writable(const QString& hidden, const QString& ini_file, QString* error) {
    // A real copy is tried instead of reading permissions, which need not tell whether a write
    // succeeds. QFile::copy does not overwrite, so a test file left from before would make the
    // copy fail and has to go first. The second remove clears the test file away again.
    const QString test = hidden + QStringLiteral("OldMerkoIni.txt");
    QFile::remove(test);
    const bool ok = QFile::copy(ini_file, test);
    QFile::remove(test);
    if (!ok && error)
        *error = QStringLiteral("Skrita mapa ") + in_quotes(hidden) + QStringLiteral(" je zaščitena proti pisanju!\r\n") +
                 QStringLiteral("Premika podatkovnih baz ne bom naredil.");
    return ok;
}

// The web database's local base folder, kept in the shared database at its new place.
void store_web_local_base(const std::vector<PlannedMove>& register_moves, const QString& new_base) {
    // Only the move of the shared database matters here. When companies were added, the list holds
    // just the other installation's register, so nothing matches and nothing is written. The
    // database is opened at its new place, since its file has moved by now. A failure is shown as
    // a warning and leaves the move as it stands.
    for (const PlannedMove& m : register_moves) {
        if (!QFileInfo(m.target).fileName().startsWith(QLatin1String("SKUPNA."))) continue;
        db::Connection shared(QStringLiteral("BAZA_SKUPNA"));
        shared.definition() = m.definition;
        shared.definition().set_param(QStringLiteral("DATABASE"),
                                      moved_location(m.source, m.definition.param(QStringLiteral("DATABASE")), m.target));
        try {
            shared.open();
            write_db_sk_param(QStringLiteral("WEB_MERKO_V2_LOCAL_BAZA_SN"), new_base, shared.name());
            shared.close();
        } catch (const db::DbException& e) {
            show_warning(QStringLiteral("Ne morem odpreti baze Skupna.Fdb!\r\n") + db::engine_error_text(e.message()));
        }
    }
}

}  // namespace

// The new name of a company's database, or an empty string for a file that is not one;
// plan_company divides the files by this answer. The case of the name does not matter.
// "2019_Merko_Priloge.fdb" becomes the company's prefix followed by "2019_PRILOGE.FDB", and
// "merko.fdb" the prefix followed by "PODATKI.FDB". The prefix keeps the companies apart now that
// their databases share one folder.
QString hidden_database_name(const QString& file_name, int company) {
    const QString upper = file_name.toUpper();
    const QString ext = db_extension();
    // The suffix is what follows the last dot, so a copy such as MERKO.FDB.BAK is not taken for a
    // database.
    if (QFileInfo(upper).suffix() != ext) return {};
    const qsizetype at = upper.indexOf(QLatin1String("MERKO"));
    // MERKO must stand at the very start or right after a five-character year part. Past this test
    // a name that does not start with it has at least ten characters, which makes the read of
    // character 4 below valid.
    if (at != 0 && upper.mid(5, 5) != QLatin1String("MERKO")) return {};
    QString year;
    if (at != 0) {
        bool ok = false;
        const int y = upper.left(4).toInt(&ok);
        // The first four characters must be a number of 2000 or more, followed by an underscore:
        // "2019_" passes, "1999_" and "2019-" do not.
        if (!ok || y < 2000 || upper.at(4) != u'_') return {};
        year = upper.left(4) + u'_';
    }
    // From here the year is cut off and the remainder is compared whole, so MERKO_TEST.FDB and
    // MERKO.X.FDB get no new name. Documents are accepted without a year only;
    // 2019_MERKO_DOKUMENTI.FDB is treated like any other file.
    const QString rest = upper.mid(at == 0 ? 0 : 5);
    QString kind;
    if (rest == QLatin1String("MERKO.") + ext)
        kind = QStringLiteral("PODATKI");
    else if (rest == QLatin1String("MERKO_PRILOGE.") + ext)
        kind = QStringLiteral("PRILOGE");
    else if (rest == QLatin1String("MERKO_DOKUMENTI.") + ext && year.isEmpty())
        kind = QStringLiteral("DOKUMENTI");
    else
        return {};
    return hidden_name_prefix(company) + year + kind + u'.' + ext;
}

// Whether the choice to add companies agrees with what lies in the hidden folder: adding needs a
// register there, a first move must not find one. Adding also needs an existing programs folder
// that is not this installation's. The dialog asks it to point at the wrong field, and
// plan_hidden_move asks it again for an adding run once the lock is held.
QString adding_entry_error(const QString& hidden_folder, bool adding, const QString& programs_folder) {
    const QString hidden = with_slash(QDir::fromNativeSeparators(hidden_folder.trimmed()));
    const bool has_register = hidden_has_register(hidden);
    if (adding && !has_register)
        return QStringLiteral("Baza ZAVIZ v skriti mapi NE obstaja. Izklopi Dodajanje podjetij v skrito mapo!");
    if (!adding && has_register)
        return QStringLiteral("Baza ZAVIZ v skriti mapi ŽE obstaja. Nastavi Dodajanje podjetij v skrito mapo!");
    if (!adding) return {};
    const QString programs = programs_folder.trimmed();
    if (programs.isEmpty() || !QFileInfo(programs).isDir())
        return QStringLiteral("Nastavi (obstoječo) mapo za programe za prepis ostalih datotek!");
    // Both paths are made absolute and cleaned before the comparison, and case is ignored, so
    // another spelling of the same folder is recognised too. Equal folders would mean adding the
    // companies to the installation they come from.
    if (QDir::cleanPath(QDir(programs).absolutePath()).compare(QDir::cleanPath(QDir(installation_folder()).absolutePath()),
                                                                Qt::CaseInsensitive) == 0)
        return QStringLiteral("Dodajenje (prepis) podjetij: Mapa za programe je enaka trenutni programski mapi!");
    return {};
}

QString proposed_hidden_folder(const QString& data_folder) {
    // Proposes MerkoDB beside the data folder: "C:/Merko" gives "C:/MerkoDB". Cleaning drops a
    // trailing slash, without which the cut would remove nothing but that slash. For "/data" the
    // only slash is at 0, the parent becomes empty and the result is "/MerkoDB".
    QString folder = QDir::cleanPath(QDir::fromNativeSeparators(data_folder));
    const qsizetype slash = folder.lastIndexOf(u'/');
    folder = slash > 0 ? folder.left(slash) : QString();
    return folder + QStringLiteral("/MerkoDB");
}

// Turns the derived location into the value for DBPATH. Without a server prefix in the settings
// the derived one stays. On a server that is not Linux it is built anew as server name, colon and
// folder with a closing backslash, for example "SRV:C:\MerkoDB\". On Linux the derived one is
// kept. Firebird 5.0, code 50, gets its port put in as the last step in both cases.
QString hidden_folder_dbpath(const QString& derived, const QString& hidden_folder) {
    const TPodatkiPodjetja& cc = current_company();
    if (cc.map.trimmed().isEmpty()) return derived;
    QString value = derived;
    if (!cc.linux) {
        QString folder = to_server_path(hidden_folder);
        if (!folder.endsWith(u'\\')) folder += u'\\';
        value = data_server_name() + u':' + folder;
    }
    if (firebird_version_code(cc.IBInfo) == 50) value = set_port_in_map(value, QStringLiteral("3055"), true);
    return value;
}

// Returns the first reason against the move on this installation. It reads the Firebird version
// from the current company's server information, so that has to be up to date;
// hidden_move_companies refreshes it just before the call. The local disk is asked for only when
// the server is not on Linux.
QString hidden_move_refusal(const QList<int>& companies) {
    const TPodatkiPodjetja& cc = current_company();
    if (companies.isEmpty()) return QStringLiteral("Premik podatkovnih baz: Ni nastavljenih podjetij!");
    if (!cc.linux && !is_on_fixed_disk(installation_folder()))
        return QStringLiteral("Premik podatkovnih baz: Zeter mora biti zagnan na lokalnem disku!");
    if (!QFileInfo::exists(settings_ini_path()))
        return QStringLiteral("Premik podatkovnih baz: datoteka \"Merko.Ini\" ne obstaja!");
    if (!local_exists(QStringLiteral("firme.fdb"))) {
        QString text = QStringLiteral("Premik podatkovnih baz: baza \"Firme.Fdb\" ne obstaja!");
        if (!cc.DBPath.isEmpty()) text += QStringLiteral("\r\nPremik je bil že narejen (DBPath=") + cc.DBPath + u')';
        return text;
    }
    if (!local_exists(QStringLiteral("skupna.fdb"))) return QStringLiteral("Premik podatkovnih baz: baza \"Skupna.Fdb\" ne obstaja!");
    // Finding both databases does not mean the move is still to be made, because local_exists
    // looks in the hidden folder when there is one. A DBPath that is already set therefore refuses
    // on its own.
    if (!cc.DBPath.isEmpty()) return QStringLiteral("Premik podatkovnih baz: je bil že narejen (DBPath=") + cc.DBPath + QStringLiteral(")!");
    // The code is the version without its dot: 25 stands for 2.5 and passes, anything lower is
    // refused.
    if (firebird_version_code(cc.IBInfo) < 25)
        return QStringLiteral("Premik podatkovnih baz: nameščen mora biti Firebird-2.5 ali novejši!");
    return {};
}

namespace {

// What moves: each company's databases and other files, and the register's.
struct HiddenMovePlan {
    QString programs;  // adding: the other installation's programs folder
    std::vector<CompanyPlan> companies;
    // Stays empty while companies are being added, since this installation keeps its register.
    // After the run other_register is put into it, solely to derive the new location from.
    std::vector<PlannedMove> register_moves;
    PlannedMove other_register;  // adding: the other installation's register
};

// Why the move cannot start at all; empty when it can.
QString start_refusal(const HiddenMoveRequest& request, const QString& hidden, HiddenMoveResult& result) {
    QString why;
    if (!hidden_folder_writable(hidden, request.ini_file, &why)) return why;
    // Set once the hidden folder has taken the test copy, and kept whatever happens later.
    // run_hidden_move_command reads it to decide between reopening the companies database and
    // leaving the form.
    result.tested = true;
    // DBPATH is written only after the files have moved, so settings that cannot be written are
    // better found now than by a move that must be put back.
    return ini_unwritable_text(request.ini_file);
}

// The plan, or why there is none.
QString plan_hidden_move(const HiddenMoveRequest& request, const QString& hidden, HiddenMovePlan& plan) {
    if (request.adding) {
        plan.programs = with_slash(QDir::fromNativeSeparators(request.programs_folder.trimmed()));
        const QString entry = adding_entry_error(hidden, true, plan.programs);
        if (!entry.isEmpty()) return entry;
    }
    // Working out the connection definitions can throw a database error. It is turned into a
    // refusal like the others, at a point where no file has been touched.
    try {
        // The other files get a target only when companies are added: programs folder, company
        // number and slash, such as "C:/Merko/12/". In a first move the empty string tells
        // plan_company to leave them where they are.
        for (int n : request.companies)
            plan.companies.push_back(
                plan_company(n, hidden, request.adding ? plan.programs + QString::number(n) + u'/' : QString()));
        if (request.adding)
            plan.other_register = hidden_register(hidden);
        else
            plan.register_moves = plan_register(hidden);
    } catch (const db::DbException& e) {
        return e.message();
    }
    return {};
}

// A file of a new name in the way stops all of it before anything moves.
QString files_in_the_way(const HiddenMovePlan& plan) {
    // Collects each file in the way instead of stopping at the first, so the user can clear them
    // in one go.
    QStringList in_the_way;
    for (const CompanyPlan& p : plan.companies)
        for (const PlannedMove& m : p.moves)
            if (QFileInfo::exists(m.target))
                in_the_way << QStringLiteral("Nova datoteka ") + in_quotes(m.target) + QStringLiteral(" že obstaja!\r\nPremika datoteke ") +
                                  in_quotes(m.source) + QStringLiteral(" ne bom naredil!");
    for (const PlannedMove& m : plan.register_moves)
        if (QFileInfo::exists(m.target))
            in_the_way << QStringLiteral("Nova datoteka ") + in_quotes(m.target) + QStringLiteral(" že obstaja (premika ne bom naredil)!");
    return in_the_way.join(QStringLiteral("\r\n"));
}

QString databases_in_use_refusal(const HiddenMovePlan& plan) {
    // Stops at the first company with a database in use or one that could not be examined, since
    // databases_in_use returns text for both. The register's databases are asked about after the
    // companies'.
    for (const CompanyPlan& p : plan.companies) {
        const QString users = databases_in_use(p.moves, p.company, {});
        if (!users.isEmpty())
            return QStringLiteral("Premik podatkovnih baz: baze \"Merko.fdb\" so v uporabi.\r\n\r\nPodjetje ") +
                   QString::number(p.company) + QStringLiteral(":\r\n") + users;
    }
    const QString register_users = databases_in_use(plan.register_moves, 0, {});
    if (!register_users.isEmpty())
        return QStringLiteral("Premik podatkovnih baz: baza \"Skupna.fdb\" je v uporabi.\r\n\r\n") + register_users;
    return {};
}

// The other installation's company folders for the other files; those made are added to
// made (they go again on a failure). Empty, or why one cannot be made.
QString make_other_files_folders(const HiddenMovePlan& plan, QStringList& made) {
    for (const CompanyPlan& p : plan.companies) {
        if (p.other_files == 0) continue;
        const QString folder = plan.programs + QString::number(p.company);
        // A folder that was there before is not put into made. Neither failed_move nor the undo by
        // the journal then removes a folder this run did not create.
        if (QFileInfo(folder).isDir()) continue;
        if (!QDir().mkpath(folder)) return QStringLiteral("Mape ") + folder + QStringLiteral(" ni mogoče ustvariti.");
        made << folder;
    }
    return {};
}

// Every move, with the progress window naming the company whose files move.
void queue_moves(GuardedMoves& moves, const HiddenMovePlan& plan, const HiddenMoveRequest& request) {
    // Runs parallel to the list in GuardedMoves: the entry at an index belongs to the move added
    // at that index. Each add must therefore be paired with one push_back in the same order, or
    // the window would name the wrong company.
    std::vector<int> owner;  // the company of each move; 0 for the register's
    for (const CompanyPlan& p : plan.companies)
        for (const PlannedMove& m : p.moves) {
            moves.add(m);
            owner.push_back(p.company);
        }
    for (const PlannedMove& m : plan.register_moves) {
        moves.add(m);
        owner.push_back(0);
    }
    // The request is held by reference and must outlive the run; the owner list moves into the
    // closure. The call comes again every few milliseconds during a long copy, so shown remembers
    // the last company and the text and the step change only with it. It starts at -1, which no
    // move has, so the first call sets the text even for the register's 0.
    moves.set_progress([&request, owner = std::move(owner), shown = -1](std::size_t index) mutable {
        if (!request.splash) return true;
        const int company = index < owner.size() ? owner[index] : 0;
        if (company != shown) {
            shown = company;
            request.splash->SetText(company > 0 ? QStringLiteral("Premik baz podjetja: (%1) %2...")
                                                      .arg(company)
                                                      .arg(request.names.value(company).trimmed())
                                                : QStringLiteral("Premik baz Firme.Fdb in Skupna.Fdb..."),
                                    true);
            request.splash->StepProgress(0, {.step = true});
        }
        // Pending events are handled before the flag is read, so that a click on cancel can reach
        // the window. Returning false makes GuardedMoves stop and put the files back.
        user_interaction().process_events();
        return !request.splash->Cancelled;
    });
}

// The journal an interrupted move is put back by.
void set_hidden_move_journal(GuardedMoves& moves, const HiddenMoveRequest& request, const HiddenMovePlan& plan,
                             const QStringList& made_folders) {
    // These facts have to be known before run, because the journal is written ahead of the first
    // move. The recovery itself removes the folders named under remove_if_empty_on_undo; the
    // settings file, the adding flag and the companies describe the part of the work that lies
    // outside GuardedMoves.
    QJsonArray numbers, folders;
    for (int n : request.companies) numbers.append(n);
    for (const QString& f : made_folders) folders.append(f);
    QJsonObject journal{{QStringLiteral("ini_file"), request.ini_file},
                        {QStringLiteral("adding"), request.adding},
                        {QStringLiteral("companies"), numbers},
                        {QStringLiteral("remove_if_empty_on_undo"), folders}};
    if (request.adding) {
        const PlannedMove& other_register = plan.other_register;
        db::ConnectionDefinition other = other_register.definition;
        // The definition still points at our own register, from which it was derived. The journal
        // must name the other one, so DATABASE is moved to the target's location first.
        other.set_param(QStringLiteral("DATABASE"),
                        moved_location(other_register.source, other_register.definition.param(QStringLiteral("DATABASE")),
                                       other_register.target));
        journal.insert(QStringLiteral("other_register"), journal_definition(other));
        if (db::Connection* own = db::find_connection(request.firme_connection))
            journal.insert(QStringLiteral("own_register"), journal_definition(own->definition()));
    }
    moves.set_journal(move_journal_path(), QString::fromLatin1(kHiddenMoveJournal), journal);
}

// The reason a run or the register copy failed, and which files a failed put-back left where.
QString failed_move_text(const QString& why_failed) {
    // The two outcomes are told apart by the line that heads a failed put-back. A caller that
    // rolls back must therefore append the text of roll_back to its reason, or the message would
    // claim that the databases are back in place.
    if (why_failed.contains(QString::fromUtf8(kPutBackFailure)))
        return QStringLiteral("Premik podatkovnih baz ni uspel in ga ni bilo mogoče v celoti razveljaviti.\r\n\r\n") +
               why_failed;
    return QStringLiteral("Premik podatkovnih baz ni uspel; vse baze so ostale na svojih mestih.\r\n\r\n") + why_failed;
}

// The folder as the server sees it, from where the companies database now lies.
QString moved_dbpath(const std::vector<PlannedMove>& register_moves, const QString& hidden) {
    QString dbpath;
    if (!register_moves.empty()) {
        // One move is enough, since the register databases share their target folder. The location
        // ends in the target's file name, so cutting off that many characters leaves the folder:
        // "srv:C:\MerkoDB\FIRME.FDB" loses 9 and gives "srv:C:\MerkoDB\".
        const PlannedMove& m = register_moves.front();
        const QString location = moved_location(m.source, m.definition.param(QStringLiteral("DATABASE")), m.target);
        dbpath = location.left(location.size() - QFileInfo(m.target).fileName().size());
    }
    // With no register move to go by, the folder is put together from the server prefix in the
    // settings, or taken as the local path when there is no prefix.
    if (dbpath.isEmpty()) dbpath = current_company().map.isEmpty() ? hidden : current_company().map + hidden;
    return hidden_folder_dbpath(dbpath, hidden);
}

// Empty when written; else the box text with the write's reason.
QString write_dbpath(const QString& ini_file, const QString& dbpath) {
    try {
        QString value;
        ini_value_read_write(ini_file, kIniWrite, QStringLiteral("DBPATH"), value, QStringLiteral("PARAMS"), dbpath);
    } catch (const IniFileError& e) {
        return ini_write_failure_text(ini_file, e);
    }
    return {};
}

// Called after the commit, so the planned numbers are those of files that have moved. Each planned
// company is counted, even one without databases, but only those with databases get a log line.
void count_moved(const HiddenMovePlan& plan, bool adding, MoveLog& log, HiddenMoveResult& result) {
    for (const CompanyPlan& p : plan.companies) {
        ++result.companies;
        result.databases += p.databases;
        result.other_files += p.other_files;
        if (p.databases > 0) log.company_line(p.company, renames_text(p.kinds));
    }
    // When companies were added, register_moves holds the other installation's register, which was
    // not moved and must not be counted.
    if (!adding) result.databases += int(plan.register_moves.size());
}

// The web database's locations follow the move.
void move_web_locations(const HiddenMoveRequest& request, const HiddenMovePlan& plan, const QString& dbpath,
                        HiddenMoveResult& result) {
    if (!request.web.usable()) return;
    const QString new_base = with_server_separator(dbpath);
    // The old base is the beginning of the locations to be replaced: the server's path on Linux,
    // else the local base from the web settings.
    const QString old_base = current_company().linux ? current_company().ServerPath : request.web.local_base;
    const int rows = update_web_locations_for_hidden_folder(request.web, old_base, new_base);
    // A negative answer is stored as -2, which hidden_move_summary reports as a failed update. The
    // new base is stored in the shared database only when the update went through, so the two do
    // not come to differ.
    result.web_rows = rows < 0 ? -2 : rows;
    if (rows >= 0) store_web_local_base(plan.register_moves, new_base);
}

}  // namespace

// Carries out one move from checks to commit and returns what happened; it shows no message about
// a refusal itself but puts it into result.error. It can run without a progress window. For a
// first move the caller must have let go of its connection to the companies database, while for
// adding that connection must be open.
HiddenMoveResult move_databases_to_hidden_folder(const HiddenMoveRequest& request) {
    HiddenMoveResult result;
    const QString hidden = with_slash(QDir::fromNativeSeparators(request.hidden_folder));
    MoveLog log(installation_folder() + QLatin1String(kLogName), request.fresh_log);
    log.header(QStringLiteral("Premik podatkovnih baz v skrito mapo"), request.companies);
    // Each early end goes through here: the full text goes into the result, the log gets its first
    // line alone, so that an entry stays on one line, and an empty line closes the run in the log.
    auto refuse = [&](const QString& text) {
        result.error = text;
        log.line(text.section(QStringLiteral("\r\n"), 0, 0));
        log.line({});
        return result;
    };
    HiddenMovePlan plan;
    // Every wait on a server, the checks' too, has its bound, and a close request ends the
    // move: the process ends with the reason, and the journal lets the next start finish
    // or undo it.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Premik podatkovnih baz v skrito mapo ni uspel!"),
                                        QStringLiteral("premik je prekinjen; naslednji zagon ga dokonča ali razveljavi")});
    guard.limit_after_close_request(kMoveCloseLimitMs);
    guard.step(QStringLiteral("Premik podatkovnih baz v skrito mapo: preverjanje"));
    // One long operation at a time in the data folder, and in the other installation's
    // that takes the companies in.
    DataFolderLock lock, other_lock;
    QString why = lock.take(installation_folder(), QStringLiteral("premik podatkovnih baz v skrito mapo"));
    // An empty programs folder is not locked here; plan_hidden_move refuses it a few steps later
    // with a proper message.
    if (why.isEmpty() && request.adding && !request.programs_folder.isEmpty())
        why = other_lock.take(request.programs_folder, QStringLiteral("dodajanje podjetij v skrito mapo"));
    // Each step runs only while why is still empty, so the first reason is the one told. Planning
    // comes before the two checks that read the plan, and the folders for the other files are made
    // last, once nothing else speaks against the move.
    if (why.isEmpty()) why = start_refusal(request, hidden, result);
    if (why.isEmpty()) why = plan_hidden_move(request, hidden, plan);
    if (why.isEmpty()) why = files_in_the_way(plan);
    if (why.isEmpty()) why = databases_in_use_refusal(plan);
    QStringList made_folders;
    if (why.isEmpty()) why = make_other_files_folders(plan, made_folders);
    if (!why.isEmpty()) return refuse(why);

    GuardedMoves moves(request.mover);
    queue_moves(moves, plan, request);
    set_hidden_move_journal(moves, request, plan, made_folders);
    // For failures after the folders were made. rmdir removes a folder only when it is empty, so
    // one that still holds a file the put-back could not return stays with its content.
    const auto failed_move = [&](const QString& why_failed) {
        for (const QString& f : made_folders) QDir().rmdir(f);
        return refuse(failed_move_text(why_failed));
    };
    // A failed run has already put the files back, so no roll_back is called here. The failures
    // further down come after a successful run and have to ask for it themselves.
    if (!moves.run(&why)) return failed_move(why);
    // A run that lost its lock writes neither register nor settings.
    if (!lock.still_held() || (other_lock.held() && !other_lock.still_held()))
        return failed_move(QString::fromUtf8(kLockLost) + moves.roll_back());
    guard.step(QStringLiteral("Premik podatkovnih baz v skrito mapo: vpis v bazo podjetij in nastavitve"));
    // The roll_back below is evaluated while the argument is built, before failed_move starts. The
    // files have then left the folders it removes.
    if (request.adding && !copy_register_rows_to_hidden(request.firme_connection, plan.other_register, request.companies, &why))
        return failed_move(why + moves.roll_back());

    if (request.adding) plan.register_moves.push_back(plan.other_register);
    // The location is worked out in both modes because the web database needs it as well. A failed
    // write of DBPATH returns through refuse, not failed_move: outside adding no folders were
    // made, so there are none to remove.
    const QString dbpath = moved_dbpath(plan.register_moves, hidden);
    // Added companies belong to the other installation: this one keeps no DBPATH.
    if (!request.adding && !(why = write_dbpath(request.ini_file, dbpath)).isEmpty())
        return refuse(why + moves.roll_back());
    // The last point at which the files could be sent back has passed: commit deletes the
    // originals of copied files. The steps after it count, log and correct the web locations, and
    // their failures do not turn the result into an error.
    moves.commit();
    count_moved(plan, request.adding, log, result);
    move_web_locations(request, plan, dbpath, result);
    log.line({});
    result.ok = true;
    return result;
}

QString hidden_move_summary(const HiddenMoveResult& r) {
    QString text = QStringLiteral("Premik podatkovnih baz v skrito mapo je zaključen.\r\n\r\nV skrito mapo je bilo za %1 "
                                  "podjetij\r\nskupaj premaknjenih %2 podatkovnih baz.\r\n")
                       .arg(r.companies)
                       .arg(r.databases);
    if (r.other_files > 0)
        text += QStringLiteral("V nove mape podjetij je bilo premaknjenih %1 ostalih datotek.\r\n").arg(r.other_files);
    // A count of 0 is told as well, as an update that found nothing to change. Negative values
    // other than -2 add no line.
    if (r.web_rows >= 0)
        text += QStringLiteral("V Web-Merko bazi je bilo popravljenih %1 zapisov lokacij baz.\r\n").arg(r.web_rows);
    else if (r.web_rows == -2)
        text += QStringLiteral("Lokacij baz v Web-Merko bazi ni bilo mogoče popraviti.\r\n");
    return text;
}

namespace {

// The companies of the register whose folders exist, with their names; false (told) when
// the move cannot run on this installation.
bool hidden_move_companies(Tform_zeti_v2& form, QList<int>& companies, QMap<int, QString>& names) {
    auto list = form.query_companies(1, kLastCompany, false);
    if (!list) return false;  // the query told its error
    for (list->first(); !list->eof(); list->next()) {
        const int n = list->field(QStringLiteral("SIFRA")).value().toInt();
        // A company in the register without a folder on this disk has nothing to move and is left
        // out, so it does not take part in adding either.
        if (!QFileInfo(company_folder(n)).isDir()) continue;
        companies << n;
        names[n] = list->field(QStringLiteral("NAZIV")).as_string();
    }
    // Must come before hidden_move_refusal, which judges the Firebird version by this information.
    if (form.baza_firme() && form.baza_firme()->connected()) refresh_company_server_info(form.baza_firme(), false);
    QString refusal = hidden_move_refusal(companies);
    if (refusal.isEmpty()) {
        memdata::MemDataset users;
        const AttachmentSummary shared = collect_register_db_attachments(u'S', users);
        // A connection that could not be examined counts as use: without an answer the database is
        // not taken to be free.
        if (shared.rows > 0 || !shared.unchecked.isEmpty())
            refusal = QStringLiteral("Premik podatkovnih baz: baza \"Skupna.fdb\" je v uporabi.");
    }
    if (refusal.isEmpty()) return true;
    show_warning(refusal);
    return false;
}

// The move under its progress window, the form's companies database let go while it moves;
// the outcome told, and the program left when the move reached the hidden folder.
void run_hidden_move_command(Tform_zeti_v2& form, HiddenMoveRequest& request) {
    // The name is noted before the connection is closed, and the move finds the connection by it.
    // With companies being added it stays open, because copy_register_rows_to_hidden reads and
    // deletes through it.
    request.firme_connection = form.baza_firme() ? form.baza_firme()->name() : QString();
    // The companies database moves too: the form lets it go, and the program ends after.
    const bool closed = form.baza_firme() && !request.adding && form.baza_firme()->connected();
    if (closed) form.baza_firme()->close();
    HiddenMoveResult result;
    {
        TSplash spl;
        spl.Init(QStringLiteral("Trenutek..."), true);
        spl.SetText(QStringLiteral("Premik podatkovnih baz..."), true);
        spl.StepProgress(int(request.companies.size()));
        request.splash = &spl;
        result = move_databases_to_hidden_folder(request);
        request.splash = nullptr;
        spl.Done();
    }
    // A move that did not happen leaves the form working on its companies database.
    if (!result.ok && !result.tested && closed) {
        try {
            form.baza_firme()->open();
        } catch (const db::DbException& e) {
            result.error += QStringLiteral("\r\n\r\nBaze podjetij ni mogoče znova odpreti: ") + e.message();
            result.tested = true;  // the form cannot go on without it
        }
    }
    if (result.ok)
        show_info(hidden_move_summary(result));
    else
        show_warning(result.error);
    // The flag decides, not the success: a move that failed after the folder test also ends the
    // form, whose companies database may still be closed. A successful move has the flag set too,
    // because it cannot get past start_refusal without it.
    if (result.tested) form.leave(0);
}

}  // namespace

// Asks for the folders and the Admin password and starts the move once the entries hold together.
// Nothing is changed on disk before the dialog is confirmed; cancelling it simply returns.
void move_databases_to_hidden_folder_command(Tform_zeti_v2& form) {
    QList<int> companies;
    QMap<int, QString> names;
    if (!hidden_move_companies(form, companies, names)) return;

    QString hidden;
    QString password;
    bool fresh_log = false;
    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Premik podatkovnih baz v skrito mapo (Admin)"));
    for (const char* line : {"Pri premiku podatkovnih baz se bodo vse podatkovne baze Merko.fdb,",
                             "Merko_priloge.fdb preimenovale in premaknile v novo (skrito) mapo.",
                             "Vse podatkovne baze za vsa podjetja bodo v eni in isti skriti mapi.", "-",
                             "Nova imena datotek podatkovnih baz bodo naslednja:",
                             "-podatki podjetja XXXX za tekoče leto: Vxxxx_Podatki.fdb",
                             "-priloge podjetja XXXX za tekoče leto: Vxxxx_Priloge.fdb",
                             "-dokumenti podjetja XXXX za tekoče leto: Vxxxx_Dokumenti.fdb",
                             "-podatki podjetja za preteklo leto YYYY: Vxxxx_yyyy_Podatki.fdb",
                             "-priloge podjetja za preteklo leto YYYY: Vxxxx_yyyy_Priloge.fdb", "-"})
        dialog.dodaj_text(QString::fromUtf8(line));
    // Read once and passed on in the request, so the locations shown to the user are the ones the
    // move works with.
    const WebDatabaseSettings web = read_web_database_settings();
    if (web.usable()) {
        dialog.dodaj_text(QStringLiteral("POZOR!"));
        dialog.dodaj_text(QStringLiteral("Popravil bom tudi poti do lokalnih podatkovnih baz v WebMerko2.fdb."));
        dialog.dodaj_text(QStringLiteral("-"));
        dialog.dodaj_text(QStringLiteral("Lokacija WebMerko baze:  ") + web.path);
        dialog.dodaj_text(QStringLiteral("Lokacija Web-Local-Baza:  ") + web.local_base);
        dialog.dodaj_text(QStringLiteral("Trenutna lokacija firme.fdb:  ") + current_company().ServerPath);
        dialog.dodaj_text(QStringLiteral("-"));
    }
    for (const char* line : {"POZOR!", "Zaradi preimenovanja datotek se ta premik lahko naredi samo enkrat.", "-"})
        dialog.dodaj_text(QString::fromUtf8(line));
    // The field is tied to the variable hidden: after ShowModal it holds the entry, and
    // javi_napako gets its address to say which field is wrong. The other fields work the same
    // way.
    dialog.add_direktorij2(QStringLiteral("Nova (skrita) podatkovna mapa"), hidden, proposed_hidden_folder(installation_folder()),
                           false, {}, false, 0, QStringLiteral("Pre&brskaj..."));
    dialog.dodaj_text(QStringLiteral("(Nastaviti moramo novo skrito podatkovno mapo za programe (npr. C:\\MerkoDB)."));
    dialog.add_password(QStringLiteral("Geslo uporabnika Admin"), password, {});
    bool adding = false;
    QString programs;
    dialog.add_checkbox(QStringLiteral("Dodajanje (prepis) podjetij v skrito mapo"), adding, false);
    dialog.dodaj_text(QStringLiteral("(Izberi dodajanje podjetij v skrito mapo, kadar so baze že bile prenesene v skrito mapo"));
    dialog.dodaj_text(QStringLiteral("in gre za delni premik podjetij v skrito mapo iz druge instalacijske/podatkovne mape."));
    dialog.add_direktorij2(QStringLiteral("Mapa za programe za prepis ostalih datotek"), programs, {}, false, {}, false, 0,
                           QStringLiteral("Pre&brskaj..."));
    dialog.dodaj_text(QStringLiteral("(Pri dodajanju (prepis) podjetij v skrito mapo je potrebno za prepis ostalih datotek podjetij"));
    dialog.dodaj_text(QStringLiteral("nastaviti tudi mapo za programe, kjer so že instalirani programi za skrite mape (npr. C:\\Merko)."));
    dialog.add_checkbox(QStringLiteral("Pobriši vsebino datoteke PremikBazPodatkov.txt"), fresh_log, false);
    // The dialog comes back until the entries pass each test and the question is answered with
    // yes, or the user cancels. Tests run from the top and stop at the first failure, so
    // adding_entry_error is asked only about a hidden folder that exists.
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return;
        if (hidden.trimmed().isEmpty() || !QFileInfo(hidden.trimmed()).isDir()) {
            dialog.javi_napako(QStringLiteral("Nova (skrita) podatkovna mapa ne obstaja!"), &hidden);
        } else if (!is_admin_password(password)) {
            dialog.javi_napako(admin_password_refusal(), &password);
        } else if (!current_company().linux && !is_on_fixed_disk(installation_folder())) {
            dialog.javi_napako(QStringLiteral("Program Zeter mora biti zagnan na lokalnem disku!"), &hidden);
        } else if (!current_company().linux && !is_on_fixed_disk(hidden.trimmed())) {
            dialog.javi_napako(QStringLiteral("Nova (skrita) mapa mora biti mapa na lokalnem disku!"), &hidden);
        } else if (const QString entry = adding_entry_error(hidden, adding, programs); !entry.isEmpty()) {
            // The field to point at is chosen by how the message begins: texts starting with "Baza
            // ZAVIZ" concern the hidden folder, the others the programs folder. Rewording them in
            // adding_entry_error has to keep that beginning.
            dialog.javi_napako(entry, entry.startsWith(QLatin1String("Baza ZAVIZ")) ? &hidden : &programs);
        } else if (ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) {
            break;
        }
    }
    HiddenMoveRequest request;
    // A relative entry is fixed to an absolute path here, which the journal needs for its
    // recovery. The closing slash is added later by move_databases_to_hidden_folder.
    request.hidden_folder = QDir(hidden.trimmed()).absolutePath();
    request.companies = companies;
    request.ini_file = settings_ini_path();
    request.fresh_log = fresh_log;
    request.web = web;
    request.adding = adding;
    request.programs_folder = programs;
    request.names = names;
    run_hidden_move_command(form, request);
}

}  // namespace zeter
