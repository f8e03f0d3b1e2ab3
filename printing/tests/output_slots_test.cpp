// The output part's reading of an output code and of the printer slot it names: copies,
// slot, kind, margins, file folders, the screen kind, and the redirections by code.
#include "core/branding/seller_data.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "printing/output/output_code.h"
#include "printing/output/printer_slot.h"
#include "printing/report/output_part.h"
#include "printing/report/print_report.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include "core/text/date_text.h"

#include <QDate>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Gives each test its own settings and a recording user interface. Both members exist before SetUp
// runs, so the value written there lands in the temporary settings.
class OutputSlots : public ::testing::Test {
protected:
    // With 1 the screen output is the plain preview; with 0, Init would turn grid_preview on and
    // the expectations for code 0 would change.
    void SetUp() override { write_setting({}, kOldScreenPreviewSetting, 1); }
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

TEST(OutputCode, DecodesCopiesGridAndTarget) {
    struct Case {
        int code;
        bool grid_option;
        int copies;
        bool grid;
        int target;
    };
    // The hundreds are the copies and the rest is the target: 305 is three copies of target 5, and
    // no hundreds count as one copy. A negative code with a hundred, such as -103, asks for the
    // grid and leaves target -3. Code 100 means the grid only when the option is on, and 200 stays
    // two copies even then.
    const Case cases[] = {
        {305, false, 3, false, 5}, {5, false, 1, false, 5},     {-3, false, 1, false, -3},
        {-103, false, 1, true, -3}, {-100, false, 1, true, 0},  {100, true, 1, true, 0},
        {100, false, 1, false, 0},  {200, true, 2, false, 0},   {99, false, 1, false, 99},
        {0, false, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const OutputCodeParts p = decode_output_code(c.code, c.grid_option);
        EXPECT_EQ(p.copies, c.copies);
        EXPECT_EQ(p.grid_preview, c.grid);
        EXPECT_EQ(p.target, c.target);
    }
}

TEST_F(OutputSlots, OutputCodeLoadsTheSlotItNames) {
    // Slots 1 and 2 unnamed, 3..7 named, 9 named: the fifth named slot is 7.
    for (int n : {3, 4, 5, 6, 7, 9}) test::write_slot(n, {{"NAZIV", QStringLiteral("T%1").arg(n)}, {"VRATA", 5}});
    struct Case {
        int code;
        bool grid_option;
        int slot;
        int kind;
        int copies;
        bool grid;
    };
    // A positive target counts the named slots and skips the unnamed ones, so 5 runs through 3, 4,
    // 5, 6 and ends at 7. A negative one is the slot's own number, so -3 is slot 3 although that
    // is the first named.
    const Case cases[] = {
        {305, false, 7, 5, 3, false},  // fifth named slot, three copies
        {7, false, 0, 0, 1, false},    // only six named: the screen
        {-3, false, 3, 5, 1, false},   // slot 3 directly
        {-103, false, 3, 5, 1, false}, // a printer slot is never the grid preview
        {-1, false, 0, 0, 1, false},   // an empty slot by number: the screen
        {-100, false, 0, 0, 1, true},
        {100, true, 0, 0, 1, true},
        {100, false, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OTiskal o;
        ASSERT_TRUE(o.Init(c.code, false, {}, {}, nullptr, c.grid_option));
        EXPECT_EQ(o.slot, c.slot);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.copies, c.copies);
        // Decoding alone reports the grid for -103, but Init drops it once slot 3 is found.
        EXPECT_EQ(o.grid_preview, c.grid);
        // Falling back to the screen also clears the target: code 7 decodes to target 7, yet ends
        // as 0 because there is no seventh named slot.
        EXPECT_EQ(o.target == 0, c.slot == 0);
        ASSERT_TRUE(o.stream);
        EXPECT_TRUE(QFile::exists(o.stream->file_name()));
    }
}

TEST_F(OutputSlots, MarginsAreCheckedOnGraphicSlotsOnly) {
    struct Case {
        int kind;
        double left, top;
    };
    // The stored left margin of 3 and top margin of 45 lie outside the limits. Kinds 6, 9 and 10
    // replace them with 7 and 16, while kinds 2 and 5 take them as stored.
    const Case cases[] = {{6, 7, 16}, {9, 7, 16}, {10, 7, 16}, {2, 3, 45}, {5, 3, 45}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        test::write_slot(1, {{"NAZIV", "A"}, {"VRATA", c.kind}, {"LEVI_ROB", 3.0}, {"ZGORNJI_ROB", 45.0},
                             {"DESNI_ROB", 40.0}, {"SPODNJI_ROB", 10.0}});
        OTiskal o;
        ASSERT_TRUE(o.Init(-1, false, {}, {}, nullptr, false));
        EXPECT_EQ(o.margin_left, c.left);
        EXPECT_EQ(o.margin_top, c.top);
        EXPECT_EQ(o.margin_right, 40);  // the limits themselves are valid
        EXPECT_EQ(o.margin_bottom, 10);
    }
}

TEST_F(OutputSlots, FoldersOfPdfAndSpreadsheetSlots) {
    // The company number is part of the name of the local folder setting, with three digits: 7
    // reads LOKALNA_MAPA_PDF_007.
    current_company().izbrano_podjetje = 7;
    struct Case {
        const char* what;
        int kind;
        int graphic_and_pdf;
        QString file;
        QString local;
        QString expected;
    };
    // A PDF output needs a folder, so the file name after the last slash is cut off, and a local
    // folder without a closing slash gets one. A spreadsheet slot prefers the local folder too,
    // but without one it keeps DATOTEKA whole. Blanks around the value are trimmed.
    const Case cases[] = {
        {"PDF: the folder of DATOTEKA", 9, 0, "/srv/izpisi/racun.pdf", {}, "/srv/izpisi/"},
        {"PDF: the local folder first", 9, 0, "/srv/izpisi/racun.pdf", "/home/u/PDF", "/home/u/PDF/"},
        {"spreadsheet: the local folder", 10, 0, "Izvoz.xls", "/home/u/PDF/", "/home/u/PDF/"},
        {"spreadsheet: DATOTEKA as it is", 10, 0, "Izvoz.xls", {}, "Izvoz.xls"},
        {"graphic with a PDF copy: the folder", 6, 1, "/srv/kopije/x.pdf", {}, "/srv/kopije/"},
        {"graphic: DATOTEKA as it is", 6, 0, "  /srv/kopije/x.pdf ", {}, "/srv/kopije/x.pdf"},
        {"names keep their case", 5, 0, " /dev/Usb/LP0 ", {}, "/dev/Usb/LP0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings of its own for each case, so that a local folder written for one doesn't decide
        // the next. The screen kind has to be written into them again.
        test::TempSettings own;
        write_setting({}, kOldScreenPreviewSetting, 1);
        test::write_slot(2, {{"NAZIV", "A"}, {"VRATA", c.kind}, {"DATOTEKA", c.file}, {"GRAFIKA_IN_PDF", c.graphic_and_pdf}});
        if (!c.local.isEmpty()) write_setting({}, "LOKALNA_MAPA_PDF_007", c.local);
        OTiskal o;
        ASSERT_TRUE(o.Init(-2, false, {}, {}, nullptr, false));
        EXPECT_EQ(o.file_name, c.expected);
    }
    current_company().izbrano_podjetje = 0;
}

TEST_F(OutputSlots, SlotValuesByKind) {
    // Allows the choice of a printer on purpose, to show below that a spreadsheet slot ignores it:
    // allow_printer_choice stays 0 here but is 1 for the printer in slot 2.
    test::write_slot(1, {{"NAZIV", "Csv"}, {"VRATA", 10}, {"XLSX_XLS_CSV", 2}, {"DOVOLI_IZBIRO", 1}});
    test::write_slot(2, {{"NAZIV", "Tiskalnik"}, {"VRATA", 6}, {"IME_TISKALNIKA", " HP pisarna "}, {"DOVOLI_IZBIRO", 1},
                         {"NOVA_STRAN", 1}, {"PRIVZET_IZHOD", 1}});
    test::write_slot(3, {{"NAZIV", "Deljen"}, {"VRATA", 2}, {"IME_RACUNALNIKA", "RAC1"}, {"IME_TISKALNIKA", "Epson"}});
    test::write_slot(4, {{"NAZIV", "Xlsx"}, {"VRATA", 10}, {"XLSX_XLS_CSV", 0}});
    // A value of the wrong type reads as its default.
    test::write_slot(5, {{"NAZIV", "Napaka"}, {"VRATA", "šest"}, {"VRSTA", "x"}, {"KODNA", 2.5}});

    OTiskal csv;
    ASSERT_TRUE(csv.Init(-1, false, {}, {}, nullptr, false));
    // The value 2 makes a CSV output, which also counts as spreadsheet and graphic output and runs
    // silently into a file for mail. Its sheet format is still Xls, and the title speaks of XLS as
    // well, so csv is the flag that tells the two apart.
    EXPECT_TRUE(csv.csv && csv.silent && csv.mail_file && csv.excel && csv.graphic);
    EXPECT_EQ(csv.sheet_format, SpreadsheetFormat::Xls);
    EXPECT_EQ(csv.allow_printer_choice, 0);
    EXPECT_EQ(csv.title, "Izpis v XLS datoteko");

    OTiskal printer;
    ASSERT_TRUE(printer.Init(-2, true, {}, "Bilanca", nullptr, false));
    EXPECT_EQ(printer.printer_name, "HP pisarna");
    EXPECT_EQ(printer.allow_printer_choice, 1);
    EXPECT_TRUE(printer.new_page_flag);
    EXPECT_EQ(printer.preview_first, 1);
    // The landscape flag comes from the second argument of Init, not from the slot.
    EXPECT_TRUE(printer.graphic && printer.landscape);
    EXPECT_FALSE(printer.csv || printer.silent || printer.mail_file);

    OTiskal shared;
    ASSERT_TRUE(shared.Init(-3, false, {}, {}, nullptr, false));
    // The shared name is built from computer and printer as \\RAC1\Epson and keeps its quotation
    // marks as part of the value. The printer's name goes to shared_printer, which is why
    // printer_name is empty below.
    EXPECT_EQ(shared.net_use_target, "\"\\\\RAC1\\Epson\"");
    EXPECT_EQ(shared.shared_computer, "RAC1");
    EXPECT_EQ(shared.shared_printer, "Epson");
    EXPECT_TRUE(shared.printer_name.isEmpty());
    EXPECT_FALSE(shared.graphic);

    OTiskal xlsx;
    ASSERT_TRUE(xlsx.Init(-4, false, {}, {}, nullptr, false));
    EXPECT_EQ(xlsx.sheet_format, SpreadsheetFormat::Xlsx);
    EXPECT_FALSE(xlsx.csv || xlsx.silent);

    OTiskal wrong;
    ASSERT_TRUE(wrong.Init(-5, false, {}, {}, nullptr, false));
    EXPECT_EQ(wrong.kind, 0);  // the default: the screen
    // The slot has a name, but its kind can't be read as a number, so the output ends as if no
    // slot had been named.
    EXPECT_EQ(wrong.target, 0);
}

TEST_F(OutputSlots, ScreenKindSettingIsWrittenOnceAndKept) {
    // Fresh settings hide the value SetUp wrote, so the first Init meets a missing screen kind.
    test::TempSettings own;
    OTiskal first;
    ASSERT_TRUE(first.Init(0, false, {}, {}, nullptr, false));
    EXPECT_FALSE(first.grid_preview);
    // The default of -1 shows that Init stored the 1; a value merely assumed while reading would
    // come back as -1.
    EXPECT_EQ(read_setting({}, kOldScreenPreviewSetting, -1).toInt(), 1);
    EXPECT_EQ(first.preview_caption, "Pregled izpisa na zaslon");
    // A user who chose the grid preview keeps it.
    write_setting({}, kOldScreenPreviewSetting, 0);
    // A new part has to be started, since the screen kind is read in Init. This one finds the
    // stored 0 and must not write 1 over it.
    OTiskal second;
    ASSERT_TRUE(second.Init(0, false, {}, {}, nullptr, false));
    EXPECT_TRUE(second.grid_preview);
    EXPECT_EQ(second.preview_caption, "Pregled izpisa v grid");
    EXPECT_EQ(read_setting({}, kOldScreenPreviewSetting, -1).toInt(), 0);
}

TEST_F(OutputSlots, DocumentAndPdfInformation) {
    // The seller's data must be set before Init, which copies the name into the PDF's author.
    set_seller_data(0);
    const QString maker = seller_data().Naziv;
    OTiskal o;
    ASSERT_TRUE(o.Init(0, false, {}, {}, nullptr, false));
    EXPECT_EQ(o.pdf_info.Author, maker);
    EXPECT_EQ(o.document_info.DocumentDate, QDate::currentDate().toString("dd.MM.yyyy"));
    // Month 2 and year 2026 are joined as 02.2026, with the month filled up to two digits, and the
    // encoded date comes out as 05.03.2026.
    o.SetDocumentInfo("FK", {}, "SI12345678", {}, encode_date(QDate(2026, 3, 5)), 2, 2026, "Bilanca", {});
    EXPECT_EQ(o.document_info.ProgramName, "FK");
    EXPECT_EQ(o.document_info.ID_Company, "SI12345678");
    EXPECT_EQ(o.document_info.DocumentDate, "05.03.2026");
    EXPECT_EQ(o.document_info.DocumentPeriod, "02.2026");
    EXPECT_EQ(o.document_info.DocumentTitle, "Bilanca");
    o.SetPdfInfo({}, {}, "Predmet", {});
    EXPECT_EQ(o.pdf_info.Author, maker);  // empty texts keep the field
    EXPECT_EQ(o.pdf_info.Subject, "Predmet");
}

TEST_F(OutputSlots, RedirectionsByCode) {
    current_company().izbrano_podjetje = 3;
    // The kind, the code page 2 and the left margin 2 are chosen to differ from what a PDF output
    // uses, so each change made by the redirection can be seen.
    test::write_slot(1, {{"NAZIV", "Matrični"}, {"VRATA", 1}, {"KODNA", 2}, {"LEVI_ROB", 2.0}});
    write_setting({}, "LOKALNA_MAPA_PDF_003", "/home/u/pdf/");
    {
        PrintReport r;
        ASSERT_TRUE(r.Init(-1, false, "Seznam", {}, 1, 0, 12, false));
        EXPECT_EQ(r.output().code_page_choice, 2);
        // Turns the report already opened on slot 1 into a PDF. The code page goes back to 0, the
        // target becomes 99 instead of the slot, and the margin of 2, which was allowed for kind
        // 1, is now replaced with 7. The bare file name is put behind the local folder of company
        // 3.
        r.SetOutputPdf("seznam.pdf", false, true);
        const OTiskal& o = r.output();
        EXPECT_EQ(o.kind, 9);
        EXPECT_TRUE(o.pdf && o.graphic && o.silent);
        EXPECT_FALSE(o.mail_pdf);
        EXPECT_EQ(o.target, 99);
        EXPECT_EQ(o.code_page_choice, 0);
        EXPECT_EQ(o.margin_left, 7);
        EXPECT_EQ(o.file_name, "/home/u/pdf/seznam.pdf");
        r.Discard();
    }
    {
        PrintReport r;
        ASSERT_TRUE(r.Init(-1, false, "Seznam", {}, 1, 0, 12, false));
        // Code 100 splits into one copy and target 0, and it is that 0 which sets preview_first;
        // the part's own target still becomes 99. The first argument asks for landscape, which the
        // report wasn't opened with.
        r.SetOutputPrinter(true, 100);  // an output code with the screen as target: preview first
        const OTiskal& o = r.output();
        EXPECT_EQ(o.kind, 7);
        EXPECT_EQ(o.preview_first, 1);
        EXPECT_EQ(o.target, 99);
        EXPECT_TRUE(o.landscape);
        r.Discard();
    }
    current_company().izbrano_podjetje = 0;
}

}  // namespace
}  // namespace zeter
