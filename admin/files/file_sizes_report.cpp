/*
 * Measures the companies one after another and lists the result in a window. collect_file_sizes
 * builds the table in two passes: the first appends a row per company and sums the grand total,
 * the second fills in the shares, which cannot be known before all companies are measured.
 * report_file_sizes then reads the footer totals from the finished table and hands the table over
 * to the window. Columns are partly reached by position, so the field list, the appended values
 * and the window's columns must keep the same order.
 */
#include "admin/files/file_sizes_report.h"

#include "admin/files/company_sizes.h"
#include "admin/listing/list_window.h"
#include "admin/program_globals.h"
#include "core/memdata/mem_dataset.h"
#include "core/text/number_text.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace zeter {

using memdata::MemDataset;

namespace {

constexpr double kMegabyte = 1048576.0;

// The order is shared with the values appended in collect_file_sizes, the row offsets of the
// footer totals and the captions of the window. A new size field has to be added in all of these
// places.
const char* const kSizeFields[] = {"Merko", "Priloge", "Zip", "OldMerko", "OldPriloge", "SubDirs", "Ostalo", "Skupaj"};

void define_table(MemDataset& t) {
    // The table is closed and its old fields are cleared first, so a table that was used before
    // can be filled again.
    t.close();
    t.clear_field_defs();
    t.add_field(QStringLiteral("ZapSt"), db::FieldType::Integer);
    t.add_field(QStringLiteral("Podjetje"), db::FieldType::VarChar, 40);
    t.add_field(QStringLiteral("Direktorij"), db::FieldType::VarChar, 255);
    for (const char* f : kSizeFields) t.add_field(QString::fromLatin1(f), db::FieldType::Double);
    t.add_field(QStringLiteral("Delez"), db::FieldType::Double);
    // Names over 40 characters and folders over 255 are to be cut rather than refused.
    t.set_cut_long_texts(true);
    t.open();
}

}  // namespace

void collect_file_sizes(const db::Dataset& companies, MemDataset& t) {
    define_table(t);
    const int number_col = companies.field_index(QStringLiteral("SIFRA"));
    const int name_col = companies.field_index(QStringLiteral("NAZIV"));
    // The table is already defined and open here, so a register without these columns gives an
    // empty list.
    if (number_col < 0 || name_col < 0) return;
    std::vector<std::pair<int, QString>> todo;
    for (const db::Row& row : companies.rows()) {
        const QString name = row[static_cast<std::size_t>(name_col)].toString().trimmed();
        if (!name.isEmpty()) todo.emplace_back(row[static_cast<std::size_t>(number_col)].toInt(), name);
    }
    // A stable sort keeps companies with the same number in the order of the register.
    std::stable_sort(todo.begin(), todo.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    user_interaction().set_busy_cursor(true);
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    spl.SetText(QStringLiteral("Pregled podatkov..."), true);
    spl.StepProgress(static_cast<int>(todo.size()), {.reset = true});
    double grand_total = 0;
    for (const auto& [n, name] : todo) {
        spl.StepProgress(0, {.step = true});
        spl.SetText(QStringLiteral("Pregled podatkov podjetja: ") + QString::number(n) + QStringLiteral("..."));
        // The empty server folder makes company_database_sizes ask the server where a database
        // path is set. The unit turns bytes into megabytes.
        const DatabaseSizes s = company_database_sizes(installation_folder(), n, {}, kMegabyte);
        // The values follow the field order of define_table; the closing 0.0 holds the place of
        // the share until the second pass.
        t.append_record({n, name, installation_folder() + QString::number(n), s.data, s.attachments, s.zip, s.past_data,
                         s.past_attachments, s.subfolders, s.other, s.total, 0.0});
        grand_total += s.total;
    }
    spl.SetText(QStringLiteral("Priprava izpisa..."), true);
    // With a grand total of 0 the shares stay at 0.0 and nothing is divided by zero. Otherwise a
    // company with 300 MB of 1200 MB gets 25.
    if (grand_total > 0) {
        for (t.first(); !t.eof(); t.next()) {
            t.edit();
            t.set_value(QStringLiteral("Delez"), t.field(QStringLiteral("Skupaj")).as_double() * 100.0 / grand_total);
            t.post();
        }
    }
    t.first();
    user_interaction().set_busy_cursor(false);
    spl.Done();
}

int report_file_sizes(const db::Dataset& companies, QWidget* parent, ListWindow** shown) {
    if (shown) *shown = nullptr;
    auto table = std::make_unique<MemDataset>(QStringLiteral("Velikosti"));
    collect_file_sizes(companies, *table);
    const int rows = table->record_count();
    std::vector<double> totals(std::size(kSizeFields), 0.0);
    // Three fields stand before the sizes (number, name, folder), so Merko is at index 3 and
    // Skupaj at index 10.
    for (const db::Row& row : table->rows())
        for (std::size_t i = 0; i < totals.size(); ++i) totals[i] += row[3 + i].toDouble();
    const std::vector<ListColumn> columns = {
        {QStringLiteral("ZapSt"), QStringLiteral("Podjetje"), 8},
        {QStringLiteral("Podjetje"), QStringLiteral("Naziv podjetja"), 40},
        {QStringLiteral("Merko"), QStringLiteral("Baza MERKO"), 14, 2},
        {QStringLiteral("Priloge"), QStringLiteral("Baza PRILOGE"), 14, 2},
        {QStringLiteral("Zip"), QStringLiteral("ZIP arhivi"), 14, 2},
        {QStringLiteral("OldMerko"), QStringLiteral("Pretekla leta"), 14, 2},
        {QStringLiteral("OldPriloge"), QStringLiteral("Pretekle priloge"), 14, 2},
        {QStringLiteral("SubDirs"), QStringLiteral("Poddirektoriji"), 14, 2},
        {QStringLiteral("Ostalo"), QStringLiteral("Ostalo"), 14, 2},
        {QStringLiteral("Skupaj"), QStringLiteral("Skupaj podjetje"), 14, 2},
        {QStringLiteral("Delez"), QStringLiteral("Delež v celoti (%)"), 6, 2},
    };
    // The window takes over the table, which is empty for this function from here on; the row
    // count and the totals had to be taken before.
    auto* window = new ListWindow(QStringLiteral("Velikost datotek po podjetjih (v MB)"), std::move(table), columns, parent);
    // The window deletes itself when closed, so the pointer handed back through shown is valid
    // only until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    QStringList parts;
    // Two text columns stand before the sizes in the window, since the folder is not listed; hence
    // the offset 2 here and 3 above.
    for (std::size_t i = 0; i < totals.size(); ++i)
        parts << columns[i + 2].caption + QStringLiteral(": ") + format_amount_decimals(0, 2, totals[i]).trimmed();
    window->set_footer(parts.join(QStringLiteral(";  ")));
    window->show();
    if (shown) *shown = window;
    return rows;
}

}  // namespace zeter
