// The archive download of an installation and the post-office list download against a
// loopback TLS server that writes status lines libcurl reads in its own way: a body the
// transfer takes as 2xx arrives whole, any other answer leaves no file; never an empty
// file reported as done.
#include "versions/download_form.h"
#include "versions/kso_client.h"

#include "testsupport/raw_answer_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

// Sends each status line with a Content-Length and again with only the close of the connection to
// end the body, once through the archive download and once through the list download. The tests do
// not fix which lines count as success: they follow what the download reports and check that the
// out folder agrees with it. The fixture issues the server's certificate from its own authority
// and sets that authority's file for the client, a process-wide setting that TearDown clears.
const char* const kStatusLines[] = {
    "HTTP/1.1 200 OK", "HTTP/1.1  200 OK", "HTTp/1.0 200 OK",
    "http/1.1 200 OK", "HTTP/x.0 1200 OK", "HTTP/1.1 404 Not Found",
};

QByteArray answer(const char* status_line, const QByteArray& body, bool with_length) {
    QByteArray a = QByteArray(status_line) + "\r\nContent-Type: application/octet-stream\r\n";
    if (with_length) a += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return a + "\r\n" + body;
}

QByteArray file_bytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty, which never equals the 70,000-byte body, so a
    // missing file fails the comparison.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RawStatusLines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The authority is given the temporary folder, and the server needs a certificate from the
        // authority, so the three are set up in this order.
        ca = std::make_unique<zeter::test::TestCertificateAuthority>(dir.path());
        server = std::make_unique<zeter::test::RawAnswerServer>(ca->issue_server("raw", {"localhost", "127.0.0.1"}));
        set_kso_ca_file(ca->ca_file());
        ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    }
    void TearDown() override { set_kso_ca_file({}); }
    // Hidden files are listed too, so a partial download left under a dot name would be noticed.
    QStringList files() const { return QDir(dir.filePath("out")).entryList(QDir::Files | QDir::Hidden); }

    zeter::test::RecordingUiGuard ui;
    QTemporaryDir dir;
    std::unique_ptr<zeter::test::TestCertificateAuthority> ca;
    std::unique_ptr<zeter::test::RawAnswerServer> server;
    const QByteArray body = QByteArray(70000, 'z');
};

TEST_F(RawStatusLines, AnArchiveIsWholeOrAFailure) {
    for (const char* line : kStatusLines)
        for (const bool with_length : {true, false}) {
            SCOPED_TRACE(std::string(line) + (with_length ? ", with a length" : ", to the close"));
            server->set_answer(answer(line, body, with_length));
            TKSO kso;
            kso.RunFolder = dir.filePath("out");
            const QString result = kso.download_program_file(server->url("/prog.zip"), {}, "prog.zip");
            const QString target = dir.filePath("out/prog.zip");
            if (result == u"OK") {
                EXPECT_EQ(file_bytes(target), body);
            } else {
                EXPECT_TRUE(result.contains("Napaka pri prenosu datoteke prog.zip")) << result.toStdString();
                EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
            }
            // The next round must start with an empty folder, or a failed download would seem to
            // have left this round's file behind.
            QFile::remove(target);
        }
}

TEST_F(RawStatusLines, APostOfficeListIsWholeOrAFailure) {
    const QString target = dir.filePath("out/PostneSt.xml");
    for (const char* line : kStatusLines)
        for (const bool with_length : {true, false}) {
            SCOPED_TRACE(std::string(line) + (with_length ? ", with a length" : ", to the close"));
            server->set_answer(answer(line, body, with_length));
            // A failure must add exactly one message, so those of earlier rounds are cleared
            // first.
            ui->clear_messages();
            if (download_url_with_progress(server->url("/PostneSt.xml"), target, "XML datoteka", target,
                                           "Poštne številke", true)) {
                EXPECT_EQ(file_bytes(target), body);
                // Besides the content, this checks that no second file, such as a temporary one,
                // stays next to the list.
                EXPECT_EQ(files(), QStringList{"PostneSt.xml"});
            } else {
                EXPECT_TRUE(files().isEmpty()) << files().join(",").toStdString();
                EXPECT_EQ(ui->messages().size(), 1u);
            }
            QFile::remove(target);
        }
}

}  // namespace
}  // namespace zeter::versions
