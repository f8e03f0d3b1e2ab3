/*
 * Prints a stored table printout from the dataset behind a grid. The stored columns are first
 * matched to the dataset's fields, which yields the columns to use and the ranges the user may
 * fill in. A dialog edits those ranges in place, and they then become the WHERE clause, the
 * heading lines and, on request, the remembered defaults. When there is a condition, an order or a
 * group, a query over the dataset produces the rows; otherwise the dataset itself is walked. The
 * listing sets up the report's titles and columns before the first record and ends with the
 * report's finishing calls. Throughout, an empty text or a zero number, amount or date stands for
 * "no value".
 */
#include "grids/printouts/table_printout_print.h"

#include "core/db/dataset.h"
#include "core/lookups/lookups.h"
#include "core/memdata/mem_dataset.h"
#include "core/registration/registration_points.h"
#include "core/sql/open_qx_params.h"
#include "core/text/number_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/report_object.h"
#include "grids/printouts/form_tiskanje_iz_tabel.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QPrinterInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zeter::grids {

namespace {

// Field names go into the SQL text and cannot be bound as parameters, so they are quoted and an
// inner quote is doubled: A"B becomes "A""B".
QString quote_identifier(const QString& name) {
    QString n = name;
    n.replace(u'"', QStringLiteral("\"\""));
    return u'"' + n + u'"';
}

// Amounts are whole numbers of ten-thousandths: 12.5 is held as 125000. Rounding rather than
// truncating matters, because the binary product can fall just below the intended whole number.
CurrencyValue to_currency(double x) { return static_cast<CurrencyValue>(std::llround(x * 10000.0)); }
double from_currency(CurrencyValue c) { return static_cast<double>(c) / 10000.0; }

// Date 0 means no date and gives an empty text. The format is the one collect_printout_columns
// parses, so a remembered date reads back as the same day.
QString date_text(DateValue d) { return d == 0 ? QString() : decode_date(d).toString(QStringLiteral("dd.MM.yyyy")); }

QString amount_text(CurrencyValue c) { return format_amount(20, from_currency(c)).trimmed(); }

QString date_format_of(int izbira_datuma) {
    switch (izbira_datuma) {
    case 1: return QStringLiteral("DD.MM.YYYY HH:MM");
    case 2: return QStringLiteral("HH:MM");
    default: return QStringLiteral("DD.MM.YYYY");
    }
}

// The name stands unquoted after FROM, so it is used only when it is a plain identifier. A dataset
// that is not a MemDataset has an empty name here, which fails the pattern and also gets DATA_SET.
QString dataset_alias(db::Dataset& data) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_$]*$"));
    auto* mem = dynamic_cast<memdata::MemDataset*>(&data);
    const QString name = mem ? mem->name().trimmed() : QString();
    return plain.match(name).hasMatch() ? name : QStringLiteral("DATA_SET");
}

}  // namespace

