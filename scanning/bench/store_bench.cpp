// Storing scanned documents: one-page documents of 50 KB through store_files_as_document
// against the bare work of the same rows with the same statements (the identifier from
// the generator, the document row and its page with the BLOB in one transaction, the log
// row in a transaction of its own, each prepared once, through the bare Firebird client),
// on one embedded database, the two sides taking turns in blocks (min / median / max of
// the ratio of each block); both sides must have written the same rows (counts and a
// checksum), at a quarter, half and all of the documents with how the ratio grows over
// them (the goal holds at every size). Then the memory high-water mark and the time of the folder list over every
// stored document. Exits 1 when a goal is missed.
// Run by hand: build/scanning/scanning_store_bench [documents] [blocks]
#include "benchsupport/firebird/bare_database.h"
#include "benchsupport/ratio_growth.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "scanning/links/document_links.h"
#include "scanning/links/document_lists.h"
#include "scanning/store/document_store.h"
#include "scanning/store/document_store_ddl.h"
#include "scanning/store/store_sql.h"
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

// The same work as the store's for a one-page document, with the same statement texts
// and values, through the bare Firebird client: the identifier read from the table's
// maximum and the generator, the document row and its page with the BLOB in one
// transaction, the log row in a transaction of its own (as the executor runs every log
// insert while an explicit transaction is open; here on a second attachment), the page
// read from its file; each statement prepared once.
struct BareSide {
    bench::BareDatabase data;
    bench::BareDatabase log;
    int order = 0;
};

const char* const kIdSql =
    "select (select max(ID_DOK) from DOKUMENT) as MAX_NUM, GEN_ID (GEN_DOKUMENT_ID_DOK, 1) as MAX_ID from RDB$DATABASE";
const char* const kDocSql =
    "insert into DOKUMENT (ID_DOK, CRTNA_KODA, ID_PAKETA, DATUM_URA, SHRANJEN, REVIZIJA, "
    "IME_PROGRAMA, ZAPOREDNA, UPORABNIK, POSTAJA, SIFRA_MAPA, STEVILO_STRANI) "
    "values (?, ?, 0, ?, 0, ?, ?, ?, ?, ?, ?, ?)";
const char* const kPageSql =
    "insert into DOKUMENT_VSEBINA (AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA, "
    "PREJETI_DOK_ID, ERACUN_TIP, PDF_STRANI) values (1, ?, ?, ?, ?, ?, ?, ?)";
const char* const kLogSql =
    "insert into SKEN_LOGDAT (IME_PROGRAMA, KDAJ, UPORABNIK, POSTAJA, SHRANJENO_DOK, "
    "SHRANJENO_STRANI, OPOMBA, OPRAVILO, PODOPRAVILO, ID_DOK, CRTNA_KODA, MAPA, OPIS2) "
    "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, null)";

std::string now_text() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
}

std::string win1250(const QString& text) {
    const QByteArray bytes = zeter::scanning::win1250_text(text).toLatin1();
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

double bare_side(BareSide& s, const QString& path, int folder, int count) {
    using namespace zeter;
    const std::string program = win1250(scanning::current_program_code());
    const std::string log_program =
        win1250((current_company().DatotekeImeProg.isEmpty() ? current_company().ime_programa
                                                             : current_company().DatotekeImeProg)
                    .left(10));
    const std::string code = win1250(QString().trimmed().toUpper());  // no barcode
    const std::string name = "page.jpg";
    const std::string note = "Vnos priloge-Datoteka: " + name;
    const std::string user = scanning::store_user().toStdString(), station = scanning::store_station().toStdString();
    const std::string in_folder = std::to_string(folder);
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) fail("bare page", path);
        const QByteArray bytes = f.readAll();
        s.data.begin();
        long long max = 0, next = 0;
        s.data.fetch(kIdSql, {}, [&](const bench::BareRow& r) {
            max = r.is_null(0) ? 0 : r.integer(0);
            next = r.integer(1);
        });
        // The store would set the generator back beyond ten ahead; here it never is.
        if (next < max + 1 || next > max + 11) fail("bare identifier", QStringLiteral("generator out of step"));
        const std::string id = std::to_string(next);
        ++s.order;
        s.data.execute(kDocSql,
                       {id, code, now_text(), "1", program, std::to_string(s.order), user, station, in_folder, "1"});
        s.data.execute(kPageSql,
                       {id, "1", name, std::string(bytes.constData(), std::size_t(bytes.size())), "0", "0", "0"});
        s.log.execute(kLogSql,
                      {log_program, now_text(), user, station, "0", "0", note, "001", "Debug2", id, code, "0"});
        s.data.commit();
    }
    return seconds_since(t0);
}

