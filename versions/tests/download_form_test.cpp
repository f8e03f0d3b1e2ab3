// The download window against a loopback HTTPS server: a complete file, failures with and
// without the box, the user's cancel of a slow body, and the window itself.
#include "versions/download_form.h"
#include "versions/kso_client.h"
#include "versions/tests/version_fixtures.h"

#include "core/system/system_error_text.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"
#include "testsupport/recording_ui.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace zeter::versions {
namespace {

// Runs a real HTTPS service and a fresh temporary folder for each test, so whatever files() lists
// was left there by the download under test. Two extra routes break the transfer: /cut stops
// early, and /slow stalls until TearDown lets it go.
class DownloadFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The setting outlives the fixture, so TearDown clears it again.
        set_kso_ca_file(service.ca_file());
        target = dir.filePath("PostneSt.xml");
        service.set_file("PostneSt.xml", QByteArray(300000, 'p'));
        service.server().Get("/cut", [](const httplib::Request&, httplib::Response& r) {
            // The length promised is 100000 bytes, but the first call writes 1000 and the second,
            // at offset 1000, returns false. httplib then drops the connection, and the client
            // sees a body shorter than its Content-Length.
            r.set_content_provider(100000, "application/octet-stream", [](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0) return false;
                const std::string part(1000, 'x');
                sink.write(part.data(), part.size());
                return true;
            });
        });
        // Sends 100000 of the 1048576 bytes promised and then holds the server's thread in a loop.
        // started tells the test that the body is under way.
        service.server().Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            r.set_content_provider(1 << 20, "application/octet-stream",
                                   [this](size_t offset, size_t, httplib::DataSink& sink) {
                                       if (offset == 0) {
                                           const std::string part(100000, 's');
                                           sink.write(part.data(), part.size());
                                           started = true;
                                           return true;
                                       }
                                       while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                                       return false;
                                   });
        });
    }
    void TearDown() override {
        // Without this a handler still waiting in /slow would keep its server thread busy while
        // the service is being destroyed.
        released = true;
        set_kso_ca_file({});
    }
    bool fetch(const QString& path, bool report = true) {
        return download_url_with_progress(service.url(path), target, "XML datoteka", target, "Poštne številke", report);
    }
    // Hidden files are listed too, so a partial download under a dot name would also count as left
    // behind.
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

    zeter::test::RecordingUiGuard ui;
    test::FakeVersionService service;
    QTemporaryDir dir;
    QString target;
    // Both flags are atomic because the server's thread and the test's thread share them.
    std::atomic<bool> started{false};
    std::atomic<bool> released{false};
};

TEST_F(DownloadFormTest, CompleteFileArrivesUnderItsName) {
    EXPECT_TRUE(fetch("/files/PostneSt.xml"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(300000, 'p'));
    EXPECT_EQ(files(), QStringList{"PostneSt.xml"});
    EXPECT_TRUE(ui->messages().empty());
}

TEST_F(DownloadFormTest, FailuresLeaveNoFileAndAreReportedWhenAsked) {
    // The third case repeats the first with report off: the download fails in the same way and
    // only the box is missing.
    for (const auto& [path, report] : std::vector<std::pair<QString, bool>>{
             {"/files/missing.xml", true}, {"/cut", true}, {"/files/missing.xml", false}}) {
        SCOPED_TRACE(path.toStdString());
        ui->clear_messages();
        EXPECT_FALSE(fetch(path, report));
        EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
        if (report) {
            ASSERT_EQ(ui->messages().size(), 1u);
            EXPECT_EQ(ui->last_message().caption, "Napaka");
            EXPECT_TRUE(ui->last_message().text.contains("Napaka ob prenosu datoteke: " + service.url(path)));
            EXPECT_TRUE(ui->last_message().text.contains("Datoteka ne obstaja ali povezava ni uspela."));
        } else {
            EXPECT_TRUE(ui->messages().empty());
        }
    }
    // An http address is refused before anything is fetched.
    EXPECT_FALSE(download_url_with_progress("http://kso.example/x.xml", target, "", "", "", false));
    EXPECT_TRUE(files().isEmpty());
}

// The new file takes the old one's name in one rename: when that rename fails the old
// file stays whole under its name, nothing is left beside it, and the box says why.
TEST_F(DownloadFormTest, AFailedRenameKeepsTheOldFile) {
    {
        // The inner block closes the file, so its 14 bytes are on disk before the download begins.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write("stara datoteka"), 14);
    }
    zeter::test::FailingCalls calls;
    calls.fail_rename("PostneSt.xml", EACCES);
    EXPECT_FALSE(fetch("/files/PostneSt.xml"));
    // Shows that the injected failure was really met; a download that failed earlier for another
    // reason would also leave the old file whole.
    EXPECT_GT(calls.failures(), 0);
    EXPECT_EQ(zeter::test::file_bytes(target), "stara datoteka");
    EXPECT_EQ(files(), QStringList{"PostneSt.xml"});
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_TRUE(zeter::test::unwrapped(ui->last_message().text).contains(system_error_text(EACCES)))
        << ui->last_message().text.toStdString();
}

TEST_F(DownloadFormTest, CancelOfASlowBodyClosesWithoutABox) {
    TDownloadForm* shown = nullptr;
    // fetch blocks in the modal window's own event loop, so the click has to come from a timer
    // started beforehand.
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!shown) shown = qobject_cast<TDownloadForm*>(QApplication::activeModalWidget());
        // Waits for both the window and the first bytes, so that the cancel falls in the middle of
        // the body and not before the transfer.
        if (shown && started) {
            // Stopped before the click, so that no later tick presses the button a second time.
            poll.stop();
            EXPECT_EQ(shown->size(), QSize(350, 170));
            EXPECT_EQ(shown->windowTitle(), "Poštne številke");
            EXPECT_EQ(shown->lblInternet->text(), "XML datoteka");
            EXPECT_EQ(shown->btnPreklici->text(), "Prekliči");
            shown->btnPreklici->click();
        }
    });
    poll.start();
    EXPECT_FALSE(fetch("/slow"));
    EXPECT_TRUE(started);
    EXPECT_TRUE(files().isEmpty());
    EXPECT_TRUE(ui->messages().empty()) << "no box after the user's own cancel";
}

}  // namespace
}  // namespace zeter::versions
