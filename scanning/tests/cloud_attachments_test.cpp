// The cloud platform's attachments in a test host of the viewer, against a loopback
// HTTPS fake of the platform: the list and the pages read back, the login failure, an
// answer with a page that is no valid Base64, and the frame's own default (off).

#include "scanning/external/cloud_attachments.h"

#include "core/memdata/mem_dataset.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/https_server.h"
#include "testsupport/temp_settings.h"
#include "testsupport/temp_tmpdir.h"
#include "testsupport/test_certificates.h"

#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zeter::scanning {
namespace {

using test::kWait;

// Builds one page of the platform's answer; page 2 gets autoId 102. The Base64 text goes in
// unchecked, so a test can pass a broken one. Nothing is escaped either, so a name must not
// contain quotes or backslashes. The last two values are filled in by one call, which keeps a
// percent sign in the name from being taken for a placeholder.
std::string page_json(int stran, const QString& name, const QByteArray& base64) {
    return QStringLiteral(R"({"autoId":%1,"idDok":0,"stran":%2,"nazivDatoteke":"%3","vsebinaAsBase64":"%4"})")
        .arg(100 + stran)
        .arg(stran)
        .arg(name, QString::fromLatin1(base64))
        .toStdString();
}

// Runs a loopback platform with two addresses, the login and the attachment list. Tests steer it
// through refuse_login and answer, and read back what the client sent from asked_number and
// authorization. The handlers run on the server's threads, hence the atomic flag and the mutex.
class CloudAttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        scanner_settings() = TSkenerNastavitve();
        // Read here and not in a constructor, so a derived fixture can still change it in its own.
        if (with_logdat) test::create_logdat_table(s);
        ca = std::make_unique<zeter::test::TestCertificateAuthority>(dir.path());
        // The certificate names both the host name and the address, so it fits whichever of them
        // the client connects to; the client gets the matching authority through ca_file below.
        server = std::make_unique<zeter::test::HttpsLoopbackServer>(ca->issue_server("cloud", {"localhost", "127.0.0.1"}));
        server->server().Post("/api/Avtentikacija", [this](const httplib::Request&, httplib::Response& res) {
            // Looked up at every login, so a test can switch to refusal while the server runs.
            if (refuse_login) {
                res.status = 401;
                res.set_content(R"({"message":"Napačno geslo"})", "application/json");
                return;
            }
            res.set_content(R"({"apiKey":"tok-9"})", "application/json");
        });
        server->server().Get("/api/EWYRPriloge/dokumentVsebinaPrevzemnica",
                             [this](const httplib::Request& req, httplib::Response& res) {
                                 // Guards the strings shared with the test thread: the answer read
                                 // here and the two values recorded from the request.
                                 std::lock_guard lock(mutex);
                                 asked_number = req.get_param_value("Stevilka");
                                 authorization = req.get_header_value("Authorization");
                                 res.set_content(answer, "application/json");
                             });
        server->start();
        access.url = server->url("/api");
        access.user = "uporabnik";
        access.pass = "geslo";
        access.davcna = "12345678";
        access.ca_file = ca->ca_file();
        link.Tip = 101;
        // The slash in the number shows whether it survives the trip as a query parameter.
        link.cStevilka = "D-7/1";
        link.Leto = 2024;
    }
    // The handlers use the mutex and the strings, which are declared after the server and so are
    // destroyed before it; the server has to stop first. One test has already stopped it by then,
    // so this may be the second call.
    void TearDown() override { server->stop(); }

    bool with_logdat = true;
    QTemporaryDir dir;
    zeter::test::TempTmpdir tmp;
    zeter::test::TempSettings settings;
    test::StoreDatabase s;  // the viewer reads revisions and logs through the store
    std::unique_ptr<zeter::test::TestCertificateAuthority> ca;
    std::unique_ptr<zeter::test::HttpsLoopbackServer> server;
    CloudAttachmentAccess access;
    TVeza link;
    std::atomic<bool> refuse_login{false};
    std::mutex mutex;
    std::string answer, asked_number, authorization;
};

