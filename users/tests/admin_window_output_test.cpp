// The administration window's grid through the real grid printer and exporter: the print
// as a landscape PDF read back by poppler, the export as XLSX read by openpyxl and as XLS
// read by xlrd, and the window grouped by company over 20 companies and 30 users.
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
#include "forms/interfaces/grid_outputs.h"
#include "grids/register_grids.h"
#include "printing/gridprint/grid_print.h"
#include "printing/register_printing.h"
#include "testsupport/qt_print.h"
#include "testsupport/workbook_reader.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/tests/users_fixture.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Runs a poppler tool (pdftotext, pdfinfo) on the file; its output, or empty.
QString poppler_tool(const QString& tool, const QStringList& args) {
    // An empty path means the tool is not on PATH. The empty result then stops the print test at
    // its ASSERT on the pdfinfo output, instead of failing later on a missing page size.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return {};
    QProcess p;
    p.start(program, args);
    // False on a timeout of two minutes and also when the process never started, so both end as
    // empty output. The exit code is not looked at: a tool that fails gives whatever it had
    // written to standard output.
    if (!p.waitForFinished(120000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Cells are compared whole, so a wanted "+1" does not match a cell "+1  +2". The order of the
// cells and further cells in the row do not matter, and without rows the answer is false.
bool has_row(const std::vector<QStringList>& rows, const QStringList& wanted) {
    for (const QStringList& r : rows) {
        bool all = true;
        for (const QString& w : wanted) all = all && r.contains(w);
        if (all)
            return true;
    }
    return false;
}

class AdminWindowOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        register_grids();
        register_printing();
    }
    void SetUp() override {
        // The opener takes the place of the desktop's, so an export with opening starts no program
        // and leaves its URL in opened_. The lambda holds this, which is why TearDown has to put
        // the previous opener back.
        previous_opener_ = set_desktop_opener([this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        });
        current_company().exe_dir = d_.db.folder();
    }
    void TearDown() override {
        // The window goes first, while the database, the folder and the opener it may use are
        // still there.
        w_.reset();
        set_desktop_opener(previous_opener_);
    }
    // The values are pasted into the SQL text, so a name with an apostrophe would have to come
    // with it doubled. The same holds for user() and right().
    void company(int number, const QString& name) {
        d_.db.exec(QStringLiteral("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (%1, '%2')").arg(number).arg(name));
    }
    void user(const QString& name) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('%1', 'h')").arg(name));
    }
    void right(int firma, const QString& naziv, const QString& program, const QString& menuji) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI) VALUES "
                                  "(%1, '%2', '%3', '%4')")
                       .arg(firma)
                       .arg(naziv, program, menuji));
    }
    // ANA has a right in both companies but BOR only in the second. That difference lets the tests
    // tell rows under the right group from rows merely present somewhere.
    void small_register() {
        company(1, "Prva d.o.o.");
        company(2, "Druga d.o.o.");
        user("ANA");
        user("BOR");
        right(1, "ANA", "WYRN", "+1");
        right(2, "ANA", "TQ", "+3");
        right(2, "BOR", "WYRN", "+4");
    }
    // Call it after the register is filled, as the tests do. The events are processed so that the
    // window is shown and laid out before a test reads or prints it; the reference is good until
    // TearDown.
    Tvf_skupna_gesla& open() {
        w_ = std::make_unique<Tvf_skupna_gesla>();
        w_->m.WorkingFolder = folder_.path();
        w_->resize(1400, 900);
        w_->show();
        QCoreApplication::processEvents();
        return *w_;
    }
    // The export through the window's button into the named file, read back.
    std::vector<QStringList> export_and_read(const QString& file_name) {
        // Needs open() first, as it works on the window kept in w_.
        Tvf_skupna_gesla& w = *w_;
        const QString target = folder_.filePath(file_name);
        // The path is captured by value because the window keeps this function after the local
        // string is gone.
        w.choose_export_file = [target] { return target; };
        w.button("btnIzvozXls")->click();
        // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function with a
        // result cannot do.
        EXPECT_TRUE(QFileInfo(target).size() > 0) << target.toStdString();
        bool missing = false;
        QString error;
        const QJsonObject book = test::read_workbook(target, &missing, &error);
        if (missing)
            ADD_FAILURE() << "python3 with openpyxl and xlrd is not installed (scripts/bootstrap installs them)";
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const QJsonArray sheets = book.value(QStringLiteral("sheets")).toArray();
        // Only the first sheet is read. A workbook without sheets gives no rows, and the caller's
        // ASSERT on the empty list ends the test there.
        return sheets.isEmpty() ? std::vector<QStringList>{} : test::sheet_rows(sheets.first().toObject());
    }

    test::UsersDatabase d_;
    QTemporaryDir folder_;
    std::unique_ptr<Tvf_skupna_gesla> w_;
    std::vector<QUrl> opened_;
    DesktopOpener previous_opener_;
};

