// The mail service object around its channels: the checks, the confirmation, the
// attachments (waiting, staging, ZIP, PDF protection, deletion), the text of the
// message, the LOGDAT row, and the pause of the settings.
#include "mail_fixture.h"

#include "mail/service/poslji_email.h"
#include "mail/settings/mail_settings.h"

#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/state/table_definitions.h"

#include "testsupport/company_database.h"
#include "testsupport/fake_clock.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/temp_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace zeter {
namespace {

// The entries of an archive read with the password; none when it does not open or read.
std::vector<std::pair<QString, QByteArray>> zip_entries(const QString& path, const QString& password) {
    // The archive is closed on both ways out of the loop. One unreadable entry empties the whole
    // result, so a caller never takes part of an archive for all of it; the test with a wrong
    // password relies on this.
    std::vector<std::pair<QString, QByteArray>> out;
    int error = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!z) return out;
    zip_set_default_password(z, password.toUtf8().constData());
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_file_t* f = zip_fopen_index(z, static_cast<zip_uint64_t>(i), 0);
        if (!f || zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            // The entry may have opened while its details could not be read, so it still has to be
            // closed.
            if (f) zip_fclose(f);
            out.clear();
            break;
        }
        // st.size is the unpacked size, so one read should fill the buffer. A shorter count, or -1
        // for an error, is treated as an unreadable entry.
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        const zip_int64_t n = zip_fread(f, data.data(), st.size);
        zip_fclose(f);
        if (n != static_cast<zip_int64_t>(st.size)) {
            out.clear();
            break;
        }
        // The name belongs to the open archive and is copied here, before zip_close releases it.
        out.emplace_back(QString::fromUtf8(st.name), data);
    }
    zip_close(z);
    return out;
}

// Gives each test a running server without encryption and settings that point to it. The server
// must start first because its port is only known then. Tests change the settings or the mail
// afterwards to provoke one particular outcome.
class MailService : public test::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        smtp_ = server({});
        configure(smtp_->port(), 0);
    }
    // Fills in what a send needs and turns the confirmation off, so that a test has to change only
    // the field it is about. It returns the object it was given.
    TvPosljiEmail& prepared(TvPosljiEmail& mail) {
        mail.FZahtevajPotrditev = false;
        mail.FPrejemnik = "prejemnik@example.com";
        mail.FZadeva = "Zadeva";
        mail.FOpis = "Vrstica 1\r\nVrstica 2";
        return mail;
    }
    QString sent_body() {
        const auto m = smtp_->messages();
        // The placeholder tells a message that never arrived from one with an empty body.
        return m.empty() ? QString("(nothing)") : m.back().body;
    }
    std::unique_ptr<test::LoopbackSmtpServer> smtp_;
};

