/*
 * Prepares the process once, before the first input, and gives the targets their scratch files and
 * their way to fail. The start makes the scratch folder and points the environment into it before
 * the application is built; the file helpers build their paths on that folder, so they need the
 * start to have run.
 */
#include "fuzz/fuzz_support.h"

#include "core/ui/batch_user_interaction.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace zeter::fuzz {
namespace {

QString& scratch() {
    static QString path;
    return path;
}

// Qt's warnings (fonts, image formats) would bury the fuzzer's own lines; a fatal one
// still ends the run.
void quiet_messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(text));
        std::abort();
    }
}

void remove_scratch() {
    // QDir takes an empty path as the current directory, which must not be removed.
    if (!scratch().isEmpty()) QDir(scratch()).removeRecursively();
}

// The scratch folder, made before Qt reads the environment.
void make_scratch() {
    QByteArray base = qgetenv("ZETER_FUZZ_SCRATCH");
    if (base.isEmpty()) base = qgetenv("TMPDIR");
    if (base.isEmpty()) base = "/tmp";
    QByteArray pattern = base + "/zeter-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern is the real folder path from here on.
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    scratch() = QString::fromLocal8Bit(pattern);
    QDir(scratch()).mkpath(QStringLiteral("tmp"));
    QDir(scratch()).mkpath(QStringLiteral("config"));
    ::setenv("TMPDIR", (pattern + "/tmp").constData(), 1);
    ::setenv("XDG_CONFIG_HOME", (pattern + "/config").constData(), 1);
    ::setenv("MERKO_REGISTRY", (pattern + "/config/registry.ini").constData(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Registered after scratch() has built its static string, so at exit it runs before that
    // string is destroyed. abort() skips it, so a run ended by fault() leaves its folder behind.
    std::atexit(remove_scratch);
}

}  // namespace

const QString& scratch_folder() { return scratch(); }

QString fresh_folder(const QString& name) {
    const QString path = scratch() + u'/' + name;
    QDir(path).removeRecursively();
    // Removes a plain file of that name, which would keep mkpath from making the folder.
    QFile::remove(path);
    QDir().mkpath(path);
    return path;
}

QString write_scratch_file(const QString& name, const QByteArray& bytes) {
    const QString path = scratch() + u'/' + name;
    QFile f(path);
    // A short write is a fault too; f closes on return, which flushes the bytes before the caller
    // opens the path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) fault("scratch file");
    return path;
}

void fault(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

}  // namespace zeter::fuzz

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    zeter::fuzz::make_scratch();
    qInstallMessageHandler(zeter::fuzz::quiet_messages);
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    zeter::set_user_interaction(std::make_unique<zeter::BatchUserInteraction>([](const QString&) {}));
    return 0;
}
