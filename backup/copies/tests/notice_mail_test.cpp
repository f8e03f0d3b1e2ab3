#include "backup/copies/notice_mail.h"
#include "core/net/curl_transfer.h"
#include "core/settings/settings.h"
#include "testsupport/recording_ui.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/temp_settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class NoticeMailTest : public ::testing::Test {
protected:
    void use_server(int port) {
        ASSERT_TRUE(write_setting(QString(), "HOST_SMTP", "127.0.0.1"));
        ASSERT_TRUE(write_setting(QString(), "PORT_SMTP", port));
        ASSERT_TRUE(write_setting(QString(), "NASLOV_SMTP", "arhiv@podjetje.si"));
    }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

TEST_F(NoticeMailTest, TheRecipientIsABlindCopyAndTheFileIsAttachedWhenItExists) {
    test::LoopbackSmtpServer sink;
    use_server(sink.port());
    const QString log = dir_.filePath("AvtoArhiv.log");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Arhiv podjetja 12 je narejen.\r\n");
    f.close();

    TransferResult r = send_smtp_notice("skrbnik@podjetje.si", "Arhiv: končan", "Vse kopije so narejene.\nČas: 3 min", log);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    r = send_smtp_notice("skrbnik@podjetje.si", "Brez priloge", "Datoteke ni.", dir_.filePath("ni.log"));
    ASSERT_TRUE(r.ok) << r.error.toStdString();

    const std::vector<test::ReceivedMail> mails = sink.messages();
    ASSERT_EQ(mails.size(), 2u);
    for (const test::ReceivedMail& m : mails) {
        EXPECT_EQ(m.mail_from, "arhiv@podjetje.si");
        EXPECT_EQ(m.rcpt_tos, QStringList{"skrbnik@podjetje.si"});
        EXPECT_EQ(m.to, "undisclosed-recipients:;");
        EXPECT_TRUE(m.bcc.isEmpty());
    }
    EXPECT_EQ(mails[0].subject, "Arhiv: končan");
    EXPECT_EQ(mails[0].body.trimmed(), "Vse kopije so narejene.\r\nČas: 3 min");  // CR LF, as RFC 2045 asks
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    EXPECT_EQ(mails[0].attachments[0].name, "AvtoArhiv.log");
    EXPECT_EQ(mails[0].attachments[0].data, "Arhiv podjetja 12 je narejen.\r\n");
    EXPECT_EQ(mails[1].subject, "Brez priloge");
    EXPECT_TRUE(mails[1].attachments.empty());
}

// A server that never answers ends the notice at its time-out, as a result: the run
// that sends it goes on, and the user interface was kept alive meanwhile.
TEST_F(NoticeMailTest, AServerThatDoesNotAnswerIsAFailureNotAHang) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    use_server(silent.serverPort());
    QElapsedTimer clock;
    clock.start();
    const TransferResult r = send_smtp_notice("skrbnik@podjetje.si", "Arhiv", "Besedilo", {}, 2);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_GT(ui_->events_processed(), 10);

    const TransferResult none = send_smtp_notice("", "Arhiv", "Besedilo", {});
    EXPECT_FALSE(none.ok);
}

}  // namespace
}  // namespace zeter