TEST_F(MailService, ChecksOfTheSettingsAndTheRecipient) {
    struct Case {
        const char* name;
        std::function<void(MailService&, TvPosljiEmail&)> change;
        QString box;
    };
    // Static, so that the lambdas in the table can use it without a capture and the pointer handed
    // to the mail stays valid. The stored settings still name a host in its case, so the refusal
    // shows that the object given to the mail replaces them.
    static TNastavitveServer empty_server;
    const std::vector<Case> cases{
        {"no host", [](MailService&, TvPosljiEmail&) { write_setting("Uporabniki", "HOST_SMTP", "x"); write_setting("Uporabniki", "HOST_SMTP", ""); write_setting("Uporabniki", "TIP_SMTP", 0); }, "V nastavitvah vpiši SMTP Host"},
        {"port 0", [](MailService&, TvPosljiEmail&) { write_setting("Uporabniki", "PORT_SMTP", 0); }, "V nastavitvah vpiši SMTP Port"},
        {"no sender", [](MailService&, TvPosljiEmail&) { write_setting("Uporabniki", "NASLOV_SMTP", ""); },
         "V nastavitvah vpiši e-naslov pošiljatelja"},
        {"no recipient", [](MailService&, TvPosljiEmail& m) { m.FPrejemnik = "  "; }, "Vpiši E-naslov prejemnika"},
        {"a server object without a host", [](MailService&, TvPosljiEmail& m) { m.setNastavitveServer(&empty_server); },
         "V nastavitvah vpiši SMTP Host"},
        {"an unknown channel", [](MailService&, TvPosljiEmail&) { write_setting("Uporabniki", "TIP_SMTP", 7); },
         "Način pošiljanja e-pošte 7 ni znan (nastavitev TIP_SMTP); sporočilo ni bilo poslano."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the whole account before each case; otherwise the blank host or the port 0 of
        // one case would decide the result of the next. TIP_SMTP is reset separately because
        // configure does not write it.
        configure(smtp_->port(), 0);
        write_setting("Uporabniki", "TIP_SMTP", 0);
        TvPosljiEmail mail;
        prepared(mail);
        c.change(*this, mail);
        EXPECT_FALSE(mail.PosljiEmail());
        EXPECT_EQ(box_texts(), QStringList{c.box});
        // The reason is kept on the mail as well as shown, for a caller that wants it after the
        // failed send.
        EXPECT_EQ(mail.ErrorMessage(), c.box);
    }
    // Checked once after the loop: a message sent by mistake in one of the cases would still be in
    // the server's list.
    EXPECT_TRUE(smtp_->messages().empty());
}

TEST_F(MailService, ConfirmationListsTheRecipientsAndNoStopsTheSend) {
    TvPosljiEmail mail;
    prepared(mail);
    mail.FZahtevajPotrditev = true;
    // The separators differ on purpose: in the box the semicolon becomes a line break, while the
    // comma leaves both addresses on one line. The CC address follows on a line of its own.
    mail.FPrejemnik = "a@example.com;b@example.com, c@example.com";
    mail.FCC = "d@example.com";
    mail.FOpisPoste = "Opis pošte";
    // The answer is queued before the send, since the box is answered from inside PosljiEmail.
    ui_->answer_next(false);
    EXPECT_FALSE(mail.PosljiEmail());
    // Sets a refusal by the user apart from an error, which also returns false. The single box
    // checked next shows that no error message follows the refusal.
    EXPECT_TRUE(mail.PrenosPrekinjen());
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Confirmation);
    EXPECT_EQ(ui_->last_message().text.trimmed(),
              "Opis pošte\r\n\r\nVaše sporočilo bo poslano naslednjim prejemnikom:\r\na@example.com\r\nb@example.com, "
              "c@example.com\r\nd@example.com\r\n\r\nNadaljujem s pošiljanjem sporočila?");
    EXPECT_TRUE(smtp_->messages().empty());
}

