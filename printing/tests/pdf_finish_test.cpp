// A finished PDF of the graphic output: its file name, the head lines and document
// information of the last rewrite (kept through encryption and signing), encryption,
// signing and mailing, each failure told and stopping what follows.
#include "core/crypto/certificate.h"
#include "core/crypto/scramble_text.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/text/win1250.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/report_object.h"
#include "printing/pdf/graphic_output.h"
#include "printing/pdf/pdf_encryption.h"
#include "printing/pdf/pdf_head_lines.h"
#include "printing/tests/output_fixture.h"
#include "printing/tests/pdf_fixture.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Checks how the graphic output names its file and what then happens to the finished PDF. The
// naming tests call graphic_output_path alone, first with a made-up file system and then with the
// real one. The others fill one OTiskal in SetUp and pass it with a test PDF to
// finish_graphic_pdf, or to after_graphic_file, which goes on to encryption, signing and mailing.
// Mail requests land in FakeMailForm and boxes in the recorder, both counted over the whole test,
// while the file itself is read back with outside tools.
TEST(GraphicFileName, Cases) {
    struct Case {
        const char* what;
        QString file_name;
        // Modes P and A both end in .PDF, mode H in .HTM. An extension that already fits keeps its
        // case, so .pdf and .htm stay in lower case.
        QChar mode;
        bool pdf_copy, keep;
        QString title;
        QString expected;
    };
    // Folder and name are settled separately. For "/nikjer/izpis.pdf" the folder does not exist,
    // so the program folder replaces it and the name stays: "/prog/izpis.pdf". For "/out/kaj?.pdf"
    // the folder stays, but the name is not usable and is replaced whole by a temporary one rather
    // than cleaned: "/out/MQ_tmp1.PDF".
    const Case cases[] = {
        {"empty: program folder, temporary name, .PDF", "", u'P', false, false, "", "/prog/MQ_tmp1.PDF"},
        {"empty with keep: a temporary name still gets .PDF", "", u'P', false, true, "", "/prog/MQ_tmp1.PDF"},
        {"lower-case .pdf kept", "/out/izpis.pdf", u'P', false, false, "", "/out/izpis.pdf"},
        {".txt becomes .PDF", "/out/izpis.txt", u'A', false, false, "", "/out/izpis.PDF"},
        {"no extension", "/out/izpis", u'P', false, false, "", "/out/izpis.PDF"},
        {".txt kept with keep_file_extension", "/out/izpis.txt", u'P', false, true, "", "/out/izpis.txt"},
        {"HTML: .HTM", "/out/stran.html", u'H', false, false, "", "/out/stran.HTM"},
        {"HTML: .htm kept", "/out/stran.htm", u'H', false, false, "", "/out/stran.htm"},
        {"missing folder dropped", "/nikjer/izpis.pdf", u'P', false, false, "", "/prog/izpis.pdf"},
        {"trimmed", "  /out/izpis.pdf  ", u'P', false, false, "", "/out/izpis.pdf"},
        {"the PDF copy is named after the title", "/out/", u'P', true, false, " Seznam uporabnikov ",
         "/out/Seznam uporabnikov.PDF"},
        {"the PDF copy in mode A too", "/out/x.pdf", u'A', true, false, "Seznam", "/out/Seznam.PDF"},
        {"a title that is no file name: temporary", "/out/", u'P', true, false, "a:b", "/out/MQ_tmp1.PDF"},
        {"a:b is no name", "/out/a:b", u'P', false, false, "", "/out/MQ_tmp1.PDF"},
        {"a/b: folder a (missing) dropped, name b", "a/b", u'P', false, false, "", "/prog/b.PDF"},
        {"a name with a question mark", "/out/kaj?.pdf", u'P', false, false, "", "/out/MQ_tmp1.PDF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted anew for each case, which is why each expected temporary name carries the number
        // 1.
        int temporaries = 0;
        // The fields are filled by position, and here the title stands before the keep flag, the
        // reverse of their order in Case.
        GraphicFileRequest r{c.file_name, c.mode, c.pdf_copy, c.title, c.keep, "/prog"};
        // The folder check compares with a trailing slash, so graphic_output_path has to hand over
        // the folder part with its slash. The generator's .tmp ending does not survive: the
        // expected names end in .PDF even with keep set.
        const QString path = graphic_output_path(
            r, [](const QString& folder) { return folder == "/out/" || folder == "/prog/"; },
            [&temporaries]() { return QStringLiteral("MQ_tmp%1.tmp").arg(++temporaries); });
        EXPECT_EQ(path, c.expected);
        // One name is enough for a path; asking for a second would mean that the first was thrown
        // away.
        EXPECT_LE(temporaries, 1);
    }
}

// Without the two callbacks the real file system and the built-in name generator are used. The
// result is only a name: nothing may be left behind at that path.
TEST(GraphicFileName, TemporaryNameLeavesNoFile) {
    QTemporaryDir dir;
    GraphicFileRequest r{"", u'P', false, "", false, dir.path()};
    const QString path = graphic_output_path(r);
    EXPECT_TRUE(path.startsWith(dir.path() + "/MQ_")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".PDF"));
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The mail form as a test sees it: what it was given, and "sent" at once.
class FakeMailForm {
public:
    // The installed function holds a pointer to this object, so the object must stay in place for
    // as long as the function is installed. The form that was set before is kept for the
    // destructor.
    FakeMailForm() {
        previous_ = set_send_email_form([this](const SendEmailRequest& r) {
            requests.push_back(r);
            // Several attachments come back as one text with semicolons between them.
            return r.attachments.join(";");
        });
    }
    // Puts the earlier form back; otherwise the next mail would be written into an object that no
    // longer exists.
    ~FakeMailForm() { set_send_email_form(std::move(previous_)); }
    std::vector<SendEmailRequest> requests;

private:
    SendEmailForm previous_;
};

// Prints nothing: Finish and Init report success and the other two do nothing. A test needs it
// only for the mail fields, which the mailing takes over into its request.
class FakeReport : public PForm {
public:
    bool Finish() override { return true; }
    bool Init(int, int, const QString&, const QString&, bool) override { return true; }
    void PrintLeftLine(const QString&) override {}
    void EndListing() override {}
};

class PdfFinishTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        reset_company_state();
        current_company().ime_programa = QStringLiteral("ZAVIZ");
        current_company().exe_dir = dir.path();
        current_company().naziv = QStringLiteral("Podjetje d.o.o.");
        // MailOutputFile sends nothing while this is false, as one of the tests below checks.
        out.pdf = true;
        out.title = QString::fromUtf8("Seznam plač");
        out.document_info.ProgramName = "ZAVIZ";
        out.document_info.DocumentType = "IZPIS";
        out.document_info.ID_Company = "7";
        out.document_info.DocumentDate = "17.12.2026";
        // The line break is deliberate. A head line has to stay one line, so the pair of
        // characters becomes a single space, as expected_head shows.
        out.document_info.DocumentTitle = QString::fromUtf8("Plače\r\nza december");
        out.document_info.DocumentSubject = QString::fromUtf8("Čšž");
        out.pdf_info.Title = QString::fromUtf8("Seznam plač");
        out.pdf_info.Author = "Avtor";
        out.pdf_info.Subject = "Zadeva";
        out.pdf_info.KeyWords = "a, b";
    }
    void TearDown() override {
        // The provider is process-wide like the company state, so the one set by the signing test
        // must not stay for later tests.
        set_certificate_password_provider({});
        reset_company_state();
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // The lines are compared as bytes and in this order. Title and subject are expected in
    // Windows-1250, where a letter such as č takes one byte and not two as in UTF-8. The empty
    // entry at the end is the blank line that closes the block.
    static QList<QByteArray> expected_head() {
        return {"%ProgramName=ZAVIZ",
                "%DocumentType=IZPIS",
                "%ID_Company=7",
                "%DocumentDate=17.12.2026",
                "%DocumentTitle=" + to_win1250(QString::fromUtf8("Plače za december")),
                "%DocumentSubject=" + to_win1250(QString::fromUtf8("Čšž")),
                ""};
    }
    // The head of the file without the version and binary lines.
    static QList<QByteArray> head(const QString& file) {
        QList<QByteArray> lines = test::pdf_head_lines(file);
        // Drops the first two lines; a file with fewer is returned as it is and then fails the
        // comparison.
        if (lines.size() >= 2) lines.remove(0, 2);
        return lines;
    }
    // Makes a self-signed certificate with openssl, packs it with its key into a
    // password-protected PKCS#12 file and points the certificate folder setting at it. Must run
    // before signing is asked for. EXPECT is used because ASSERT cannot stand in a function that
    // returns a value.
    QString make_certificate(const QString& password) const {
        // Made beforehand because openssl does not create folders. Only the packed file goes into
        // it; the loose key and certificate stay outside.
        QDir().mkpath(path("store"));
        QString log;
        // With -nodes the key is written without a passphrase, so the packing step below can read
        // it without asking.
        EXPECT_EQ(test::run_program("openssl", {"req", "-x509", "-days", "2", "-nodes", "-subj", "/CN=Podpisnik", "-newkey",
                                                "rsa:2048", "-keyout", path("k.key"), "-out", path("k.pem")},
                                    &log),
                  0)
            << log.toStdString();
        EXPECT_EQ(test::run_program("openssl", {"pkcs12", "-export", "-inkey", path("k.key"), "-in", path("k.pem"), "-out",
                                                path("store/k.p12"), "-passout", "pass:" + password},
                                    &log),
                  0)
            << log.toStdString();
        EXPECT_TRUE(write_setting("Podpis", "Certifikati", path("store"), RegistryRoot::Default, true));
        return path("store/k.p12");
    }

    QTemporaryDir dir;
    test::TempSettings settings;
    test::ParameterStoreGuard params;
    test::RecordingUiGuard ui;
    FakeMailForm mail;
    OTiskal out;
};

