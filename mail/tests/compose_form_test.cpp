// The compose-and-send form, offscreen, against a loopback SMTP server: modal sends by
// F9, direct sends, what the entry routine returns and deletes, the attachment password,
// the checks of the addresses and the close question.
#include "mail_fixture.h"

#include "mail/compose/vp_poslji_email.h"
#include "mail/register_mail.h"
#include "mail/settings/mail_settings.h"

#include "core/db/query.h"
#include "core/files/folder_access.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/open_with_program.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/richtext/safe_text_document.h"
#include "testsupport/company_database.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/temp_database.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QTextBrowser>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <zip.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace zeter {
namespace {

// Drives Tvf_poslji_email and show_compose_form through real sends and judges them by what the
// loopback server received, which boxes were raised and which files are left on disk. ComposeForm
// sets up a company database, the state of current_company() and the server before each test.
// Modal runs need when_shown to be called before show_compose_form, because that call blocks until
// the form closes; other tests call send_direct or the form's handlers on a form of their own. PDF
// and ZIP attachments are taken from the received message and opened again with qpdf_check and
// zip_reads, so the protection is proven on the bytes sent.
const char* kLogdatTable =
    "CREATE TABLE LOGDAT (AUTO_ID INTEGER, IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
    "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
    "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)";

// Runs the step on the compose form as soon as it is shown modally.
void when_shown(std::function<void(Tvf_poslji_email&)> step) {
    // The timer has no parent and outlives this function, so the lambda holds the pointer and a
    // copy of the step, and the timer deletes itself once the form is found.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        // With no modal window, or a modal window of another class, the cast gives null and the
        // next tick, 5 ms later, looks again.
        auto* form = qobject_cast<Tvf_poslji_email*>(QApplication::activeModalWidget());
        if (!form || !form->isVisible()) return;
        // Stopped before the step runs: a step that spins the event loop would otherwise be
        // entered a second time by the next tick.
        timer->stop();
        timer->deleteLater();
        step(*form);
    });
    // Nothing fires until an event loop runs, which is why the caller arranges the step first and
    // only then opens the modal form.
    timer->start();
}

// A key pressed where the user's keys go: the form's focused control once the window is
// active (the form's key handling sees a key there, not one sent past it to the form).
void press(Tvf_poslji_email& f, Qt::Key key) {
    // Without a focused widget, or with the focus in another window, the key goes to the form
    // itself.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == &f ? focus : static_cast<QWidget*>(&f), key);
}

// A real one-page PDF.
QByteArray real_pdf() {
    // The folder is removed when this function returns, so the PDF has to be handed back as bytes
    // and not as a path.
    QTemporaryDir dir;
    const QString path = dir.filePath("p.pdf");
    {
        // The inner block ends the painter first and the writer after it, which completes the PDF;
        // reading it back inside the block could give an unfinished file.
        QPdfWriter writer(path);
        QPainter painter(&writer);
        painter.drawText(100, 100, "Račun 15");
    }
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Gives qpdf's exit code, 0 when the file opens with the password and passes the check, or -1 when
// qpdf does not start or finish. As -1 also differs from 0, the tests pair each expected refusal
// with a check of the same file that must give 0.
int qpdf_check(const QString& file, const QString& password) {
    QStringList args{"--check"};
    // An empty password leaves the option out, so the file is tried as by a reader who knows of no
    // password.
    if (!password.isEmpty()) args << "--password=" + password;
    args << file;
    QProcess p;
    p.start("qpdf", args);
    if (!p.waitForFinished(60000)) return -1;
    return p.exitCode();
}

// Reads the first entry of a ZIP file; false when it does not open or read.
bool zip_reads(const QString& path, const char* password) {
    int error = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!z) return false;
    bool ok = false;
    // A null password takes the plain call, which fails on an encrypted entry. The index 0 means
    // only the first entry is tried.
    zip_file_t* f = password ? zip_fopen_index_encrypted(z, 0, 0, password) : zip_fopen_index(z, 0, 0);
    if (f) {
        char buffer[256];
        // A wrong password may show at the opening or only at the reading, so both count. A read
        // of 0 bytes is still a success; errors are negative.
        ok = zip_fread(f, buffer, sizeof buffer) >= 0;
        zip_fclose(f);
    }
    // Discarding frees the archive without writing anything back, so the checked file stays as it
    // was received.
    zip_discard(z);
    return ok;
}

