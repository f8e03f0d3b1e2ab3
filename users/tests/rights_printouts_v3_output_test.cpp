// The V3 rights printouts through the real report engine from the window's actions and
// dialogs: to a text-file printer slot (the file read back) and to a PDF slot (read back
// by poppler, with the bottom rules found on the rendered page), both layouts with and
// without the user groups, and the company column of the grid preview.
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/text/win1250.h"
#include "forms/interfaces/mail_compose.h"
#include "grids/register_grids.h"
#include "paramdialog/testing/ekran_script.h"
#include "printing/pdf/print_graphic.h"
#include "printing/register_printing.h"
#include "printing/report/output_part.h"
#include "printing/sheets/grid_sheets.h"
#include "testsupport/qt_print.h"
#include "testsupport/temp_settings.h"
#include "users/tests/users_fixture.h"
#include "users/v3/vp_skupna_gesla_v3.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// These positions hold only while SetUp fills TISKALNIK1 with the text file and TISKALNIK2 with
// the PDF; swapping the slots would send each print to the other output.
constexpr int kTextSlotItem = 2;  // the dialog's list: two previews, then the slots
constexpr int kPdfSlotItem = 3;
constexpr int kGridPreviewItem = 1;

// Runs a command-line tool and returns its standard output. A missing tool, a non-zero exit or
// more than two minutes is recorded as a test failure and gives empty output, so callers carry on
// with nothing instead of stopping.
QByteArray run_tool(const QString& tool, const QStringList& args) {
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " (poppler-utils) is not installed";
        return {};
    }
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// The report's text-file lines, blanks at the ends and empty lines dropped; the page
// header's date (the day of the run) is checked for its form and left out.
QStringList text_file_lines(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "no report file " << file.toStdString();
        return {};
    }
    // Anchored at both ends, so a header whose date has another form does not match, stays whole
    // in the result and fails the comparison. Only the page part is captured: "Stran: 1".
    static const QRegularExpression header(QStringLiteral("^Datum: \\d\\d\\.\\d\\d\\.\\d{4} +(Stran: \\d+)$"));
    QStringList out;
    // The file is in the Windows-1250 code page with CR LF line ends, so it is decoded before it
    // is split.
    for (const QString& raw : from_win1250(f.readAll()).split(QStringLiteral("\r\n"))) {
        QString line = raw;
        while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
        // A form feed at the start of a line is not reached by the trimming above; left in, it
        // would keep the header of the next page from matching.
        line.remove(QChar(u'\f'));
        if (line.isEmpty()) continue;
        const QRegularExpressionMatch m = header.match(line);
        out << (m.hasMatch() ? m.captured(1) : line);
    }
    return out;
}

