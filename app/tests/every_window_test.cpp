// Every command of the main form on the demo folder, as a newcomer tries them: each
// button, each item of the data menu (F6) and of "Razno". Every window a command opens
// is checked the moment it shows: its controls inside it and at their size at the font
// in use, the keyboard inside it, no password or key column in its grids; then Esc must
// close it alone, the windows behind it staying open.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "app/zeter_start.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/ui/qt_translations.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/window_check.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

namespace zeter {
namespace {

// Waits, events running, until the condition holds; the bound only guards against a hang.
template <class Condition>
bool wait_until(Condition condition, int bound_ms = 20000) {
    QElapsedTimer bound;
    bound.start();
    while (!condition() && bound.elapsed() < bound_ms) QTest::qWait(5);
    return condition();
}

QStringList secret_columns_shown(QWidget* window) {
    QStringList out;
    for (QTableView* view : window->findChildren<QTableView*>()) {
        if (!view->isVisibleTo(window) || !view->model()) continue;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QString header = view->model()->headerData(c, Qt::Horizontal).toString();
            if (!view->isColumnHidden(c) && is_secret_column(header)) out << header;
        }
    }
    return out;
}

// Checks each window that shows while it lives, then closes it with Esc (by force when
// Esc does not, which is a fault of its own).
class WindowInspector : public QObject {
public:
    explicit WindowInspector(QWidget* main) : main_(main) { qApp->installEventFilter(this); }
    ~WindowInspector() override { qApp->removeEventFilter(this); }

    QStringList faults;
    QStringList seen;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || !w->isWindow() || w == main_ || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Popup || w->windowType() == Qt::SplashScreen || inspected_.contains(w))
            return false;
        inspected_.insert(w);
        QPointer<QWidget> guarded(w);
        QTimer::singleShot(0, this, [this, guarded] { inspect(guarded); });
        return false;
    }

private:
    void inspect(QPointer<QWidget> w) {
        if (!w || !w->isVisible()) return;
        const QString title = w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                         : w->windowTitle();
        seen << title;
        // The window behind it: it must stay open when Esc closes this one.
        QPointer<QWidget> behind = opener_;
        QPointer<QWidget> previous_opener = opener_;
        opener_ = w;
        if (!w->isActiveWindow()) {
            w->activateWindow();
            wait_until([&] { return !w || w->isActiveWindow(); }, 2000);
        }
        if (!w) return;
        for (const QString& f : test::window_faults(w)) faults << title + ": " + f;
        for (const QString& c : secret_columns_shown(w)) faults << title + ": shows the column " + c;
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus && focus->window() == w ? focus : w.data(), Qt::Key_Escape);
        if (!wait_until([&] { return !w || !w->isVisible(); }, 3000)) {
            faults << title + ": Esc does not close it";
            if (auto* d = qobject_cast<QDialog*>(w.data()))
                d->reject();
            else if (w)
                w->close();
        }
        if (behind && !behind->isVisible()) faults << title + ": Esc closed the window behind it too";
        if (!main_->isVisible()) faults << title + ": Esc closed the main form";
        opener_ = previous_opener;
    }

    QWidget* main_;
    QPointer<QWidget> opener_;
    QSet<QWidget*> inspected_;
};

class EveryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        register_libraries();
        install_qt_translations();
        reset_company_state();
        DemoDataOptions full;
        full.company_data = true;
        data_ = dir_.path() + "/demo/";
        const DemoDataResult made = make_demo_data_folder(data_, full);
        ASSERT_TRUE(made.ok) << made.error.toStdString();
        reset_company_state();
        installation_folder() = data_;
        current_company().exe_dir = data_;
        current_company().RegKeyName = current_company().ime_programa = "ZETER";
        program_globals().arguments = {};
        previous_folder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(data_));
    }
    void TearDown() override {
        QDir::setCurrent(previous_folder_);
        remove_qt_translations();
        reset_company_state();
        program_globals() = {};
    }

    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QString data_;
    QString previous_folder_;
};

TEST_F(EveryWindowTest, EveryCommandsWindowsFitTakeTheKeyboardAndCloseAloneWithEsc) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    form.show();
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    ASSERT_TRUE(wait_until([&] { return QApplication::activeWindow() == &form; }));
    ASSERT_TRUE(form.go_to_company(1));
    EXPECT_TRUE(test::window_faults(&form).isEmpty()) << test::window_faults(&form).join("\n").toStdString();

    std::map<QString, QStringList> faults;
    int commands = 0, windows = 0;
    for (const RegisterCommand& c : register_commands()) {
        if (c.place != CommandPlace::Button && c.place != CommandPlace::DataMenu && c.place != CommandPlace::MiscMenu)
            continue;
        QAction* action = form.command_action(QLatin1String(c.id));
        if (!action || !action->isVisible() || !action->isEnabled()) continue;
        ++commands;
        // Every question is answered No: nothing a command would change is changed.
        for (int i = 0; i < 20; ++i) ui_->answer_next(false);
        form.activateWindow();
        wait_until([&] { return QApplication::activeWindow() == &form; }, 2000);
        WindowInspector inspector(&form);
        action->trigger();
        wait_until([] { return !QApplication::activeModalWidget(); }, 20000);
        QCoreApplication::processEvents();
        windows += int(inspector.seen.size());
        if (!inspector.faults.isEmpty()) faults[QString::fromUtf8(c.caption)] = inspector.faults;
        EXPECT_TRUE(form.isVisible()) << c.caption;
        if (!form.isVisible()) break;
    }
    std::cout << "[every window] " << commands << " commands, " << windows << " windows\n";
    EXPECT_GE(commands, 40);
    EXPECT_GE(windows, 20);
    QStringList all;
    for (const auto& [command, list] : faults)
        for (const QString& f : list) all << command + " / " + f;
    EXPECT_TRUE(all.isEmpty()) << all.size() << " faults:\n" << all.join("\n").toStdString();
}

}  // namespace
}  // namespace zeter
