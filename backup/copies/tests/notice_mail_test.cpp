// The notice mail goes through the mail library's mail without a form: what it asks to
// send (the recipient as a blind copy, the file only when it exists, the time-out), a
// failure returned as a result, and a clear answer when no mail library serves it.
#include "backup/copies/notice_mail.h"
#include "core/settings/settings.h"
#include "core/net/curl_transfer.h"
#include "forms/interfaces/mail_compose.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace zeter {
namespace {

// Replaces the direct mail sender with one that records each request in asked_ and sends nothing,
// so the tests can check field by field what send_smtp_notice would have mailed.
class NoticeMailTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The lambda holds this fixture's pointer, so the sender it replaced is kept and must be
        // put back before the fixture is destroyed.
        previous_ = set_direct_mail_sender([this](const DirectMailRequest& r) -> DirectMailResult {
            asked_.push_back(r);
            // Recipients that start with "zavrnjen" play a server's refusal; the others succeed.
            if (r.recipient.startsWith("zavrnjen")) return {false, "550 Neznan prejemnik"};
            return {true, {}};
        });
    }
    // Also ends the empty sender that one of the tests sets for itself.
    void TearDown() override { set_direct_mail_sender(std::move(previous_)); }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    std::vector<DirectMailRequest> asked_;
    DirectMailSender previous_;
};

TEST_F(NoticeMailTest, TheRecipientIsABlindCopyAndTheFileIsAttachedWhenItExists) {
    const QString log = dir_.filePath("AvtoArhiv.log");
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Arhiv podjetja 12 je narejen.\r\n");
    f.close();

    // The spaces around the recipient are deliberate: the request below must hold the address
    // trimmed. The 7 must come through as timeout_seconds.
    TransferResult r = send_smtp_notice(" skrbnik@podjetje.si ", "Arhiv: končan", "Vse kopije so narejene.", log, 7);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // A file that does not exist is no failure: the notice still goes, with an empty attachment
    // list.
    r = send_smtp_notice("skrbnik@podjetje.si", "Brez priloge", "Datoteke ni.", dir_.filePath("ni.log"));
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[0].recipient, "skrbnik@podjetje.si");
    EXPECT_TRUE(asked_[0].recipient_as_bcc);
    EXPECT_EQ(asked_[0].subject, "Arhiv: končan");
    EXPECT_EQ(asked_[0].text, "Vse kopije so narejene.");
    EXPECT_EQ(asked_[0].attachments, QStringList{log});
    EXPECT_EQ(asked_[0].timeout_seconds, 7);
    EXPECT_TRUE(asked_[1].attachments.isEmpty());

    // The sender's own text must come back unchanged in the result's error.
    r = send_smtp_notice("zavrnjen@podjetje.si", "Arhiv", "Besedilo", {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "550 Neznan prejemnik");
    EXPECT_FALSE(send_smtp_notice("", "Arhiv", "Besedilo", {}).ok);
    EXPECT_EQ(asked_.size(), 3u);  // no recipient: nothing asked
    EXPECT_TRUE(ui_->take_message_texts().isEmpty());
}

// The four values stored under the empty base key must reach the request as its fallback server,
// port, user and sender.
TEST_F(NoticeMailTest, TheBaseKeysServerGoesWithTheNotice) {
    write_setting(QString(), "HOST_SMTP", "smtp.podjetje.si");
    write_setting(QString(), "PORT_SMTP", 2525);
    write_setting(QString(), "USER_SMTP", "arhiv");
    write_setting(QString(), "NASLOV_SMTP", "zeter@podjetje.si");
    EXPECT_TRUE(send_smtp_notice("skrbnik@podjetje.si", "Arhiv", "Besedilo", {}).ok);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].fallback_host, "smtp.podjetje.si");
    EXPECT_EQ(asked_[0].fallback_port, 2525);
    EXPECT_EQ(asked_[0].fallback_user, "arhiv");
    EXPECT_EQ(asked_[0].fallback_sender, "zeter@podjetje.si");
}

TEST_F(NoticeMailTest, WithoutTheMailLibraryItIsAFailureWithTheReason) {
    // An empty function stands for a program without the mail library; the failure must then carry
    // a reason of its own, as no sender is there to give one.
    set_direct_mail_sender({});
    const TransferResult r = send_smtp_notice("skrbnik@podjetje.si", "Arhiv", "Besedilo", {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(ui_->take_message_texts().isEmpty());  // a batch run shows no box
}

}  // namespace
}  // namespace zeter