// The text lines of each PDF page in reading order, blanks simplified, " [S]" after a line
// with a drawn rule right below it (the page rendered at 72 dpi, one pixel a point). The
// header's date is left out as in the text file.
QStringList pdf_lines(const QString& pdf, const QString& work_folder) {
    const QString info = QString::fromUtf8(run_tool("pdfinfo", {pdf}));
    // If pdfinfo gave nothing, the capture is empty and counts as 0 pages, so the loop is skipped
    // and the list comes back empty.
    const int pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info).captured(1).toInt();
    QStringList out;
    for (int page = 1; page <= pages; ++page) {
        const QString n = QString::number(page);
        const QString image_base = work_folder + "/page" + n;
        // With -singlefile the image gets no page number added to its name, and -gray makes it a
        // .pgm, so the name read below is known beforehand.
        run_tool("pdftoppm", {"-r", "72", "-gray", "-singlefile", "-f", n, "-l", n, pdf, image_base});
        // One byte a pixel is what the scan below relies on. A file that could not be read gives a
        // null image, and converting that gives a null image again.
        const QImage image = QImage(image_base + ".pgm").convertToFormat(QImage::Format_Grayscale8);
        if (image.isNull()) {
            ADD_FAILURE() << "page " << page << " not rendered";
            return out;
        }
        // Rows holding a horizontal rule: a run of 100 points or more of dark pixels.
        std::vector<int> rules;
        // Looks for the longest unbroken dark run in each pixel row. Letters are interrupted by
        // gaps and stay well under 100, while a drawn rule does not. A rule two pixels thick is
        // entered twice, which does no harm because later only the presence of one is asked.
        for (int y = 0; y < image.height(); ++y) {
            const uchar* row = image.constScanLine(y);
            int run = 0, longest = 0;
            for (int x = 0; x < image.width(); ++x) {
                run = row[x] < 128 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 100) rules.push_back(y);
        }
        // Words with their boxes, gathered into lines by their baseline.
        const QString html = QString::fromUtf8(run_tool("pdftotext", {"-bbox", "-f", n, "-l", n, pdf, "-"}));
        // Five captures: the four sides of the box and the text. The right side, capture 3, is not
        // needed.
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
        // One printed line: the smallest top of its words, the bottom of the word that opened it,
        // and the words with their left edges.
        struct Line {
            double top, bottom;
            std::vector<std::pair<double, QString>> words;
        };
        std::vector<Line> lines;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const double x = m.captured(1).toDouble(), top = m.captured(2).toDouble(),
                         bottom = m.captured(4).toDouble();
            QString text = m.captured(5);
            text.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"");
            // Words belong together when their bottoms differ by less than 2 points: 100.0 and
            // 101.5 share a line, 103.0 opens a new one. The comparison is with the first word's
            // bottom, so a line cannot drift as words are added.
            auto same = std::find_if(lines.begin(), lines.end(),
                                     [&](const Line& l) { return std::abs(l.bottom - bottom) < 2; });
            if (same == lines.end()) {
                lines.push_back({top, bottom, {}});
                // The iterator is taken anew because push_back may have moved the vector's
                // storage.
                same = lines.end() - 1;
            }
            same->top = std::min(same->top, top);
            same->words.push_back({x, text});
        }
        // The vertical coordinate grows down the page, so ascending bottoms give the reading
        // order, whatever order the tool wrote the words in.
        std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.bottom < b.bottom; });
        for (std::size_t i = 0; i < lines.size(); ++i) {
            Line& l = lines[i];
            // Pairs are compared by their first member, so this puts the words from left to right.
            std::sort(l.words.begin(), l.words.end());
            QStringList words;
            for (const auto& w : l.words) words << w.second;
            QString text = words.join(' ');
            // A rule under a row lies within about half a row below its text's middle; the
            // top rule of a column heading lies further below the heading or title before it.
            const double middle = (l.top + l.bottom) / 2;
            const bool ruled =
                std::any_of(rules.begin(), rules.end(), [&](int y) { return y > middle && y <= middle + 7; });
            // "Datum: 01.02.2024 Stran: 1" becomes "Stran: 1", so the expected lines do not depend
            // on the day of the run.
            if (text.startsWith("Datum: ")) text = text.mid(text.indexOf("Stran:"));
            out << text + (ruled ? " [S]" : "");
        }
    }
    return out;
}