TEST_F(AdminWindowOutput, PrintIsALandscapePdfOfTheGroupedRows) {
    small_register();
    const QString pdf = folder_.filePath("pregled.pdf");
    // A copy of the hooks, put back right after the command. The replacement below captures locals
    // by reference and must not outlive this test.
    const GridOutputs previous = grid_outputs();
    // The registered printer's own drawing, into a file instead of its preview.
    std::vector<GridOutputRequest> requests;
    grid_outputs().print = [&](const GridOutputRequest& r) {
        requests.push_back(r);
        QString error;
        const bool ok = print_grid_to_pdf(r, pdf, &error);
        EXPECT_TRUE(ok) << error.toStdString();
        return ok;
    };
    Tvf_skupna_gesla& w = open();
    w.action("actIzpisPreglednice")->trigger();
    // Restored before the first ASSERT, since a failing ASSERT leaves the test at once and would
    // skip anything placed after it.
    grid_outputs() = previous;
    ASSERT_EQ(requests.size(), 1u);

    const QString info = poppler_tool("pdfinfo", {pdf});
    ASSERT_FALSE(info.isEmpty()) << "pdfinfo (poppler-utils) cannot read the file";
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    ASSERT_TRUE(size.hasMatch()) << info.toStdString();
    // pdfinfo gives the width first, so a landscape page has the larger number in the first group.
    EXPECT_GT(size.captured(1).toDouble(), size.captured(2).toDouble()) << "not landscape";
    // The long side of A4 is 297 mm: 297 / 25.4 * 72 = 841.9 points. The tolerance of one point
    // takes up rounding.
    EXPECT_NEAR(size.captured(1).toDouble(), 841.9, 1.0);  // A4

    // With -layout the text keeps the rows of the page, so a user stands after the heading of the
    // group above it. The "-" sends the text to standard output, where poppler_tool reads it.
    const QString text = poppler_tool("pdftotext", {"-layout", pdf, "-"});
    EXPECT_TRUE(text.contains("Stran: 1/1")) << text.toStdString();
    EXPECT_TRUE(text.contains("001 - Prva d.o.o.")) << text.toStdString();
    EXPECT_TRUE(text.contains("002 - Druga d.o.o.")) << text.toStdString();
    EXPECT_TRUE(text.contains("ANA"));
    EXPECT_TRUE(text.contains("BOR"));
    EXPECT_TRUE(text.contains("+4"));
    EXPECT_TRUE(text.contains("WYRN"));  // the program column's heading
    // Under the first company only ANA has a row: BOR's right is in the second.
    const qsizetype first = text.indexOf("001 - Prva d.o.o."), second = text.indexOf("002 - Druga d.o.o.");
    // The slice below runs from the first heading to the second and needs a positive length.
    ASSERT_LT(first, second);
    EXPECT_FALSE(text.mid(first, second - first).contains("BOR"));
    EXPECT_TRUE(text.mid(second).contains("BOR"));
}

TEST_F(AdminWindowOutput, ExportsReadBackByOpenpyxlAndXlrd) {
    small_register();
    open();
    for (const QString& name : {QStringLiteral("pregled.xlsx"), QStringLiteral("pregled.xls")}) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<QStringList> rows = export_and_read(name);
        ASSERT_FALSE(rows.empty());
        // The heading row names the user and the program columns.
        EXPECT_TRUE(has_row(rows, {"WYRN", "TQ"}));
        // The groups expanded: every user row of both companies is there, with its cells.
        EXPECT_TRUE(has_row(rows, {"ANA", "+1"}));
        EXPECT_TRUE(has_row(rows, {"ANA", "+3"}));
        EXPECT_TRUE(has_row(rows, {"BOR", "+4"}));
        // The company text need not fill a cell by itself, so the row is joined and searched for a
        // part of it, unlike the whole cells of has_row.
        bool company_row = false;
        for (const QStringList& r : rows) company_row = company_row || r.join(' ').contains("002 - Druga d.o.o.");
        EXPECT_TRUE(company_row);
    }
    // Each file was handed to its program once, as a file URL.
    ASSERT_EQ(opened_.size(), 2u);
    EXPECT_EQ(opened_[0].toLocalFile(), folder_.filePath("pregled.xlsx"));
    // The name decides the format, whatever its case.
    QFile xlsx(folder_.filePath("pregled.xlsx")), xls(folder_.filePath("pregled.xls"));
    ASSERT_TRUE(xlsx.open(QIODevice::ReadOnly));
    ASSERT_TRUE(xls.open(QIODevice::ReadOnly));
    // An XLSX file is a ZIP archive, which begins with "PK".
    EXPECT_EQ(xlsx.read(2), QByteArray("PK"));
    EXPECT_EQ(xls.read(4), QByteArray::fromHex("d0cf11e0"));  // an OLE2 compound file
}

TEST_F(AdminWindowOutput, TwentyCompaniesAndThirtyUsersGroupedByCompany) {
    for (int c = 1; c <= 20; ++c) company(c, QStringLiteral("Podjetje %1 d.o.o.").arg(c));
    for (int u = 1; u <= 30; ++u) {
        // Padded to two digits, UPORABNIK01 to UPORABNIK30, so sorting by text gives the order of
        // the numbers.
        const QString name = QStringLiteral("UPORABNIK%1").arg(u, 2, 10, QLatin1Char('0'));
        user(name);
        // The parity of u + c picks the program: user 1 gets TQ in company 1 (sum 2) and WYRN in
        // company 2 (sum 3). A user thus has one right in each company, and both program columns
        // are filled.
        for (int c = 1; c <= 20; ++c) right(c, name, ((u + c) % 2) ? "WYRN" : "TQ", QStringLiteral("+%1").arg(c));
    }
    Tvf_skupna_gesla& w = open();
    EXPECT_EQ(grid_view_groups(w.grid()), QStringList({"PODJETJE"}));
    EXPECT_EQ(w.grid()->model()->rowCount(), 20);  // one group row per company
    // The model is a tree: its top rows are the groups and the users hang below column 0 of each.
    // The 600 rights must give 600 rows, one for each pair of company and user.
    int user_rows = 0;
    for (int g = 0; g < w.grid()->model()->rowCount(); ++g)
        user_rows += w.grid()->model()->rowCount(w.grid()->model()->index(g, 0));
    EXPECT_EQ(user_rows, 20 * 30);
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(w.grab().save(shots + "/user_administration_v2_20x30.png"));
    }
}

}  // namespace
}  // namespace zeter
