// The SMTP channel against a real loopback server: the three encryption modes with
// logins and two attachments, certificate checks, the login kind that must be
// offered, credentials never in clear, and the server's refusals and failures.
#include "mail_fixture.h"

#include "mail/service/mail_api.h"
#include "mail/service/poslji_email.h"
#include "mail/settings/mail_settings.h"

#include "core/net/base64_lines.h"
#include "core/settings/settings.h"

#include "testsupport/qt_print.h"
#include "testsupport/small_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTcpServer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::SmtpServerOptions;
using test::SmtpTls;

// The ž makes the password longer in UTF-8 than in characters, so a login that encoded it
// differently from the server would fail.
const QString kPassword = QString::fromUtf8("Tajno-geslo-ž9");

// Sends one rich message through TvPosljiEmail to a loopback server with options of its own for
// each case. The tests read both ends: the boxes and statuses on the sender's side, the messages
// and connections on the server's.
class SmtpChannel : public test::MailFixture {
protected:
    // A message to two recipients with a copy, a blind copy and the two attachments.
    bool send(TvPosljiEmail& mail) {
        mail.FZahtevajPotrditev = false;
        // Mixes both separators, comma and semicolon, with one entry that has no @. That entry is
        // dropped, so two recipients are left.
        mail.FPrejemnik = "prvi@example.com, brez-afne; drugi@example.com";
        mail.FCC = "kopija@example.com";
        mail.FBCC = "skrita@example.com";
        mail.FZadeva = QString::fromUtf8("Račun št. 1 – čšž");
        mail.FOpis = QString::fromUtf8("Pozdravljeni,\r\nv prilogi je račun.");
        mail.BrezPodpisaEPoste = true;
        // The name has letters outside ASCII, a space and a second dot, all of which have to
        // survive the encoding of the header.
        mail.DodajDatoteko(file(QString::fromUtf8("račun č.1.pdf"), pdf_bytes()));
        mail.DodajDatoteko(file("podatki.bin", binary_bytes()));
        return mail.PosljiEmail();
    }
};

