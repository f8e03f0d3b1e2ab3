/*
 * Builds and prints the trace of changes made to code lists. The dialog fills a CodeChangeFilter,
 * from which the SQL statement is put together; the opened rows are then listed into a report. For
 * the partner list a second select brings in the bank-account log under the same column layout, so
 * one loop prints both. The column order of the statement is shared knowledge: the union, the sort
 * positions and the reading of values depend on it. Condition, statement, value choice and listing
 * are separate functions that need no dialog.
 */
#include "codelists/trace/code_change_report.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/sql/conditions.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/number_text.h"
#include "core/text/range_caption.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/interfaces/report_object.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace zeter {

namespace {

// Compared with upper-cased table names, so it has to stay in upper case.
const QString kPartner = QStringLiteral("PARTNER");
// Marks the rows of the bank-account log: the union writes this name as a literal into IME_TABELE,
// and code_change_values recognises the rows by it. Both spellings must agree.
const QString kBankAccountTable = QStringLiteral("PARTNER_ZR");
const QString kBankAccountLog = QStringLiteral("LOGDAT_PARTNER_ZR");

// Only 'I' in either case means integer codes; every other type is handled as text.
bool text_codes(QChar code_type) { return code_type.toUpper() != u'I'; }

}  // namespace

// Each dodaj_pogoj call extends the same text, and a filter value that is empty or 0 stands for no
// limit. The two logs differ only in the table name and in the column that holds the code.
QString code_change_condition(const CodeChangeFilter& f, QChar code_type, bool bank_account_log) {
    QString where;
    // The bank-account log serves a single table and has no IME_TABELE column to compare.
    if (!bank_account_log) dodaj_pogoj(u'C', QStringLiteral("IME_TABELE=#"), f.table, where);
    dodaj_pogoj(u'C', QStringLiteral("IME_POLJA=#"), f.field, where);
    dodaj_pogoj(u'D', QStringLiteral("DATUM>=#"), f.date_from, where);
    dodaj_pogoj(u'D', QStringLiteral("DATUM<=#"), f.date_to, where);
    dodaj_pogoj(u'I', QStringLiteral("OPRAVILO=#"), f.operation, where);
    dodaj_pogoj(u'C', QStringLiteral("UPORABNIK=#"), f.user, where);
    dodaj_pogoj(u'I', QStringLiteral("ID_UPORABNIK=#"), f.user_id, where);
    if (!f.all_programs) dodaj_pogoj(u'C', QStringLiteral("IME_PROGRAMA=#"), f.program, where);
    if (!text_codes(code_type)) {
        const QString column = bank_account_log ? QStringLiteral("SIFRA") : QStringLiteral("INT_SIFRA");
        // Text that is not a number becomes 0, the same as an empty limit.
        dodaj_pogoj(u'I', column + QStringLiteral(">=#"), str_to_int_default(f.code_from, 0), where);
        dodaj_pogoj(u'I', column + QStringLiteral("<=#"), str_to_int_default(f.code_to, 0), where);
    } else if (!bank_account_log) {
        // The bank-account log keys partners by number only; a text-coded list has no
        // partner codes to compare there.
        dodaj_pogoj(u'C', QStringLiteral("CHR_SIFRA>=#"), f.code_from, where);
        dodaj_pogoj(u'C', QStringLiteral("CHR_SIFRA<=#"), f.code_to, where);
    }
    return where;
}

