// Progress of an OCR run over the local socket: the window "OCR poteka..." shows the pages
// read so far while the real worker runs (an offscreen screenshot of it mid-run), and a
// peer that sends garbage is dropped.

#include "core/files/private_temp.h"
#include "scanning/ocr/ocr_progress.h"
#include "scanning/ocr/ocr_run.h"
#include "testsupport/temp_settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QPainter>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

TEST(OcrProgress, WindowShowsThePagesReadMidRun) {
    zeter::test::TempSettings settings;
    const QString previous = set_ocr_worker_program(QStringLiteral(ZETER_OCR_WORKER));
    QTemporaryDir dir;
    Tvp_form_OCR form;
    for (int i = 1; i <= 3; ++i) {
        QImage image(1240, 900, QImage::Format_Grayscale8);
        image.fill(Qt::white);
        image.setDotsPerMeterX(11811);
        image.setDotsPerMeterY(11811);
        QPainter p(&image);
        p.setFont(QFont(QStringLiteral("Liberation Sans"), 16));
        p.drawText(150, 250, QString::fromUtf8("Številka %1 žaga čaša").arg(i));
        p.end();
        TScanPages page;
        page.stran = i;
        page.ime_datoteke = dir.filePath(QStringLiteral("p%1.png").arg(i));
        ASSERT_TRUE(image.save(page.ime_datoteke));
        form.Tif.push_back(page);
    }
    form.jobs = 1;  // one page after the other: the first packet comes while two are left
    QPixmap shot;
    QString shown;
    QObject::connect(&form, &Tvp_form_OCR::progress_changed, [&](int done, int total) {
        if (done == 1 && total == 3 && shot.isNull()) {
            shown = form.lbStatus->text();
            shot = form.grab();
        }
    });
    form.exec();
    set_ocr_worker_program(previous);
    EXPECT_TRUE(form.error().isEmpty()) << form.error().toStdString();
    EXPECT_EQ(form.windowTitle(), "OCR poteka...");
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shown.contains("(1 od 3 strani)")) << shown.toStdString();
    // The picture goes into the test's own folder, and where ZETER_SCREENSHOTS names one.
    EXPECT_TRUE(shot.save(dir.filePath("ocr_poteka_mid_run.png")));
    if (const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS"); !shots.isEmpty())
        shot.save(QDir(shots).filePath("ocr_poteka_mid_run.png"));
    EXPECT_TRUE(form.Tif[2].tekst.contains(QString::fromUtf8("žaga")));
}

TEST(OcrProgress, PacketsArriveWholeAndGarbageDropsThePeer) {
    OcrProgressServer server;
    ASSERT_TRUE(server.listen());
    EXPECT_EQ(QFileInfo(server.name()).permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    QSignalSpy packets(&server, &OcrProgressServer::packet);
    QLocalSocket peer;
    peer.connectToServer(server.name());
    ASSERT_TRUE(peer.waitForConnected(10000));
    const QByteArray two = ocr_progress_packet(1, "1/3") + ocr_progress_packet(0, QByteArray("\0\1", 2));
    peer.write(two.left(4));  // split inside the header: nothing can come of it
    peer.flush();
    packets.wait(200);
    EXPECT_EQ(packets.count(), 0);
    peer.write(two.mid(4));
    peer.flush();
    QDeadlineTimer deadline(30000);
    while (packets.count() < 2 && !deadline.hasExpired()) packets.wait(100);
    ASSERT_EQ(packets.count(), 2);
    EXPECT_EQ(packets.at(0).at(0).toInt(), 1);
    EXPECT_EQ(packets.at(0).at(1).toByteArray(), "1/3");
    EXPECT_EQ(packets.at(1).at(1).toByteArray(), QByteArray("\0\1", 2));
    peer.write(QByteArray("\x07garbage", 8));
    peer.flush();
    while (peer.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) packets.wait(100);
    EXPECT_NE(peer.state(), QLocalSocket::ConnectedState);
    EXPECT_EQ(packets.count(), 2);
}

// Below a temporary folder too long for a socket's path the socket goes in a private
// folder of its own, removed with the server.
TEST(OcrProgress, ALongTemporaryFolderStillGivesAPrivateSocket) {
    QTemporaryDir dir;
    const QString deep = dir.path() + '/' + QString(110, u'd');
    ASSERT_TRUE(QDir().mkpath(deep));
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(deep));
    QString folder;
    {
        OcrProgressServer server;
        const bool listening = server.listen();
        qputenv("TMPDIR", saved);
        ASSERT_TRUE(listening);
        EXPECT_LT(QFile::encodeName(server.name()).size(), 108);
        folder = QFileInfo(server.name()).path();
        EXPECT_EQ(QFileInfo(folder).permissions() &
                      ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  0);
        QSignalSpy packets(&server, &OcrProgressServer::packet);
        QLocalSocket peer;
        peer.connectToServer(server.name());
        ASSERT_TRUE(peer.waitForConnected(10000));
        peer.write(ocr_progress_packet(1, "2/5"));
        peer.flush();
        QDeadlineTimer deadline(30000);
        while (packets.count() < 1 && !deadline.hasExpired()) packets.wait(100);
        ASSERT_EQ(packets.count(), 1);
        EXPECT_EQ(packets.at(0).at(1).toByteArray(), "2/5");
    }
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// Qt binds a private socket first in a folder of its own beside it ("<program>-XXXXXX/s"):
// the socket's folder is chosen so that that path fits too, at every length near the limit.
TEST(OcrProgress, ASocketPathNearTheLimitStillListens) {
    // In /tmp, whatever TMPDIR is: the lengths tried start below any temporary folder's.
    QTemporaryDir dir(QStringLiteral("/tmp/zeter-ocr-test-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    struct Restore {
        QByteArray saved = qgetenv("TMPDIR");
        ~Restore() { qputenv("TMPDIR", saved); }
    } restore;
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    // What the run's private folder adds to the temporary folder's path.
    const qsizetype added = private_temp_folder().size() - dir.path().size();
    const qsizetype name = qsizetype(std::strlen("/zeter-ocr-")) + 12;
    for (qsizetype total = 100; total <= 110; ++total) {
        SCOPED_TRACE(total);
        const qsizetype length = total - name - added;
        const QString base = dir.path() + '/' + QString(length - dir.path().size() - 1, u'n');
        ASSERT_TRUE(QDir().mkpath(base));
        qputenv("TMPDIR", QFile::encodeName(base));
        ASSERT_EQ(private_temp_folder().size() + name, total);
        OcrProgressServer server;
        ASSERT_TRUE(server.listen());
        QLocalSocket peer;
        peer.connectToServer(server.name());
        EXPECT_TRUE(peer.waitForConnected(10000));
    }
}

}  // namespace
}  // namespace zeter::scanning