class ComposeForm : public test::MailFixture {
protected:
    // The order matters: the base fixture comes first, defs_ gets its program name before the
    // guard is built from it, and the server must be running before its port can go into the
    // settings.
    void SetUp() override {
        test::MailFixture::SetUp();
        defs_.ime_programa = "FAKT";
        company_.emplace(db_, defs_);
        TPodatkiPodjetja& cc = current_company();
        cc.user = "JANEZ";
        cc.user_id = 3;
        cc.izbrano_podjetje = 7;
        cc.ime_programa = "FAKT";
        cc.izbran_menu = "0405";
        // The company folder is the fixture's own folder, with the closing slash; the saving tests
        // narrow it to a subfolder.
        cc.direktorij = folder() + '/';
        db_.exec(kLogdatTable);
        smtp_ = server({});
        configure(smtp_->port(), 0);
    }
    // The company guard goes first, while the database and definitions it was built from still
    // exist and before the base fixture is torn down.
    void TearDown() override {
        company_.reset();
        test::MailFixture::TearDown();
    }
    // Reading takes the texts away, so a second call gives only the boxes raised since the first.
    // Tests that look at the texts more than once keep them in a local list.
    QStringList texts() { return box_texts(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    // Optional because the guard can only be built in SetUp, after defs_ is filled. It is declared
    // after db_ and defs_ so that it is also destroyed before them.
    std::optional<test::CompanyDatabaseGuard> company_;
    std::unique_ptr<test::LoopbackSmtpServer> smtp_;
};

// Covers the whole modal path: names are filtered on the way in, F9 sends, and the result lists
// all three files joined with "#". With delete_files set, a.txt and b.txt disappear, while
// rocno.txt, added by hand, stays.
TEST_F(ComposeForm, ModalF9SendsReturnsTheFilesAndDeletesOnlyTheCallersOnes) {
    const QString a = file("a.txt", "A"), b = file("b.txt", "B"), hand = file("rocno.txt", "R");
    SendEmailFormOptions o;
    o.delete_files = true;
    o.subject = "Zadeva";
    o.attachments = {a, "", folder() + "/ni.txt", b};
    o.recipient = "prvi@example.com, drugi@example.com";
    o.text = "Besedilo";
    o.no_signature = true;
    QString shown_to;
    when_shown([&](Tvf_poslji_email& f) {
        EXPECT_EQ(f.datoteke_list->count(), 2);  // empty and missing names skipped
        f.dodaj_datoteko(hand);
        // The test raises the count of hand-added files itself, since it adds the file by a direct
        // call. The list is refreshed afterwards so that it shows the third file.
        ++f.FMail->stevilo_rocno_dodanih_datotek;
        f.refresh_attachment_list();
        press(f, Qt::Key_F9);
        // Read after the key but still inside the step, where show_compose_form has not returned
        // yet. The comma between the two addresses has become a semicolon by then.
        shown_to = f.db_email->text();
    });
    const QString result = show_compose_form(o);
    EXPECT_EQ(result, QStringList({a, b, hand}).join('#'));
    EXPECT_EQ(shown_to, "prvi@example.com; drugi@example.com");
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(hand));
    // An ASSERT and not an EXPECT, because front() on an empty list would be undefined.
    ASSERT_EQ(smtp_->messages().size(), 1u);
    const auto m = smtp_->messages().front();
    EXPECT_EQ(m.rcpt_tos, (QStringList{"prvi@example.com", "drugi@example.com"}));
    EXPECT_EQ(m.attachments.size(), 3u);
    EXPECT_TRUE(texts().contains(QString::fromUtf8("Sporočilo je bilo uspešno poslano!")));
}

TEST_F(ComposeForm, DirectModeReturnsTheAddressesWithoutBoxesAndKeepsTheFormOpen) {
    SendEmailFormOptions o;
    o.direct = true;
    o.return_addresses = true;
    o.subject = "Direktno";
    o.recipient = "to@example.com";
    o.cc = "cc@example.com";
    o.no_signature = true;
    // The recipient and the copy are joined with " ; " in the result, unlike the "; " used inside
    // a field.
    EXPECT_EQ(show_compose_form(o), "to@example.com ; cc@example.com");
    EXPECT_EQ(smtp_->messages().size(), 1u);
    EXPECT_TRUE(texts().isEmpty());

    Tvf_poslji_email form;  // the printing dialog's way: the form stays, hidden
    form.e_naslov = "to@example.com";
    form.FMail->BrezPodpisaEPoste = true;
    // Set by hand on a form that does not go through SendEmailFormOptions; the options of
    // show_compose_form above are not applied here.
    form.FMail->FZahtevajPotrditev = false;
    EXPECT_TRUE(form.send_direct(false));
    EXPECT_TRUE(form.MailPoslan);
    // A result of 0 is also what a dialog has before it is finished, so success is told by the
    // return value and MailPoslan, not by result().
    EXPECT_EQ(form.result(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.PoslanoPrejemnikom, "to@example.com  ");
    // Two, because the server still holds the message of the first half of the test.
    EXPECT_EQ(smtp_->messages().size(), 2u);
}

// Three calls with an empty recipient, of which only the first may send: asking is on and no
// document table is set. The second differs by the table QO_PREVZEMNICA, the third by asking being
// off, and both return an empty string.
TEST_F(ComposeForm, TheLastRecipientIsOfferedOnlyWhenAskingAndNotForTransfers) {
    write_setting("Uporabniki", "OFFER_LAST_RECIPIENT_ADDRESS", 1);
    program_->values["DODATNI_EMAIL_SMTP"] = "zadnji@example.com";
    SendEmailFormOptions o;
    o.direct = true;
    o.return_addresses = true;
    o.no_signature = true;
    o.ask_before_sending = true;  // the question is answered yes
    EXPECT_EQ(show_compose_form(o), "zadnji@example.com");
    o.document_table = "QO_PREVZEMNICA";
    EXPECT_EQ(show_compose_form(o), "");
    // Cleared again so that the third call differs from the first in the question alone.
    o.document_table.clear();
    o.ask_before_sending = false;
    EXPECT_EQ(show_compose_form(o), "");
    EXPECT_EQ(smtp_->messages().size(), 1u);
    // The address used is written back under the same key from which it was offered.
    EXPECT_EQ(program_->written.value("DODATNI_EMAIL_SMTP").toString(), "zadnji@example.com");
}

TEST_F(ComposeForm, AWrongAddressStopsTheSendWithItsName) {
    SendEmailFormOptions o;
    o.direct = true;
    o.recipient = "to@example.com";
    o.no_signature = true;
    // The second value begins with a good address, so the box must name the entry that is wrong
    // and not the whole field or its first part.
    for (const char* cc : {"napaka", "a@b.si, brez-afne"}) {
        o.cc = cc;
        EXPECT_EQ(show_compose_form(o), "");
    }
    // This is the proof that nothing went out. The empty result above says little by itself, since
    // neither attachments nor return_addresses were given.
    EXPECT_TRUE(smtp_->messages().empty());
    const QStringList shown = texts();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8("Preveri vpisan e-poštni naslov napaka")));
    EXPECT_TRUE(shown[1].startsWith(QString::fromUtf8("Preveri vpisan e-poštni naslov brez-afne")));
    o.cc = "; ;";  // only separators: no address, nothing wrong
    o.return_addresses = true;
    EXPECT_EQ(show_compose_form(o), "to@example.com ; ; ;");
}

