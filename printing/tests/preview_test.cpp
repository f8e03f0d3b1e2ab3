// The plain-text preview: the report text without printer codes, the search with F3,
// the status panels, the start on the last line, and printing again from the preview's
// copy of the output part, also long after the report itself has finished.
#include "core/sql/sql_error_report.h"
#include "core/settings/settings.h"
#include "forms/interfaces/report_object.h"
#include "printing/preview/form_izpis_ekran_draft.h"
#include "printing/register_printing.h"
#include "printing/report/output_part.h"
#include "printing/tests/output_fixture.h"
#include "testsupport/parameter_store.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Finds the preview among the application's top-level windows, as the report hands out no pointer
// to it. Hidden windows are passed over, so a closed preview that is not yet deleted does not
// count. With two open, the first in Qt's list wins, so a test closes one before it shows the
// next.
Tform_izpis_ekran_draft* open_preview() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Tform_izpis_ekran_draft*>(w); f && f->isVisible()) return f;
    return nullptr;
}

// Runs `step` on the preview once it is shown inside a modal loop.
void when_shown(std::function<void(Tform_izpis_ekran_draft&)> step) {
    // The timer fires from whatever event loop is running, also the one inside a modal Output(),
    // where the test's own code is blocked. It asks every 5 ms until a preview is visible.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        if (Tform_izpis_ekran_draft* f = open_preview()) {
            // Stopped before the step, so the step runs once. The timer is in the middle of its
            // own signal here, hence deleteLater and no direct delete.
            timer->stop();
            timer->deleteLater();
            step(*f);
        }
    });
    timer->start(5);
}

// Gives the tests temporary settings, recorded messages and a scratch folder, and takes care that
// no preview outlives its test.
class Preview : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // With 1 the screen output opens the plain-text preview; with 0, Init sets grid_preview
        // instead. It has to be written before a report's Init.
        write_setting({}, kOldScreenPreviewSetting, 1);
    }
    void TearDown() override {
        // A preview left open by a failed assertion would be found by open_preview() in the next
        // test. The events are run so that the closing is finished here.
        if (Tform_izpis_ekran_draft* f = open_preview()) f->close();
        QApplication::processEvents();
    }
    // A report on the screen whose lines are given; the preview stays open.
    Tform_izpis_ekran_draft* show_report(const QStringList& lines, bool modeless = true) {
        // This output part ends with the function while the window stays open, so the preview has
        // to live on its own copy. The answer is null when Init fails or no preview is visible
        // after Output.
        OTiskal o;
        if (!o.Init(0, false, {}, "Seznam", nullptr, false)) return nullptr;
        for (const QString& l : lines) o.stream->write_line(l);
        o.preview_modeless = modeless;
        o.Output();
        return open_preview();
    }
    QString write_text(const QString& text) {
        // One fixed name: a second call in the same test overwrites the first text.
        const QString path = dir.path() + "/besedilo.txt";
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
        return path;
    }

    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
};

TEST_F(Preview, ShowsTheTextWithoutPrinterCodes) {
    // Three cases in one report: codes that vanish, "#$vp_a" that becomes a visible "@", and a
    // form feed that is kept.
    Tform_izpis_ekran_draft* f = show_report({"#$vp24NASLOV#$vp_0", "vrstica #$vp_a 1", "\fstran 2"});
    ASSERT_TRUE(f);
    const QStringList lines = f->VF->toPlainText().split('\n');
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], "NASLOV");
    EXPECT_EQ(lines[1], "vrstica @ 1");
    EXPECT_EQ(lines[2], "\fstran 2");  // the page break is a form feed in the text
    EXPECT_EQ(f->windowTitle(), "Pregled izpisa na zaslon");
    EXPECT_TRUE(f->b_tiskaj->isVisibleTo(f));
    // Compared with the document's own block count, since the output may add lines after the three
    // written here.
    EXPECT_EQ(f->panels[0]->text(), QStringLiteral("Vseh vrstic: %1").arg(f->VF->document()->blockCount()));
    EXPECT_EQ(f->panels[1]->text(), "Trenutna vrstica: 1");
    // Lines count from 1 and columns from 0, so column 4 means four characters before the caret.
    // The length in the last panel is that of the shown text: "vrstica @ 1" has 11 characters,
    // while the line as written to the report has 16.
    f->VF->SetCaretPosition(2, 4);
    EXPECT_EQ(f->panels[1]->text(), "Trenutna vrstica: 2");
    EXPECT_EQ(f->panels[2]->text(), QString::fromUtf8("Znakov pred kazalcem: 4"));
    EXPECT_EQ(f->panels[3]->text(), QString::fromUtf8("Dolžina vrstice: 11"));
    f->VF->SetCaretPosition(2, 40);  // past the end: the line's start
    EXPECT_EQ(f->VF->CaretColumn(), 0);
    f->VF->SetCaretPosition(99, 1);  // no such line: nothing
    EXPECT_EQ(f->VF->CaretLine(), 2);

    f->resize(700, 300);
    // Lets the new size take effect before the window is grabbed.
    QApplication::processEvents();
    // The picture goes to the first of these that is set: the screenshot folder, the tests'
    // temporary folder, the system's one.
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOT_DIR", qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath()));
    EXPECT_TRUE(f->grab().save(shots + "/text_preview.png"));
}

