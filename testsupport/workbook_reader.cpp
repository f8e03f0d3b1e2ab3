/*
 * Runs external programs on a workbook file and turns their output into Qt values a test can
 * compare. One path starts a Python script, parses the JSON it prints and leaves it to sheet_rows
 * to lay a sheet's cells out as a grid of texts. The other has ssconvert write CSV files into a
 * temporary folder and returns the text of one. Both runs report an absent tool through missing
 * and other failures through error.
 */
#include "testsupport/workbook_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace zeter::test {

QJsonObject read_workbook(const QString& path, bool* missing, QString* error, int row_limit)
{
    *missing = false;
    // Debian's python3, whose modules the readers are; another first on PATH lacks them.
    QString python = QStringLiteral("/usr/bin/python3");
    if (!QFile::exists(python))
        python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        *missing = true;
        return {};
    }
    QProcess p;
    QStringList args{QStringLiteral(ZETER_TESTSUPPORT_DIR "/read_workbook.py"), path};
    if (row_limit > 0)
        args << QString::number(row_limit);
    p.start(python, args);
    if (!p.waitForFinished(180000)) {
        *error = QStringLiteral("the reader did not finish");
        p.kill();
        p.waitForFinished();
        return {};
    }
    // Tested before the general failure below, so that status 3 sets missing and leaves error
    // untouched.
    if (p.exitCode() == 3) {
        *missing = true;
        return {};
    }
    const QByteArray out = p.readAllStandardOutput();
    if (p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(out, &parse);
    if (!doc.isObject())
        *error = parse.errorString();
    return doc.object();
}

std::vector<QStringList> sheet_rows(const QJsonObject& sheet)
{
    static const QRegularExpression ref(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    std::vector<QStringList> rows;
    const QJsonObject cells = sheet.value(QStringLiteral("cells")).toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QRegularExpressionMatch m = ref.match(it.key());
        if (!m.hasMatch())
            continue;
        int column = 0;
        // Column letters count in base 26 with A as 1 and no zero: Z gives 26, AB gives 1 * 26 + 2
        // = 28.
        for (const QChar ch : m.captured(1))
            column = column * 26 + (ch.unicode() - 'A' + 1);
        const std::size_t row = m.captured(2).toUInt();
        if (row == 0)
            continue;
        // Keys come in string order, A10 before A2, so the grid grows to the highest row met so
        // far and gaps stay as empty lists.
        if (rows.size() < row)
            rows.resize(row);
        QStringList& cells_of_row = rows[row - 1];
        // Padding reaches only the row's rightmost cell, so rows can differ in length.
        while (cells_of_row.size() < column)
            cells_of_row << QString();
        cells_of_row[column - 1] = it.value().toObject().value(QStringLiteral("v")).toVariant().toString();
    }
    return rows;
}

QString ssconvert_csv(const QString& path, bool* missing, QString* error, int sheet)
{
    *missing = false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    if (program.isEmpty()) {
        *missing = true;
        return {};
    }
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("out.csv"));
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, {QStringLiteral("-S"), path, target});
    if (!p.waitForFinished(180000) || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAll());
        return {};
    }
    // The output files count from 0 while sheet counts from 1: sheet 3 is read from out.csv.2.
    QFile f(sheet == 1 ? target + QStringLiteral(".0") : target + QLatin1Char('.') + QString::number(sheet - 1));
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("no sheet %1 in the ssconvert output").arg(sheet);
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

}  // namespace zeter::test
