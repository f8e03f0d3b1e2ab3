// Storing scanned documents: one-page documents of 50 KB through store_files_as_document
// against the bare work of the same rows (the document row and its page with the BLOB,
// two INSERTs prepared once and a commit per document, through core's executor), on one
// embedded database, the two sides taking turns in blocks (min / median / max of the ratio
// of each block); then the memory high-water mark and the time of the folder list over
// every stored document. Exits 1 when a goal is missed.
// Run by hand: build/scanning/scanning_store_bench [documents] [blocks]
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "scanning/links/document_links.h"
#include "scanning/links/document_lists.h"
#include "scanning/store/document_store.h"
#include "scanning/store/document_store_ddl.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRandomGenerator>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

long max_rss_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void fail(const char* what, const QString& why) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(why));
    std::exit(1);
}

double program_side(const QString& page, int folder, int count) {
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        QString error;
        if (zeter::scanning::store_files_as_document({page}, 0, {}, {}, folder, &error) <= 0)
            fail("store_files_as_document", error);
    }
    return seconds_since(t0);
}

// The same rows: the document with its page, one transaction each (negative
// identifiers, which the store never hands out), the two INSERTs prepared once through
// the executor's kept statements.
double bare_side(zeter::db::Connection& c, const QString& connection, const QByteArray& bytes, int& next_id, int folder,
                 int count) {
    using namespace zeter;
    const QString doc_sql = QStringLiteral(
        "insert into DOKUMENT (ID_DOK, CRTNA_KODA, ID_PAKETA, DATUM_URA, SHRANJEN, REVIZIJA, IME_PROGRAMA, ZAPOREDNA, "
        "UPORABNIK, POSTAJA, SIFRA_MAPA, STEVILO_STRANI) values (?, '', 0, ?, 0, 1, 'TQ', ?, 'ANA', 'BENCH', ?, 1)");
    const QString page_sql = QStringLiteral(
        "insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA, PREJETI_DOK_ID, ERACUN_TIP, "
        "PDF_STRANI) values (1, ?, 1, 'page.jpg', ?, 0, 0, 0)");
    db::Query doc, page;
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        const int id = next_id--;
        start_transaction(&c);
        SqlResult r;
        if (!execute_sql_params(doc, doc_sql, {{{}, id}, {{}, QDateTime::currentDateTime()}, {{}, id}, {{}, folder}},
                                connection, false, 0, &r) ||
            !execute_sql_params(page, page_sql, {{{}, id}, {{}, bytes}}, connection, false, 0, &r))
            fail("bare inserts", r.error);
        QString error;
        if (!commit_transaction(&c, false, &error)) fail("bare commit", error);
    }
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int documents = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int blocks = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    using namespace zeter;
    test::TempDatabase db(1);
    TDatoteke defs;
    test::CompanyDatabaseGuard company(db, defs);
    current_company().ime_programa = QStringLiteral("TQ");
    current_company().user = QStringLiteral("ANA");
    current_company().user_id = -1;
    QString error;
    if (!scanning::create_document_store({}, &error)) fail("store", error);
    db.exec(QStringLiteral("insert into SKEN_MAPA (SIFRA, NADMAPA, NAZIV) values (1, 0, 'Prejeti računi')"));

    // A page that does not compress: 50 KB of noise, like a JPEG.
    QByteArray bytes(50 * 1024, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& b : bytes) b = char(random.bounded(256));
    const QString page = db.folder() + QStringLiteral("/page.jpg");
    QFile f(page);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) fail("page", page);
    f.close();

    const long rss_start = max_rss_kib();
    double program = 0, bare = 0;
    std::vector<double> ratios;
    int bare_id = -1;  // below every identifier the store hands out
    const int per_block = std::max(1, documents / blocks);
    for (int b = 0; b < blocks; ++b) {
        double p = 0, q = 0;
        if (b % 2 == 0) {
            p = program_side(page, 1, per_block);
            q = bare_side(db.connection(), db.connection_name(), bytes, bare_id, 2, per_block);
        } else {
            q = bare_side(db.connection(), db.connection_name(), bytes, bare_id, 2, per_block);
            p = program_side(page, 1, per_block);
        }
        program += p;
        bare += q;
        ratios.push_back(p / q);
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = ratios.size() % 2 ? ratios[ratios.size() / 2]
                                            : (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]) / 2;
    const long rss_end = max_rss_kib();
    auto stored = db.query(QStringLiteral("select count(*) from DOKUMENT where SIFRA_MAPA=1"));
    const int program_rows = stored->field(0).as_integer();
    auto pages = db.query(QStringLiteral("select count(*) from DOKUMENT_VSEBINA V join DOKUMENT D on D.ID_DOK=V.ID_DOK "
                                         "where D.SIFRA_MAPA=1"));
    if (program_rows != per_block * blocks || pages->field(0).as_integer() != program_rows)
        fail("count", QStringLiteral("%1 documents stored").arg(program_rows));

    db::Query list;
    list.set_connection(&db.connection());
    const auto t0 = Clock::now();
    if (!scanning::query_folder_documents_all(list, {}, &error)) fail("folder list", error);
    list.fetch_all();
    const double listing = seconds_since(t0);

    std::printf("documents per side: %d in %d blocks\n", per_block * blocks, blocks);
    std::printf("store_files_as_document: %.2f s, bare prepared inserts: %.2f s; ratio of the blocks %.3f / %.3f / %.3f "
                "(min / median / max; goal: median at most 1.10)\n",
                program, bare, ratios.front(), median, ratios.back());
    std::printf("max RSS: %.1f MiB at start of storing, %.1f MiB at the end (goal under 150)\n", rss_start / 1024.0,
                rss_end / 1024.0);
    std::printf("query_folder_documents_all: %d rows in %.3f s (goal under 0.5)\n", list.record_count(), listing);
    bool ok = true;
    if (median > 1.10) ok = false, std::fprintf(stderr, "goal missed: the median ratio is above 1.10\n");
    if (rss_end >= 150 * 1024) ok = false, std::fprintf(stderr, "goal missed: memory\n");
    if (listing >= 0.5) ok = false, std::fprintf(stderr, "goal missed: the folder list\n");
    return ok ? 0 : 1;
}
