// merko.ini on any bytes: decoded in whichever encoding it declares, every key the text
// holds is found again by the lookup, and the file reader gives the same value as the
// text lookup (both empty for a file above the size limit); every value found, written as
// the writers write it, reads back the same. Through the file writer: a key written into
// the file reads back as written while every other key keeps its value, and a deleted key
// is gone with the others kept.

#include "fuzz/fuzz_support.h"

#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"

#include <QFile>
#include <QStringList>

#include <iterator>

namespace {

using namespace zeter;

const char* const kKeys[] = {"MAP", "map", "Baza", "IME", " MAP ", "X"};
const char* const kSections[] = {"PARAMS", "params", "Other", ""};

// Every looked-up key of every section, from one read of the file (the file reader is
// held to the text lookup above).
QStringList file_values(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) fuzz::fault("the written file cannot be read");
    const QString text = decode_ini_bytes(f.readAll());
    QStringList out;
    for (const char* section : kSections)
        for (const char* key : kKeys)
            out << ini_value(text, QString::fromLatin1(section), QString::fromLatin1(key)).value_or(QString());
    return out;
}

// Whether the two lists differ only where the key of the section stands (in any case,
// blanks aside: the reader matches them so).
bool others_kept(const QStringList& before, const QStringList& after, const QString& section, const QString& key) {
    const int sections = int(std::size(kSections));
    const int keys = int(std::size(kKeys));
    for (int s = 0; s < sections; ++s)
        for (int k = 0; k < keys; ++k) {
            const int i = s * keys + k;
            const bool same_key =
                QString::fromLatin1(kSections[s]).trimmed().compare(section.trimmed(), Qt::CaseInsensitive) == 0 &&
                QString::fromLatin1(kKeys[k]).trimmed().compare(key.trimmed(), Qt::CaseInsensitive) == 0;
            if (!same_key && before[i] != after[i]) return false;
        }
    return true;
}

// The writer's round trip on the file: a new value (made of the input's own text) and
// then the key's removal.
void check_file_writer(const QString& path, const QString& section, const QString& key, const QString& value) {
    if (section.trimmed().isEmpty()) return;  // the writer needs a section to write into
    const QStringList before = file_values(path);
    const QString written =
        value.isEmpty() ? QStringLiteral(" 'x' ") : QString(value).replace(u'\r', u' ').replace(u'\n', u' ') + u'"';
    try {
        write_ini_value(path, section, key, written);
    } catch (const IniFileError&) {
        return;  // a value the file's code page cannot hold, a file past the size limit
    }
    const QStringList after = file_values(path);
    if (read_ini_value(path, key, section) != written)
        fuzz::fault("a value written into the file reads back as another one");
    if (!others_kept(before, after, section, key)) fuzz::fault("writing one key changed another");
    try {
        delete_ini_value(path, section, key);
    } catch (const IniFileError&) {
        // Only when what is left would read back as another text; the file stays.
        if (file_values(path) != after) fuzz::fault("a refused deletion changed the file");
        return;
    }
    if (!read_ini_value(path, key, section).isEmpty()) fuzz::fault("a deleted key still has a value");
    if (!others_kept(before, file_values(path), section, key)) fuzz::fault("deleting one key changed another");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks which of a few keys is looked up, in which case.
    const QString key = QString::fromLatin1(kKeys[data[0] % 6]);
    const QString section = QString::fromLatin1(kSections[(data[0] >> 4) % 4]);
    const QByteArray bytes = fuzz::input_bytes(data + 1, size - 1);
    const QString text = decode_ini_bytes(bytes);
    const std::optional<QString> value = ini_value(text, section, key);
    if (value && ini_value(text, section.toLower(), key.toUpper()) != value)
        fuzz::fault("names of sections and keys are matched with regard to case");
    const QString path = fuzz::write_scratch_file(QStringLiteral("merko.ini"), bytes);
    const QString from_file = read_ini_value(path, key, section);
    if (from_file != value.value_or(QString())) fuzz::fault("the file and the text give another value");
    // What the writers put after "key=" reads back as the value, blanks and quotes too.
    if (value) {
        const QString written = u'[' + section + QStringLiteral("]\n") + key + u'=' + ini_written_value(*value) + u'\n';
        if (ini_value(written, section, key) != value) fuzz::fault("a written value reads back as another one");
        if (ini_value(written, section, key) != ini_line_value(ini_written_value(*value)))
            fuzz::fault("the line reader and the file reader disagree");
    }
    if (bytes.size() <= kMaxIniSize) check_file_writer(path, section, key, value.value_or(QString()));
    return 0;
}
