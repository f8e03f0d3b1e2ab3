/*
 * Runs two repairs on a connection given by name, each with a parameter dialog in front. The first
 * joins two columns: the dialog fills a JoinColumns, the names are checked, and each row read
 * gives one parameterised UPDATE. The second works on the PARAM table: it lists the programs whose
 * PREVERJAM_VERZIJO is not 0, lets the user tick some, and for those sets that row to 0 and steps
 * the VERZIJA_PROGRAMA row back through previous_version. When the dialog is cancelled, neither
 * repair changes data.
 */
#include "schema/maintenance/browser_services.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/registration/registration_points.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/param_dialog.h"

#include <memory>
#include <vector>

namespace zeter {

namespace {

// The same two texts are written out inside the SELECT statements below, so a change here must be
// made there as well.
const QString kCheck = QStringLiteral("PREVERJAM_VERZIJO");
const QString kVersion = QStringLiteral("VERZIJA_PROGRAMA");

bool connected(const QString& connection) {
    db::Connection* c = db::find_connection(connection);
    return c && c->connected();
}

}  // namespace

QString joined_value(const QString& first, const QString& second, int size, bool with_blank, bool upper_case) {
    QString value = first;
    // The blank goes in only when there is a second text, so an empty one leaves no trailing
    // space. Cutting comes before upper-casing: "Ana" and "Novak" with a blank and size 6 give
    // "Ana No", then "ANA NO".
    if (!with_blank) value += second;
    else if (!second.isEmpty()) value += u' ' + second;
    if (size > 0) value = value.left(size);
    return upper_case ? value.toUpper() : value;
}

bool join_two_columns(const JoinColumns& job, const QString& connection) {
    const QString table = job.table.trimmed(), first = job.first.trimmed(), second = job.second.trimmed();
    // Table and column names cannot be bound as parameters and are joined into the SQL below, so
    // they are checked before anything is opened.
    if (!is_sql_table_name(table) || !is_sql_identifier(first) || !is_sql_identifier(second)) {
        show_error("Neveljavno ime tabele ali polja: " + table + ", " + first + ", " + second);
        return false;
    }
    TSplash splash;
    splash.Init(QStringLiteral("Potrpi, delam "));
    std::unique_ptr<db::Query> q;
    if (!odpri_q("SELECT " + first + "," + second + " FROM " + table, q, connection)) return false;
    const int count = q->record_count();
    // The size of the first column, the one written to, limits the joined text so that it fits
    // there.
    const int size = q->field_def(0).size;
    // A row is found by its two old values, not by a key, so one statement changes all rows that
    // hold the same pair.
    const QString sql = "UPDATE " + table + " SET " + first + " = :NOVO WHERE " + first + " = :PRVO AND " + second +
                        " = :DRUGO";
    int n = 0;
    for (q->first(); !q->eof(); q->next()) {
        // Counted before the null test, so that the progress reaches the full count even when rows
        // are skipped.
        splash.SetProgress(++n, count);
        // A null never equals a value: such rows stay as they are.
        if (q->field(0).is_null() || q->field(1).is_null()) continue;
        const QString old_first = q->field(0).as_string(), old_second = q->field(1).as_string();
        execute_sql_params(sql,
                           {{QStringLiteral("NOVO"), joined_value(old_first, old_second, size, job.with_blank, job.upper_case)},
                            {QStringLiteral("PRVO"), old_first},
                            {QStringLiteral("DRUGO"), old_second}},
                           connection);
    }
    q.reset();
    splash.Done();
    return true;
}

void zdruzi_dve_polji(const QString& connection) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Združevanje dveh polj v tabeli"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return;
    }
    // The dialog receives pointers to the fields of job, and the confirm check reads job itself,
    // so job has to stay in place until ShowModal has returned.
    JoinColumns job;
    dialog->add_label(QStringLiteral("Program v prvo polje doda niz iz drugega polja."));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_text(QStringLiteral("Ime tabele"), &job.table, 63);
    dialog->add_text(QStringLiteral("Ime prvega polja"), &job.first, 63);
    dialog->add_text(QStringLiteral("Ime drugega polja"), &job.second, 63);
    dialog->add_label(QStringLiteral(" "));
    dialog->add_checkbox(QStringLiteral("Vmes vstavim presledek "), &job.with_blank);
    dialog->add_checkbox(QStringLiteral("Vse spremenim v velike črke "), &job.upper_case);
    // An empty text means that the input is accepted. Only missing names are caught here; whether
    // they are identifiers is tested in join_two_columns.
    dialog->set_confirm_check([&] {
        if (job.table.trimmed().isEmpty()) return QStringLiteral("Vnesi tabelo !!! ");
        if (job.first.trimmed().isEmpty()) return QStringLiteral("Vnesi ime prvega polja ");
        if (job.second.trimmed().isEmpty()) return QStringLiteral("Vnesi ime drugega polja ");
        return QString();
    });
    if (dialog->ShowModal() == kModalCancel) return;
    join_two_columns(job, connection);
}

void SestaviDvePoljiClick(const QString& connection) {
    if (!connected(connection)) {
        show_error(QStringLiteral("Niste povezani na bazo!"));
        return;
    }
    zdruzi_dve_polji(connection);
}

