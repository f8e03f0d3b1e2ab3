#include "printing/export/spreadsheet_output.h"

#include "core/files/temp_files.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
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

constexpr int kXlsMaxRecords = 65500;
constexpr int kXlsMaxFields = 256;

const QString kMailSetting = QStringLiteral("XLS_IZPIS_MAIL");
const QString kMailChoiceSetting = QStringLiteral("XLS_IZPIS_MAIL_ODPRI");

bool needs_xlsx(const GridSheet& sheet)
{
    if (!sheet.mt)
        return false;
    return sheet.mt->record_count() > kXlsMaxRecords || static_cast<int>(sheet.mt->fields().size()) > kXlsMaxFields;
}

// Rows an entry takes on its worksheet at most: the rows above, two heading rows, the
// records, the sum row and the rows below.
int sheet_rows(const GridSheet& sheet, bool sum_row)
{
    return static_cast<int>(sheet.BufVrh.size()) + 2 + sheet.mt->record_count() + (sum_row ? 1 : 0) +
           std::max(0, static_cast<int>(sheet.BufSpodaj.size()) - 1);
}

// Entries that continue one XLS worksheet are too long for XLS together as one entry is
// alone: the whole worksheet then goes to XLSX. Dropping one worksheet can join its
// neighbours, so the grouping is repeated until nothing moves.
void mark_long_continued_sheets(OTiskal& output)
{
    constexpr int kXlsMaxRows = 65536;
    for (bool moved = true; moved;) {
        moved = false;
        std::vector<std::vector<GridSheet*>> groups;
        int previous_number = 0;
        for (const auto& entry : output.sheets) {
            GridSheet& sheet = *entry;
            if (sheet.FormatXlsX || !sheet.mt)
                continue;
            if (sheet.XlsxSheetNum != 0 && !groups.empty() && previous_number >= sheet.XlsxSheetNum)
                groups.back().push_back(&sheet);
            else
                groups.push_back({&sheet});
            previous_number = sheet.XlsxSheetNum;
        }
        for (const auto& group : groups) {
            if (group.size() < 2)
                continue;
            qint64 records = 0, rows = 3 * static_cast<qint64>(group.size() - 1);
            for (const GridSheet* sheet : group) {
                records += sheet->mt->record_count();
                rows += sheet_rows(*sheet, output.sheet_sum_row);
            }
            if (records <= kXlsMaxRecords && rows <= kXlsMaxRows)
                continue;
            for (GridSheet* sheet : group)
                sheet->FormatXlsX = true;
            moved = true;
        }
    }
}

// The choice of step 3: 0 every sheet to XLSX, 1 the small ones to XLS; nullopt: cancelled.
std::optional<int> ask_split(int xlsx_count, int xls_count)
{
    for (;;) {
        auto dialog = create_param_dialog(QStringLiteral("Zapis podatkov v Xls(X) datoteke"));
        if (!dialog)
            return 0;
        dialog->add_label(QStringLiteral("Izpis v XLS datoteko vsebuje več delovnih listov od katerih nekateri vsebujejo več"));
        dialog->add_label(QStringLiteral("kot 65500 vrstic (ali več kot 256 stolpcev) in jih ne morem zapisati v XLS formatu,"));
        dialog->add_label(QStringLiteral("lahko pa jih zapišem v XlsX formatu (ločene XlsX datoteke)."));
        dialog->add_label(QStringLiteral(" "));
        dialog->add_label(QStringLiteral("Štev. listov z več kot 65500 vrstic (ali 256 stolpcev): %1").arg(xlsx_count));
        dialog->add_label(QStringLiteral("Število delovnih listov z manj kot 65500 vrsticami: %1").arg(xls_count));
        dialog->add_label(QStringLiteral(" "));
        int choice = 0;
        dialog->add_radiogroup(QStringLiteral("Izbira načina zapisa delovnih listov"),
                               {QStringLiteral("Vse delovne liste zapišem v XlsX formatu (ločene XlsX datoteke)"),
                                QStringLiteral("Liste z manj kot 65500 vrstic zapišem v XLS datoteko, ostale pa v ločene XlsX datoteke")},
                               choice, 0);
        if (dialog->ShowModal() != kModalCancel)
            return choice;
        if (ask_confirmation(QStringLiteral("V primeru prekinitve izpisa se podatki ne bodo zapisali v Xls(X) datoteke.\r\n\r\n"
                                            "Ali zares želiš prekiniti izpis podatkov v Xls(X) datoteke?")))
            return std::nullopt;
    }
}

