/*
 * Reads the files of one target's folder below ZETER_FUZZ_CORPUS into memory so that a test can
 * replay them. A file that cannot be opened is reported as a failure of the running test, not
 * thrown, and the remaining files are still read.
 */
#include "testsupport/fuzz_inputs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter::test {

namespace {
QString corpus_folder(const QString& target) {
    return QStringLiteral(ZETER_FUZZ_CORPUS) + u'/' + target;
}
}  // namespace

std::vector<FuzzInput> fuzz_inputs(const QString& target) {
    std::vector<FuzzInput> inputs;
    const QDir dir(corpus_folder(target));
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "cannot read " << f.fileName().toStdString();
            continue;
        }
        inputs.push_back({name, f.readAll()});
    }
    // A missing folder lists as empty too, and a replay loop over nothing would otherwise pass.
    EXPECT_FALSE(inputs.empty()) << "no inputs in " << dir.path().toStdString();
    return inputs;
}

QByteArray fuzz_input(const QString& target, const QString& name) {
    QFile f(corpus_folder(target) + u'/' + name);
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << f.fileName().toStdString();
        return {};
    }
    return f.readAll();
}

}  // namespace zeter::test
