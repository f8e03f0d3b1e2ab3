#pragma once
// The inputs the fuzz targets keep in fuzz/corpus/<target>/ (their seeds and the input of
// every fault a run found), for the ordinary tests to replay.

#include <QByteArray>
#include <QString>

#include <vector>

namespace zeter::test {

struct FuzzInput {
    QString name;  // the file name
    QByteArray bytes;
};

// Every input of the target, by name; the test fails when the folder holds none.
std::vector<FuzzInput> fuzz_inputs(const QString& target);
// The named one; the test fails when it is missing.
QByteArray fuzz_input(const QString& target, const QString& name);

}  // namespace zeter::test