TEST_F(PdfFinishTest, HeadLinesAndDocumentInformation) {
    // Two pages, so that the rewrite is also seen to keep the page count.
    const QString file = test::make_test_pdf(path("a.pdf"), 2);
    ASSERT_EQ(finish_graphic_pdf(out, file), PdfFinish::Done);
    const QList<QByteArray> lines = test::pdf_head_lines(file);
    ASSERT_GE(lines.size(), 2);
    // The version line must stay first and the binary line second; the head lines may only follow
    // them.
    EXPECT_TRUE(lines[0].startsWith("%PDF-1."));
    EXPECT_TRUE(lines[1].startsWith('%'));
    EXPECT_EQ(head(file), expected_head());
    EXPECT_EQ(test::poppler_pages(file), 2);
    // These come from the document information inside the PDF, which is written separately from
    // the head lines checked above.
    EXPECT_EQ(test::poppler_info(file, "Title"), QString::fromUtf8("Seznam plač"));
    EXPECT_EQ(test::poppler_info(file, "Author"), "Avtor");
    EXPECT_EQ(test::poppler_info(file, "Subject"), "Zadeva");
    EXPECT_EQ(test::poppler_info(file, "Keywords"), "a, b");
    // Inserted lines shift every object behind them, and a PDF finds its objects by byte offset.
    // The check fails if the cross-reference table was not written to match.
    EXPECT_EQ(test::run_program("qpdf", {"--check", file}), 0);

    // Nothing to write: no head lines, no empty line.
    EXPECT_TRUE(pdf_head_text({}).isEmpty());
}

