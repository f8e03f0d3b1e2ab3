// Test main of every test program: offscreen Qt in the program's font, and a private folder for the
// process's temporary files and the embedded Firebird lock files. The embedded database
// engine is shut down after the tests, then the program ends normally, so that the exit
// handlers run. A sanitizer build also waits for the engine's threads before it checks
// for leaks.
#include "core/db/shared_engine.h"
#include "core/files/private_temp.h"
#include "core/ui/qt/register_core_windows.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <chrono>
#include <thread>
#endif

namespace {

QTemporaryDir* g_private_dir = nullptr;

// Registered before any test runs, so it runs after the handlers the tests register
// (the database engine's shutdown still needs its lock folder).
void remove_private_dir() {
    delete g_private_dir;
    g_private_dir = nullptr;
}

// The engine's own exit handler unloads it while threads of its services (a backup that
// failed moments ago) may still run in it, which crashes the ending program now and then;
// shut down here, its threads are ended first. Only when the program loaded the client.
void shutdown_engine() {
    if (void* client = dlopen("libfbclient.so.2", RTLD_NOW | RTLD_NOLOAD)) {
        using Shutdown = int (*)(unsigned int timeout, const int reason);
        if (auto shutdown = reinterpret_cast<Shutdown>(dlsym(client, "fb_shutdown")))
            shutdown(0, -3);  // fb_shutrsn_app_stopped
        dlclose(client);
    }
}

#if defined(__SANITIZE_ADDRESS__)
int thread_count() { return static_cast<int>(QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

// LeakSanitizer's tracer crashes when it stops the threads of the embedded database
// engine, and the engine's own exit handler ends them only while the exit-time check may
// already be running. The engine is shut down here (when the program loaded its client)
// and the threads it ends are awaited (until their number holds for a while), then the
// leak check runs; the exit-time one is skipped.
void check_leaks_without_engine() {
    int threads = thread_count();
    for (int steady = 0, i = 0; steady < 4 && threads > 1 && i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = thread_count();
        steady = now == threads ? steady + 1 : 0;
        threads = now;
    }
    __lsan_do_leak_check();
}
#endif

// What one test changes of the process and the program does not put back itself (the
// working folder that a form moves into a data folder the test then deletes, the
// application font) is put back after it, so that no test runs in the state of another.
class ProcessStateKeeper : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override {
        folder_ = QDir::currentPath();
        font_ = QApplication::font();
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        if (QDir::currentPath() != folder_ || !QDir(QDir::currentPath()).exists()) QDir::setCurrent(folder_);
        if (QApplication::font() != font_) QApplication::setFont(font_);
    }

private:
    QString folder_;
    QFont font_;
};

}  // namespace

int main(int argc, char** argv) {
    // As the program does: the engine shares databases with the program a test starts.
    zeter::db::share_embedded_databases(zeter::user_temp_folder());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);

    g_private_dir = new QTemporaryDir(QDir::tempPath() + "/zeter-test-XXXXXX");
    std::atexit(remove_private_dir);
    const QString private_path = g_private_dir->path();
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(private_path + "/fblock");
        qputenv("FIREBIRD_LOCK", (private_path + "/fblock").toLocal8Bit());
    }
    qputenv("ZETER_TEST_TMP", private_path.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("MERKO_REGISTRY"))
        qputenv("MERKO_REGISTRY", (private_path + "/registry.ini").toLocal8Bit());

    int result = 0;
    {
        QApplication app(argc, argv);
        // Files and addresses go to the desktop's opener, as in the program.
        zeter::register_desktop_opener();
        // Widgets are measured in the font the program's windows use (core/ui/program_font.h,
        // whose test checks that the two agree), not in whatever default the machine's
        // fonts give.
        QFont font = QApplication::font();
        font.setFamily(QStringLiteral("Arial"));
        QApplication::setFont(font);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateKeeper);
        result = RUN_ALL_TESTS();
    }
    shutdown_engine();
#if defined(__SANITIZE_ADDRESS__)
    check_leaks_without_engine();
#endif
    return result;
}
