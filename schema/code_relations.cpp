/*
 * Carries a code change, a delete by relations or a check for uses from a request to its commit.
 * The free functions fill a CodeRelationsRequest, code_relations_apply normalises it, and one
 * Apply object walks the RELACIJE rows of the code list, acts on each table and, for a change,
 * updates the code list itself. The first failure is kept in the outcome and stops further
 * statements, so the data ends in one commit or one rollback. Links and mail follow after the
 * commit. In the usual run true means that no use was counted, not that a change was made.
 */
#include "schema/code_relations.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/registration/registration_points.h"
#include "core/settings/program_parameters.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/text/sql_literals.h"
#include "core/ui/message_marks.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/report_object.h"
#include "schema/code_change_hooks.h"
#include "schema/parameter_store.h"

#include <QRegularExpression>

#include <memory>
#include <vector>

namespace zeter {

namespace {

QString connection_of(const QString& name) { return name.isEmpty() ? default_connection_name() : name; }

// A null connection matches no name, so a shared or attachments connection that is absent does not
// redirect the log.
bool same_connection(const QString& name, db::Connection* c) {
    return c && name.compare(c->name(), Qt::CaseInsensitive) == 0;
}

QString shown(const QString& a, const QString& b, bool two) { return two ? a + "/" + b : a; }

// Takes a code bare or in single quotes: both 12 and '12' give 12. Text that is no number, or one
// too large for 64 bits, gives 0.
qint64 as_number(const QString& text) {
    QString t = text.trimmed();
    if (t.size() >= 2 && t.startsWith(u'\'') && t.endsWith(u'\'')) t = t.mid(1, t.size() - 2).trimmed();
    return t.toLongLong();
}

// One code change, delete or check, inside its transactions.
class Apply {
public:
    // Both arguments are kept by reference and must outlive the object; code_relations_apply holds
    // them for the length of run().
    Apply(const CodeRelationsRequest& r, CodeRelationsOutcome& out) : r_(r), out_(out) {}
    bool run();

private:
    bool exec(const QString& sql, const QString& connection) {
        // After a failure nothing more is sent, so callers can go on through their steps and leave
        // the rollback to the end.
        if (out_.failed) return false;
        QString error;
        execute_sql_ex(sql, true, connection, true, 0, &error);
        // Success is judged by the error text alone; the result of execute_sql_ex is not used.
        if (!error.isEmpty()) fail(error);
        return error.isEmpty();
    }
    // A log row that joins the transaction open on the connection.
    bool exec_joined(const QString& sql, const QString& connection) {
        if (out_.failed) return false;
        SqlResult result;
        if (execute_sql_params_joined(sql, {}, connection, true, 0, &result)) return true;
        fail(result.error);
        return false;
    }
    void fail(const QString& error) {
        // The first error is the one the user sees. Later ones may merely follow from it and must
        // not replace it.
        if (out_.failed) return;
        out_.failed = true;
        out_.error = error;
    }
    void print(const QString& line) {
        // There is no report when none was asked for or when it could not be started. Counting
        // goes on without it, because the result of the run rests on the count.
        if (report_) report_->PrintLeftLine(line);
    }
    struct Clauses {
        QString select;      // "SELECT f1[,f2]"
        QString condition;   // the old code's rows
        QString assignment;  // the new code
    };
    // The clauses over one or two key columns (two when the code list has a second key).
    Clauses clauses(const QString& f1, const QString& f2) const {
        // The same pair of columns serves three places with different separators. With old codes 1
        // and 2 and new codes 5 and 6, the condition is f1='1' AND f2='2', while the assignment is
        // f1='5', f2='6'. With one key the second column is ignored.
        if (!two_) return {"SELECT " + f1, f1 + "=" + q_old1_, f1 + "=" + q_new1_};
        return {"SELECT " + f1 + "," + f2, f1 + "=" + q_old1_ + " AND " + f2 + "=" + q_old2_,
                f1 + "=" + q_new1_ + ", " + f2 + "=" + q_new2_};
    }
    bool list_uses(const QString& table, const QString& select, const QString& condition, const QString& text);
    bool relation(db::Query& rel);
    // The steps of run().
    struct RunTexts {
        QString progress;
        QString title;
        QString heading;
        QString total;
    };
    bool cloud_refused();
    bool name_databases_and_codes();
    bool change_ledger_account(db::Connection* log_connection);
    RunTexts run_texts(QChar mode) const;
    std::unique_ptr<TSplash> start_progress(const RunTexts& texts);
    void start_report(const RunTexts& texts);
    void change_relations();
    bool change_own_code();
    bool commit(db::Connection* code_connection, db::Connection* log_connection, bool own_log_transaction,
                TSplash* splash);
    bool finish(const QString& total);
    void ledger_log(const QString& f1, const QString& condition);
    void code_change_log();
    void follow_ups();

