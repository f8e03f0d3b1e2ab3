#include "forms/dialogs/file_viewer.h"

#include "core/text/win1250.h"

#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zeter {

namespace {

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return from_win1250(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

QStringList read_text_lines(const QString& file_name, bool* ok) {
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    QString text = decode(file.readAll());
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    if (text.isEmpty())
        return {};
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

TVFileViewer::TVFileViewer(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("buf"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

bool TVFileViewer::Open(const QString& file_name) {
    bool ok = false;
    const QStringList lines = read_text_lines(file_name, &ok);
    FFileName = file_name;
    setPlainText(lines.join(QLatin1Char('\n')));
    return ok;
}

}  // namespace zeter
