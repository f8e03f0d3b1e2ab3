#include "paramdialog/model/remembered_values.h"

#include "core/system/atomic_file.h"
#include "core/system/private_files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {

namespace {

const QString kLayoutPrefix = QStringLiteral("#layout=");
constexpr qint64 kMaxFileSize = 1 << 20;

}  // namespace

QString remembered_values_folder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
    const QString path = base + QStringLiteral("/Merko/ekran");
    if (!QDir().mkpath(path)) return {};
    // Refuse a link, a foreign owner or a folder others can enter.
    return set_own_folder_mode(path, 0700) ? path : QString();
}

QString remembered_values_file(const QString& key) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9{}_.-]{1,100}$"));
    if (!plain.match(key).hasMatch() || key.startsWith(QLatin1Char('.'))) return {};
    const QString folder = remembered_values_folder();
    if (folder.isEmpty()) return {};
    return folder + QLatin1Char('/') + key + QStringLiteral(".tmp");
}

QString remembered_layout(const QStringList& names_and_kinds) {
    return QString::fromLatin1(
        QCryptographicHash::hash(names_and_kinds.join(QLatin1Char(';')).toUtf8(), QCryptographicHash::Sha1).toHex());
}

std::optional<QMap<QString, QString>> read_remembered_values(const QString& file, const QString& layout) {
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly) || f.size() > kMaxFileSize) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.contains('\0')) return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.isEmpty() || lines.takeFirst().trimmed() != kLayoutPrefix + layout) return std::nullopt;
    QMap<QString, QString> values;
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.isEmpty()) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) return std::nullopt;
        values.insert(line.left(eq), line.mid(eq + 1));
    }
    return values;
}

namespace {

// A line the reader takes back as itself: "name=value" with a name, no NUL, no line break
// inside or "\r" at its end, and text that UTF-8 holds (no lone surrogate).
bool reads_back(const QString& line, QByteArray& bytes) {
    if (line.indexOf(QLatin1Char('=')) <= 0 || line.contains(QChar(0)) || line.contains(QLatin1Char('\n')) ||
        line.endsWith(QLatin1Char('\r')))
        return false;
    bytes = line.toUtf8();
    return QString::fromUtf8(bytes) == line;
}

}  // namespace

bool write_remembered_values(const QString& file, const QString& layout, const QStringList& lines) {
    if (file.isEmpty()) return false;
    QByteArray text = (kLayoutPrefix + layout + QLatin1Char('\n')).toUtf8();
    // A line the reader would refuse or change, or one that would take the file past the
    // reader's bound, would lose the whole file: that value alone is not remembered.
    for (const QString& line : lines) {
        QByteArray bytes;
        if (reads_back(line, bytes) && text.size() + bytes.size() + 1 <= kMaxFileSize) text += bytes + '\n';
    }
    return write_file_atomically(file, text, 0600);
}

}  // namespace zeter
