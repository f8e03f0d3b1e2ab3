#include "job_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <sys/stat.h>

namespace upvane::test {

void RecordingView::process_events() {
    QCoreApplication::processEvents();
    if (on_events)
        on_events();
}

QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void write_file(const QString& path, const QByteArray& bytes, int mode) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    file.close();
    ::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode));
}

QStringList entries(const QString& dir) {
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                            QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QString make_case_dir() {
    QTemporaryDir dir(qEnvironmentVariable("ZETER_TEST_TMP") + QStringLiteral("/case-XXXXXX"));
    dir.setAutoRemove(false);  // the test main removes the whole private folder
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder");
    return dir.path();
}

QByteArray stand_in_program(const char* version) {
    static const QByteArray program = read_file(QStringLiteral(UPVANE_STAND_IN));
    if (program.isEmpty())
        throw std::runtime_error("stand-in program missing");
    return program + "\nversion=" + version + "\n";
}

}  // namespace upvane::test
