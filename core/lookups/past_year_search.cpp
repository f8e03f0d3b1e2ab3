/*
 * Builds the shared list of past-year databases: entry 0 stands for the current database, and the
 * rest are years, newest first. The search first decides whether the running program uses past
 * years and which year was closed last, then collects years from file names in a folder or by
 * testing databases year by year. All years found are stored as a program parameter before those
 * later than the last closed year are dropped. Both the list and the last closed year outlive the
 * call, so an earlier search affects the next one.
 */
#include "core/lookups/past_year_search.h"

#include "core/startup/company_databases.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/paths/database_names.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/past_years.h"
#include "core/settings/program_parameters.h"
#include "core/text/sql_literals.h"
#include "core/ui/splash.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace zeter {

// A positive value left from an earlier search, or set through this reference, keeps the activity
// log from being read again.
int& last_closed_year() {
    static int year = 0;
    return year;
}

namespace {

// Text that is no number, or one too large for int, gives 0, so callers treat 0 as "no year".
int number_or_zero(const QString& s) {
    bool ok = false;
    const int v = s.toInt(&ok);
    return ok ? v : 0;
}

// Needs at least entry 0, which keeps its place and only its attachments flag. The others are
// sorted by falling year, so dropped ones gather at the end and can be popped: years 2022, -1,
// 2023 become 2023, 2022.
void sort_and_trim(std::vector<TPastYearDatabase>& list) {
    if (list.size() > 1)
        std::stable_sort(list.begin() + 1, list.end(),
                         [](const TPastYearDatabase& a, const TPastYearDatabase& b) { return a.Leto > b.Leto; });
    while (list.size() > 1 && list.back().Leto < 1) list.pop_back();
    list[0] = TPastYearDatabase{0, false, false, list[0].OkBazaPriloge, false};
}

// The closed years recorded in the activity log; 0 when it names none.
int closed_year_from_log(const TPodatkiPodjetja& cc, bool* had_rows) {
    *had_rows = false;
    QString sql = "select SIFRA, OPIS from LOGDAT where IME_PROGRAMA=" + sql_quote(cc.DatotekeImeProg);
    if (cc.DatotekeImeProg.toUpper() == QLatin1String("QO"))
        sql += " and OPRAVILO  = " + sql_quote(QStringLiteral("647"));
    // Only descriptions that begin with ZAKLJ, in any case, count as closings.
    sql += QStringLiteral(" and Upper(OPIS) like 'ZAKLJ%'");
    std::unique_ptr<db::Query> q;
    if (!odpri_q(sql, q)) return 0;
    int best = 0;
    try {
        // had_rows separates an empty log from closings that name no year; the caller treats the
        // two differently.
        for (q->first(); !q->eof(); q->next()) {
            *had_rows = true;
            best = std::max(best, closed_year_from_log_row(q->field(0).as_string(), q->field(1).as_string()));
        }
    } catch (const db::DbException&) {
    }
    // After a read error this is the best year among the rows read so far.
    return best;
}

int years_back_to_probe() {
    if (!parameter_store_is_open()) return 10;
    const int n = number_or_zero(program_parameter_text(QStringLiteral("Y_STEVILO_PRETEKLIH_LET"), QStringLiteral("10")));
    // Values outside 10 to 100 fall back to 10: 5 gives 10, 25 stays 25, and text that is no
    // number counts as 0 and gives 10.
    return n < 10 || n > 100 ? 10 : n;
}

}  // namespace

// Tries three sources in turn: the code itself, the description from its first to its last digit,
// then its separate digit groups. "Zaklj. leta 2021" succeeds at the second step. "Zaklj.
// 31.12.2021" does not, because "31.12.2021" is no integer; its groups are 31, 12 and 2021, and
// only those above 2000 count, so 2021 is returned.
int closed_year_from_log_row(const QString& sifra, const QString& opis) {
    int year = number_or_zero(sifra.trimmed());
    if (year >= 1) return year;
    qsizetype from = 0, to = opis.size();
    while (from < to && !opis.at(from).isDigit()) ++from;
    while (to > from && !opis.at(to - 1).isDigit()) --to;
    year = number_or_zero(opis.mid(from, to - from));
    if (year >= 1) return year;
    QString dotted = opis;
    for (QChar& c : dotted)
        if (!c.isDigit()) c = u'.';
    int best = 0;
    for (const QString& part : dotted.split(u'.', Qt::SkipEmptyParts)) {
        const int v = number_or_zero(part);
        if (v > 2000) best = std::max(best, v);
    }
    return best;
}

bool find_past_year_databases(int company, const QString& folder, bool check_attachments, bool all_years) {
    return find_past_year_databases_on(QDate::currentDate(), company, folder, check_attachments, all_years);
}

