/*
 * Triggers the main form's commands one after another on a demo company folder and gathers what is
 * wrong with the windows they open. open_every_command gives each command it triggers its own
 * WindowInspector, whose application-wide event filter notices a window being shown and queues its
 * checks on the event loop, so they run even while the command blocks inside a modal dialog. Each
 * inspector's findings are merged into one SweepResult. The form has to be up, active and on
 * company 1 first, which show_main_form does; DemoFolderTest prepares the folder and clears the
 * global state afterwards.
 */
#include "window_sweep.h"

#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "app/zeter_start.h"
#include "backup/copies/form_kopija.h"
#include "core/sql/secret_masking.h"
#include "core/state/company_state.h"
#include "core/ui/qt_translations.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/window_check.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTimer>
#include <QWindow>

namespace zeter::test {

namespace {

// Checks each window that shows while it lives, then closes it with Esc (by force when
// Esc does not, which is a fault of its own).
class WindowInspector : public QObject {
public:
    // The options are held by reference and the picture counter by pointer, so both must outlive
    // the inspector; the shared counter lets the numbering run on from one command to the next.
    WindowInspector(QWidget* main, const SweepOptions& options, int* pictures_taken)
        : main_(main), options_(options), taken_(pictures_taken) {
        qApp->installEventFilter(this);
    }
    ~WindowInspector() override { qApp->removeEventFilter(this); }

    QStringList faults;
    QStringList seen;
    QStringList unframed;
    QList<QPair<QString, QString>> path_buttons;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // The main form is left out because Esc must not close it, and a window already in
        // inspected_ because showing it again would queue a second inspection.
        if (!w || !w->isWindow() || w == main_ || qobject_cast<QMenu*>(w) || w->windowType() == Qt::ToolTip ||
            w->windowType() == Qt::Popup || w->windowType() == Qt::SplashScreen || inspected_.contains(w))
            return false;
        inspected_.insert(w);
        QPointer<QWidget> guarded(w);
        // The checks wait for the next turn of the event loop, when the show has been handled; for
        // a modal dialog that is its own nested loop. With this as context the call is dropped
        // once the inspector is gone, and the QPointer turns null if the window is deleted first.
        QTimer::singleShot(0, this, [this, guarded] { inspect(guarded); });
        return false;
    }

private:
    // Inspections can nest: the waits in here run events, so a window opened meanwhile is
    // inspected before this one finishes. The window may also vanish during a wait, hence the
    // repeated tests of w.
    void inspect(QPointer<QWidget> w) {
        if (!w || !w->isVisible()) return;
        const QString title = w->windowTitle().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                         : w->windowTitle();
        seen << title;
        // The window behind it: it must stay open when Esc closes this one.
        QPointer<QWidget> behind = opener_;
        // The locals make opener_ a stack: if B opens while A is inspected, B finds A as the
        // window behind it and puts A back into opener_ when it is done.
        QPointer<QWidget> previous_opener = opener_;
        opener_ = w;
        if (!w->isActiveWindow()) {
            w->activateWindow();
            wait_until([&] { return !w || w->isActiveWindow(); }, 2000);
        }
        if (!w) return;
        // A window the window manager frames too late (a loaded machine) is checked by what
        // the window system knows of it then.
        if (options_.framed && !wait_for_frame(w)) unframed << title;
        if (!w) return;
        for (const QString& f : window_faults(w)) faults << title + ": " + f;
        if (options_.work_area)
            for (const QString& f : window_off_screen(w)) faults << title + ": " + f;
        if (options_.also)
            for (const QString& f : options_.also(w)) faults << title + ": " + f;
        if (!options_.pictures.isEmpty()) grab(w, title);
        for (const QString& c : secret_columns_shown(w)) faults << title + ": shows the column " + c;
        for (const QString& f : demo_copy_missing(w)) faults << title + ": " + f;
        // A tooltip counts as a path by its leading slash alone: "/home/x" is collected, "C:/x" is
        // not.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
            if (b->isVisibleTo(w) && b->toolTip().startsWith(u'/')) path_buttons.append({b->text(), b->toolTip()});
        QWidget* focus = QApplication::focusWidget();
        // Esc goes to the focused control when that lies in this window, so a control that
        // swallows the key shows up as a fault; otherwise the window itself gets it.
        QTest::keyClick(focus && focus->window() == w ? focus : w.data(), Qt::Key_Escape);
        if (!wait_until([&] { return !w || !w->isVisible(); }, 3000)) {
            faults << title + ": Esc does not close it";
            // While a dialog's exec() runs, the command's trigger() cannot return, so the dialog
            // is ended here for the sweep to go on.
            if (auto* d = qobject_cast<QDialog*>(w.data()))
                d->reject();
            else if (w)
                w->close();
        }
        if (behind && !behind->isVisible()) faults << title + ": Esc closed the window behind it too";
        if (!main_->isVisible()) faults << title + ": Esc closed the main form";
        opener_ = previous_opener;
    }

