/*
 * Checks the user interaction that writes text lines instead of opening windows: when it is chosen
 * as the default, and what it logs for messages, questions and the splash. The interaction in use
 * and the window maker are shared by the whole process, so a test swaps in its own, keeps the one
 * the setter hands back and puts it back at the end. The log goes to a lambda that appends to a
 * local list, which is then compared line by line.
 */
#include "core/ui/batch_user_interaction.h"

#include "core/ui/messages.h"
#include "core/ui/qt/qt_user_interaction.h"
#include "core/ui/splash.h"
#include "testsupport/fake_clock.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(BatchUi, IsTheDefaultWithoutAScreen) {
    // Null leaves nothing installed, so the next user_interaction() call has to pick a default.
    // The former object is owned by this test until it is put back.
    auto previous = set_user_interaction(nullptr);
    EXPECT_NE(dynamic_cast<BatchUserInteraction*>(&user_interaction()), nullptr);  // offscreen platform
    set_user_interaction(std::move(previous));
}

// The window maker a program registers decides the default: its windows where it answers
// one, the batch log where it answers none or where nothing is registered.
TEST(BatchUi, DefaultComesFromTheRegisteredWindowMaker) {
    struct Case {
        const char* name;
        WindowUserInteractionMaker maker;
        bool windows;
    };
    const Case cases[] = {
        {"nothing registered", nullptr, false},
        {"no screen", [] { return std::unique_ptr<UserInteraction>(); }, false},
        {"a screen", [] { return std::unique_ptr<UserInteraction>(std::make_unique<test::RecordingUserInteraction>()); }, true},
        {"the Qt windows on the offscreen platform", &make_qt_user_interaction_on_screen, false},
    };
    for (const Case& c : cases) {
        // The maker must be in place before user_interaction() runs with nothing installed,
        // because that call picks the default.
        const WindowUserInteractionMaker previous_maker = set_window_user_interaction_maker(c.maker);
        auto previous = set_user_interaction(nullptr);
        UserInteraction& ui = user_interaction();
        EXPECT_EQ(dynamic_cast<test::RecordingUserInteraction*>(&ui) != nullptr, c.windows) << c.name;
        EXPECT_EQ(batch_user_interaction_in_use(), !c.windows) << c.name;
        set_user_interaction(std::move(previous));
        set_window_user_interaction_maker(previous_maker);
    }
}

TEST(BatchUi, LogsEverythingAndNeverOpensAWindow) {
    QStringList lines;
    // The lambda refers to the local list, so this interaction must be replaced before the test
    // returns.
    auto previous = set_user_interaction(
        std::make_unique<BatchUserInteraction>([&](const QString& line) { lines << line; }));
    test::FakeClockGuard clk;
    // The counter outlives a test, so a leftover would shift the 1 and 0 expected below.
    open_splash_count() = 0;

    // Any window that appears is noted and closed, so that a fault fails the test
    // instead of waiting for a user.
    QStringList windows_seen;
    QTimer watchdog;
    watchdog.setInterval(5);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible()) {
                windows_seen << w->metaObject()->className();
                w->close();
            }
        }
    });
    watchdog.start();

    show_error("Datoteka ne obstaja!");
    show_error("Prva\r\nDruga", "Branje");
    // The empty line in the middle and the blank ones at the end are dropped, but the space before
    // the first break stays. That is why two spaces precede the slash in the expected line.
    show_info("Trenutek, arhiviram podatke ... \r\n\r\nDatoteka za arhiv:  /d/mq_01_d2.zip\r\n  \r\n", "Arhiv");
    show_info("Shranjeno");
    show_warning("Pozor");
    EXPECT_TRUE(ask_confirmation("Nadaljujem?"));
    // With no text the standard question is logged, and the third argument is the answer given
    // back, since nobody is asked.
    EXPECT_FALSE(ask_confirmation({}, {}, false));
    show_error_and_focus("Napačna šifra", nullptr);
    {
        TSplash s;
        // An empty text gives the standard waiting text. It is logged with a title, while the
        // later splash texts are indented by two spaces.
        s.Init({}, true);
        s.SetText("Podjetje 1", true);
        s.SetText("Podjetje 1", true);  // unchanged: not logged again
        // Progress leaves no line in the log.
        s.SetProgress(50, 100);
        // The fake clock moves only here, so the next text is due for a repaint and the one after
        // it, at the same millisecond, is not.
        clk->advance(100);
        s.SetText("Podjetje 2");
        s.SetText("Podjetje 3");  // within the repaint interval: not logged
        s.AllowCancel();
        EXPECT_FALSE(s.Cancelled);
        EXPECT_EQ(open_splash_count(), 1);
        s.Done();
    }
    EXPECT_EQ(open_splash_count(), 0);
    // Gives pending events, the watchdog among them, a last turn before the windows are checked.
    QCoreApplication::processEvents();

    EXPECT_TRUE(windows_seen.isEmpty()) << windows_seen.join(", ").toStdString();
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(w->isVisible()) << w->metaObject()->className();
    const QStringList expected = {
        "Napaka: Datoteka ne obstaja!",
        "Branje: Prva / Druga",
        "Arhiv: Trenutek, arhiviram podatke ...  / Datoteka za arhiv:  /d/mq_01_d2.zip",
        "Obvestilo: Shranjeno",
        "Opozorilo: Pozor",
        "Potrdi: Nadaljujem? -> Da",
        "Potrdi: Ali je vnos pravilen? -> Ne",
        "Napaka: Napačna šifra!",
        "Obvestilo: Potrpi, delam !!!",
        "  Podjetje 1",
        "  Podjetje 2",
    };
    EXPECT_EQ(lines, expected);
    set_user_interaction(std::move(previous));
}

// A message longer than a box's line: the log line holds the text as written, its path
// whole, not the pieces the box's wrapping made.
TEST(BatchUi, ALongMessageKeepsItsPathWhole) {
    QStringList lines;
    auto previous =
        set_user_interaction(std::make_unique<BatchUserInteraction>([&](const QString& line) { lines << line; }));
    // The path has no space in it and is 9 + 120 + 16 = 145 characters long.
    const QString path = QStringLiteral("/var/tmp/") + QString(120, u'k') + QStringLiteral("/d/kopija/k1.zip");
    const QString text = QStringLiteral(
                             "Med kopiranjem je prišlo do napake! "
                             "Arhiva ni mogoče zapisati v datoteko ") +
                         path + QStringLiteral(" na disku.");
    // These two checks guard the test itself: with a text too short to wrap, the comparisons below
    // would prove nothing.
    ASSERT_GT(text.size(), 170);
    ASSERT_TRUE(wrap_message_text(text).contains(QStringLiteral("\r\n")));
    show_error(text);
    // A break written by the caller still becomes a slash, unlike those that wrapping adds.
    show_info(text + QStringLiteral("\r\nDruga vrstica"));
    EXPECT_TRUE(ask_confirmation(text));
    const QStringList expected = {
        QStringLiteral("Napaka: ") + text,
        QStringLiteral("Obvestilo: ") + text + QStringLiteral(" / Druga vrstica"),
        QStringLiteral("Potrdi: ") + text + QStringLiteral(" -> Da"),
    };
    EXPECT_EQ(lines, expected);
    set_user_interaction(std::move(previous));
}

}  // namespace
}  // namespace zeter
