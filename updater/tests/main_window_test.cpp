// The updater's window: its look, its message boxes and the cancel button.
#include "updater/main_window.h"

#include "job_fixture.h"
#include "loopback_server.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace upvane::test {
namespace {

const QColor kBlue(0, 130, 200);

struct SeenBox {
    QString caption;
    QString text;
    QStringList buttons;
    QString default_button;
};

// Shows the window and runs the event loop until it closes; every message box that
// comes up is recorded and answered with the button that `answer` names.
std::vector<SeenBox> run_window(TfrMain& window, const std::function<QString(const SeenBox&)>& answer,
                                const std::function<void()>& tick = {}) {
    std::vector<SeenBox> seen;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (tick)
            tick();
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        SeenBox s{box->windowTitle(), box->text(), {}, {}};
        for (QAbstractButton* b : box->buttons())
            s.buttons << b->text();
        if (box->defaultButton())
            s.default_button = box->defaultButton()->text();
        seen.push_back(s);
        const QString choice = answer(s);
        for (QAbstractButton* b : box->buttons())
            if (b->text() == choice)
                b->click();
    });
    poll.start();
    window.show();
    QDeadlineTimer deadline(std::chrono::seconds(60));
    while (window.isVisible() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return seen;
}

TEST(MainWindow, LooksAsTheUpdaterShould) {
    TfrMain window({});
    EXPECT_EQ(window.windowTitle(), "Posodobitev programa");
    EXPECT_EQ(window.size(), QSize(307, 160));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    const Qt::WindowFlags flags = window.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_EQ(window.palette().color(QPalette::Window), kBlue);
    EXPECT_EQ(window.lblInfo->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_FALSE(window.lblInfo->autoFillBackground());
    EXPECT_TRUE(window.lblInfo->text().isEmpty());
    EXPECT_TRUE(window.Gauge->isHidden());
    EXPECT_TRUE(window.btnCancel->isHidden());
    EXPECT_EQ(window.btnCancel->text(), "Prekini");
    EXPECT_EQ(window.Gauge->minimum(), 0);
    EXPECT_EQ(window.Gauge->maximum(), 100);
    EXPECT_LT(window.lblInfo->geometry().bottom(), window.Gauge->geometry().top());  // above the gauge

    const QImage picture = window.grab().toImage();
    EXPECT_EQ(picture.pixelColor(3, 3), kBlue);
    EXPECT_EQ(picture.pixelColor(300, 150), kBlue);
    EXPECT_NE(picture.pixelColor(153, 30), kBlue);  // the picture's sign
}

TEST(MainWindow, BadParametersShowTheErrorBoxAndClose) {
    TfrMain window({QStringLiteral("-app=/opt/prog"), QStringLiteral("-Cap=x"),
                    QStringLiteral("-Url=https://h/prog")});
    const auto seen = run_window(window, [](const SeenBox&) { return QStringLiteral("&V redu"); });

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].caption, "Napaka");
    EXPECT_EQ(seen[0].text, "Napačni vhodni parametri!\nPosodobitev programa ni mogoče narediti.    ");
    EXPECT_EQ(seen[0].buttons, QStringList{"&V redu"});
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.succeeded());
}

TEST(MainWindow, PrekiniAsksAndCancelsOnDa) {
    const QString dir = make_case_dir();
    const QString app = dir + "/prog";
    write_file(app, "stari program", 0755);

    LoopbackServer server;
    server.http().Get("/slow/prog", [&server](const httplib::Request& rq, httplib::Response& rs) {
        count_request(server, rq);
        rs.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
        rs.set_content_provider(1 << 20, "application/octet-stream",
                                [&server](size_t, size_t length, httplib::DataSink& sink) {
                                    if (server.stopping())
                                        return false;
                                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
                                    const std::string piece(std::min<size_t>(length, 2048), 'n');
                                    return sink.write(piece.data(), piece.size());
                                });
    });
    server.start();

    JobOptions options;
    options.close_interval_ms = 20;
    options.proxy_text = QString();
    TfrMain window({"-App=" + app, QStringLiteral("-Cap=Program"), "-Url=" + server.url("/slow/prog")},
                   options);
    bool clicked = false;
    bool visible_while_downloading = false;
    const auto seen = run_window(
        window,
        [](const SeenBox& box) {
            return box.caption == "Prekinitev" ? QStringLiteral("&Da") : QStringLiteral("&V redu");
        },
        [&] {
            if (!clicked && window.btnCancel->isVisible() && window.Gauge->value() > 0) {
                visible_while_downloading = window.Gauge->isVisible();
                clicked = true;
                // Outside the poll's own slot: a timer does not fire again while in it.
                QTimer::singleShot(0, window.btnCancel, &QPushButton::click);
            }
        });

    EXPECT_TRUE(visible_while_downloading);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].caption, "Prekinitev");
    EXPECT_EQ(seen[0].text.trimmed(), "Ali res želite prekiniti prenos?");
    EXPECT_EQ(seen[0].buttons, QStringList({"&Da", "&Ne"}));
    EXPECT_EQ(seen[0].default_button, "&Da");
    EXPECT_EQ(seen[1].caption, "Napaka");
    EXPECT_EQ(seen[1].text.trimmed(), "Prenos datoteke ni narejen!\nPosodobitev programa ni mogoče narediti.");
    EXPECT_FALSE(window.succeeded());
    EXPECT_EQ(read_file(app), "stari program");
    EXPECT_EQ(entries(dir), QStringList{"prog"});
}

}  // namespace
}  // namespace upvane::test
