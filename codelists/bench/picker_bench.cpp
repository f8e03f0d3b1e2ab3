// The multi-record picker and the quick choice of a code edit against what they cannot
// do without through the bare Firebird client, on one embedded database, in paired rounds
// (each round times both sides back to back, the first changing every round, so a loaded
// machine shifts both), at a quarter, half and all of the rows:
// - load: choose_many_from_query over 100,000 rows (the window closed as soon as it
//   shows) against the bare client fetching the same statement into rows of its own;
// - mark: "Izberi vse" on the loaded picker with its selection text (every row marked);
// - quick: the edit's quick choice on 200,000 partners (one match) against its own
//   statement through the bare client, reading the first two rows (the same partner).
// Prints min / median / max of each side and of the paired ratio per size, how the two
// ratios grow over the sizes, and holds each against its goal (exit 1 on a miss): the
// load at most 2.75 times the bare client's (it keeps a memory table of the rows and a
// grid over them, which the bare side does not), the quick choice at most 1.25 times
// its statement bare.
// Run by hand: taskset -c 0,1 build/codelists/codelists_picker_bench [rounds]
// PICKER_BENCH_ROWS and PICKER_BENCH_PARTNERS make a smaller run.

#include "codelists/code_list_conditions.h"
#include "codelists/izbira_vec_zapisov.h"
#include "codelists/register_codelists.h"
#include "codelists/sifrant_edit_extensions.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "forms/lookup/vsif_edit.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace zeter;

int env_or(const char* name, int fallback) {
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

// Closes the picker as soon as it is shown (its modal loop then ends).
class CloseOnShow : public QObject {
public:
    CloseOnShow() { qApp->installEventFilter(this); }
    ~CloseOnShow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* w = qobject_cast<TfIzbiraVecZapisov*>(watched);
            if (w) {
                QPointer<QWidget> p(w);
                QTimer::singleShot(0, this, [p] {
                    if (p) p->close();
                });
            }
        }
        return false;
    }
};

struct Series {
    const char* name;
    std::vector<double> v;
    void print() const {
        const bench::RatioSpread s = bench::spread_of(v);
        std::printf("  %-28s min %9.4f  median %9.4f  max %9.4f\n", name, s.min, s.median, s.max);
    }
};

double seconds(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e9; }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// One article as the bare load keeps it.
struct Article {
    long long sifra = 0;
    std::string naziv, enota;
    double cena = 0;
    long long aktiven = 0;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int all_rows = env_or("PICKER_BENCH_ROWS", 100000);
    const int all_partners = env_or("PICKER_BENCH_PARTNERS", 200000);