TEST_F(ComposeForm, ClosingWithUnsentTemporaryFilesAsksFirst) {
    const QString a = file("a.txt", "A");
    SendEmailFormOptions o;
    o.delete_files = true;
    o.attachments = {a};
    o.recipient = "to@example.com";
    o.no_signature = true;
    int asked = 0;
    when_shown([&](Tvf_poslji_email& f) {
        // The answers are set just before each key, one per question: the first Escape is answered
        // no and leaves the form open, the second yes and closes it.
        ui_->answer_next(false);
        press(f, Qt::Key_Escape);
        EXPECT_TRUE(f.isVisible());
        // Counted between the two keys, so a question that came only with the second Escape would
        // be noticed.
        asked = int(ui_->messages().size());
        ui_->answer_next(true);
        press(f, Qt::Key_Escape);
    });
    // The file names are returned only after a send, so closing gives an empty string although a
    // file was attached.
    EXPECT_EQ(show_compose_form(o), "");
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(ui_->messages().size(), 2u);
    EXPECT_TRUE(ui_->messages()[0].text.contains(QString::fromUtf8("Datotek(e) niste niti shranili")));
    EXPECT_FALSE(QFileInfo::exists(a));  // the user agreed: the temporary file goes with the form
    EXPECT_TRUE(smtp_->messages().empty());
}