TEST_F(Preview, F3FindsEachHitThenSaysSoThenStartsAgain) {
    Tform_izpis_ekran_draft f;
    f.VF->Open(write_text("ena dve\ntri Ena\nena\n"));
    f.show();
    // Set directly, so that F3 searches at once without asking for a text.
    f.isci_text = "ena";
    const QString again = QString::fromUtf8("Ni več zadetkov za iskani niz \"ena\" v dokumentu!");
    std::vector<int> starts;
    for (int i = 0; i < 5; ++i) {
        test::press_at_focus(f.VF, Qt::Key_F3);
        // A press that finds nothing leaves no selection and is noted as -1.
        starts.push_back(f.VF->textCursor().hasSelection() ? f.VF->textCursor().selectionStart() : -1);
    }
    // Offsets in the whole text, line breaks included: "ena dve" and its break take 0 to 7, "tri
    // Ena" starts at 8 with its hit at 12, and the last line starts at 16. The fourth press gives
    // the message and the fifth starts again at 0.
    EXPECT_EQ(starts, (std::vector<int>{0, 12, 16, -1, 0}));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), again);

    // With case: one hit less; backward from the end finds the last first.
    ui->clear_messages();
    test::AnsweringDialogGuard dialog;
    dialog.answers.text = "ena";
    // The boxes are matched by their captions, so these strings have to equal the dialog's texts.
    dialog.answers.checks = {{QString::fromUtf8("Razlikovanje malih in velikih črk"), true},
                             {QString::fromUtf8("Išči nazaj po dokumentu"), true}};
    // Offset 19, just behind the last "ena", so the backward search meets the hit at 16 first.
    f.VF->SetCaretPosition(3, 3);
    // Alt+F3 brings up the search dialog even though a text is already set; the plain F3 after it
    // goes on with the same choices.
    test::press_at_focus(f.VF, Qt::Key_F3, Qt::AltModifier);
    EXPECT_EQ(dialog.answers.captions.first(), "Iskanje");
    EXPECT_EQ(f.VF->textCursor().selectionStart(), 16);
    test::press_at_focus(f.VF, Qt::Key_F3);
    // The "Ena" at 12 is passed over because the case now counts.
    EXPECT_EQ(f.VF->textCursor().selectionStart(), 0);
    test::press_at_focus(f.VF, Qt::Key_F3);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), again);

    ui->clear_messages();
    f.isci_text = "štiri";
    // Zeroed along with the new text, so that the search counts as one without hits so far. The
    // message is then "not found" and not "no more hits". The direction chosen above plays no
    // part, as the text is nowhere in the document.
    f.VF->FFindCount = 0;
    test::press_at_focus(f.VF, Qt::Key_F3);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), QString::fromUtf8("Ne najdem iskanega niza \"štiri\" v dokumentu!"));
}

TEST_F(Preview, OpensOnTheLastLineWhenTheParameterSaysSo) {
    test::ParameterStoreGuard params;
    params->values["IZPIS_EKRAN_NA_KONEC"] = true;
    QStringList lines;
    for (int i = 1; i <= 200; ++i) lines << QStringLiteral("vrstica %1").arg(i);
    Tform_izpis_ekran_draft* f = show_report(lines);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->VF->CaretLine(), f->VF->document()->blockCount());
    // The 200 lines are followed by at least one more block, so the caret is past the last written
    // line, not on it.
    EXPECT_GT(f->VF->CaretLine(), 200);
    f->close();
    // The first preview has to be gone before the second report, or open_preview() could return
    // the old one.
    QApplication::processEvents();
    params->values["IZPIS_EKRAN_NA_KONEC"] = false;
    f = show_report(lines);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->VF->CaretLine(), 1);
}

