// PDF protection and signing on files made by QPdfWriter, checked with the qpdf command,
// poppler's pdfsig and openssl; the certificates are made by the openssl command.
#include "core/crypto/certificate.h"
#include "core/crypto/crypto_error.h"
#include "core/crypto/jwt.h"
#include "core/files/temp_files.h"
#include "core/pdf/pdf_protect.h"
#include "core/pdf/pdf_sign.h"
#include "core/pdf/signature_field.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zeter {
namespace {

// Changes PDF files in place with protect_pdf and sign_pdf and lets outside programs judge the
// result: qpdf the encryption, pdfsig the signature, openssl the token. This helper runs those
// programs and returns their exit code, or -1 after a crash. The fixture makes the documents and
// certificates and points TMPDIR at a folder of its own, so a test can also see that no working
// copy stays behind. Most failure tests compare the file byte by byte with its state before the
// call. The certificate setting and password provider are set per test, before signing.
int run(const QString& program, const QStringList& args, QString* output = nullptr, const QString& cwd = {}) {
    QProcess p;
    p.setWorkingDirectory(cwd);
    // Error output joins the normal output, so a failing check can print what the tool complained
    // about.
    p.setProcessChannelMode(QProcess::MergedChannels);
    // With no input to read, a tool that asks for a password gets the end of the input instead of
    // waiting for the time limit.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, args);
    p.waitForFinished(120000);
    if (output) *output = QString::fromLocal8Bit(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Gives each test its own folder, settings and recording UI, and the makers and checkers shared by
// the tests of encryption, signing and tokens.
class Pdf : public ::testing::Test {
protected:
    void SetUp() override {
        // Temporary copies go to this test's own folder, so that leftovers can be counted.
        saved_tmpdir_ = qgetenv("TMPDIR");
        // Must come before anything asks for the temporary folder; the ASSERT below confirms that
        // the program's own temp_folder() follows the change.
        qputenv("TMPDIR", QFile::encodeName(dir.filePath("tmp")));
        QDir().mkpath(dir.filePath("tmp"));
        ASSERT_TRUE(temp_folder().startsWith(dir.filePath("tmp"))) << temp_folder().toStdString();
        reset_company_state();
        // Signing writes this name into the signature; the letters outside ASCII test its
        // encoding.
        current_company().naziv = QStringLiteral("Podjetje Čžš d.o.o.");
    }
    void TearDown() override {
        qputenv("TMPDIR", saved_tmpdir_);
        // A test's provider may refer to that test's local variables, so it must not outlive the
        // test.
        set_certificate_password_provider({});
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    QString make_pdf(const QString& name, int pages = 2) const {
        const QString file = path(name);
        QPdfWriter writer(file);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int i = 0; i < pages; ++i) {
            // The writer begins with a page open, so only the second and later ones are asked for.
            if (i > 0) writer.newPage();
            painter.drawText(200, 400, QStringLiteral("Stran %1 čšž").arg(i + 1));
        }
        painter.end();
        return file;
    }
    // A file that cannot be opened gives an empty array, not a failure.
    QByteArray bytes(const QString& file) const {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Returns qpdf's exit code: 0 for a sound file, 2 for errors, which includes a missing or
    // wrong password. A null password leaves the option out, while an empty one is passed on.
    int qpdf_check(const QString& file, const QString& password = {}) const {
        QStringList args;
        if (!password.isNull()) args << "--password=" + password;
        args << "--check" << file;
        return run("qpdf", args);
    }
    // Files left in the private temporary folder.
    QStringList leftovers() const {
        // Looks in two places: the folders below the private temporary folder, and the files
        // beginning with a dot beside the test's documents.
        QStringList out;
        for (const QFileInfo& f : QDir(path("tmp")).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
            for (const QFileInfo& g : QDir(f.absoluteFilePath()).entryInfoList(QDir::Files)) out << g.fileName();
        for (const QFileInfo& f : QDir(dir.path()).entryInfoList({".*"}, QDir::Files | QDir::Hidden)) out << f.fileName();
        return out;
    }
    // A self-signed certificate in a PKCS#12 file; key "rsa" or "ec".
    QString make_certificate(const QString& name, const QString& common_name, const QString& password,
                             const QString& key = "rsa") const {
        QString out;
        // The option -nodes leaves the key unencrypted, so openssl asks for nothing. Key and .pem
        // stay outside the store folder, which thus holds only .p12 files; the token test reads
        // the .pem later.
        QStringList args{"req", "-x509", "-days", "2", "-nodes", "-subj", "/CN=" + common_name, "-keyout", path(name + ".key"),
                         "-out", path(name + ".pem")};
        if (key == "rsa")
            args << "-newkey" << "rsa:2048";
        else
            args << "-newkey" << "ec" << "-pkeyopt" << "ec_paramgen_curve:prime256v1";
        QDir().mkpath(path("store"));
        // EXPECT instead of ASSERT, because an ASSERT cannot stand in a function that returns a
        // value.
        EXPECT_EQ(run("openssl", args, &out), 0) << out.toStdString();
        EXPECT_EQ(run("openssl", {"pkcs12", "-export", "-inkey", path(name + ".key"), "-in", path(name + ".pem"), "-out",
                                  path("store/" + name + ".p12"), "-passout", "pass:" + password},
                      &out),
                  0)
            << out.toStdString();
        return path("store/" + name + ".p12");
    }

    QTemporaryDir dir{qEnvironmentVariable("ZETER_TEST_TMP") + "/pdf-XXXXXX"};
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QByteArray saved_tmpdir_;
};

TEST_F(Pdf, EachMethodOpensOnlyWithAPassword) {
    struct Case {
        int algorithm;
        // The revision of the encryption as qpdf prints it, by which the test tells the methods
        // apart.
        const char* shown;
    };
    const Case cases[] = {{pdf_rc4_128, "R = 3"}, {pdf_aes_128, "R = 4"}, {pdf_aes_256, "R = 6"}};
    for (const Case& c : cases) {
        const QString file = make_pdf(QStringLiteral("m%1.pdf").arg(c.algorithm));
        QString error;
        ASSERT_EQ(protect_pdf(file, c.algorithm, "uporabnik", "lastnik", false, &error), protect_done) << error.toStdString();
        // No password and a wrong one fail alike; user and owner password each open the file
        // alone.
        EXPECT_EQ(qpdf_check(file), 2) << c.shown;
        EXPECT_EQ(qpdf_check(file, "narobe"), 2) << c.shown;
        EXPECT_EQ(qpdf_check(file, "uporabnik"), 0) << c.shown;
        EXPECT_EQ(qpdf_check(file, "lastnik"), 0) << c.shown;
        QString shown;
        run("qpdf", {"--password=lastnik", "--show-encryption", file}, &shown);
        EXPECT_TRUE(shown.contains(c.shown)) << shown.toStdString();
        // RC4 has no AES filter in the listing, so only the other two methods are checked for one.
        if (c.algorithm != pdf_rc4_128) {
            EXPECT_TRUE(shown.contains("AESv")) << shown.toStdString();
        }

        // The fifth argument true removes the protection. The user password alone is enough for
        // that, and the file then opens without any.
        ASSERT_EQ(protect_pdf(file, c.algorithm, "uporabnik", {}, true, &error), protect_done) << error.toStdString();
        EXPECT_EQ(qpdf_check(file), 0);
        run("qpdf", {"--show-encryption", file}, &shown);
        EXPECT_TRUE(shown.contains("not encrypted")) << shown.toStdString();
    }
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(Pdf, WrongStateMethodAndDamageLeaveTheFileAlone) {
    const QString plain = make_pdf("plain.pdf");
    const QByteArray original = bytes(plain);
    // A method number outside the supported ones is refused before the file is touched.
    EXPECT_EQ(protect_pdf(plain, 5, "u", "o", false), protect_unsupported_method);
    // The state must fit the direction: removing protection needs an encrypted file, adding it a
    // plain one.
    EXPECT_EQ(protect_pdf(plain, pdf_aes_256, "u", "o", true), protect_wrong_state);
    EXPECT_EQ(bytes(plain), original);

    ASSERT_EQ(protect_pdf(plain, pdf_aes_256, "u", "o", false), protect_done);
    const QByteArray encrypted = bytes(plain);
    EXPECT_EQ(protect_pdf(plain, pdf_aes_128, "u", "o", false), protect_wrong_state);
    // The state is right here, so a wrong password counts as failed work and not as a wrong state.
    EXPECT_EQ(protect_pdf(plain, pdf_aes_256, "wrong", "", true), protect_work_failed);
    EXPECT_EQ(bytes(plain), encrypted);

    // Open with an empty user password: still encrypted for the check.
    const QString open = make_pdf("open.pdf");
    // Anyone can open such a file without typing a password, so the state check cannot go by
    // whether a password is asked for.
    ASSERT_EQ(protect_pdf(open, pdf_aes_128, "", "lastnik", false), protect_done);
    EXPECT_EQ(protect_pdf(open, pdf_aes_128, "x", "y", false), protect_wrong_state);

    const QString damaged = path("damaged.pdf");
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A PDF keeps its cross-reference table and trailer at the end, so the first half alone has
    // lost both.
    f.write(original.left(original.size() / 2));
    f.close();
    const QByteArray half = bytes(damaged);
    QString error;
    EXPECT_EQ(protect_pdf(damaged, pdf_aes_256, "u", "o", false, &error), protect_work_failed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(bytes(damaged), half);
    // All these failures are reported by the return value and the error text, without a box.
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(Pdf, FailedCopyIsShownAndLockedTargetStaysUnchanged) {
    // A path of 100 characters: each line of the message stays under the box's width of
    // 160, the whole text does not; the box breaks it at its line breaks only.
    // Under a folder that exists nowhere, whatever the length of $TMPDIR.
    const QString head = QStringLiteral("/zeter-missing-%1-").arg(QCoreApplication::applicationPid());
    const QString tail = QStringLiteral("/missing.pdf");
    // The filler makes up for the varying length of the process id. With 4321 the head has 20
    // characters and the end 12, so 68 letters are added to reach 100.
    const QString missing = head + QString(100 - head.size() - tail.size(), u'd') + tail;
    ASSERT_EQ(missing.size(), 100);
    ASSERT_FALSE(QFileInfo::exists(QFileInfo(missing).path()));
    EXPECT_EQ(protect_pdf(missing, pdf_aes_256, "u", "o", false), protect_copy_failed);
    ASSERT_EQ(ui->messages().size(), 1u);
    // Only the beginning is compared, because the name of the temporary copy that follows differs
    // from run to run.
    EXPECT_TRUE(ui->last_message().text.startsWith(
        QStringLiteral("Neuspešno kreiranje TMP datoteke.\r\n(Napaka pri kopiranju PDF datoteke: ") + missing +
        "\r\nv začasno datoteko za kriptiranje: "))
        << ui->last_message().text.toStdString();

    const QString file = make_pdf("locked.pdf");
    const QByteArray original = bytes(file);
    // A flock lock belongs to the open file, not to the process, so this shared lock blocks an
    // exclusive one taken through another descriptor in the same test.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    // The encryption is done on a copy and only writing it back fails, so the original keeps its
    // bytes and the copy is removed.
    EXPECT_EQ(protect_pdf(file, pdf_aes_256, "u", "o", false), protect_write_back_failed);
    ::close(fd);
    EXPECT_EQ(bytes(file), original);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST(SignatureField, GeometryInPdfUnitsOf70PerInch) {
    struct Case {
        double left, top, width, height;
        bool last;
        // The expected rectangle in whole PDF units; the four doubles above are millimetres.
        int x, y, w, h;
    };
    // A length becomes millimetres * 70 / 25.4, rounded to the nearest unit: 20 mm gives 55.1 and
    // so 55, 30 mm gives 82.7 and so 83. A top of -1 chooses the last page, and a width or height
    // of 0 takes the default of 60 or 20 mm. The y counts from the bottom of the page, so a larger
    // top gives a smaller y.
    const Case cases[] = {
        {0, 0, 0, 0, false, 55, 55, 165, 55},        // automatic: 20 mm from left and bottom, 60 x 20 mm
        {0, -1, 0, 0, true, 0, 55, 165, 55},         // bottom of the last page: 20 mm up
        {30, -1, 50, 15, true, 83, 28, 138, 41},     // with a height of 15: 10 mm up
        {10, 25, 0, 0, false, 28, 661, 165, 55},     // 730 - 25 mm
        {10, 40, 0, 15, false, 28, 730 - 83, 165, 41},  // s = 25 - 15: 730 - 30 mm
        {0, 0, 10, 10, false, 55, 55, 28, 28},
    };
    for (const Case& c : cases) {
        const SignatureFieldPlacement p = signature_field_placement(c.left, c.top, c.width, c.height);
        EXPECT_EQ(p.last_page, c.last) << c.left << " " << c.top;
        EXPECT_EQ(p.x, c.x) << c.left << " " << c.top;
        EXPECT_EQ(p.y, c.y) << c.left << " " << c.top;
        EXPECT_EQ(p.width, c.w) << c.left << " " << c.top;
        EXPECT_EQ(p.height, c.h) << c.left << " " << c.top;
    }
    EXPECT_EQ(millimetres_to_pdf_units(25.4), 70);
}

TEST_F(Pdf, SignedFileVerifiesWithPdfsig) {
    make_certificate("podpisnik", QStringLiteral("Podpisnik Test"), "geslo");
    // The setting names a folder here; other tests give it a single .p12 file, and both work.
    ASSERT_TRUE(write_setting("Podpis", "Certifikati", path("store"), RegistryRoot::Default, true));
    QStringList asked;
    // The provider is handed the path of the certificate file. The list shows that it was asked
    // once, and for the right file.
    set_certificate_password_provider([&asked](const QString& file) {
        asked << file;
        return QStringLiteral("geslo");
    });
    const QString file = make_pdf("podpis.pdf", 3);
    QString error;
    // Certificate 0, then left, top, width and height in millimetres. These are the values of the
    // third row in the geometry table, so the field must lie at 83, 28 and measure 138 by 41.
    ASSERT_EQ(sign_pdf(file, 0, 30, -1, 50, 15, {}, {}, &error), sign_done) << error.toStdString();
    EXPECT_EQ(asked, QStringList{path("store/podpisnik.p12")});

    QString out;
    run("pdfsig", {file}, &out);
    EXPECT_TRUE(out.contains("Signature Validation: Signature is Valid.")) << out.toStdString();
    EXPECT_TRUE(out.contains("Podpisnik Test")) << out.toStdString();
    // The signature covers the whole file, with nothing after or outside it.
    EXPECT_TRUE(out.contains("Total document signed")) << out.toStdString();
    EXPECT_EQ(qpdf_check(file), 0);

    // The field: on the last page, 10 mm above its bottom.
    QPDF pdf;
    pdf.processFile(QFile::encodeName(file).constData());
    std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    // The field is looked for on the last of three pages; the ASSERT keeps back() and front() from
    // being the same page.
    ASSERT_EQ(pages.size(), 3u);
    QPDFObjectHandle annots = pages.back().getObjectHandle().getKey("/Annots");
    ASSERT_TRUE(annots.isArray());
    const QPDFObjectHandle::Rectangle rect = annots.getArrayItem(0).getKey("/Rect").getArrayAsRectangle();
    EXPECT_DOUBLE_EQ(rect.llx, 83);
    EXPECT_DOUBLE_EQ(rect.lly, 28);
    EXPECT_DOUBLE_EQ(rect.urx - rect.llx, 138);
    EXPECT_DOUBLE_EQ(rect.ury - rect.lly, 41);
    // The first page may have no annotation list or an empty one, but no field.
    QPDFObjectHandle first = pages.front().getObjectHandle().getKey("/Annots");
    EXPECT_TRUE(!first.isArray() || first.getArrayNItems() == 0);
    EXPECT_EQ(annots.getArrayItem(0).getKey("/V").getKey("/Reason").getUTF8Value(), "I am the author of this document");
    EXPECT_EQ(annots.getArrayItem(0).getKey("/V").getKey("/Filter").getName(), "/Adobe.PPKMS");
    // The signer shown is the company's name from SetUp with " (C)" added, read back as UTF-8.
    EXPECT_EQ(annots.getArrayItem(0).getKey("/V").getKey("/Name").getUTF8Value(), "Podjetje Čžš d.o.o. (C)");

    // A second signature would break the first: refused, file unchanged.
    const QByteArray signed_bytes = bytes(file);
    EXPECT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, {}, {}), sign_work_failed);
    EXPECT_EQ(bytes(file), signed_bytes);
    EXPECT_EQ(leftovers(), QStringList());
}

TEST_F(Pdf, EncryptedDocumentIsSignedUnencryptedWithItsPassword) {
    make_certificate("a", "Podpisnik A", "pw");
    ASSERT_TRUE(write_setting("Podpis", "Certifikati", path("store/a.p12"), RegistryRoot::Default, true));
    set_certificate_password_provider([](const QString&) { return QStringLiteral("pw"); });
    const QString file = make_pdf("enc.pdf");
    ASSERT_EQ(protect_pdf(file, pdf_aes_256, "uporabnik", "lastnik", false), protect_done);
    const QByteArray encrypted = bytes(file);
    // When neither password opens the document, signing reports that it is encrypted and does not
    // begin.
    EXPECT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, "narobe", "napak"), sign_encrypted);
    EXPECT_EQ(bytes(file), encrypted);
    QString error;
    // One matching password is enough: the user password is right and the owner password wrong.
    ASSERT_EQ(sign_pdf(file, 0, 20, 30, 0, 0, "uporabnik", "napak", &error), sign_done) << error.toStdString();
    EXPECT_EQ(qpdf_check(file), 0);  // no password needed any more
    QString out;
    run("pdfsig", {file}, &out);
    EXPECT_TRUE(out.contains("Signature Validation: Signature is Valid.")) << out.toStdString();
}

TEST_F(Pdf, CertificateProblemsLeaveTheFileAlone) {
    const QString file = make_pdf("c.pdf");
    const QByteArray original = bytes(file);
    EXPECT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, {}, {}), sign_no_certificate);  // no store configured
    make_certificate("b", "Podpisnik B", "pravo");
    ASSERT_TRUE(write_setting("Podpis", "Certifikati", path("store"), RegistryRoot::Default, true));
    // With one certificate in the store only index 0 exists; the index just past it and a negative
    // one are refused alike.
    EXPECT_EQ(sign_pdf(file, 1, 0, 0, 0, 0, {}, {}), sign_no_certificate);  // index == count
    EXPECT_EQ(sign_pdf(file, -1, 0, 0, 0, 0, {}, {}), sign_no_certificate);
    QString error;
    // No provider is set yet, so there is no password to try. A missing and a wrong password give
    // the same kind of message, one that names the certificate's password.
    EXPECT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, {}, {}, &error), sign_work_failed);  // no password given
    EXPECT_TRUE(error.contains("geslo certifikata")) << error.toStdString();
    set_certificate_password_provider([](const QString&) { return QStringLiteral("napačno"); });
    EXPECT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, {}, {}, &error), sign_work_failed);
    EXPECT_TRUE(error.contains("geslo certifikata")) << error.toStdString();
    EXPECT_EQ(bytes(file), original);

    set_certificate_password_provider([](const QString&) { return QStringLiteral("pravo"); });
    // From here on the password is right, so with the shared lock held only the last step, writing
    // back, can fail.
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY);
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    EXPECT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, {}, {}), sign_write_back_failed);
    ::close(fd);
    EXPECT_EQ(bytes(file), original);
    // A document that does not exist fails at the first step, copying it.
    EXPECT_EQ(sign_pdf(path("none.pdf"), 0, 0, 0, 0, 0, {}, {}), sign_copy_failed);
    EXPECT_EQ(leftovers(), QStringList());
}

