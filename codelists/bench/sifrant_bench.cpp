// The browse form of a code list on a PARTNER table of 200,000 rows (embedded database):
//   first screen: a new form in quick view, shown until its grid first paints rows
//     (then, apart, until the rows are counted, which comes after the first window);
//   positioning: a code near the end located and a name searched by its prefix (one
//     counting query and one window read by key each, in quick view);
//   search anywhere: the form's search result against the same SELECT through the bare
//     Firebird client;
//   full load: a new form with quick view off, shown with every row, against the bare
//     client's fetch of the same table (every row).
// At a quarter, half and all of the rows asked for. The paired sides take turns; each
// round prints its times, then each size's figures (min/median/max), and how the two
// ratios grow over the sizes. Every side is checked to have done its work (rows, the sum
// of the codes the full load holds, and the row positioned on). Goals, at every size, else
// exit 1: the search's median at most 1.50 times the bare client's, the full load's at most
// 2.50 (it keeps every row in a memory table under a grid, which the bare fetch does not).
// Run by hand: build/codelists/codelists_bench [rows] [rounds]
#include "codelists/register_codelists.h"
#include "codelists/search_statement.h"
#include "codelists/vp_n_sifrant.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/process_time.h"
#include "benchsupport/ratio_growth.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/batch_user_interaction.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/keys/vc_key.h"
#include "schema/companies/register_tables.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// Town names for the addresses; "Beograd" in the name and town of one row of 50, for the
// search anywhere.
const char* const kTowns[] = {"Ljubljana", "Maribor", "Celje", "Kranj", "Koper", "Novo mesto", "Ptuj", "Velenje",
                              "Murska Sobota", "Nova Gorica"};

void create_partners(test::TempDatabase& db) {
    db.exec("CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), NAZIV2 VARCHAR(60), "
            "NASLOV VARCHAR(60), POSTA VARCHAR(10), KRAJ VARCHAR(40), DRZAVA VARCHAR(3), DAVCNA VARCHAR(20), "
            "MATICNA VARCHAR(20), TELEFON VARCHAR(30), EMAIL VARCHAR(80), OPOMBA VARCHAR(200))");
    db.exec("CREATE INDEX PARTNER_NAZIV ON PARTNER (NAZIV)");
}

// Partners from..to.
void add_partners(test::TempDatabase& db, int from, int to) {
    QString towns;
    for (int i = 0; i < 10; ++i) towns += QString("WHEN %1 THEN '%2' ").arg(i).arg(kTowns[i]);
    db.exec(QString("EXECUTE BLOCK AS DECLARE I INTEGER = %3; BEGIN WHILE (I <= %1) DO BEGIN "
                    "INSERT INTO PARTNER VALUES (:I * 10, 'Partner ' || LPAD(:I, 7, '0') || "
                    "CASE WHEN MOD(:I, 50) = 7 THEN ' Beograd' ELSE '' END || ' d.o.o.', "
                    "'Oddelek ' || MOD(:I, 97), 'Cesta ' || MOD(:I, 500) || ' ' || MOD(:I, 80), "
                    "LPAD(1000 + MOD(:I, 9000), 4, '0'), "
                    "CASE WHEN MOD(:I, 50) = 7 THEN 'Beograd' ELSE CASE MOD(:I, 10) %2 END END, "
                    "CASE WHEN MOD(:I, 50) = 7 THEN 'RS' ELSE 'SI' END, 'SI' || LPAD(10000000 + :I, 8, '0'), "
                    "LPAD(:I, 10, '0'), '01 ' || LPAD(MOD(:I * 7919, 10000000), 7, '0'), "
                    "'info' || :I || '@partner.si', 'Opomba partnerja ' || :I); I = I + 1; END END")
                .arg(to)
                .arg(towns)
                .arg(from));
}