    // The window as it shows, into the pictures' folder.
    void grab(QWidget* w, QString title) {
        // A slash in a title would be read as a folder, so each run of other characters becomes
        // one underscore: "A/B: c" gives "A_B_ c". The Unicode option keeps letters such as č.
        title.replace(QRegularExpression(QStringLiteral("[^\\w .()-]+"), QRegularExpression::UseUnicodePropertiesOption), QStringLiteral("_"));
        // The number is padded to three digits, so the files sort in the order the windows were
        // checked: the seventh is "007 title.png".
        const QString file = options_.pictures + QStringLiteral("/%1 ").arg(++*taken_, 3, 10, QChar(u'0')) + title + QStringLiteral(".png");
        if (!w->grab().save(file)) faults << title + ": the picture " + file + " was not written";
    }

    QWidget* main_;
    const SweepOptions& options_;
    int* taken_;
    // The window under inspection, innermost when they nest; null outside an inspection.
    QPointer<QWidget> opener_;
    QSet<QWidget*> inspected_;
};

}  // namespace

bool wait_for_frame(QWidget* window) {
    QPointer<QWidget> w(window);
    const auto framed = [&] {
        // The frame geometry differs from the inner geometry only once decorations are added, so
        // where no frame is ever drawn this waits out the full bound and gives false.
        return w && w->windowHandle() && w->windowHandle()->isExposed() && w->frameGeometry() != w->geometry();
    };
    if (!wait_until(framed, 10000)) return false;
    // The program may place the window again by its frame: that is awaited within a bound
    // (a window that stays outside is the fault the check then finds).
    wait_until([&] { return !w || !w->screen() || w->screen()->availableGeometry().contains(w->frameGeometry()); },
               3000);
    return true;
}

QStringList demo_copy_missing(QWidget* window) {
    if (!dynamic_cast<Tform_kopija*>(window)) return {};
    for (QTableView* view : window->findChildren<QTableView*>()) {
        const QAbstractItemModel* model = view->model();
        // Column 1 is compared with the copy's name; a view without a model is passed over, and
        // one match in one table is enough.
        for (int r = 0; model && r < model->rowCount(); ++r)
            if (model->index(r, 1).data().toString() == QLatin1String(kDemoCopyName)) return {};
    }
    return {QStringLiteral("the copy list does not show the demo copy")};
}

QStringList secret_columns_shown(QWidget* window) {
    QStringList out;
    for (QTableView* view : window->findChildren<QTableView*>()) {
        // Visibility is judged relative to the window, so a grid on a hidden page is skipped even
        // though it exists.
        if (!view->isVisibleTo(window) || !view->model()) continue;
        for (int c = 0; c < view->model()->columnCount(); ++c) {
            const QString header = view->model()->headerData(c, Qt::Horizontal).toString();
            if (!view->isColumnHidden(c) && is_secret_column(header)) out << header;
        }
    }
    return out;
}

QStringList SweepResult::all_faults() const {
    QStringList all;
    // The map orders the lines by caption, each reading "caption / window title: fault".
    for (const auto& [command, list] : faults)
        for (const QString& f : list) all << command + " / " + f;
    return all;
}

