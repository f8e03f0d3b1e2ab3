/*
 * Gives a company a new number in its files, the companies database, merko.ini and, where set up,
 * the web database. The command at the end collects a context from the form, asks for the number
 * and passes both to NumberMoveRun, which checks, plans and queues the files, moves them and only
 * then touches the register. The commit of the register's transaction is the turning point:
 * failures before it go through put_back or failed, and finish follows it and undoes nothing. The
 * steps share the run's members, above all the plan, the open connection, the earlier bytes of
 * merko.ini and the result.
 */
#include "admin/moves/company_number_move.h"

#include "admin/moves/move_recovery.h"

#include "admin/company_register.h"
#include "admin/main_form.h"
#include "admin/moves/move_paths.h"
#include "admin/program_globals.h"
#include "admin/register/register_save.h"
#include "admin/stall_watch.h"
#include "admin/data_folder.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/paths/local_disk.h"
#include "core/paths/merko_ini.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/ui/messages.h"
#include "core/ui/user_interaction.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "core/state/table_definitions.h"
#include "paramdialog/ekran/form_ekran.h"
#include "schema/companies/company_register_row.h"
#include "schema/companies/register_tables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>

namespace zeter {

// The columns come from define_register_tables and not from a list kept here, so a table added
// there with an integer FIRMA or SIFRA_FIRME is renumbered without a change in this function.
std::vector<CompanyColumn> register_company_columns() {
    TDatoteke defs;
    define_register_tables(defs);
    std::vector<CompanyColumn> out;
    for (const trec_datoteka& t : defs.tabele)
        for (const trec_polje& f : t.polje) {
            const bool number = f.tip == u'I';
            if (number && ((t.ime == QLatin1String("ZAVIZ") && f.ime == QLatin1String("SIFRA")) ||
                           f.ime == QLatin1String("FIRMA") || f.ime == QLatin1String("SIFRA_FIRME")))
                out.push_back({t.ime, f.ime});
        }
    return out;
}

namespace {

QString quoted(const QString& s) { return u'"' + s + u'"'; }

// A hit also leaves the list standing on the row found, so a caller that needs another row
// afterwards has to locate it again.
bool in_list(const CompanyMoveContext& ctx, int n) {
    return ctx.companies && ctx.companies->locate(QStringLiteral("SIFRA"), {n});
}

// Answers false without a connection name and also when the query fails, and shows no box for it.
// That is enough for the dialog's question, because check() insists on an open connection before
// anything moves.
bool in_zaviz(const CompanyMoveContext& ctx, int n) {
    if (ctx.firme_connection.isEmpty()) return false;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = ctx.firme_connection;
    o.show_errors = false;
    return odpri_q(QStringLiteral("select SIFRA from ZAVIZ where SIFRA=") + QString::number(n), q, o) && !q->is_empty();
}

// What a move would do, worked out before a file is touched. The counts go unchanged into the
// result and its summary; a text in error means the moves must not be run.
struct Plan {
    std::vector<PlannedMove> moves;
    int databases = 0;
    int other_files = 0;
    int hidden = 0;
    // The first name clash met in the hidden folder; later ones don't replace it.
    QString error;
};

// "mq_" and the number padded to two digits, as the safety archives of a company begin.
QString archive_prefix(int company) {
    // Company 2 gives "mq_02_", 12 gives "mq_12_" and 123 gives "mq_123_". The closing underscore
    // keeps company 12 from claiming the archives of 123.
    return QStringLiteral("mq_") + QString::number(company).rightJustified(2, u'0') + u'_';
}

// Only reads the disk and builds the list. It can throw db::DbException, which check() turns into
// a refusal. Hidden and system files are listed too, since one left behind would keep the old
// folder from being removed at the end; links and subfolders are not taken.
Plan plan_moves(int old_number, int new_number) {
    Plan plan;
    const QString old_folder = company_folder(old_number);
    const QString new_folder = company_folder(new_number);
    const QString hidden = hidden_data_folder();
    // Every database's location follows from that of the company's data database.
    const QString data_name = company_database_path(-1, old_number);
    // The local path of the data database, in the hidden folder when one is set. Together with
    // base_location, the same database as the connection names it, it gives moved_location the
    // pair from which the other databases' locations are derived.
    const QString data_local = (hidden.isEmpty() ? old_folder : hidden) + data_name;
    const db::ConnectionDefinition base = company_database_definition(old_number, data_name);
    const QString base_location = base.param(QStringLiteral("DATABASE"));
    // Each database gets its own copy of the data database's definition with only DATABASE
    // replaced, so the remaining connection parameters are the same for all of them. Plain files
    // are queued further down with their two paths alone.
    auto database = [&](const QString& source, const QString& target) {
        PlannedMove m{source, target, true, base};
        m.definition.set_param(QStringLiteral("DATABASE"), moved_location(data_local, base_location, source));
        return m;
    };
    // The safety archives carry the number in their names ("mq_02_d5.zip"): they take the
    // new one, so that the restore of the new number offers them and the rotation goes on.
    const QString old_archive = archive_prefix(old_number);
    const QString new_archive = archive_prefix(new_number);
    const QDir dir(old_folder);
    for (const QString& f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDir::Name)) {
        if (is_database_file_name(f)) {
            plan.moves.push_back(database(old_folder + f, new_folder + f));
            ++plan.databases;
        } else {
            // For a move from 2 to 7, "mq_02_d5.zip" starts with the six characters "mq_02_";
            // mid(6) leaves "d5.zip" and the target is "mq_07_d5.zip". The test ignores case, so
            // "MQ_02_D5.ZIP" becomes "mq_07_D5.ZIP". Other files keep their names.
            const bool archive = f.startsWith(old_archive, Qt::CaseInsensitive) && f.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
            plan.moves.push_back({old_folder + f, new_folder + (archive ? new_archive + f.mid(old_archive.size()) : f)});
            ++plan.other_files;
        }
    }
    // With a hidden folder the databases stay where they are and change only the number in their
    // names. The company's own folder has been handled above in either case.
    if (!hidden.isEmpty()) {
        const QString old_prefix = hidden_name_prefix(old_number);
        const QString new_prefix = hidden_name_prefix(new_number);
        for (const QString& f : QDir(hidden).entryList({old_prefix + QStringLiteral("*.fdb")},
                                                      QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                                                      QDir::Name)) {
            QString renamed = f;
            // QDir matches name filters without regard to case, so the prefix may be written
            // differently in f; a case-sensitive search would then return -1. Only the prefix's
            // own length is replaced, so the same characters later in the name stay.
            renamed.replace(renamed.indexOf(old_prefix, 0, Qt::CaseInsensitive), old_prefix.size(), new_prefix);
            // Databases of several companies can share this folder, told apart by prefix, so the
            // new name may already belong to a file here. The loop goes on after a clash, but
            // check() refuses the whole plan on the text.
            if (QFileInfo::exists(hidden + renamed) && plan.error.isEmpty())
                plan.error = QStringLiteral("Datoteke ") + quoted(f) +
                             QStringLiteral(" ne morem preimenovati, ker nova datoteka ") + quoted(renamed) +
                             QStringLiteral(" že obstaja!");
            plan.moves.push_back(database(hidden + f, hidden + renamed));
            ++plan.hidden;
        }
    }
    return plan;
}

// The rows of the companies database that carry the company's number, in one transaction
// that the caller ends.
bool renumber_register_rows(const CompanyMoveContext& ctx, int old_number, int new_number, int* rows, QString* error) {
    // One pair of values serves every update. Table and field names can't be bound as parameters
    // and are put into the text, which is possible here because they come from the program's own
    // definitions.
    const SqlParams params = {{QStringLiteral("STARA"), old_number}, {QStringLiteral("NOVA"), new_number}};
    for (const CompanyColumn& c : register_company_columns()) {
        // A table that is defined but absent from this database is passed over; otherwise its
        // update would fail and stop the whole move.
        if (!table_exists(c.table, ctx.firme_connection)) continue;
        SqlResult result;
        // The second placeholder stands twice and both places are filled: for ZAVIZ this gives
        // "update ZAVIZ set SIFRA=:NOVA where SIFRA=:STARA".
        const QString sql = QStringLiteral("update %1 set %2=:NOVA where %2=:STARA").arg(c.table, c.field);
        if (!execute_sql_params(sql, params, ctx.firme_connection, false, 0, &result)) {
            if (error) *error = QStringLiteral("Tabele %1 ni mogoče popraviti: ").arg(c.table) + result.error;
            return false;
        }
        // Added to the caller's counter, which therefore has to start at zero. A count of zero or
        // below adds nothing.
        if (result.rows_affected > 0) *rows += int(result.rows_affected);
        // No ZAVIZ row was updated although the list knows the company. The locate puts the list
        // on that row, the row is copied, and only the copy gets the new number; the list itself
        // keeps the old one until finish(), so a rollback leaves nothing to correct in it.
        if (c.table == QLatin1String("ZAVIZ") && result.rows_affected <= 0 && ctx.companies &&
            ctx.companies->locate(QStringLiteral("SIFRA"), {old_number})) {
            // Not stored yet: the row of the list goes in under the new number.
            CompanyRegisterRow row = company_register_row(*ctx.companies);
            row.number = new_number;
            if (!execute_sql_params(company_register_insert_sql(), company_register_params(row), ctx.firme_connection,
                                    false, 0, &result)) {
                if (error) *error = QStringLiteral("Podjetja ni mogoče zapisati v ZAVIZ: ") + result.error;
                return false;
            }
            ++*rows;
        }
    }
    return true;
}

// The list of merko.ini under the new number, where the file or the run keeps it.
bool write_ini_list(const CompanyMoveContext& ctx, int old_number, int new_number, QString* error) {
    // The section is written when this run keeps the list there or when the file already has one.
    // Otherwise the call succeeds without creating a section.
    if (!ctx.ini_keeps_list && !ini_has_section(ctx.ini_file, QStringLiteral("PODJETJA"))) return true;
    std::vector<std::pair<int, QString>> rows;
    if (ctx.companies) {
        const int c_sifra = ctx.companies->field_index(QStringLiteral("SIFRA"));
        const int c_naziv = ctx.companies->field_index(QStringLiteral("NAZIV"));
        for (const db::Row& r : ctx.companies->rows()) {
            // The list in memory still carries the old number at this point, because it is changed
            // only after the commit; the new one is therefore put in while copying.
            int n = r[std::size_t(c_sifra)].toInt();
            const QString name = r[std::size_t(c_naziv)].toString().trimmed();
            // Companies with a blank name get no entry in the section.
            if (name.isEmpty()) continue;
            if (n == old_number) n = new_number;
            rows.emplace_back(n, name);
        }
    }
    // Sorted while the numbers are still integers, so 10 comes after 9 and not before 2. With
    // companies 2, 5 and 9 and a move from 2 to 7, the section lists 5, 7, 9.
    std::sort(rows.begin(), rows.end());
    std::vector<std::pair<QString, QString>> entries;
    for (const auto& [n, name] : rows) entries.emplace_back(QString::number(n), name);
    try {
        // Replaces the whole section, so entries that are not in the list disappear from it. An
        // IniFileError becomes the caller's text, and put_back then restores the file from the
        // bytes read earlier.
        replace_ini_section(ctx.ini_file, QStringLiteral("PODJETJA"), entries);
    } catch (const IniFileError& e) {
        if (error) *error = ini_write_failure_text(ctx.ini_file, e);
        return false;
    }
    return true;
}

// The file holds bytes again (as it may still): false when it could not be written back.
bool restore_file(const QString& path, const QByteArray& bytes) {
    // Compares first, so a merko.ini that the move hasn't reached yet counts as restored without
    // being written. The file is closed before the write so that this function's own handle is not
    // in the way.
    QFile now(path);
    if (now.open(QIODevice::ReadOnly) && now.readAll() == bytes) return true;
    now.close();
    AtomicFile f(path);
    return f.write(bytes) && f.commit();
}

// Changes the list in memory only. A refused value or post is cancelled so the dataset doesn't
// stay in edit mode. finish() ignores the answer, because by then the register has been committed
// and the move stands.
bool renumber_list_row(const CompanyMoveContext& ctx, int old_number, int new_number) {
    memdata::MemDataset* t = ctx.companies;
    if (!t || !t->locate(QStringLiteral("SIFRA"), {old_number})) return false;
    if (!t->edit()) return false;
    if (!t->set_value(QStringLiteral("SIFRA"), new_number) || !t->post()) {
        t->cancel();
        return false;
    }
    return true;
}

}  // namespace

