// The help and formula window: the line parser, the rows it makes, copying a cell,
// finding, the SQL error report's window, and printing to a PDF file read back with
// pdftotext.
#include "sifrant_fixture.h"

#include "codelists/help/vf_help.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "paramdialog/testing/ekran_script.h"
#include "core/sql/sql_error_report.h"
#include "forms/binding/dataset_table_model.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace zeter::test {
namespace {

// A row holds the code as displayed, the text and the bare code. The displayed code is cut to ten
// characters, so #12345678901234 shows as #123456789 while the third field keeps it whole. The
// third field also ends before a dot or dash: #N1.5 gives #N1. Small letters do not belong to a
// code, so #d12 leaves just # and the rest becomes text.
TEST(HelpLine, Parser) {
    struct Case {
        const char* line;
        std::optional<HelpRow> row;
    };
    // nullopt means that the line makes no row at all, unlike the empty line, which makes an empty
    // one. A line without # gets four blanks as its code and keeps its own indentation.
    const std::vector<Case> cases = {
        {"#D12 - Datum dokumenta", HelpRow{"#D12", "Datum dokumenta", "#D12"}},
        {"#D12-Datum", HelpRow{"#D12-D", "atum", "#D12"}},
        {"#", std::nullopt},
        {"#12,5", std::nullopt},
        {"#12,5   ", std::nullopt},
        {"#N1.5 Znesek", HelpRow{"#N1.5", "Znesek", "#N1"}},
        {"#12345678901234 Dolga koda", HelpRow{"#123456789", "Dolga koda", "#12345678901234"}},
        {"#d12 mala", HelpRow{"#", "d12 mala", "#"}},
        {"Navadna vrstica", HelpRow{"    ", "Navadna vrstica", ""}},
        {"  zamaknjena", HelpRow{"    ", "  zamaknjena", ""}},
        {"", HelpRow{}},
    };
    for (const Case& c : cases) EXPECT_EQ(help_line_row(QString::fromUtf8(c.line)), c.row) << c.line;
}

TEST(HelpWindow, RowsTextCopyAndFind) {
    Tvf_help w;
    // Six lines give four rows, so row numbers run behind line numbers: the #D12 line is row 2 and
    // the last line is row 3.
    w.dodaj_vrstice({"Naslov", "", "#D12 - Datum dokumenta", "#", "#12,5", "Še ena vrstica: čšž ČŠŽ"});
    ASSERT_EQ(w.mem().record_count(), 4);  // "#" and "#12,5" make no row
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTableView* g = w.grid_dat;
    EXPECT_EQ(g->model()->index(0, 0).data().toString(), "    ");
    EXPECT_EQ(g->model()->index(1, 1).data().toString(), "");
    EXPECT_EQ(g->model()->index(2, 0).data().toString(), "#D12");
    // The third column holds the bare code, which the user does not see.
    EXPECT_TRUE(g->isColumnHidden(2));
    // isVisible() is false for every child of a window not yet shown, so this and the next check
    // mean something only after show().
    EXPECT_FALSE(w.prenesi->isVisible());
    EXPECT_FALSE(w.dokument->isVisible());
    // The printed text keeps every line, also those without a row.
    EXPECT_EQ(w.re->toPlainText().split('\n').size(), 6);
    EXPECT_TRUE(w.re->toPlainText().contains("#12,5"));
    // Find: the next row that holds the text; the rows stay.
    w.find_edit->setText("vrstica");
    // Row 3 is the only one with this word. The row count checked next shows that finding moves
    // the current cell and does not filter.
    ASSERT_TRUE(w.najdi_naprej());
    EXPECT_EQ(g->currentIndex().row(), 3);
    EXPECT_EQ(g->model()->rowCount(), 4);
    w.find_edit->setText("ni nikjer");
    EXPECT_FALSE(w.najdi_naprej());
    // Ctrl+C copies the focused cell.
    g->setCurrentIndex(g->model()->index(2, 1));
    g->setFocus();
    // Emptied first, so the text found afterwards can only come from this key press.
    QApplication::clipboard()->clear();
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Datum dokumenta");
    w.find_edit->clear();
    g->scrollTo(g->model()->index(0, 0));
    // Lets the cleared box and the scrolled grid repaint before the picture is taken.
    QCoreApplication::processEvents();
    screenshot(&w, "help_window.png");
}

TEST(HelpWindow, TenThousandLines) {
    Tvf_help w;
    QStringList lines;
    for (int i = 0; i < 10000; ++i) lines << QString("#K%1 - postavka %1").arg(i);
    w.dodaj_vrstice(lines);
    EXPECT_EQ(w.mem().record_count(), 10000);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The grid's model must offer all the rows as soon as the window is up, without scrolling to
    // load more.
    EXPECT_EQ(w.grid_dat->model()->rowCount(), 10000);
}

TEST(HelpWindow, PrintsToPdfWithSlovenianLetters) {
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty())
        << "pdftotext is not installed (scripts/bootstrap)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Tvf_help w;
    // velikost is called ahead of each block of lines, so the printed document is built from two
    // blocks added under different settings.
    w.velikost(12, 1);
    w.dodaj_vrstice({"NAVODILA ZA UPORABO"});
    w.velikost(10, 0);
    w.dodaj_vrstice({"Čebelji šopek žoge: ČŠŽ čšž đ", "#D12 - Datum dokumenta"});
    const QString pdf = dir.filePath("navodila.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    w.print_to(printer);
    // The test sets no document name, so this one comes from print_to.
    EXPECT_EQ(printer.docName(), "Navodila");
    QProcess p;
    // The final "-" sends the text to standard output, and the UTF-8 option matches the decoding
    // below; with another encoding the Slovenian letters would not compare equal.
    p.start("pdftotext", {"-enc", "UTF-8", pdf, "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("NAVODILA ZA UPORABO")) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Čebelji šopek žoge: ČŠŽ čšž"))) << text.toStdString();
    EXPECT_TRUE(text.contains("#D12 - Datum dokumenta")) << text.toStdString();
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the tests that need the fixture get a
// suite name apart from HelpWindow.
class HelpWindowReport : public SifrantFixture {};

// The SQL error report of a long statement opens the help window (registered with the
// code lists); Esc closes it.
TEST_F(HelpWindowReport, SqlErrorReportShowsTheWindow) {
    QString caption;
    int rows = -1;
    // show_sql_error blocks while its window is open, so the inspection is queued before the call
    // and runs from the window's event loop.
    QTimer::singleShot(0, [&] {
        // The test is given no pointer to the window and has to look for it among the
        // application's top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<Tvf_help*>(w); h && h->isVisible()) {
                caption = h->windowTitle();
                rows = h->grid_dat->model()->rowCount();
                // Besides testing the key, this ends the wait in show_sql_error; caption and rows
                // were read before it.
                QTest::keyClick(h->grid_dat, Qt::Key_Escape);
            }
    });
    show_sql_error(QStringLiteral("Napaka pri branju"), "select " + QString(1200, 'x') + " from t",
                   QStringLiteral("Column unknown X"), QString());
    EXPECT_EQ(caption, "Napaka pri branju");
    EXPECT_GT(rows, 2);
}