// Takes either the comma or the point as decimal sign. "1.234,56" has its last separator at index
// 5, so the part before it loses its point and the result is 1234.56. A single separator is read
// as the decimal sign: "1.234" is 1.234.
std::optional<double> read_amount(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // The last "." or "," is the decimal point; the others group thousands.
    const int last = std::max(t.lastIndexOf(u'.'), t.lastIndexOf(u','));
    if (last >= 0) {
        QString whole = t.left(last);
        whole.remove(u'.');
        whole.remove(u',');
        t = whole + u'.' + t.mid(last + 1);
    }
    bool ok = false;
    const double x = t.toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

// Keeps the stored order and drops columns whose field the dataset lacks or the ban hides, so
// neither the query nor the report sees them. A column with a range stays among the columns too
// and additionally yields an entry in the ranges.
CollectedColumns collect_printout_columns(const std::vector<PrintoutColumn>& stored, const db::Dataset& dataset,
                                          const FieldBan& ban) {
    CollectedColumns out;
    QStringList fields;
    for (const PrintoutColumn& c : stored) {
        const int i = dataset.field_index(c.ime_polja);
        if (i < 0 || ban.hides(c.ime_polja))
            continue;
        // The dataset's own spelling of the name replaces the stored one, so the quoted
        // identifiers and later field lookups agree with the dataset.
        const QString name = dataset.field_def(i).name;
        out.columns.push_back(c);
        out.columns.back().ime_polja = name;
        // One field may be stored in several columns, for example once to print and once for a
        // range. Both columns are kept, but the field is selected once.
        if (!fields.contains(name, Qt::CaseInsensitive))
            fields << name;
        if (c.izbira_obmocja < 1 || c.izbira_obmocja > 3)
            continue;
        TablePrintoutRange r;
        r.tip = c.izbira_obmocja;
        // The switches on vrsta below and in the other functions rely on the numbers of
        // FieldClass: 1 text, 2 integer, 3 amount, 4 date. Renumbering the enum would break them
        // without a compile error.
        r.vrsta = static_cast<int>(field_class(dataset.field_def(i).type));
        r.sifrant = c.sifrant;
        r.polje = name;
        r.opis = c.opis_stolpca;
        r.zs = c.zs;
        switch (r.vrsta) {
        case 1:
            r.str1 = c.privzeto_od;
            r.str2 = c.privzeto_do;
            break;
        case 2:
            // Text that is not a number gives 0, which is the same as no default.
            r.int1 = c.privzeto_od.trimmed().toInt();
            r.int2 = c.privzeto_do.trimmed().toInt();
            break;
        case 3:
            r.cur1 = to_currency(read_amount(c.privzeto_od).value_or(0));
            r.cur2 = to_currency(read_amount(c.privzeto_do).value_or(0));
            break;
        case 4: {
            const QDate d1 = QDate::fromString(c.privzeto_od.trimmed(), QStringLiteral("dd.MM.yyyy"));
            const QDate d2 = QDate::fromString(c.privzeto_do.trimmed(), QStringLiteral("dd.MM.yyyy"));
            // A missing or unreadable date becomes 0, the mark for no date.
            r.dat1 = d1.isValid() ? encode_date(d1) : 0;
            r.dat2 = d2.isValid() ? encode_date(d2) : 0;
            break;
        }
        default: break;
        }
        out.ranges.push_back(r);
    }
    QStringList quoted;
    for (const QString& f : fields)
        quoted << quote_identifier(f);
    // With no usable column the list falls back to all fields; the print function stops on an
    // empty column set before it builds a query.
    out.field_list = quoted.isEmpty() ? QStringLiteral(" * ") : quoted.join(QStringLiteral(", "));
    return out;
}

// The second bound counts only for tip 1, the from-to range; the other kinds use the first value
// alone. Decides which ranges get a heading and whether the dialog offers saving as already
// ticked.
bool range_has_value(const TablePrintoutRange& r) {
    switch (r.vrsta) {
    case 1: return !r.str1.isEmpty() || (r.tip == 1 && !r.str2.isEmpty());
    case 2: return r.int1 != 0 || (r.tip == 1 && r.int2 != 0);
    case 3: return r.cur1 != 0 || (r.tip == 1 && r.cur2 != 0);
    case 4: return r.dat1 != 0 || (r.tip == 1 && r.dat2 != 0);
    default: return false;
    }
}

// Joins the conditions of all ranges with AND. For example tip 1 on integer field A with int1 = 5
// and int2 = 0 gives WHERE "A" >= ? with the single parameter 5, as the zero bound is left open.
RangeConditions build_range_conditions(const std::vector<TablePrintoutRange>& ranges) {
    QStringList parts;
    QVariantList params;
    // Text and value are appended together, so the n-th question mark belongs to the n-th
    // parameter. A condition added to one list alone would shift all later values.
    auto add = [&](const QString& field, const QString& op, const QVariant& value) {
        parts << quote_identifier(field) + u' ' + op + QStringLiteral(" ?");
        params << value;
    };
    for (const TablePrintoutRange& r : ranges) {
        QVariant v1, v2;
        bool has1 = false, has2 = false;
        switch (r.vrsta) {
        case 1: v1 = r.str1; v2 = r.str2; has1 = !r.str1.isEmpty(); has2 = !r.str2.isEmpty(); break;
        case 2: v1 = r.int1; v2 = r.int2; has1 = r.int1 != 0; has2 = r.int2 != 0; break;
        case 3:
            v1 = from_currency(r.cur1);
            v2 = from_currency(r.cur2);
            has1 = r.cur1 != 0;
            has2 = r.cur2 != 0;
            break;
        case 4:
            v1 = r.dat1 != 0 ? QVariant(decode_date(r.dat1)) : QVariant();
            v2 = r.dat2 != 0 ? QVariant(decode_date(r.dat2)) : QVariant();
            has1 = r.dat1 != 0;
            has2 = r.dat2 != 0;
            break;
        default: continue;  // a field in no class gives no condition
        }
        if (r.tip == 1) {
            if (has1)
                add(r.polje, QStringLiteral(">="), v1);
            if (has2)
                add(r.polje, QStringLiteral("<="), v2);
        } else if (r.tip == 2) {
            // Tip 2 without a value sets no condition, unlike tip 3 below, where the empty value
            // is itself what is searched for.
            if (has1)
                add(r.polje, QStringLiteral("="), v1);
        } else if (r.tip == 3) {
            // Tip 3 filters even when nothing was entered. Empty text looks for values up to one
            // blank, so both '' and ' ' match; an empty date needs IS with a null parameter, since
            // = NULL is never true in SQL; a zero integer or amount is compared as 0.
            if (r.vrsta == 1 && !has1)
                add(r.polje, QStringLiteral("<="), QStringLiteral(" "));
            else if (r.vrsta == 4 && !has1)
                add(r.polje, QStringLiteral("IS"), QVariant());
            else
                add(r.polje, QStringLiteral("="), v1);
        }
    }
    RangeConditions out;
    if (!parts.isEmpty())
        out.where = QStringLiteral("WHERE ") + parts.join(QStringLiteral(" AND "));
    out.params = params;
    return out;
}

// The reverse of the parsing in collect_printout_columns: values go back to text by the field's
// class, and zeros become empty text so that they read back as no value.
std::vector<RangeDefault> range_defaults_of(const std::vector<TablePrintoutRange>& ranges) {
    std::vector<RangeDefault> out;
    for (const TablePrintoutRange& r : ranges) {
        RangeDefault d;
        d.zs = r.zs;
        switch (r.vrsta) {
        case 1: d.od = r.str1; d.do_ = r.str2; break;
        case 2:
            d.od = r.int1 != 0 ? QString::number(r.int1) : QString();
            d.do_ = r.int2 != 0 ? QString::number(r.int2) : QString();
            break;
        case 3:
            // Four decimals are written because that is the full precision of the stored amount;
            // fewer would change the value on the next reading.
            d.od = r.cur1 != 0 ? format_number_field(20, 4, from_currency(r.cur1)).trimmed() : QString();
            d.do_ = r.cur2 != 0 ? format_number_field(20, 4, from_currency(r.cur2)).trimmed() : QString();
            break;
        case 4: d.od = date_text(r.dat1); d.do_ = date_text(r.dat2); break;
        default: break;
        }
        if (r.tip != 1)
            d.do_.clear();
        // Ranges without any value are left out. Saving clears all remembered values first, so an
        // omitted range is thereby forgotten.
        if (!d.od.isEmpty() || !d.do_.isEmpty())
            out.push_back(d);
    }
    return out;
}

// Levels 1 to 3 of vmesna_vsota map to indexes 0 to 2; other values form no group. When several
// columns share a level, the last one gives the field and caption of the group header, while the
// order collects them all: A and B on level 1 give "A", "B" with B in the header.
std::array<TablePrintoutGroup, 3> printout_groups(const std::vector<PrintoutColumn>& columns) {
    std::array<TablePrintoutGroup, 3> g;
    for (const PrintoutColumn& c : columns) {
        if (c.vmesna_vsota < 1 || c.vmesna_vsota > 3)
            continue;
        TablePrintoutGroup& level = g[static_cast<std::size_t>(c.vmesna_vsota - 1)];
        level.razlic = true;
        level.polje = c.ime_polja;
        level.opis = c.opis_stolpca;
        level.order += (level.order.isEmpty() ? QString() : QStringLiteral(", ")) + quote_identifier(c.ime_polja);
    }
    return g;
}

// Columns with urejenost 2 sort before the groups and those with 1 after them. With 2 on A, a
// level 1 group on B and 1 on C the result is ORDER BY "A", "B", "C". Within the groups the levels
// run from the first to the third.
QString printout_ordering(const std::vector<PrintoutColumn>& columns, const std::array<TablePrintoutGroup, 3>& groups) {
    QStringList order;
    for (const PrintoutColumn& c : columns)
        if (c.urejenost == 2)
            order << quote_identifier(c.ime_polja);
    for (const TablePrintoutGroup& g : groups)
        if (!g.order.isEmpty())
            order << g.order;
    for (const PrintoutColumn& c : columns)
        if (c.urejenost == 1)
            order << quote_identifier(c.ime_polja);
    return order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
}

QStringList add_range_headings(const std::vector<TablePrintoutRange>& ranges) {
    QStringList lines;
    for (const TablePrintoutRange& r : ranges) {
        if (r.vrsta < 1 || r.vrsta > 4 || !range_has_value(r))
            continue;
        QString from, to;
        QVariant code1, code2;
        switch (r.vrsta) {
        case 1: from = r.str1; to = r.str2; code1 = r.str1; code2 = r.str2; break;
        case 2:
            from = QString::number(r.int1);
            to = QString::number(r.int2);
            code1 = r.int1;
            code2 = r.int2;
            break;
        case 3: from = amount_text(r.cur1); to = amount_text(r.cur2); break;
        case 4: from = date_text(r.dat1); to = date_text(r.dat2); break;
        default: break;
        }
        // Names from a code list are looked up for text and integer fields only, as amounts and
        // dates are not codes.
        const bool named = !r.sifrant.isEmpty() && (r.vrsta == 1 || r.vrsta == 2);
        if (r.tip == 1) {
            if (r.vrsta == 2) {
                // A zero bound sets no condition, so it is shown as blank instead of 0. The blank
                // also keeps the name lookup below from running for that side.
                if (r.int1 == 0) from.clear();
                if (r.int2 == 0) to.clear();
            }
            if (named)
                lines << r.opis + QStringLiteral(" od: ") + from + QStringLiteral("  ") +
                             (from.isEmpty() ? QString() : code_list_name(r.sifrant, code1).trimmed()) +
                             QStringLiteral(" do: ") + to + QStringLiteral("  ") +
                             (to.isEmpty() ? QString() : code_list_name(r.sifrant, code2).trimmed());
            else
                lines << r.opis + QStringLiteral(" od: ") + from + QStringLiteral("  do: ") + to;
        } else if (named) {
            lines << r.opis + QStringLiteral(": ") + from + QStringLiteral("  ") +
                         code_list_name(r.sifrant, code1).trimmed();
        } else {
            lines << r.opis + QStringLiteral(": ") + from;
        }
    }
    return lines;
}

// The report must be initialised first, then get its title lines and columns, then the records,
// and finally EndListing and Finish. Walking the records leaves the dataset's cursor at the end,
// so a caller that needs the position must restore it.
bool list_table_printout(PForm& report, db::Dataset& data, const PrintoutRun& run) {
    const QString title = run.header.naslov_izpisa.trimmed().isEmpty() ? run.header.naziv : run.header.naslov_izpisa;
    if (!report.Init(run.output, false, title, QString(), 1, 0, 12, false))
        return false;
    if (run.output == 100 && run.grid_preview)
        report.SetGridPreview(true);
    auto title_lines = [&](const QString& text) {
        if (text.isEmpty())
            return;
        // The two-character break comes first in the pattern; otherwise a Windows line end would
        // count as two breaks and add an empty title line.
        for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
            report.AddTitleLine(line, 10);
    };
    title_lines(run.tekst1);
    for (const QString& line : add_range_headings(run.ranges))
        report.AddTitleLine(line, 10);
    title_lines(run.tekst2);

    for (const PrintoutColumn& c : run.columns) {
        // Columns that hold a range or an order serve selection and sorting and are not printed.
        // To show such a field as well, the printout needs a second column for it.
        if (c.izbira_obmocja != 0 || c.urejenost != 0)
            continue;
        const int line = std::clamp(c.vrstica, 1, 5);
        const int width = c.sirina.value_or(10);
        const int level = std::clamp(c.vmesna_vsota, 0, 3);
        // The class is read from the dataset being listed, which may be the query's result, and
        // not from the dataset behind the grid.
        switch (field_class_of(data, c.ime_polja)) {
        case FieldClass::Integer:
            report.AddIntegerColumnSimple(line, c.opis_stolpca, width, nullptr, level, &data, c.ime_polja);
            break;
        case FieldClass::Amount:
            report.AddNumberColumn(line, c.opis_stolpca, width, c.decimalk, nullptr, c.sestevek == 1, &data,
                                   c.ime_polja, level);
            break;
        case FieldClass::Date:
            // Formats 1 and 2 show a time, so the report is told to keep times as soon as one such
            // column occurs.
            if (c.izbira_datuma == 1 || c.izbira_datuma == 2)
                report.SetGridDateTimes(true);
            report.AddDateColumn(line, c.opis_stolpca, width, nullptr, level, &data, c.ime_polja, {}, 0,
                                 date_format_of(c.izbira_datuma));
            break;
        default:
            report.AddTextColumn(line, c.opis_stolpca, width, nullptr, level, &data, c.ime_polja);
            break;
        }
    }

    const std::array<TablePrintoutGroup, 3> groups = printout_groups(run.columns);
    auto text_of = [&](const TablePrintoutGroup& g) {
        return g.opis + u' ' + data.field(g.polje).as_string();
    };
    TSplash splash;
    splash.Init(QStringLiteral("Pripravljam izpis"));
    const int total = data.record_count();
    int n = 0;
    for (data.first(); !data.eof(); data.next()) {
        splash.SetText(QStringLiteral("%1 / %2").arg(++n).arg(total));
        // The deepest level in use picks the call, which also takes the texts of the levels above
        // it. It runs for each record and before PrintRecord, so the header belongs to the record
        // that follows.
        if (groups[2].razlic)
            report.PrintGroupHeader3(text_of(groups[0]), text_of(groups[1]), text_of(groups[2]));
        else if (groups[1].razlic)
            report.PrintGroupHeader2(text_of(groups[0]), text_of(groups[1]));
        else if (groups[0].razlic)
            report.PrintGroupHeader1(text_of(groups[0]));
        report.PrintRecord();
    }
    splash.Done();
    report.EndListing();
    return report.Finish();
}

namespace {

// Hands the dialog the members of r as both the edited value and the starting value. The caller
// reads the entered values from the same ranges afterwards, so the vector must not grow or move
// while the dialog exists.
void add_range_entry(paramdialog::TForm_ekran& d, TablePrintoutRange& r) {
    const bool list = !r.sifrant.isEmpty();
    if (r.tip == 1) {
        switch (r.vrsta) {
        case 1:
            if (list)
                d.add_sifrant_od_do_c(r.opis, r.sifrant, r.str1, r.str2, r.str1, r.str2);
            else
                d.add_edit2(r.opis, r.str1, r.str2, r.str1, r.str2, 0, 0, false, false, true, QChar(), {}, {}, false,
                            false, 0, QStringLiteral("-"));
            break;
        case 2:
            if (list)
                d.add_sifrant_od_do_i(r.opis, r.sifrant, r.int1, r.int2, r.int1, r.int2);
            else
                d.add_integer2(r.opis, r.int1, r.int2, r.int1, r.int2);
            break;
        case 3: d.add_currency2(r.opis, r.cur1, r.cur2, r.cur1, r.cur2); break;
        case 4: d.add_datetime2(r.opis, r.dat1, r.dat2, r.dat1, r.dat2); break;
        default: break;
        }
        return;
    }
    // Tips 2 and 3 both ask for one value; they differ only in what an empty entry means in
    // build_range_conditions.
    switch (r.vrsta) {
    case 1:
        if (list)
            d.add_sifrant_c(r.opis, r.sifrant, r.str1, r.str1);
        else
            d.add_edit(r.opis, r.str1, r.str1);
        break;
    case 2:
        if (list)
            d.add_sifrant_i(r.opis, r.sifrant, r.int1, r.int1);
        else
            d.add_integer(r.opis, r.int1, r.int1);
        break;
    case 3: d.add_currency(r.opis, r.cur1, r.cur1); break;
    case 4: d.add_datetime(r.opis, r.dat1, r.dat1); break;
    default: break;
    }
}

}  // namespace

// Runs one printout from the stored columns to the finished report. It returns quietly when the
// list has no dataset, when the columns cannot be read, which the reader reports itself, or when
// the user cancels.
void tiskanje_tabele_na_tisklnik(Tform_tiskanje_iz_tabel& list, const PrintoutHeader& header) {
    db::Dataset* data = list.data_set;
    if (!data)
        return;
    const auto stored = read_printout_columns(header.sifra);
    if (!stored)
        return;
    CollectedColumns collected = collect_printout_columns(*stored, *data, list.ban);

    const QStringList printers = QPrinterInfo::availablePrinterNames();
    const QString current = current_printer().isEmpty() ? QPrinterInfo::defaultPrinterName() : current_printer();
    // A printer that is not in the list gives index -1, which becomes 0, so the first printer is
    // preselected.
    const int current_index = std::max(0, static_cast<int>(printers.indexOf(current)));
    int printer = current_index;
    bool save = false;
    bool preview = false;
    int output = 0;
    {
        paramdialog::TForm_ekran dialog(&list, header.naziv);
        for (TablePrintoutRange& r : collected.ranges)
            add_range_entry(dialog, r);
        bool remembered = false;
        // Checked before the dialog is shown, so the tick reflects the stored defaults: saving is
        // preselected when at least one range already had a value.
        for (const TablePrintoutRange& r : collected.ranges)
            remembered = remembered || range_has_value(r);
        dialog.dodaj_text(QString());
        dialog.add_checkbox(QStringLiteral("Shrani vrednosti izbire "), save, remembered);
        dialog.dodaj_text(QString());
        // The choices are passed as one text separated by character 8. Without printers the entry
        // is omitted and printer keeps its starting index.
        if (!printers.isEmpty())
            dialog.add_radiogroup2(QStringLiteral("Tiskalniki, ki so na voljo"), printers.join(QChar(8)), printer,
                                   current_index);
        dialog.dodaj_text(QString());
        dialog.add_izhod(QStringLiteral("Izhod"), output);
        dialog.add_checkbox(QStringLiteral("Pregled na zaslon v preglednico"), preview, false);
        // Cancelling leaves here, before the printer is changed or any range value is saved.
        if (dialog.ShowModal() == paramdialog::kPrekini)
            return;
    }
    // The printer is set only when the choice differs from the preselected one, and the index is
    // checked against the list before use.
    if (!printers.isEmpty() && printer != current_index && printer >= 0 && printer < printers.size())
        set_current_printer(printers[printer]);

    // Must come after the dialog, since it reads the ranges the user has just edited.
    const RangeConditions where = build_range_conditions(collected.ranges);
    if (save)
        save_range_defaults(header.sifra, range_defaults_of(collected.ranges));

    TSplash splash;
    splash.Init(QStringLiteral("Pripravljam podatke"));
    if (collected.columns.empty()) {
        splash.Done();
        show_info(QStringLiteral("Stolpci niso nastavljeni !!!"));
        return;
    }
    const std::array<TablePrintoutGroup, 3> groups = printout_groups(collected.columns);
    const QString ordering = printout_ordering(collected.columns, groups);
    const bool grouped = groups[0].razlic || groups[1].razlic || groups[2].razlic;

    // Declared outside the block below because listed may point into it until the report is
    // finished.
    std::unique_ptr<memdata::MemDataset> result;
    db::Dataset* listed = data;
    // With no condition, order or group the dataset is listed as it stands, in its own order.
    // Otherwise the text is, for example, SELECT "A", "B" FROM DATA_SET WHERE "A" >= ? ORDER BY
    // "B", and the alias passed along must be the same name as the one after FROM.
    if (!where.where.isEmpty() || !ordering.isEmpty() || grouped) {
        const QString alias = dataset_alias(*data);
        const QString sql = QStringLiteral("SELECT ") + collected.field_list + QStringLiteral(" FROM ") + alias +
                            u' ' + where.where + u' ' + ordering;
        const bool ok = odpri_qx_params(sql, result, {data}, {alias}, where.params);
        // A result without fields counts as a failed query; one with fields but no records is
        // still printed.
        if (!ok || !result || result->field_count() == 0) {
            splash.Done();
            show_info(QStringLiteral("Poizvedba za podatke ni bila uspešna !!!"));
            return;
        }
        listed = result.get();
    }
    splash.Done();
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(point_unavailable("report_object"));
        return;
    }
    PrintoutRun run{header, collected.columns, collected.ranges, list.tekst1, list.tekst2, output, preview};
    // When the grid's own dataset is walked, its position is noted and restored, so the user stays
    // on the same record. The query's result is temporary and needs no such care.
    const int keep = listed == data ? data->position() : 0;
    list_table_printout(*report, *listed, run);
    if (listed == data)
        data->move_to(keep);
}

}  // namespace zeter::grids
