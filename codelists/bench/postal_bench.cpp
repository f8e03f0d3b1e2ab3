// The import of the post's list against the same upserts written by hand: 10,000
// generated post offices (half of them already in the table), parsed once, written by
// import_post_offices against an UPDATE and, where it found nothing, an INSERT through two
// kept (prepared) statements of the executor in one transaction. Paired rounds; prints
// min / median / max of each side and of the ratio.
// Run by hand: taskset -c 0,1 build/codelists/codelists_postal_bench [rounds]

#include "codelists/postal/postal_import.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace zeter;

constexpr int kRows = 10000;

QByteArray document() {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"windows-1250\"?><POSTEVSE>";
    for (int i = 0; i < kRows; ++i)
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

double by_hand(test::TempDatabase& db, const std::vector<PostOffice>& rows) {
    QElapsedTimer t;
    t.start();
    const QString c = db.connection_name();
    start_transaction(&db.connection());
    db::Query up, in;
    const QString update = "UPDATE MXS_POSTA SET NAZIV = ?, VELIKI_UPORABNIKI = ? WHERE SIFRA = ?";
    const QString insert = "INSERT INTO MXS_POSTA (SIFRA, NAZIV, VELIKI_UPORABNIKI, PROSTO_I1, PROSTO_I2, PROSTO_C1, "
                           "PROSTO_C2) VALUES (?, ?, ?, 0, 0, '', '')";
    for (const PostOffice& p : rows) {
        const QString name = p.long_name.size() <= 39 ? p.long_name : p.short_name;
        SqlResult r;
        execute_sql_params(up, update, {{{}, name}, {{}, p.long_name}, {{}, p.id}}, c, false, 0, &r);
        if (r.rows_affected == 0)
            execute_sql_params(in, insert, {{{}, p.id}, {{}, name}, {{}, p.long_name}}, c, false, 0, &r);
    }
    commit_transaction(&db.connection());
    return t.nsecsElapsed() / 1e6;
}

double through_import(const std::vector<PostOffice>& rows) {
    QElapsedTimer t;
    t.start();
    const PostalImportResult r = import_post_offices(rows);
    if (!r.ok) std::fprintf(stderr, "import failed: %s\n", qPrintable(r.error));
    return t.nsecsElapsed() / 1e6;
}

void print(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%-8s min %9.1f  median %9.1f  max %9.1f\n", what, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    test::TempSettings settings;
    test::TempDatabase db;
    TDatoteke defs;
    defs.ime_programa = "TEST";
    test::CompanyDatabaseGuard company(db, defs);
    db.exec("CREATE TABLE MXS_POSTA (SIFRA CHAR(10) NOT NULL PRIMARY KEY, NAZIV CHAR(40), VELIKI_UPORABNIKI "
            "CHAR(40), PROSTO_I1 INTEGER, PROSTO_I2 INTEGER, PROSTO_C1 VARCHAR(80), PROSTO_C2 VARCHAR(80))");
    QBuffer buffer;
    buffer.setData(document());
    buffer.open(QIODevice::ReadOnly);
    std::vector<PostOffice> rows;
    QString error;
    if (!read_post_offices(&buffer, rows, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    std::vector<double> hand, import, ratio;
    for (int i = 0; i < rounds; ++i) {
        reset(db, rows);
        hand.push_back(by_hand(db, rows));
        reset(db, rows);
        import.push_back(through_import(rows));
        ratio.push_back(import.back() / hand.back());
    }
    print("by hand", hand);
    print("import", import);
    print("ratio", ratio);
    return 0;
}
