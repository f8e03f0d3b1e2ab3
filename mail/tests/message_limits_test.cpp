// Messages read back by the loopback server's parser and checked strictly: every line
// within 998 and every header line within 78 unless one token fills it, encoded words
// within 75, CR LF as the only line break (in the text too), no defects; addresses that
// cannot add recipients or header lines; a stalled server that ends the send in time;
// one connection per send.
#include "mail_fixture.h"

#include "mail/compose/address_completion.h"
#include "mail/service/poslji_email.h"

#include "core/settings/settings.h"

#include "testsupport/qt_print.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::ReceivedMail;
using test::SmtpServerOptions;

// What the strict reading finds wrong with a message as received.
QStringList strict_problems(const ReceivedMail& m) {
    QStringList out;
    for (const QString& d : m.defects) out << "parser: " + d;
    const QByteArray& raw = m.raw;
    if (raw.isEmpty()) out << "no raw message";
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\n' && (i == 0 || raw[i - 1] != '\r')) {
            out << QString("bare LF at %1").arg(i);
            break;
        }
        if (raw[i] == '\r' && (i + 1 >= raw.size() || raw[i + 1] != '\n')) {
            out << QString("bare CR at %1").arg(i);
            break;
        }
    }
    const qsizetype head_end = raw.indexOf("\r\n\r\n");
    const QList<QByteArray> lines = raw.split('\n');
    qsizetype at = 0;
    for (QByteArray line : lines) {
        const bool in_head = at < head_end;
        at += line.size() + 1;
        if (line.endsWith('\r')) line.chop(1);
        if (line.size() > 998) out << QString("a line of %1 characters").arg(line.size());
        // A header line may pass 78 only with one token that no fold can split.
        if (in_head && line.size() > 78 && line.trimmed().contains(' ') &&
            !line.trimmed().startsWith("Message-ID:"))
            out << "a header line of " + QString::number(line.size()) + ": " + QString::fromLatin1(line.left(60));
    }
    static const QRegularExpression word(QStringLiteral("=\\?[^?\\s]*\\?[BbQq]\\?[^?\\s]*\\?="));
    const QString head = QString::fromLatin1(raw.left(head_end));
    for (auto it = word.globalMatch(head); it.hasNext();) {
        const QString w = it.next().captured();
        if (w.size() > 75) out << QString("an encoded word of %1").arg(w.size());
    }
    // The text part decoded from base64 has CR LF line breaks only.
    const QByteArray& body = m.body_bytes;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (body[i] == '\n' && (i == 0 || body[i - 1] != '\r')) {
            out << "a bare LF in the text";
            break;
        }
    return out;
}

class MessageLimits : public test::MailFixture {
protected:
    void SetUp() override {
        test::MailFixture::SetUp();
        smtp_ = server({});
        configure(smtp_->port(), 0);
    }
    bool send(TvPosljiEmail& mail) {
        mail.FZahtevajPotrditev = false;
        mail.BrezPodpisaEPoste = true;
        mail.FNoParam = true;
        mail.FPodjetjeZacTextBody = ".";
        if (mail.FZadeva.isEmpty()) mail.FZadeva = "Zadeva";
        if (mail.FOpis.isEmpty()) mail.FOpis = "Besedilo";
        return mail.PosljiEmail();
    }
    std::unique_ptr<test::LoopbackSmtpServer> smtp_;
};