QString new_number_refusal(const CompanyMoveContext& ctx, int old_number, int new_number) {
    // The dialog starts with 0, so confirming it without typing a number ends here too.
    if (new_number < 1 || new_number > kLastCompany || new_number == old_number)
        return QStringLiteral("Izberi novo številko podjetja!");
    // A number is taken if any of three places knows it: its data database on disk, the list or
    // ZAVIZ. The dialog asks this before the move and check() asks again, so a number taken in
    // between, or passed by a caller without a dialog, is still refused.
    const QString data = (hidden_data_folder().isEmpty() ? company_folder(new_number) : hidden_data_folder()) +
                         company_database_path(-1, new_number);
    if (QFileInfo::exists(data) || in_list(ctx, new_number) || in_zaviz(ctx, new_number))
        return QStringLiteral("Ta številka je že zasedena. Izberi novo številko!");
    return {};
}

namespace {

// One number move in its steps; a step that stops the move says why in the result and
// leaves the company whole under its old number.
class NumberMoveRun {
public:
    NumberMoveRun(const CompanyMoveContext& ctx, int old_number, int new_number)
        : ctx_(ctx), old_(old_number), new_(new_number), new_folder_(company_folder(new_number)) {}
    NumberMoveResult run();

private:
    // Returns false so that a step can store its reason and stop in one statement. result_.ok is
    // false from the start and only finish() sets it.
    bool refuse(const QString& text) {
        result_.error = text;
        return false;
    }
    bool failed(const QString& why);
    bool check();
    bool make_new_folder();
    void queue(GuardedMoves& moves);
    bool move_register(GuardedMoves& moves);
    bool put_back(GuardedMoves& moves, const QString& why, bool transaction_open);
    void finish(GuardedMoves& moves, int rows);

