// Encryption of finished PDFs: the strength and owner password settled from the program
// parameters, the result read back with qpdf and poppler, and each failure's box.
#include "core/crypto/scramble_text.h"
#include "core/state/company_state.h"
#include "printing/pdf/pdf_encryption.h"
#include "printing/tests/pdf_fixture.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace zeter {
namespace {

// Runs encrypt_pdf_file on small PDFs in a temporary folder and judges the outcome by its return
// code, the boxes it raised and what qpdf and poppler make of the file. The fixture gives each
// test a reset company state, a parameter store to fill and a recorder of boxes. Parameters have
// to be set before the call, because pdf_encryption_level and pdf_owner_password settle their
// results from them. Recorded boxes pile up within a test, so they are cleared between steps that
// count them. Code 1 means success, for encryption and decryption alike.
class PdfEncryption : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The company state is shared by the whole process, so it is reset here and again in
        // TearDown; otherwise the program name set below would reach the next test.
        reset_company_state();
        current_company().ime_programa = QStringLiteral("ZAVIZ");
    }
    void TearDown() override { reset_company_state(); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // A file that cannot be opened gives an empty array, the same result as an empty file.
    QByteArray bytes(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void set(const char* name, const QVariant& value) { params.store().values[QString::fromLatin1(name)] = value; }

    QTemporaryDir dir;
    test::ParameterStoreGuard params;
    test::RecordingUiGuard ui;
};

// Levels 2 and 3 are taken as they are and level 1 is raised to 2, whatever the parameter says.
// Any other level tried here leaves the choice to the parameter: true gives 3, false or no
// parameter gives 2. So level 7 with false ends as 2, and level 0 with true as 3.
TEST_F(PdfEncryption, LevelsAsWrittenAndReadBack) {
    struct Case {
        const char* what;
        int level;
        // An invalid QVariant stands for a parameter that is not in the store at all, which is a
        // different case from a stored false.
        QVariant aes256;
        const char* expected;  // qpdf's account of the method
        int written;
    };
    const Case cases[] = {
        {"level 2", 2, false, "AESv2", 2},
        {"level 3", 3, false, "AESv3", 3},
        {"RC4 is written as AES-128", 1, true, "AESv2", 2},
        {"level 7, parameter false", 7, false, "AESv2", 2},
        {"level 0, parameter true", 0, true, "AESv3", 3},
        {"level -1, parameter as text \"1\"", -1, QStringLiteral("1"), "AESv3", 3},
        {"no parameter: level 2", 9, QVariant(), "AESv2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The store keeps its values from one case to the next, so the last case must remove the
        // key; else it would still find the text "1" of the case before and settle on level 3.
        if (c.aes256.isValid())
            set(kPdfAes256Parameter, c.aes256);
        else
            params.store().values.remove(kPdfAes256Parameter);
        EXPECT_EQ(pdf_encryption_level(c.level), c.written);
        // The levels in the table are all different, so each case works on a file of its own and
        // does not meet one that is already encrypted.
        const QString file = test::make_test_pdf(path(QStringLiteral("l%1.pdf").arg(c.level)));
        // The requested level goes in, not the settled one, so the call has to settle it again by
        // itself. The fourth argument asks for boxes, which makes the empty message list below
        // meaningful.
        ASSERT_EQ(encrypt_pdf_file(file, "odpri", "lastnik", true, c.level, false), 1);
        EXPECT_TRUE(ui->messages().empty());
        const QString shown = test::qpdf_show_encryption(file, "odpri");
        EXPECT_TRUE(shown.contains(QStringLiteral("stream encryption method: %1").arg(c.expected))) << shown.toStdString();
        EXPECT_EQ(test::poppler_pages(file), -1);  // not without the password
        EXPECT_EQ(test::poppler_pages(file, "odpri"), 1);
        EXPECT_EQ(test::poppler_pages(file, "lastnik"), 1);
        EXPECT_TRUE(test::poppler_first_page_text(file, "odpri").contains("Stran 1"));
    }
}

// An owner password that equals the user password counts as none, since it would give the reader
// of the file the owner's rights. The stored parameter then takes its place, and the user password
// is the last resort.
TEST_F(PdfEncryption, OwnerPasswordFromTheParameterOrTheUserPassword) {
    struct Case {
        const char* what;
        // The stored value is in scrambled form, as the program keeps it, while the expected value
        // is plain text.
        QString owner_given, stored;
        QString expected;
    };
    const Case cases[] = {
        {"own owner password kept", "lastnik", scramble_text("param", false), "lastnik"},
        {"none given: the parameter unscrambled", "", scramble_text("param", false), "param"},
        {"equal to the user password: the parameter", "odpri", scramble_text("param", false), "param"},
        {"parameter empty: the user password", "", "", "odpri"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(kPdfOwnerPasswordParameter, c.stored);
        EXPECT_EQ(pdf_owner_password("odpri", c.owner_given), c.expected);
    }
    // Read back: the unscrambled parameter opens the file as its owner.
    set(kPdfOwnerPasswordParameter, scramble_text("Skrito9", false));
    const QString file = test::make_test_pdf(path("o.pdf"));
    ASSERT_EQ(encrypt_pdf_file(file, "odpri", "", false, 2, false), 1);
    EXPECT_EQ(test::poppler_pages(file, "odpri"), 1);
    EXPECT_EQ(test::poppler_pages(file, "Skrito9"), 1);
    // A wrong password gives -1, so the two successful openings above are due to the passwords and
    // not to an open file.
    EXPECT_EQ(test::poppler_pages(file, "napak"), -1);
    // Both passwords open the file, so opening alone does not tell their roles apart; qpdf names
    // the role of the one supplied.
    const QString shown = test::qpdf_show_encryption(file, "Skrito9");
    EXPECT_TRUE(shown.contains("Supplied password is owner password")) << shown.toStdString();
}

TEST_F(PdfEncryption, FailuresShowTheirBoxAndLeaveTheFile) {
    // Already encrypted: the three-line warning, code 3, file unchanged.
    const QString file = test::make_test_pdf(path("e.pdf"));
    ASSERT_EQ(encrypt_pdf_file(file, "a", "b", true, 3, false), 1);
    // Taken after the first encryption, because the refused second call must leave these very
    // bytes.
    const QByteArray encrypted = bytes(file);
    EXPECT_EQ(encrypt_pdf_file(file, "a", "b", true, 3, false), 3);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Warning);
    // Splitting at either kind of line end keeps the check independent of it. The empty middle
    // entry is the blank line between the heading and the reason.
    EXPECT_EQ(ui->last_message().text.trimmed().split(QRegularExpression("\r?\n")),
              (QStringList{"Kriptiranje PDF datoteke ni uspelo!", "", QString::fromUtf8("Datoteka je že kriptirana.")}));
    EXPECT_EQ(bytes(file), encrypted);
    ui->clear_messages();

    // Silent: the code only.
    EXPECT_EQ(encrypt_pdf_file(file, "a", "b", false, 3, false), 3);
    EXPECT_TRUE(ui->messages().empty());

    // Not a PDF: an error that says so, the file untouched.
    const QString text = path("zapis.pdf");
    {
        // The inner block closes the file, so its content is on disk before the encryption reads
        // it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("to ni PDF\n");
    }
    // The table's text for code 5 speaks of a signed document, yet this input returns 5 too. The
    // code alone does not tell the cause; the box does.
    EXPECT_EQ(encrypt_pdf_file(text, "a", "", true, 2, false), 5);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui->last_message().text.contains("Datoteka ni PDF dokument.")) << ui->last_message().text.toStdString();
    EXPECT_EQ(bytes(text), QByteArray("to ni PDF\n"));
    ui->clear_messages();

    // Read-only folder: the protected copy cannot replace the file.
    QTemporaryDir locked_dir;
    const QString locked = test::make_test_pdf(locked_dir.filePath("r.pdf"));
    const QByteArray plain = bytes(locked);
    // A folder with read and execute rights only still lets its files be opened, but nothing in it
    // can be created, renamed or removed.
    QFile::setPermissions(locked_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(locked, QFileDevice::ReadOwner);
    const int result = encrypt_pdf_file(locked, "a", "", true, 2, false);
    // Write permission comes back before any check, because a failed ASSERT leaves the test at
    // once and the temporary folder could then not be deleted.
    QFile::setPermissions(locked_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Root is not held back by permission bits, so the call may succeed there and its result is
    // checked for other users only.
    if (::geteuid() != 0) {
        EXPECT_EQ(result, 6);
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_TRUE(ui->last_message().text.contains(QString::fromUtf8("Napaka pri shranjevanju PDF datoteke.")));
        EXPECT_EQ(bytes(locked), plain);
    }

    // The message table.
    EXPECT_TRUE(pdf_encryption_message(1).isEmpty());
    EXPECT_TRUE(pdf_encryption_message(2).endsWith(QString::fromUtf8("Neuspešno kreiranje TMP datoteke.")));
    EXPECT_TRUE(pdf_encryption_message(4).endsWith("Nepodprt kriptirni algoritem."));
    EXPECT_TRUE(pdf_encryption_message(5).endsWith("Ne morem kriptirati podpisanega dokumenta."));
    EXPECT_EQ(pdf_encryption_message(99), QString::fromUtf8("Kriptiranje PDF datoteke ni bilo uspešno."));
}

TEST_F(PdfEncryption, DecryptWithEitherPassword) {
    const QString file = test::make_test_pdf(path("d.pdf"));
    ASSERT_EQ(encrypt_pdf_file(file, "odpri", "lastnik", false, 2, false), 1);
    // The last argument turns the same call into decryption, which works in place: afterwards the
    // file opens without a password.
    EXPECT_EQ(encrypt_pdf_file(file, "odpri", "lastnik", false, 2, true), 1);
    EXPECT_EQ(test::poppler_pages(file), 1);
    EXPECT_TRUE(test::qpdf_show_encryption(file).contains("File is not encrypted"));
}

}  // namespace
}  // namespace zeter