struct Figures {
    std::map<std::string, std::vector<double>> values;
    std::vector<std::string> order;
    void add(const std::string& name, double v) {
        if (!values.count(name)) order.push_back(name);
        values[name].push_back(v);
    }
    void print() const {
        std::printf("\n%-34s %9s %9s %9s\n", "figure", "min", "median", "max");
        for (const std::string& name : order) {
            const bench::RatioSpread v = bench::spread_of(values.at(name));
            std::printf("%-34s %9.3f %9.3f %9.3f\n", name.c_str(), v.min, v.median, v.max);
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

// When the grid first paints rows.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(const Tvf_n_sifrant& form) : form_(form) {}
    bool seen = false;
    Clock::time_point at{};

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (!seen && e->type() == QEvent::Paint && form_.model() && form_.model()->rowCount() > 0) {
            seen = true;
            at = Clock::now();
        }
        return false;
    }

private:
    const Tvf_n_sifrant& form_;
};

// The form shown; first_rows: seconds from t0 until its grid first painted rows.
std::unique_ptr<Tvf_n_sifrant> shown_form(int& rows, Clock::time_point t0, double* first_rows = nullptr) {
    auto form = std::make_unique<Tvf_n_sifrant>(nullptr, QStringLiteral("PARTNER"));
    FirstPaint paint(*form);
    form->grid_dat->viewport()->installEventFilter(&paint);
    form->resize(1000, 700);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get())) fail("the form was not shown");
    wait_until([&] { return paint.seen; }, "the first rows");
    form->grid_dat->viewport()->removeEventFilter(&paint);
    if (first_rows) *first_rows = std::chrono::duration<double>(paint.at - t0).count();
    QCoreApplication::processEvents();
    rows = form->model()->rowCount();
    return form;
}

// Every row of the statement through the bare client; the sum of the first column's codes.
qint64 fetch_all(bench::BareDatabase& bare, const std::string& sql, qint64* codes) {
    *codes = 0;
    return bare.fetch(sql, {}, [&](const bench::BareRow& r) { *codes += r.integer(0); });
}