TEST_F(SmtpChannel, TwoAttachmentsArriveInEveryModeAndBccOnlyInTheEnvelope) {
    struct Case {
        const char* name;
        SmtpTls tls;
        int encryption;
        QStringList mechanisms;
        int kind;
    };
    // Encryption 0 is none, 1 is TLS from the first byte and 2 is STARTTLS. Kind 5 logs in with
    // PLAIN and 1 with CRAM-MD5, while kind 0 goes with a server that offers LOGIN. An empty list
    // of mechanisms means that no login is configured.
    const std::vector<Case> cases{
        {"in the clear without a login", SmtpTls::None, 0, {}, 0},
        {"STARTTLS with PLAIN", SmtpTls::StartTls, 2, {"PLAIN", "LOGIN"}, 5},
        {"TLS from the first byte with LOGIN", SmtpTls::Implicit, 1, {"LOGIN"}, 0},
        {"STARTTLS with CRAM-MD5", SmtpTls::StartTls, 2, {"CRAM-MD5"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerOptions o;
        o.tls = c.tls;
        o.mechanisms = c.mechanisms;
        o.user = "janez";
        o.password = kPassword;
        // The server insists on the login when it offers one, so a client that skipped it could
        // not deliver.
        o.require_auth = !c.mechanisms.isEmpty();
        auto smtp = server(o);
        configure(smtp->port(), c.encryption, !c.mechanisms.isEmpty(), c.kind, "janez",
                  c.mechanisms.isEmpty() ? QString() : kPassword);
        // Declared outside the block below because the mail's callback holds a reference to it;
        // the mail is gone before the checks start.
        std::vector<QString> statuses;
        {
            TvPosljiEmail mail;
            mail.setOnMailStatus([&statuses](const QString& s) { statuses.push_back(s); });
            EXPECT_TRUE(send(mail));
            EXPECT_TRUE(mail.PrenosUspel());
        }
        EXPECT_EQ(box_texts(), QStringList());
        // The five statuses come in this order in every mode; "Prijava..." is reported even when
        // there is no login.
        EXPECT_EQ(statuses, (std::vector<QString>{"Povezujem...", "Prijava...", "Povezan", "Pošiljam...", "Poslano"}));
        const auto received = smtp->messages();
        ASSERT_EQ(received.size(), 1u);
        const test::ReceivedMail& m = received[0];
        EXPECT_EQ(m.tls, c.tls != SmtpTls::None);
        EXPECT_EQ(m.auth_login, c.mechanisms.isEmpty() ? QString() : QString("janez"));
        EXPECT_EQ(m.mail_from, "posiljatelj@example.com");
        // The envelope has one entry for each address, from the To, Cc and Bcc lists in that
        // order. The blind copy has to be here to be delivered, and the checks below see that it
        // is in no header.
        EXPECT_EQ(m.rcpt_tos, (QStringList{"prvi@example.com", "drugi@example.com", "kopija@example.com",
                                           "skrita@example.com"}));
        EXPECT_EQ(m.from_addr, "posiljatelj@example.com");
        EXPECT_EQ(m.to, "prvi@example.com, drugi@example.com");
        EXPECT_EQ(m.cc, "kopija@example.com");
        EXPECT_EQ(m.bcc, "");
        EXPECT_FALSE(m.headers.contains("skrita@example.com"));
        EXPECT_EQ(m.subject, QString::fromUtf8("Račun št. 1 – čšž"));
        EXPECT_EQ(m.body_type, "text/plain");
        // The end of the body is compared, so text before it is allowed, and either kind of line
        // break passes.
        EXPECT_TRUE(m.body.endsWith(QString::fromUtf8("Pozdravljeni,\r\nv prilogi je račun.")) ||
                    m.body.endsWith(QString::fromUtf8("Pozdravljeni,\nv prilogi je račun.")))
            << m.body.toStdString();
        // The line break before the name makes sure that it starts a header and is not the end of
        // a longer name; as the first header it has none before it.
        EXPECT_TRUE(m.headers.contains("\r\nDate: ") || m.headers.startsWith("Date: "));
        EXPECT_TRUE(m.headers.contains("Message-ID: <"));
        ASSERT_EQ(m.attachments.size(), 2u);
        // The name arrives as the caller's file was called, and the data byte for byte.
        EXPECT_EQ(m.attachments[0].name, QString::fromUtf8("račun č.1.pdf"));
        EXPECT_EQ(m.attachments[0].data, pdf_bytes());
        EXPECT_EQ(m.attachments[1].name, "podatki.bin");
        EXPECT_EQ(m.attachments[1].data, binary_bytes());
        EXPECT_EQ(m.attachments[1].content_type, "application/octet-stream");
    }
}

TEST_F(SmtpChannel, CertificatesAreVerifiedBeforeAnythingIsSent) {
    struct Case {
        const char* name;
        test::PemPair certificate;
        SmtpTls tls;
        int encryption;
    };
    // Each certificate has a single thing wrong. The first comes from the known authority but for
    // another name, the second has the right names but is out of date, and the third has the right
    // names but signed itself. So each case tests one check.
    const std::vector<Case> cases{
        {"another host's certificate", ca_->issue_server("drugi", {"drugi.example"}), SmtpTls::Implicit, 1},
        {"an expired certificate", ca_->issue_expired("potekel", {"localhost", "127.0.0.1"}), SmtpTls::StartTls, 2},
        {"an unknown authority", ca_->self_signed("neznan", {"localhost", "127.0.0.1"}), SmtpTls::Implicit, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerOptions o;
        o.tls = c.tls;
        o.certificate = c.certificate.certificate;
        o.key = c.certificate.key;
        // The login and the password are right, so nothing but the certificate can stop the
        // message.
        o.mechanisms = {"PLAIN"};
        o.user = "janez";
        o.password = kPassword;
        auto smtp = server(o);
        configure(smtp->port(), c.encryption, true, 5, "janez", kPassword);
        TvPosljiEmail mail;
        EXPECT_FALSE(send(mail));
        const QStringList boxes = box_texts();
        // One box in each round, so box_texts() has to hand over the boxes since its last call and
        // not those of the rounds before.
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith("Prišlo je do napake pri povezavi na E-poštni strežnik.")) << boxes[0].toStdString();
        // The reason in Slovenian, libcurl's words only after it.
        const QString reason = boxes[0].section("Preverite nastavitve.\r\n", 1);
        // section(..., 1) gives everything after the first separator, so the check looks at the
        // start of the reason and not at the general advice.
        EXPECT_TRUE(reason.startsWith("Potrdila strežnika ni mogoče preveriti")) << reason.toStdString();
        EXPECT_FALSE(boxes[0].contains(kPassword));
        // The failure has to come before the message leaves, not after.
        EXPECT_TRUE(smtp->messages().empty());
    }
}

TEST_F(SmtpChannel, ChosenStartTlsIsRequiredAndTheLoginKindMustBeOffered) {
    struct Case {
        const char* name;
        SmtpTls tls;
        QStringList offered;
        int encryption;
        int kind;
        QString expected;  // empty: sent
    };
    // The first case must not fall back to an open connection, and kinds 5 and 0 must not try a
    // login the server did not offer. Kind 1, which used CRAM-MD5 above, is also content with
    // LOGIN. The last case refuses to send a password in the clear.
    const std::vector<Case> cases{
        {"STARTTLS chosen, server without it", SmtpTls::None, {}, 2, 0, "STARTTLS"},
        {"kind 5 against CRAM-MD5 only", SmtpTls::StartTls, {"CRAM-MD5"}, 2, 5,
         "Strežnik ne podpira tipa prijave, ki je bil izbran v nastavitvah."},
        {"kind 0 against a server without logins", SmtpTls::StartTls, {}, 2, 0,
         "Strežnik ne podpira tipa prijave, ki je bil izbran v nastavitvah."},
        {"kind 1 against AUTH LOGIN passes", SmtpTls::StartTls, {"LOGIN"}, 2, 1, {}},
        {"a login without encryption is refused", SmtpTls::None, {"PLAIN"}, 0, 5, "Prijava brez šifrirane povezave"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServerOptions o;
        o.tls = c.tls;
        o.mechanisms = c.offered;
        o.user = "janez";
        o.password = kPassword;
        auto smtp = server(o);
        configure(smtp->port(), c.encryption, true, c.kind, "janez", kPassword);
        TvPosljiEmail mail;
        const bool sent = send(mail);
        const QStringList boxes = box_texts();
        // The one case that goes through has its checks here and leaves the round; everything
        // below is about a refusal.
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(sent);
            EXPECT_EQ(boxes, QStringList());
            ASSERT_EQ(smtp->messages().size(), 1u);
            EXPECT_EQ(smtp->messages()[0].auth_login, "janez");
            continue;
        }
        EXPECT_FALSE(sent);
        ASSERT_EQ(boxes.size(), 1);
        // The box names the message after the general line, and the reason looked for next stands
        // further on.
        EXPECT_TRUE(boxes[0].startsWith("Prišlo je do napake pri povezavi na E-poštni strežnik.\r\nSporočilo \""))
            << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains(c.expected)) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains(kPassword));
        EXPECT_TRUE(smtp->messages().empty());
        // A login without encryption is refused from the settings alone, before any connection is
        // opened.
        if (c.encryption == 0) {
            EXPECT_EQ(smtp->connections(), 0);
        }
    }
}

