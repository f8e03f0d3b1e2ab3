// The code-change report with the whole program's wiring: the real report engine writes
// it to a PDF slot (read back with pdftotext) and to a spreadsheet slot (read back with
// openpyxl).
#include "app/zeter_start.h"
#include "codelists/trace/code_change_report.h"
#include "core/lookups/code_list_registry.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
#include "forms/interfaces/mail_compose.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/workbook_reader.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Each pair becomes one key in section TISKALNIKn, so n = 2 writes to TISKALNIK2. Keys absent from
// the map are not touched.
void write_slot(int n, const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it)
        write_setting(QStringLiteral("TISKALNIK%1").arg(n), it.key(), it.value());
}

// Walks subfolders too, so a test finds its output without knowing the file name or folder the
// report chose. Callers filter by suffix, as everything under the folder is listed.
QStringList files_in(const QString& folder) {
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) out << it.next();
    return out;
}

// Builds a small company database with one logged change, and replaces the mail form and the
// desktop opener so that a report can run to its end without a user. report_to() plays the
// dialogs; the test then looks for the files under dir_.
class CodeChangeOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        register_libraries();
        defs_.ime_programa = "TEST";
        // Built here and not with the other members, because defs_ has to be filled in first.
        company_.emplace(db_, defs_);
        current_company().exe_dir = dir_.path();
        // Both printer slots of the test point to this folder.
        QDir().mkpath(dir_.filePath("izpisi"));
        db_.exec("CREATE TABLE SM (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))");
        // Code 10 is the one the log row below refers to in INT_SIFRA.
        db_.exec(QString::fromUtf8("INSERT INTO SM VALUES (10, 'Uprava')"));
        // Old and new values have a column pair per type: integer, text, date, real and memo. The
        // test row fills the text pair and leaves the others NULL.
        db_.exec("CREATE TABLE LOGDAT_SIFRANT (IME_TABELE CHAR(30), IME_POLJA CHAR(30), IME_PROGRAMA CHAR(10), "
                 "UPORABNIK CHAR(20), ID_UPORABNIK INTEGER, POSTAJA CHAR(20), OPRAVILO INTEGER, OPIS CHAR(80), MENU "
                 "CHAR(20), OPIS2 CHAR(50), KDAJ TIMESTAMP, DATUM TIMESTAMP, INT_SIFRA INTEGER, CHR_SIFRA CHAR(30), "
                 "INT_SIFRA2 INTEGER, OLD_INT_VAL INTEGER, OLD_CHR_VAL CHAR(80), OLD_DATE_VAL TIMESTAMP, "
                 "OLD_REAL_VAL DOUBLE PRECISION, OLD_MEMO_VAL BLOB SUB_TYPE 1, NEW_INT_VAL INTEGER, NEW_CHR_VAL "
                 "CHAR(80), NEW_DATE_VAL TIMESTAMP, NEW_REAL_VAL DOUBLE PRECISION, NEW_MEMO_VAL BLOB SUB_TYPE 1)");
        // The expected texts come from this row: OPRAVILO 2 and OPIS 'Sprememba' are looked for as
        // "2-Sprememba", and KDAJ as "10:15:30". The new value has a non-ASCII letter, so the
        // read-back also covers the encoding.
        db_.exec(QString::fromUtf8(
            "INSERT INTO LOGDAT_SIFRANT (IME_TABELE, IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, "
            "OPRAVILO, OPIS, MENU, KDAJ, DATUM, INT_SIFRA, OLD_CHR_VAL, NEW_CHR_VAL) VALUES ('SM', 'NAZIV', 'TEST', "
            "'ANA', 1, 'PC1', 2, 'Sprememba', 'Šifranti', '2026-03-01 10:15:30', '2026-03-01', 10, 'Uprava', "
            "'Uprava in računovodstvo')"));
        // The lambda holds this fixture's pointer, so it must be taken out again before the
        // fixture goes; the form returned here is kept for that.
        previous_mail_ = set_send_email_form([this](const SendEmailRequest& r) {
            ++mails_;
            return r.attachments.join(";");
        });
        // Answers true without starting any program and notes the path it was given.
        previous_opener_ = set_desktop_opener([this](const QUrl& url) {
            opened_ << url.toLocalFile();
            return true;
        });
    }
    // The handlers that point into this fixture go first, then the company guard, while db_ and
    // defs_ it was built from still exist.
    void TearDown() override {
        set_desktop_opener(std::move(previous_opener_));
        set_send_email_form(std::move(previous_mail_));
        company_.reset();
    }
    // The report of SM through the output slot of the drop-down's item.
    void report_to(const QString& slot_name, bool spreadsheet) {
        // The steps are queued before the report is called, since they answer the dialogs that
        // come up during that call.
        test::EkranScript script;
        script.then([slot_name](test::EkranDriver& d) {
            bool chosen = false;
            for (QComboBox* box : d.dialog().findChildren<QComboBox*>()) {
                // findText gives -1 for no match and 0 for the first item, hence the test for >=
                // 0. A partial match is enough, so an item may hold more than the slot's name.
                const int i = box->findText(slot_name, Qt::MatchContains);
                if (i >= 0) {
                    d.set_choice(box->objectName(), i);
                    chosen = true;
                }
            }
            // Not an ASSERT: the step must still reach F9 when the slot is missing, or the dialog
            // would be left unanswered.
            EXPECT_TRUE(chosen) << slot_name.toStdString();
            d.f9();
        });
        // The spreadsheet asks whether to open or mail the file: open.
        if (spreadsheet) script.then([](test::EkranDriver& d) { d.f9(); });
        code_change_report("SM", "", "");
        // A PDF takes one dialog, a spreadsheet two. A lower count means that an expected dialog
        // never came.
        EXPECT_EQ(script.played(), spreadsheet ? 2 : 1);
    }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::ParameterStoreGuard params_;
    test::RecordingUiGuard ui_;
    test::TempDatabase db_;
    TDatoteke defs_;
    // Declared after db_ and defs_, so it is also destroyed before them.
    std::optional<test::CompanyDatabaseGuard> company_;
    int mails_ = 0;
    QStringList opened_;
    SendEmailForm previous_mail_;
    DesktopOpener previous_opener_;
};

