// Test main of every test program: offscreen Qt, and a private folder for the
// process's temporary files and the embedded Firebird lock files.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);

    int rc = 0;
    {
    QTemporaryDir private_dir(QDir::tempPath() + "/zeter-test-XXXXXX");
    if (qEnvironmentVariableIsEmpty("FIREBIRD_LOCK")) {
        QDir().mkpath(private_dir.path() + "/fblock");
        qputenv("FIREBIRD_LOCK", (private_dir.path() + "/fblock").toLocal8Bit());
    }
    qputenv("ZETER_TEST_TMP", private_dir.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("MERKO_REGISTRY"))
        qputenv("MERKO_REGISTRY", (private_dir.path() + "/registry.ini").toLocal8Bit());

    QApplication app(argc, argv);
    rc = RUN_ALL_TESTS();
    }
    // Leave without the exit handlers: plug-ins of the in-process database engine
    // register their own, which may fail while the process ends after a passed run.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(rc);
}