    const CodeRelationsRequest& r_;
    CodeRelationsOutcome& out_;
    // Set in run() from key2; the second column and the second codes have a meaning only when it
    // is true.
    bool two_ = false;
    QString mode_;
    // The first connection holds the code list and the tables that refer to it. The second takes
    // the LOGDAT_SIFRANT rows and is also where RELACIJE is read. They are often the same;
    // name_databases_and_codes decides.
    QString code_db_, log_db_;
    // Already passed through sql_quote, so they go into statements as they are and must not be
    // quoted again.
    QString q_old1_, q_old2_, q_new1_, q_new2_;
    QString shown_old_, shown_new_;
    std::unique_ptr<PForm> report_;
};

// The relation's text decides the form of the listing. Without markers the table gives one line
// with its number of rows; with markers each row gives its own line. "Racun #STEVILKA" adds column
// STEVILKA to the SELECT, and a row holding 15 there is printed as "Racun 15".
bool Apply::list_uses(const QString& table, const QString& select, const QString& condition, const QString& text) {
    // A marker is made of capital letters and underscores, so it ends at the first digit, space or
    // other sign.
    static const QRegularExpression marker(QStringLiteral("#([A-Z_]+)"));
    QStringList columns;
    for (auto it = marker.globalMatch(text); it.hasNext();) columns << it.next().captured(1);
    QString sql = select;
    for (const QString& c : columns) sql += ", " + c;
    std::unique_ptr<db::Query> q;
    OdpriQOptions o;
    o.connection_name = code_db_;
    if (!odpri_q(sql + " FROM " + table + " WHERE " + condition, q, o)) {
        fail("SELECT FROM " + table + ": " + q->last_error());
        return false;
    }
    if (columns.isEmpty()) {
        const int rows = q->record_count();
        // Seven rows in one table raise the count by one here, whereas with markers they would
        // raise it by seven. The total counts report lines, and a table without rows adds none.
        if (rows > 0) {
            ++out_.count;
            print("(" + QString::number(out_.count) + ") " + "Tabela " + table + " " + text + ": " +
                  QString::number(rows) + " zapisov");
        }
        return true;
    }
    for (q->first(); !q->eof(); q->next()) {
        ++out_.count;
        QString line = text;
        // Longer names first, so #STEVILKA_X is not taken for #STEVILKA.
        QStringList ordered = columns;
        std::sort(ordered.begin(), ordered.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
        for (const QString& c : ordered) line.replace("#" + c, q->field(c).as_string().trimmed());
        print("(" + QString::number(out_.count) + ") " + "Tabela " + table + " " + line);
    }
    return true;
}

// Handles one RELACIJE row. True also covers a row that was passed over; the caller's loop stops
// on out_.failed and does not look at this result.
bool Apply::relation(db::Query& rel) {
    const QString table = rel.field(QStringLiteral("IME_TABELE")).as_string().trimmed().toUpper();
    const QString f1 = rel.field(QStringLiteral("TABELA_IME_POLJA")).as_string().trimmed().toUpper();
    const QString f2 = rel.field(QStringLiteral("TABELA_IME_POLJA2")).as_string().trimmed().toUpper();
    QString text = rel.field(QStringLiteral("TEKST_ZA_OBVESTILO")).as_string().trimmed();
    // These names come from data and are joined into SQL, so they are checked before use. A bad
    // row is reported and skipped, and the rest of the run goes on.
    if (!is_sql_table_name(table) || !is_sql_identifier(f1) || (two_ && !is_sql_identifier(f2))) {
        show_warning("Napačna vrstica v tabeli RELACIJE: " + table + "." + f1 + (two_ ? "/" + f2 : QString()));
        return true;
    }
    // A relation may name a table this database does not have. It is left out without a message.
    if (!table_exists(table, code_db_)) return true;
    for (const QString& f : two_ ? QStringList{f1, f2} : QStringList{f1}) {
        bool present = false;
        // An exception while the field is looked up counts as a missing field: the relation is
        // skipped with a warning and the run is not broken off.
        try {
            present = field_exists(f, table, code_db_);
        } catch (...) {
        }
        if (!present) {
            show_warning("Tabela " + table + " nima polja " + f + " iz tabele RELACIJE.");
            return true;
        }
    }
    int kind = 0;
    // The two marks steer a change and are not meant for the report. $1 rows are updated only when
    // the code list's own row changes too; $2 rows are deleted. Clearing the text also keeps them
    // out of the listing during a change.
    if (text == QLatin1String("$1")) kind = 1;
    if (text == QLatin1String("$2")) kind = 2;
    if (kind != 0) text.clear();
    const auto [select, condition, assignment] = clauses(f1, f2);

    if (mode_ == u'D') {
        // An empty field list means every relation takes part. Otherwise the first column has to
        // be named in it, whatever the case of its letters.
        bool takes_part = r_.fields.isEmpty();
        for (const QString& f : r_.fields) takes_part = takes_part || f.compare(f1, Qt::CaseInsensitive) == 0;
        if (!takes_part) return true;
        // The listing has to come before the DELETE, which removes the very rows it reads. Without
        // a report nothing is counted in this mode, so finish() then returns true after a
        // successful delete.
        if (r_.report && !list_uses(table, select, condition, text)) return false;
        return exec("DELETE FROM " + table + " WHERE " + condition, code_db_);
    }
    // The check looks into every relation, marked ones included, since any row of the code forbids
    // the delete. A change lists just the tables that have a text of their own.
    if (mode_ == u'S' || !text.isEmpty())
        if (!list_uses(table, select, condition, text)) return false;
    if (mode_ != u'S') return true;
    // Say 12 becomes 15 and both codes exist, so change_own is false. Plain relations move to 15,
    // $1 rows keep 12 and $2 rows of 12 are deleted. If 15 did not exist, the $1 rows would move
    // as well.
    if (kind == 0 || (kind == 1 && r_.change_own)) {
        // Logged before the UPDATE, because afterwards no posting would match the old code.
        if (table == QLatin1String("TQ_KNJIZBA")) ledger_log(f1, condition);
        return exec("UPDATE " + table + " SET " + assignment + " WHERE " + condition, code_db_);
    }
    if (kind == 2) return exec("DELETE FROM " + table + " WHERE " + condition, code_db_);
    return true;
}

// TQ_LOG_P rows for the postings whose partner, account or analytic code moves.
void Apply::ledger_log(const QString& f1, const QString& condition) {
    static const QStringList kinds{QStringLiteral("PARTNER"), QStringLiteral("KONTO"), QStringLiteral("SM"),
                                   QStringLiteral("SM2"), QStringLiteral("SM3")};
    static const int kaj[] = {10, 8, 11, 28, 29};
    // The position in kinds picks the number in kaj, so the two lists must stay in step: SM2 is at
    // position 3 and takes 28. A column outside the list is not logged.
    const int k = static_cast<int>(kinds.indexOf(f1));
    if (k < 0) return;
    const bool konto = f1 == QLatin1String("KONTO");
    // The postings the UPDATE moves, on the code list's own database.
    std::unique_ptr<db::Query> q;
    if (!odpri_q("SELECT ID_KNJIZBA FROM TQ_KNJIZBA WHERE " + condition, q, code_db_)) {
        fail("TQ_KNJIZBA: " + q->last_error());
        return;
    }
    // KONTO goes into the log row as quoted text, the other codes as bare numbers, so a partner
    // code '12' is written as 12.
    const QString old_value = konto ? q_old1_ : QString::number(as_number(r_.old1));
    const QString new_value = konto ? q_new1_ : QString::number(as_number(r_.new1));
    // The identifiers are collected and the query closed first, so no cursor on the postings is
    // open while the log rows are inserted.
    std::vector<qint64> postings;
    for (q->first(); !q->eof(); q->next()) postings.push_back(q->field(0).as_integer());
    q.reset();
    // One row for each posting. After a failed INSERT the remaining calls return at once and the
    // whole change is rolled back.
    for (const qint64 id : postings)
        exec("INSERT INTO TQ_LOG_P (DATUM, UPORABNIK, RACUNALNIK, ID_KNJIZBA, KAJ, OLD_I, NEW_I, ZE_ZAPISAN, MENU) VALUES (" +
                 sql_quote(QStringLiteral("NOW")) + ", " + sql_quote(current_company().user) + ", " +
                 sql_quote(station_name().left(30)) + ", " + QString::number(id) + ", " + QString::number(kaj[k]) +
                 ", " + old_value + ", " + new_value + ", 1, " + sql_quote(current_company().izbran_menu) + ")",
             code_db_);
}

// Moves the list's earlier log rows to the new code, so that its history stays reachable under it,
// and then adds a row for this change. A list without a descriptor gets neither, since the type of
// its key is unknown.
void Apply::code_change_log() {
    const Trec_sifrant* d = find_code_list(r_.table);
    if (!d || out_.failed) return;
    const bool int_key = d->tip_sifre == u'I';
    // A second key enters the log only as an integer; when it is text, the statements below do
    // without it.
    const bool int_key2 = two_ && d->tip_sifre2 == u'I';
    // An integer key is written as a bare number for INT_SIFRA, a text key in its quoted form for
    // CHR_SIFRA.
    const QString new1 = int_key ? QString::number(as_number(r_.new1)) : q_new1_;
    const QString old1 = int_key ? QString::number(as_number(r_.old1)) : q_old1_;
    QString sql = QStringLiteral("UPDATE LOGDAT_SIFRANT SET") + (int_key ? " INT_SIFRA=" : " CHR_SIFRA=") + new1;
    if (int_key2) sql += ", INT_SIFRA2=" + QString::number(as_number(r_.new2));
    sql += " WHERE IME_TABELE=" + sql_quote(r_.table) + (int_key ? " AND INT_SIFRA=" : " AND CHR_SIFRA=") + old1;
    if (int_key2) sql += " AND INT_SIFRA2=" + QString::number(as_number(r_.old2));
    if (!exec(sql, log_db_)) return;

    const TPodatkiPodjetja& cc = current_company();
    const QString blank = sql_quote(QString());
    const TDatoteke* defs = table_definitions();
    // The values must keep the order of the column list in the INSERT below. Each code fills a
    // pair of columns, number and text, with the unused one neutral. For an integer key going from
    // 12 to 15, INT_SIFRA and NEW_INT_VAL get 15 and OLD_INT_VAL gets 12; for a text key those
    // three get 0 and the CHR columns carry the codes.
    const QString values =
        sql_quote(r_.table) + ", " + sql_quote(r_.key1) + ", " + sql_quote(defs ? defs->ime_programa : QString()) + ", " +
        sql_quote(cc.user) + ", " + QString::number(cc.user_id) + ", " +
        sql_quote(activity_log_station(station_name(), cc.ip_povezava)) + ", 2, " + sql_quote(QStringLiteral("Sprememba šifre")) +
        ", " + sql_quote(cc.izbran_menu) + ", " + sql_quote(cc.izbran_menu_naziv.left(50)) + ", " +
        sql_current_date(QStringLiteral("NOW")) + ", " + sql_current_date(QStringLiteral("DATE")) + ", " +
        (int_key ? new1 + ", " + blank : "0, " + new1) + ", " + (int_key2 ? QString::number(as_number(r_.new2)) : "0") +
        ", " + (int_key ? old1 + ", " + blank : "0, " + old1) + ", NULL, 0, " +
        (int_key ? new1 + ", " + blank : "0, " + new1) + ", NULL, 0";
    // In the change's own transaction (never the parked one of log rows): the row commits
    // with the change or not at all.
    exec_joined("INSERT INTO LOGDAT_SIFRANT (IME_TABELE, IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, "
                "OPRAVILO, OPIS, MENU, OPIS2, KDAJ, DATUM, INT_SIFRA, CHR_SIFRA, INT_SIFRA2, OLD_INT_VAL, OLD_CHR_VAL, "
                "OLD_DATE_VAL, OLD_REAL_VAL, NEW_INT_VAL, NEW_CHR_VAL, NEW_DATE_VAL, NEW_REAL_VAL) VALUES (" +
                    values + ")",
                log_db_);
}

// Document links and classified mail follow the code; without their subsystems the
// points are empty and only logged.
void Apply::follow_ups() {
    const CodeChangeHooks& h = code_change_hooks();
    const qint64 o = as_number(r_.old1);
    const qint64 n = as_number(r_.new1);
    const QString& t = r_.table;
    const QString program = table_definitions() ? table_definitions()->ime_programa : QString();
    // Each hook is tested before the call, because calling an empty std::function throws. That
    // matters here, where the change is already committed.
    auto number = [&](const QString& column) {
        if (h.change_scan_mail_number_field) h.change_scan_mail_number_field(column, o, n);
        else point_unavailable("code_change.scan_mail_number");
    };
    auto text = [&](const QString& column) {
        // The text hooks receive the codes with sql_quote applied, while the number hooks receive
        // plain integers. A function put into these points has to expect that.
        if (h.change_scan_mail_text_field) h.change_scan_mail_text_field(column, q_old1_, q_new1_);
        else point_unavailable("code_change.scan_mail_text");
    };
    // The code list decides which mail column follows it, and the names need not agree: QU_DELAVEC
    // moves column DELAVEC. A list without a branch has nothing to follow.
    if (t == QLatin1String("PARTNER")) {
        if (h.change_document_link_number) {
            // Links are kept per program name, so they are moved once under this program and once
            // under SKUPNI.
            h.change_document_link_number(101, program, o, n);
            h.change_document_link_number(101, QStringLiteral("SKUPNI"), o, n);
        } else {
            point_unavailable("code_change.document_links");
        }
        number(QStringLiteral("PARTNER"));
    } else if (t == QLatin1String("SM") || t == QLatin1String("SM2") || t == QLatin1String("SM3")) {
        number(t);
    } else if (t == QLatin1String("QU_DELAVEC")) {
        number(QStringLiteral("DELAVEC"));
    } else if (t == QLatin1String("JQ_SREDSTVO")) {
        number(QStringLiteral("JQ_SIFRA"));
    } else if (t == QLatin1String("CUQ_DELAVEC")) {
        number(QStringLiteral("CUQ_DELAVEC"));
    } else if (t == QLatin1String("QO_ARTIKEL")) {
        text(QStringLiteral("ARTIKEL"));
        if (h.change_document_link_text_number) h.change_document_link_text_number(2, program, q_old1_, q_new1_);
        else point_unavailable("code_change.document_text_links");
    } else if (t == QLatin1String("KLASIFIKACIJA_PP")) {
        text(QStringLiteral("KLASIFIKACIJA"));
    }
}

// The order is fixed: the cloud is asked first, then names are checked, then the transactions
// open, relations go before the code list's own row, and links and mail wait for the commit.
bool Apply::run() {
    mode_ = r_.mode.toUpper();
    two_ = !r_.key2.trimmed().isEmpty();
    const QChar m = mode_.at(0);
    // Ends with true and no failure recorded, which code_change reports as 3. Nothing has been
    // changed locally by then.
    if (m == u'S' && cloud_refused()) return true;
    if (!name_databases_and_codes()) return false;
    db::Connection* code_connection = db::find_connection(code_db_);
    db::Connection* log_connection = db::find_connection(log_db_);
    // With both on one connection a single transaction covers data and log; a second one is opened
    // and closed only when the connections differ.
    const bool own_log_transaction = log_connection && log_connection != code_connection;
    // The check for uses passes no new code, so it takes the usual path through RELACIJE even for
    // this table.
    if (!r_.new1.isEmpty() && r_.table == QLatin1String("KONTO") && current_company().RegKeyName == QLatin1String("TQV") &&
        m != u'D')
        return change_ledger_account(log_connection);

    const RunTexts texts = run_texts(m);
    std::unique_ptr<TSplash> splash = start_progress(texts);
    start_report(texts);
    // Without a transaction each table would be changed on its own: nothing is changed.
    QString why;
    const bool code_open = start_unit_transaction(code_connection, &why);
    if (!code_open || (own_log_transaction && !start_unit_transaction(log_connection, &why))) {
        // When the log's transaction cannot start, the one already open on the data must not be
        // left behind.
        if (code_open) rollback_transaction(code_connection);
        if (splash) splash->Done();
        fail(why);
        return finish(texts.total);
    }
    change_relations();
    // The relations decide whether this runs at all: after a failure among them the code list's
    // own row is not touched.
    const bool own_changed = m == u'S' && r_.change_own && !out_.failed && change_own_code();
    if (!commit(code_connection, log_connection, own_log_transaction, splash.get())) return false;
    // Links and mail that follow the code are moved once the code itself is committed.
    if (own_changed && !out_.failed) follow_ups();
    // Closed before finish(), which may show a message or the report.
    if (splash) splash->Done();
    return finish(texts.total);
}

// A code of the cloud's code lists changes there first, while the program's parameter
// has the cloud on; true when it did not (the run ends, told why).
bool Apply::cloud_refused() {
    const CodeChangeHooks& h = code_change_hooks();
    static const QStringList cloud_tables{QStringLiteral("PARTNER"), QStringLiteral("SM"), QStringLiteral("SM2"),
                                          QStringLiteral("SM3")};
    // The hook is tested before it is called, and the program parameter is read only for a list
    // that the cloud knows.
    if (!h.cloud_code_changes_enabled || !h.cloud_code_changes_enabled() || !cloud_tables.contains(r_.table))
        return false;
    // Starts at 0, so the cloud counts as off unless the parameter read supplies another number.
    QVariant on = 0;
    get_program_parameter(QStringLiteral("E_MERKO_SINH_VKLOP"), on);
    if (on.toInt() == 0) return false;
    // The parameter asks for the cloud but its point is empty. Going on would leave the old code
    // there and the new one here, so the change is refused.
    if (!h.cloud_change_code) {
        show_info(point_unavailable("code_change.cloud"));
        return true;
    }
    if (!h.cloud_change_code(r_.table, as_number(r_.old1), as_number(r_.new1))) {
        show_info(QString::fromUtf8("Sprememba šifre ") + r_.old1 + " se na eMerko ni izvedla!");
        return true;
    }
    return false;
}

// The codes as shown and quoted, the database of the code list and that of the log
// (never the shared or the attachments' database); false for a name that is no plain
// SQL name, with the error shown.
bool Apply::name_databases_and_codes() {
    shown_old_ = shown(r_.old1, r_.old2, two_);
    shown_new_ = shown(r_.new1, r_.new2, two_);
    // A database given in the request wins, then the one where the table is defined, and an empty
    // name ends as the default connection.
    code_db_ = connection_of(r_.database.isEmpty() ? tabela_ime_baze(r_.table) : r_.database);
    log_db_ = code_db_;
    // A code list that the attachments database itself defines keeps its log there. Other lists
    // reached through the shared or the attachments connection are logged on the default one, and
    // run() then needs its second transaction.
    const bool attachments_defined = attachments_table_definitions() && attachments_table_definitions()->find(r_.table);
    if (same_connection(code_db_, shared_connection()) ||
        (same_connection(code_db_, attachments_connection()) && !attachments_defined))
        log_db_ = default_connection_name();
    if (!is_sql_table_name(r_.table) || !is_sql_identifier(r_.key1) || (two_ && !is_sql_identifier(r_.key2))) {
        fail("Neveljavno ime tabele ali polja: " + r_.table + "." + r_.key1);
        // Shown here because run() returns at once and finish(), which shows the other failures,
        // is not reached.
        show_error(out_.error);
        return false;
    }
    q_old1_ = sql_quote(r_.old1);
    q_old2_ = sql_quote(r_.old2);
    q_new1_ = sql_quote(r_.new1);
    q_new2_ = sql_quote(r_.new2);
    return true;
}

// A ledger account of the accounting program: changed by its own point, with the log, in
// the log's transaction.
bool Apply::change_ledger_account(db::Connection* log_connection) {
    QString error;
    // The conditions below form one chain: a transaction that does not open, an empty point and a
    // refusal by the hook each record a failure, and the hook is called only once the first two
    // are ruled out.
    const bool open = start_unit_transaction(log_connection, &error);
    if (!open)
        fail(error);
    else if (!code_change_hooks().change_ledger_account)
        fail(point_unavailable("code_change.ledger_account"));
    else if (!code_change_hooks().change_ledger_account(r_.old1, r_.new1, &error))
        fail(error);
    // After a failure in the chain this writes nothing, because code_change_log stops on
    // out_.failed.
    if (open) code_change_log();
    if (!out_.failed) {
        QString commit_error;
        // A failed commit is recorded too, so the message below covers it. The rollback belongs to
        // an opened transaction whose change failed.
        if (!commit_transaction(log_connection, false, &commit_error)) fail(commit_error);
    } else if (open) {
        rollback_transaction(log_connection);
    }
    if (out_.failed) {
        show_error(QString::fromUtf8("Sprememba ni izvedena, vse spremembe so preklicane:") + kCrLf + out_.error);
        return false;
    }
    // True means the account was changed; nothing is counted on this path, and code_change returns
    // 3 for it.
    return true;
}

// The texts of the progress window and the report, by the mode: delete (D), change (S)
// or the check whether deleting is allowed.
Apply::RunTexts Apply::run_texts(QChar mode) const {
    // The totals begin with a space because finish() puts the count in front of them: three
    // reasons read "Vsega skupaj 3 razlogov za prepoved brisanja."
    if (mode == u'D')
        return {QStringLiteral("Brisanje podatkov po relacijah..."), QStringLiteral("BRISANJE PODATKOV"),
                r_.caption + " - brisanje podatkov za šifro " + shown_old_ + " v tabeli...",
                QStringLiteral(" pobrisanih podatkov.")};
    if (mode == u'S')
        return {"Spreminjanje šifre iz " + shown_old_ + " na " + shown_new_, QString::fromUtf8("SPREMINJANJE ŠIFRE"),
                r_.caption + " - sprememba šifre iz vrednosti " + shown_old_ + " na vrednost " + shown_new_ + " pri:",
                QStringLiteral(" narejenih sprememb v podatkih.")};
    // Any mode other than D and S ends here, as it also acts as a check in relation().
    return {QStringLiteral("Preverjam, če dovoljeno brisati postavko..."), QStringLiteral("PREPOVED BRISANJA"),
            r_.caption + " - brisanje šifre " + shown_old_ + " ni dovoljeno, ker obstaja pri:",
            QStringLiteral(" razlogov za prepoved brisanja.")};
}

std::unique_ptr<TSplash> Apply::start_progress(const RunTexts& texts) {
    // The result is null without progress, so whoever closes the window has to test it first.
    if (!r_.progress) return nullptr;
    auto splash = std::make_unique<TSplash>();
    splash->Init(QStringLiteral("Trenutek..."));
    splash->SetText(texts.progress, true);
    return splash;
}

void Apply::start_report(const RunTexts& texts) {
    if (!r_.report) return;
    report_ = create_report_object();
    // A report that cannot be created or started does not stop the run: the pointer stays or
    // becomes null, and print() then does nothing.
    if (!report_) show_error(point_unavailable("report_object"));
    else if (!report_->Init(r_.output, 12, texts.title, QString(), true)) report_.reset();
    print(texts.heading);
    if (report_) report_->PrintRule(u'-');
}

// Every relation of the code list's key in RELACIJE.
void Apply::change_relations() {
    const TPodatkiPodjetja& cc = current_company();
    // In this one case the relations are filed under the second key of the list, so RELACIJE is
    // searched by key2.
    const bool fey_tecaj = cc.ime_programa.compare(QLatin1String("FEY"), Qt::CaseInsensitive) == 0 &&
                           r_.table == QLatin1String("TECAJ");
    std::unique_ptr<db::Query> rel;
    if (!odpri_q("SELECT * FROM RELACIJE WHERE IME_SIFRANTA=" + sql_quote(r_.table) + " AND SIFRANT_IME_POLJA=" +
                     sql_quote(fey_tecaj ? r_.key2 : r_.key1),
                 rel, log_db_))
        fail("RELACIJE: " + rel->last_error());
    if (!out_.failed)
        for (rel->first(); !out_.failed && !rel->eof(); rel->next()) relation(*rel);
}

// The code list's own rows of the old code, listed and changed, with the log; whether the
// change went through.
bool Apply::change_own_code() {
    const auto [select, condition, assignment] = clauses(r_.key1, r_.key2);
    std::unique_ptr<db::Query> own;
    // Read for the listing alone, and before the UPDATE, while the rows still carry the old code.
    // Each raises the count, so a successful change of an existing code makes finish() return
    // false, and code_change then goes on to its own result of 1.
    if (odpri_q(select + " FROM " + r_.table + " WHERE " + condition, own, code_db_)) {
        for (own->first(); !own->eof(); own->next()) {
            ++out_.count;
            print("(" + QString::number(out_.count) + ") " + r_.caption + QString::fromUtf8(" šifra ") + shown_old_);
        }
    } else {
        fail(r_.table + ": " + own->last_error());
    }
    own.reset();
    // Sends nothing when the SELECT above failed, and the log call after it does nothing after any
    // failure.
    const bool changed = exec("UPDATE " + r_.table + " SET " + assignment + " WHERE " + condition, code_db_);
    code_change_log();
    return changed;
}

// All or nothing: the log follows the data only when the data is committed. False when the
// log's own transaction fails after the data's (told, the run ends).
bool Apply::commit(db::Connection* code_connection, db::Connection* log_connection, bool own_log_transaction,
                   TSplash* splash) {
    if (!out_.failed) {
        QString error;
        // A commit that fails is recorded as a failure, which sends the separate log transaction
        // to its rollback below.
        if (!commit_transaction(code_connection, false, &error)) fail(error);
    } else {
        rollback_transaction(code_connection);
    }
    if (!own_log_transaction) return true;
    if (out_.failed) {
        rollback_transaction(log_connection);
        // True although the change failed: finish() still has to show the error.
        return true;
    }
    QString error;
    if (commit_transaction(log_connection, false, &error)) return true;
    // The run ends here without finish(), so the window and the report are closed in this place.
    // The message differs as well, because the data is already committed.
    if (splash) splash->Done();
    if (report_) report_->Discard();
    out_.failed = true;
    out_.error = error;
    show_error(QString::fromUtf8("Sprememba šifre je izvedena, dnevnik sprememb pa ni zapisan:") + kCrLf + error);
    return false;
}

// The failure shown, or the report with its total; true when nothing uses the code.
bool Apply::finish(const QString& total) {
    if (out_.failed) {
        // It may list changes that the rollback has undone, so it is thrown away.
        if (report_) report_->Discard();
        show_error(QString::fromUtf8("Sprememba ni izvedena, vse spremembe so preklicane:") + kCrLf + out_.error);
        return false;
    }
    if (report_) {
        if (out_.count == 0) {
            // A report with just a heading is not shown.
            report_->Discard();
        } else {
            report_->PrintRule(u'-');
            print("Vsega skupaj " + QString::number(out_.count) + total);
            report_->Finish();
        }
    }
    // For a check, true allows the delete. Two tables that use the code give a count of 2 and so
    // false.
    return out_.count == 0;
}

// Whether the codes exist and their names.
struct Existing {
    // Kept apart from failed, so that a broken query is not taken for a code that does not exist.
    bool found = false;
    QString name;
    bool failed = false;
};

Existing find_code(const QString& table, const QString& name_field, const QString& key1, const QString& key2,
                   const QString& v1, const QString& v2, const QString& database) {
    Existing e;
    // An empty key2 leaves the second value out of the condition. The name comes from the first
    // row found.
    QString where = key1 + "=" + sql_quote(v1);
    if (!key2.isEmpty()) where += " and " + key2 + "=" + sql_quote(v2);
    std::unique_ptr<db::Query> q;
    if (!odpri_q("SELECT " + name_field + ", " + key1 + " FROM " + table + " WHERE " + where, q, database)) {
        e.failed = true;
        return e;
    }
    e.found = !q->is_empty();
    if (e.found) e.name = q->field(0).as_string().trimmed();
    return e;
}

}  // namespace

bool code_relations_apply(const CodeRelationsRequest& request, CodeRelationsOutcome* outcome) {
    CodeRelationsOutcome local;
    CodeRelationsOutcome& out = outcome ? *outcome : local;
    // Cleared first, so an outcome used for several runs does not bring along an earlier failure,
    // which would block every statement.
    out = {};
    // A local copy, because the names are normalised in it and Apply keeps a reference to it. The
    // caller's request stays as it was.
    CodeRelationsRequest r = request;
    r.table = r.table.trimmed().toUpper();
    r.key1 = r.key1.trimmed().toUpper();
    r.key2 = r.key2.trimmed().toUpper();
    // Without a mode the run is a check, which writes nothing; it also gives run() a real
    // character to decide by.
    if (r.mode.isNull()) r.mode = u'B';
    return Apply(r, out).run();
}

bool code_relations_apply_single(QChar mode, const QString& caption, const QString& table, const QString& key1,
                                 const QString& old1, const QString& new1, bool report, bool change_own, bool progress,
                                 const QString& database, const QStringList& fields) {
    // The second key and its codes stay empty, which makes this a run over one column.
    CodeRelationsRequest r;
    r.mode = mode;
    r.caption = caption;
    r.table = table;
    r.key1 = key1;
    r.old1 = old1;
    r.new1 = new1;
    r.report = report;
    r.change_own = change_own;
    r.progress = progress;
    r.database = database;
    r.fields = fields;
    return code_relations_apply(r);
}

bool code_delete_allowed(const QString& caption, const QString& table, const QString& key1, const QString& database,
                         bool progress, bool report, const QString& code) {
    return code_relations_apply_single(u'B', caption, table, key1, code, QString(), report, false, progress, database);
}

bool code_delete_allowed_2key(const QString& caption, const QString& table, const QString& key1, const QString& key2,
                              const QString& old1, const QString& old2, bool report, bool progress,
                              const QString& database) {
    CodeRelationsRequest r;
    r.mode = u'B';
    r.caption = caption;
    r.table = table;
    r.key1 = key1;
    r.key2 = key2;
    r.old1 = old1;
    r.old2 = old2;
    r.report = report;
    r.progress = progress;
    r.database = database;
    return code_relations_apply(r);
}

// Results: 1 when the code itself was changed, 2 when only references moved to the other code, and
// 3 when code_relations_apply returned true. 0 stands for a failure or a refused argument, -1 for
// a change given up because both codes exist, and -2 when neither code exists.
int code_change(const QString& caption, const QString& table_in, const QString& key1_in, const QString& key2_in,
                const QString& old1, const QString& old2, const QString& new1, const QString& new2, bool report,
                int conflict, bool progress, const QString& database_in, const QString& name_field, int output) {
    const QString table = strip_schema(table_in).toUpper();
    const QString key1 = key1_in.trimmed().toUpper();
    const QString key2 = key2_in.trimmed().toUpper();
    const bool two = !key2.isEmpty();
    const QString shown_old = shown(old1, old2, two);
    const QString shown_new = shown(new1, new2, two);
    // Resolved here for the two lookups; the request below gets the database as given, and Apply
    // resolves it by the same rule.
    const QString database = connection_of(database_in.isEmpty() ? tabela_ime_baze(table) : database_in);
    if (!is_sql_identifier(table) || !is_sql_identifier(key1) || (two && !is_sql_identifier(key2)) ||
        !is_sql_identifier(name_field.trimmed())) {
        show_error("Neveljavno ime tabele ali polja: " + table + "." + key1);
        return 0;
    }
    // An empty code names no row: moving references onto it (or from it) would lose them.
    if (old1.trimmed().isEmpty() || new1.trimmed().isEmpty() ||
        (two && (old2.trimmed().isEmpty() || new2.trimmed().isEmpty()))) {
        show_error("V datoteki " + caption + " prazne šifre ni mogoče spremeniti," + kCrLf + "zato spreminjanja iz šifre " +
                   shown_old + " na šifro " + shown_new + " ne bom naredil.");
        return 0;
    }
    // Both codes are looked up before anything is written, since the pair of answers decides what
    // kind of change this is.
    const Existing o = find_code(table, name_field.trimmed(), key1, key2, old1, old2, database);
    const Existing n = find_code(table, name_field.trimmed(), key1, key2, new1, new2, database);
    if (o.failed || n.failed) return 0;
    if (o.found && n.found) {
        // With both codes present the change merges them, so the caller chooses: 2 gives up
        // without asking, 0 asks the user, and any other value goes on.
        if (conflict == 2) return -1;
        if (conflict == 0 &&
            !ask_confirmation("V datoteki " + caption + " obstajata stara in nova šifra." + kCrLf +
                                  "Ali vseeno nadaljujem s spreminjanjem" + kCrLf + "iz šifre " + shown_old + " (" +
                                  o.name + ")" + kCrLf + "na šifro " + shown_new + " (" + n.name + ")?",
                              {}, true))
            return -1;
    }
    if (!o.found && !n.found) {
        show_warning("V datoteki " + caption + " ne obstaja niti stara niti nova šifra," + kCrLf +
                     "zato spreminjanja iz šifre " + shown_old + " na šifro " + shown_new + " ne bom naredil.");
        return -2;
    }
    // Going from 12 to 15, the list's own row changes only if 12 exists and 15 does not. With both
    // present it would become a second row for 15; with 15 alone there is no row left to change
    // and the references are all that moves.
    const bool change_own = o.found && !n.found;
    CodeRelationsRequest r;
    r.mode = u'S';
    r.caption = caption;
    r.table = table;
    r.key1 = key1;
    r.key2 = key2;
    r.old1 = old1;
    r.old2 = old2;
    r.new1 = new1;
    r.new2 = new2;
    r.report = report;
    r.change_own = change_own;
    r.progress = progress;
    r.database = database_in;
    r.output = output;
    CodeRelationsOutcome outcome;
    // A run that counted nothing, a refusal by the cloud and a finished ledger account all arrive
    // here, and none of them reaches the activity log below.
    if (code_relations_apply(r, &outcome)) return 3;
    if (outcome.failed) return 0;
    // Written after the commit, so the activity log names changes that were carried out.
    log_activity(current_company().izbran_menu, QStringLiteral("004"), shown_old, caption + "-Nova šifra " + shown_new,
                 QString(), QString());
    return change_own ? 1 : 2;
}

int code_change_single(const QString& caption, const QString& table, const QString& key1, const QString& old1,
                       const QString& new1, bool report, int conflict, bool progress, const QString& database,
                       const QString& name_field, int output) {
    return code_change(caption, table, key1, QString(), old1, QString(), new1, QString(), report, conflict, progress,
                       database, name_field, output);
}

bool code_change_ok(const QString& caption, const QString& table, const QString& key1, const QString& key2,
                    const QString& old1, const QString& old2, const QString& new1, const QString& new2, bool report,
                    int conflict, bool progress, const QString& database, const QString& name_field, int output) {
    // Results 1, 2 and 3 become true, so a run that found nothing to change passes too; 0, -1 and
    // -2 become false.
    return code_change(caption, table, key1, key2, old1, old2, new1, new2, report, conflict, progress, database,
                       name_field, output) > 0;
}

bool code_change_single_ok(const QString& caption, const QString& table, const QString& key1, const QString& old1,
                           const QString& new1, bool report, int conflict, bool progress, const QString& database,
                           const QString& name_field, int output) {
    return code_change_single(caption, table, key1, old1, new1, report, conflict, progress, database, name_field,
                              output) > 0;
}

}  // namespace zeter