// A text output: the report's one column, its caption and every printed row.
class TextColumnReport : public PForm {
public:
    // The results go to variables of the test through references, because the factory gives the
    // report object away and the test cannot ask it afterwards.
    TextColumnReport(QString& caption, QStringList& rows, int& output) : caption_(caption), rows_(rows), output_(output) {}
    bool Init(int output, int, const QString&, const QString&, bool) override {
        output_ = output;
        return true;
    }
    bool AddTextColumn(int, const QString& caption, int, const QString* variable, int, db::Dataset*, const QString&,
                       const QString&, int, const QString&) override {
        caption_ = caption;
        // Only the address is kept. The caller changes the string between records, so it must stay
        // alive until the last PrintRecord.
        variable_ = variable;
        return true;
    }
    // Copies what the column's variable holds at this moment, one entry per printed record.
    void PrintRecord(int, int, double, double) override { rows_ << (variable_ ? *variable_ : QString()); }
    void PrintLeftLine(const QString&) override {}
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    QString& caption_;
    QStringList& rows_;
    int& output_;
    const QString* variable_ = nullptr;
};

// With a printer slot on port 6 the print asks "Kam izpis" and lists the text in rows of
// at most 250 characters under the first line as the column's caption.
TEST_F(HelpWindowReport, PrintsThroughTheReportOnAPort6Slot) {
    // Must be written before tiskajClick, since this slot is what leads the print to the report
    // and its dialog.
    write_setting("TISKALNIK3", "VRATA", 6);
    QString caption;
    QStringList rows;
    int output = -1;
    // The factory captures this test's locals by reference, so the previous one is kept and put
    // back at the end, before those locals are gone.
    const ReportObjectFactory previous = set_report_object_factory(
        [&] { return std::make_unique<TextColumnReport>(caption, rows, output); });
    Tvf_help w;
    // 511 characters, which break into rows of 250, 250 and 11: all a; then 10 a and 240 b; then
    // the last 10 b and the c.
    const QString long_line = QString(260, 'a') + QString(250, 'b') + "c";
    w.dodaj_vrstice({"NAVODILA", "kratka", long_line, ""});
    EkranScript script;
    QString dialog_caption;
    // Queued before the click, because tiskajClick does not return until the dialog has been
    // answered.
    script.then([&](EkranDriver& d) {
        dialog_caption = d.dialog().windowTitle();
        d.f9();
    });
    w.tiskajClick();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(dialog_caption, "Navodila-Izpis");
    EXPECT_EQ(caption, "NAVODILA");
    // The first line is missing here because it became the caption, while the empty last line
    // still prints as an empty row.
    EXPECT_EQ(rows, (QStringList{"kratka", QString(250, 'a'), QString(10, 'a') + QString(240, 'b'),
                                 QString(10, 'b') + "c", ""}));
    // Cancelled: nothing is printed.
    rows.clear();
    script.then([](EkranDriver& d) { d.esc(); });
    w.tiskajClick();
    EXPECT_TRUE(rows.isEmpty());
    set_report_object_factory(previous);
}

}  // namespace
}  // namespace zeter::test