    // Held by reference, so the context has to outlive the run.
    const CompanyMoveContext& ctx_;
    const int old_, new_;
    const QString new_folder_;
    NumberMoveResult result_;
    // A member and not a local of check(), so that the lock lasts through the moves, the commit
    // and any put-back.
    DataFolderLock lock_;
    // Set by check(); queue() and the register steps use it without testing it again.
    db::Connection* firme_ = nullptr;
    QString company_;  // "(2) name"
    Plan plan_;
    // True only when this run created the new folder. A folder that was there before is not
    // removed on a failure, nor named in the journal for removal.
    bool made_folder_ = false;
    // merko.ini as it was before the move, kept both for put_back and for the journal.
    QByteArray ini_before_;
};

// What a failure leaves: nothing moved, or what a failed put-back left where.
bool NumberMoveRun::failed(const QString& why) {
    // rmdir removes only an empty folder, so files that could not be put back keep it in place.
    // Which message follows depends on kPutBackFailure appearing in why, so the text from
    // roll_back has to be part of why before this is called.
    if (made_folder_) QDir().rmdir(new_folder_);
    if (why.contains(QString::fromUtf8(kPutBackFailure)))
        return refuse(QStringLiteral("Premik podjetja ") + company_ +
                      QStringLiteral(" ni uspel in ga ni bilo mogoče v celoti razveljaviti.\r\n\r\n") + why);
    return refuse(QStringLiteral("Premik podjetja ") + company_ + QStringLiteral(" ni uspel; podjetje ostaja pod številko ") +
                  QString::number(old_) + QStringLiteral(".\r\n\r\n") + why);
}

// The number free, the data folder's lock held (the start of another program then leaves
// this run's journal alone), the files planned and nobody in the databases.
bool NumberMoveRun::check() {
    if (const QString refusal = new_number_refusal(ctx_, old_, new_); !refusal.isEmpty()) return refuse(refusal);
    // take() gives a text when it is refused and an empty one when the lock is held. It comes
    // before the planning, so the files are listed under the lock.
    const QString refused =
        lock_.take(installation_folder(), QStringLiteral("premik podjetja %1 na številko %2").arg(old_).arg(new_));
    if (!refused.isEmpty()) return refuse(refused);
    firme_ = db::find_connection(ctx_.firme_connection);
    if (!firme_ || !firme_->connected()) return refuse(QStringLiteral("Baza Firme.Fdb ni odprta."));
    QString name;
    // If the list doesn't have the company, name stays empty and the messages show just the number
    // in brackets.
    if (ctx_.companies && ctx_.companies->locate(QStringLiteral("SIFRA"), {old_}))
        name = ctx_.companies->field(QStringLiteral("NAZIV")).as_string().trimmed();
    company_ = u'(' + QString::number(old_) + QStringLiteral(") ") + name;
    try {
        plan_ = plan_moves(old_, new_);
    } catch (const db::DbException& e) {
        return refuse(e.message());
    }
    if (!plan_.error.isEmpty()) return refuse(plan_.error);
    // merko.ini is written only after all the files have moved. Finding out now that it can't be
    // written spares moving everything and putting it back.
    const QString unwritable = ini_unwritable_text(ctx_.ini_file);
    if (!unwritable.isEmpty()) return refuse(unwritable);
    // An empty text means nobody is in the databases; otherwise it says who is and becomes part of
    // the refusal.
    const QString users = databases_in_use(plan_.moves, old_, name);
    if (users.isEmpty()) return true;
    return refuse(QStringLiteral("Podjetja ") + company_ + QStringLiteral(" ne morem premakniti na novo številko.\r\n\r\n") + users);
}

bool NumberMoveRun::make_new_folder() {
    // Noted before mkpath, which makes isDir true. When the folder can't be made the flag is
    // cleared again, so nothing later treats it as this run's.
    made_folder_ = !QFileInfo(new_folder_).isDir();
    if (!made_folder_ || QDir().mkpath(new_folder_)) return true;
    made_folder_ = false;
    return refuse(QStringLiteral("Mape ") + new_folder_ + QStringLiteral(" ni mogoče ustvariti."));
}

// The files under the journal that lets the next start finish or undo a killed run.
void NumberMoveRun::queue(GuardedMoves& moves) {
    QFile ini(ctx_.ini_file);
    // Has to be read before write_ini_list runs, since that replaces the section in place.
    ini_before_ = ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray();
    ini.close();
    // The entries are moved out, so plan_.moves is of no use after this loop; finish() reads only
    // the plan's counts.
    for (PlannedMove& m : plan_.moves) moves.add(std::move(m));
    // The next start knows nothing of this run's context, so the journal carries all it needs:
    // both numbers, the register's connection and the earlier merko.ini. The file's bytes go in as
    // Base64 because a JSON string holds text and the bytes need not be valid UTF-8. The old
    // folder goes when the move is finished, the new one when it is undone.
    QJsonObject journal{{QStringLiteral("old"), old_},
                        {QStringLiteral("new"), new_},
                        {QStringLiteral("register"), journal_definition(firme_->definition())},
                        {QStringLiteral("ini_file"), ctx_.ini_file},
                        {QStringLiteral("ini_before"), QString::fromLatin1(ini_before_.toBase64())},
                        {QStringLiteral("remove_if_empty_on_finish"), QJsonArray{company_folder(old_)}}};
    if (made_folder_) journal.insert(QStringLiteral("remove_if_empty_on_undo"), QJsonArray{new_folder_});
    moves.set_journal(move_journal_path(), QString::fromLatin1(kNumberMoveJournal), journal);
    // Handles waiting window events during the move, so that the program keeps repainting while
    // large databases are copied.
    moves.set_progress([](std::size_t) {
        user_interaction().process_events();
        return true;
    });
}

// Everything back: the register's transaction (a failed commit has ended it), merko.ini
// and the files. A merko.ini that stays as the move wrote it is told, and the journal
// stays for the next start to put it back.
bool NumberMoveRun::put_back(GuardedMoves& moves, const QString& why, bool transaction_open) {
    // transaction_open is false when the transaction never started or its commit failed, and a
    // rollback would then have nothing to end. The function returns false in every case, through
    // failed, so callers can return its value directly.
    if (transaction_open) rollback_transaction(firme_);
    if (restore_file(ctx_.ini_file, ini_before_)) return failed(why + moves.roll_back());
    const QString left = moves.roll_back(GuardedMoves::KeepJournal::Yes);
    // kPutBackFailure is placed in the text on purpose: failed() looks for it and then says that
    // the move could not be undone completely, instead of that the company stays under its old
    // number.
    return failed(
        why + QStringLiteral("\r\n\r\n") + QString::fromUtf8(kPutBackFailure) + QStringLiteral("\r\n") +
        QStringLiteral("%1 (ni vrnjena v prejšnje stanje; seznam podjetij v njej kaže številko %2 namesto %3; "
                       "naslednji zagon jo vrne po dnevniku %4)")
            .arg(ctx_.ini_file)
            .arg(new_)
            .arg(old_)
            .arg(move_journal_path()) +
        left);
}

// The files stand at the new number; the register follows in one transaction, and
// merko.ini is put back should the commit fail. A run that lost its lock commits nothing.
bool NumberMoveRun::move_register(GuardedMoves& moves) {
    // Tells the stall watch which step is running from here on, as the guard set up in run()
    // covers these waits as well.
    stall_step(QStringLiteral("Premik podjetja: vpis nove številke v bazo podjetij"));
    QString why;
    // Without a transaction each row would move alone: the files go back instead.
    if (!start_unit_transaction(firme_, &why)) return put_back(moves, why, false);
    int rows = 0;
    // The order matters: when the rows fail, merko.ini is not touched. Both come before the
    // commit, since the rows can be rolled back and the file restored from its bytes, while a
    // commit can't be taken back.
    if (!renumber_register_rows(ctx_, old_, new_, &rows, &why) || !write_ini_list(ctx_, old_, new_, &why))
        return put_back(moves, why, true);
    // Asked as late as possible, because the moves and updates before it may have taken long. The
    // transaction is still open here, hence the true.
    if (!lock_.still_held()) return put_back(moves, QString::fromUtf8(kLockLost), true);
    if (!commit_transaction(firme_, false, &why)) return put_back(moves, why, false);
    finish(moves, rows);
    return true;
}

// Runs after the register's commit, so nothing in it may turn the move into a failure. The files
// are made final first, and only then is the old folder tried.
void NumberMoveRun::finish(GuardedMoves& moves, int rows) {
    moves.commit();
    QDir().rmdir(company_folder(old_));  // only when nothing is left in it
    renumber_list_row(ctx_, old_, new_);
    result_.ok = true;
    result_.databases = plan_.databases;
    result_.other_files = plan_.other_files;
    result_.hidden_renamed = plan_.hidden;
    result_.table_rows = rows;
    // Leaves web_rows at -1, for which the summary prints no line.
    if (!ctx_.web.usable()) return;
    user_interaction().process_events();
    const int rows_corrected = update_web_locations_for_company(ctx_.web, current_company().ServerPath, old_, new_);
    // A negative count becomes -2, "not reachable". Zero stays zero, which means the database was
    // reached but had no location to correct.
    result_.web_rows = rows_corrected < 0 ? -2 : rows_corrected;
}

NumberMoveResult NumberMoveRun::run() {
    // Every wait on a server, the checks' too, has its bound, and a close request ends the
    // move: the process ends with the reason, and the journal lets the next start finish
    // or undo it.
    StallGuard guard(stall_limit_ms(),
                     {QStringLiteral("Premik podjetja %1 na številko %2 ni uspel!").arg(old_).arg(new_),
                      QStringLiteral("premik je prekinjen; naslednji zagon ga dokonča ali razveljavi")});
    guard.limit_after_close_request(kMoveCloseLimitMs);
    guard.step(QStringLiteral("Premik podjetja: preverjanje"));
    // The folder is made only once all the checks have passed, so a refusal there leaves the disk
    // as it was. The reason is already in result_.
    if (!check() || !make_new_folder()) return result_;
    GuardedMoves moves(ctx_.mover);
    queue(moves);
    QString why;
    // No roll_back is called here, unlike in put_back; why brings what run() itself reports, and
    // failed() adds the company and removes the folder this run made.
    if (!moves.run(&why)) {
        failed(why);
        return result_;
    }
    // The answer can be dropped, as success and failure are both recorded in result_.
    move_register(moves);
    return result_;
}

}  // namespace