bool find_past_year_databases_on(const QDate& today, int company, const QString& folder, bool check_attachments,
                                 bool all_years) {
    auto& list = past_year_databases();
    // A filled list is taken as the finished result whatever the arguments are; it must be emptied
    // before a new search.
    if (!list.empty()) return true;
    list.assign(1, TPastYearDatabase{});
    const TPodatkiPodjetja& cc = current_company();
    const int current = today.year();

    // The folder is only read: the program's current folder stays as it is.
    const QString dir = !folder.isEmpty() ? folder
                        : company > 0     ? cc.exe_dir + QString::number(company)
                                          : cc.data_dir;
    if (dir.isEmpty() || !QDir(dir).exists()) return false;

    // While this stays false no year is collected and only entry 0 is filled.
    bool keeps = false;
    const QString& reg = cc.RegKeyName;
    int& last = last_closed_year();
    if (all_years || cc.user_id < 0) {
        keeps = true;
        // 9999 lies above every year that can be collected, so the filter at the end drops
        // nothing.
        last = 9999;
    } else if (reg == QLatin1String("ZETER") || cc.ime_programa == QLatin1String("ZETER")) {
        keeps = true;
        last = 9999;
    } else if (!reg.isEmpty() && QStringLiteral("NIRB;QOX;TQV;WYRN;HZU;WUD;ZNIR;ROQ").contains(reg)) {
        keeps = true;
        if (reg == QLatin1String("TQV") && cc.podatki_leto == 0)
            last = std::max(number_or_zero(program_parameter_text(QStringLiteral("LETO_KNJIZENJA"))) - 1, current - 2);
        if (reg == QLatin1String("ZNIR") && cc.podatki_leto == 0)
            last = std::max(number_or_zero(program_parameter_text(QStringLiteral("TRENUTNO_LETO"))) - 1, current - 2);
        if (last <= 0) {
            bool had_rows = false;
            last = closed_year_from_log(cc, &had_rows);
            // Closings are logged but without a year: for these programs last year is taken as
            // closed.
            if (had_rows && last < 1 &&
                (reg == QLatin1String("ROQ") || reg == QLatin1String("WUD") || reg == QLatin1String("ZNIR") ||
                 reg == QLatin1String("HZU")))
                last = current - 1;
            // The year two back is the lowest result: in 2025 a log that ends at 2021 still gives
            // 2023.
            last = std::max(last, current - 2);
        }
    }

    bool current_found = false;
    if (cc.DBPath.isEmpty() || !folder.isEmpty()) {
        const QString ext = (cc.dbExt.isEmpty() ? QStringLiteral("fdb") : cc.dbExt).toLower();
        const QString data_name = company_database_path(-1, company).toLower();
        const QString attachments_name = attachments_database_path(-1, company).toLower();
        const QDir d(dir);
        for (const QFileInfo& fi : d.entryInfoList(QDir::Files)) {
            const QString name = fi.fileName().toLower();
            if (!name.endsWith("." + ext)) continue;
            if (name == data_name) current_found = true;
            if (name == attachments_name) list[0].OkBazaPriloge = true;
            // For "2023_merko.fdb" the seven characters from position 4 are "_merko." and the
            // first four give the year. Entry 0 is handled above this test, so its flag is set
            // even when no years are kept.
            if (name.mid(4, 7) != QLatin1String("_merko.") || !keeps) continue;
            const int year = number_or_zero(name.left(4));
            if (year <= 2000 || year > 9999) continue;
            TPastYearDatabase e;
            e.Leto = year;
            if (check_attachments) {
                const QString att = attachments_database_path(year, company);
                // Both spellings are tried because a file system may tell upper from lower case.
                e.OkBazaPriloge = d.exists(att) || d.exists(att.toLower());
            }
            list.push_back(e);
        }
    }

    if ((!current_found || cc.ip_povezava) && (company <= 0 || !cc.DBPath.isEmpty()) && folder.isEmpty()) {
        // The probe replaces what the folder scan found; keeping both could list a year twice.
        list.assign(1, TPastYearDatabase{});
        list[0].OkBazaPriloge = test_database(attachments_database_path(-1, company), -1, company, QString(), 0);
        const int years_back = years_back_to_probe();
        const bool second_path = !cc.DBPath2.isEmpty();
        TSplash splash;
        if (second_path) splash.Init(QStringLiteral("Preverjanje baz preteklih let..."));
        int missing_run = 0;
        for (int y = current + 2; keeps && y >= 2001; --y) {
            // The kind tells test_database which path to try: 0 when there is only one, else 1 for
            // the first and 2 for the second. The second is tried only when the first fails, and
            // the attachments are tested with the same kind as the data.
            const int kind = second_path ? 1 : 0;
            TPastYearDatabase e;
            e.Leto = y;
            if (test_database(company_database_path(y, company), y, company, QString(), kind)) {
                if (check_attachments)
                    e.OkBazaPriloge = test_database(attachments_database_path(y, company), y, company, QString(), kind);
                list.push_back(e);
                missing_run = 0;
            } else if (second_path && test_database(company_database_path(y, company), y, company, QString(), 2)) {
                e.OkDbPath2 = true;
                if (check_attachments)
                    e.OkBazaPriloge = test_database(attachments_database_path(y, company), y, company, QString(), 2);
                list.push_back(e);
                missing_run = 0;
            } else {
                if (y < current) ++missing_run;
                // Both limits must be passed. In 2025 with 10 years back and databases down to
                // 2016, the misses are 2015, 2014 and 2013, and the third one ends the loop. Any
                // hit starts the count again, so a short gap does not hide older years.
                if (current - y > years_back && missing_run > 2) break;
            }
        }
        splash.Done();
    }

    sort_and_trim(list);
    if (keeps) {
        if (parameter_store_is_open()) {
            QString years;
            // Written before the filter below, so the parameter also names years that are not
            // closed yet.
            for (std::size_t i = 1; i < list.size(); ++i) years += QString::number(list[i].Leto) + ";";
            set_program_parameter(QStringLiteral("WEB_BAZE_PRETEKLA_LETA"), years);
        }
        for (std::size_t i = 1; i < list.size(); ++i)
            if (list[i].Leto > last) list[i].Leto = -1;
        // Years after the last closed one were marked -1 and fall out here: with 2023 closed last,
        // 2024, 2023, 2022 becomes 2023, 2022.
        sort_and_trim(list);
    }
    // True says that the search ran, not that a past year was found.
    return true;
}

}  // namespace zeter