TEST_F(PdfFinishTest, EncryptedKeepsTheHeadLinesAndIsMailed) {
    // The output itself names no level, so this parameter is what leads to the AESv3 found below.
    params.store().values[kPdfAes256Parameter] = true;
    // Only the user password is set on the output; the owner password that opens the file further
    // down can come from nowhere but this parameter.
    params.store().values[kPdfOwnerPasswordParameter] = scramble_text("lastnik", false);
    out.encrypt_pdf = true;
    out.pdf_password = "odpri";
    FakeReport report;
    report.fields().mail_address = "prejemnik@example.com";
    report.fields().mail_text = "Pozdravljeni";
    report.fields().mail_partner = 12;
    report.fields().mail_shop = 3;
    report.fields().mail_send_at_once = true;
    out.owner_report = &report;
    // The test does not create this file. Extra attachments are passed on by name, behind the PDF,
    // and no box complains about it.
    out.extra_attachments << path("priloga.txt");
    const QString file = test::make_test_pdf(path("b.PDF"));
    after_graphic_file(out, u'P', file);
    EXPECT_TRUE(ui->messages().empty());
    // PDF encryption covers strings and streams but not comment lines, so the head stays readable
    // without a password.
    EXPECT_EQ(head(file), expected_head());
    EXPECT_TRUE(test::qpdf_show_encryption(file, "odpri").contains("AESv3"));
    EXPECT_EQ(test::poppler_pages(file), -1);
    EXPECT_EQ(test::poppler_pages(file, "lastnik"), 1);

    ASSERT_EQ(mail.requests.size(), 1u);
    const SendEmailRequest& r = mail.requests[0];
    EXPECT_EQ(r.attachments, (QStringList{file, path("priloga.txt")}));
    EXPECT_EQ(r.subject, QString::fromUtf8("Seznam plač"));
    EXPECT_EQ(r.recipient, "prejemnik@example.com");
    EXPECT_EQ(r.text, "Pozdravljeni");
    EXPECT_EQ(r.partner, 12);
    EXPECT_EQ(r.shop, 3);
    // Sending at once turns direct on and always_cc_bcc off. Without a report, as in the next
    // test, the two are the other way round.
    EXPECT_TRUE(r.direct);
    EXPECT_FALSE(r.always_cc_bcc);
    EXPECT_FALSE(r.read_receipt);
    EXPECT_FALSE(r.add_data_folder);
}