TEST_F(CodeChangeOutput, PdfAndSpreadsheetReadBack) {
    ASSERT_FALSE(QStandardPaths::findExecutable("pdftotext").isEmpty())
        << "pdftotext is not installed (scripts/bootstrap)";
    // NAZIV is the text report_to() searches for in the drop-down. DATOTEKA ends with a slash: it
    // gives a folder, not a file name.
    write_slot(1, {{"NAZIV", "PDF"}, {"VRATA", 9}, {"DATOTEKA", dir_.filePath("izpisi/")}});
    write_slot(2, {{"NAZIV", "Excel"}, {"VRATA", 10}, {"XLSX_XLS_CSV", 0}, {"DATOTEKA", dir_.filePath("izpisi/")}});

    report_to("PDF", false);
    QStringList pdfs;
    for (const QString& f : files_in(dir_.path()))
        if (f.endsWith(".pdf", Qt::CaseInsensitive)) pdfs << f;
    // Stops here unless there is exactly one, because pdfs[0] is read next. On failure the files
    // found and the recorded messages are printed.
    ASSERT_EQ(pdfs.size(), 1) << files_in(dir_.path()).join(" ").toStdString()
                              << ui_->take_message_texts().join("|").toStdString();
    QProcess p;
    // The final "-" sends the text to standard output, and -layout keeps the cells of a table row
    // side by side on a line.
    p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdfs[0], "-"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // Title, captions and values are checked one by one, so a failure names each missing text. A
    // value wrapped onto a second line would not match.
    for (const char* part : {"Sledljivost šifrantov - tabela SM", "Uporabnik", "Stara vrednost", "Nova vrednost",
                             "ANA", "2-Sprememba", "Uprava in računovodstvo", "10:15:30", "Postaja", "PC1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();

    // The PDF of the first run is still in the folder, so the search below goes by the .xlsx
    // suffix.
    report_to("Excel", true);
    QStringList books;
    for (const QString& f : files_in(dir_.path()))
        if (f.endsWith(".xlsx", Qt::CaseInsensitive)) books << f;
    ASSERT_EQ(books.size(), 1) << files_in(dir_.path()).join(" ").toStdString()
                               << ui_->take_message_texts().join("|").toStdString();
    bool missing = false;
    QString error;
    // A missing Python module and an unreadable workbook are reported apart; the module is checked
    // first so that its message names what to install.
    const QJsonObject book = test::read_workbook(books[0], &missing, &error);
    ASSERT_FALSE(missing) << "python3-openpyxl is not installed (scripts/bootstrap)";
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // The rows of all sheets go into one list, cells joined by '|', so a search can look at a
    // whole row at once.
    QStringList rows;
    for (const QJsonValue& sheet : book.value(QStringLiteral("sheets")).toArray())
        for (const QStringList& row : test::sheet_rows(sheet.toObject())) rows << row.join('|');
    // Gives the first row that contains the text, or an empty string, on which the checks below
    // fail and print the rows.
    const auto row_with = [&rows](const QString& part) {
        for (const QString& r : rows)
            if (r.contains(part)) return r;
        return QString();
    };
    // One line per record: every column on it.
    const QString headings = row_with("Stara vrednost");
    EXPECT_TRUE(headings.contains("Postaja")) << rows.join("\n").toStdString();
    EXPECT_TRUE(headings.contains("Nova vrednost"));
    // All parts must be on this same row: a record spread over two rows would fail here even
    // though every text is in the workbook.
    const QString record = row_with("2-Sprememba");
    for (const char* part : {"ANA", "PC1", "10:15:30", "NAZIV", "Uprava in računovodstvo"})
        EXPECT_TRUE(record.contains(QString::fromUtf8(part))) << part << "\n" << rows.join("\n").toStdString();
}

}  // namespace
}  // namespace zeter