TEST_F(SmtpChannel, RefusalsAndFailuresOfTheServerAreFailures) {
    struct Case {
        const char* name;
        SmtpServerOptions options;
        const char* first_line;
    };
    // One recipient of the four is refused. That fails the whole message: the server ends up with
    // no message, not with one for the other three.
    SmtpServerOptions refused;
    refused.refuse_rcpt = {"drugi@example.com"};
    // The data went out but the reply to it did not come, so the message must count as not sent.
    SmtpServerOptions dropped;
    dropped.drop_after_data = true;
    // A 5xx reply to the data is a final refusal.
    SmtpServerOptions rejected;
    rejected.data_reply = "554 5.7.1 Zavrnjeno";
    SmtpServerOptions silent;
    silent.silent = true;
    // The server expects "drugo" while configure() stores kPassword, so encryption and mechanism
    // are fine and the login itself fails.
    SmtpServerOptions wrong_password;
    wrong_password.tls = SmtpTls::StartTls;
    wrong_password.mechanisms = {"PLAIN"};
    wrong_password.user = "janez";
    wrong_password.password = "drugo";
    // The first line of the box tells how far the send got: the first three cases fail while
    // sending, the last two while connecting or logging in.
    const std::vector<Case> cases{
        {"a recipient refused", refused, "Prišlo je do napake pri pošiljanju sporočila na E-poštni strežnik."},
        {"the connection cut after the data", dropped, "Prišlo je do napake pri pošiljanju sporočila na E-poštni strežnik."},
        {"the data refused", rejected, "Prišlo je do napake pri pošiljanju sporočila na E-poštni strežnik."},
        {"a server that never greets", silent, "Prišlo je do napake pri povezavi na E-poštni strežnik."},
        {"a wrong password", wrong_password, "Prišlo je do napake pri povezavi na E-poštni strežnik."},
    };
    // Keeps the wait short, since the server that never greets is given up just when the time runs
    // out.
    write_setting(QString(), "EPOSTA_CAS_CAKANJA", 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto smtp = server(c.options);
        // Only the last case offers a mechanism, so it alone gets STARTTLS and a login; the others
        // connect in the clear with no password.
        const bool login = !c.options.mechanisms.isEmpty();
        configure(smtp->port(), login ? 2 : 0, login, 5, "janez", login ? kPassword : QString());
        std::vector<QString> statuses;
        TvPosljiEmail mail;
        mail.setOnMailStatus([&statuses](const QString& s) { statuses.push_back(s); });
        EXPECT_FALSE(send(mail));
        EXPECT_FALSE(mail.PrenosUspel());
        const QStringList boxes = box_texts();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8(c.first_line))) << boxes[0].toStdString();
        EXPECT_FALSE(boxes[0].contains(kPassword));
        EXPECT_TRUE(smtp->messages().empty());
        // A caller that follows the statuses must not be told "Poslano" for a message that failed.
        EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Poslano"), statuses.end());
    }

    // Nobody listens on the port.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const int port = closed.serverPort();
    closed.close();
    configure(port, 0);
    TvPosljiEmail mail;
    EXPECT_FALSE(send(mail));
    const QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("Prišlo je do napake pri povezavi na E-poštni strežnik.")) << boxes[0].toStdString();
}

