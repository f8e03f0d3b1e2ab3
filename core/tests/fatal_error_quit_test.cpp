// Own test program: ending the main event loop leaves it unusable for later tests.
#include "core/ui/messages.h"
#include "core/ui/qt/qt_user_interaction.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(FatalError, ShownThenTheMainLoopEnds) {
    auto previous = set_user_interaction(std::make_unique<QtUserInteraction>());
    QString title;
    QString text;
    QTimer driver;
    driver.setInterval(5);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        driver.stop();
        title = box->windowTitle();
        text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
    driver.start();

    // Called before the main loop runs, as a failing start-up does.
    show_fatal_error({"Baza ni dosegljiva.", "Program bo končal."});
    EXPECT_EQ(title, "Napaka");
    EXPECT_EQ(text, "Baza ni dosegljiva.\nProgram bo končal.");
    EXPECT_TRUE(termination_requested());

    // Guard against a loop that never ends: a distinct exit code.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(QCoreApplication::exec(), 1);
    set_user_interaction(std::move(previous));
}

}  // namespace
}  // namespace zeter