// Walks through what stands before and after the text. By default it is a "Pošiljatelj" line made
// from the company's names; an opening text, stored or set by the caller, takes its place, and a
// single "." leaves the opening out. Without a company name there is no line either.
TEST_F(MailService, TextOfTheMessage) {
    struct Case {
        const char* name;
        std::function<void(MailService&, TvPosljiEmail&)> change;
        QString body;
    };
    const std::vector<Case> cases{
        {"sender line of the company", [](MailService& t, TvPosljiEmail&) { t.program_->values["NAZIV_PODJETJA"] = "Podjetje d.o.o. "; },
         "Pošiljatelj: Podjetje d.o.o.\r\n\r\nVrstica 1\r\nVrstica 2"},
        {"two company names", [](MailService& t, TvPosljiEmail&) {
             // Both names are joined with one space. In the case before, the space at the end of
             // the stored name is trimmed away.
             t.program_->values["NAZIV_PODJETJA"] = "Podjetje";
             t.program_->values["NAZIV_PODJETJA2"] = "Ljubljana";
         },
         "Pošiljatelj: Podjetje Ljubljana\r\n\r\nVrstica 1\r\nVrstica 2"},
        {"no company, no line", [](MailService&, TvPosljiEmail&) {}, "Vrstica 1\r\nVrstica 2"},
        {"opening text", [](MailService& t, TvPosljiEmail&) {
             t.program_->values["NAZIV_PODJETJA"] = "Podjetje";
             t.program_->values["E_MAIL_ZAC_TEXT_PODJETJE"] = "Spoštovani!";
         },
         "Spoštovani!\r\n\r\nVrstica 1\r\nVrstica 2"},
        {"opening text \".\"", [](MailService& t, TvPosljiEmail&) {
             // The company name stays set, so an empty opening here proves that the "." also
             // suppresses the line that would be made from the name.
             t.program_->values["NAZIV_PODJETJA"] = "Podjetje";
             t.program_->values["E_MAIL_ZAC_TEXT_PODJETJE"] = ".";
         },
         "Vrstica 1\r\nVrstica 2"},
        {"the caller's opening", [](MailService& t, TvPosljiEmail& m) {
             t.program_->values["NAZIV_PODJETJA"] = "Podjetje";
             m.FPodjetjeZacTextBody = "Od: Janez";
         },
         "Od: Janez\r\n\r\nVrstica 1\r\nVrstica 2"},
        {"the caller's \".\"", [](MailService& t, TvPosljiEmail& m) {
             // The same rule for the caller's own field: the "." is an instruction and never
             // appears in the message.
             t.program_->values["NAZIV_PODJETJA"] = "Podjetje";
             m.FPodjetjeZacTextBody = ".";
         },
         "Vrstica 1\r\nVrstica 2"},
        {"stored plain signature", [](MailService&, TvPosljiEmail&) { write_setting("Uporabniki", "EPOSTA_PODPIS", "Lp, Janez"); },
         "Vrstica 1\r\nVrstica 2\r\n\r\nLp, Janez"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameters and the signature outlive one pass of the loop, so both are cleared; a
        // company name left behind would put a sender line into the next body.
        program_->values.clear();
        write_setting("Uporabniki", "EPOSTA_PODPIS", QString());
        TvPosljiEmail mail;
        prepared(mail);
        c.change(*this, mail);
        ASSERT_TRUE(mail.PosljiEmail());
        QString body = sent_body();
        // Both sides are brought to plain line feeds, so the comparison is about the text and not
        // about how line ends travelled.
        body.replace("\r\n", "\n");
        EXPECT_EQ(body, QString(c.body).replace("\r\n", "\n"));
        EXPECT_EQ(smtp_->messages().back().body_type, "text/plain");
    }
}

// Covers two ways to an HTML body: the setting TIP_HTML, which converts plain text, and the flag
// on a single mail, whose text here is HTML already and must come through as it was.
TEST_F(MailService, HtmlTextsAreMadeLineByLineUnlessTheyAreHtmlAlready) {
    write_setting("Uporabniki", "TIP_HTML", 1);
    write_setting("Uporabniki", "EPOSTA_PODPIS", "<b>Podpis</b>");
    {
        TvPosljiEmail mail;
        prepared(mail);
        ASSERT_TRUE(mail.PosljiEmail());
        EXPECT_EQ(smtp_->messages().back().body_type, "text/html");
        QString body = sent_body();
        body.replace("\r\n", "\n");
        // Each line of the text gets "&nbsp;<br>", and so do the two blank lines before the
        // signature. The signature has tags of its own and is inserted unchanged; escaping it
        // would show the tags to the reader.
        EXPECT_EQ(body, "Vrstica 1&nbsp;<br>\nVrstica 2&nbsp;<br>\n&nbsp;<br>\n&nbsp;<br>\n<b>Podpis</b>");
    }
    // Switches the setting and the signature off again, so that only the flag on the mail can make
    // the second body HTML.
    write_setting("Uporabniki", "TIP_HTML", 0);
    write_setting("Uporabniki", "EPOSTA_PODPIS", QString());
    TvPosljiEmail mail;
    prepared(mail);
    mail.FOpis = "<html><body>Že HTML</body></html>";
    mail.FPosljiKotHTML = true;
    mail.BrezPodpisaEPoste = true;
    ASSERT_TRUE(mail.PosljiEmail());
    EXPECT_EQ(smtp_->messages().back().body_type, "text/html");
    EXPECT_TRUE(sent_body().contains("<html><body>Že HTML</body></html>"));
}

// Creates a file after the given number of event processings while a send waits for it.
class ArrivingFile : public test::RecordingUserInteraction {
public:
    QString path;
    // Counts down with each round of events. The file is written in the round that reaches 0;
    // after that the number is negative and the file is not written again. Without a path nothing
    // is counted.
    int after = 0;
    void process_events() override {
        RecordingUserInteraction::process_events();
        if (!path.isEmpty() && --after == 0) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly)) f.write("pozen");
        }
    }
};

