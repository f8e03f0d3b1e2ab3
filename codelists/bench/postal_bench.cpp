// The import of the post's list against the same upserts written by hand through the bare
// Firebird client: generated post offices (half of them already in the table), parsed
// once, written by import_post_offices against an UPDATE and, where it changed nothing, an
// INSERT through two prepared statements in one transaction, at 2,500, 5,000 and 10,000
// post offices. Paired rounds, each side first in every other round; after each side the
// table must hold every post office with the same names. Prints how the ratio grows
// over the sizes; goal: the median at most 1.50 at every size, else exit 1.
// Run by hand: taskset -c 0,1 build/codelists/codelists_postal_bench [rounds] [post offices]
#include "codelists/postal/postal_import.h"

#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace zeter;

QByteArray document(int count) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><POSTEVSE>";
    for (int i = 0; i < count; ++i)
        xml += QStringLiteral("<DataRow><PostaId>%1</PostaId><NazivPosteKratki>Posta %1</NazivPosteKratki>"
                              "<NazivPosteDolgi>Posta %1 dolgo ime</NazivPosteDolgi></DataRow>")
                   .arg(10000 + i)
                   .toLatin1();
    return xml + "</POSTEVSE>";
}

// Half of the codes in the table already.
void reset(test::TempDatabase& db, const std::vector<PostOffice>& rows) {
    db.exec("DELETE FROM MXS_POSTA");
    std::vector<PostOffice> half;
    for (std::size_t i = 0; i < rows.size(); i += 2) half.push_back(rows[i]);
    import_post_offices(half);
}

double by_hand(bench::BareDatabase& bare, const std::vector<PostOffice>& rows) {
    QElapsedTimer t;
    t.start();
    const std::string update = "UPDATE MXS_POSTA SET NAZIV = ?, VELIKI_UPORABNIKI = ? WHERE SIFRA = ?";
    const std::string insert =
        "INSERT INTO MXS_POSTA (SIFRA, NAZIV, VELIKI_UPORABNIKI, PROSTO_I1, PROSTO_I2, "
        "PROSTO_C1, PROSTO_C2) VALUES (?, ?, ?, 0, 0, '', '')";
    bare.begin();
    for (const PostOffice& p : rows) {
        // The post's texts are plain ASCII here, the same bytes in the table's character set.
        const std::string id = p.id.toStdString(), long_name = p.long_name.toStdString();
        const std::string name = p.long_name.size() <= 39 ? long_name : p.short_name.toStdString();
        if (bare.execute(update, {name, long_name, id}) == 0) bare.execute(insert, {id, name, long_name});
    }
    bare.commit();
    return t.nsecsElapsed() / 1e6;
}

double through_import(const std::vector<PostOffice>& rows) {
    QElapsedTimer t;
    t.start();
    const PostalImportResult r = import_post_offices(rows);
    if (!r.ok) std::fprintf(stderr, "import failed: %s\n", qPrintable(r.error));
    return t.nsecsElapsed() / 1e6;
}

// The table's post offices and the sum of their names' lengths.
std::pair<long long, long long> held(bench::BareDatabase& bare) {
    std::pair<long long, long long> seen;
    bare.fetch("SELECT COUNT(*), SUM(CHAR_LENGTH(TRIM(NAZIV)) + CHAR_LENGTH(TRIM(VELIKI_UPORABNIKI))) FROM MXS_POSTA",
               {}, [&](const bench::BareRow& r) {
                   seen = {r.integer(0), r.is_null(1) ? 0 : r.integer(1)};
               });
    return seen;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int largest = argc > 2 ? std::max(8, std::atoi(argv[2])) : 10000;
    test::TempSettings settings;
    test::TempDatabase db;
    TDatoteke defs;
    defs.ime_programa = "TEST";
    test::CompanyDatabaseGuard company(db, defs);
    db.exec("CREATE TABLE MXS_POSTA (SIFRA CHAR(10) NOT NULL PRIMARY KEY, NAZIV CHAR(40), VELIKI_UPORABNIKI "
            "CHAR(40), PROSTO_I1 INTEGER, PROSTO_I2 INTEGER, PROSTO_C1 VARCHAR(80), PROSTO_C2 VARCHAR(80))");
    bench::BareDatabase bare(db.path().toStdString());
    bench::RatioGrowth growth("post offices import / bare upserts", "offices");
    for (const int count : {largest / 4, largest / 2, largest}) {
        QBuffer buffer;
        buffer.setData(document(count));
        buffer.open(QIODevice::ReadOnly);
        std::vector<PostOffice> rows;
        QString error;
        if (!read_post_offices(&buffer, rows, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::vector<double> hand, import, ratio;
        for (int i = 0; i < rounds; ++i) {
            std::pair<long long, long long> by_hand_seen, by_import;
            const auto run_hand = [&] {
                reset(db, rows);
                hand.push_back(by_hand(bare, rows));
                by_hand_seen = held(bare);
            };
            const auto run_import = [&] {
                reset(db, rows);
                import.push_back(through_import(rows));
                by_import = held(bare);
            };
            if (i % 2 == 0) {
                run_hand();
                run_import();
            } else {
                run_import();
                run_hand();
            }
            if (by_hand_seen.first != count || by_hand_seen != by_import) {
                std::fprintf(stderr, "%d post offices: %lld written by hand, %lld imported, or their names differ\n",
                             count, by_hand_seen.first, by_import.first);
                return 1;
            }
            ratio.push_back(import.back() / hand.back());
        }
        growth.add(count, ratio);
        std::printf("%d post offices: by hand %.1f ms, import %.1f ms (medians)\n", count,
                    bench::spread_of(hand).median, bench::spread_of(import).median);
    }
    growth.print(stdout);
    return bench::hold_goal(stdout, {"the post offices import", "the same upserts through the bare client", 1.50, {}},
                            growth.worst_median())
               ? 0
               : 1;
}