TEST_F(PdfFinishTest, MailFormShownWithoutSendAtOnceAndMissingFileTold) {
    const QString file = test::make_test_pdf(path("c.pdf"));
    // No report is attached, so there is no recipient to take over and the form is to be shown
    // instead of sending directly.
    after_graphic_file(out, u'P', file);
    ASSERT_EQ(mail.requests.size(), 1u);
    EXPECT_FALSE(mail.requests[0].direct);
    EXPECT_TRUE(mail.requests[0].always_cc_bcc);
    EXPECT_TRUE(mail.requests[0].recipient.isEmpty());

    // Not mailed when mail_pdf is off; nothing for a printer output.
    out.mail_pdf = false;
    after_graphic_file(out, u'P', file);
    out.pdf = false;
    out.MailOutputFile();
    // Still the one request from the first call, so neither switch let a second through.
    EXPECT_EQ(mail.requests.size(), 1u);

    // Gone before mailing: the box, no mail.
    out.pdf = true;
    out.output_file_name = path("ni.pdf");
    out.MailOutputFile();
    EXPECT_EQ(mail.requests.size(), 1u);
    ASSERT_EQ(ui->messages().size(), 1u);
    // The box shows the path with the separators of the platform, hence the conversion in the
    // expected text.
    EXPECT_EQ(ui->last_message().text.trimmed(),
              QString("Ne najdem datoteke \"%1\"!").arg(QDir::toNativeSeparators(path("ni.pdf"))));
    ui->clear_messages();

    // Without a mail library: "not available", no crash.
    SendEmailForm saved = set_send_email_form({});
    out.output_file_name = file;
    out.MailOutputFile();
    set_send_email_form(std::move(saved));
    EXPECT_EQ(ui->messages().size(), 1u);
}

