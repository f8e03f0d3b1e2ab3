// The import's pages stored off the UI thread: the same rows, order numbers and activity
// log rows as when they are stored on the UI thread (inside a caller's transaction, which
// keeps them there), and a UI thread that handles its events while a page's unit of work
// is still open on the store thread.

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/sql/explicit_transactions.h"
#include "scanning/import/scan_import.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/store/document_store.h"
#include "scanning/tests/store_fixture.h"
#include "scanning/tests/test_pages.h"
#include "testsupport/temp_settings.h"

#include <QCryptographicHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace zeter::scanning {
namespace {

using test::x_code;

// A page at 300 dpi (A6) with a few words and, when given, a Code 128 label.
QImage word_page(int n, const QString& code = {}) {
    QImage image = test::blank_page(1240, 1748);
    QPainter p(&image);
    p.setPen(Qt::black);
    p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
    p.drawText(150, 250, QStringLiteral("Stran %1 račun").arg(n));
    p.end();
    if (!code.isEmpty()) test::draw_code128(image, code, QRect(150, 1100, 800, 180));
    return image;
}


// Everything an import writes, without the times and the numbers the database's own
// generators give the page rows; and the shared state it leaves.
struct Outcome {
    int result = 0;
    QStringList documents, pages, log;
    int order = 0, page_count = 0, last_id = 0;
    QStringList messages;
};

QStringList rows(test::StoreDatabase& s, const QString& sql) {
    QStringList out;
    auto q = s.db().query(sql);
    for (q->first(); !q->eof(); q->next()) {
        QStringList values;
        for (int i = 0; i < int(q->field_defs().size()); ++i) {
            const QVariant v = q->field(i).value();
            values << (v.typeId() == QMetaType::QByteArray
                           ? QString::fromLatin1(QCryptographicHash::hash(v.toByteArray(), QCryptographicHash::Md5).toHex())
                           : v.toString().trimmed());
        }
        out << values.join(u'|');
    }
    return out;
}

Outcome outcome(test::StoreDatabase& s, int result) {
    Outcome o;
    o.result = result;
    o.documents = rows(s, "select ID_DOK, CRTNA_KODA, REVIZIJA, STEVILO_STRANI, ZAPOREDNA, IME_PROGRAMA, UPORABNIK, "
                          "POSTAJA, TMP_FLAG from DOKUMENT order by ID_DOK");
    o.pages = rows(s, "select ID_DOK, STRAN, NAZIV_DATOTEKE, PDF_STRANI, OCRTEKST, VSEBINA "
                      "from DOKUMENT_VSEBINA order by ID_DOK, STRAN");
    o.log = rows(s, "select IME_PROGRAMA, UPORABNIK, POSTAJA, SHRANJENO_DOK, SHRANJENO_STRANI, OPOMBA, OPRAVILO, "
                    "ID_DOK, CRTNA_KODA, MAPA from SKEN_LOGDAT order by ID_DOK, OPOMBA");
    o.order = running_order_counter();
    o.page_count = last_document_page_count();
    o.last_id = last_document_id();
    o.messages = s.ui().take_message_texts();
    return o;
}

void forget_everything(test::StoreDatabase& s) {
    s.exec("delete from SKEN_LOGDAT");
    s.exec("delete from DOKUMENT_VSEBINA");
    s.exec("delete from DOKUMENT");
    s.exec("SET GENERATOR GEN_DOKUMENT_ID_DOK TO 0");
    set_running_order_counter(0);
    set_last_document_page_count(0);
    set_last_document_id(0);
}

class PageStoreThreadTest : public ::testing::Test {
protected:
    PageStoreThreadTest() { previous_ = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER)); }
    ~PageStoreThreadTest() override { set_ocr_worker_program(previous_); }
    zeter::test::TempSettings temp_settings;
    test::StoreDatabase s;
    QString previous_;
};

