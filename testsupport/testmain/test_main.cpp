// Test main of every test program: offscreen Qt, and a private folder for the
// process's temporary files and the embedded Firebird lock files. The program ends
// normally, so that the exit handlers (the database engine's shutdown) run. A sanitizer
// build checks for leaks before them, while the embedded engine is still loaded.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

QTemporaryDir* g_private_dir = nullptr;

// Registered before any test runs, so it runs after the handlers the tests register
// (the database engine's shutdown still needs its lock folder).
void remove_private_dir() {
    delete g_private_dir;
    g_private_dir = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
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
        result = RUN_ALL_TESTS();
    }
#if defined(__SANITIZE_ADDRESS__)
    // The exit-time check would stop every thread after the engine's shutdown has begun
    // tearing down its threads and unloading its plugins, and its tracer crashes on
    // them. Checked now, the end-of-process check is skipped.
    __lsan_do_leak_check();
#endif
    return result;
}