// The sum of the codes the form's full load holds.
qint64 codes_held(const Tvf_n_sifrant& form) {
    const db::Dataset* d = form.model()->dataset();
    const int sifra = d ? d->field_index(QStringLiteral("SIFRA")) : -1;
    if (sifra < 0) fail("the form holds no SIFRA");
    qint64 n = 0;
    for (const db::Row& row : d->rows()) n += row[static_cast<std::size_t>(sifra)].toLongLong();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int largest = argc > 1 ? std::max(200, std::atoi(argv[1])) : 200000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    set_user_interaction(std::make_unique<BatchUserInteraction>());

    test::TempSettings settings;
    test::TempDatabase db;
    TDatoteke defs;
    define_register_tables(defs);
    defs.ime_programa = "BENCH";
    test::CompanyDatabaseGuard company(db, defs);
    current_company().user_id = 1;
    create_partners(db);
    register_codelists();
    if (!find_code_list("PARTNER")) {
        code_list_registry().dodaj("PARTNER", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
        TSifrant::dodaj_polje_pogoj_rec(*find_code_list("PARTNER"), "DAVCNA", u'C', false);
    }
    const QString key = QStringLiteral("VF_N_SIFRANT-GRIDMODE");
    const std::string order_sql = "SELECT * FROM PARTNER ORDER BY SIFRA";
    bench::BareDatabase bare(db.path().toStdString());
    bench::RatioGrowth search_growth("search anywhere, form / bare client", "rows");
    bench::RatioGrowth full_growth("full load, form / bare client", "rows");
    bench::RatioGrowth search_cpu("search anywhere, form / bare client, processor time", "rows");
    bench::RatioGrowth full_cpu("full load, form / bare client, processor time", "rows");
    int made = 0;
    for (const int rows : {largest / 4, largest / 2, largest}) {
        auto t0 = Clock::now();
        add_partners(db, made + 1, rows);
        made = rows;
        std::printf("\n%d partners made in %.1f s\n", rows, seconds_since(t0));
        Figures f;
        for (int round = 0; round < rounds; ++round) {
            // Quick view: first screen, positioning, search anywhere against odpri_q.
            write_setting(QStringLiteral("GRIDI"), key, 1);
            int shown = 0;
            t0 = Clock::now();
            double first_rows = 0;
            auto form = shown_form(shown, t0, &first_rows);
            f.add("first screen, quick view (s)", first_rows);
            // The rows are counted after the first window was shown.
            wait_until([&] { return form->model()->rowCount() == rows; }, "the count");
            f.add("  every row counted (s)", seconds_since(t0));
            shown = form->model()->rowCount();
            // Quick view shows every row and holds a window of them.
            const db::Dataset* held = form->model()->dataset();
            if (!form->quick_view() || shown != rows || !held || held->held_count() >= rows) fail("not in quick view");

            const QString far_code = QString::number((rows - 3) * 10);
            t0 = Clock::now();
            const bool located = form->locate_code(far_code);
            QCoreApplication::processEvents();
            f.add("positioning on a code (s)", seconds_since(t0));
            if (!located || form->current_code() != far_code) fail("not positioned on " + far_code.toStdString());

            // The counting query of that positioning alone: the rest is the window fetched
            // around the row.
            t0 = Clock::now();
            {
                std::unique_ptr<db::Query> count;
                if (!odpri_q_param("SELECT COUNT(*) FROM PARTNER WHERE ((SIFRA < :P0 OR SIFRA IS NULL))", count,
                                   {QStringLiteral("P0"), far_code}, form->connection_name()) ||
                    count->field(0).as_integer() != rows - 4)
                    fail("the counting query");
            }
            f.add("  its counting query alone (s)", seconds_since(t0));

            // Back to the first row, then the table in the order of the names (reopened there,
            // its first window only) for the search by name.
            if (!form->locate_code(QStringLiteral("10"))) fail("not positioned on the first code");
            form->sb1Click();
            form->activateWindow();
            (void)QTest::qWaitForWindowActive(form.get());
            // The table reopened in that order counts its rows after showing its first window.
            wait_until([&] { return form->model()->rowCount() == rows && !form->model()->canFetchMore({}); },
                       "the count in the order of the names");
            form->st_isci->setFocus();
            const QString prefix = QString("Partner %1").arg(rows * 9 / 10, 7, 10, QChar('0'));
            form->st_isci->setText(prefix);
            quint16 enter = vk::Return;
            t0 = Clock::now();
            form->vc_keyReturn(form->st_isci, enter, Qt::NoModifier);
            QCoreApplication::processEvents();
            f.add("positioning on a name (s)", seconds_since(t0));
            if (form->current_code() != QString::number(rows * 9)) fail("not positioned on the name");
            // A name near the start: most rows come after it.
            form->st_isci->setFocus();
            form->st_isci->setText(QString("Partner %1").arg(rows / 10, 7, 10, QChar('0')));
            enter = vk::Return;
            t0 = Clock::now();
            form->vc_keyReturn(form->st_isci, enter, Qt::NoModifier);
            QCoreApplication::processEvents();
            f.add("  on a name near the start (s)", seconds_since(t0));
            if (form->current_code() != QString::number(rows)) fail("not positioned on the name near the start");

            form->st_isci->setText(QStringLiteral("//beograd"));
            const SifrantSearch s = form->nastavi_sql_select_order(QStringLiteral("beograd"), true, false);
            const QString statement = s.statement(form->pred_sql_order);
            double cpu_a = 0, cpu_b = 0;
            auto reference_search = [&] {
                t0 = Clock::now();
                const double c0 = bench::process_seconds();
                qint64 codes = 0;
                const qint64 n = fetch_all(bare, statement.toStdString(), &codes);
                const double t = seconds_since(t0);
                cpu_a = bench::process_seconds() - c0;
                if (n != rows / 50) fail("the bare client found " + std::to_string(n) + ": " + statement.toStdString());
                return t;
            };
            auto form_search = [&] {
                t0 = Clock::now();
                const double c0 = bench::process_seconds();
                const bool found = form->vklopi_qdat_filter(false);
                QCoreApplication::processEvents();
                const double t = seconds_since(t0);
                cpu_b = bench::process_seconds() - c0;
                if (!found || !form->shows_search_result() || form->model()->rowCount() != rows / 50)
                    fail("the search anywhere found " + std::to_string(form->model()->rowCount()));
                return t;
            };
            // The side that goes first changes every round.
            double a0 = 0, b0 = 0;
            if (round % 2) {
                b0 = form_search();
                a0 = reference_search();
            } else {
                a0 = reference_search();
                b0 = form_search();
            }
            f.add("search anywhere, form (s)", b0);
            f.add("search anywhere, bare client (s)", a0);
            f.add("search anywhere, ratio", b0 / a0);
            f.add("search anywhere, processor ratio", cpu_b / std::max(cpu_a, 1e-6));
            form.reset();

            // Quick view off: every row.
            write_setting(QStringLiteral("GRIDI"), key, 0);
            qint64 bare_codes = 0, form_codes = 0;
            double cpu_core = 0, cpu_form = 0;
            auto core_load = [&] {
                t0 = Clock::now();
                const double c0 = bench::process_seconds();
                const qint64 fetched = fetch_all(bare, order_sql, &bare_codes);
                const double t = seconds_since(t0);
                cpu_core = bench::process_seconds() - c0;
                if (fetched != rows) fail("the bare client fetched " + std::to_string(fetched));
                return t;
            };
            auto form_load = [&] {
                t0 = Clock::now();
                const double c0 = bench::process_seconds();
                form = shown_form(shown, t0);
                const double t = seconds_since(t0);
                cpu_form = bench::process_seconds() - c0;
                if (form->quick_view() || shown != rows) fail("the full load shows " + std::to_string(shown));
                form_codes = codes_held(*form);
                form.reset();
                return t;
            };
            double core_s = 0, form_s = 0;
            if (round % 2) {
                form_s = form_load();
                core_s = core_load();
            } else {
                core_s = core_load();
                form_s = form_load();
            }
            if (form_codes != bare_codes) fail("the full load holds other codes than the bare client fetched");
            f.add("full load, form (s)", form_s);
            f.add("full load, bare client (s)", core_s);
            f.add("full load, ratio", form_s / core_s);
            f.add("full load, processor ratio", cpu_form / std::max(cpu_core, 1e-6));
            std::printf("round %d: first screen %.3f, code %.3f, name %.3f, search %.3f/%.3f, full %.3f/%.3f\n",
                        round + 1, f.values["first screen, quick view (s)"].back(),
                        f.values["positioning on a code (s)"].back(), f.values["positioning on a name (s)"].back(), b0,
                        a0, form_s, core_s);
            std::fflush(stdout);
        }
        f.print();
        search_growth.add(rows, f.values["search anywhere, ratio"]);
        full_growth.add(rows, f.values["full load, ratio"]);
        search_cpu.add(rows, f.values["search anywhere, processor ratio"]);
        full_cpu.add(rows, f.values["full load, processor ratio"]);
    }
    std::printf("\n");
    search_growth.print(stdout);
    full_growth.print(stdout);
    search_cpu.print(stdout);
    full_cpu.print(stdout);
    const bool search_ok =
        bench::hold_goal(stdout, {"the search anywhere", "the same SELECT through the bare client", 1.50, {}},
                         search_growth.worst_median());
    const bool full_ok = bench::hold_goal(
        stdout,
        {"the full load", "the bare client's fetch of every row", 2.50,
         "the form keeps every row in a memory table under a grid; the fetch alone is the database layer's"},
        full_growth.worst_median());
    return search_ok && full_ok ? 0 : 1;
}