TEST_F(MailService, DodajDatotekoWaitsForAFileThatIsStillBeingWritten) {
    // The waits run on this clock, so the test can check their exact length without spending the
    // time.
    test::FakeClockGuard fake_clock;
    auto recorder = std::make_unique<ArrivingFile>();
    // The guard takes over the recorder, so a plain pointer is kept to set the path and the count.
    // It may be used only as long as the guard lives.
    ArrivingFile* arriving = recorder.get();
    test::RecordingUiGuard ui(std::move(recorder));
    arriving->path = folder() + "/pozna.txt";
    arriving->after = 6;
    TvPosljiEmail mail;
    // An empty name is ignored: it adds no entry and, as the total below shows, no waiting time.
    mail.DodajDatoteko(QString());
    EXPECT_TRUE(mail.ime_datoteke.isEmpty());
    mail.DodajDatoteko(arriving->path);
    // The file appears in the sixth round, which works out at 3000 / 6 = 500 ms for a round of
    // waiting.
    EXPECT_EQ(fake_clock->waited_ms(), 3000);
    ASSERT_EQ(mail.tmp_datoteke.size(), 1);
    EXPECT_NE(mail.tmp_datoteke[0], arriving->path);
    EXPECT_TRUE(QFileInfo(mail.tmp_datoteke[0]).isFile());

    const QString never = folder() + "/nikoli.txt";
    mail.DodajDatoteko(never);
    // A file that never comes is given up after 10000 ms, on top of the 3000 already counted.
    EXPECT_EQ(fake_clock->waited_ms(), 3000 + 10000);
    EXPECT_EQ(mail.ime_datoteke, (QStringList{arriving->path, never}));
    // The name is kept in both lists even so, with the original path standing in for the staged
    // one. That is how the send can find the missing file and name it in its box.
    EXPECT_EQ(mail.tmp_datoteke.back(), never);
    prepared(mail);
    EXPECT_FALSE(mail.PosljiEmail());
    // Read from this test's own guard, since the boxes go to the recorder installed here and not
    // to the one of the fixture.
    EXPECT_EQ(ui->take_message_texts(),
              QStringList{"Kopiranje NI BILO USPEŠNO!\r\nVerjetno je nekdo zbrisal datoteko !\r\n" + never});
    EXPECT_TRUE(smtp_->messages().empty());
}

// The form's copy is the user's to open and edit: it never shares the file. A form-less
// send only reads its staged files, which may then be links; the message is the same.
TEST_F(MailService, AFormlessSendStagesByLinkAndAFormsCopyIsAFileOfItsOwn) {
    const QByteArray bytes = binary_bytes();
    const QString original = file("podatki.bin", bytes);
    // Two names with the same inode number are one file on the disk, which tells a link from a
    // copy whose bytes are merely equal. A name that cannot be read gives 0.
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    for (const bool by_link : {false, true}) {
        SCOPED_TRACE(by_link);
        QString staged;
        {
            TvPosljiEmail mail;
            prepared(mail);
            // Otherwise freeing the mail would delete the user's original, which is checked after
            // the block.
            mail.FBrisemDatoteko = false;
            mail.stage_by_link = by_link;
            mail.DodajDatoteko(original);
            ASSERT_EQ(mail.tmp_datoteke.size(), 1);
            // Kept outside the block, because the staged name must be checked again once the mail
            // has been freed.
            staged = mail.tmp_datoteke[0];
            EXPECT_NE(staged, original);
            EXPECT_EQ(QFileInfo(staged).fileName(), "podatki.bin");
            EXPECT_EQ(inode(staged) == inode(original), by_link);
            if (!by_link) {
                // An edit of the copy (the form's preview) leaves the user's file as it was.
                QFile edit(staged);
                ASSERT_TRUE(edit.open(QIODevice::WriteOnly | QIODevice::Append));
                edit.write("dodano");
                edit.close();
                EXPECT_EQ(QFileInfo(original).size(), bytes.size());
                // Cuts the six added bytes off again, so that the attachment received in both
                // passes can be compared with the same original bytes.
                ASSERT_TRUE(QFile::resize(staged, bytes.size()));
            }
            ASSERT_TRUE(mail.PosljiEmail());
        }
        // Freeing the mail removes the staged name. With a link this must take away only that
        // name: the original has to keep its contents, which the next lines read back.
        EXPECT_FALSE(QFileInfo::exists(staged));
        ASSERT_TRUE(QFileInfo(original).isFile());
        QFile f(original);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), bytes);
        const auto received = smtp_->messages();
        ASSERT_FALSE(received.empty());
        ASSERT_EQ(received.back().attachments.size(), 1u);
        EXPECT_EQ(received.back().attachments[0].data, bytes);
    }
}