TEST_F(SmtpChannel, RecipientsWithoutAnAtSignLeaveNoRecipient) {
    auto smtp = server({});
    // First with settings the caller hands over, then below with the stored ones: both ways must
    // end in the same message. The mail gets a pointer, so the settings are declared outside the
    // loop and outlive it.
    TNastavitveServer settings;
    settings.Streznik = "localhost";
    settings.Vrata = smtp->port();
    settings.ENaslov = "posiljatelj@example.com";
    // The first text has nothing but separators and the second a word without @; after the
    // filtering both leave an empty list.
    for (const QString& recipients : {QString(" , ,"), QString("beseda")}) {
        SCOPED_TRACE(recipients.toStdString());
        TvPosljiEmail mail;
        mail.setNastavitveServer(&settings);
        mail.FZahtevajPotrditev = false;
        mail.FPrejemnik = recipients;
        EXPECT_FALSE(mail.PosljiEmail());
        EXPECT_EQ(box_texts(), QStringList{"Sporočilo nima nobenega prejemnika."});
    }
    configure(smtp->port(), 0);
    TvPosljiEmail mail;
    mail.FZahtevajPotrditev = false;
    mail.FPrejemnik = " , ";
    EXPECT_FALSE(mail.PosljiEmail());
    EXPECT_EQ(box_texts(), QStringList{"Sporočilo nima nobenega prejemnika."});
    // No message reached the server by either way.
    EXPECT_TRUE(smtp->messages().empty());
}

