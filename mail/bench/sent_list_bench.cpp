// The list of sent mail over a LOGDAT of 200,000 rows of sent mail (embedded database):
//   form: a new list shown with its grid over every row (the list holds a window of them)
//     and the grid scrolled to the newest row at the end, its details shown;
//   core window: the same rows bare, the statements the list runs for them through the
//     bare Firebird client (the first window, the count, the window at the end, the
//     newest row's text), which the form is measured against;
//   core whole: the list's own SELECT fetched to the last row by the bare client, beside
//     it (the form never holds the whole list).
// The two sides take turns (the first one changes every round); each round prints its
// times and the peak resident memory of each side (the peak is reset before each side),
// then min/median/max of each figure and of the ratio. Both sides are checked to hold
// every row, the form also to stand on the last one with it in view. The memory the
// embedded engine itself holds in the process (its page cache and pools, from
// MON$MEMORY_USAGE) is printed after the table is made and at the end.
// At a quarter, half and all of the rows, with how the ratio grows over them (the goals
// hold at every size).
// Run by hand: build/mail/mail_sent_list_bench [rows] [rounds]
#include "mail/compose/vp_seznam_poslane_poste.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "grids/register_grids.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace zeter;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

double status_mib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stod(line.substr(prefix.size())) / 1024.0;
    return 0;
}

// Starts a new peak of the resident memory (VmHWM) from the present size.
void reset_peak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Rows as the mail service writes them: recipient, the attachments, subject and text
// markers in OPIS2; one of ten from another program (left out by the list's filter).
// Rows from..to of sent mail (and their other program's rows), after those made before.
void fill_logdat(test::TempDatabase& db, int from, int to) {
    if (from == 1)
        db.exec(
            "CREATE TABLE LOGDAT (AUTO_ID INTEGER NOT NULL PRIMARY KEY, IME_PROGRAMA VARCHAR(10), "
            "UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), "
            "PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), POSTAJA VARCHAR(20), "
            "OPIS2 BLOB SUB_TYPE 1)");
    db.exec(QString("EXECUTE BLOCK AS DECLARE I INTEGER = %2; DECLARE J INTEGER = 0; DECLARE P VARCHAR(10); "
                    "BEGIN SELECT COALESCE(MAX(AUTO_ID), 0) FROM LOGDAT INTO :J; "
                    "WHILE (I <= %1) DO BEGIN P = 'FAKT'; "
                    "WHILE (P IS NOT NULL) DO BEGIN J = J + 1; "
                    "INSERT INTO LOGDAT VALUES (:J, :P, 'UPORABNIK' || MOD(:J, 7), MOD(:J, 7), "
                    "DATEADD(:J SECOND TO TIMESTAMP '2020-01-01 08:00:00'), '007', '0405', 'E-posta', "
                    "'prejemnik' || :J || '@example.com', 'PC' || MOD(:J, 13), "
                    "'--Priloge: racun_' || :J || '.pdf-- Zadeva: Racun ' || :J || "
                    "' Opis: Pozdravljeni, v prilogi je racun ' || :J || '.'); "
                    "P = CASE WHEN P = 'FAKT' AND MOD(:I, 9) = 0 THEN 'PLACE' END; END "
                    "I = I + 1; END END")
                .arg(to)
                .arg(from));
}

struct Figures {
    std::map<std::string, std::vector<double>> values;
    std::vector<std::string> order;
    void add(const std::string& name, double v) {
        if (!values.count(name)) order.push_back(name);
        values[name].push_back(v);
    }
    double last(const std::string& name) const { return values.at(name).back(); }
    void print() const {
        std::printf("\n%-30s %9s %9s %9s\n", "figure", "min", "median", "max");
        for (const std::string& name : order) {
            std::vector<double> v = values.at(name);
            std::sort(v.begin(), v.end());
            const double median = v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
            std::printf("%-30s %9.3f %9.3f %9.3f\n", name.c_str(), v.front(), median, v.back());
        }
    }
};

// Events until the condition holds (generous bound: the bench never hangs).
void wait_until(const std::function<bool()>& condition, const char* what) {
    const auto t0 = Clock::now();
    while (!condition()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (seconds_since(t0) > 120) fail(std::string("timed out: ") + what);
    }
}

