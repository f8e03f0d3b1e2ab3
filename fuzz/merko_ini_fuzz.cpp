// merko.ini on any bytes: decoded in whichever encoding it declares, every key the text
// holds is found again by the lookup, and the file reader gives the same value as the
// text lookup (both empty for a file above the size limit); every value found, written as
// the writers write it, reads back the same.

#include "fuzz/fuzz_support.h"

#include "core/paths/merko_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zeter;
    if (size == 0) return 0;
    // The first byte picks which of a few keys is looked up, in which case.
    static const char* const keys[] = {"MAP", "map", "Baza", "IME", " MAP ", "X"};
    static const char* const sections[] = {"PARAMS", "params", "Other", ""};
    const QString key = QString::fromLatin1(keys[data[0] % 6]);
    const QString section = QString::fromLatin1(sections[(data[0] >> 4) % 4]);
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
    return 0;
}