TEST_F(SmtpChannel, SendEmailDirectReturnsThePathsAndRaisesWithoutABox) {
    auto smtp = server({});
    configure(smtp->port(), 0);
    const QString a = file("a.txt", "prvi");
    const QString b = file("b.txt", "drugi");
    SendEmailDirect o;
    // Makes the send delete the caller's files, which the checks below expect for a and b.
    o.BrisemDatoteko = true;
    o.Zadeva = "Poročilo";
    // Two good files, one that does not exist and one empty path. The last two are passed over
    // without an error, so the result is the two paths joined with # and the message has two
    // attachments.
    o.Files = {a, b, folder() + "/ni.txt", QString()};
    o.Prejemnik = "prejemnik@example.com";
    o.Opis = "Besedilo";
    o.NoParam = true;
    o.BrezPosiljatelja = true;
    EXPECT_EQ(send_email_direct(o), a + '#' + b);
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(b));
    ASSERT_EQ(smtp->messages().size(), 1u);
    // Equal and not just ending with the text: nothing is put before or after it.
    EXPECT_EQ(smtp->messages()[0].body, "Besedilo");
    EXPECT_EQ(smtp->messages()[0].attachments.size(), 2u);

    // The second half runs into a server that refuses the only recipient, to see the failure of
    // the same function.
    SmtpServerOptions refusing;
    refusing.refuse_rcpt = {"prejemnik@example.com"};
    auto refuser = server(refusing);
    configure(refuser->port(), 0);
    const QString c = file("c.txt", "tretji");
    // The other fields of o stay as they were, deletion of the files included.
    o.Files = {c};
    try {
        send_email_direct(o);
        // Without this line a send that wrongly succeeded would pass unnoticed, since the checks
        // are in the catch.
        ADD_FAILURE() << "no exception";
    } catch (const MailError& e) {
        // The exception carries the text that would stand in the box, with a line of its own in
        // front. The caller decides what to show, so no box may appear.
        EXPECT_TRUE(e.text().startsWith("Napak pri pošiljanju sporočila: Prišlo je do napake pri pošiljanju sporočila na "
                                        "E-poštni strežnik."))
            << e.text().toStdString();
    }
    EXPECT_EQ(box_texts(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(c));  // the destructor still deletes them with BrisemDatoteko
}

// A full disk (a small file system of its own over the staging folder, in a child
// process): a staged copy that cannot be written leaves the attachment to go from the
// caller's file, and an archive that cannot be written stops the send with the copying
// error. Either way the caller's files, and an older archive of the same name, stay as
// they were, and no part-written file is left behind.
QByteArray random_bytes(int size) {
    // Left unfilled because the loop writes every byte. Random bytes hardly compress, so a zip of
    // them stays about as large as the files and cannot fit the small folder.
    QByteArray b(size, Qt::Uninitialized);
    // The size is the seed, so each run gets the same bytes for the same size, and the two files
    // differ.
    QRandomGenerator generator(size);
    for (char& c : b) c = static_cast<char>(generator.bounded(256));
    return b;
}

