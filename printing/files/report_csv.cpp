/*
 * Turns the sheets of a report into CSV files, one after another, and tells the user how it went.
 * write_report_csv settles the base name and calls write_sheet_csv for each sheet, which fills an
 * OutputFile line by line through csv_value and publishes it at the end. One lossy flag runs
 * through all these calls: it is set by a text that does not fit the code page and not cleared
 * again, so the closing message speaks for the whole run.
 */
#include "printing/files/report_csv.h"

#include "core/state/company_state.h"
#include "core/text/export_text.h"
#include "core/text/number_text.h"
#include "core/text/scaled_decimal.h"
#include "core/text/win1250.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "printing/export/spreadsheet_output.h"
#include "printing/files/output_file.h"
#include "printing/pdf/graphic_output.h"
#include "printing/sheets/grid_sheets.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zeter {

namespace {

// A text in double quotes, guarded when a spreadsheet would read it as a formula.
QByteArray quoted(const QString& text, bool* lossy) {
    // The formula guard comes before the outer quotes, so it looks at the first character of the
    // text itself. Inner quotes are doubled next: 5" cev becomes "5"" cev".
    QString t = formula_guarded(export_text(text));
    t.replace(QLatin1Char('"'), QLatin1String("\"\""));
    bool whole = true;
    QByteArray bytes = '"' + to_win1250(t, &whole) + '"';
    if (!whole && lossy) *lossy = true;
    return bytes;
}

}  // namespace

QByteArray csv_value(const QVariant& value, bool* lossy) {
    // A null gives nothing between the semicolons, while an empty text still goes through quoted()
    // and gets its quotes.
    if (!value.isValid() || value.isNull()) return {};
    // Taken before the switch, which has no case for a decimal and would send it to the quoted
    // texts.
    if (const ScaledDecimal* x = scaled_decimal_of(value)) return plain_scaled_text(*x).toLatin1();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short: return QByteArray::number(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return plain_float_text(value.toDouble()).toLatin1();
    case QMetaType::Bool: return value.toBool() ? "True" : "False";
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // A time of midnight counts as no time: 5 March 2024 00:00 gives 05.03.2024, 14:30 on that
        // day gives 05.03.2024 14:30:00.
        if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy")).toLatin1();
        return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1();
    }
    case QMetaType::QTime: return value.toTime().toString(QStringLiteral("hh:mm:ss")).toLatin1();
    default: return quoted(value.toString(), lossy);
    }
}