// "Pregled datotek" and a double click open the copies; an open that fails names the file.
TEST_F(ComposeForm, AnAttachmentThatDoesNotOpenIsToldByName) {
    for (const bool opens : {true, false}) {
        SCOPED_TRACE(opens);
        const QString pdf = file("racun_15.pdf", real_pdf());  // the form takes its files with it
        QStringList opened;
        // The opener is replaced for the whole process by a lambda that refers to locals of this
        // pass; it must be put back before they go out of scope.
        DesktopOpener previous = set_desktop_opener([&](const QUrl& url) {
            opened << url.toLocalFile();
            return opens;
        });
        // Drops whatever boxes the first pass left, so that each pass counts only its own.
        ui_->clear_messages();
        Tvf_poslji_email form;
        form.dodaj_datoteko(pdf);
        form.FormShow();
        // FormShow runs the show step without putting the window on screen. isHidden() still tells
        // what the step decided, while isVisible() would be false for every control.
        ASSERT_FALSE(form.btn_pregled->isHidden());
        form.btn_pregled->click();
        form.datoteke_listDblClick(0);
        // Put back before the next ASSERTs, since a failing ASSERT leaves the test at once.
        set_desktop_opener(std::move(previous));
        ASSERT_EQ(opened.size(), 2);
        EXPECT_TRUE(opened[0].endsWith("racun_15.pdf"));
        const QStringList shown = texts();
        if (opens) {
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        } else {
            // Two boxes: one for the button and one for the double click, each naming the
            // attachment without its folder.
            ASSERT_EQ(shown.size(), 2);
            for (const QString& text : shown)
                EXPECT_TRUE(text.startsWith(QString::fromUtf8("Priponke \"racun_15.pdf\" ni mogoče odpreti."))) << text.toStdString();
        }
    }
}

TEST_F(ComposeForm, HtmlTextAndSignatureShowOnlyThroughTheSafeDocument) {
    write_setting("Uporabniki", "TIP_HTML", 1);
    write_setting("Uporabniki", "EPOSTA_PODPIS", "<html><body><img src=\"http://127.0.0.1:9/sled.png\">Podpis</body></html>");
    // Text with the lower-case tag goes to the HTML view and text with "<HTML>" to the plain
    // field, so the recognition depends on case. Exactly one of the two fields is shown in each
    // pass.
    for (const auto& [text, html] : {std::pair{"<html><body>Pozdrav<script>x()</script></body></html>", true},
                                     std::pair{"<HTML>velike</HTML>", false}}) {
        Tvf_poslji_email form;
        form.opis_poste = QString::fromLatin1(text);
        form.FormShow();
        EXPECT_EQ(!form.db_opis_html->isHidden(), html) << text;
        EXPECT_EQ(form.db_opis->isHidden(), html) << text;
        // The class of the document is checked because it is the document that handles resources
        // such as the image in the signature.
        EXPECT_NE(qobject_cast<SafeTextDocument*>(form.db_opis_html->document()), nullptr);
        EXPECT_NE(qobject_cast<SafeTextDocument*>(form.HtmlView->document()), nullptr);
        EXPECT_FALSE(form.HtmlView->isHidden());
        EXPECT_TRUE(form.HtmlView->toPlainText().contains("Podpis"));
        EXPECT_TRUE(form.FMail->FPodpisNastavljen);
    }
}