TEST_F(PdfFinishTest, FailedEncryptionIsNeitherSignedNorMailed) {
    // Already protected (with an owner password only, so it still opens): the encryption
    // fails with its warning, the user is told it is neither signed nor mailed.
    const QString file = test::make_test_pdf(path("d.pdf"));
    ASSERT_EQ(encrypt_pdf_file(file, "", "tuje", false, 2, false), 1);
    out.encrypt_pdf = true;
    out.pdf_password = "odpri";
    // Zero does ask for signing; it is not an "off" value. It is set so that the missing signature
    // below shows a skipped step and not one that was not wanted.
    out.sign_certificate = 0;
    after_graphic_file(out, u'P', file);
    EXPECT_TRUE(mail.requests.empty());
    const std::vector<test::RecordedMessage> boxes = ui->messages();
    // The order counts: first the reason from the encryption, then what it means for the rest of
    // the work.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, MessageKind::Warning);
    EXPECT_EQ(boxes[0].text.trimmed().split(QRegularExpression("\r?\n")),
              (QStringList{"Kriptiranje PDF datoteke ni uspelo!", "", QString::fromUtf8("Datoteka je že kriptirana.")}));
    EXPECT_TRUE(test::unwrapped(boxes[1].text).contains("ni kriptirana, zato ni podpisana in ni poslana"))
        << boxes[1].text.toStdString();
    // The file stays, readable without the requested password, unsigned.
    EXPECT_EQ(test::poppler_pages(file), 1);
    QString log;
    // The exit code is not looked at, since the file is unsigned on purpose; only the output
    // matters.
    test::run_program("pdfsig", {file}, &log);
    EXPECT_FALSE(log.contains("Signature is Valid"));
}

TEST_F(PdfFinishTest, SignedWithTheAskedPasswordKeepsHeadLines) {
    make_certificate("tajno");
    test::AnsweringDialogGuard dialog;
    dialog.answers.text = "tajno";
    // Connects the signing with the real password dialog, which the guard answers. It must be
    // shown exactly once for one signature.
    set_certificate_password_provider(ask_certificate_password);
    out.sign_certificate = 0;
    out.sign_box[0] = 20;
    out.sign_box[1] = 30;
    const QString file = test::make_test_pdf(path("s.pdf"));
    after_graphic_file(out, u'P', file);
    EXPECT_TRUE(ui->messages().empty()) << ui->take_message_texts().join("|").toStdString();
    EXPECT_EQ(dialog.answers.shown, 1);
    EXPECT_TRUE(dialog.answers.captions.contains("Geslo certifikata"));
    QString log;
    test::run_program("pdfsig", {file}, &log);
    EXPECT_TRUE(log.contains("Signature is Valid")) << log.toStdString();
    // A signature covers the bytes of the file, so the head lines have to be written before it; a
    // later rewrite would make it invalid.
    EXPECT_EQ(head(file), expected_head());
    EXPECT_EQ(mail.requests.size(), 1u);

    // The password dialog given up: signing fails, told, no mail.
    dialog.answers.result = 2;
    const QString other = test::make_test_pdf(path("s2.pdf"));
    after_graphic_file(out, u'P', other);
    // The request of the first file is still counted, so 1 means that nothing was added for this
    // one.
    EXPECT_EQ(mail.requests.size(), 1u);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains("Podpisovanje PDF datoteke")) << ui->last_message().text.toStdString();
    ui->clear_messages();

    // Encrypted and to be signed: refused clearly, stays encrypted, not mailed.
    dialog.answers.result = 1;
    out.encrypt_pdf = true;
    out.pdf_password = "odpri";
    const QString third = test::make_test_pdf(path("s3.pdf"));
    after_graphic_file(out, u'P', third);
    EXPECT_EQ(mail.requests.size(), 1u);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains("ne morem podpisati")) << ui->last_message().text.toStdString();
    // Encryption runs before signing and is not undone when signing is refused: no password gives
    // -1, the user password opens the page.
    EXPECT_EQ(test::poppler_pages(third), -1);
    EXPECT_EQ(test::poppler_pages(third, "odpri"), 1);
}

TEST_F(PdfFinishTest, NotAPdfIsToldAndLeftAlone) {
    const QString file = path("x.pdf");
    {
        // Closed at the end of the block, so the text is on disk before the output is finished.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<html>ni PDF</html>");
    }
    after_graphic_file(out, u'P', file);
    EXPECT_TRUE(mail.requests.empty());
    // One box only: the failed rewrite ends the work, so no later step adds its own message, and
    // the file keeps its bytes.
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(ui->last_message().text.contains("Napaka pri zapisu PDF datoteke"));
    EXPECT_EQ(test::file_bytes(file), QByteArray("<html>ni PDF</html>"));
}

}  // namespace
}  // namespace zeter