NumberMoveResult move_company_number(const CompanyMoveContext& ctx, int old_number, int new_number) {
    return NumberMoveRun(ctx, old_number, new_number).run();
}

QString number_move_summary(const NumberMoveResult& r, int old_number, int new_number) {
    QString text = QStringLiteral("Premik iz številke %1 na novo številko %2 je zaključen.").arg(old_number).arg(new_number);
    text += QStringLiteral("\r\n\r\nNa novo številko je bilo premaknjenih %1 podatkovnih baz.").arg(r.databases);
    text += QStringLiteral("\r\nNa novo številko je bilo premaknjenih %1 ostalih datotek.").arg(r.other_files);
    // Printed whenever a hidden folder is set, even with a count of 0, so the user sees that it
    // was looked at.
    if (!hidden_data_folder().isEmpty())
        text += QStringLiteral("\r\n\r\nV skriti mapi je bilo preimenovanih %1 podatkovnih baz.").arg(r.hidden_renamed);
    if (r.web_rows >= 0)
        text += QStringLiteral("\r\nV Web-Merko bazi je bilo popravljenih %1 zapisov lokacij baz.").arg(r.web_rows);
    else if (r.web_rows == -2)
        text += QStringLiteral("\r\nLokacij baz v Web-Merko bazi ni bilo mogoče popraviti.");
    return text;
}

