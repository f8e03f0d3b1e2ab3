// The mail without a form that the batch runs send (their notices): through the mail
// settings in force with the enciphered password the settings form stores, the recipient
// only in the envelope, the file attached; a failure comes back with its reason and no box.
#include "mail_fixture.h"

#include "mail/register_mail.h"

#include "forms/interfaces/mail_compose.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

class DirectMail : public test::MailFixture {};

TEST_F(DirectMail, TheStoredAccountSendsTheNotice) {
    test::SmtpServerOptions o;
    o.tls = test::SmtpTls::StartTls;
    o.mechanisms = {"PLAIN", "LOGIN"};
    o.user = "janez";
    o.password = QString::fromUtf8("Geslo-ž1");
    o.require_auth = true;
    auto smtp = server(o);
    configure(smtp->port(), 2, true, 5, "janez", QString::fromUtf8("Geslo-ž1"));
    register_mail();
    DirectMailRequest r;
    r.recipient = "skrbnik@podjetje.si";
    r.subject = QString::fromUtf8("Arhiv-Restore (FB-Embedded / FB-4.0) (100%) – končano");
    r.text = QString::fromUtf8("Vse kopije so narejene.\nČas: 3 min");
    r.attachments = {file("AvtoArhiv.log", "Arhiv podjetja 12 je narejen.\r\n"), folder() + "/ni.log"};
    const DirectMailResult sent = send_direct_mail(r);
    ASSERT_TRUE(sent.ok) << sent.error.toStdString();
    ASSERT_EQ(smtp->messages().size(), 1u);
    const test::ReceivedMail m = smtp->messages()[0];
    EXPECT_EQ(m.auth_login, "janez");
    EXPECT_TRUE(m.tls);
    EXPECT_EQ(m.mail_from, "posiljatelj@example.com");
    EXPECT_EQ(m.rcpt_tos, QStringList{"skrbnik@podjetje.si"});
    EXPECT_EQ(m.to, "undisclosed-recipients:;");
    EXPECT_TRUE(m.bcc.isEmpty());
    EXPECT_EQ(m.subject, r.subject);
    EXPECT_EQ(m.body, QString::fromUtf8("Vse kopije so narejene.\r\nČas: 3 min"));  // no sender line, no signature
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(m.attachments[0].name, "AvtoArhiv.log");
    EXPECT_TRUE(m.defects.isEmpty()) << m.defects.join(',').toStdString();
    EXPECT_EQ(box_texts(), QStringList());

    // A wrong stored password: the reason comes back, no box is shown, nothing arrives.
    configure(smtp->port(), 2, true, 5, "janez", "napacno");
    const DirectMailResult refused = send_direct_mail(r);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error.startsWith(QString::fromUtf8("Napak pri pošiljanju sporočila: "))) << refused.error.toStdString();
    EXPECT_EQ(box_texts(), QStringList());
    EXPECT_EQ(smtp->messages().size(), 1u);
}

// The archive's notice where only the settings' base key names the server, as
// installations set it before, while a user is signed in (whose own settings name none):
// that server is used. Mail settings that name a server of their own come first.
TEST_F(DirectMail, TheBaseKeysServerServesWhereTheMailSettingsNameNone) {
    auto plain = server({});
    register_mail();
    DirectMailRequest r;
    r.recipient = "skrbnik@podjetje.si";
    r.subject = "Obvestilo o arhiviranju";
    r.text = "MAP=";
    r.fallback_host = "127.0.0.1";
    r.fallback_port = plain->port();
    r.fallback_sender = "zeter@example.com";
    const DirectMailResult sent = send_direct_mail(r);
    ASSERT_TRUE(sent.ok) << sent.error.toStdString();
    ASSERT_EQ(plain->messages().size(), 1u);
    EXPECT_EQ(plain->messages()[0].mail_from, "zeter@example.com");
    EXPECT_EQ(plain->messages()[0].rcpt_tos, QStringList{"skrbnik@podjetje.si"});

    auto configured = server({});
    configure(configured->port(), 0);
    ASSERT_TRUE(send_direct_mail(r).ok);
    EXPECT_EQ(configured->messages().size(), 1u);
    EXPECT_EQ(configured->messages()[0].mail_from, "posiljatelj@example.com");
    EXPECT_EQ(plain->messages().size(), 1u);
}

}  // namespace
}  // namespace zeter