// Each test gets its own settings, database and folder. The real window and dialogs are driven by
// scripts, while the back ends are replaced by lambdas that record what was printed. The prints
// are thus checked from the menu action down to the finished output.
class RightsPrintoutsOutput : public ::testing::Test {
protected:
    // Registration is needed once for the process, so it is done for the whole suite and not
    // before each test.
    static void SetUpTestSuite() {
        register_grids();
        register_printing();
    }
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        write_setting({}, kOldScreenPreviewSetting, 1);
        write_setting({}, "PDF_TISKALNIK", 1);
        write_setting({}, "XLS_TISKALNIK", 1);
        write_setting("TISKALNIK1", "NAZIV", "Datoteka");
        write_setting("TISKALNIK1", "VRATA", 5);
        write_setting("TISKALNIK1", "VRSTA", 0);
        // The text slot has one fixed file, which each print to it uses again.
        write_setting("TISKALNIK1", "DATOTEKA", text_file());
        write_setting("TISKALNIK2", "NAZIV", "PDF");
        write_setting("TISKALNIK2", "VRATA", 9);
        // Only a folder with its closing slash is given, so the PDF's name is not known here; it
        // is picked up from output_file_name by the hook below.
        write_setting("TISKALNIK2", "DATOTEKA", folder_.path() + "/");
        // Wraps the real printing instead of replacing it, and notes the file names in the order
        // of printing. A name is kept even if the print reports failure, so that TearDown can
        // remove the file.
        previous_back_end_ = set_graphic_back_end([this](OTiskal& o, QChar mode) {
            const bool made = print_graphic(o, mode);
            if (!o.output_file_name.isEmpty()) produced_ << o.output_file_name;
            return made;
        });
        // Stands in for the preview window: the sheets are kept for the test and true reports the
        // preview as done. The shared pointers keep the sheets alive after the print has ended.
        previous_grid_ = set_report_back_end(kGridPreviewBackEnd, [this](OTiskal& o) {
            sheets_ = o.sheets;
            return true;
        });
        // Keeps a mail form from opening during a print and notes the attachments it would have
        // had.
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            mailed_ << r.attachments;
            return QString();
        });
        // One number of one digit and one of two: rows show the first padded as "(05)", while the
        // title of a company print shows "(5)".
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (5, 'Peta d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (10, 'Deseta d.o.o.')");
        for (const char* n : {"ANA", "BOR", "CENE", "DARJA"})
            d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('%1', 'h')").arg(n));
        // Rows of company 0 are printed as "Pravice programa" without a company; rows of a
        // numbered company appear as "Individualne Pravice", or as "Prepoved podjetja" when the
        // program is "*" and the menus are empty.
        right(0, "ANA", "TQ", "+T");
        right(0, "ANA", "WYRN", "+W");
        right(5, "ANA", "*", "");  // forbidden
        right(10, "ANA", "TQ", "+I");
        right(10, "BOR", "*", "");  // forbidden, with an individual right there: only those
        right(10, "BOR", "WYRN", "+B");
        right(0, "CENE", "WYRN", "+C");  // DARJA has no right at all
    }
    // The window goes first, while the hooks it may print through are still in place. The hooks
    // must then be put back, because they hold a pointer to this fixture and would outlive it.
    void TearDown() override {
        w_.reset();
        for (const QString& p : produced_) QFile::remove(p);
        set_send_email_form(std::move(previous_mail_));
        set_report_back_end(kGridPreviewBackEnd, std::move(previous_grid_));
        set_graphic_back_end(std::move(previous_back_end_));
    }
    QString text_file() const { return folder_.filePath("izpis.txt"); }
    // Adds one row of rights. The three texts are filled in by a single arg call, so a percent
    // sign in one of them cannot be taken for the place of the next.
    void right(int firma, const QString& naziv, const QString& program, const QString& menuji) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PRAVICE_V3 (FIRMA, NAZIV, IME_PROGRAMA, MENUJI) "
                                  "VALUES (%1, '%2', '%3', '%4')")
                       .arg(firma)
                       .arg(naziv, program, menuji));
    }
    // The window is made on first use, after SetUp has written the rights, and then reused for the
    // rest of the test. ANA is focused so that the print actions start from a known user.
    Tvf_skupna_gesla_v3& window() {
        if (!w_) {
            w_ = std::make_unique<Tvf_skupna_gesla_v3>();
            w_->WorkingFolder = folder_.path();
            w_->resize(1400, 900);
            w_->show();
            QCoreApplication::processEvents();
            // EXPECT and not ASSERT, because a function that returns a reference cannot use the
            // fatal form.
            EXPECT_TRUE(w_->focus_user(w_->buf.position_of("ANA")));
        }
        return *w_;
    }
    // The user printout's dialog answered: both checks and the output item.
    void print_users(bool by_programs, bool per_user, int item) {
        // The script has to exist before the action is triggered: the dialog runs inside
        // trigger(), which returns only after the step has answered it.
        test::EkranScript script;
        script.then([=](test::EkranDriver& e) {
            // Inputs 0 and 1 are the range of users, left as the dialog offers it; the two checks
            // and the output list follow.
            const QStringList in = test::dialog_inputs(&e.dialog());
            e.set_check(in[2], by_programs);
            e.set_check(in[3], per_user);
            e.set_choice(in[4], item);
            e.f9();
        });
        window().action("actIzpisPravicUsers")->trigger();
        // Exactly one step shows that the dialog really opened; without this check a print that
        // never started would be noticed only by its missing output.
        EXPECT_EQ(script.played(), 1);
    }
    // Works like print_users, with the company range in front, so the checks and the output list
    // stand two places further on.
    void print_companies(int first, int last, bool by_programs, bool per_user, int item) {
        test::EkranScript script;
        script.then([=](test::EkranDriver& e) {
            const QStringList in = test::dialog_inputs(&e.dialog());
            e.set_code(in[0], first);
            e.set_code(in[1], last);
            e.set_check(in[4], by_programs);
            e.set_check(in[5], per_user);
            e.set_choice(in[6], item);
            e.f9();
        });
        window().action("actIzpisPravicFirme")->trigger();
        EXPECT_EQ(script.played(), 1);
    }

    // Members are destroyed in reverse order, so the settings and the database, declared before
    // the window, outlast it.
    test::TempSettings settings_;
    test::UsersDatabase d_;
    QTemporaryDir folder_;
    std::unique_ptr<Tvf_skupna_gesla_v3> w_;
    QStringList produced_, mailed_;
    std::vector<std::shared_ptr<GridSheet>> sheets_;
    GraphicBackEnd previous_back_end_;
    ReportBackEnd previous_grid_;
    SendEmailForm previous_mail_;
};

