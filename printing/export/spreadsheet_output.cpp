/*
 * Writes a report's table entries into one XLS file, one XLSX file or both, then opens or mails
 * the result. write_spreadsheet settles each entry's format, the file name and the mail choice,
 * and calls write_spreadsheet_file once per format in use. That function plans the worksheets from
 * the entries of its format and writes each entry as lines above, headings, records, sums and
 * lines below. The Format field on each entry links the two stages, so it must be final before
 * planning. The rule for entries sharing a worksheet is applied in two places, which have to
 * agree.
 */
#include "printing/export/spreadsheet_output.h"

#include "core/files/temp_files.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/saved_file.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/mail_compose.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "printing/report/output_part.h"
#include "printing/sheets/grid_sheets.h"
#include "printing/sheets/sheet_writer.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <memory>
#include <optional>

namespace zeter {

namespace {

// An XLS worksheet has 65536 rows, so this limit leaves 36 for headings, sums and the lines around
// the table.
constexpr int kXlsMaxRecords = 65500;
constexpr int kXlsMaxFields = 256;

// The first setting tells whether the open-or-mail question is offered (1) or not (0). The second
// remembers the last answer, 1 for mail.
const QString kMailSetting = QStringLiteral("XLS_IZPIS_MAIL");
const QString kMailChoiceSetting = QStringLiteral("XLS_IZPIS_MAIL_ODPRI");

// The extension a new file of the format gets (XLS files as the suite has always named them).
QString output_extension(SpreadsheetFormat format) {
    return format == SpreadsheetFormat::Xls ? QStringLiteral(".XLS") : spreadsheet_extension(format);
}

// Judges one entry by itself: 65500 records still fit XLS, 65501 do not. An entry without a row
// store asks for nothing.
bool needs_xlsx(const GridSheet& sheet) {
    if (!sheet.mt) return false;
    return sheet.mt->record_count() > kXlsMaxRecords || static_cast<int>(sheet.mt->fields().size()) > kXlsMaxFields;
}

// Rows an entry takes on its worksheet at most: the rows above, two heading rows, the
// records, the sum row and the rows below.
int sheet_rows(const GridSheet& sheet, bool sum_row) {
    // The first string of BufSpodaj is not written, hence the - 1. Three lines above, 100 records,
    // a sum row and four strings below give 3 + 2 + 100 + 1 + 3 = 109. The caller must have
    // checked that mt is set.
    return static_cast<int>(sheet.BufVrh.size()) + 2 + sheet.mt->record_count() + (sum_row ? 1 : 0) +
           std::max(0, static_cast<int>(sheet.BufSpodaj.size()) - 1);
}

// Entries that continue one XLS worksheet are too long for XLS together as one entry is
// alone: the whole worksheet then goes to XLSX. Dropping one worksheet can join its
// neighbours, so the grouping is repeated until nothing moves.
void mark_long_continued_sheets(OTiskal& output) {
    constexpr int kXlsMaxRows = 65536;
    // Each pass that moves something turns XLS entries into XLSX and none back, so the loop ends.
    // For example, numbers 3, 4, 1, 2 form the worksheets (3), (4, 1) and (2); if the middle one
    // goes to XLSX, the next pass finds 2 right after 3 and joins them.
    for (bool moved = true; moved;) {
        moved = false;
        std::vector<std::vector<GridSheet*>> groups;
        int previous_number = 0;
        for (const auto& entry : output.sheets) {
            GridSheet& sheet = *entry;
            if (sheet.Format != SpreadsheetFormat::Xls || !sheet.mt) continue;
            // An entry continues the worksheet when its number is not zero and not above the
            // previous one: 1, 1, 2 gives two groups. plan_worksheets uses the same test, and a
            // change to one must be made in the other.
            if (sheet.XlsxSheetNum != 0 && !groups.empty() && previous_number >= sheet.XlsxSheetNum)
                groups.back().push_back(&sheet);
            else
                groups.push_back({&sheet});
            previous_number = sheet.XlsxSheetNum;
        }
        for (const auto& group : groups) {
            // An entry alone on its worksheet has already been judged by needs_xlsx.
            if (group.size() < 2) continue;
            // Starts with the three empty rows that write_worksheet leaves between two entries.
            qint64 records = 0, rows = 3 * static_cast<qint64>(group.size() - 1);
            for (const GridSheet* sheet : group) {
                records += sheet->mt->record_count();
                rows += sheet_rows(*sheet, output.sheet_sum_row);
            }
            if (records <= kXlsMaxRecords && rows <= kXlsMaxRows) continue;
            for (GridSheet* sheet : group) sheet->Format = SpreadsheetFormat::Xlsx;
            moved = true;
        }
    }
}

// The choice of step 3: 0 every sheet to XLSX, 1 the small ones to XLS; nullopt: cancelled.
std::optional<int> ask_split(int xlsx_count, int xls_count) {
    // Cancelling has to be confirmed. When it is not, the loop asks again with a new dialog.
    for (;;) {
        auto dialog = create_param_dialog(QStringLiteral("Zapis podatkov v Xls(X) datoteke"));
        // Without a dialog the answer is XLSX for the whole output, which needs no split.
        if (!dialog) return 0;
        dialog->add_label(
            QStringLiteral("Izpis v XLS datoteko vsebuje več delovnih listov od katerih nekateri vsebujejo več"));
        dialog->add_label(
            QStringLiteral("kot 65500 vrstic (ali več kot 256 stolpcev) in jih ne morem zapisati v XLS formatu,"));
        dialog->add_label(QStringLiteral("lahko pa jih zapišem v XlsX formatu (ločene XlsX datoteke)."));
        dialog->add_label(QStringLiteral(" "));
        dialog->add_label(QStringLiteral("Štev. listov z več kot 65500 vrstic (ali 256 stolpcev): %1").arg(xlsx_count));
        dialog->add_label(QStringLiteral("Število delovnih listov z manj kot 65500 vrsticami: %1").arg(xls_count));
        dialog->add_label(QStringLiteral(" "));
        int choice = 0;
        dialog->add_radiogroup(
            QStringLiteral("Izbira načina zapisa delovnih listov"),
            {QStringLiteral("Vse delovne liste zapišem v XlsX formatu (ločene XlsX datoteke)"),
             QStringLiteral("Liste z manj kot 65500 vrstic zapišem v XLS datoteko, ostale pa v ločene XlsX datoteke")},
            choice, 0);
        if (dialog->ShowModal() != kModalCancel) return choice;
        if (ask_confirmation(
                QStringLiteral("V primeru prekinitve izpisa se podatki ne bodo zapisali v Xls(X) datoteke.\r\n\r\n"
                               "Ali zares želiš prekiniti izpis podatkov v Xls(X) datoteke?")))
            return std::nullopt;
    }
}

// Replaces the last extension or adds one where there is none: "report" and "report.dat" both
// become "report.XLS". The folder is kept as the text gives it.
QString prepared_name_with_extension(const QString& file_name, const QString& extension) {
    const QFileInfo info(file_name);
    const QString folder = file_name.left(file_name.size() - info.fileName().size());
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return folder + base + extension;
}

// Steps 7 and 8: the extension of one of the two files.
QString file_for(const OTiskal& output, const QString& prepared, const QString& extension) {
    // A "tmp" suffix is replaced even when keep_file_extension is set. Any other suffix is then
    // kept, so both formats can arrive at the same name; unique_output_name separates them through
    // its keep list.
    const QString suffix = QFileInfo(prepared).suffix();
    if (suffix.compare(QLatin1String("tmp"), Qt::CaseInsensitive) == 0 || !output.keep_file_extension)
        return prepared_name_with_extension(prepared, extension);
    return prepared;
}

// Step 4: the folder when it exists, the name when it is valid.
QString prepare_file_name(const QString& given) {
    const QString trimmed = given.trimmed();
    const QFileInfo info(trimmed);
    QString folder;
    const QString folder_part = trimmed.left(trimmed.size() - info.fileName().size());
    // A folder that does not exist is dropped here without a message, and the fallback below takes
    // its place.
    if (!folder_part.isEmpty() && QFileInfo(folder_part).isDir()) folder = QDir(folder_part).absolutePath();
    QString name = info.fileName();
    if (!is_valid_file_name(name, false)) name.clear();
    if (name.isEmpty()) {
        // Only the name part is borrowed, so a file at the temporary path itself is removed.
        const QString temp = temp_file_name();
        name = QFileInfo(temp).fileName();
        QFile::remove(temp);
    }
    if (folder.isEmpty()) {
        // The fallback is the company's exe_dir, then the current folder.
        folder = current_company().exe_dir;
        if (folder.isEmpty()) folder = QDir::currentPath();
    }
    return QDir(folder).filePath(name);
}

// Recipient, text, partner, shop and the direct flag come from the owner report. Without one the
// form gets just the subject and the attachments.
void mail_file(const OTiskal& output, const QString& file) {
    SendEmailRequest request;
    request.subject = output.title;
    request.attachments = QStringList{file} + output.extra_attachments;
    if (output.owner_report) {
        const PFormFields& f = output.owner_report->fields();
        request.recipient = f.mail_address;
        request.text = f.mail_text;
        request.partner = f.mail_partner;
        request.shop = f.mail_shop;
        request.direct = f.mail_send_at_once;
    }
    show_send_email_form(request);
}

CellStyle number_style(QString format, bool bold = false) {
    CellStyle s;
    s.number_format = std::move(format);
    s.bold = bold;
    return s;
}

// The opening is 12 characters and the ending 2. Asking for 14 keeps them from sharing a quote:
// =HYPERLINK(") has 13 characters and would otherwise pass both tests.
bool is_hyperlink_text(const QString& text) {
    return text.startsWith(QLatin1String("=HYPERLINK(\"")) && text.endsWith(QLatin1String("\")")) && text.size() >= 14;
}

// One worksheet: the entries it holds, in order.
struct Worksheet {
    QString name;
    // Indexes into the output's list of sheets, in writing order.
    std::vector<int> entries;
};

}  // namespace

// Reads the condition as a flat list of triples: field with an optional type letter, operator,
// value. "AMOUNT:R", ">", "100" tests one field as a real number. One or two strings left over at
// the end are ignored.
CellColouring::CellColouring(const QStringList& condition, const SheetRowStore& store) {
    for (int i = 0; i + 2 < condition.size(); i += 3) {
        Test t;
        const QString field = condition[i].trimmed();
        const int colon = field.lastIndexOf(QLatin1Char(':'));
        const QString name = colon >= 0 ? field.left(colon) : field;
        t.type = colon >= 0 && colon + 1 < field.size() ? field[colon + 1].toUpper() : QChar(u'C');
        t.field = store.field_index(name.trimmed());
        t.op = condition[i + 1].trimmed();
        t.value = condition[i + 2];
        // One unknown field voids the whole condition. Keeping the other tests would paint cells
        // on only part of what was asked.
        if (t.field < 0) {
            tests_.clear();
            target_field_ = -1;
            return;
        }
        tests_.push_back(t);
        // Overwritten by each triple, so the cell painted is that of the last field tested.
        target_field_ = t.field;
    }
}

// The tests are joined by "and": the first one that fails settles the answer. The row must be in
// the store's field order, because t.field indexes it directly.
bool CellColouring::holds(const std::vector<QVariant>& row) const {
    if (!valid()) return false;
    for (const Test& t : tests_) {
        const QVariant& v = row[static_cast<std::size_t>(t.field)];
        // Becomes -1, 0 or 1 for less, equal or greater; the operator is then checked against
        // that.
        int order = 0;
        if (t.type == u'I') {
            bool ok = false;
            qint64 want = t.value.trimmed().toLongLong(&ok);
            // A comparison value that is not a whole number counts as 0.
            if (!ok) want = 0;
            const qint64 have = v.toLongLong();
            order = have < want ? -1 : have > want ? 1 : 0;
        } else if (t.type == u'R') {
            bool ok = false;
            // A decimal comma is accepted: "12,50" is compared as 12.5.
            double want = QString(t.value).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
            if (!ok) want = 0;
            const double have = v.toDouble();
            order = have < want ? -1 : have > want ? 1 : 0;
        } else {
            const bool same = v.toString() == t.value;
            // Text knows only equal and different. The 2 is just a non-zero order, and for an
            // ordering operator the condition does not hold.
            if (t.op == QLatin1String("="))
                order = same ? 0 : 2;
            else if (t.op == QLatin1String("<>"))
                order = same ? 0 : 1;
            else
                return false;
        }
        // Stays false for an operator not listed here, so the condition then fails.
        bool holds = false;
        if (t.op == QLatin1String("="))
            holds = order == 0;
        else if (t.op == QLatin1String("<>"))
            holds = order != 0;
        else if (t.op == QLatin1String(">"))
            holds = order == 1;
        else if (t.op == QLatin1String("<"))
            holds = order == -1;
        else if (t.op == QLatin1String("<="))
            holds = order <= 0;
        else if (t.op == QLatin1String(">="))
            holds = order >= 0;
        if (!holds) return false;
    }
    return !tests_.empty();
}

// Tries the name itself, then "(1)" to "(20)" before the extension: "report.xls" becomes
// "report(1).xls". When none of these is free, file_name stays as it was.
void unique_output_name(QString& file_name, const QStringList& keep) {
    // An existing file is not deleted here: the writer replaces it once the new file is
    // complete. One that cannot be replaced (read-only, a folder) counts as in use.
    auto free_name = [&](const QString& name) {
        // Files already written in this run must not be replaced by the next format's file.
        if (keep.contains(name)) return false;
        const QFileInfo info(name);
        // exists() follows a link and is false for one whose target is gone, so links are tested
        // separately. A link does not count as free.
        if (!info.exists() && !info.isSymLink()) return true;
        return info.isFile() && !info.isSymLink() && info.isWritable();
    };
    if (free_name(file_name)) return;
    const QFileInfo info(file_name);
    const QString folder = file_name.left(file_name.size() - info.fileName().size());
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    const QString extension = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1; n <= 20; ++n) {
        const QString candidate = folder + base + QLatin1Char('(') + QString::number(n) + QLatin1Char(')') + extension;
        if (free_name(candidate)) {
            file_name = candidate;
            return;
        }
    }
}