// The producer's comment lines at the head of the file outlive encryption and signing.
TEST_F(Pdf, HeadCommentLinesAreCarriedOver) {
    const QString file = make_pdf("glava.pdf");
    // The literal is split after \xe8 because a hex escape takes every hex digit that follows, and
    // the next letter is an e. That byte is not valid UTF-8 in this place, so the test also shows
    // that the lines are carried over as raw bytes.
    const std::string head = "%ProgramName=ZAVIZ\n%DocumentTitle=Pla\xe8" "e\n\n";
    {
        QPDF pdf;
        pdf.processFile(QFile::encodeName(file).constData());
        const QByteArray target = QFile::encodeName(file + ".new");  // the writer keeps the name until write()
        QPDFWriter w(pdf, target.constData());
        w.setExtraHeaderText(head);
        w.write();
    }
    // QFile::rename does not replace an existing file, so the old one must go first.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(file + ".new", file));
    // Returns as many bytes as the head has, starting after the second line break. The first line
    // holds the PDF version and the second the binary marker, so the comment lines begin on the
    // third.
    auto head_of = [this, &head](const QString& f) {
        const QByteArray b = bytes(f);
        const qsizetype first = b.indexOf('\n', b.indexOf('\n') + 1) + 1;  // after version and binary lines
        return b.mid(first, static_cast<qsizetype>(head.size()));
    };
    // Checks the test's own preparation: without the lines in place the later comparisons would
    // mean nothing.
    ASSERT_EQ(head_of(file), QByteArray::fromStdString(head));

    // Encrypting, decrypting and signing each write the file anew, so the head is compared after
    // every step.
    ASSERT_EQ(protect_pdf(file, pdf_aes_256, "u", "o", false), protect_done);
    EXPECT_EQ(head_of(file), QByteArray::fromStdString(head));
    ASSERT_EQ(protect_pdf(file, pdf_aes_256, "u", "o", true), protect_done);
    EXPECT_EQ(head_of(file), QByteArray::fromStdString(head));

    make_certificate("g", "Podpisnik G", "pw");
    ASSERT_TRUE(write_setting("Podpis", "Certifikati", path("store/g.p12"), RegistryRoot::Default, true));
    set_certificate_password_provider([](const QString&) { return QStringLiteral("pw"); });
    QString error;
    ASSERT_EQ(sign_pdf(file, 0, 0, 0, 0, 0, {}, {}, &error), sign_done) << error.toStdString();
    EXPECT_EQ(head_of(file), QByteArray::fromStdString(head));
    QString out;
    run("pdfsig", {file}, &out);
    // The signature covers the head as well, so the lines must already be there when it is
    // calculated; inserting them afterwards would break it.
    EXPECT_TRUE(out.contains("Signature Validation: Signature is Valid.")) << out.toStdString();

    // A file without such lines gets none.
    const QString plain = make_pdf("brez.pdf");
    ASSERT_EQ(protect_pdf(plain, pdf_aes_128, "u", "o", false), protect_done);
    EXPECT_FALSE(bytes(plain).left(200).contains("%ProgramName"));
    const QByteArray b = bytes(plain);
    // The start of the third line again: without carried lines it is not a comment.
    const qsizetype third = b.indexOf('\n', b.indexOf('\n') + 1) + 1;
    EXPECT_NE(b.at(third), '%');
}