QString read_text(const QString& path) {
    QFile f(path);
    // A missing file reads as an empty text, which then fails the check on the number of lines.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool write_text(const QString& path, const QString& text) {
    QFile f(path);
    // write() gives the number of bytes or -1, so >= 0 lets an empty text count as written.
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// Includes hidden entries, so a leftover temporary file whose name starts with a dot would be
// found too. The order by name keeps the joined text the same from run to run.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

TEST_F(SmtpChannel, AFullDiskWhileStagingLeavesTheCallersFilesAsTheyWere) {
    auto smtp = server({});
    configure(smtp->port(), 0);
    // 300 << 10 is 307200 bytes and the second file has 204800, while the small folder gets 64 <<
    // 10 = 65536. Neither copy fits, not even the smaller one alone.
    const QByteArray first = random_bytes(300 << 10);
    const QByteArray second = random_bytes(200 << 10);
    const QString a = file("a.bin", first);
    const QString b = file("b.bin", second);
    const QString small = folder() + "/majhna";
    // The child process cannot hand its variables back, so it writes its results to this file. It
    // lies outside the small folder, where there would be no room for it.
    const QString report = folder() + "/porocilo.txt";

    // The staged copies go to the full folder.
    int code = test::run_with_small_folder(small, 64 << 10, [&] {
        TvPosljiEmail mail;
        QDir(mail.FTempPath).removeRecursively();  // the staging folder it made is not used
        // Has to be set before DodajDatoteko, which makes the staged copy at once.
        mail.FTempPath = small;
        mail.FZahtevajPotrditev = false;
        mail.FNoParam = true;
        mail.FBrisemDatoteko = false;
        mail.BrezPodpisaEPoste = true;
        mail.FPrejemnik = "prejemnik@example.com";
        mail.FZadeva = "Priloge";
        mail.FOpis = "Besedilo";
        mail.DodajDatoteko(a);
        mail.DodajDatoteko(b);
        // Both lists are taken before the send, so they show what the failed copying left and not
        // what was tidied up later.
        const QStringList staged = mail.tmp_datoteke;
        const QStringList left = entries(small);
        const bool sent = mail.PosljiEmail();
        return write_text(report, QStringList{sent ? "sent" : "not sent", staged.join('|'), left.join('|'),
                                              mail.ErrorMessage(), box_texts().join('|')}
                                      .join('\n'))
                   ? 0
                   : 1;
    });
    // A negative code means that the small file system could not be set up, and then there is
    // nothing to test. A code of 1 would mean that the report was not written.
    if (code < 0) GTEST_SKIP() << "no file system of our own can be made here";
    ASSERT_EQ(code, 0);
    QStringList lines = read_text(report).split('\n');
    // One line for each of the five entries; a line break inside one of them would shift the
    // others, so the number is checked first.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "sent") << lines[3].toStdString() << lines[4].toStdString();
    EXPECT_EQ(lines[1], a + '|' + b);  // the copies failed: the caller's files go instead
    EXPECT_EQ(lines[2], "");           // nothing part-written in the full folder
    EXPECT_EQ(lines[4], "");
    // The child sent the message, but the server belongs to this process and holds it here.
    ASSERT_EQ(smtp->messages().size(), 1u);
    const test::ReceivedMail m = smtp->messages()[0];
    ASSERT_EQ(m.attachments.size(), 2u);
    EXPECT_EQ(m.attachments[0].name, "a.bin");
    // Compared with == inside EXPECT_TRUE, so a failure does not print hundreds of kilobytes.
    EXPECT_TRUE(m.attachments[0].data == first);
    EXPECT_TRUE(m.attachments[1].data == second);

    // The archive is made in the full folder, beside an older one of its name.
    code = test::run_with_small_folder(small, 64 << 10, [&] {
        // Written inside the child, where the small file system is in place. The code 2 tells this
        // failure from a report that could not be written, which gives 1.
        if (!write_text(small + "/arhiv.zip", "lanski arhiv")) return 2;
        SendEmailDirect o;
        o.Zadeva = "Arhiv";
        // Together about 500 KB of random data, far more than the 64 KB even when zipped.
        o.Files = {a, b};
        o.Prejemnik = "prejemnik@example.com";
        o.Zip = true;
        o.ZipDatoteka = small + "/arhiv.zip";
        o.NoParam = true;
        o.BrezPosiljatelja = true;
        // Goes to the report unchanged if the send does not raise, so the comparison of the error
        // text then fails.
        QString error = "no exception";
        try {
            send_email_direct(o);
        } catch (const MailError& e) {
            error = e.text();
        }
        return write_text(report, QStringList{error, entries(small).join('|'), read_text(small + "/arhiv.zip"),
                                              box_texts().join('|')}
                                      .join('\n'))
                   ? 0
                   : 1;
    });
    ASSERT_EQ(code, 0);
    lines = read_text(report).split('\n');
    ASSERT_EQ(lines.size(), 5);  // the error text holds one line break
    // The split took away the \n inside the error text and left the \r at the end of the first
    // part; putting the \n back restores the whole text. Four entries with that one break give the
    // five lines.
    EXPECT_EQ(lines[0] + '\n' + lines[1],
              "Napak pri pošiljanju sporočila: Kopiranje NI BILO USPEŠNO!\r\nVerjetno je pokvarjena disketa !");
    EXPECT_EQ(lines[2], "arhiv.zip");  // no part-written archive beside it
    // The old archive keeps its content, so the new one must not be written straight over it: a
    // failure halfway would have lost both.
    EXPECT_EQ(lines[3], "lanski arhiv");
    EXPECT_EQ(lines[4], "");
    // Still the message of the first half.
    EXPECT_EQ(smtp->messages().size(), 1u);  // nothing more was sent

    // Read again after both failures: neither the staging nor the zipping may have changed or
    // removed the originals.
    QFile fa(a), fb(b);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    ASSERT_TRUE(fb.open(QIODevice::ReadOnly));
    EXPECT_TRUE(fa.readAll() == first);
    EXPECT_TRUE(fb.readAll() == second);
}

TEST_F(SmtpChannel, AStoredPasswordThatCannotBeDecipheredStopsBeforeConnecting) {
    SmtpServerOptions o;
    o.tls = SmtpTls::StartTls;
    o.mechanisms = {"PLAIN"};
    auto smtp = server(o);
    configure(smtp->port(), 2, true, 5, "janez", kPassword);
    // Has to come after configure(), which stores a good password; this replaces it with text that
    // cannot be deciphered.
    write_setting("Uporabniki", "PASS_SMTP_NEW", "ni base64 !!");
    TvPosljiEmail mail;
    EXPECT_FALSE(send(mail));
    const QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith("Shranjene vrednosti PASS_SMTP_NEW ni mogoče dešifrirati.")) << boxes[0].toStdString();
    // The password is needed for the login, so the send ends before a connection is made and does
    // not try without one.
    EXPECT_EQ(smtp->connections(), 0);
}

