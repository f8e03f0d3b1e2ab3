/*
 * Supplies the viewer with paths for preview files, the message for types that have no preview,
 * and plain text taken from simple PDF content. A path is put together from the private folder, a
 * random part and a checked extension; an empty string means that no path could be had. For PDF
 * text the file is read line by line and handed to extract_simple_pdf_text(), which works on the
 * lines alone.
 */
#include "scanning/viewer/preview_content.h"

#include "core/files/private_temp.h"
#include "core/partners/partner_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextStream>
#include <QUuid>

namespace zeter::scanning {

QString sanitised_preview_extension(const QString& extension) {
    static const QRegularExpression ok(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    return ok.match(extension).hasMatch() ? extension.toUpper() : QStringLiteral("BIN");
}

QString preview_folder() {
    const QString base = private_temp_folder();
    if (base.isEmpty()) return {};
    const QString folder = QDir(base).filePath(QStringLiteral("MRK_Preview"));
    QDir().mkpath(folder);
    // Set on each call, so a folder left from an earlier run gets the owner-only mode too.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

QString preview_file_name(const QString& extension) {
    const QString folder = preview_folder();
    if (folder.isEmpty()) return {};
    const QString ext = sanitised_preview_extension(extension);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first group of a UUID has 8 hex digits, so the 7 taken here never include a dash.
        const QString hex = QUuid::createUuid().toString(QUuid::WithoutBraces).left(7).toUpper();
        const QString path = QDir(folder).filePath(QStringLiteral("Prw") + hex + QStringLiteral("Preview.") + ext);
        if (!QFileInfo::exists(path)) return path;
    }
    return {};
}

QString page_extension(const QString& file_name) {
    // Backslashes become slashes first so that stored Windows paths split on every platform:
    // "C:\a.b\page.tif" gives "page.tif" and then "tif".
    const QString name = QFileInfo(QString(file_name).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString no_preview_text(const QString& file_name) {
    const QString ext = page_extension(file_name);
    if (ext.isEmpty()) return {};
    return QStringLiteral("Ni predogleda za to vrsto datotek! (*.") + ext.toUpper() + QStringLiteral(")");
}

QString extract_simple_pdf_text(const QStringList& lines) {
    if (lines.isEmpty() || lines.first() != QLatin1String("%PDF-1.3")) return {};
    QString line_text, result;
    int last_y = 0, last_length = 0;
    for (const QString& line : lines) {
        int y = 0;
        const int td = line.indexOf(QLatin1String(" Td"));
        if (td >= 1) {
            const QString before = line.left(td).trimmed();
            const int blank = before.indexOf(QLatin1Char(' '));
            // "72 699.6 Td" gives 700. What follows the first blank must be a number as a whole;
            // otherwise y stays 0 and the text continues the current line.
            if (blank >= 1) y = qRound(before.mid(blank + 1).trimmed().toDouble());
        }
        if (y > 0 && y != last_y) {
            if (!line_text.isEmpty()) result += line_text.trimmed() + QLatin1Char('\n');
            line_text.clear();
            last_y = y;
        }
        const int tj = line.indexOf(QLatin1String(")Tj"));
        if (tj >= 0) {
            QString part = line.left(tj);
            const int open = part.indexOf(QLatin1Char('('));
            if (open >= 0) part = part.mid(open + 1);
            const int raw_length = int(part.size());
            part = part.trimmed().remove(QLatin1Char('\\'));
            if (!part.isEmpty()) {
                // PDF writers may place letters one by one: "(H)Tj" and "(i)Tj" join to "Hi",
                // while a following "(there)Tj" gets a blank in front. Lengths are taken before
                // trimming, so a letter with one blank beside it still counts as single.
                if (part.size() < 2 && raw_length < 3 && last_length < 3)
                    line_text += part;
                else
                    line_text += QLatin1Char(' ') + part;
                last_length = raw_length;
            }
        }
    }
    return (result + line_text.trimmed()).left(6000);
}

QString pdf_text_of_file(const QString& path) {
    QFile f(path);
    if (!f.exists() || !f.open(QIODevice::ReadOnly)) return {};
    QStringList lines;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Latin1);
    while (!in.atEnd()) lines << in.readLine();
    return extract_simple_pdf_text(lines);
}

QString pdf_text_for_preview(const QString& path) { return pdf_text_of_file(path); }

void normalise_label_code_edit(QLineEdit* edit) {
    if (!edit) return;
    QString code = edit->text().toUpper().trimmed();
    if (check_scan_label_code(code, false)) edit->setText(code);
}

}  // namespace zeter::scanning
