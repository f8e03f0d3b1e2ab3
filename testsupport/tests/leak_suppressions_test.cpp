// The sanitized build's leak suppressions (scripts/sanitizer-leaks.supp) name the
// libraries' own frames, never a whole library that calls our code nor a name our calls
// match: a leak our code makes inside a slot, a timer or an event handler that Qt calls,
// a ZIP member it never closes and a query it never frees are still reported, with our
// function in the report. Each case runs in a child program of its own, under the
// project's suppressions; outside the sanitized build there is no leak check to test.
#include "core/db/query.h"
#include "testsupport/child_process.h"
#include "testsupport/temp_database.h"
#include "testsupport/zip_bytes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <zip.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace zeter::test {
namespace {

const char* const kLeakChild = "ZETER_LEAK_CHILD";

// Where the child keeps its block for a moment; overwritten, the block is lost.
char* volatile g_block = nullptr;

[[gnu::noinline]] void leak_in_our_slot() { g_block = new char[1031]; g_block = nullptr; }
[[gnu::noinline]] void leak_in_our_timer_event() { g_block = new char[1033]; g_block = nullptr; }
[[gnu::noinline]] void leak_in_our_event_handler() { g_block = new char[1039]; g_block = nullptr; }

// A member of an archive opened through the library and never closed (zip_fclose).
[[gnu::noinline]] bool forget_a_zip_member(const QString& folder) {
    const QString path = folder + "/a.zip";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(zip_bytes({{"a.txt", QByteArray(4000, 'a')}})) <= 0)
        return false;
    file.close();
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!archive) return false;
    zip_file_t* member = zip_fopen_index_encrypted(archive, 0, 0, nullptr);
    char buffer[64];
    const bool read = member && zip_fread(member, buffer, sizeof buffer) == sizeof buffer;
    zip_discard(archive);
    return read;
}

// A query with its prepared statement handle, open and never freed. (The client's own
// statement lives in Firebird's memory pools, which the leak check does not scan: what
// it reports is our query that holds the handle.)
[[gnu::noinline]] bool forget_a_statement_handle() {
    static TempDatabase db;
    db::Query* query = db.query("select 1 from rdb$database").release();
    return query && query->active();
}

class LeakingObject : public QObject {
protected:
    void timerEvent(QTimerEvent* e) override {
        killTimer(e->timerId());
        leak_in_our_timer_event();
        done = true;
    }
    void customEvent(QEvent*) override {
        leak_in_our_event_handler();
        done = true;
    }

public:
    bool done = false;
};

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

TEST(LeakSuppressions, OurLeaksAreReportedWhereverTheLibrariesAreOnTheStack) {
    if (!sanitized()) GTEST_SKIP() << "only the sanitized build checks for leaks";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* place : {"slot", "timer", "event", "zip", "statement"}) {
        SCOPED_TRACE(place);
        ChildLaunch launch;
        launch.program = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
        launch.args = {"--gtest_filter=LeakSuppressionsChild.LeaksOnce"};
        launch.env_set = {
            {kLeakChild, place},
            // The whole stack: the libraries are built without frame pointers.
            {"ASAN_OPTIONS", "detect_leaks=1:exitcode=23:intercept_tls_get_addr=0:fast_unwind_on_malloc=0"},
            {"LSAN_OPTIONS", std::string("suppressions=") + ZETER_LEAK_SUPPRESSIONS + ":print_suppressions=0"}};
        launch.output_file = QFile::encodeName(dir.filePath(QString::fromLatin1(place) + ".out")).toStdString();
        const pid_t child = spawn_child(launch);
        const std::optional<int> status = wait_child(child, std::chrono::minutes(5));
        if (!status) ::kill(child, SIGKILL);
        ASSERT_TRUE(status.has_value()) << "the child never ended";
        const std::string out = read_file_tail(launch.output_file, 200000);
        EXPECT_EQ(describe_wait_status(*status), "exit code 23") << out;
        const std::string_view at(place);
        const std::string ours = at == "zip" ? "forget_a_zip_member"
                                 : at == "statement"
                                     ? "forget_a_statement_handle"
                                     : std::string("leak_in_our_") + (at == "slot"    ? "slot"
                                                                      : at == "timer" ? "timer_event"
                                                                                      : "event_handler");
        EXPECT_NE(out.find("detected memory leaks"), std::string::npos) << out;
        EXPECT_NE(out.find(ours), std::string::npos) << out;
    }
}

// The program of the test above: one block lost inside a callback of Qt's event loop, a
// ZIP member left open or a query left open.
TEST(LeakSuppressionsChild, LeaksOnce) {
    const char* place = std::getenv(kLeakChild);
    if (!place) GTEST_SKIP() << "runs only as the child of OurLeaksAreReportedWhereverTheLibrariesAreOnTheStack";
    if (std::string_view(place) == "zip") {
        QTemporaryDir dir;
        ASSERT_TRUE(forget_a_zip_member(dir.path()));
        return;
    }
    if (std::string_view(place) == "statement") {
        ASSERT_TRUE(forget_a_statement_handle());
        return;
    }
    LeakingObject object;
    bool slot_ran = false;
    if (std::string_view(place) == "slot") {
        QTimer::singleShot(0, &object, [&slot_ran] {
            leak_in_our_slot();
            slot_ran = true;
        });
    } else if (std::string_view(place) == "timer") {
        object.startTimer(0);
    } else {
        QCoreApplication::postEvent(&object, new QEvent(QEvent::User));
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot_ran || object.done; }, 60000));
}

}  // namespace
}  // namespace zeter::test