TEST_F(SmtpChannel, TheReadReceiptAsksTheSender) {
    auto smtp = server({});
    configure(smtp->port(), 0);
    write_setting("Uporabniki", "READREQUEST_SMTP", 1);
    TvPosljiEmail mail;
    ASSERT_TRUE(send(mail));
    ASSERT_EQ(smtp->messages().size(), 1u);
    // The line breaks on both sides make this a whole header with the sender's address as its full
    // value.
    EXPECT_TRUE(smtp->messages()[0].headers.contains("\r\nDisposition-Notification-To: posiljatelj@example.com\r\n"));
    write_setting("Uporabniki", "READREQUEST_SMTP", 0);
    // A second mail object after the setting has changed; back() below is its message, and the
    // first one stays in the server's list.
    TvPosljiEmail plain;
    ASSERT_TRUE(send(plain));
    EXPECT_FALSE(smtp->messages().back().headers.contains("Disposition-Notification-To"));
}

// Stands in for the sender of a web API. It has no token at the start, renews one known refresh
// token and notes what it was given, so the test sees the service's side of the exchange without a
// server.
class FakeApi : public MailApiSender {
public:
    // Kept apart from the sender, because the factory hands the sender over to the mail and the
    // log has to be readable after it is gone.
    struct Log {
        int logins = 0;
        QString hint;
        QByteArray message;
    };
    explicit FakeApi(Log* log) : log_(log) {}
    // Saying no forces the service to call get_tokens before it sends.
    bool has_valid_token() override { return false; }
    bool get_tokens(const QString& login_hint, QString& refresh_token) override {
        ++log_->logins;
        log_->hint = login_hint;
        // The parameter goes in and out. It has to arrive deciphered, or the login fails here, and
        // it leaves with the new token the service has to store.
        if (refresh_token != "star-zeton") return false;
        refresh_token = "nov-zeton";
        return true;
    }
    QString user_email() override { return "racun@gmail.com"; }
    bool send_mail(const QByteArray& message, QString& status) override {
        log_->message = message;
        status = "OK";
        return true;
    }

private:
    // Not owned: it points to the test's local log.
    Log* log_;
};