void move_company_to_new_number(Tform_zeti_v2& form) {
    if (!check_local_installation(installation_folder(), QStringLiteral("Premik na novo številko"), true)) return;
    const int old_number = form.selected_company();
    if (old_number <= 0) return;
    memdata::MemDataset& t = form.mtFirme();
    const QString name = t.field(QStringLiteral("NAZIV")).as_string().trimmed();
    CompanyMoveContext ctx;
    ctx.firme_connection = form.baza_firme() ? form.baza_firme()->name() : QString();
    ctx.companies = &t;
    ctx.ini_file = settings_ini_path();
    ctx.web = read_web_database_settings();
    // The run keeps its list in merko.ini when the companies table is not usable or when the first
    // program argument is INI, in upper or lower case.
    ctx.ini_keeps_list = !form.ok_tabela_firme ||
                         program_globals().arguments.value(0).compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0;

    int new_number = 0;
    paramdialog::TForm_ekran dialog(&form, QStringLiteral("Premik podjetja na novo številko"));
    dialog.dodaj_text(QStringLiteral("Štev. podjetja: ") + QString::number(old_number));
    dialog.dodaj_text(QStringLiteral("Naziv podjetja: ") + name);
    dialog.dodaj_text(QStringLiteral("-"));
    const QString hidden = hidden_data_folder();
    if (!hidden.isEmpty()) {
        dialog.dodaj_text(QStringLiteral("Podatkovne baze v skriti mapi za premik:"));
        // For display only: plan_moves lists the folder again when the move runs and also takes
        // hidden and system files.
        const QStringList files = QDir(hidden).entryList({hidden_name_prefix(old_number) + QStringLiteral("*.fdb")},
                                                         QDir::Files | QDir::NoSymLinks, QDir::Name);
        // Shows at most the first 101 names, so that a full folder doesn't make the dialog
        // endless.
        for (const QString& f : files.mid(0, 101)) dialog.dodaj_text(QStringLiteral(" - ") + hidden + f, 0, 0, false, false, Qt::AlignLeft);
        if (files.isEmpty()) dialog.dodaj_text(QStringLiteral("V skriti mapi za izbrano podjetje ni podatkovnih baz za premik!"));
        dialog.dodaj_text(QStringLiteral("-"));
    }
    dialog.add_integer(QStringLiteral("Nova številka"), new_number, 0);
    const TPodatkiPodjetja& cc = current_company();
    // The same condition that finish() tests, so the notice appears exactly when the web locations
    // will be corrected.
    if (ctx.web.usable()) {
        dialog.dodaj_text(QStringLiteral("-"));
        dialog.dodaj_text(QStringLiteral("Pozor!"));
        dialog.dodaj_text(QStringLiteral("Popravil bom tudi poti do podatkovnih baz v WebMerko2.fdb."));
        dialog.dodaj_text(QStringLiteral("Lokacija WebMerko baze:  ") + ctx.web.path);
        dialog.dodaj_text(QStringLiteral("Lokacija Web-Local-Baza:  ") + ctx.web.local_base);
        dialog.dodaj_text(QStringLiteral("Trenutna lokacija firme.fdb:  ") + cc.ServerPath);
        dialog.dodaj_text(QStringLiteral("-"));
    }
    if (cc.skupna_gesla_uporabnikov || cc.skupna_gesla_v3) {
        dialog.dodaj_text(QStringLiteral("-"));
        dialog.dodaj_text(QStringLiteral("Pozor!"));
        dialog.dodaj_text(QStringLiteral("Popravil bom tudi pravice za skupna gesla uporabnikov."));
        dialog.dodaj_text(QStringLiteral("-"));
    }
    // Ends only by cancelling or with a number that can be taken. A refusal is shown at the
    // number's field and the dialog opens again with what was entered.
    for (;;) {
        if (dialog.ShowModal() == paramdialog::kPrekini) return;
        const QString refusal = new_number_refusal(ctx, old_number, new_number);
        if (refusal.isEmpty()) break;
        dialog.javi_napako(refusal, &new_number);
    }
    NumberMoveResult result;
    {
        // The splash has its own block so that it is gone before the result's message opens.
        TSplash spl;
        spl.Init(QStringLiteral("Trenutek..."));
        spl.SetText(QStringLiteral("Premik podatkovnih baz in ostalih datotek..."), true);
        result = move_company_number(ctx, old_number, new_number);
        spl.Done();
    }
    // Needed after a failure as well as a success: the run has moved the list's current row and
    // may have changed its number. The company is looked up after the reload, under the number it
    // now has.
    form.model()->reload();
    if (!result.ok) {
        form.go_to_company(old_number);
        show_warning(result.error);
        return;
    }
    form.go_to_company(new_number);
    show_info(number_move_summary(result, old_number, new_number));
}

}  // namespace zeter