TEST_F(PageStoreThreadTest, TheStoreThreadWritesWhatTheUiThreadWrites) {
    const QString code = x_code("204060");
    struct Case {
        const char* name;
        bool ocr;
        bool append;
        int pages;
        int code_page;  // 0: none
        bool refuse_second;  // the database refuses the second page
        int documents;
        int stored_pages;
    } cases[] = {
        {"a code page starts the second document", true, true, 4, 3, false, 2, 4},
        {"every page a document of its own", false, false, 3, 0, false, 3, 3},
        {"a refused page is told and the others stay", false, false, 3, 0, true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.refuse_second) {
            s.exec("CREATE EXCEPTION STRAN_ZAVRNJENA 'stran zavrnjena'");
            s.exec("CREATE TRIGGER ZAVRNI_STRAN FOR DOKUMENT_VSEBINA ACTIVE BEFORE INSERT POSITION 1 AS "
                   "BEGIN IF (NEW.NAZIV_DATOTEKE CONTAINING 'uvoz001') THEN EXCEPTION STRAN_ZAVRNJENA; END");
        }
        std::vector<QImage> images;
        for (int i = 1; i <= c.pages; ++i) images.push_back(word_page(i, i == c.code_page ? code : QString()));
        const QString file = s.folder() + "/uvoz.tif";
        ASSERT_TRUE(test::write_gray_tiff(file, images));
        TSkenerNastavitve settings;
        settings.DelajOCR = c.ocr;
        settings.SkenBrezKode = false;
        settings.SteviloOCRProcesorjev = 2;
        settings.SkenFinalDpi = 300;
        settings.Vrsta = 3;
        auto import = [&] { return import_scanner_pages(settings, file, 0, c.append, true, 0, false, "T7", true); };

        // On the UI thread: a caller's open transaction keeps the pages in it.
        forget_everything(s);
        start_transaction(main_connection());
        const int on_ui = import();
        ASSERT_TRUE(commit_transaction(main_connection()));
        const Outcome ui = outcome(s, on_ui);

        forget_everything(s);
        const Outcome thread = outcome(s, import());

        EXPECT_GT(ui.result, 0) << ui.messages.join(" | ").toStdString();
        EXPECT_EQ(thread.result, ui.result);
        EXPECT_EQ(thread.documents, ui.documents);
        EXPECT_EQ(thread.pages, ui.pages);
        EXPECT_EQ(thread.log, ui.log);
        EXPECT_EQ(thread.order, ui.order);
        EXPECT_EQ(thread.page_count, ui.page_count);
        EXPECT_EQ(thread.last_id, ui.last_id);
        // The messages name the run's own folder.
        const QRegularExpression run_folder(QStringLiteral("MerkoSKEN-[^/]*/"));
        EXPECT_EQ(QStringList(thread.messages).replaceInStrings(run_folder, "RUN/"),
                  QStringList(ui.messages).replaceInStrings(run_folder, "RUN/"));
        EXPECT_EQ(thread.messages.size(), c.refuse_second ? 1 : 0) << thread.messages.join(" | ").toStdString();
        if (c.refuse_second) {
            EXPECT_TRUE(thread.messages.value(0).contains("Napaka pri zapisovanju skena"));
            EXPECT_TRUE(thread.messages.value(0).contains("stran zavrnjena"));
            s.exec("DROP TRIGGER ZAVRNI_STRAN");
            s.exec("DROP EXCEPTION STRAN_ZAVRNJENA");
        }
        // What both wrote: the documents numbered in order, one log row for each.
        ASSERT_EQ(thread.documents.size(), std::size_t(c.documents)) << thread.documents.join("\n").toStdString();
        EXPECT_EQ(thread.pages.size(), std::size_t(c.stored_pages));
        ASSERT_EQ(thread.log.size(), std::size_t(c.documents));
        for (int d = 0; d < c.documents; ++d) {
            EXPECT_EQ(thread.documents[d].section(u'|', 4, 4), QString::number(d + 1));
            EXPECT_TRUE(thread.log[d].contains("Vnos priloge-Skeniranje: ")) << thread.log[d].toStdString();
        }
        EXPECT_EQ(thread.order, c.documents);
        if (c.code_page > 0) {
            EXPECT_EQ(thread.documents.back().section(u'|', 1, 1), code);
        }
    }
}

TEST_F(PageStoreThreadTest, TheUiThreadHandlesEventsWhileAPageIsBeingStored) {
    // Document 1 holds one page; the import appends a second one.
    const QString first = s.write_file("prva.tif", {});
    ASSERT_TRUE(test::write_gray_tiff(first, {word_page(1)}));
    TSkenerNastavitve settings;
    settings.DelajOCR = false;
    const int id = import_scanner_pages(settings, first, 0, false, false, 0, false, {}, true);
    ASSERT_EQ(id, 1) << s.ui().take_message_texts().join(" | ").toStdString();
    const QString second = s.folder() + "/druga.tif";
    ASSERT_TRUE(test::write_gray_tiff(second, {word_page(2)}));

    // Another attachment holds document 1's row: the store's page count update waits for
    // it inside the page's transaction until the UI thread's timer lets it go.
    std::unique_ptr<db::Connection> holder = s.db().open_second(QStringLiteral("DRZI_DOKUMENT"));
    holder->begin_explicit();
    {
        db::Query hold;
        hold.set_connection(holder.get());
        hold.set_sql(QStringLiteral("update DOKUMENT set RAZPOREJEN = RAZPOREJEN where ID_DOK = 1"));
        hold.exec_sql(false);
    }
    std::mutex lock;
    std::condition_variable released_cv;
    bool released = false;
    auto release = [&] {
        std::lock_guard guard(lock);
        if (released) return;
        holder->end_explicit(false);
        released = true;
        released_cv.notify_all();
    };
    // Should the UI thread never get to its events, the wait ends here, and the test fails.
    std::thread watchdog([&] {
        std::unique_lock guard(lock);
        if (!released_cv.wait_for(guard, std::chrono::milliseconds(3 * test::kWait), [&] { return released; })) {
            holder->end_explicit(false);
            released = true;
        }
    });

    bool seen_waiting = false;
    int pages_while_waiting = -1;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const QVariant waiting = s.scalar(QStringLiteral(
            "select count(*) from MON$STATEMENTS where MON$STATE = 1 and "
            "MON$SQL_TEXT starting with 'update DOKUMENT set STEVILO_STRANI'"));
        if (waiting.toInt() < 1) return;
        seen_waiting = true;
        pages_while_waiting = s.count("DOKUMENT_VSEBINA", "ID_DOK = 1");
        poll.stop();
        release();
    });
    poll.start();
    const int appended = import_scanner_pages(settings, second, id, true, true, 0, false, {}, true);
    poll.stop();
    release();
    watchdog.join();

    EXPECT_TRUE(seen_waiting);
    EXPECT_EQ(pages_while_waiting, 1);  // the page's unit of work was still open
    EXPECT_EQ(appended, id) << s.ui().take_message_texts().join(" | ").toStdString();
    EXPECT_EQ(s.count("DOKUMENT_VSEBINA", "ID_DOK = 1"), 2);
    EXPECT_EQ(s.scalar("select STEVILO_STRANI from DOKUMENT where ID_DOK = 1").toInt(), 2);
}

}  // namespace
}  // namespace zeter::scanning