// The two selects of the union must agree in number, order and type of columns, 25 in each. A
// column added to one needs a counterpart at the same place in the other, and the sort positions
// further down must be adjusted.
QString code_change_statement(const CodeChangeFilter& f, QChar code_type, bool with_bank_accounts) {
    QString sql = QStringLiteral(
                      "select IME_TABELE, IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, OPRAVILO, OPIS, "
                      "MENU, OPIS2, KDAJ, DATUM, INT_SIFRA, INT_SIFRA2, CHR_SIFRA, OLD_INT_VAL, NEW_INT_VAL, "
                      "OLD_CHR_VAL, NEW_CHR_VAL, OLD_DATE_VAL, NEW_DATE_VAL, OLD_REAL_VAL, NEW_REAL_VAL, "
                      "OLD_MEMO_VAL, NEW_MEMO_VAL\n") +
                  QStringLiteral(" from LOGDAT_SIFRANT") + code_change_condition(f, code_type, false);
    // The added select fills what its log lacks with typed constants: NULL dates, zero reals and
    // empty memos, which code_change_values passes over. The account TRR goes in twice, as OPIS2
    // for the extra description column and as CHR_SIFRA for the value columns. The partner number
    // SIFRA takes the place of INT_SIFRA.
    if (with_bank_accounts && f.table.toUpper() == kPartner) {
        sql += QStringLiteral(
                   "\nunion select 'PARTNER_ZR', IME_POLJA, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, "
                   "OPRAVILO, CASE OPRAVILO WHEN 1 THEN 'Novi vnos' WHEN 2 THEN 'Sprememba' WHEN 3 THEN 'Brisanje' "
                   "ELSE '' END, MENU, TRR, KDAJ, DATUM, SIFRA, CAST(0 AS INTEGER), TRR, OLD_INT_VAL, NEW_INT_VAL, "
                   "OLD_CHR_VAL, NEW_CHR_VAL, CAST(NULL AS TIMESTAMP), CAST(NULL AS TIMESTAMP), 0.00, 0.00, "
                   "CAST('' AS BLOB SUB_TYPE 1), CAST('' AS BLOB SUB_TYPE 1)") +
               QStringLiteral(" from ") + kBankAccountLog + code_change_condition(f, code_type, true);
    }
    // Numbers are positions in the select list: 4 UPORABNIK, 5 ID_UPORABNIK, 11 KDAJ, 13
    // INT_SIFRA, 14 INT_SIFRA2, 15 CHR_SIFRA. The same text thus works with and without the union.
    // Ordering 1 on an integer list gives "13, 14, 11", which is code, second code, then time.
    static const char* const integer_orders[] = {"11, 5, 4", "13, 14, 11", "5, 4, 11", "5, 4, 13, 14, 11"};
    static const char* const text_orders[] = {"11, 5, 4", "15, 11", "5, 4, 11", "5, 4, 15, 11"};
    // Keeps the index inside the four entries of either array, whatever ordering the caller
    // passes.
    const int o = std::clamp(f.ordering, 0, 3);
    sql += QStringLiteral(" order by ") +
           QLatin1String(text_codes(code_type) ? text_orders[o] : integer_orders[o]);
    return sql;
}

// Tries the value pairs in a fixed order: integers, dates, reals, memos, and texts as the last
// resort. Old and new value are taken from the same pair, so a change is not shown as a mixture of
// types.
CodeChangeValues code_change_values(const db::Dataset& row, bool partner_list) {
    CodeChangeValues v;
    v.field = row.field(QStringLiteral("IME_POLJA")).as_string().trimmed();
    const qint64 old_int = row.field(QStringLiteral("OLD_INT_VAL")).as_integer();
    const qint64 new_int = row.field(QStringLiteral("NEW_INT_VAL")).as_integer();
    const db::Field old_date = row.field(QStringLiteral("OLD_DATE_VAL"));
    const db::Field new_date = row.field(QStringLiteral("NEW_DATE_VAL"));
    const double old_real = row.field(QStringLiteral("OLD_REAL_VAL")).as_double();
    const double new_real = row.field(QStringLiteral("NEW_REAL_VAL")).as_double();
    const QString old_memo = row.field(QStringLiteral("OLD_MEMO_VAL")).as_string();
    const QString new_memo = row.field(QStringLiteral("NEW_MEMO_VAL")).as_string();
    const auto date_text = [](const db::Field& d) {
        return d.is_null() ? QString() : d.as_date_time().date().toString(QStringLiteral("dd.MM.yyyy"));
    };
    // One non-zero side is enough: 0 and 7 print as "0" and "7". When both are 0 the pair counts
    // as unused and the dates are tried next.
    if (old_int != 0 || new_int != 0) {
        v.old_value = QString::number(old_int);
        v.new_value = QString::number(new_int);
    } else if (!old_date.is_null() || !new_date.is_null()) {
        // A missing side prints as empty text, so setting a date for the first time shows only the
        // new value.
        v.old_value = date_text(old_date);
        v.new_value = date_text(new_date);
    } else if (std::fabs(old_real) > 0.00001 || std::fabs(new_real) > 0.00001) {
        // Reals are compared with a small tolerance instead of with exact zero, and printed with
        // four decimals.
        v.old_value = format_float_fixed(20, 4, false, old_real);
        v.new_value = format_float_fixed(20, 4, false, new_real);
    } else if (old_memo != new_memo) {
        // Memos are chosen only if they differ; two equal ones, such as the empty constants of the
        // union, lead on to the text pair.
        v.old_value = old_memo;
        v.new_value = new_memo;
    } else {
        v.old_value = row.field(QStringLiteral("OLD_CHR_VAL")).as_string().trimmed();
        v.new_value = row.field(QStringLiteral("NEW_CHR_VAL")).as_string().trimmed();
    }
    // Trimmed before comparing, because blank padding of the column would otherwise hide the
    // match.
    if (partner_list && row.field(QStringLiteral("IME_TABELE")).as_string().trimmed() == kBankAccountTable) {
        v.field += QStringLiteral(" (Partner-ZR)");
        const int operation = int(row.field(QStringLiteral("OPRAVILO")).as_integer());
        const QString account = row.field(QStringLiteral("CHR_SIFRA")).as_string().trimmed();
        // Overrides the pair chosen above: a new entry shows the account as new value, a deletion
        // shows it as old value. A change (2) keeps the values found before.
        if (operation == 1) v.new_value = account;
        if (operation == 3) v.old_value = account;
    }
    return v;
}