    test::TempSettings settings;
    test::TempDatabase db;
    TDatoteke defs;
    defs.ime_programa = "TEST";
    test::CompanyDatabaseGuard company(db, defs);
    current_company().user_id = 1;
    db.exec(
        "CREATE TABLE ARTIKEL (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), ENOTA CHAR(3), "
        "CENA DOUBLE PRECISION, AKTIVEN SMALLINT)");
    db.exec("CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), DAVCNA VARCHAR(20))");
    // Articles and partners up to a size, after those of the smaller sizes.
    const auto add_rows = [&](int articles_from, int articles_to, int partners_from, int partners_to) {
        db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I <= %2) DO BEGIN "
                               "INSERT INTO ARTIKEL VALUES (:I, 'Artikel ' || :I, 'KOS', :I / 7.0, MOD(:I, 2)); "
                               "I = I + 1; END END")
                    .arg(articles_from)
                    .arg(articles_to));
        db.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = %1; BEGIN WHILE (I <= %2) DO BEGIN "
                               "INSERT INTO PARTNER VALUES (:I, 'Partner ' || :I, 'SI' || (10000000 + :I)); "
                               "I = I + 1; END END")
                    .arg(partners_from)
                    .arg(partners_to));
    };
    bench::BareDatabase bare(db.path().toStdString());

    register_codelists();
    if (!find_code_list("PARTNER")) code_list_registry().dodaj("PARTNER", {}, {}, "SIFRA", "NAZIV", u'I', 0, 0);
    Trec_sifrant* partner = find_code_list("PARTNER");
    if (!partner) fail("PARTNER is not a code list");

    const QString sql = QStringLiteral("SELECT SIFRA, NAZIV, ENOTA, CENA, AKTIVEN FROM ARTIKEL");
    TVSifEdit edit;
    edit.setIme_sifranta("PARTNER");
    auto* ext = static_cast<TSifrantEditExtensions*>(edit.extensions());
    if (!ext) fail("the code edit has no extension");
    CloseOnShow closer;
    bench::RatioGrowth load_growth("picker load / bare client", "rows");
    bench::RatioGrowth quick_growth("quick choice / bare client", "partners");
    int made_rows = 0, made_partners = 0;
    for (const int part : {4, 2, 1}) {
        const int rows = all_rows / part, partners = all_partners / part;
        add_rows(made_rows + 1, rows, made_partners + 1, partners);
        made_rows = rows;
        made_partners = partners;
        // One match, found only after the whole table is read.
        const QString typed = QStringLiteral("Partner %1").arg(partners - 1);
        const QString quick_sql = quick_choice_statement(
            partner->ime_sifra, "PARTNER", quick_choice_condition(*partner, typed.toUpper(), false), QString());

        Series core_load{"bare load (s)", {}}, picker_load{"picker load (s)", {}}, load_ratio{"load ratio", {}};
        Series mark{"Izberi vse + text (s)", {}};
        // Steps of the load (the fetch excluded), to see where it goes.
        Series step_load{"  NaloziData (s)", {}}, step_columns{"  NastaviStolpce (s)", {}},
            step_marks{"  NastaviIzbiro (s)", {}};
        Series quick_core{"quick statement bare (s)", {}}, quick{"quick choice (s)", {}},
            quick_ratio{"quick ratio", {}};
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer t;
            const auto run_bare_load = [&] {
                t.start();
                std::vector<Article> kept;
                bare.fetch(sql.toStdString(), {}, [&](const bench::BareRow& r) {
                    kept.push_back(
                        {r.integer(0), std::string(r.text(1)), std::string(r.text(2)), r.real(3), r.integer(4)});
                });
                core_load.v.push_back(seconds(t));
                if (int(kept.size()) != rows) fail("the bare load missed rows");
            };
            const auto run_picker_load = [&] {
                QString izbira;
                ChooseManyOptions o;
                o.Sql = sql;
                o.Polje = QStringLiteral("SIFRA");
                t.start();
                const ChooseManyResult r = choose_many_from_query(izbira, o);
                picker_load.v.push_back(seconds(t));
                if (!r.error.isEmpty()) fail(qPrintable(r.error));
            };
            if (round % 2 == 0) {
                run_bare_load();
                run_picker_load();
            } else {
                run_picker_load();
                run_bare_load();
            }
            load_ratio.v.push_back(picker_load.v.back() / core_load.v.back());
            {
                std::unique_ptr<db::Query> q;
                if (!odpri_q(sql, q, QString())) fail("odpri_q failed");
                TfIzbiraVecZapisov picker;
                picker.Polje = QStringLiteral("SIFRA");
                t.start();
                if (!picker.NaloziData(std::move(q))) fail(qPrintable(picker.error()));
                step_load.v.push_back(seconds(t));
                t.start();
                picker.NastaviStolpce();
                step_columns.v.push_back(seconds(t));
                t.start();
                picker.NastaviIzbiro(QString(), true);
                step_marks.v.push_back(seconds(t));
                t.start();
                picker.IzberiVse();
                mark.v.push_back(seconds(t));
                if (picker.stevilo_izbranih != rows || picker.fIzbira != QStringLiteral("1..%1").arg(rows))
                    fail("Izberi vse did not mark every row");
            }
            long long bare_found = 0;
            QString sifra = typed, sifra2;
            const auto run_bare_quick = [&] {
                t.start();
                int found = 0;
                bare.fetch(
                    quick_sql.toStdString(), {},
                    [&](const bench::BareRow& r) {
                        ++found;
                        bare_found = r.integer(0);
                    },
                    2);
                quick_core.v.push_back(seconds(t));
                if (found != 1) fail("the quick statement should find one partner");
            };
            const auto run_quick = [&] {
                t.start();
                const bool ok = ext->IzbiraVnosa2(sifra, sifra2, false);
                quick.v.push_back(seconds(t));
                if (!ok) fail("the quick choice took no partner");
            };
            if (round % 2 == 0) {
                run_bare_quick();
                run_quick();
            } else {
                run_quick();
                run_bare_quick();
            }
            if (sifra != QString::number(partners - 1) || bare_found != partners - 1)
                fail("the quick choice and its statement took other partners");
            quick_ratio.v.push_back(quick.v.back() / quick_core.v.back());
        }
        std::printf("%d rounds, %d rows, %d partners\n", rounds, rows, partners);
        for (const Series* s : {&core_load, &picker_load, &load_ratio, &step_load, &step_columns, &step_marks, &mark,
                                &quick_core, &quick, &quick_ratio})
            s->print();
        load_growth.add(rows, load_ratio.v);
        quick_growth.add(partners, quick_ratio.v);
    }
    load_growth.print(stdout);
    quick_growth.print(stdout);
    const bool load_ok = bench::hold_goal(
        stdout,
        {"the picker's load", "the bare client's fetch into rows of its own", 2.75,
         "the rows are copied into a memory table and a grid is laid over them; the fetch alone is the database "
         "layer's (within 1.10 of the bare client)"},
        load_growth.worst_median());
    const bool quick_ok = bench::hold_goal(
        stdout, {"the quick choice", "its statement through the bare client", 1.25, {}}, quick_growth.worst_median());
    return load_ok && quick_ok ? 0 : 1;
}
