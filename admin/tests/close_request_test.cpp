// A close request (SIGTERM) while modal windows are open, in a child process of its own
// (the handler and the ended loops stay with the process): the windows close as Esc
// closes them, the top one first, each answering "cancelled", and the close path runs
// once they are gone; a window that refuses every close holds the program only up to a
// bound, then its loop ends all the same. A window waited for as modal that asks before it
// closes closes at once without saving; one that asks whatever comes has its question
// closed in the next round, and its wait ends with the bound.
#include "admin/close_request.h"
#include "forms/base/modal_wait.h"
#include "forms/base/vf_prazna_cel.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace zeter {
namespace {

const char* const kChild = "ZETER_CLOSE_REQUEST_CHILD";

// Told to the parent through the output file: the windows are open, a request may come.
void say_ready() {
    std::fputs("windows open\n", stdout);
    std::fflush(stdout);
}

class RefusingDialog : public QDialog {
public:
    int refused = 0;
    void done(int) override { ++refused; }
};

// A window that asks before it closes and stays on "No"; one that knows close requests
// closes without asking (and without saving) when a request closes it.
class AskingWindow : public Tvf_prazna_cel {
public:
    AskingWindow() { resize(300, 200); }  // a window of no size is never mapped
    bool knows_close_requests = false;
    int asked = 0;
    bool saved = false;
    void FormCloseQuery(bool& CanClose) override {
        Tvf_prazna_cel::FormCloseQuery(CanClose);
        if (knows_close_requests && closing_on_request()) return;
        ++asked;
        QMessageBox box(QMessageBox::Question, QStringLiteral("asking"), QStringLiteral("Shranim?"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.exec();
        if (box.clickedButton() == box.button(QMessageBox::Yes)) saved = true;
        if (box.clickedButton() != box.button(QMessageBox::No)) CanClose = false;
    }
};

struct ClosePath {
    int runs = 0;
    bool with_modal_window = false;
};

void watch_close_path(ClosePath& path) {
    set_close_path([&path] {
        ++path.runs;
        path.with_modal_window = QApplication::activeModalWidget() != nullptr;
    });
}

// Events run until the close path has run; the bound only guards against a hang.
bool wait_for_close_path(const ClosePath& path) {
    for (int i = 0; i < 6000 && path.runs == 0; ++i) QTest::qWait(10);
    return path.runs > 0;
}

void run_stacked_windows() {
    ClosePath path;
    watch_close_path(path);
    QDialog outer;
    outer.setWindowTitle(QStringLiteral("outer"));
    QMessageBox inner(QMessageBox::Question, QStringLiteral("inner"), QStringLiteral("?"),
                      QMessageBox::Yes | QMessageBox::No, &outer);
    bool inner_returned = false;
    QTimer::singleShot(0, &outer, [&] {
        QTimer::singleShot(0, &inner, say_ready);
        inner.exec();
        inner_returned = true;
        // The window under it is still there when the code under the top one goes on.
        EXPECT_TRUE(outer.isVisible());
    });
    EXPECT_EQ(outer.exec(), QDialog::Rejected);
    EXPECT_TRUE(inner_returned);
    EXPECT_NE(inner.clickedButton(), inner.button(QMessageBox::Yes));
    EXPECT_EQ(path.runs, 0) << "the close path ran before the windows closed";
    ASSERT_TRUE(wait_for_close_path(path));
    EXPECT_EQ(path.runs, 1);
    EXPECT_FALSE(path.with_modal_window);
}

void run_refusing_window() {
    ClosePath path;
    watch_close_path(path);
    auto dialog = std::make_unique<RefusingDialog>();
    QTimer::singleShot(0, dialog.get(), say_ready);
    dialog->exec();
    // Asked again and again, then its loop ended without it.
    EXPECT_GT(dialog->refused, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(path.runs, 0) << "the close path ran under a window that stays";
    dialog.reset();
    ASSERT_TRUE(wait_for_close_path(path));
}

// Closed by the first round, as "close without saving": no question, nothing saved.
void run_window_that_knows_requests() {
    ClosePath path;
    watch_close_path(path);
    AskingWindow window;
    window.knows_close_requests = true;
    QTimer::singleShot(0, &window, say_ready);
    show_modal_and_wait(window);
    EXPECT_FALSE(window.isVisible()) << "the wait ended only with the bound";
    EXPECT_EQ(window.asked, 0);
    EXPECT_FALSE(window.saved);
    EXPECT_EQ(path.runs, 0) << "the close path ran under the window";
    ASSERT_TRUE(wait_for_close_path(path));
    EXPECT_FALSE(path.with_modal_window);
}

// Its question is closed as Esc closes it, again on every try, until the bound ends the
// loops; the wait ends then as well, and the window saved nothing.
void run_window_that_always_asks() {
    ClosePath path;
    watch_close_path(path);
    AskingWindow window;
    QTimer::singleShot(0, &window, say_ready);
    show_modal_and_wait(window);
    EXPECT_GT(window.asked, 1);
    EXPECT_FALSE(window.saved);
    EXPECT_EQ(path.runs, 0) << "the close path ran under the window";
}

TEST(CloseRequest, ChildWithModalWindows) {
    const char* scenario = std::getenv(kChild);
    if (!scenario) GTEST_SKIP() << "runs only as the child of ModalWindowsCloseFirstThenTheClosePathRuns";
    ASSERT_TRUE(install_close_request());
    const std::string which(scenario);
    if (which == "stacked")
        run_stacked_windows();
    else if (which == "knows requests")
        run_window_that_knows_requests();
    else if (which == "always asks")
        run_window_that_always_asks();
    else
        run_refusing_window();
    set_close_path({});
}

TEST(CloseRequest, ModalWindowsCloseFirstThenTheClosePathRuns) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* scenario : {"stacked", "refusing", "knows requests", "always asks"}) {
        SCOPED_TRACE(scenario);
        const std::string output = (dir.path() + "/" + scenario + ".txt").toStdString();
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=CloseRequest.ChildWithModalWindows"};
        child.env_set = {{kChild, scenario}};
        child.output_file = output;
        const pid_t pid = test::spawn_child(child);
        const bool ready = test::wait_until([&] {
            return test::read_file_tail(output, 100000).find("windows open") != std::string::npos ||
                   test::process_ended(pid);
        });
        ASSERT_TRUE(ready && !test::process_ended(pid)) << test::read_file_tail(output, 4000);
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        // The bound only guards against an end that never comes.
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(120));
        if (!status) {
            ::kill(pid, SIGKILL);
            test::wait_child(pid, std::chrono::seconds(60));
        }
        ASSERT_TRUE(status.has_value()) << "still running 120 s after SIGTERM";
        const std::string said = test::read_file_tail(output, 8000);
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << said;
        EXPECT_NE(said.find("[  PASSED  ] 1 test"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace zeter