bool show_main_form(Tform_zeti_v2& form) {
    if (!form.run_showing()) return false;
    form.show();
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    // Going to the company waits for the form to be active; a form that never becomes active gives
    // false, as does a failed move to company 1.
    if (!wait_until([&] { return QApplication::activeWindow() == &form; })) return false;
    return form.go_to_company(1);
}

SweepResult open_every_command(Tform_zeti_v2& form, RecordingUserInteraction& ui, const SweepOptions& options) {
    SweepResult result;
    int pictures_taken = 0;
    for (const RegisterCommand& c : register_commands()) {
        if (c.place != CommandPlace::Button && c.place != CommandPlace::DataMenu && c.place != CommandPlace::MiscMenu)
            continue;
        if (options.which && !options.which(c)) continue;
        QAction* action = form.command_action(QLatin1String(c.id));
        // Commands the form hides or disables are passed over without counting, so result.commands
        // holds only those triggered.
        if (!action || !action->isVisible() || !action->isEnabled()) continue;
        ++result.commands;
        // Every question is answered No: nothing a command would change is changed.
        for (int i = 0; i < 20; ++i) ui.answer_next(false);
        form.activateWindow();
        wait_until([&] { return QApplication::activeWindow() == &form; }, 2000);
        // One inspector per command, gone at the end of the turn, so its faults can be filed under
        // that command's caption.
        WindowInspector inspector(&form, options, &pictures_taken);
        // The command runs inside this call; windows it opens modally are inspected and closed
        // before it returns.
        action->trigger();
        // The bound: a command whose window the inspector could not close has stalled.
        if (!wait_until([] { return !QApplication::activeModalWidget(); }, 20000)) {
            inspector.faults << QStringLiteral("\"%1\" still open after 20 s")
                                    .arg(QApplication::activeModalWidget()->windowTitle());
            while (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
        }
        // Windows shown without blocking may still have their zero timers pending; they must run
        // before the inspector's lists are read.
        QCoreApplication::processEvents();
        result.windows += int(inspector.seen.size());
        result.seen += inspector.seen;
        result.unframed += inspector.unframed;
        result.path_buttons += inspector.path_buttons;
        if (!inspector.faults.isEmpty()) result.faults[QString::fromUtf8(c.caption)] = inspector.faults;
        if (!form.isVisible()) {
            // Added after the inspector's own faults were stored, since that assignment replaces
            // the list; the remaining commands need the form, so the sweep ends.
            result.faults[QString::fromUtf8(c.caption)] << "the main form closed";
            break;
        }
    }
    return result;
}

void DemoFolderTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    register_libraries();
    install_qt_translations();
    reset_company_state();
    // Kept so that TearDown can return to it.
    previous_folder_ = QDir::currentPath();
}

// The folder must end in '/', because file names are appended to it directly: "/tmp/demo/" gives
// "/tmp/demo/1/podw.zip". It returns void because the ASSERT macros leave the function with a bare
// return.
void DemoFolderTest::make_demo(const QString& folder, bool register_users) {
    // The program's folder is the test's own: the demo copy and whatever the windows write
    // beside the program go there.
    const QString program = dir_.path() + QStringLiteral("/program/");
    ASSERT_TRUE(QDir().mkpath(program));
    DemoDataOptions full;
    full.company_data = true;
    full.register_users = register_users;
    full.program_folder = program;
    data_ = folder;
    const DemoDataResult made = make_demo_data_folder(data_, full);
    ASSERT_TRUE(made.ok) << made.error.toStdString();
    // Safety archives of company 1 (listed by their names), so that its restore dialog shows.
    for (const char* name : {"1/mq_01_d1.zip", "1/mq_01_t1.zip", "1/podw.zip"}) {
        // Opening for writing creates the file, which stays empty; company 1's folder must already
        // exist, so this follows the making of the demo data.
        QFile archive(data_ + QLatin1String(name));
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly)) << name;
    }
    ASSERT_TRUE(start_in_company_folder(data_, {"ZETER", true, program}));
}

void DemoFolderTest::TearDown() {
    // The current folder is left before the fixture's members, the temporary folder among them,
    // are destroyed.
    QDir::setCurrent(previous_folder_);
    remove_qt_translations();
    reset_company_state();
    program_globals() = {};
}

}  // namespace zeter::test