// A single PDF keeps its name and type and is encrypted itself. The form is used twice to show
// that changing the password between sends takes effect.
TEST_F(ComposeForm, OnePdfWithAPasswordIsSentEncryptedWithoutZip) {
    const QString pdf = file("racun.pdf", real_pdf());
    SendEmailFormOptions o;
    o.direct = true;
    o.attachments = {pdf};
    o.recipient = "to@example.com";
    o.no_signature = true;
    Tvf_poslji_email form;
    form.FMail->FDodajPot = false;
    form.FMail->FZahtevajPotrditev = false;
    form.FMail->BrezPodpisaEPoste = true;
    form.dodaj_datoteko(pdf);
    form.e_naslov = "to@example.com";
    form.dbGeslo->setText("Skriv1");
    ASSERT_TRUE(form.send_direct(false));
    ASSERT_EQ(smtp_->messages().size(), 1u);
    const auto att = smtp_->messages()[0].attachments;
    ASSERT_EQ(att.size(), 1u);
    EXPECT_EQ(att[0].name, "racun.pdf");
    const QString sent = file("sent.pdf", att[0].data);
    // The right password must work first; only then does the refusal on the next line say
    // something about the password.
    EXPECT_EQ(qpdf_check(sent, "Skriv1"), 0);
    EXPECT_NE(qpdf_check(sent, ""), 0);
    // A new password: the copy is opened with the old one and protected again.
    form.dbGeslo->setText("Drugo2");
    ASSERT_TRUE(form.send_direct(false));
    const QString again = file("again.pdf", smtp_->messages()[1].attachments[0].data);
    EXPECT_EQ(qpdf_check(again, "Drugo2"), 0);
    // The old password must fail, otherwise the second send would have gone out with the copy made
    // for the first.
    EXPECT_NE(qpdf_check(again, "Skriv1"), 0);
}

TEST_F(ComposeForm, TwoFilesOrTheCheckBoxWithAPasswordGiveAProtectedZip) {
    // One file reaches the ZIP through the check box, two files through their number alone, with
    // the box left untouched by the test.
    for (int files : {1, 2}) {
        Tvf_poslji_email form;
        form.FMail->FZahtevajPotrditev = false;
        form.FMail->BrezPodpisaEPoste = true;
        form.dodaj_datoteko(file("r.pdf", real_pdf()));
        if (files == 2) form.dodaj_datoteko(file("s.txt", "S"));
        else form.cb_zip->setChecked(true);
        form.e_naslov = "to@example.com";
        form.dbGeslo->setText("Zip-geslo");
        ASSERT_TRUE(form.send_direct(false)) << files;
        // For two files this shows that the form ticked the box itself.
        EXPECT_TRUE(form.cb_zip->isChecked());
        // The server collects the messages of both passes, so the newest one is taken.
        const auto att = smtp_->messages().back().attachments;
        ASSERT_EQ(att.size(), 1u);
        EXPECT_TRUE(att[0].name.endsWith(".zip")) << att[0].name.toStdString() << " " << files;
        QTemporaryDir out;
        const QString zip = out.filePath("z.zip");
        {
            // The block closes the file, and so flushes it, before zip_reads opens it by name.
            QFile f(zip);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(att[0].data);
        }
        // Success with the right password shows that the archive is sound, so the two failures
        // after it come from the password.
        EXPECT_TRUE(zip_reads(zip, "Zip-geslo"));
        EXPECT_FALSE(zip_reads(zip, nullptr));
        EXPECT_FALSE(zip_reads(zip, "napacno"));
    }
    Tvf_poslji_email blanks;  // a password of blanks protects nothing
    blanks.FMail->FZahtevajPotrditev = false;
    blanks.FMail->BrezPodpisaEPoste = true;
    blanks.dodaj_datoteko(file("t.txt", "T"));
    blanks.e_naslov = "to@example.com";
    blanks.dbGeslo->setText("   ");
    ASSERT_TRUE(blanks.send_direct(false));
    EXPECT_EQ(smtp_->messages().back().attachments.at(0).name, "t.txt");
}

TEST_F(ComposeForm, ADamagedPdfThatCannotBeProtectedIsNotSent) {
    Tvf_poslji_email form;
    form.FMail->FZahtevajPotrditev = false;
    form.FMail->BrezPodpisaEPoste = true;
    form.dodaj_datoteko(file("slab.pdf", pdf_bytes()));
    form.e_naslov = "to@example.com";
    form.dbGeslo->setText("Skriv1");
    // When protection fails the whole send fails; the attachment must not go out unprotected
    // instead.
    EXPECT_FALSE(form.send_direct(false));
    EXPECT_TRUE(smtp_->messages().empty());
    EXPECT_FALSE(texts().isEmpty());
}