QString prepared_name_with_extension(const QString& file_name, const QString& extension)
{
    const QFileInfo info(file_name);
    const QString folder = file_name.left(file_name.size() - info.fileName().size());
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return folder + base + extension;
}

// Steps 7 and 8: the extension of one of the two files.
QString file_for(const OTiskal& output, const QString& prepared, const QString& extension)
{
    const QString suffix = QFileInfo(prepared).suffix();
    if (suffix.compare(QLatin1String("tmp"), Qt::CaseInsensitive) == 0 || !output.keep_file_extension)
        return prepared_name_with_extension(prepared, extension);
    return prepared;
}

// Step 4: the folder when it exists, the name when it is valid.
QString prepare_file_name(const QString& given)
{
    const QString trimmed = given.trimmed();
    const QFileInfo info(trimmed);
    QString folder;
    const QString folder_part = trimmed.left(trimmed.size() - info.fileName().size());
    if (!folder_part.isEmpty() && QFileInfo(folder_part).isDir())
        folder = QDir(folder_part).absolutePath();
    QString name = info.fileName();
    if (!is_valid_file_name(name, false))
        name.clear();
    if (name.isEmpty()) {
        const QString temp = temp_file_name();
        name = QFileInfo(temp).fileName();
        QFile::remove(temp);
    }
    if (folder.isEmpty()) {
        folder = current_company().exe_dir;
        if (folder.isEmpty())
            folder = QDir::currentPath();
    }
    return QDir(folder).filePath(name);
}

void mail_file(const OTiskal& output, const QString& file)
{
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

CellStyle number_style(QString format, bool bold = false)
{
    CellStyle s;
    s.number_format = std::move(format);
    s.bold = bold;
    return s;
}

bool is_hyperlink_text(const QString& text)
{
    return text.startsWith(QLatin1String("=HYPERLINK(\"")) && text.endsWith(QLatin1String("\")")) && text.size() >= 14;
}

// One worksheet: the entries it holds, in order.
struct Worksheet {
    QString name;
    std::vector<int> entries;
};

}  // namespace

CellColouring::CellColouring(const QStringList& condition, const SheetRowStore& store)
{
    for (int i = 0; i + 2 < condition.size(); i += 3) {
        Test t;
        const QString field = condition[i].trimmed();
        const int colon = field.lastIndexOf(QLatin1Char(':'));
        const QString name = colon >= 0 ? field.left(colon) : field;
        t.type = colon >= 0 && colon + 1 < field.size() ? field[colon + 1].toUpper() : QChar(u'C');
        t.field = store.field_index(name.trimmed());
        t.op = condition[i + 1].trimmed();
        t.value = condition[i + 2];
        if (t.field < 0) {
            tests_.clear();
            target_field_ = -1;
            return;
        }
        tests_.push_back(t);
        target_field_ = t.field;
    }
}

bool CellColouring::holds(const std::vector<QVariant>& row) const
{
    if (!valid())
        return false;
    for (const Test& t : tests_) {
        const QVariant& v = row[static_cast<std::size_t>(t.field)];
        int order = 0;
        if (t.type == u'I') {
            bool ok = false;
            qint64 want = t.value.trimmed().toLongLong(&ok);
            if (!ok)
                want = 0;
            const qint64 have = v.toLongLong();
            order = have < want ? -1 : have > want ? 1 : 0;
        } else if (t.type == u'R') {
            bool ok = false;
            double want = QString(t.value).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
            if (!ok)
                want = 0;
            const double have = v.toDouble();
            order = have < want ? -1 : have > want ? 1 : 0;
        } else {
            const bool same = v.toString() == t.value;
            if (t.op == QLatin1String("="))
                order = same ? 0 : 2;
            else if (t.op == QLatin1String("<>"))
                order = same ? 0 : 1;
            else
                return false;
        }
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
        if (!holds)
            return false;
    }
    return !tests_.empty();
}