TEST_F(MailService, AFolderOrAnUnreadableFileIsNoAttachment) {
    QDir(folder()).mkdir("mapa");
    const QString locked = file("zaklenjena.txt", "x");
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Root can open a file whatever its permissions say, so the unreadable file is tested only
    // when this attempt fails.
    const bool root = QFile(locked).open(QIODevice::ReadOnly);
    TvPosljiEmail mail;
    prepared(mail);
    mail.DodajDatoteko(folder() + "/mapa");
    if (!root) mail.DodajDatoteko(locked);
    EXPECT_FALSE(mail.PosljiEmail());
    const QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    // Only the beginning is compared because the locked file may be listed after the folder. One
    // box reports both, instead of one box for each.
    EXPECT_TRUE(boxes[0].startsWith("Kopiranje NI BILO USPEŠNO!\r\nVerjetno je nekdo zbrisal datoteko !\r\n" + folder() +
                                    "/mapa"));
    EXPECT_TRUE(smtp_->messages().empty());
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// The archive takes its name from the first attachment and lies beside it: porocilo.pdf gives
// porocilo.zip. A file with that name is put there beforehand to show that it is replaced and not
// extended.
TEST_F(MailService, ZipArchiveReplacesTheExtensionAndNeedsThePassword) {
    const QString a = file("porocilo.pdf", pdf_bytes());
    const QString b = file("podatki.bin", binary_bytes());
    const QString old_zip = file("porocilo.zip", "staro");
    std::vector<QString> events;
    {
        TvPosljiEmail mail;
        prepared(mail);
        // Keeps the originals when the mail is freed, so the last check can find the report still
        // in its place.
        mail.FBrisemDatoteko = false;
        mail.setOnZipStart([&events] { events.push_back("start"); });
        mail.setOnZipEnd([&events] { events.push_back("end"); });
        mail.DodajDatoteko(a);
        mail.DodajDatoteko(b);
        mail.FZip = true;
        mail.FZipGeslo = "zip-geslo";
        ASSERT_TRUE(mail.PosljiEmail());
        EXPECT_EQ(mail.ZipDatoteka(), folder() + "/porocilo.zip");
    }
    // Each handler runs exactly once for the archive, not once for each of the two files in it.
    EXPECT_EQ(events, (std::vector<QString>{"start", "end"}));
    const auto received = smtp_->messages();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_EQ(received[0].attachments.size(), 1u);
    EXPECT_EQ(received[0].attachments[0].name, "porocilo.zip");
    // What the server received is written to a file of its own, so the entries are read from the
    // sent bytes and not from the archive left in the folder.
    const QString copy = file("prejeto.zip", received[0].attachments[0].data);
    QFile zip(old_zip);
    ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
    EXPECT_EQ(zip.readAll(), received[0].attachments[0].data);  // the old file was replaced
    const auto entries = zip_entries(copy, "zip-geslo");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "porocilo.pdf");
    EXPECT_EQ(entries[0].second, pdf_bytes());
    EXPECT_EQ(entries[1].second, binary_bytes());
    // Shows that the password really protects the contents: with another one the reader above
    // returns nothing.
    EXPECT_TRUE(zip_entries(copy, "napacno").empty());
    EXPECT_TRUE(QFileInfo::exists(a));
}