TEST_F(Pdf, JwtVerifiesWithOpensslAndNeedsAnRsaKey) {
    const QString p12 = make_certificate("jwt", "Aplikacija", "x");
    std::unique_ptr<SigningCertificate> cert = SigningCertificate::load_pkcs12(p12, "x");
    EXPECT_EQ(cert->subject_name(), "Aplikacija");
    // Without a certificate the result is an empty text and not an exception.
    EXPECT_EQ(sign_jwt_rs256("{}", "{}", nullptr), QString());

    const QString header = R"({"alg":"RS256","typ":"JWT","x5t":"abc+/="})";
    const QString payload = QStringLiteral(R"({"sub":"čšž","aud":"https://login/?a=1&b=2"})");
    const QString token = sign_jwt_rs256(header, payload, cert.get());
    const QStringList parts = token.split('.');
    ASSERT_EQ(parts.size(), 3);
    // The parts use the URL form of Base64 without padding, so none of the three characters that
    // are unsafe in an address may appear.
    EXPECT_FALSE(token.contains('=') || token.contains('+') || token.contains('/'));
    // Decoding must give back exactly the text passed in, with its letters outside ASCII and its
    // key order: the JSON is signed as given, not rebuilt.
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(parts[0].toLatin1(), QByteArray::Base64UrlEncoding)), header);
    EXPECT_EQ(QString::fromUtf8(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding)), payload);

    auto write = [&](const QString& name, const QByteArray& data) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    // The signature is made over the first two parts with the dot between them, so openssl gets
    // exactly that text and the decoded third part.
    write("input.txt", (parts[0] + '.' + parts[1]).toLatin1());
    write("sig.bin", QByteArray::fromBase64(parts[2].toLatin1(), QByteArray::Base64UrlEncoding));
    QString out;
    // Takes the public key from the .pem that make_certificate left beside the store.
    ASSERT_EQ(run("openssl", {"x509", "-in", path("jwt.pem"), "-pubkey", "-noout", "-out", path("pub.pem")}, &out), 0)
        << out.toStdString();
    EXPECT_EQ(run("openssl", {"dgst", "-sha256", "-verify", path("pub.pem"), "-signature", path("sig.bin"), path("input.txt")}, &out), 0)
        << out.toStdString();
    // One character more must make the check fail, which proves that openssl really compares the
    // content.
    write("input.txt", (parts[0] + '.' + parts[1] + "x").toLatin1());
    EXPECT_NE(run("openssl", {"dgst", "-sha256", "-verify", path("pub.pem"), "-signature", path("sig.bin"), path("input.txt")}), 0);

    const QString ec = make_certificate("ec", "EC kljuc", "x", "ec");
    std::unique_ptr<SigningCertificate> ec_cert = SigningCertificate::load_pkcs12(ec, "x");
    try {
        sign_jwt_rs256(header, payload, ec_cert.get());
        // Without this line a call that returned normally would pass the test unnoticed. The try
        // block is used because the exception's text is checked too.
        ADD_FAILURE() << "an EC key signed an RS256 token";
    } catch (const CryptoError& e) {
        EXPECT_EQ(e.text(), "Invalid key material. Expected TElRSAKeyMaterial, actual EC");
    }
}

}  // namespace
}  // namespace zeter
