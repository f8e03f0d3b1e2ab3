// The report text stream, compared with golden files: page header, title, column
// headings, group headings and totals, record separators, page breaks and the end of
// the stream; and the stream file's life.

#include "report_fixture.h"

#include "core/state/company_state.h"
#include "core/system/system_error_text.h"
#include "printing/report/report_text.h"
#include "testsupport/temp_tmpdir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace zeter {
namespace {

struct Sale {
    QString town;
    QString name;
    int pieces;
    double amount;
};

const std::vector<Sale> kSales = {
    {"Maribor", "Kovina d.o.o.", 3, 1250.5},
    {"Maribor", "Les s.p.", 2, 99.99},
    {"Ljubljana", "Papir d.d.", 7, 10000},
};

// Town groups the listing; name, pieces (summed) and amount (summed) are listed.
void list_sales(PrintReport& r, bool page_per_group) {
    QString town, name;
    int pieces = 0;
    double amount = 0;
    ASSERT_TRUE(r.AddTextColumn(1, "Kraj", 15, &town, 1, nullptr, {}));
    ASSERT_TRUE(r.AddTextColumn(1, "Naziv", 20, &name, 0, nullptr, {}, "L"));
    ASSERT_TRUE(r.AddIntegerColumn(1, "Kos", 5, &pieces, -1, nullptr, {}, "L"));
    ASSERT_TRUE(r.AddNumberColumn(1, "Znesek", 12, 2, &amount, true, nullptr, {}, 0, "L"));
    r.fields().record_separator = 2;
    r.fields().page_per_group = page_per_group;
    for (const Sale& s : kSales) {
        town = s.town;
        name = s.name;
        pieces = s.pieces;
        amount = s.amount;
        r.PrintGroupHeader1(s.town);
        r.PrintRecord();
    }
    r.EndListing();
    r.Finish();
}

TEST(ReportStream, ListingWithGroupsAndTotalsMatchesItsGoldenFile) {
    test::ReportFixture f;
    auto r = f.text_report("Prodaja po krajih");
    ASSERT_TRUE(r);
    list_sales(*r, false);
    ASSERT_EQ(f.handed.calls, 1);
    const QString text = test::without_today(f.handed.text);
    EXPECT_EQ(text, test::golden("listing.txt", text));
    // The parts named for this format, independently of the golden file.
    EXPECT_TRUE(text.startsWith("#$vp_0#$vp_eDemo d.o.o.\r\nDatum: <DATUM>" + QString(50, ' ') + "Stran: 1\r\n" +
                                QString(67, ' ') + "#$vp_5(ZETER-M12)#$vp_0\r\n#$vp24" +
                                QString("Prodaja po krajih").leftJustified(68) + "\r\n"));
    EXPECT_TRUE(text.contains("Naziv                |  Kos |      Znesek\r\n"));
    EXPECT_TRUE(text.contains("Kovina d.o.o.        |    3 |    1.250,50\r\n" + QString(41, '-') + "\r\nLes s.p."));
    EXPECT_TRUE(text.contains("SKUPAJ Maribor" + QString(41 - 14, '-') + "\r\n"));
    EXPECT_TRUE(text.contains("SKUPAJ " + QString(41 - 7, '-') + "\r\n"));
    EXPECT_TRUE(text.contains("    5      1.350,49"));  // Maribor: 3 + 2 pieces, 1250.50 + 99.99
    EXPECT_TRUE(text.contains("   12     11.350,49"));  // grand totals
    EXPECT_TRUE(text.endsWith("#$vp_0\f"));
    EXPECT_EQ(text.count('\f'), 1);
}

TEST(ReportStream, PagePerGroupStartsEveryLaterGroupOnANewPage) {
    test::ReportFixture f;
    auto r = f.text_report("Prodaja po krajih");
    ASSERT_TRUE(r);
    list_sales(*r, true);
    const QString text = test::without_today(f.handed.text);
    EXPECT_EQ(text, test::golden("page_per_group.txt", text));
    // Maribor's totals, then a form feed and page 2 with Ljubljana; the closing totals
    // of the listing break no page.
    const qsizetype maribor_totals = text.indexOf("SKUPAJ Maribor");
    const qsizetype page2 = text.indexOf("\f#$vp_0#$vp_eDemo d.o.o.");
    ASSERT_GT(maribor_totals, 0);
    ASSERT_GT(page2, maribor_totals);
    EXPECT_TRUE(text.indexOf("Stran: 2") > page2);
    EXPECT_GT(text.indexOf("Ljubljana", page2), page2);
    EXPECT_EQ(text.count('\f'), 2);  // the page break and the end of the stream
}

TEST(ReportStream, APageBreaksAfterSixtyTwoLines) {
    test::ReportFixture f;
    auto r = f.text_report("Dolg seznam");
    ASSERT_TRUE(r);
    int n = 0;
    ASSERT_TRUE(r->AddIntegerColumn(1, "Zap.", 6, &n, 0, nullptr, {}));
    for (n = 1; n <= 70; ++n) r->PrintRecord();
    r->EndListing();
    r->Finish();
    const QString text = test::without_today(f.handed.text);
    EXPECT_EQ(text, test::golden("page_break.txt", text));
    const QStringList pages = text.split('\f');
    ASSERT_EQ(pages.size(), 3);  // two pages and the empty rest after the final form feed
    EXPECT_EQ(pages[0].count("\r\n"), 62);
    EXPECT_TRUE(pages[1].contains("Stran: 2"));
    EXPECT_TRUE(pages[1].endsWith("#$vp_0"));
}

TEST(ReportStream, QuotedSemicolonTextFileHasNoHeaderTotalsOrPageBreaks) {
    test::ReportFixture f;
    auto r = f.text_report("Izvoz");
    ASSERT_TRUE(r);
    r->output().printer_type = 8;
    r->ApplyOutputKind();
    QString code = "AB";
    int count = 5;
    ASSERT_TRUE(r->AddTextColumn(1, "Koda", 10, &code, 0, nullptr, {}));
    ASSERT_TRUE(r->AddIntegerColumn(1, "Kos", 4, &count, -1, nullptr, {}));
    r->PrintRecord();
    r->EndListing();
    r->Finish();
    EXPECT_EQ(f.handed.text, test::golden("csv_type8.txt", f.handed.text));
    EXPECT_EQ(f.handed.text, "\"AB\";5;\r\n");
}

TEST(ReportStream, LinesBreaksInTextsNeverSplitAStreamLineAndCodesPassUnchanged) {
    test::ReportFixture f;
    auto r = f.text_report("Naslov\r\nz prelomom");
    ASSERT_TRUE(r);
    QString text = "ena\r\ndve\nxx#$vp_eyy";
    ASSERT_TRUE(r->AddTextColumn(1, "Besedilo", 30, &text, 0, nullptr, {}));
    r->PrintRecord();
    r->PrintLeftLine("levo\rdesno");
    r->Finish();
    const QString out = f.handed.text;
    EXPECT_TRUE(out.contains("#$vp24Naslov  z prelomom"));
    EXPECT_TRUE(out.contains("ena  dve xx#$vp_eyy"));
    EXPECT_TRUE(out.contains("levo desno\r\n"));
    // Every CR in the stream ends a line.
    EXPECT_EQ(out.count('\r'), out.count("\r\n"));
}

TEST(ReportStream, TheStreamFileGoesWithItsLastHolder) {
    QString abandoned;
    {
        test::ReportFixture f;
        {
            auto r = f.text_report();
            ASSERT_TRUE(r);
            abandoned = r->output().stream->file_name();
            r->PrintLeftLine("nikoli dokončano");
            ASSERT_TRUE(QFile::exists(abandoned));
            EXPECT_TRUE(QFileInfo(abandoned).fileName().startsWith("MQ_"));
        }
        EXPECT_FALSE(QFile::exists(abandoned));

        auto r = f.text_report();
        ASSERT_TRUE(r);
        r->PrintLeftLine("vrstica");
        r->Finish();
        // The back-end keeps the finished stream after the report let go of it.
        ASSERT_FALSE(f.handed.file_name.isEmpty());
        EXPECT_TRUE(QFile::exists(f.handed.file_name));
        r.reset();
        EXPECT_TRUE(QFile::exists(f.handed.file_name));
        f.handed.stream.reset();
        EXPECT_FALSE(QFile::exists(f.handed.file_name));
    }
    // A report dropped by an exception half-way leaves nothing either.
    QString thrown;
    try {
        test::ReportFixture f;
        auto r = f.text_report();
        ASSERT_TRUE(r);
        thrown = r->output().stream->file_name();
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    ASSERT_FALSE(thrown.isEmpty());
    EXPECT_FALSE(QFile::exists(thrown));
}

// A name another user took first in the temporary folder does not stop a report; a
// temporary folder where nothing can be made does, and the message says why.
TEST(ReportStream, AnUnusableTemporaryFolderIsNamedAndInitAnswersFalse) {
    test::ReportFixture f;
    {
        zeter::test::TempTmpdir tmp;
        ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", tmp.path() + QString("/zeter-%1").arg(::getuid())));
        PrintReport r;
        EXPECT_TRUE(r.Init(0, false, "Seznam", {}, 1, 0, 12, false));
        r.Discard();
    }
    f.ui->clear_messages();
    QString folder;
    bool started = true;
    PrintReport r;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    {
        zeter::test::TempTmpdir tmp;
        folder = tmp.path() + "/datoteka";
        QFile file(folder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("TMPDIR", QFile::encodeName(folder));
        started = r.Init(0, false, "Seznam", {}, 1, 0, 12, false);
    }
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_FALSE(started);
    ASSERT_EQ(f.ui->messages().size(), 1u);
    const QString said = test::unwrapped(f.ui->messages()[0].text);
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(folder))) << said.toStdString();
    EXPECT_TRUE(said.contains(system_error_text(ENOTDIR))) << said.toStdString();
    // Nothing of the report runs afterwards.
    r.PrintLeftLine("x");
    r.EndListing();
    r.Finish();
    EXPECT_EQ(f.handed.calls, 0);
}

// Finish answers whether the output was made: the back-end's answer, nothing after a
// Discard, an empty grid preview or a second Finish.
TEST(ReportStream, FinishAnswersWhetherTheOutputWasMade) {
    test::ReportFixture f;
    const struct {
        const char* what;
        bool back_end_fails, discard, twice;
        bool made;
    } cases[] = {
        {"made", false, false, false, true},
        {"the back-end failed", true, false, false, false},
        {"discarded", false, true, false, false},
        {"a second Finish", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.handed.fail = c.back_end_fails;
        auto r = f.text_report();
        ASSERT_TRUE(r);
        r->PrintLeftLine("x");
        if (c.discard) r->Discard();
        r->EndListing();
        const bool first = r->Finish();
        EXPECT_EQ(c.twice ? r->Finish() : first, c.made);
        if (c.twice) {
            EXPECT_TRUE(first);
        }
    }
    f.handed.fail = false;
    PrintReport empty;
    ASSERT_TRUE(empty.Init(-100, false, "Prazno", {}, 1, 0, 12, false));
    EXPECT_FALSE(empty.Finish());
    // A real back-end that cannot print: no graphic writer installed.
    const GraphicBackEnd previous = set_graphic_back_end(nullptr);
    auto r = f.text_report();
    r->SetOutputPrinter(false, 0);
    r->PrintLeftLine("x");
    EXPECT_FALSE(r->Finish());
    set_graphic_back_end(previous);
}

TEST(ReportStream, WithoutAGraphicWriterTheOutputSaysItIsNotAvailable) {
    test::ReportFixture f;
    const GraphicBackEnd previous = set_graphic_back_end(nullptr);
    auto r = f.text_report();
    ASSERT_TRUE(r);
    r->SetOutputPrinter(false, 0);
    r->PrintLeftLine("x");
    r->Finish();
    set_graphic_back_end(previous);
    EXPECT_EQ(f.boxes_with(QString::fromUtf8("ni na voljo")), 1);
    EXPECT_EQ(f.handed.calls, 0);
}

}  // namespace
}  // namespace zeter