TEST_F(Preview, F5PrintsOnATextSlotLongAfterTheReportFinished) {
    const QString file = dir.path() + "/izpis.prn";
    // The three slots decide the list offered by F5: the graphic slot 1 is left out, slots 2 and 4
    // are named, and two fixed entries follow. Choice 0 is therefore the text file, 2 the graphic
    // printer and 3 the PDF.
    test::write_slot(1, {{"NAZIV", "Grafika"}, {"VRATA", 6}});
    test::write_slot(2, {{"NAZIV", "Datoteka"}, {"VRATA", 5}, {"VRSTA", 1}, {"DATOTEKA", file}});
    test::write_slot(4, {{"NAZIV", "Brez vrat"}});
    QString report_file;
    // Becomes null when the window is deleted, which the end of the test relies on.
    QPointer<Tform_izpis_ekran_draft> f;
    {
        OTiskal o;
        ASSERT_TRUE(o.Init(0, false, {}, "Seznam", nullptr, false));
        report_file = o.stream->file_name();
        o.stream->write_line("#$vp24SKUPAJ#$vp_0");
        // Output returns with the window still open, and the report's own part is destroyed at the
        // end of this block, before the first F5.
        o.preview_modeless = true;
        o.Output();
        f = open_preview();
    }
    ASSERT_TRUE(f);
    EXPECT_TRUE(QFile::exists(report_file));  // the preview's copy keeps it
    test::AnsweringDialogGuard dialog;
    dialog.answers.choice = 0;
    test::press_at_focus(f->VF, Qt::Key_F5);
    EXPECT_EQ(dialog.answers.items,
              QStringList({"Datoteka", "Brez vrat", QString::fromUtf8("Grafični izpis"), "Izpis v PDF datoteko"}));
    // The 24 of "#$vp24" arrives as the byte 0x18 and "#$vp_0" as a zero byte, each after ESC and
    // "!". The length is given because the zero bytes would end a plain string: 3 + 6 + 3 + 2 for
    // the line, then 3 + 1 for the closing code and form feed.
    EXPECT_EQ(test::file_bytes(file), QByteArray("\x1b!\x18SKUPAJ\x1b!\x00\r\n\x1b!\x00\f", 18));
    EXPECT_EQ(f->t.result, 4);
    EXPECT_TRUE(ui->messages().empty());

    // Cancel prints nothing.
    QFile::remove(file);
    dialog.answers.result = kModalCancel;
    test::press_at_focus(f->VF, Qt::Key_F5);
    EXPECT_FALSE(QFile::exists(file));

    // The graphic printer goes to the graphic writer, with the copy set up for it.
    dialog.answers.result = 1;
    dialog.answers.choice = 2;
    test::press_at_focus(f->VF, Qt::Key_F5);
    ASSERT_EQ(ui->messages().size(), 1u);  // no graphic writer yet: "not available"
    int calls = 0;
    // The lambda holds references to this test's locals, so the previous back end is put back
    // below before they go.
    const GraphicBackEnd previous = set_graphic_back_end([&](OTiskal& o, QChar mode) {
        ++calls;
        EXPECT_EQ(mode, u'P');
        EXPECT_EQ(o.kind, 9);
        EXPECT_TRUE(o.pdf && o.graphic);
        EXPECT_EQ(o.target, 99);
        EXPECT_EQ(o.margin_top, 16);
        // The back end reads the report's text from this file, so the preview's copy must still be
        // holding it.
        EXPECT_TRUE(QFile::exists(o.stream->file_name()));
        return true;
    });
    dialog.answers.choice = 3;
    test::press_at_focus(f->VF, Qt::Key_F5);
    EXPECT_EQ(calls, 1);
    set_graphic_back_end(previous);
    f->close();
    QApplication::processEvents();
    EXPECT_TRUE(f.isNull());
    EXPECT_FALSE(QFile::exists(report_file));  // gone with the last holder
}