// The archive built beside takes the name of the old one by a rename; a rename that
// fails stops the send (the old archive is not what goes out) and leaves the old one.
TEST_F(MailService, AZipArchiveThatCannotTakeItsNameStopsTheSendAndKeepsTheOldOne) {
    const QString a = file("porocilo.pdf", pdf_bytes());
    const QString old_zip = file("porocilo.zip", "staro");
    std::vector<QString> failed;
    {
        // Limited to this block, so the file checks after it run with ordinary calls.
        test::FailingCalls calls;
        calls.fail_rename("porocilo.zip", EIO);
        TvPosljiEmail mail;
        prepared(mail);
        mail.FBrisemDatoteko = false;
        // Records the file and the kind together; the single entry expected later means that the
        // failure is reported once, with the archive's full name and kind 0.
        mail.setOnZipItemFailure([&failed](const QString& f, int kind, const QString&) {
            failed.push_back(f + ' ' + QString::number(kind));
        });
        mail.DodajDatoteko(a);
        mail.FZip = true;
        EXPECT_FALSE(mail.PosljiEmail());
        // Proves that the send really met the prepared failure, and that it did not try the rename
        // a second time.
        EXPECT_EQ(calls.failures(), 1);
    }
    EXPECT_EQ(failed, std::vector<QString>{old_zip + " 0"});
    EXPECT_EQ(box_texts(), QStringList{"Kopiranje NI BILO USPEŠNO!\r\nVerjetno je pokvarjena disketa !"});
    EXPECT_TRUE(smtp_->messages().empty());
    EXPECT_EQ(test::file_bytes(old_zip), "staro");
    EXPECT_TRUE(QFileInfo::exists(a));
    // Names with a leading dot are listed only with QDir::Hidden. A half-finished archive under
    // such a name must not stay in the user's folder after the failure.
    const QStringList left = QDir(folder()).entryList({".porocilo.zip*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(", ").toStdString();
}

// Sending the file without the password the user asked for would be worse than not sending it, so
// one failure stops the whole message. The text file is attached too, and the only box names the
// PDF.
TEST_F(MailService, APdfThatCannotBeProtectedStopsTheSend) {
    const QString broken = file("racun.pdf", "to ni PDF");
    const QString text = file("opis.txt", "besedilo");
    TvPosljiEmail mail;
    prepared(mail);
    mail.FPdfGeslo = "geslo";
    mail.DodajDatoteko(broken);
    mail.DodajDatoteko(text);
    EXPECT_FALSE(mail.PosljiEmail());
    const QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Datoteke racun.pdf ni bilo mogoče zaščititi z geslom")) << boxes[0].toStdString();
    EXPECT_TRUE(smtp_->messages().empty());
}

// No mail is sent here: freeing the object is enough to delete the files. The ones added by hand
// are counted from the end of the list, so with three files and a count of 1 the first two go and
// the third stays.
TEST_F(MailService, FreeingDeletesTheCallersFilesButNotTheHandAddedOnes) {
    const QString a = file("a.txt", "a");
    const QString b = file("b.txt", "b");
    const QString hand = file("rocno.txt", "c");
    QString staged;
    {
        TvPosljiEmail mail;
        mail.DodajDatoteko(a);
        mail.DodajDatoteko(b);
        mail.DodajDatoteko(hand);
        mail.stevilo_rocno_dodanih_datotek = 1;
        staged = mail.TempPath();
        EXPECT_TRUE(QFileInfo(staged).isDir());
        EXPECT_EQ(mail.ImenaDatotek(), "a.txt, b.txt, rocno.txt");
    }
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(hand));
    EXPECT_FALSE(QFileInfo::exists(staged));
    {
        TvPosljiEmail mail;
        // With the flag off the file survives although it is not counted as added by hand.
        mail.FBrisemDatoteko = false;
        mail.DodajDatoteko(hand);
    }
    EXPECT_TRUE(QFileInfo::exists(hand));
}

// A pause of 1500 must move the clock by 2 * 1500 = 3000 for one mail, and a pause of 0 not at
// all. The difference is taken because the clock keeps its total from one pass to the next.
TEST_F(MailService, ThePauseOfTheSettingsComesBeforeAndAfterTheTransfer) {
    test::FakeClockGuard fake_clock;
    for (const int pause : {0, 1500}) {
        SCOPED_TRACE(pause);
        write_setting("Uporabniki", "EPOSTA_ZAMIK", pause);
        const qint64 before = fake_clock->waited_ms();
        TvPosljiEmail mail;
        prepared(mail);
        ASSERT_TRUE(mail.PosljiEmail());
        EXPECT_EQ(fake_clock->waited_ms() - before, 2 * pause);
    }
}

// Commas and semicolons both separate, and spaces around a piece are dropped. A word that is no
// address disappears without an error, so a text without addresses leaves the list empty.
TEST_F(MailService, AddAddressesKeepsOnlyAddresses) {
    struct Case {
        QString text;
        QStringList addresses;
    };
    for (const Case& c : std::vector<Case>{{"a@x.si, beseda", {"a@x.si"}},
                                           {"beseda", {}},
                                           {" a@x.si ; b@y.si ,c@z.si ", {"a@x.si", "b@y.si", "c@z.si"}},
                                           {" , ;", {}},
                                           {"", {}}}) {
        SCOPED_TRACE(c.text.toStdString());
        QStringList list;
        AddAddresses(list, c.text);
        EXPECT_EQ(list, c.addresses);
    }
}

// A line break inside a value would start a new header, here a Bcc with a recipient nobody chose.
// It becomes one space, so the rest stays part of the subject. The attached file's name carries a
// break of its own for the same check.
TEST_F(MailService, HeaderValuesStayOnOneLine) {
    TvPosljiEmail mail;
    prepared(mail);
    mail.FZadeva = "Zadeva\r\nBcc: vsiljivec@example.com";
    mail.FPrejemnik = "prejemnik@example.com";
    mail.DodajDatoteko(file("ime\r\nX-Ime: 1.txt", "x"));
    ASSERT_TRUE(mail.PosljiEmail());
    const auto m = smtp_->messages().back();
    EXPECT_FALSE(m.headers.contains("\r\nBcc:"));
    EXPECT_FALSE(m.headers.contains("\r\nX-Ime"));
    EXPECT_FALSE(m.rcpt_tos.contains("vsiljivec@example.com"));
    EXPECT_EQ(m.subject, "Zadeva Bcc: vsiljivec@example.com");
}

// OPIS holds at most 80 characters, and the recipients in the row test take 70, so they fit uncut.
// The long text goes to OPIS2, a text blob without such a limit.
const char* kLogdat =
    "CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, KDAJ TIMESTAMP, "
    "OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), POSTAJA VARCHAR(20), "
    "OPIS2 BLOB SUB_TYPE 1)";

// Adds a temporary database with the LOGDAT table to the mail fixture, so that a successful send
// can leave its row. The state and the account are filled in again once the database guard is in
// place, and the expected rows rely on these values.
class MailLog : public MailService {
protected:
    void SetUp() override {
        MailService::SetUp();
        defs_.ime_programa = "FAKT";
        company_.emplace(db_, defs_);
        TPodatkiPodjetja& cc = current_company();
        cc.user = "JANEZ";
        cc.user_id = 3;
        cc.izbrano_podjetje = 7;
        cc.ime_programa = "FAKT";
        cc.izbran_menu = "0405";
        cc.IBInfo.ver_firebird = true;
        program_->values["verzija_skupne_tabele"] = "1.10";
        db_.exec(kLogdat);
        configure(smtp_->port(), 0);
    }
    void TearDown() override {
        // The guard goes first, while the database and the definitions it was made from still
        // exist, and before the company state is reset.
        company_.reset();
        MailService::TearDown();
    }
    std::vector<std::vector<QString>> rows() {
        std::vector<std::vector<QString>> out;
        auto q = db_.query("SELECT IME_PROGRAMA, OPRAVILO, PODOPRAVILO, SIFRA, OPIS, OPIS2 FROM LOGDAT");
        for (; !q->eof(); q->next()) {
            std::vector<QString> row;
            // The bound 6 is the number of selected columns; a column added to the query needs it
            // raised, and the expected row extended.
            for (int i = 0; i < 6; ++i) row.push_back(q->field(i).as_string());
            out.push_back(row);
        }
        return out;
    }
    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

TEST_F(MailLog, OneRowPerMessageWithItsMarkers) {
    // The address is stored with spaces around it, which must be gone both in the recipients and
    // in the row.
    program_->values["E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV"] = " arhiv@example.com ";
    {
        TvPosljiEmail mail;
        prepared(mail);
        mail.FCC = "kopija@example.com";
        mail.FBCC = "skrita@example.com";
        mail.BrezPodpisaEPoste = true;
        mail.DodajDatoteko(file("a.txt", "a"));
        ASSERT_TRUE(mail.PosljiEmail());
    }
    ASSERT_EQ(smtp_->messages().size(), 1u);
    EXPECT_TRUE(smtp_->messages()[0].rcpt_tos.contains("arhiv@example.com"));
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    const QString recipients = "prejemnik@example.com, CC: kopija@example.com, BCC: skrita@example.com";
    // Company 7 is written as "007". The archive address appears only after the @BCC@ marker, so
    // the row tells it from the recipients chosen by the user, who are listed in OPIS and again at
    // the end of OPIS2.
    EXPECT_EQ(r[0], (std::vector<QString>{"FAKT", "007", "0405", "E-posta", recipients,
                                          "--Priloge: a.txt-- Zadeva: Zadeva Opis: Vrstica 1\r\nVrstica 2 @CC@:  @BCC@: "
                                          "arhiv@example.com SMTP pošiljatelja: localhost\r\n E-pošta pošiljatelja: "
                                          "posiljatelj@example.com\r\n" + recipients}));

    TvPosljiEmail quiet;
    prepared(quiet);
    // This flag leaves out both the archive address and the row. The message itself still goes
    // out, as the server's count of 2 shows.
    quiet.FNoParam = true;
    ASSERT_TRUE(quiet.PosljiEmail());
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(smtp_->messages().size(), 2u);
    EXPECT_FALSE(smtp_->messages()[1].rcpt_tos.contains("arhiv@example.com"));
}

TEST_F(MailLog, TheAdministrationProgramWritesNoRow) {
    // The current company still says "FAKT", so it is the program name in the definitions that
    // decides whether a row is written.
    defs_.ime_programa = "ZETER";
    TvPosljiEmail mail;
    prepared(mail);
    ASSERT_TRUE(mail.PosljiEmail());
    EXPECT_TRUE(rows().empty());
}

TEST_F(MailService, StoreRefreshTokenByTheStoreInForce) {
    {
        TvPosljiEmail mail;
        TNastavitveServer server;
        // With a server object set, the token goes into its Geslo as plain text and the stored
        // settings are left alone.
        mail.setNastavitveServer(&server);
        mail.StoreRefreshToken("t1");
        EXPECT_EQ(server.Geslo, "t1");
        EXPECT_EQ(read_setting("Uporabniki", "OAUTH_TOKEN_SMTP", QString()).toString(), "");
    }
    // fill makes one store the one in force, and token reads back what was written there. It also
    // checks, where the store had an old password, that the password is now blank.
    struct Case {
        const char* name;
        std::function<void(MailService&)> fill;
        std::function<QString(MailService&)> token;
    };
    const std::vector<Case> cases{
        {"store 2",
         [](MailService&) {
             write_setting("Uporabniki\\Baza", "HOST_SMTP", "ena.example");
             write_setting("Uporabniki\\Baza", "PASS_SMTP_NEW", "x");
         },
         [](MailService&) {
             // The default "?" separates a setting emptied by the call from one that is missing
             // altogether.
             EXPECT_EQ(read_setting("Uporabniki\\Baza", "PASS_SMTP_NEW", QString("?")).toString(), "");
             return read_setting("Uporabniki\\Baza", "OAUTH_TOKEN_SMTP", QString()).toString();
         }},
        {"store 3",
         [](MailService& t) {
             // The user's own host is blank, so the store is found through the host among the
             // program's parameters.
             write_setting("Uporabniki", "HOST_SMTP", "");
             t.program_->values["BAZA_HOST_SMTP"] = "db.example";
             t.program_->values["BAZA_PASS_SMTP_NEW"] = "x";
         },
         [](MailService& t) {
             EXPECT_EQ(t.program_->written.value("BAZA_PASS_SMTP_NEW").toString(), "");
             EXPECT_EQ(t.program_->written.value("BAZA_PASS_SMTP").toString(), "");
             return t.program_->written.value("BAZA_OAUTH_TOKEN_SMTP").toString();
         }},
        {"store 1",
         [](MailService& t) {
             // The parameters of the case before are still there, because only the settings file
             // is renewed in the loop; its BAZA_HOST_SMTP would otherwise remain in force.
             t.program_->values.clear();
             t.shared_->values["HOST_SMTP"] = "shared.example";
         },
         [](MailService& t) { return t.shared_->written.value("OAUTH_TOKEN_SMTP").toString(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with empty settings, so no host from an earlier one decides the store.
        // The cipher key is lost with the old file and has to be installed again before the token
        // is stored.
        test::TempSettings fresh;
        test::install_test_aes_key();
        c.fill(*this);
        TvPosljiEmail mail;
        mail.StoreRefreshToken(QString::fromUtf8("nov-žeton"));
        QString plain;
        // The stored value must decipher, so a token written as plain text would not pass. The
        // letter "ž" shows that text outside ASCII survives the round trip.
        ASSERT_TRUE(decipher_mail_secret(c.token(*this), plain));
        EXPECT_EQ(plain, QString::fromUtf8("nov-žeton"));
        EXPECT_EQ(mail.OAuthRefreshToken(), QString::fromUtf8("nov-žeton"));
    }
}

}  // namespace
}  // namespace zeter