TEST_F(SmtpChannel, Xoauth2GoesToTheApiSenderAndKeepsTheRenewedTokenEnciphered) {
    write_setting("Uporabniki", "HOST_SMTP", "smtp.gmail.com");
    write_setting("Uporabniki", "PORT_SMTP", 587);
    write_setting("Uporabniki", "NASLOV_SMTP", "racun@gmail.com");
    write_setting("Uporabniki", "SSL_SMTP", 2);
    write_setting("Uporabniki", "AUTH_TYPE_SMTP", 4);
    write_setting("Uporabniki", "USER_SMTP", "racun@gmail.com");
    write_setting("Uporabniki", "OAUTH_TOKEN_SMTP", encipher_mail_secret("star-zeton"));
    write_setting("Uporabniki", "PASS_SMTP_NEW", encipher_mail_secret("staro geslo"));
    // An empty factory is a program without API senders. The previous one is kept so that it can
    // be put back.
    const MailApiFactory previous = set_mail_api_factory({});
    {
        TvPosljiEmail mail;
        // Fails with a box, and leaves the stored token as it was: the successful send below still
        // needs "star-zeton".
        EXPECT_FALSE(send(mail));
        const QStringList boxes = box_texts();
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].endsWith("Pošiljanje prek Gmail API v tem programu ni na voljo.")) << boxes[0].toStdString();
    }
    FakeApi::Log log;
    set_mail_api_factory([&log](MailApiKind kind) -> std::unique_ptr<MailApiSender> {
        // Answers for Gmail alone, so the host smtp.gmail.com has to have been turned into that
        // kind.
        if (kind != MailApiKind::Gmail) return nullptr;
        return std::make_unique<FakeApi>(&log);
    });
    {
        TvPosljiEmail mail;
        EXPECT_TRUE(send(mail));
        EXPECT_TRUE(mail.UseGmail());
        EXPECT_EQ(mail.LoginUser(), "racun@gmail.com");
    }
    // Put back before the checks, because the lambda refers to log and an ASSERT that fails below
    // would leave the test at once.
    set_mail_api_factory(previous);
    EXPECT_EQ(box_texts(), QStringList());
    EXPECT_EQ(log.logins, 1);
    EXPECT_EQ(log.hint, "racun@gmail.com");
    // The attachments stand in the message as base64 lines, whole and without a change, though no
    // SMTP server is involved.
    EXPECT_TRUE(log.message.contains(base64_lines(binary_bytes())));
    EXPECT_TRUE(log.message.contains(base64_lines(pdf_bytes())));
    EXPECT_FALSE(log.message.contains("skrita@example.com"));
    const QString stored = read_setting("Uporabniki", "OAUTH_TOKEN_SMTP", QString()).toString();
    // The stored value must differ from the token and decipher to it; either check alone would let
    // through a token in the clear or an unreadable one.
    EXPECT_NE(stored, "nov-zeton");
    QString plain;
    ASSERT_TRUE(decipher_mail_secret(stored, plain));
    EXPECT_EQ(plain, "nov-zeton");
    // Once the account works with a token, the old password is emptied in both places it can
    // stand. The default "x" would show a key that is missing and not emptied.
    EXPECT_EQ(read_setting("Uporabniki", "PASS_SMTP_NEW", QString("x")).toString(), "");
    EXPECT_EQ(read_setting(QString(), "PASS_SMTP_NEW", QString("x")).toString(), "");

    // Any other provider has no OAuth2 login.
    write_setting("Uporabniki", "HOST_SMTP", "smtp.example.com");
    TvPosljiEmail other;
    // Login type 4 is still set and just the host has changed, so the refusal comes from the
    // provider and not from the token.
    EXPECT_FALSE(send(other));
    const QStringList boxes = box_texts();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].endsWith("Za tega ponudnika ni mogoča OAuth2 avtentikacija.")) << boxes[0].toStdString();
}

}  // namespace
}  // namespace zeter