QString csv_sheet_file_name(const QString& path, int n, int count) {
    if (count <= 1) return path;
    const QFileInfo info(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // Two digits at least: sheet 2 of 3 turns list.csv into list-S02.csv, and sheet 100 gets
    // -S100.
    const QString number = QStringLiteral("-S%1").arg(n, 2, 10, QLatin1Char('0'));
    // A dot before the last slash belongs to a folder, so the number goes to the end of the name.
    if (dot < 0 || dot < slash) return path + number;
    return path.left(dot) + number + path.mid(dot);
}

bool write_sheet_csv(const GridSheet& sheet, const QString& path, QString* error, bool* lossy) {
    if (!sheet.mt) {
        if (error) *error = QStringLiteral("list nima podatkov");
        return false;
    }
    const SheetRowStore& table = *sheet.mt;
    std::vector<int> columns;
    // Field 0 is the running number. hidden may be shorter than the field list; a field past its
    // end counts as shown.
    for (int i = 1; i < static_cast<int>(table.fields().size()); ++i) {
        if (i < static_cast<int>(table.hidden.size()) && table.hidden[static_cast<size_t>(i)]) continue;
        columns.push_back(i);
    }
    // Declared before file, so on an early return file is closed first and the unpublished work
    // file is removed after it.
    OutputFile out(path);
    QFile file(out.work_path());
    if (!out.ok() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = out.ok() ? file.errorString() : out.error();
        return false;
    }
    QByteArray line;
    for (int c : columns) line += quoted(table.fields()[static_cast<size_t>(c)].name, lossy) + ';';
    line += "\r\n";
    file.write(line);
    SheetRowStore::Cursor cursor = table.cursor();
    db::Row row;
    while (cursor.next(row)) {
        line.clear();
        // A row shorter than the field list gives empty values, which keeps the later columns
        // under their headings.
        for (int c : columns)
            line +=
                (static_cast<size_t>(c) < row.size() ? csv_value(row[static_cast<size_t>(c)], lossy) : QByteArray()) +
                ';';
        line += "\r\n";
        file.write(line);
    }
    // next() also ends the loop when reading fails, so the error is asked for here; otherwise half
    // a table would replace the old file.
    if (!table.last_error().isEmpty()) {
        if (error) *error = table.last_error();
        return false;
    }
    // The buffer is flushed while a failure can still stop the publish.
    const bool written = file.flush() && file.error() == QFileDevice::NoError;
    file.close();
    if (!written) {
        if (error) *error = file.errorString();
        return false;
    }
    if (!out.publish()) {
        if (error) *error = out.error();
        return false;
    }
    return true;
}

bool write_report_csv(OTiskal& output) {
    if (output.sheets.empty()) {
        if (!output.silent)
            show_info(
                QStringLiteral("Pri tem izpisu, ki ste ga želeli izpisati, ni podatkov za izpis in prenos v Excel,\r\n"
                               "ali pa se podatkov ne da prenesti v Excel, ker izpis ni oblikovan po stolpcih."));
        return false;
    }
    const QString base = output_file_path(
        output.file_name, QString(), QStringLiteral(".csv"), output.keep_file_extension, current_company().exe_dir,
        [](const QString& folder) { return QFileInfo(folder).isDir(); }, new_temporary_file_part);

    TSplash splash;
    if (!output.quiet) splash.Init(QStringLiteral("Zapis podatkov v CSV datoteke..."));
    const int count = static_cast<int>(output.sheets.size());
    QStringList written;
    bool lossy = false;
    for (int i = 0; i < count; ++i) {
        QString name = csv_sheet_file_name(base, i + 1, count);
        if (!output.quiet) splash.SetText(QStringLiteral("Zapis podatkov: ") + name + QStringLiteral("..."));
        // The name is settled here; the error box and the list of written files take it from this
        // point.
        unique_output_name(name, written);
        QString error;
        // The first failure ends the run. Files of earlier sheets are already published and stay.
        if (!write_sheet_csv(*output.sheets[static_cast<size_t>(i)], name, &error, &lossy)) {
            splash.Done();
            show_error(
                QStringLiteral("Napaka pri zapisu datoteke \"%1\":\r\n%2").arg(QDir::toNativeSeparators(name), error));
            return false;
        }
        written << name;
    }
    splash.Done();

    // A character the code page lacks is said with the closing message, or alone.
    const QString note = lossy ? QStringLiteral("\r\n") + lossy_code_page_note() : QString();
    const QString rule(60, QLatin1Char('-'));
    // Several files are listed by name. A single file gets a message just for a silent mail run or
    // for a lossy text.
    if (count > 1 && !output.silent) {
        show_info(QStringLiteral("Zapis podatkov v CSV datoteke je zaključen.\r\nPodatki so zapisani v naslednjih "
                                 "datotekah:\r\n") +
                  rule + QStringLiteral("\r\n") + written.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + rule +
                  note);
    } else if (output.mail_file && output.silent) {
        show_info(QStringLiteral("Zapis podatkov v CSV datoteko je zaključen.\r\nPodatki so zapisani v datoteki \"") +
                  written.first() + QStringLiteral(" \".") + note);
    } else if (lossy && !output.silent) {
        show_warning(QStringLiteral("Datoteka \"%1\" je zapisana.").arg(written.join(QStringLiteral("\", \""))) + note);
    }
    // Reached after every sheet was written, so a failed run mails nothing.
    if (output.mail_file && !output.silent) {
        output.file_name = base;
        output.MailOutputFile();
    }
    return true;
}

}  // namespace zeter