// Needs a report whose Init has succeeded and leaves Finish to the caller. Columns are bound
// first, some to fields of rows and some to local strings, and the loop then refills the strings
// for each record.
void list_code_changes(PForm& report, db::Dataset& rows, const Trec_sifrant& d, const CodeChangeFilter& f) {
    const bool one_line = report.SheetOutput();
    const bool partner_list = f.table.toUpper() == kPartner;
    // Sheet output keeps a record on one line, one cell per column. Otherwise a record takes two
    // lines, and the columns given this number go to the lower one.
    const int second = one_line ? 1 : 2;
    report.fields().record_separator = one_line ? 0 : 2;
    report.AddTitleLine(range_caption(QString::fromUtf8("Omejitev izpisa po šifri"), f.code_from, f.code_to), 10);
    report.AddTitleLine(date_range_caption(QStringLiteral("Omejitev izpisa po datumu"), f.date_from, f.date_to), 10);

    // The report keeps the addresses of these strings, so they must outlive EndListing; empty
    // stays blank throughout.
    QString time, operation, field, old_value, new_value, empty;
    const int value_width = one_line ? 400 : 60;
    report.AddIntegerColumn(1, QStringLiteral("ID"), 4, nullptr, 0, &rows, QStringLiteral("ID_UPORABNIK"));
    report.AddTextColumn(1, QStringLiteral("Uporabnik"), 20, nullptr, 0, &rows, QStringLiteral("UPORABNIK"));
    // A blank of the ID column's width, 4, so that Postaja stands below Uporabnik and not below
    // the ID.
    if (!one_line) report.AddTextColumn(2, QString(), 4, &empty, 0, nullptr, {});
    report.AddTextColumn(second, QStringLiteral("Postaja"), 20, nullptr, 0, &rows, QStringLiteral("POSTAJA"));
    report.AddDateColumn(1, QStringLiteral("Datum"), 10, nullptr, 0, &rows, QStringLiteral("KDAJ"));
    report.AddTextColumn(second, QStringLiteral("Ura"), 10, &time, 0, nullptr, {});
    report.AddTextColumn(1, QStringLiteral("Program"), 10, nullptr, 0, &rows, QStringLiteral("IME_PROGRAMA"));
    report.AddTextColumn(second, QStringLiteral("Menu"), 10, nullptr, 0, &rows, QStringLiteral("MENU"));
    report.AddTextColumn(1, QStringLiteral("Opravilo"), 20, &operation, 0, nullptr, {});
    report.AddTextColumn(second, partner_list ? QStringLiteral("Dodatni opis / TRR") : QStringLiteral("Dodatni opis"),
                         20, nullptr, 0, &rows, QStringLiteral("OPIS2"));
    // The code type of the list decides which log column holds the code; the lookup then uses the
    // list's own code and name fields.
    if (text_codes(d.tip_sifre))
        report.AddTextLookupColumn(1, QString::fromUtf8("Šifra"), 30, nullptr, nullptr, 0, &rows,
                                   QStringLiteral("CHR_SIFRA"), {}, {}, 0, {}, f.table, d.ime_sifra, d.ime_naziv);
    else
        report.AddIntegerLookupColumn(1, QString::fromUtf8("Šifra"), 30, nullptr, nullptr, 0, &rows,
                                      QStringLiteral("INT_SIFRA"), {}, {}, 0, {}, f.table, d.ime_sifra, d.ime_naziv);
    report.AddTextColumn(second, QStringLiteral("Ime polja"), 30, &field, 0, nullptr, {});
    report.AddTextColumn(1, QStringLiteral("Stara vrednost"), value_width, &old_value, 0, nullptr, {});
    report.AddTextColumn(second, QStringLiteral("Nova vrednost"), value_width, &new_value, 0, nullptr, {});

    report.fields().memo_cell_auto_height = true;
    for (rows.first(); !rows.eof(); rows.next()) {
        const db::Field when = rows.field(QStringLiteral("KDAJ"));
        // Date and time come from the same KDAJ value: the date column is bound to the field,
        // while the time needs this text, empty when KDAJ is null.
        time = when.is_null() ? QString() : when.as_date_time().time().toString(QStringLiteral("HH:mm:ss"));
        // Joins number and description, so a changed bank account reads "2-Sprememba".
        operation = QString::number(rows.field(QStringLiteral("OPRAVILO")).as_integer()) + u'-' +
                    rows.field(QStringLiteral("OPIS")).as_string().trimmed();
        const CodeChangeValues v = code_change_values(rows, partner_list);
        field = v.field;
        old_value = v.old_value;
        new_value = v.new_value;
        // Comes after all bound strings are assigned; printed earlier, it would show the previous
        // row's values.
        report.PrintRecord();
    }
    report.EndListing();
}