// What one side wrote, its identifiers, times and order numbers aside: the counts of its
// documents, pages and log rows, and a checksum over their other columns and the pages' bytes.
QString written_rows(zeter::test::TempDatabase& db, int folder) {
    const QString f = QString::number(folder);
    auto q = db.query(
        "select (select count(*) from DOKUMENT where SIFRA_MAPA=" + f + "), "
        "(select count(*) from DOKUMENT_VSEBINA V join DOKUMENT D on D.ID_DOK=V.ID_DOK where D.SIFRA_MAPA=" + f + "), "
        "(select count(*) from SKEN_LOGDAT L join DOKUMENT D on D.ID_DOK=L.ID_DOK where D.SIFRA_MAPA=" + f + "), "
        "(select sum(mod(hash(coalesce(CRTNA_KODA, '-') || '|' || ID_PAKETA || '|' || SHRANJEN || '|' || REVIZIJA || "
        "'|' || IME_PROGRAMA || '|' || UPORABNIK || '|' || POSTAJA || '|' || STEVILO_STRANI), 1000003)) "
        "from DOKUMENT where SIFRA_MAPA=" + f + "), "
        "(select sum(mod(hash(V.STRAN || '|' || V.NAZIV_DATOTEKE || '|' || V.PREJETI_DOK_ID || '|' || V.ERACUN_TIP || "
        "'|' || V.PDF_STRANI), 1000003) + mod(hash(V.VSEBINA), 1000003)) "
        "from DOKUMENT_VSEBINA V join DOKUMENT D on D.ID_DOK=V.ID_DOK where D.SIFRA_MAPA=" + f + "), "
        "(select sum(mod(hash(L.IME_PROGRAMA || '|' || L.UPORABNIK || '|' || L.POSTAJA || '|' || L.SHRANJENO_DOK || "
        "'|' || L.SHRANJENO_STRANI || '|' || L.OPOMBA || '|' || L.OPRAVILO || '|' || L.PODOPRAVILO || '|' || "
        "coalesce(L.CRTNA_KODA, '-') || '|' || L.MAPA || '|' || coalesce(L.OPIS2, '-')), 1000003)) "
        "from SKEN_LOGDAT L join DOKUMENT D on D.ID_DOK=L.ID_DOK where D.SIFRA_MAPA=" + f + ") "
        "from RDB$DATABASE");
    QStringList parts;
    for (int i = 0; i < 6; ++i) parts << q->field(i).as_string();
    return parts.join(u' ');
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
    const bench::BareDatabase::Options dialect_1{"SYSDBA", "WIN1250", 1};
    BareSide bare_side_queries{{db.path().toStdString(), dialect_1}, {db.path().toStdString(), dialect_1}};
    // A quarter, half and all of the documents, each size stored after the smaller ones.
    bench::RatioGrowth growth("store_files_as_document / the same statements through the bare client", "documents");
    int stored_per_side = 0;
    for (const int size : {documents / 4, documents / 2, documents}) {
        const int per_block = std::max(1, size / blocks);
        std::vector<double> size_ratios;
        for (int b = 0; b < blocks; ++b) {
            double p = 0, q = 0;
            if (b % 2 == 0) {
                p = program_side(page, 1, per_block);
                q = bare_side(bare_side_queries, page, 2, per_block);
            } else {
                q = bare_side(bare_side_queries, page, 2, per_block);
                p = program_side(page, 1, per_block);
            }
            program += p;
            bare += q;
            size_ratios.push_back(p / q);
        }
        stored_per_side += per_block * blocks;
        growth.add(per_block * blocks, size_ratios);
        ratios.insert(ratios.end(), size_ratios.begin(), size_ratios.end());
    }
    std::sort(ratios.begin(), ratios.end());
    const double median = growth.worst_median();
    const long rss_end = max_rss_kib();
    auto stored = db.query(QStringLiteral("select count(*) from DOKUMENT where SIFRA_MAPA=1"));
    const int program_rows = stored->field(0).as_integer();
    auto pages = db.query(QStringLiteral("select count(*) from DOKUMENT_VSEBINA V join DOKUMENT D on D.ID_DOK=V.ID_DOK "
                                         "where D.SIFRA_MAPA=1"));
    if (program_rows != stored_per_side || pages->field(0).as_integer() != program_rows)
        fail("count", QStringLiteral("%1 documents stored").arg(program_rows));
    // Both sides wrote the same rows.
    const QString program_written = written_rows(db, 1), bare_written = written_rows(db, 2);
    if (program_written != bare_written)
        fail("rows", "the store wrote " + program_written + ", the bare side " + bare_written);

    db::Query list;
    list.set_connection(&db.connection());
    const auto t0 = Clock::now();
    if (!scanning::query_folder_documents_all(list, {}, &error)) fail("folder list", error);
    list.fetch_all();
    const double listing = seconds_since(t0);

    growth.print(stdout);
    std::printf(
        "documents per side: %d, %d blocks a size; both sides wrote (documents, pages, log rows, checksums) %s\n",
        stored_per_side, blocks, qPrintable(program_written));
    std::printf(
        "store_files_as_document: %.2f s, bare statements: %.2f s; ratio of every block %.3f / %.3f (min / "
        "max), worst median over the sizes %.3f (goal: at most 1.10)\n",
        program, bare, ratios.front(), ratios.back(), median);
    std::printf("max RSS: %.1f MiB at start of storing, %.1f MiB at the end (goal under 150)\n", rss_start / 1024.0,
                rss_end / 1024.0);
    std::printf("query_folder_documents_all: %d rows in %.3f s (goal under 0.5)\n", list.record_count(), listing);
    bool ok = true;
    if (median > 1.10) ok = false, std::fprintf(stderr, "goal missed: the median ratio is above 1.10\n");
    if (rss_end >= 150 * 1024) ok = false, std::fprintf(stderr, "goal missed: memory\n");
    if (listing >= 0.5) ok = false, std::fprintf(stderr, "goal missed: the folder list\n");
    return ok ? 0 : 1;
}
