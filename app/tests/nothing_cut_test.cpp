// The main form and every window its commands open, on a screen of 1920x1080 at the
// program's font, as a new user walks through them: each window is grabbed into the
// test's folder (kept when the test fails) and shows every label, button, check box,
// group title and header caption whole in the application's font, nothing outside the
// window and the window inside the work area. A program of its own: the platform's
// screen is set up before the test main makes the application.
#include "admin/main_form.h"
#include "grids/printouts/form_tiskanje_iz_tabel.h"
#include "grids/printouts/form_tiskanje_iz_tabel_vnos.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/window_check.h"
#include "users/v3/vp_skupna_gesla_v3.h"
#include "window_sweep.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>

namespace {
// Before the test main makes the application: the offscreen platform with one screen of
// 1920x1080, unless the run is given a real X server of that size (QT_QPA_PLATFORM=xcb).
const bool large_screen = [] {
    if (qgetenv("QT_QPA_PLATFORM") != "xcb")
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + ZETER_LARGE_SCREEN);
    return true;
}();
}  // namespace

namespace zeter {
namespace {

class NothingCutTest : public test::DemoFolderTest {
protected:
    void SetUp() override {
        test::DemoFolderTest::SetUp();
        ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry(), QRect(0, 0, 1920, 1080));
        ASSERT_EQ(QApplication::font().family(), QStringLiteral("Arial"));
        // ZETER_TEST_PICTURES: a folder that keeps the pictures of a passing run too.
        pictures_ = qEnvironmentVariable("ZETER_TEST_PICTURES", dir_.path() + "/pictures");
        ASSERT_TRUE(QDir().mkpath(pictures_));
    }
    void TearDown() override {
        // The pictures of a failed run stay to be looked at.
        if (HasFailure()) {
            dir_.setAutoRemove(false);
            std::cout << "[nothing cut] the windows' pictures: " << pictures_.toStdString() << "\n";
        }
        test::DemoFolderTest::TearDown();
    }
    QString pictures_;
};

QStringList texts_and_fonts(QWidget* window) {
    return test::texts_cut(window) + test::fonts_not_the_programs(window);
}

template <typename Form>
Form* shown_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<Form*>(w); f && f->isVisible()) return f;
    return nullptr;
}

void activate(QWidget* window) {
    QApplication::setActiveWindow(window);
    window->activateWindow();
}

// Presses the key in the window's focused control, once the handler that asks has returned.
void press_later(QWidget* window, Qt::Key key) {
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTimer::singleShot(0, target, [target, key] { QTest::keyClick(target, key); });
}

TEST_F(NothingCutTest, EveryCommandsWindowShowsItsTextsWholeInTheProgramsFont) {
    make_demo(dir_.path() + "/demo/");
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    ASSERT_TRUE(form.grab().save(pictures_ + "/000 main form.png"));
    const QStringList main_faults = test::texts_cut(&form) + test::window_off_screen(&form);
    EXPECT_TRUE(main_faults.isEmpty()) << main_faults.join("\n").toStdString();

    test::SweepOptions options;
    options.work_area = true;
    options.also = texts_and_fonts;
    options.pictures = pictures_;
    const test::SweepResult sweep = test::open_every_command(form, ui_.ui(), options);
    std::cout << "[nothing cut] " << sweep.commands << " commands, " << sweep.windows << " windows\n";
    EXPECT_GE(sweep.windows, 20);
    // The windows the walk named among them: F2's entry and F5's printout dialog.
    for (const char* title : {"Vnos novega podjetja", "Izpis seznama podjetij"})
        EXPECT_TRUE(sweep.seen.contains(QString::fromUtf8(title))) << title << ": " << sweep.seen.join("|").toStdString();
    EXPECT_EQ(QDir(pictures_).entryList({"*.png"}).size(), sweep.windows + 1);
    const QStringList all = sweep.all_faults();
    EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
}

// "Skup. gesla V3" from the main form, then its grid's menu (Ctrl+Alt+F12) "B", the list
// of table printouts and its F2 entry: each window grabbed, its texts whole in the
// program's font, the list's columns under their captions.
TEST_F(NothingCutTest, TheUsersGridsTablePrintoutWindowsShowTheirTextsWholeInTheProgramsFont) {
    make_demo(dir_.path() + "/demo/", true);
    Tform_zeti_v2 form;
    ASSERT_TRUE(test::show_main_form(form));
    QStringList faults, list_captions;
    auto look = [&](QWidget* w, const QString& name) {
        EXPECT_TRUE(w->grab().save(pictures_ + "/" + name + ".png"));
        for (const QString& f : texts_and_fonts(w) + test::controls_outside(w) + test::window_off_screen(w))
            faults << name + ": " + f;
    };
    // The steps, each when its window shows; every window closed after the bound when a
    // step never came.
    int step = 0;
    QElapsedTimer bound;
    bound.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* users = shown_window<Tvf_skupna_gesla_v3>();
        auto* list = shown_window<grids::Tform_tiskanje_iz_tabel>();
        auto* entry = shown_window<grids::Tform_tiskanje_iz_tabel_vnos>();
        if (step == 0 && users && users->grid()) {
            step = 1;
            activate(users);
            look(users, "1 users");
            QTimer::singleShot(0, users, [users] {
                users->grid()->setFocus();
                QTest::keyClick(users->grid(), Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
                for (QMenu* menu : users->findChildren<QMenu*>())
                    for (QAction* a : menu->actions())
                        if (menu->isVisible() && a->text().startsWith(QLatin1String("&B."))) {
                            menu->hide();
                            a->trigger();
                            return;
                        }
            });
        } else if (step == 1 && list) {
            step = 2;
            activate(list);
            look(list, "2 printouts");
            for (QHeaderView* header : list->findChildren<QHeaderView*>())
                if (header->orientation() == Qt::Horizontal)
                    for (int c = 0; c < header->count(); ++c)
                        if (!header->isSectionHidden(c))
                            list_captions << header->model()->headerData(c, Qt::Horizontal).toString();
            press_later(list, Qt::Key_F2);
        } else if (step == 2 && entry) {
            step = 3;
            activate(entry);
            look(entry, "3 printout entry");
            QTimer::singleShot(0, entry, [entry] { entry->reject(); });
        } else if (step == 3 && list && !entry) {
            step = 4;
            QTimer::singleShot(0, list, [list] { list->reject(); });
        } else if (step == 4 && users && !list) {
            step = 5;
            poll.stop();
            users->IxIzhod = 2;
            QTimer::singleShot(0, users, [users] { users->close(); });
        } else if (bound.elapsed() > 30000) {
            poll.stop();
            faults << QStringLiteral("stalled after step %1").arg(step);
            while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
            if (users) users->IxIzhod = 2, users->close();
        }
    });
    poll.start();
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });
    form.command_action("shared_passwords_v3")->trigger();
    test::wait_until([&] { return step == 5 || !poll.isActive(); }, 40000);
    poll.stop();
    EXPECT_EQ(step, 5) << ui_->take_message_texts().join("|").toStdString();
    ASSERT_FALSE(list_captions.isEmpty());
    for (const QString& c : list_captions) EXPECT_FALSE(c.contains(u'_')) << "a field's name: " << c.toStdString();
    EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

}  // namespace
}  // namespace zeter