// The form's side: shown, every row in its grid, scrolled to the end on the newest row.
void form_side(int rows, const QString& newest) {
    Tvf_seznam_poslane_poste form;
    form.resize(1100, 700);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) fail("the list was not shown");
    QAbstractItemView* grid = form.grid_posta;
    grid->scrollToBottom();
    wait_until(
        [&] {
            const QRect last = grid->visualRect(grid->model()->index(rows - 1, 0));
            return last.isValid() && grid->viewport()->rect().contains(last.center());
        },
        "the last row in view");
    QCoreApplication::processEvents();
    if (form.row_count() != rows) fail("the list holds " + std::to_string(form.row_count()));
    if (form.current_row() != rows - 1) fail("the list stands on row " + std::to_string(form.current_row()));
    if (!form.db_prejemnik->text().startsWith(newest)) fail("details of " + form.db_prejemnik->text().toStdString());
}

const char* const kListSelect =
    "SELECT AUTO_ID, KDAJ, OPIS, PODOPRAVILO, IME_PROGRAMA, UPORABNIK, POSTAJA, ID_UPORABNIK, "
    "OPRAVILO, SIFRA FROM LOGDAT WHERE OPRAVILO = '007' AND IME_PROGRAMA = ? "
    "ORDER BY AUTO_ID";

// Rows of a statement through the bare client; the last row's OPIS and AUTO_ID.
qint64 fetch(bench::BareDatabase& bare, const std::string& sql, std::string& opis, long long& id) {
    return bare.fetch(sql, {"FAKT"}, [&](const bench::BareRow& r) {
        id = r.integer(0);
        opis = std::string(r.text(2));
    });
}

// The window the form reads, bare: the same statements through the bare client (the
// first window, the count, the window at the end and the newest row's text).
void core_window_side(bench::BareDatabase& bare, int rows, const std::string& newest) {
    constexpr int kWindow = 500;  // the list's window
    const std::string list = kListSelect;
    std::string opis;
    long long id = 0;
    const qint64 first = fetch(bare, list + "\nROWS 1 TO " + std::to_string(kWindow), opis, id);
    long long total = 0;
    bare.fetch("SELECT COUNT(*) FROM (\n" + list + "\n)", {"FAKT"},
               [&](const bench::BareRow& r) { total = r.integer(0); });
    const long long start = std::max(0LL, total - kWindow);
    const qint64 last =
        fetch(bare, list + "\nROWS " + std::to_string(start + 1) + " TO " + std::to_string(start + kWindow), opis, id);
    std::size_t text = 0;
    bare.fetch("SELECT CAST(OPIS2 AS VARCHAR(8000)) FROM LOGDAT WHERE AUTO_ID = ?", {std::to_string(id)},
               [&](const bench::BareRow& r) { text = r.is_null(0) ? 0 : r.text(0).size(); });
    if (text == 0) fail("details failed");
    if (total != rows || first != std::min(rows, kWindow) || last != std::min(rows, kWindow) || opis != newest)
        fail("core window fetched " + std::to_string(first) + " and " + std::to_string(last) + " of " +
             std::to_string(total));
}

// The whole list: the list's SELECT through the bare client, every row fetched.
void core_side(bench::BareDatabase& bare, int rows, const std::string& newest) {
    std::string opis;
    long long id = 0;
    const qint64 n = fetch(bare, kListSelect, opis, id);
    if (n != rows || opis != newest) fail("core fetched " + std::to_string(n));
}