TEST_F(CloudAttachmentsTest, AttachmentsAreListedAndTheirPagesShown) {
    const QByteArray jpeg = test::jpeg_bytes(80, 100);
    // Three entries: one with idDok 0 and no pages, one with two pages and one with a single page.
    // All pages share the same picture, so they are told apart by their names.
    answer = R"({"dokumenti":[)"
             R"({"idDok":0,"opomba":"brez dokumenta","dokumentVsebina":[]},)"
             R"({"idDok":501,"crtnaKoda":"","opomba":"Dobavnica","revizija":1,"dokumentVsebina":[)" +
             page_json(1, "d1.jpg", jpeg.toBase64()) + "," + page_json(2, "d2.jpg", jpeg.toBase64()) +
             R"(]},{"idDok":502,"opomba":"Račun","dokumentVsebina":[)" + page_json(1, "r.jpg", jpeg.toBase64()) + "]}]}";
    CloudAttachments cloud(access);
    QWidget host;
    host.resize(1000, 700);
    TfrmSkenOgled2 frame(&host);
    frame.resize(1000, 700);
    host.show();
    ASSERT_TRUE(show_cloud_attachments(frame, cloud, link));
    {
        // The inner block frees the mutex right after the two reads; held any longer, it would
        // block the handler if the frame asked again.
        std::lock_guard lock(mutex);
        EXPECT_EQ(asked_number, "D-7/1");
        EXPECT_EQ(authorization, "Bearer tok-9");
    }
    // The parsed answer keeps all three entries while the preview has two rows, so a row number is
    // not an index into dokumenti: row 1 is document 502, at index 2.
    ASSERT_EQ(cloud.EMPrilogeArr.dokumenti.size(), 3u);
    ASSERT_EQ(frame.kbmPreview.record_count(), 2) << s.ui().take_message_texts().join("|").toStdString();  // the one without a document is left out
    // The pages arrive after the call has returned; qWaitFor keeps the event loop running so that
    // the load can finish.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.document_loads() >= 1 && frame.memStrani.active(); }, kWait));
    EXPECT_EQ(frame.FId_Dok, 501);
    EXPECT_EQ(frame.memStrani.record_count(), 2);
    // The bytes must equal the original picture, which proves the Base64 decoding exact.
    EXPECT_EQ(frame.memStrani.field("VSEBINA").as_bytes(), jpeg);
    EXPECT_FALSE(frame.shown_image().isNull());
    frame.focus_document_row(1);
    // Waits for the page count as well as the id, since the two pages of document 501 may still be
    // there when the id has changed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame.FId_Dok == 502 && frame.memStrani.record_count() == 1; }, kWait));
    EXPECT_EQ(frame.memStrani.field("NAZIV_DATOTEKE").as_string(), "r.jpg");
}

// A refused login and a server that is not there must look the same to the user: one warning, and
// false as the result.
TEST_F(CloudAttachmentsTest, ALoginFailureIsReportedAndNothingListed) {
    refuse_login = true;
    CloudAttachments cloud(access);
    memdata::MemDataset list;
    // Drops earlier messages so that the count below covers this call alone.
    s.ui().clear_messages();
    EXPECT_FALSE(cloud.EMerkoPrilogePrenos(link, list));
    ASSERT_EQ(s.ui().messages().size(), 1u) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(s.ui().last_message().text.trimmed(), "Povezava na eMerko ni uspela!");
    EXPECT_FALSE(list.active());
    // The refusal answered with status 401 leaves exactly one row in the log.
    EXPECT_EQ(s.count("LOGDAT", "OPIS = 'Prijava na eMerko except '"), 1);
    // A platform nobody answers at gives the same warning.
    server->stop();
    s.ui().clear_messages();
    EXPECT_FALSE(cloud.EMerkoPrilogePrenos(link, list));
    ASSERT_EQ(s.ui().messages().size(), 1u);
    EXPECT_EQ(s.ui().last_message().text.trimmed(), "Povezava na eMerko ni uspela!");
}

