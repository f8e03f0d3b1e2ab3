// The parameter dialogs' remembered values, by the first byte: a values file on any bytes
// (what it reads, written again, reads back the same); the lines a dialog saves
// ("name=value", as it makes them), written and read back to the same values (a line
// with a NUL or a line break left out, never the whole file lost); a dialog
// key as the name of its file, which stays in the private folder.

#include "fuzz/fuzz_support.h"

#include "paramdialog/model/remembered_values.h"

#include <QFileInfo>

#include <cstdlib>

namespace {

const QString& layout() {
    static const QString layout = zeter::remembered_layout({QStringLiteral("VNOS_1:0:"), QStringLiteral("VNOS_2:8:")});
    return layout;
}

// A line the writer keeps: one that reads back as itself.
bool kept(const QString& line) { return !line.contains(QChar(0)) && !line.contains(u'\n') && !line.endsWith(u'\r'); }

QStringList lines_of(const QMap<QString, QString>& values) {
    QStringList lines;
    for (auto it = values.cbegin(); it != values.cend(); ++it) lines << it.key() + u'=' + it.value();
    return lines;
}

// What a written file reads back as; a file that does not read back fails.
QMap<QString, QString> written_and_read(const QStringList& lines) {
    const QString file = zeter::fuzz::scratch_folder() + QStringLiteral("/written.tmp");
    if (!zeter::write_remembered_values(file, layout(), lines)) zeter::fuzz::fault("the values file was not written");
    const std::optional<QMap<QString, QString>> again = zeter::read_remembered_values(file, layout());
    if (!again) zeter::fuzz::fault("a written values file is not read back");
    return *again;
}

void read_file(const QByteArray& bytes) {
    const QString file = zeter::fuzz::write_scratch_file(QStringLiteral("values.tmp"), bytes);
    const std::optional<QMap<QString, QString>> values = zeter::read_remembered_values(file, layout());
    if (!values) return;
    if (zeter::read_remembered_values(file, layout() + u'0')) zeter::fuzz::fault("a file of another layout was read");
    QMap<QString, QString> expected;
    for (auto it = values->cbegin(); it != values->cend(); ++it)
        if (kept(it.key() + u'=' + it.value())) expected.insert(it.key(), it.value());
    if (written_and_read(lines_of(*values)) != expected)
        zeter::fuzz::fault("values read and written read back as others");
}

// The lines as a dialog makes them: a control's name (never holding "="), "=", its value;
// one that would not read back as itself is left out, and the others still read back.
void write_lines(const QByteArray& bytes) {
    QStringList lines;
    QMap<QString, QString> expected;
    for (const QString& line : QString::fromUtf8(bytes).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0) continue;
        lines << line;
        if (kept(line)) expected.insert(line.left(eq), line.mid(eq + 1));
    }
    if (written_and_read(lines) != expected) zeter::fuzz::fault("the values a dialog saved read back as others");
}

void key_file(const QByteArray& bytes) {
    static const bool state = ::setenv("XDG_STATE_HOME", qPrintable(zeter::fuzz::scratch_folder() + "/state"), 1) == 0;
    if (!state) zeter::fuzz::fault("no state folder");
    const QString key = QString::fromUtf8(bytes);
    const QString file = zeter::remembered_values_file(key);
    if (file.isEmpty()) return;
    if (QFileInfo(file).absolutePath() != zeter::remembered_values_folder() ||
        QFileInfo(file).fileName() != key + ".tmp")
        zeter::fuzz::fault("a key names a file outside the private folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray bytes = zeter::fuzz::input_bytes(data + 1, size - 1);
    switch (data[0] % 3) {
    case 0: read_file(bytes); break;
    case 1: write_lines(bytes); break;
    default: key_file(bytes); break;
    }
    return 0;
}