// The embedded engine's own memory in the process: the database's pools (used and
// allocated) and the page cache.
void print_engine_memory(test::TempDatabase& db, const char* when) {
    auto m = db.query("SELECT MON$MEMORY_USED, MON$MEMORY_ALLOCATED FROM MON$MEMORY_USAGE WHERE MON$STAT_GROUP = 0");
    auto c = db.query("SELECT MON$PAGE_BUFFERS, MON$PAGE_SIZE FROM MON$DATABASE");
    std::printf("engine memory %s: %.1f MiB used, %.1f MiB allocated; page cache %lld pages of %lld bytes = %.1f MiB; "
                "process resident %.1f MiB\n",
                when, m->field(0).as_double() / 1048576.0, m->field(1).as_double() / 1048576.0,
                static_cast<long long>(c->field(0).as_integer()), static_cast<long long>(c->field(1).as_integer()),
                c->field(0).as_double() * c->field(1).as_double() / 1048576.0, status_mib("VmRSS"));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    if (largest < 4 || rounds < 1) fail("usage: mail_sent_list_bench [rows] [rounds]");
    set_user_interaction(std::make_unique<BatchUserInteraction>());
    register_grids();

    test::TempSettings settings;
    test::TempDatabase db;
    TDatoteke defs;
    defs.ime_programa = "FAKT";
    test::CompanyDatabaseGuard company(db, defs);
    TPodatkiPodjetja& cc = current_company();
    cc.user = "JANEZ";
    cc.user_id = 1;
    cc.ime_programa = "FAKT";
    bench::BareDatabase bare(db.path().toStdString());
    bench::RatioGrowth growth("sent mail list, form / the same window through the bare client", "rows");
    bool ok = true;
    int made = 0;
    for (const int rows : {largest / 4, largest / 2, largest}) {
        auto t0 = Clock::now();
        fill_logdat(db, made + 1, rows);
        made = rows;
        QString newest;
        {
            auto q = db.query("SELECT FIRST 1 OPIS FROM LOGDAT WHERE IME_PROGRAMA = 'FAKT' ORDER BY AUTO_ID DESC");
            newest = q->field(0).as_string();
        }
        std::printf("%d rows of sent mail made in %.1f s\n", rows, seconds_since(t0));
        print_engine_memory(db, "after the table was made");

        Figures f;
        for (int round = 0; round < rounds; ++round) {
            auto timed = [&](const char* time_name, const char* peak_name, auto side) {
                // What the other side freed goes back to the system before the peak restarts.
                malloc_trim(0);
                reset_peak();
                const double before = status_mib("VmRSS");
                t0 = Clock::now();
                side(rows, newest);
                f.add(time_name, seconds_since(t0));
                f.add(peak_name, status_mib("VmHWM"));
                f.add(std::string(peak_name) + " added", status_mib("VmHWM") - before);
            };
            auto form = [&] { timed("form (s)", "form peak (MiB)", form_side); };
            const std::string newest_bare = newest.toStdString();
            auto window = [&] {
                timed("core window (s)", "core window peak (MiB)",
                      [&](int n, const QString&) { core_window_side(bare, n, newest_bare); });
            };
            auto core = [&] {
                timed("core whole (s)", "core whole peak (MiB)",
                      [&](int n, const QString&) { core_side(bare, n, newest_bare); });
            };
            if (round % 2) {
                form();
                window();
                core();
            } else {
                window();
                form();
                core();
            }
            f.add("ratio form/core window", f.last("form (s)") / f.last("core window (s)"));
            std::printf(
                "round %d: form %.3f s, the same window bare %.3f s, ratio %.2f; the whole list bare %.3f s; "
                "peak form %.0f MiB, whole list %.0f MiB\n",
                round + 1, f.last("form (s)"), f.last("core window (s)"), f.last("ratio form/core window"),
                f.last("core whole (s)"), f.last("form peak (MiB)"), f.last("core whole peak (MiB)"));
            std::fflush(stdout);
        }
        f.print();
        std::printf(
            "goal: the form within 1.5 times the same window through the bare client (median), its peak under "
            "150 MiB\n");
        const double median = bench::spread_of(f.values.at("ratio form/core window")).median;
        const std::vector<double>& peaks = f.values.at("form peak (MiB)");
        const double peak = *std::max_element(peaks.begin(), peaks.end());
        if (median > 1.5) ok = false, std::fprintf(stderr, "goal missed: median ratio %.2f\n", median);
        if (peak >= 150) ok = false, std::fprintf(stderr, "goal missed: form peak %.0f MiB\n", peak);
        growth.add(rows, f.values.at("ratio form/core window"));
    }
    print_engine_memory(db, "at the end");
    growth.print(stdout);
    return ok ? 0 : 1;
}