QString sheet_name_for(const OTiskal& output, int entry, const QString& title) {
    QString name = title.trimmed();
    // The number is the entry's place in the whole output, counted from 1 with two digits: entry 2
    // titled "Promet" becomes "03-Promet". A single entry gets no number.
    if (output.sheets.size() >= 2 && entry >= 0 && entry < static_cast<int>(output.sheets.size()) &&
        output.sheets[static_cast<std::size_t>(entry)]->AddSheetNum)
        name = QStringLiteral("%1-").arg(entry + 1, 2, 10, QLatin1Char('0')) + name;
    name.remove(QLatin1Char(':'));
    name.replace(QLatin1Char('['), QLatin1Char('('));
    name.replace(QLatin1Char(']'), QLatin1Char(')'));
    name.remove(QLatin1Char('\\'));
    name.remove(QLatin1Char('?'));
    name.remove(QLatin1Char('/'));
    // "*" is refused by both formats as well.
    name.remove(QLatin1Char('*'));
    // The cut to Excel's 31 characters comes last, so the number in front counts towards it.
    // Trimming again removes a space left at the cut.
    return name.left(31).trimmed();
}

namespace {

// Worksheets in their final order: entries continuing the last one join it; two of the
// same title: the later one gets "(2)", "(3)" ...
std::vector<Worksheet> plan_worksheets(const OTiskal& output, SpreadsheetFormat format) {
    std::vector<Worksheet> worksheets;
    int previous_number = 0;
    bool have_previous = false;
    for (int i = 0; i < static_cast<int>(output.sheets.size()); ++i) {
        const GridSheet& sheet = *output.sheets[static_cast<std::size_t>(i)];
        if (sheet.Format != format || !sheet.mt) continue;
        // Must match the grouping in mark_long_continued_sheets, or a worksheet measured there
        // would not be the one written here. Entries of the other format are skipped and leave
        // previous_number alone.
        const bool continues =
            sheet.XlsxSheetNum != 0 && !worksheets.empty() && have_previous && previous_number >= sheet.XlsxSheetNum;
        if (continues) {
            worksheets.back().entries.push_back(i);
        } else {
            QString name = sheet_name_for(output, i, sheet.SheetName);
            // A title with nothing left after cleaning is replaced by the entry's number: entry 2
            // becomes "S03".
            if (name.isEmpty()) name = QStringLiteral("S%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            worksheets.push_back({name, {i}});
        }
        previous_number = sheet.XlsxSheetNum;
        have_previous = true;
    }
    for (std::size_t i = 0; i < worksheets.size(); ++i)
        for (int n = 2;; ++n) {
            bool taken = false;
            // Compared without regard to case, as Excel does: "Promet" and "PROMET" cannot stand
            // in one workbook.
            for (std::size_t k = 0; k < i; ++k)
                taken = taken || worksheets[k].name.compare(worksheets[i].name, Qt::CaseInsensitive) == 0;
            if (!taken) break;
            const QString suffix = QStringLiteral("(%1)").arg(n);
            // The name is shortened to make room: "(2)" takes 3 characters, so at most 28 of the
            // title stay.
            worksheets[i].name = worksheets[i].name.left(31 - suffix.size()) + suffix;
        }
    // Done after naming, so the names follow the order of the entries and not the final order of
    // the worksheets.
    if (output.sheet_last_first) move_last_sheet_first(worksheets);
    return worksheets;
}

// The report's own number formats of amounts and integers (empty: the defaults).
struct NumberFormats {
    QString amount;
    QString integer;
};

NumberFormats number_formats(const OTiskal& output) {
    if (!output.owner_report) return {};
    return {output.owner_report->fields().sheet_amount_format, output.owner_report->fields().sheet_integer_format};
}

// Field n of the store goes to worksheet column n - 1, and field 0 has no column. The functions
// below skip a column that fails this test, since its index would reach outside the store's lists.
bool valid_column(const TMtxPolja& p, const SheetRowStore& store) {
    return p.MtPoljeIdx > 0 && p.MtPoljeIdx < static_cast<int>(store.fields().size());
}

// The labels can be fewer than the fields; the field's own name then stands in. Expects an index
// that passed valid_column.
QString column_label(const SheetRowStore& store, int field) {
    return field < store.labels.size() ? store.labels[field] : store.fields()[static_cast<std::size_t>(field)].name;
}

const CellStyle kBold{.bold = true};

// The lines above the table, the first of them bold; returns the next row.
int write_lines_above(SheetWriter& writer, const GridSheet& sheet, int row) {
    if (sheet.BufVrh.isEmpty()) return row;
    // An empty first line takes no row, while the later lines take one each even when empty.
    if (!sheet.BufVrh.first().isEmpty()) writer.write_text(row++, 0, sheet.BufVrh.first(), kBold);
    for (int i = 1; i < sheet.BufVrh.size(); ++i) writer.write_text(row++, 0, sheet.BufVrh[i]);
    return row;
}

// Columns are hidden rather than left out, so field n stays in column n - 1. XlsVisible shows a
// column that the store marks as hidden.
void hide_columns(SheetWriter& writer, const GridSheet& sheet) {
    const SheetRowStore& store = *sheet.mt;
    for (const TMtxPolja& p : sheet.Polja) {
        if (!valid_column(p, store)) continue;
        const bool hidden = p.MtPoljeIdx < static_cast<int>(store.hidden.size()) &&
                            store.hidden[static_cast<std::size_t>(p.MtPoljeIdx)];
        if (hidden && !p.XlsVisible) writer.set_column_hidden(p.MtPoljeIdx - 1, true);
    }
}

// The headings: the upper row when a column has two, then the labels (a taller row when
// one breaks its line), with the columns' widths; returns the next row.
int write_headings(SheetWriter& writer, const GridSheet& sheet, int row) {
    const SheetRowStore& store = *sheet.mt;
    bool two_headings = false;
    // One column with both captions is enough to give the whole table an upper heading row.
    for (const TMtxPolja& p : sheet.Polja) two_headings = two_headings || (!p.Napis1.isEmpty() && !p.Napis2.isEmpty());
    if (two_headings) {
        for (const TMtxPolja& p : sheet.Polja)
            if (valid_column(p, store)) writer.write_text(row, p.MtPoljeIdx - 1, p.Napis1, kBold);
        ++row;
    }
    bool wrapped = false;
    for (const TMtxPolja& p : sheet.Polja)
        wrapped = wrapped || (valid_column(p, store) && column_label(store, p.MtPoljeIdx).contains(QLatin1Char('\n')));
    if (wrapped) writer.set_row_height(row, 40);
    for (const TMtxPolja& p : sheet.Polja) {
        if (!valid_column(p, store)) continue;
        const QString label = column_label(store, p.MtPoljeIdx);
        CellStyle style = kBold;
        style.wrap = label.contains(QLatin1Char('\n'));
        writer.write_text(row, p.MtPoljeIdx - 1, label, style);
        // The store's width comes first, then the column's Len. Zero or less sets no width.
        const int width = p.MtPoljeIdx < static_cast<int>(store.display_widths.size())
                              ? store.display_widths[static_cast<std::size_t>(p.MtPoljeIdx)]
                              : p.Len;
        if (width > 0) writer.set_column_width(p.MtPoljeIdx - 1, width);
    }
    return row + 1;
}

// The cell style of each column, by its field's type.
std::vector<CellStyle> column_styles(const GridSheet& sheet, const NumberFormats& formats) {
    const SheetRowStore& store = *sheet.mt;
    // One style per entry of Polja. A column that is skipped keeps a plain one, so styles[c] still
    // belongs to Polja[c].
    std::vector<CellStyle> styles(sheet.Polja.size());
    for (std::size_t c = 0; c < sheet.Polja.size(); ++c) {
        const TMtxPolja& p = sheet.Polja[c];
        if (!valid_column(p, store)) continue;
        const db::FieldType type = store.fields()[static_cast<std::size_t>(p.MtPoljeIdx)].type;
        if (db::is_integer_type(type))
            styles[c] = number_style(formats.integer.isEmpty() ? QStringLiteral("#,##0") : formats.integer);
        else if (db::is_float_type(type))
            styles[c] =
                number_style(!formats.amount.isEmpty() ? formats.amount
                             : p.Decimalk < 1          ? QStringLiteral("#,##0")
                                              : QStringLiteral("#,##0.") + QString(p.Decimalk, QLatin1Char('0')));
        else if (type == db::FieldType::Date)
            styles[c] = number_style(QStringLiteral("dd.mm.yyyy"));
        else if (type == db::FieldType::Time)
            styles[c] = number_style(QStringLiteral("hh:mm:ss"));
        else if (type == db::FieldType::Timestamp)
            styles[c] = number_style(QStringLiteral("dd.mm.yyyy hh:mm:ss"));
    }
    return styles;
}

std::vector<CellColouring> cell_colourings(const GridSheet& sheet) {
    std::vector<CellColouring> colourings;
    for (const QStringList& condition : sheet.PogojBarvanjeExcelCelice) {
        CellColouring colouring(condition, *sheet.mt);
        if (colouring.valid()) colourings.push_back(std::move(colouring));
    }
    return colourings;
}

// One value in the form of its field's type; a real number is added to the column's sum.
void write_value(SheetWriter& writer, int row, int col, const QVariant& v, db::FieldType type, const CellStyle& style,
                 double& sum) {
    if (!v.isValid() || v.isNull()) {
        // A null has no value to write, but a painted cell still needs a blank cell to carry its
        // colour.
        if (style.fill) writer.write_blank(row, col, style);
        return;
    }
    if (db::is_text_type(type) || type == db::FieldType::TextBlob) {
        const QString text = v.toString();
        if (is_hyperlink_text(text)) {
            // Takes what stands between the 12 opening and the 2 closing characters:
            // =HYPERLINK("a.pdf") has 19, so mid(12, 5) gives a.pdf, used as both address and
            // shown text.
            const QString target = text.mid(12, text.size() - 14);
            writer.write_hyperlink(row, col, target, target, style);
        } else {
            writer.write_text(row, col, text, style);
        }
    } else if (db::is_integer_type(type) || db::is_float_type(type)) {
        const double number = v.toDouble();
        // Integers are not summed, because write_sums puts a total only under real columns.
        if (db::is_float_type(type)) sum += number;
        writer.write_number(row, col, number, style);
    } else if (type == db::FieldType::Date) {
        writer.write_date(row, col, v.toDate(), style);
    } else if (type == db::FieldType::Time) {
        // The fraction of a day: 18:00 is 64800000 ms, which gives 0.75.
        writer.write_number(row, col, v.toTime().msecsSinceStartOfDay() / 86400000.0, style);
    } else if (type == db::FieldType::Timestamp) {
        writer.write_datetime(row, col, v.toDateTime(), style);
    } else if (type == db::FieldType::Boolean) {
        writer.write_text(row, col, v.toBool() ? QStringLiteral("True") : QStringLiteral("False"), style);
    } else if (type != db::FieldType::Blob) {
        writer.write_text(row, col, v.toString(), style);
    }
}

// The records, their cells painted red where a colouring holds; returns the next row.
int write_records(SheetWriter& writer, const GridSheet& sheet, const std::vector<CellStyle>& styles,
                  std::vector<double>& sums, int row) {
    const SheetRowStore& store = *sheet.mt;
    const auto& fields = store.fields();
    const std::vector<CellColouring> colourings = cell_colourings(sheet);
    auto cursor = store.cursor();
    db::Row values;
    // Indexed by store field, as target_field() is, and not by the position in Polja.
    std::vector<bool> painted(fields.size(), false);
    // The writer is asked first, so no record is read once writing has failed. A read error is
    // left for write_entry to find in the store.
    while (writer.ok() && cursor.next(values)) {
        // Cleared for each record; otherwise one match would colour the column in all the rows
        // below.
        std::fill(painted.begin(), painted.end(), false);
        for (const CellColouring& colouring : colourings)
            if (colouring.holds(values)) painted[static_cast<std::size_t>(colouring.target_field())] = true;
        for (std::size_t c = 0; c < sheet.Polja.size(); ++c) {
            const TMtxPolja& p = sheet.Polja[c];
            if (!valid_column(p, store)) continue;
            const auto field = static_cast<std::size_t>(p.MtPoljeIdx);
            if (!painted[field]) {
                write_value(writer, row, p.MtPoljeIdx - 1, values[field], fields[field].type, styles[c], sums[c]);
                continue;
            }
            // A copy, because styles[c] is shared by the whole column and must stay without a
            // fill.
            CellStyle style = styles[c];
            style.fill = qRgb(255, 0, 0);
            write_value(writer, row, p.MtPoljeIdx - 1, values[field], fields[field].type, style, sums[c]);
        }
        ++row;
    }
    return row;
}

// The sum row of the real columns over the records' rows; returns the next row.
int write_sums(SheetWriter& writer, const GridSheet& sheet, const std::vector<CellStyle>& styles,
               const std::vector<double>& sums, int first_data_row, int row) {
    const SheetRowStore& store = *sheet.mt;
    const int last_data_row = row - 1;
    for (std::size_t c = 0; c < sheet.Polja.size(); ++c) {
        const TMtxPolja& p = sheet.Polja[c];
        if (!valid_column(p, store) || !db::is_float_type(store.fields()[static_cast<std::size_t>(p.MtPoljeIdx)].type))
            continue;
        CellStyle style = styles[c];
        style.bold = true;
        const int col = p.MtPoljeIdx - 1;
        // Without records the range would end before it begins: with first_data_row 5, row is
        // still 5 and last_data_row is 4. A plain 0 is written instead.
        if (last_data_row >= first_data_row)
            writer.write_sum(row, col, first_data_row, col, last_data_row, col, sums[c], style);
        else
            writer.write_number(row, col, 0, style);
    }
    return row + 1;
}

// One entry of a worksheet from `row`: the lines above, headings, records, sums and the
// lines below. False with the reason when its rows cannot be read.
bool write_entry(SheetWriter& writer, const OTiskal& output, const GridSheet& sheet, const QString& sheet_name,
                 const NumberFormats& formats, int& row, QString* error) {
    const SheetRowStore& store = *sheet.mt;
    row = write_lines_above(writer, sheet, row);
    hide_columns(writer, sheet);
    row = write_headings(writer, sheet, row);
    const std::vector<CellStyle> styles = column_styles(sheet, formats);
    std::vector<double> sums(sheet.Polja.size(), 0.0);
    // Taken after the headings, so the sum range covers records only.
    const int first_data_row = row;
    row = write_records(writer, sheet, styles, sums, row);
    // Checked before the sum row, so a total over half-read records is not written.
    if (!store.last_error().isEmpty()) {
        if (error)
            *error = QStringLiteral("Napaka pri branju podatkov lista %1: %2").arg(sheet_name, store.last_error());
        return false;
    }
    if (output.sheet_sum_row) row = write_sums(writer, sheet, styles, sums, first_data_row, row);
    // Starts at 1: the first string of BufSpodaj is not written, and sheet_rows counts on that.
    for (int i = 1; i < sheet.BufSpodaj.size(); ++i) writer.write_text(row++, 0, sheet.BufSpodaj[i]);
    return true;
}

// A worksheet with its entries, three rows apart.
bool write_worksheet(SheetWriter& writer, const OTiskal& output, const Worksheet& ws, const NumberFormats& formats,
                     QString* error) {
    writer.add_sheet(ws.name);
    if (output.sheet_freeze_rows) writer.freeze_rows(1);
    int row = 0;
    for (std::size_t e = 0; e < ws.entries.size() && writer.ok(); ++e) {
        // mark_long_continued_sheets counts the same three rows, so the two numbers must change
        // together.
        if (e > 0) row += 3;
        const GridSheet& sheet = *output.sheets[static_cast<std::size_t>(ws.entries[e])];
        if (!write_entry(writer, output, sheet, ws.name, formats, row, error)) return false;
    }
    if (output.sheet_best_fit) writer.best_fit_columns();
    return true;
}

}  // namespace

// Plans, writes and closes one file. A read error returns before close(), the step that completes
// the workbook, with the reason in error if the caller passed one.
bool write_spreadsheet_file(OTiskal& output, SpreadsheetFormat format, const QString& file_name, QString* error) {
    const std::vector<Worksheet> worksheets = plan_worksheets(output, format);
    const NumberFormats formats = number_formats(output);
    auto writer = create_sheet_writer(format, file_name);
    for (const Worksheet& ws : worksheets)
        if (!write_worksheet(*writer, output, ws, formats, error)) return false;
    if (!writer->close()) {
        if (error)
            *error = QStringLiteral("Napaka pri zapisu datoteke %1:\r\n%2")
                         .arg(QDir::toNativeSeparators(file_name), writer->last_error());
        return false;
    }
    return true;
}

// Runs the whole output and returns true only when each needed file was written. It changes output
// along the way: the Format of the entries, sheet_format, mail_file and file_name can differ
// afterwards. With silent set, the open-or-mail question, the closing message and the mail form
// are skipped.
bool write_spreadsheet(OTiskal& output) {
    // 1. Nothing to write.
    if (output.sheets.empty()) {
        if (!output.silent)
            show_info(
                QStringLiteral("Pri tem izpisu, ki ste ga želeli izpisati, ni podatkov za izpis in prenos v Excel,\r\n"
                               "ali pa se podatkov ne da prenesti v Excel, ker izpis ni oblikovan po stolpcih."));
        return false;
    }
    // 2. The format of each sheet.
    int xls_count = 0, xlsx_count = 0;
    const bool asked_xlsx = output.sheet_format == SpreadsheetFormat::Xlsx;
    for (const auto& sheet : output.sheets)
        sheet->Format = asked_xlsx || needs_xlsx(*sheet) ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
    // Runs after each entry has been judged alone, as it regroups only those still marked XLS. The
    // counts are taken after it for the same reason.
    if (!asked_xlsx) mark_long_continued_sheets(output);
    for (const auto& sheet : output.sheets) ++(sheet->Format == SpreadsheetFormat::Xlsx ? xlsx_count : xls_count);
    // 3. Some sheets cannot go to XLS.
    if (!asked_xlsx && xlsx_count > 0) {
        output.sheet_format = SpreadsheetFormat::Xlsx;
        if (xls_count == 0) {
            if (xlsx_count == 1)
                show_warning(QStringLiteral(
                    "POZOR!\r\n\r\nV izpisu je več kot 65500 vrstic (ali več kot 256 stolpcev) in jih v XLS formatu\r\n"
                    "ne morem zapisati. Podatke bom zaradi tega zapisal v XlsX formatu (XlsX datoteka)."));
            else
                show_warning(QStringLiteral(
                    "POZOR!\r\n\r\nV izpisu je več listov z več kot 65500 vrsticami (ali več kot 256 stolpci)\r\n"
                    "in jih ne morem zapisati v XLS formatu. Podatke delovnih listov bom zaradi\r\n"
                    "tega zapisal v XlsX formatu (ločene XlsX datoteke)."));
        } else {
            const std::optional<int> choice = ask_split(xlsx_count, xls_count);
            if (!choice) return false;
            if (*choice == 0) {
                for (const auto& sheet : output.sheets) sheet->Format = SpreadsheetFormat::Xlsx;
                // The counts decide below which files are written, so they must follow the changed
                // formats.
                xlsx_count += xls_count;
                xls_count = 0;
            }
        }
    }
    // 4. The file name.
    const QString prepared = prepare_file_name(output.file_name);
    // 6. Open or mail.
    bool chose_mail = false;
    if (!output.silent && read_setting(QString(), kMailSetting, 1).toInt() == 1) {
        auto dialog = create_param_dialog(QStringLiteral("Izvoz v Excel"));
        if (dialog) {
            // Any stored value but 1 counts as opening the file. The last answer is both the
            // starting value and the default of the group.
            int choice = read_setting(QString(), kMailChoiceSetting, 0).toInt() == 1 ? 1 : 0;
            bool stop_offering = false;
            dialog->add_radiogroup(
                QStringLiteral("Excelovo datoteko"),
                {QStringLiteral("Izvoz v Excel"), QStringLiteral("Excel datoteko pošlji po e-pošti")}, choice, choice);
            dialog->add_checkbox(QStringLiteral("Ne ponujaj več te izbire (ponovni vklop je možen v meniju 8.3)"),
                                 stop_offering, false);
            // Leaves before a setting is stored or a file is written.
            if (dialog->ShowModal() == kModalCancel) return false;
            write_setting(QString(), kMailChoiceSetting, choice == 1 ? 1 : 0);
            if (stop_offering) write_setting(QString(), kMailSetting, 0);
            if (choice == 1) {
                output.mail_file = true;
                // Tells the user's choice from a mail_file set by the caller; only the latter gets
                // the closing message.
                chose_mail = true;
            }
        }
    }
    // 5. Progress.
    std::unique_ptr<TSplash> splash;
    // The progress window depends on quiet alone, not on silent.
    if (!output.quiet) {
        splash = std::make_unique<TSplash>();
        splash->Init(QStringLiteral("Zapis podatkov v Xls(X) datoteke..."));
    }
    // 7, 8. The two files.
    QStringList written;
    QString failure;
    bool complete = true;
    // One file per format in use, XLS first. The order matters at the end, where the last file
    // written is the one mailed.
    for (const SpreadsheetFormat format : {SpreadsheetFormat::Xls, SpreadsheetFormat::Xlsx}) {
        if ((format == SpreadsheetFormat::Xls ? xls_count : xlsx_count) == 0) continue;
        QString name = file_for(output, prepared, output_extension(format));
        if (splash)
            splash->SetText(QStringLiteral("Zapis podatkov: ") + QDir::toNativeSeparators(name) +
                            QStringLiteral("..."));
        // Passing the files written so far keeps the XLSX file from taking the name of the XLS
        // one.
        unique_output_name(name, written);
        QString error;
        if (!write_spreadsheet_file(output, format, name, &error)) {
            failure = error;
            // A file finished earlier stays in written and is still opened or mailed, but the
            // result becomes false.
            complete = false;
            break;
        }
        written << name;
    }
    // 9. Done.
    splash.reset();
    if (!failure.isEmpty()) show_error(failure);
    if (!output.mail_file)
        for (const QString& f : written) open_saved_file(f);
    if (!written.isEmpty() && !output.silent && output.mail_file && !chose_mail) {
        const QString rule(60, QLatin1Char('-'));
        QStringList shown;
        for (const QString& f : written) shown << QDir::toNativeSeparators(f);
        show_info(
            QStringLiteral(
                "Zapis podatkov v Xls(X) datoteke je zaključen.\r\nPodatki so zapisani v naslednjih datotekah:\r\n") +
            rule + QStringLiteral("\r\n") + shown.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + rule);
    }
    // 10. Mail.
    if (!written.isEmpty() && output.mail_file && !output.silent) {
        // With both formats written this is the XLSX file. The caller can read its final name from
        // file_name, with the extension and any number added.
        output.file_name = written.last();
        mail_file(output, written.last());
    }
    return complete && !written.isEmpty();
}

}  // namespace zeter