// With a table given, the choice holds just that table and is preselected; without one, it offers
// every registered list. Cancelling the dialog ends the call before the log is read.
void code_change_report(const QString& table_in, const QString& field_in, const QString& code) {
    const QString table = table_in.isEmpty() ? QString() : strip_schema(table_in);
    TSifrant& registry = code_list_registry();
    // Rejects an unknown table here, so that the IndexOf results used below are valid indexes.
    if (!table.isEmpty() && registry.IndexOf(table) < 0) {
        show_error(QString::fromUtf8("Šifrant-Nepoznano ime tabele ") + table + u'!');
        return;
    }
    // Entry 0 is "no choice"; each entry keeps its registry index.
    QStringList names{QStringLiteral("(ni izbrano)")};
    // Runs parallel to names, with -1 beside "no choice"; each push to one list needs a push to
    // the other.
    std::vector<int> indexes{-1};
    if (!table.isEmpty()) {
        names << registry.name(registry.IndexOf(table));
        indexes.push_back(registry.IndexOf(table));
    } else {
        std::vector<int> all;
        for (int i = 0; i < registry.count(); ++i) all.push_back(i);
        // Sorting by name separates the position in the dialog from the registry index. Registry
        // entries B, A become the choices A, B with indexes 1, 0.
        std::sort(all.begin(), all.end(), [&](int a, int b) { return registry.name(a) < registry.name(b); });
        for (int i : all) {
            names << registry.name(i);
            indexes.push_back(i);
        }
    }

    CodeChangeFilter f;
    QString field;
    int table_index = table.isEmpty() ? 0 : 1;
    int output = -1;
    {
        // The dialog lives only in this block and is gone before the splash and the report appear.
        // Its controls write to f, field, table_index and output, which are declared outside for
        // that reason.
        paramdialog::TForm_ekran d(nullptr, QString::fromUtf8("Sledljivost podatkov (Šifranti)"));
        d.add_edit(QStringLiteral("Uporabnik (prazno=vsi)"), f.user, QString());
        d.add_integer(QStringLiteral("ID Uporabnika (0=vsi)"), f.user_id, 0);
        d.add_checkbox(QStringLiteral("Dogodki za vse programe"), f.all_programs, false);
        d.dodaj_text(QStringLiteral(" "));
        d.add_combobox2(QStringLiteral("Dogodki za tabelo"), names.join(QChar(8)), table_index, table_index, false,
                        false, table.isEmpty());
        // The log keeps field names in upper case.
        if (!field_in.isEmpty()) d.add_edit(QStringLiteral("Dogodki za polje"), field, field_in.toUpper());
        d.dodaj_text(QStringLiteral(" "));
        d.add_datetime(QStringLiteral("Dogodki od datuma"), f.date_from, 0);
        d.add_datetime(QStringLiteral("Dogodki do datuma"), f.date_to, 0);
        d.dodaj_text(QStringLiteral(" "));
        // Both limits start with the same code, so a trace of code 5 begins as the range 5 to 5
        // and can be widened by the user.
        d.add_edit(QString::fromUtf8("Dogodki od šifre"), f.code_from, code);
        d.add_edit(QString::fromUtf8("Dogodki do šifre"), f.code_to, code);
        d.dodaj_text(QStringLiteral(" "));
        // The position of a choice is the OPRAVILO number it filters by, with 0 for all, so the
        // order of these texts matters.
        d.add_radiogroup(QStringLiteral("Vrsta opravila"),
                         {QStringLiteral("Vsa opravila"), QStringLiteral("Novi vnos podatkov"),
                          QStringLiteral("Sprememba podatkov"), QStringLiteral("Brisanje podatkov")},
                         f.operation, 0);
        // The position here picks the entry in the sort arrays of code_change_statement; keep both
        // in the same order.
        d.add_radiogroup(QStringLiteral("Urejenost izpisa"),
                         {QStringLiteral("Datum, ura"), QString::fromUtf8("Šifra, datum, ura"),
                          QStringLiteral("Uporabnik, datum, ura"), QString::fromUtf8("Uporabnik, šifra, datum, ura")},
                         f.ordering, 0);
        d.dodaj_text(QStringLiteral(" "));
        d.add_izhod_grid(QString::fromUtf8("Kam pišem"), output);
        // Repeats the dialog until a real table is chosen. Entry 0 is refused, so the -1 in
        // indexes is never used as a registry index below.
        for (;;) {
            if (d.ShowModal() == kModalCancel) return;
            if (table_index > 0 && table_index < int(indexes.size())) break;
            d.javi_napako(QStringLiteral("Izberi tabelo!"), &table_index);
        }
    }
    const Trec_sifrant& descriptor = registry.descriptor(indexes[std::size_t(table_index)]);
    f.table = registry.name(indexes[std::size_t(table_index)]).toUpper();
    // Without a field argument the dialog has no field edit, and the empty filter means every
    // field.
    f.field = field_in.isEmpty() ? QString() : field.trimmed();
    if (const TDatoteke* defs = table_definitions()) f.program = defs->ime_programa;

    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.SetText(QStringLiteral("Priprava podatkov..."), true);
    // The union is requested only if the log exists, since naming a missing table would make the
    // whole statement fail, including the part for LOGDAT_SIFRANT.
    const bool with_bank_accounts = f.table == kPartner && table_exists(kBankAccountLog);
    std::unique_ptr<db::Query> rows;
    const bool opened = odpri_q(code_change_statement(f, descriptor.tip_sifre, with_bank_accounts), rows, QString());

    splash.SetText(QStringLiteral("Priprava izpisa..."), true);
    std::unique_ptr<PForm> report = create_report_object();
    // From here on, each way out closes the splash first, also before a message is shown.
    if (!report) {
        splash.Done();
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return;
    }
    QString title = QString::fromUtf8("Sledljivost šifrantov - ") + QStringLiteral("tabela ") + f.table;
    if (!field_in.isEmpty()) title += QStringLiteral(", polje ") + field_in.toUpper();
    if (!report->Init(output, false, title, QString(), 2, 0, 12, true)) {
        splash.Done();
        return;
    }
    if (opened && rows) {
        list_code_changes(*report, *rows, descriptor, f);
    } else {
        // If the log could not be opened, the report is still ended properly and comes out without
        // rows.
        report->EndListing();
    }
    splash.Done();
    // Released only after the listing has ended, because bound columns read from these rows while
    // records are printed.
    rows.reset();
    report->Finish();
}

}  // namespace zeter