TEST_F(Preview, ModalPreviewGivesBackWhatHappenedInIt) {
    const QString file = dir.path() + "/izpis.prn";
    test::write_slot(1, {{"NAZIV", "Datoteka"}, {"VRATA", 5}, {"VRSTA", 0}, {"DATOTEKA", file}});
    test::AnsweringDialogGuard dialog;
    bool shown = false;
    // Has to be arranged before Output(), which here does not return until the preview closes.
    // Escape in the step is what ends that wait.
    when_shown([&](Tform_izpis_ekran_draft& f) {
        shown = true;
        test::press_at_focus(f.VF, Qt::Key_F5);
        test::press_at_focus(f.VF, Qt::Key_Escape);
    });
    OTiskal o;
    ASSERT_TRUE(o.Init(0, false, "Moj pregled", "Seznam", nullptr, false));
    o.stream->write_line("A");
    o.Output();
    EXPECT_TRUE(shown);
    // The 4 was set by printing inside the preview and has been carried back to the caller's part.
    EXPECT_EQ(o.result, 4);
    // With VRSTA 0 the file holds the bare text, its line end and a form feed, without the ESC
    // codes of a slot with VRSTA 1.
    EXPECT_EQ(test::file_bytes(file), "A\r\n\f");
    EXPECT_FALSE(open_preview());
}

TEST_F(Preview, GridPreviewWithoutSheetsSaysSo) {
    write_setting({}, kOldScreenPreviewSetting, 0);
    OTiskal o;
    ASSERT_TRUE(o.Init(0, false, {}, "Seznam", nullptr, false));
    ASSERT_TRUE(o.grid_preview);
    // No sheet was added to the part, so the output ends with a message and result 1, and no
    // window opens.
    o.Output();
    EXPECT_EQ(o.result, 1);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.startsWith(QString::fromUtf8("Pri tem izpisu, ki ste ga želeli izpisati")));
    EXPECT_FALSE(open_preview());
}

TEST_F(Preview, LongSqlErrorReportsOpenInThePreviewWithoutPrinting) {
    // Setting an empty handler hands back the one in place. Both are kept for the end of the test,
    // and the preview can come only through what register_printing() installs.
    const SqlErrorTextFileView previous_view = set_sql_error_text_file_view({});
    const ReportObjectFactory previous_factory = set_report_object_factory({});
    register_printing();
    QString shown_text;
    // Starts as true, so the check below fails if the step never ran.
    bool print_visible = true;
    when_shown([&](Tform_izpis_ekran_draft& f) {
        shown_text = f.VF->toPlainText();
        print_visible = f.b_tiskaj->isVisibleTo(&f);
        test::press_at_focus(f.VF, Qt::Key_F5);  // nothing to print
        test::press_at_focus(f.VF, Qt::Key_Escape);
    });
    // Long and with line breaks: the text preview's case.
    const QString sql = "select " + QString("POLJE,\n").repeated(200) + "X from TABELA";
    // Blocks until the step above has pressed Escape, so the captured values are ready on return.
    show_sql_error({}, sql, "Column unknown X", {});
    EXPECT_TRUE(shown_text.contains("from TABELA"));
    EXPECT_FALSE(print_visible);
    set_sql_error_text_file_view(previous_view);
    set_report_object_factory(previous_factory);
}

TEST(DefaultPrinter, TakenAtStartOnlyWhenTheSettingAsks) {
    test::TempSettings settings;
    const QString before = current_printer();
    struct Case {
        QVariant setting;  // invalid: missing
        QString system_default;
        QString expected;
    };
    // A missing setting works like 1. Any other value tried here, 2 as well as 0, keeps the
    // printer set before.
    const Case cases[] = {
        {QVariant(), "HP pisarna", "HP pisarna"},
        {1, "Epson", "Epson"},
        {0, "Canon", "prej"},
        {2, "Canon", "prej"},
        {1, QString(), "prej"},  // no default printer: nothing changes, nothing is said
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system_default.toStdString());
        test::TempSettings own;
        test::RecordingUiGuard ui;
        if (c.setting.isValid()) write_setting({}, "NASTAVI_DEF_PRINTER", c.setting);
        set_current_printer("prej");
        const DefaultPrinterSource previous = set_default_printer_source([&] { return c.system_default; });
        select_default_printer_at_start();
        set_default_printer_source(previous);
        EXPECT_EQ(current_printer(), c.expected);
        EXPECT_TRUE(ui->messages().empty());
    }
    // The print system itself: without a printer (as here) silent and unchanged.
    set_current_printer("prej");
    test::RecordingUiGuard ui;
    select_default_printer_at_start();
    const QString system = QPrinterInfo::defaultPrinterName();
    // The expected name is worked out from the machine's own default, so the test holds with and
    // without a printer.
    EXPECT_EQ(current_printer(), system.isEmpty() ? QStringLiteral("prej") : system);
    EXPECT_TRUE(ui->messages().empty());
    // The current printer is shared by the whole process, so later tests get back the one found at
    // the start.
    set_current_printer(before);
}

}  // namespace
}  // namespace zeter