QString previous_version(const QString& version) {
    const int n = static_cast<int>(version.size());
    if (n == 0) return version;
    QString v = version;
    const QChar last = v.at(n - 1);
    // A final 0 borrows from the digit before it, one place and no further: "5.30" becomes "5.29",
    // while "5.00" and "4.0" match neither branch and stay. A final 1 to 9 just drops by one, so
    // "5.01" becomes "5.00".
    if (last == u'0' && n >= 2 && v.at(n - 2) >= u'1' && v.at(n - 2) <= u'9') {
        v[n - 1] = u'9';
        v[n - 2] = QChar(v.at(n - 2).unicode() - 1);
    } else if (last >= u'1' && last <= u'9') {
        v[n - 1] = QChar(last.unicode() - 1);
    }
    return v;
}

QString version_parameters_sql() {
    return QStringLiteral("select * from PARAM where OPIS='VERZIJA_PROGRAMA' or OPIS='PREVERJAM_VERZIJO' "
                          "order by OPIS, IME_PROGRAMA, VREDNOST");
}

void ServisPreverjamVerzijoClick(const QString& connection, const std::function<void(const QString& sql)>& show_query) {
    struct Entry {
        bool chosen = false;
        QString program;
        QString version;
    };
    std::vector<Entry> entries;
    std::unique_ptr<db::Query> q;
    // This first query decides which programs are offered; their versions are filled in by the
    // second one.
    if (!odpri_q(QStringLiteral("select * from PARAM where OPIS='PREVERJAM_VERZIJO' and VREDNOST<>0"), q, connection))
        return;
    for (q->first(); !q->eof(); q->next()) entries.push_back({false, q->field(QStringLiteral("IME_PROGRAMA")).as_string().trimmed(), {}});
    q.reset();
    // Shown before the test for an empty list, so the user sees the parameters even when there is
    // nothing to repair. show_query may be empty and is tested each time.
    if (show_query) show_query(version_parameters_sql());
    if (entries.empty()) {
        show_info(QStringLiteral("Ni nedokončanih nadgradenj verzij."));
        return;
    }
    if (!odpri_q(version_parameters_sql(), q, connection)) return;
    for (q->first(); !q->eof(); q->next()) {
        if (q->field(QStringLiteral("OPIS")).as_string().trimmed() != kVersion) continue;
        const QString program = q->field(QStringLiteral("IME_PROGRAMA")).as_string().trimmed();
        // Both names are trimmed, so padding does not keep them apart. Rows come ordered by
        // VREDNOST within a program, so with several version rows the last one counts; with none
        // the version stays empty.
        for (Entry& e : entries)
            if (e.program == program) e.version = q->field(QStringLiteral("VREDNOST")).as_string().trimmed();
    }
    q.reset();

    std::unique_ptr<TForm_ekran> dialog =
        create_param_dialog(QStringLiteral("Popravek nedokončanih nadgradenj verzij programov"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return;
    }
    dialog->add_label(QStringLiteral("Pri popravku nedokončanih nadgradenj se bo za izbrane programe"));
    dialog->add_label(QStringLiteral("nastavil (popravil) parameter PREVERJAM_VERZIJO na vrednost 0,"));
    dialog->add_label(QStringLiteral("parameter VERZIJA_PROGRAMA pa se bo nastavil na predhodno verzijo."));
    dialog->add_label(QStringLiteral(" "));
    dialog->add_label(QStringLiteral("Izbira programov za popravek nedokončanih nadgradenj:"));
    dialog->add_label(QStringLiteral("-"));
    // The dialog keeps the address of each entry's flag, so the loop must go by reference and the
    // vector must not grow from here on.
    for (Entry& e : entries) dialog->add_checkbox("Program: " + e.program + ";  Verzija: " + e.version, &e.chosen);
    if (dialog->ShowModal() == kModalCancel) return;

    QString report;
    for (const Entry& e : entries) {
        if (!e.chosen) continue;
        // An empty or unchangeable version comes back as it was, and the program's check is
        // switched off all the same.
        const QString new_version = previous_version(e.version);
        report += "Program: " + e.program + ";  Stara-Verzija: " + e.version + ";  Nova-Verzija: " + new_version + "\r\n";
        execute_sql_params(QStringLiteral("update PARAM set VREDNOST=0 where IME_PROGRAMA=:PROGRAM and OPIS=:OPIS"),
                           {{QStringLiteral("PROGRAM"), e.program}, {QStringLiteral("OPIS"), kCheck}}, connection);
        execute_sql_params(QStringLiteral("update PARAM set VREDNOST=:VREDNOST where IME_PROGRAMA=:PROGRAM and OPIS=:OPIS"),
                           {{QStringLiteral("VREDNOST"), new_version},
                            {QStringLiteral("PROGRAM"), e.program},
                            {QStringLiteral("OPIS"), kVersion}},
                           connection);
    }
    // Runs the same query again so that the grid shows the values after the updates. With no
    // program ticked the report is empty and no message follows.
    if (show_query) show_query(version_parameters_sql());
    if (!report.isEmpty()) show_info("Popravljeni parametri za verzije programov: \r\n" + report);
}

}  // namespace zeter