const QString kByProgramsHeading = QStringLiteral(
    "Uporabnik             Vrsta pravice         Program     Podjetje              Pravice");
// The rule is longer than the heading because it spans the full width of the last column: 78
// characters stand before "Pravice", which leaves 70 for the rights. In the matrix below, 92 stand
// before it and 20 are left.
const QString kRule = QString(148, u'-');
const QString kMatrixRule = QString(112, u'-');

TEST_F(RightsPrintoutsOutput, TextFileSlotLinesOfBothLayouts) {
    // One print each: the dialog's answers and the complete file expected from it.
    struct Case {
        const char* what;
        bool company;
        bool by_programs, per_user;
        QStringList lines;
    };
    // By programs, each right has a row of its own; in the matrix a user's programs share one row
    // with a column each. BOR has no rights in company 0, so that row is blank in the matrix and
    // absent by programs. DARJA, without rights, is in neither. The range from 10 to 5 prints
    // company 10 alone and, unlike a reversed range of users, brings no message.
    const Case cases[] = {
        {"per user, by programs, grouped", false, true, true,
         {"Stran: 1", "Seznam pravic uporabnikov", "Uporabnik: ANA", kByProgramsHeading, kRule,
          "ANA                   Pravice programa      TQ                                +T",
          "ANA                   Pravice programa      WYRN                              +W",
          "ANA                   Prepoved podjetja                 (05) Peta d.o.o.",
          "ANA                   Individualne Pravice  TQ          (10) Deseta d.o.o.    +I",
          "Uporabnik: BOR", kByProgramsHeading, kRule,
          "BOR                   Prepoved podjetja                 (10) Deseta d.o.o.",
          "BOR                   Individualne Pravice  WYRN        (10) Deseta d.o.o.    +B",
          "Uporabnik: CENE", kByProgramsHeading, kRule,
          "CENE                  Pravice programa      WYRN                              +C"}},
        {"per user, matrix", false, false, false,
         {"Stran: 1", "Seznam pravic uporabnikov",
          "Uporabnik             Vrsta pravice         TQ    WYRN    Podjetje              Program     Pravice",
          kMatrixRule,
          "ANA                   Pravice programa      TQ    WYRN",
          "ANA                   Prepoved podjetja                   (05) Peta d.o.o.",
          "ANA                   Individualne Pravice                (10) Deseta d.o.o.    TQ          +I",
          "BOR                   Pravice programa",
          "BOR                   Prepoved podjetja                   (10) Deseta d.o.o.",
          "BOR                   Individualne Pravice                (10) Deseta d.o.o.    WYRN        +B",
          "CENE                  Pravice programa            WYRN"}},
        {"company 10 to 5, by programs", true, true, false,
         {"Stran: 1", "Seznam pravic za podjetje (10) Deseta d.o.o.", kByProgramsHeading, kRule,
          "ANA                   Pravice programa      TQ                                +T",
          "ANA                   Pravice programa      WYRN                              +W",
          "ANA                   Individualne Pravice  TQ          (10) Deseta d.o.o.    +I",
          "BOR                   Prepoved podjetja                 (10) Deseta d.o.o.",
          "BOR                   Individualne Pravice  WYRN        (10) Deseta d.o.o.    +B",
          "CENE                  Pravice programa      WYRN                              +C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The slot writes to the same file each time; removing it first means a print that wrote
        // nothing fails instead of passing on the lines of the case before.
        QFile::remove(text_file());
        if (c.company)
            print_companies(10, 5, c.by_programs, c.per_user, kTextSlotItem);
        else
            print_users(c.by_programs, c.per_user, kTextSlotItem);
        EXPECT_EQ(text_file_lines(text_file()), c.lines);
    }
    EXPECT_TRUE(d_.ui->take_message_texts().isEmpty());
}

// Users given backwards ("CENE" to "ANA"): the box says the range is reversed and the
// dialog stays for the correction; the corrected range prints.
TEST_F(RightsPrintoutsOutput, AReversedRangeOfUsersIsSaidAndTheDialogStays) {
    QFile::remove(text_file());
    // Both are set inside the second step and checked after the dialog has closed.
    QStringList first_box;
    bool open_after = false;
    test::EkranScript script;
    script.then([](test::EkranDriver& e) {
        const QStringList in = test::dialog_inputs(&e.dialog());
        e.set_code(in[0], "CENE");
        e.set_code(in[1], "ANA");
        // The output is chosen only here; the second step corrects the names alone, so the choice
        // has to survive the refusal.
        e.set_choice(in[4], kTextSlotItem);
        e.f9();
    });
    script.then([&](test::EkranDriver& e) {
        // This step can only play on a dialog that is waiting for an answer, and it records that
        // before changing anything.
        open_after = e.open();
        // Taking the texts also empties the store, so the check at the end sees only messages that
        // came after the correction.
        first_box = d_.ui->take_message_texts();
        const QStringList in = test::dialog_inputs(&e.dialog());
        e.set_code(in[0], "ANA");
        e.set_code(in[1], "BOR");
        e.f9();
    });
    window().action("actIzpisPravicUsers")->trigger();
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(open_after);
    ASSERT_EQ(first_box.size(), 1) << first_box.join('|').toStdString();
    EXPECT_TRUE(first_box[0].contains(QString::fromUtf8("obrnjen"))) << first_box[0].toStdString();
    EXPECT_TRUE(first_box[0].contains("CENE") && first_box[0].contains("ANA")) << first_box[0].toStdString();
    const QStringList lines = text_file_lines(text_file());
    // The blank after the name matches the table rows, where names are padded to the column width.
    EXPECT_TRUE(lines.join('\n').contains("ANA ")) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("CENE ")) << lines.join('\n').toStdString();
    EXPECT_TRUE(d_.ui->take_message_texts().isEmpty());
}

TEST_F(RightsPrintoutsOutput, TextFileSlotCompaniesGroupedStartNewPages) {
    // The matrix layout with user groups: the heading and the rule are repeated under each user's
    // name. CENE appears for both companies because her only right is in company 0, which counts
    // in each of them unless the company is forbidden.
    print_companies(5, 10, false, true, kTextSlotItem);
    const QString matrix_heading =
        "Uporabnik             Vrsta pravice         TQ    WYRN    Podjetje              Program     Pravice";
    // Company 5: ANA is forbidden there without an individual right, BOR has nothing
    // there: CENE only. Company 10 opens page 2 with its first user's heading.
    EXPECT_EQ(text_file_lines(text_file()),
              QStringList({"Stran: 1", "Seznam pravic za podjetje (5) Peta d.o.o.", "Uporabnik: CENE",
                           matrix_heading, kMatrixRule, "CENE                  Pravice programa            WYRN",
                           "Stran: 2", "Seznam pravic za podjetje (10) Deseta d.o.o.", "Uporabnik: ANA",
                           matrix_heading, kMatrixRule, "ANA                   Pravice programa      TQ    WYRN",
                           "ANA                   Individualne Pravice                (10) Deseta d.o.o.    TQ          +I",
                           "Uporabnik: BOR", matrix_heading, kMatrixRule,
                           "BOR                   Prepoved podjetja                   (10) Deseta d.o.o.",
                           "BOR                   Individualne Pravice                (10) Deseta d.o.o.    WYRN        +B",
                           "Uporabnik: CENE", matrix_heading, kMatrixRule,
                           "CENE                  Pravice programa            WYRN"}));
}

TEST_F(RightsPrintoutsOutput, PdfSlotLinesWithTheBottomRuleOfEachBlock) {
    // The user print goes first, so its file is produced_[0] and the company print's is
    // produced_[1].
    print_users(true, false, kPdfSlotItem);
    print_companies(5, 10, false, true, kPdfSlotItem);
    // Fatal, because the two indexes below would run past the list if a print had made no file.
    ASSERT_EQ(produced_.size(), 2) << d_.ui->take_message_texts().join("|").toStdString();
    // The same headings as in the text file, but with single blanks, since pdf_lines joins the
    // words with one.
    const QString heading_by_programs = "Uporabnik Vrsta pravice Program Podjetje Pravice";
    // The last row of every block is ruled; the rows above it are not.
    EXPECT_EQ(pdf_lines(produced_[0], folder_.path()),
              QStringList({"Stran: 1", "Seznam pravic uporabnikov", heading_by_programs + " [S]",
                           "ANA Pravice programa TQ +T", "ANA Pravice programa WYRN +W [S]",
                           "ANA Prepoved podjetja (05) Peta d.o.o. [S]",
                           "ANA Individualne Pravice TQ (10) Deseta d.o.o. +I [S]",
                           "BOR Prepoved podjetja (10) Deseta d.o.o. [S]",
                           "BOR Individualne Pravice WYRN (10) Deseta d.o.o. +B [S]",
                           "CENE Pravice programa WYRN +C [S]"}));
    // The matrix row of program rights has no rule; company 10 starts page 2.
    const QString matrix_heading = "Uporabnik Vrsta pravice TQ WYRN Podjetje Program Pravice";
    // Program rights take a single unmarked row per user in the matrix, while the forbidden and
    // individual rows below it are ruled.
    EXPECT_EQ(pdf_lines(produced_[1], folder_.path()),
              QStringList({"Stran: 1", "Seznam pravic za podjetje (5) Peta d.o.o.", "Uporabnik: CENE",
                           matrix_heading + " [S]", "CENE Pravice programa WYRN", "Stran: 2",
                           "Seznam pravic za podjetje (10) Deseta d.o.o.", "Uporabnik: ANA", matrix_heading + " [S]",
                           "ANA Pravice programa TQ WYRN", "ANA Individualne Pravice (10) Deseta d.o.o. TQ +I [S]",
                           "Uporabnik: BOR", matrix_heading + " [S]", "BOR Prepoved podjetja (10) Deseta d.o.o. [S]",
                           "BOR Individualne Pravice (10) Deseta d.o.o. WYRN +B [S]", "Uporabnik: CENE",
                           matrix_heading + " [S]", "CENE Pravice programa WYRN"}));
    EXPECT_TRUE(d_.ui->take_message_texts().isEmpty());
}

TEST_F(RightsPrintoutsOutput, GridPreviewGetsTheCompanyLookupColumn) {
    print_companies(10, 10, true, false, kGridPreviewItem);
    ASSERT_EQ(sheets_.size(), 1u) << d_.ui->take_message_texts().join("|").toStdString();
    memdata::MemDataset rows("ROWS");
    // The rows are read from a copy, so walking through them does not move the sheet's own
    // position.
    ASSERT_TRUE(sheets_[0]->mt->copy_to(rows));
    QStringList fields;
    for (int c = 0; c < rows.field_count(); ++c) fields << rows.field_def(c).name;
    // Fatal, because a missing column gives -1, which would pass the "stands before UPORABNIK"
    // check below.
    ASSERT_GE(fields.indexOf("PODJETJE"), 0) << fields.join(",").toStdString();
    EXPECT_LT(fields.indexOf("PODJETJE"), fields.indexOf("UPORABNIK"));
    // The same six rows as company 10 gives in the text file: three for ANA, two for BOR and one
    // for CENE.
    ASSERT_EQ(rows.record_count(), 6);
    QStringList users;
    for (rows.first(); !rows.eof(); rows.next()) {
        EXPECT_EQ(rows.field("PODJETJE").as_integer(), 10);
        users << rows.field("UPORABNIK").as_string().trimmed();
    }
    EXPECT_EQ(users, QStringList({"ANA", "ANA", "ANA", "BOR", "BOR", "CENE"}));
    // The company's name sits beside its number in the second table.
    ASSERT_TRUE(sheets_[0]->mt2);
    // A reference into the sheet, valid only until sheets_ is cleared further down.
    memdata::MemDataset& names = *sheets_[0]->mt2;
    // The lookup table's fields carry the column's name after a prefix: XSIFX_ for the number and
    // XNAZX_ for the company's name.
    ASSERT_GE(names.field_index("XNAZX_PODJETJE"), 0);
    names.first();
    EXPECT_EQ(names.field("XSIFX_PODJETJE").as_integer(), 10);
    EXPECT_EQ(names.field("XNAZX_PODJETJE").as_string(), "Deseta d.o.o.");

    // The user printout has no such column.
    sheets_.clear();
    // The list was emptied first, so the size of 1 counts this print alone.
    print_users(true, false, kGridPreviewItem);
    ASSERT_EQ(sheets_.size(), 1u);
    memdata::MemDataset user_rows("ROWS");
    ASSERT_TRUE(sheets_[0]->mt->copy_to(user_rows));
    EXPECT_LT(user_rows.field_index("PODJETJE_X"), 0);
    EXPECT_GE(user_rows.field_index("PODJETJE"), 0);  // the text column "Podjetje"
    // The name PODJETJE exists in both prints, so the type tells them apart: here it is the
    // printed text, there the company's number.
    EXPECT_EQ(user_rows.field_def(user_rows.field_index("PODJETJE")).type, db::FieldType::VarChar);
}

}  // namespace
}  // namespace zeter