TEST_F(ComposeForm, SavingUnderItsOwnNameKeepsTheFileAndAFolderOutsideIsRefused) {
    const QString data = folder() + "/firma1";
    QDir().mkpath(data);
    // The name firma10 begins with firma1 on purpose: a comparison of the bare folder names as
    // text would take it for a part of the company folder.
    QDir().mkpath(folder() + "/firma10");
    current_company().direktorij = data + '/';
    // Turns the folder restriction on for this test; the reader is emptied again at the end.
    set_folder_block_reader([] { return true; });
    const QString a = data + "/a.pdf";
    { QFile f(a); ASSERT_TRUE(f.open(QIODevice::WriteOnly)); f.write("x"); }
    QString choice;
    // The dialog is replaced by whatever choice holds at that moment, so each click below saves to
    // the path assigned just before it.
    auto previous = Tvf_poslji_email::set_save_dialog_runner([&choice](QFileDialog&) { return choice; });
    {
        Tvf_poslji_email form;
        form.FMail->FBrisemDatoteko = true;
        form.dodaj_datoteko(a);
        // The second path begins with the company folder as text and leaves it through "..", so it
        // is refused only when the path is resolved before it is compared.
        for (const QString& outside : {folder() + "/firma10/a.pdf", data + "/../firma10/b.pdf"}) {
            choice = outside;
            form.bShraniPrilogeClick();
            EXPECT_FALSE(QFileInfo::exists(outside)) << outside.toStdString();
            EXPECT_EQ(texts(), QStringList{"Nimate dostopa do izbrane mape!"});
            // A refused save must not count as saved: the file is still marked for deletion.
            EXPECT_TRUE(form.FMail->FBrisemDatoteko);
        }
        // Here the path holds no ".." and lies under the company folder by name, but the link
        // leads to firma10. The real folder has to be compared.
        QFile::link(folder() + "/firma10", data + "/povezava");
        choice = data + "/povezava/c.pdf";
        form.bShraniPrilogeClick();
        EXPECT_FALSE(QFileInfo::exists(folder() + "/firma10/c.pdf"));
        EXPECT_EQ(texts(), QStringList{"Nimate dostopa do izbrane mape!"});
        choice = a;
        form.bShraniPrilogeClick();
        // Saving onto the file itself counts as a save: the deletion mark is cleared and the file
        // is kept.
        EXPECT_FALSE(form.FMail->FBrisemDatoteko);
        EXPECT_TRUE(form.datoteka_shranjena);
        choice = data + "/novo.pdf";
        form.bShraniPrilogeClick();
        // After a save under a new name the attachment points there, and the file with the old
        // name is gone.
        EXPECT_EQ(form.FMail->ime_datoteke.first(), data + "/novo.pdf");
        EXPECT_FALSE(QFileInfo::exists(a));
    }
    EXPECT_TRUE(QFileInfo::exists(data + "/novo.pdf"));  // the form kept the saved file
    Tvf_poslji_email::set_save_dialog_runner(previous);
    set_folder_block_reader({});
}