TEST_F(MessageLimits, LargeHeadersAndTextsArriveWithinTheLimits) {
    QStringList forty, five_hundred;
    for (int i = 0; i < 40; ++i) forty << QString("prejemnik%1@podjetje-primer.si").arg(i);
    for (int i = 0; i < 500; ++i) five_hundred << QString("p%1@primer.si").arg(i);
    const QString slovenian = QString::fromUtf8("čšžČŠŽđć").repeated(250);  // 2,000 letters
    const QString text = QString::fromUtf8("Prva vrstica\nDruga vrstica\n\nTretja – čšž\r\nČetrta\rPeta");
    struct Case {
        const char* name;
        QString to;
        QString cc;
        QString subject;
        QString text;
        QString attachment;
    } cases[] = {
        {"40 recipients", forty.join("; "), "", "Ponudba", "Besedilo", ""},
        {"500 recipients in copy", "prvi@primer.si", five_hundred.join(", "), "Obvestilo", "Besedilo", ""},
        {"a subject of 2,000 Slovenian letters", "prvi@primer.si", "", slovenian, "Besedilo", ""},
        {"euro signs and an emoji", "prvi@primer.si", "", QString(200, QChar(0x20ac)) + QString::fromUtf8(" 😀"),
         "Besedilo", ""},
        {"LF line breaks of the compose form", "prvi@primer.si", "", "Vrstice", text, ""},
        {"display names", QString::fromUtf8("Žiga Čuk <ziga@primer.si>; Ana Novak <ana@primer.si>"),
         "\"Prodaja (Ljubljana)\" <prodaja@primer.si>", "Imena", "Besedilo", ""},
        {"a long attachment name", "prvi@primer.si", "", "Priloga", "Besedilo",
         QString::fromUtf8("račun ").repeated(30) + ".pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = smtp_->messages().size();
        {
            TvPosljiEmail mail;
            mail.FPrejemnik = c.to;
            mail.FCC = c.cc;
            mail.FZadeva = c.subject;
            mail.FOpis = c.text;
            if (!c.attachment.isEmpty()) mail.DodajDatoteko(file(c.attachment, "vsebina"));
            ASSERT_TRUE(send(mail)) << box_texts().join(" | ").toStdString();
        }
        const auto messages = smtp_->messages();
        ASSERT_EQ(messages.size(), before + 1);
        const ReceivedMail& m = messages.back();
        EXPECT_EQ(strict_problems(m), QStringList());
        EXPECT_EQ(m.subject, c.subject);
        EXPECT_EQ(m.body_bytes, c.text == text ? QString::fromUtf8("Prva vrstica\r\nDruga vrstica\r\n\r\nTretja – čšž\r\n"
                                                                   "Četrta\r\nPeta")
                                                       .toUtf8()
                                               : c.text.toUtf8());
        const int expected_rcpt = c.to.count(u'@') + c.cc.count(u'@');
        EXPECT_EQ(m.rcpt_tos.size(), expected_rcpt);
        if (!c.attachment.isEmpty()) {
            ASSERT_EQ(m.attachments.size(), 1u);
            EXPECT_EQ(m.attachments[0].name, c.attachment);
        }
    }
    const auto named = smtp_->messages()[5];
    EXPECT_EQ(named.to, QString::fromUtf8("Žiga Čuk <ziga@primer.si>, Ana Novak <ana@primer.si>"));
    EXPECT_EQ(named.cc, "\"Prodaja (Ljubljana)\" <prodaja@primer.si>");
    EXPECT_EQ(named.rcpt_tos, (QStringList{"ziga@primer.si", "ana@primer.si", "prodaja@primer.si"}));
}

// An address that could add a recipient or a header line stops the send with the reason,
// before any envelope: nothing arrives.
TEST_F(MessageLimits, HostileAddressesAreRefusedWithTheirReason) {
    const QString cases[] = {
        "prvi@primer.si\r\nBcc: vsiljivec@primer.si",
        "prvi@primer.si\nRCPT TO:<vsiljivec@primer.si>",
        QString("prvi@primer.si") + QChar(0) + "vsiljivec@primer.si",
        QString(300, 'a') + "@primer.si",
        "Ime <prvi@primer.si>, <vsiljivec@primer.si>>",
        "prvi@primer.si>\r\nDATA",
    };
    for (const QString& to : cases) {
        SCOPED_TRACE(to.toStdString());
        TvPosljiEmail mail;
        mail.FPrejemnik = to;
        EXPECT_FALSE(send(mail));
        const QStringList shown = box_texts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].startsWith("Naslov ")) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains("ni veljaven")) << shown[0].toStdString();
        EXPECT_FALSE(shown[0].contains(u'\r') && shown[0].contains("Bcc:")) << "the address is shown on one line";
    }
    EXPECT_TRUE(smtp_->messages().empty());
    // The compose form's check takes the display-name form and refuses the others.
    EXPECT_EQ(first_invalid_address("Ime Priimek <ime@primer.si>; drugi@primer.si"), "");
    EXPECT_EQ(first_invalid_address("a@primer.si; Ime <b@primer.si> x"), "Ime <b@primer.si> x");
    EXPECT_EQ(first_invalid_address("a@primer.si\r\nBcc: b@primer.si"), "a@primer.si\r\nBcc: b@primer.si");
}

TEST_F(MessageLimits, OneConnectionPerSendWithOrWithoutALogin) {
    SmtpServerOptions o;
    o.tls = test::SmtpTls::StartTls;
    o.mechanisms = {"PLAIN", "LOGIN"};
    o.user = "janez";
    o.password = "Geslo1";
    o.require_auth = true;
    auto login = server(o);
    for (auto* s : {smtp_.get(), login.get()}) {
        if (s == login.get()) configure(login->port(), 2, true, 5, "janez", "Geslo1");
        TvPosljiEmail mail;
        mail.FPrejemnik = "prvi@primer.si";
        ASSERT_TRUE(send(mail)) << box_texts().join(" | ").toStdString();
        ASSERT_EQ(s->messages().size(), 1u);
        EXPECT_EQ(s->connections(), 1);
    }
    EXPECT_EQ(login->messages()[0].auth_login, "janez");
}

// A server that takes the message and never answers: the send ends at the time-out set,
// not at twice it (no second wait for the answer to QUIT), and says why.
TEST_F(MessageLimits, AServerThatStallsAfterTheDataEndsTheSendInTime) {
    SmtpServerOptions o;
    o.stall_after_data = true;
    auto stalled = server(o);
    configure(stalled->port(), 0);
    const int seconds = 4;
    write_setting(QString(), "EPOSTA_CAS_CAKANJA", seconds);
    TvPosljiEmail mail;
    mail.FPrejemnik = "prvi@primer.si";
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(send(mail));
    const qint64 elapsed = clock.elapsed();
    // The old end came after two time-outs; the bound leaves room for a loaded machine.
    EXPECT_LT(elapsed, (2 * seconds - 1) * 1000);
    EXPECT_GE(elapsed, (seconds - 1) * 1000);
    const QStringList shown = box_texts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8("Prišlo je do napake pri pošiljanju sporočila"))) << shown[0].toStdString();
    EXPECT_EQ(stalled->connections(), 1);
}

}  // namespace
}  // namespace zeter