// A company database without LOGDAT: the logins write nothing and show no SQL error.
class CloudAttachmentsWithoutLog : public CloudAttachmentsTest {
protected:
    // Constructors run before SetUp, so the table is already ruled out when SetUp decides whether
    // to create it.
    CloudAttachmentsWithoutLog() { with_logdat = false; }
};

// Covers both outcomes, because a successful and a refused login could each try to write a log
// row. Success must show nothing, and refusal only the usual warning, with no second message about
// a missing table.
TEST_F(CloudAttachmentsWithoutLog, LoginsSkipTheLogQuietly) {
    answer = R"({"dokumenti":[{"idDok":501,"opomba":"Dobavnica","dokumentVsebina":[)" +
             page_json(1, "d1.jpg", test::jpeg_bytes(40, 50).toBase64()) + "]}]}";
    CloudAttachments cloud(access);
    memdata::MemDataset list;
    s.ui().clear_messages();
    ASSERT_TRUE(cloud.EMerkoPrilogePrenos(link, list));
    EXPECT_TRUE(s.ui().messages().empty()) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(list.record_count(), 1);

    refuse_login = true;
    // A new object has no successful login behind it, so the refusal reaches it.
    CloudAttachments refused(access);
    memdata::MemDataset none;
    EXPECT_FALSE(refused.EMerkoPrilogePrenos(link, none));
    ASSERT_EQ(s.ui().messages().size(), 1u) << s.ui().take_message_texts().join("|").toStdString();
    EXPECT_EQ(s.ui().last_message().text.trimmed(), "Povezava na eMerko ni uspela!");
    // The logins have not created the table on their own either.
    EXPECT_EQ(s.count("RDB$RELATIONS", "RDB$RELATION_NAME='LOGDAT'"), 0);
}

// Listing succeeds in spite of the broken page; the fault comes up only when the pages of that
// attachment are asked for.
TEST_F(CloudAttachmentsTest, APageThatIsNoBase64RefusesTheAttachment) {
    const QByteArray good = test::jpeg_bytes().toBase64();
    answer = R"({"dokumenti":[{"idDok":601,"dokumentVsebina":[)" + page_json(1, "a.jpg", good) + "," +
             page_json(2, "b.jpg", "@@ni*base64@@") + "]}]}";
    CloudAttachments cloud(access);
    memdata::MemDataset list;
    ASSERT_TRUE(cloud.EMerkoPrilogePrenos(link, list));
    memdata::MemDataset pages;
    // A dataset with a foreign column and the value 7 serves as a marker: had the refused call
    // cleared or refilled it, the marker would be gone.
    ASSERT_TRUE(pages.add_field("X", db::FieldType::Integer));
    ASSERT_TRUE(pages.open());
    ASSERT_TRUE(pages.append_record({7}));
    QString error;
    // Page 1 is valid and page 2 contains characters outside the Base64 alphabet; one bad page
    // refuses the whole attachment, so page 1 is not delivered alone.
    EXPECT_FALSE(cloud.EMerkoPrilogeVsebina(0, pages, &error));
    EXPECT_TRUE(error.contains("Base64")) << error.toStdString();
    EXPECT_EQ(pages.field("X").as_integer(), 7);  // what was there stays
    // The list holds a single attachment at index 0, so index 5 is out of range and answers false.
    EXPECT_FALSE(cloud.EMerkoPrilogeVsebina(5, pages, &error));
}

// The cloud is something a host has to switch on: a newly made frame has the flag down and no
// source of cloud pages set.
TEST_F(CloudAttachmentsTest, TheFrameLeavesTheCloudOff) {
    TfrmSkenOgled2 frame;
    EXPECT_FALSE(frame.EMerkoPriloge);
    EXPECT_FALSE(frame.cloud_pages);
}

}  // namespace
}  // namespace zeter::scanning