// Saving over a file whose name cannot be taken (the rename fails) is told; the file
// there and the attachment stay as they were.
TEST_F(ComposeForm, SavingOverAFileThatCannotBeReplacedKeepsBoth) {
    const QString data = folder() + "/firma1";
    QDir().mkpath(data);
    current_company().direktorij = data + '/';
    const QString a = data + "/a.pdf";
    const QString there = data + "/t.pdf";
    // The two files have different contents, so an overwrite or a swap would show when they are
    // read back.
    for (const auto& [path, bytes] : {std::pair{a, "novo"}, std::pair{there, "prej"}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    auto previous = Tvf_poslji_email::set_save_dialog_runner([&](QFileDialog&) { return there; });
    {
        Tvf_poslji_email form;
        form.dodaj_datoteko(a);
        // Lives in the inner block together with the form, so the forced failures end there. Only
        // renames that concern t.pdf fail, with EIO.
        test::FailingCalls calls;
        calls.fail_rename("t.pdf", EIO);
        form.bShraniPrilogeClick();
        // Shows that the forced failure was really met; without it the checks below might pass for
        // another reason.
        EXPECT_GT(calls.failures(), 0);
        EXPECT_EQ(texts(), QStringList{"Ne morem shraniti datoteke \"" + there + "\"!"});
        EXPECT_FALSE(form.datoteka_shranjena);
        EXPECT_EQ(form.FMail->ime_datoteke.first(), a);
        for (const auto& [path, bytes] : {std::pair{a, "novo"}, std::pair{there, "prej"}}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
            EXPECT_EQ(f.readAll(), QByteArray(bytes));
        }
        // Hidden files are listed too, so a temporary file left behind by the failed save would be
        // found.
        EXPECT_EQ(QDir(data).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.pdf", "t.pdf"}));
    }
    Tvf_poslji_email::set_save_dialog_runner(previous);
}

TEST_F(ComposeForm, TestMessageUsesTheRecipientAsSenderAndWritesNoLog) {
    QString user, password, address = "test@example.com";
    EXPECT_TRUE(send_test_email("localhost", smtp_->port(), user, password, 0, address, matNone, QString()));
    ASSERT_EQ(smtp_->messages().size(), 1u);
    // The address given as the recipient is also the sender in the envelope.
    EXPECT_EQ(smtp_->messages()[0].mail_from, "test@example.com");
    EXPECT_EQ(smtp_->messages()[0].subject, QString::fromUtf8("Testno sporočilo"));
    EXPECT_EQ(db_.query("SELECT COUNT(*) FROM LOGDAT")->field(0).as_integer(), 0);
    // Nothing is expected to listen on port 1, so this call covers the failed connection.
    EXPECT_FALSE(send_test_email("localhost", 1, user, password, 0, address, matNone, "a@b.si"));
}

TEST_F(ComposeForm, TheRegisteredPointOpensTheForm) {
    // Emptied first, so that the form can only be reached through what register_mail sets; the
    // former entry is put back at the end.
    auto previous = set_send_email_form({});
    register_mail();
    SendEmailRequest r;
    r.direct = true;
    r.recipient = "to@example.com";
    r.no_signature = true;
    r.return_addresses = true;
    // The "-" keeps a call without a registered form apart from a form that returned an empty
    // string.
    EXPECT_EQ(zeter::show_send_email_form(r).value_or("-"), "to@example.com");
    set_send_email_form(previous);
}


// The form as shown, with and without an HTML signature and with three attachments;
// pictures of it go to the folder MAIL_SCREENSHOTS names.
TEST_F(ComposeForm, ShownWithOrWithoutTheSignatureAndWithThreeAttachments) {
    write_setting("Uporabniki", "TIP_HTML", 1);
    write_setting("Uporabniki", "EPOSTA_PODPIS",
                  QString::fromUtf8("<html><body><p><b>Janez Novak</b><br>Prodaja, tel. 01 123 45 67</p></body></html>"));
    // When the variable is not set the string is empty and the test runs without saving pictures.
    const QString shot = qEnvironmentVariable("MAIL_SCREENSHOTS");
    struct Case {
        const char* name;
        bool signature;
        int files;
    } cases[] = {{"compose_signature", true, 0}, {"compose_plain", false, 0}, {"compose_attachments", false, 3}};
    for (const Case& c : cases) {
        Tvf_poslji_email form;
        form.FMail->BrezPodpisaEPoste = !c.signature;
        form.e_naslov = "kupec@example.com";
        form.naslov = QString::fromUtf8("Račun 15/2026");
        form.opis_poste = QString::fromUtf8("Pozdravljeni,\n\nv prilogi vam pošiljamo račun.\n");
        for (int i = 1; i <= c.files; ++i) form.dodaj_datoteko(file(QString("priloga_%1.pdf").arg(i), real_pdf()));
        form.resize(900, 650);
        form.show();
        // This test asks for isVisible(), which needs a window really on screen, unlike the tests
        // that only call FormShow.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.name;
        EXPECT_EQ(form.HtmlView->isVisible(), c.signature) << c.name;
        EXPECT_EQ(form.db_email->text(), "kupec@example.com") << c.name;
        // Must stop the test on a wrong count, because item(2) gives null when there is no third
        // row.
        ASSERT_EQ(form.datoteke_list->count(), c.files) << c.name;
        if (c.files) {
            EXPECT_EQ(form.datoteke_list->item(2)->text(), "priloga_3.pdf");
        }
        if (!shot.isEmpty()) {
            EXPECT_TRUE(form.grab().save(shot + "/" + c.name + ".png")) << c.name;
        }
        // Hiding raises no close event, so the form's close handling stays out of this test.
        form.hide();
    }
}

}  // namespace
}  // namespace zeter
