/*
 * Turns a spreadsheet format into its file name extension and finds the format again from a name.
 * Both directions, and the error text, go through the same switch, so they cannot disagree on the
 * spelling.
 */
#include "core/files/spreadsheet_format.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace zeter {

namespace {

// A format left out here is neither found by name nor offered in the error text, even when the
// switch knows it.
constexpr std::array kFormats = {SpreadsheetFormat::Xls, SpreadsheetFormat::Xlsx};

}  // namespace

QString spreadsheet_extension(SpreadsheetFormat format) {
    switch (format) {
    case SpreadsheetFormat::Xls: return QStringLiteral(".xls");
    case SpreadsheetFormat::Xlsx: return QStringLiteral(".xlsx");
    }
    return {};
}

std::optional<SpreadsheetFormat> spreadsheet_format_for(const QString& file_name) {
    // suffix() is what follows the last dot: "a.b.XLSX" gives ".XLSX" and finds Xlsx, while a name
    // without a dot gives just "." and matches nothing.
    const QString suffix = QLatin1Char('.') + QFileInfo(file_name).suffix();
    for (const SpreadsheetFormat format : kFormats)
        if (suffix.compare(spreadsheet_extension(format), Qt::CaseInsensitive) == 0) return format;
    return std::nullopt;
}

QString unknown_spreadsheet_extension_text(const QString& file_name) {
    QStringList extensions;
    for (const SpreadsheetFormat format : kFormats) extensions << spreadsheet_extension(format);
    return QStringLiteral("Datoteke %1 ne morem zapisati kot preglednico: ime mora imeti končnico %2.")
        .arg(QDir::toNativeSeparators(file_name), extensions.join(QStringLiteral(" ali ")));
}

}  // namespace zeter