void unique_output_name(QString& file_name, const QStringList& keep)
{
    // An existing file is not deleted here: the writer replaces it once the new file is
    // complete. One that cannot be replaced (read-only, a folder) counts as in use.
    auto free_name = [&](const QString& name) {
        if (keep.contains(name))
            return false;
        const QFileInfo info(name);
        if (!info.exists() && !info.isSymLink())
            return true;
        return info.isFile() && !info.isSymLink() && info.isWritable();
    };
    if (free_name(file_name))
        return;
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

QString sheet_name_for(const OTiskal& output, int entry, const QString& title)
{
    QString name = title.trimmed();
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
    return name.left(31).trimmed();
}

bool write_spreadsheet_file(OTiskal& output, bool xls, const QString& file_name, QString* error)
{
    // Worksheets first (entries continuing the last one join it), in their final order.
    std::vector<Worksheet> worksheets;
    int previous_number = 0;
    bool have_previous = false;
    for (int i = 0; i < static_cast<int>(output.sheets.size()); ++i) {
        const GridSheet& sheet = *output.sheets[static_cast<std::size_t>(i)];
        if (sheet.FormatXlsX == xls || !sheet.mt)
            continue;
        const bool continues = sheet.XlsxSheetNum != 0 && !worksheets.empty() && have_previous &&
                               previous_number >= sheet.XlsxSheetNum;
        if (continues) {
            worksheets.back().entries.push_back(i);
        } else {
            QString name = sheet_name_for(output, i, sheet.SheetName);
            if (name.isEmpty())
                name = QStringLiteral("S%1").arg(i + 1, 2, 10, QLatin1Char('0'));
            worksheets.push_back({name, {i}});
        }
        previous_number = sheet.XlsxSheetNum;
        have_previous = true;
    }
    // Two entries of the same title: the later one gets "(2)", "(3)" ...
    for (std::size_t i = 0; i < worksheets.size(); ++i)
        for (int n = 2;; ++n) {
            bool taken = false;
            for (std::size_t k = 0; k < i; ++k)
                taken = taken || worksheets[k].name.compare(worksheets[i].name, Qt::CaseInsensitive) == 0;
            if (!taken)
                break;
            const QString suffix = QStringLiteral("(%1)").arg(n);
            worksheets[i].name = worksheets[i].name.left(31 - suffix.size()) + suffix;
        }

    if (output.sheet_last_first)
        move_last_sheet_first(worksheets);

    QString amount_format, integer_format;
    if (output.owner_report) {
        amount_format = output.owner_report->fields().sheet_amount_format;
        integer_format = output.owner_report->fields().sheet_integer_format;
    }

    auto writer = create_sheet_writer(xls ? SpreadsheetFormat::Xls : SpreadsheetFormat::Xlsx, file_name);
    const CellStyle bold{.bold = true};
    for (const Worksheet& ws : worksheets) {
        writer->add_sheet(ws.name);
        if (output.sheet_freeze_rows)
            writer->freeze_rows(1);
        int row = 0;
        for (std::size_t e = 0; e < ws.entries.size() && writer->ok(); ++e) {
            const GridSheet& sheet = *output.sheets[static_cast<std::size_t>(ws.entries[e])];
            const SheetRowStore& store = *sheet.mt;
            const auto& fields = store.fields();
            if (e > 0)
                row += 3;
            if (!sheet.BufVrh.isEmpty()) {
                if (!sheet.BufVrh.first().isEmpty())
                    writer->write_text(row++, 0, sheet.BufVrh.first(), bold);
                for (int i = 1; i < sheet.BufVrh.size(); ++i)
                    writer->write_text(row++, 0, sheet.BufVrh[i]);
            }
            auto valid_column = [&](const TMtxPolja& p) {
                return p.MtPoljeIdx > 0 && p.MtPoljeIdx < static_cast<int>(fields.size());
            };
            for (const TMtxPolja& p : sheet.Polja) {
                if (!valid_column(p))
                    continue;
                const bool hidden = p.MtPoljeIdx < static_cast<int>(store.hidden.size()) &&
                                    store.hidden[static_cast<std::size_t>(p.MtPoljeIdx)];
                if (hidden && !p.XlsVisible)
                    writer->set_column_hidden(p.MtPoljeIdx - 1, true);
            }
            bool two_headings = false;
            for (const TMtxPolja& p : sheet.Polja)
                two_headings = two_headings || (!p.Napis1.isEmpty() && !p.Napis2.isEmpty());
            if (two_headings) {
                for (const TMtxPolja& p : sheet.Polja)
                    if (valid_column(p))
                        writer->write_text(row, p.MtPoljeIdx - 1, p.Napis1, bold);
                ++row;
            }
            auto label_of = [&](int field) {
                return field < store.labels.size() ? store.labels[field] : fields[static_cast<std::size_t>(field)].name;
            };
            bool wrapped = false;
            for (const TMtxPolja& p : sheet.Polja)
                wrapped = wrapped || (valid_column(p) && label_of(p.MtPoljeIdx).contains(QLatin1Char('\n')));
            if (wrapped)
                writer->set_row_height(row, 40);
            for (const TMtxPolja& p : sheet.Polja) {
                if (!valid_column(p))
                    continue;
                const QString label = label_of(p.MtPoljeIdx);
                CellStyle style = bold;
                style.wrap = label.contains(QLatin1Char('\n'));
                writer->write_text(row, p.MtPoljeIdx - 1, label, style);
                const int width = p.MtPoljeIdx < static_cast<int>(store.display_widths.size())
                                      ? store.display_widths[static_cast<std::size_t>(p.MtPoljeIdx)]
                                      : p.Len;
                if (width > 0)
                    writer->set_column_width(p.MtPoljeIdx - 1, width);
            }
            ++row;

            // The cell style of each column, and the sums of its real columns.
            std::vector<CellStyle> styles(sheet.Polja.size());
            std::vector<double> sums(sheet.Polja.size(), 0.0);
            for (std::size_t c = 0; c < sheet.Polja.size(); ++c) {
                const TMtxPolja& p = sheet.Polja[c];
                if (!valid_column(p))
                    continue;
                const db::FieldType type = fields[static_cast<std::size_t>(p.MtPoljeIdx)].type;
                if (db::is_integer_type(type))
                    styles[c] = number_style(integer_format.isEmpty() ? QStringLiteral("#,##0") : integer_format);
                else if (db::is_float_type(type))
                    styles[c] = number_style(!amount_format.isEmpty() ? amount_format
                                             : p.Decimalk < 1      ? QStringLiteral("#,##0")
                                                                   : QStringLiteral("#,##0.") + QString(p.Decimalk, QLatin1Char('0')));
                else if (type == db::FieldType::Date)
                    styles[c] = number_style(QStringLiteral("dd.mm.yyyy"));
                else if (type == db::FieldType::Time)
                    styles[c] = number_style(QStringLiteral("hh:mm:ss"));
                else if (type == db::FieldType::Timestamp)
                    styles[c] = number_style(QStringLiteral("dd.mm.yyyy hh:mm:ss"));
            }
            std::vector<CellColouring> colourings;
            for (const QStringList& condition : sheet.PogojBarvanjeExcelCelice) {
                CellColouring colouring(condition, store);
                if (colouring.valid())
                    colourings.push_back(std::move(colouring));
            }

            const int first_data_row = row;
            auto cursor = store.cursor();
            db::Row values;
            std::vector<bool> painted(fields.size(), false);
            while (writer->ok() && cursor.next(values)) {
                std::fill(painted.begin(), painted.end(), false);
                for (const CellColouring& colouring : colourings)
                    if (colouring.holds(values))
                        painted[static_cast<std::size_t>(colouring.target_field())] = true;
                for (std::size_t c = 0; c < sheet.Polja.size(); ++c) {
                    const TMtxPolja& p = sheet.Polja[c];
                    if (!valid_column(p))
                        continue;
                    const int col = p.MtPoljeIdx - 1;
                    const QVariant& v = values[static_cast<std::size_t>(p.MtPoljeIdx)];
                    CellStyle style = styles[c];
                    if (painted[static_cast<std::size_t>(p.MtPoljeIdx)])
                        style.fill = qRgb(255, 0, 0);
                    const db::FieldType type = fields[static_cast<std::size_t>(p.MtPoljeIdx)].type;
                    if (!v.isValid() || v.isNull()) {
                        if (style.fill)
                            writer->write_blank(row, col, style);
                        continue;
                    }
                    if (db::is_text_type(type) || type == db::FieldType::TextBlob) {
                        const QString text = v.toString();
                        if (is_hyperlink_text(text)) {
                            const QString target = text.mid(12, text.size() - 14);
                            writer->write_hyperlink(row, col, target, target, style);
                        } else {
                            writer->write_text(row, col, text, style);
                        }
                    } else if (db::is_integer_type(type) || db::is_float_type(type)) {
                        const double number = v.toDouble();
                        if (db::is_float_type(type))
                            sums[c] += number;
                        writer->write_number(row, col, number, style);
                    } else if (type == db::FieldType::Date) {
                        writer->write_date(row, col, v.toDate(), style);
                    } else if (type == db::FieldType::Time) {
                        writer->write_number(row, col, v.toTime().msecsSinceStartOfDay() / 86400000.0, style);
                    } else if (type == db::FieldType::Timestamp) {
                        writer->write_datetime(row, col, v.toDateTime(), style);
                    } else if (type == db::FieldType::Boolean) {
                        writer->write_text(row, col, v.toBool() ? QStringLiteral("True") : QStringLiteral("False"), style);
                    } else if (type != db::FieldType::Blob) {
                        writer->write_text(row, col, v.toString(), style);
                    }
                }
                ++row;
            }
            if (!store.last_error().isEmpty()) {
                if (error)
                    *error = QStringLiteral("Napaka pri branju podatkov lista %1: %2").arg(ws.name, store.last_error());
                return false;
            }
            if (output.sheet_sum_row) {
                const int last_data_row = row - 1;
                for (std::size_t c = 0; c < sheet.Polja.size(); ++c) {
                    const TMtxPolja& p = sheet.Polja[c];
                    if (!valid_column(p) || !db::is_float_type(fields[static_cast<std::size_t>(p.MtPoljeIdx)].type))
                        continue;
                    CellStyle style = styles[c];
                    style.bold = true;
                    const int col = p.MtPoljeIdx - 1;
                    if (last_data_row >= first_data_row)
                        writer->write_sum(row, col, first_data_row, col, last_data_row, col, sums[c], style);
                    else
                        writer->write_number(row, col, 0, style);
                }
                ++row;
            }
            for (int i = 1; i < sheet.BufSpodaj.size(); ++i)
                writer->write_text(row++, 0, sheet.BufSpodaj[i]);
        }
        if (output.sheet_best_fit)
            writer->best_fit_columns();
    }
    if (!writer->close()) {
        if (error)
            *error = QStringLiteral("Napaka pri zapisu datoteke %1:\r\n%2")
                         .arg(QDir::toNativeSeparators(file_name), writer->last_error());
        return false;
    }
    if (!output.mail_file) {
        const OpenResult opened = open_with_program(file_name);
        if (!opened.ok && error)
            *error = opened.error;
    }
    return true;
}

bool write_spreadsheet(OTiskal& output)
{
    // 1. Nothing to write.
    if (output.sheets.empty()) {
        if (!output.silent)
            show_info(QStringLiteral("Pri tem izpisu, ki ste ga želeli izpisati, ni podatkov za izpis in prenos v Excel,\r\n"
                                     "ali pa se podatkov ne da prenesti v Excel, ker izpis ni oblikovan po stolpcih."));
        return false;
    }
    // 2. The format of each sheet.
    int xls_count = 0, xlsx_count = 0;
    const bool asked_xlsx = output.xlsx;
    for (const auto& sheet : output.sheets)
        sheet->FormatXlsX = asked_xlsx || needs_xlsx(*sheet);
    if (!asked_xlsx)
        mark_long_continued_sheets(output);
    for (const auto& sheet : output.sheets)
        ++(sheet->FormatXlsX ? xlsx_count : xls_count);
    // 3. Some sheets cannot go to XLS.
    if (!asked_xlsx && xlsx_count > 0) {
        output.xlsx = true;
        if (xls_count == 0) {
            if (xlsx_count == 1)
                show_warning(QStringLiteral("POZOR!\r\n\r\nV izpisu je več kot 65500 vrstic (ali več kot 256 stolpcev) in jih v XLS formatu\r\n"
                                            "ne morem zapisati. Podatke bom zaradi tega zapisal v XlsX formatu (XlsX datoteka)."));
            else
                show_warning(QStringLiteral("POZOR!\r\n\r\nV izpisu je več listov z več kot 65500 vrsticami (ali več kot 256 stolpci)\r\n"
                                            "in jih ne morem zapisati v XLS formatu. Podatke delovnih listov bom zaradi\r\n"
                                            "tega zapisal v XlsX formatu (ločene XlsX datoteke)."));
        } else {
            const std::optional<int> choice = ask_split(xlsx_count, xls_count);
            if (!choice)
                return false;
            if (*choice == 0) {
                for (const auto& sheet : output.sheets)
                    sheet->FormatXlsX = true;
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
            int choice = read_setting(QString(), kMailChoiceSetting, 0).toInt() == 1 ? 1 : 0;
            bool stop_offering = false;
            dialog->add_radiogroup(QStringLiteral("Excelovo datoteko"),
                                   {QStringLiteral("Izvoz v Excel"), QStringLiteral("Excel datoteko pošlji po e-pošti")},
                                   choice, choice);
            dialog->add_checkbox(QStringLiteral("Ne ponujaj več te izbire (ponovni vklop je možen v meniju 8.3)"),
                                 stop_offering, false);
            if (dialog->ShowModal() == kModalCancel)
                return false;
            write_setting(QString(), kMailChoiceSetting, choice == 1 ? 1 : 0);
            if (stop_offering)
                write_setting(QString(), kMailSetting, 0);
            if (choice == 1) {
                output.mail_file = true;
                chose_mail = true;
            }
        }
    }
    // 5. Progress.
    std::unique_ptr<TSplash> splash;
    if (!output.quiet) {
        splash = std::make_unique<TSplash>();
        splash->Init(QStringLiteral("Zapis podatkov v Xls(X) datoteke..."));
    }
    // 7, 8. The two files.
    QStringList written;
    QString failure;
    bool complete = true;
    for (const bool xls : {true, false}) {
        if ((xls ? xls_count : xlsx_count) == 0)
            continue;
        QString name = file_for(output, prepared, xls ? QStringLiteral(".XLS") : QStringLiteral(".xlsx"));
        if (splash)
            splash->SetText(QStringLiteral("Zapis podatkov: ") + QDir::toNativeSeparators(name) + QStringLiteral("..."));
        unique_output_name(name, written);
        QString error;
        if (!write_spreadsheet_file(output, xls, name, &error)) {
            failure = error;
            complete = false;
            break;
        }
        written << name;
        if (!error.isEmpty())
            failure = error;  // written, but it could not be opened
    }
    // 9. Done.
    splash.reset();
    if (!failure.isEmpty())
        show_error(failure);
    if (!written.isEmpty() && !output.silent && output.mail_file && !chose_mail) {
        const QString rule(60, QLatin1Char('-'));
        QStringList shown;
        for (const QString& f : written)
            shown << QDir::toNativeSeparators(f);
        show_info(QStringLiteral("Zapis podatkov v Xls(X) datoteke je zaključen.\r\nPodatki so zapisani v naslednjih datotekah:\r\n") +
                  rule + QStringLiteral("\r\n") + shown.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + rule);
    }
    // 10. Mail.
    if (!written.isEmpty() && output.mail_file && !output.silent) {
        output.file_name = written.last();
        mail_file(output, written.last());
    }
    return complete && !written.isEmpty();
}

}  // namespace zeter
