/*
 * Compares records of local code lists with their counterparts from the cloud and collects the
 * differences as rows of an in-memory table. A cloud record first goes through change_record,
 * which flattens it into named text fields; add_change_rows then sets those against the local
 * dataset and writes rows through append_change_row. create_change_table must have built the table
 * beforehand, because rows are filled by column position in the order of change_table_columns.
 * Distributions also carry a list of items, compared as numbers but reported as one line of text.
 */
#include "webservices/sync/change_table.h"

#include "core/lookups/record_copy.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/text/win1250.h"

#include <QLocale>

#include <cmath>

namespace zeter::cloud {

namespace {

// Equal to the widths of STARA_VREDNOST and NOVA_VREDNOST, the columns that receive the item text;
// change them together.
constexpr int kItemsWidth = 70;

// A width of 0 or less means no limit.
QString cut(const QString& text, int width) { return width > 0 ? text.left(width) : text; }
// A cloud text as the report shows it and the database keeps it: repaired, with "?" for
// a character Windows-1250 lacks, cut to the code list's width.
QString cloud_text(const QString& text, int width) {
    // The repair has to come before the cut: a broken letter takes two characters, so cutting
    // first would count it twice or split the pair and leave it unrepairable.
    return cut(from_win1250(to_win1250(repair_utf8_letters(text))), width);
}
QString num(int v) { return QString::number(v); }

// The name field of a code list's record.
QString name_field(const QString& sifrant) {
    return sifrant == u"DELITEV" ? QStringLiteral("OPIS") : QStringLiteral("NAZIV");
}

// A field the local dataset lacks reads as empty instead of failing, so a differing cloud value
// for it is still reported. Trimming keeps padding in the local value from counting as a
// difference.
QString local_text(db::Dataset& local, const QString& field) {
    const int i = local.field_index(field);
    return i < 0 ? QString() : local.field(i).as_string().trimmed();
}

// Gives an invalid date when there is no local dataset or it has no SYNC_HASH_DATE;
// append_change_row then leaves the date column unset.
QDateTime local_date(db::Dataset* local) {
    if (!local || local->field_index(QStringLiteral("SYNC_HASH_DATE")) < 0) return {};
    return local->field(QStringLiteral("SYNC_HASH_DATE")).as_date_time();
}

}  // namespace

// The order is a contract: append_change_row writes texts to positions 0 to 6 and dates to 7 and
// 8. Width 0 marks a timestamp column, any greater width a text column of that length.
const std::vector<ChangeColumn>& change_table_columns() {
    static const std::vector<ChangeColumn> columns = {
        {"G_E", 10, QStringLiteral("Program")},
        {"SIFRANT", 40, QStringLiteral("Šifrant")},
        {"AKCIJA", 15, QStringLiteral("Akcija")},
        {"SIFRA", 20, QStringLiteral("Šifra")},
        {"POLJE", 30, QStringLiteral("Polje")},
        {"STARA_VREDNOST", 70, QStringLiteral("Stara vrednost")},
        {"NOVA_VREDNOST", 70, QStringLiteral("Nova vrednost")},
        {"LOKALNO_DT", 0, QStringLiteral("Datum - lokalno")},
        {"EMERKO_DT", 0, QStringLiteral("Datum - eMerko")},
    };
    return columns;
}

// Doubles as a key: add_change_rows compares its side argument with this text to decide the
// direction of a row, and the same text lands in G_E.
QString cloud_side_label() { return QStringLiteral("eMerko"); }

std::unique_ptr<memdata::MemDataset> create_change_table() {
    auto table = std::make_unique<memdata::MemDataset>(QStringLiteral("mt"));
    for (const ChangeColumn& c : change_table_columns())
        table->add_field(QString::fromLatin1(c.name), c.width > 0 ? db::FieldType::VarChar : db::FieldType::Timestamp,
                         c.width);
    table->add_index(QStringLiteral("mt1"), QStringLiteral("G_E"));
    table->open();
    table->set_active_index(QStringLiteral("mt1"));
    return table;
}

// Returns true only once the row is posted. Texts are cut to their column widths here, so callers
// may pass longer values.
bool append_change_row(memdata::MemDataset& table, const QString& g_e, const QString& sifrant, const QString& akcija,
                       const QString& sifra, const QString& polje, const QString& stara_vrednost,
                       const QString& nova_vrednost, const QDateTime& lokalno_dt, const QDateTime& emerko_dt) {
    if (!table.append()) return false;
    clear_record_fields(table);
    // The fields in the order create_change_table adds them.
    const QString texts[] = {g_e, sifrant, akcija, sifra, polje, stara_vrednost, nova_vrednost};
    const std::vector<ChangeColumn>& columns = change_table_columns();
    for (int i = 0; i < 7; ++i) table.set_value(i, cut(texts[i], columns[static_cast<std::size_t>(i)].width));
    if (lokalno_dt.isValid()) table.set_value(7, lokalno_dt);
    if (emerko_dt.isValid()) table.set_value(8, emerko_dt);
    if (table.post()) return true;
    // Drops the row that failed to post, so the table isn't left in the middle of an append.
    table.cancel();
    return false;
}

// Restores Slovenian and related letters whose two UTF-8 bytes were read as two Windows-1250
// characters. For example, "č" is the bytes C4 8D, which then appear as U+00C4 followed by U+0164.
QString repair_utf8_letters(const QString& text) {
    static const std::pair<QString, QString> pairs[] = {
        {QString(QChar(0xC4)) + QChar(0x164), QStringLiteral("č")},
        {QString(QChar(0x139)) + QChar(0x2C7), QStringLiteral("š")},
        {QString(QChar(0x139)) + QChar(0x13E), QStringLiteral("ž")},
        {QString(QChar(0xC4)) + QChar(0x2021), QStringLiteral("ć")},
        {QString(QChar(0xC4)) + QChar(0x2018), QStringLiteral("đ")},
        {QString(QChar(0xC4)) + QChar(0x15A), QStringLiteral("Č")},
        {QString(QChar(0x139)) + QChar(0xA0), QStringLiteral("Š")},
        {QString(QChar(0x139)) + QChar(0x2DD), QStringLiteral("Ž")},
        {QString(QChar(0xC4)) + QChar(0x2020), QStringLiteral("Ć")},
        {QString(QChar(0xC4)) + QChar(0x90), QStringLiteral("Đ")},
    };
    // Each pair starts with one of these two characters, so text without them can be returned
    // untouched.
    if (!text.contains(QChar(0xC4)) && !text.contains(QChar(0x139))) return text;
    QString out = text;
    // The order of the pairs doesn't matter, since no restored letter is part of another pair.
    for (const auto& [broken, letter] : pairs) out.replace(broken, letter);
    return out;
}

// Writes each item as sm/sm2/sm3/share with a decimal comma, so 1, 2, 0 and 33.5 become
// "1/2/0/33,5". Items are joined with "; " and the result may end mid-item at the width limit, so
// it is for display and not for comparing.
QString format_distribution_items(const std::vector<DistributionItem>& items) {
    QStringList parts;
    for (const DistributionItem& i : items) {
        const QString share = QString::number(i.share, 'g', QLocale::FloatingPointShortest).replace(u'.', u',');
        parts << num(i.sm) + u'/' + num(i.sm2) + u'/' + num(i.sm3) + u'/' + share;
    }
    return parts.join(QStringLiteral("; ")).left(kItemsWidth);
}

QString format_cloud_distribution_items(const std::vector<TDelitevPostavka>& items) {
    std::vector<DistributionItem> list;
    for (const TDelitevPostavka& p : items) list.push_back({p.Sm, p.Sm2, p.Sm3, p.Delez});
    return format_distribution_items(list);
}

// Scans the whole dataset and keeps the rows of one code. The caller's cursor position is lost:
// the dataset ends at eof.
std::vector<DistributionItem> local_distribution_items(db::Dataset& items, int sifra) {
    std::vector<DistributionItem> list;
    for (items.first(); !items.eof(); items.next()) {
        if (items.field(QStringLiteral("SIFRA")).as_integer() != sifra) continue;
        list.push_back({static_cast<int>(items.field(QStringLiteral("SM")).as_integer()),
                        static_cast<int>(items.field(QStringLiteral("SM2")).as_integer()),
                        static_cast<int>(items.field(QStringLiteral("SM3")).as_integer()),
                        items.field(QStringLiteral("PROCENT")).as_double()});
    }
    return list;
}

// Compares the lists regardless of order. Equal sizes plus a separate local partner for each cloud
// item make them equal.
bool distribution_items_differ(const std::vector<DistributionItem>& cloud, const std::vector<DistributionItem>& local) {
    if (cloud.size() != local.size()) return true;
    // Marks local items already matched, so duplicates need as many partners: two equal cloud
    // items against one such local item and a different one still differ.
    std::vector<bool> taken(local.size(), false);
    for (const DistributionItem& c : cloud) {
        bool found = false;
        for (std::size_t i = 0; i < local.size() && !found; ++i) {
            const DistributionItem& l = local[i];
            // Shares are doubles, so a small deviation is accepted: 33.3333 matches 33.33335, but
            // not 33.334.
            if (taken[i] || l.sm != c.sm || l.sm2 != c.sm2 || l.sm3 != c.sm3 || std::abs(l.share - c.share) > 0.0001)
                continue;
            taken[i] = true;
            found = true;
        }
        if (!found) return true;
    }
    return false;
}

bool cloud_info_contains(const std::vector<TKontoSyncInfo>& info, const QString& code) {
    for (const TKontoSyncInfo& i : info)
        if (i.Sifra == code) return true;
    return false;
}

QString format_local_distribution_items(db::Dataset& items, int sifra) {
    return format_distribution_items(local_distribution_items(items, sifra));
}

// The field names must be those of the local dataset, because add_change_rows looks up the local
// value by the same name. The widths given to cloud_text bound the cloud value before it is
// compared. The last member, the item list, stays empty for everything but distributions.
CloudChangeRecord change_record(const TKontoSyncList& r, const QDateTime& d) {
    return {r.Sifra,
            {{"NAZIV", cloud_text(r.Naziv, 70)},
             {"SALDAKONTO", num(r.Saldakonto)},
             {"DEVIZNI", num(r.Devizni)},
             {"DAVCNI_KONTO", num(r.DavcniKonto)},
             {"S_MESTO", num(r.SMesto)},
             {"S_MESTO1", num(r.SMesto1)},
             {"S_MESTO2", num(r.SMesto2)},
             {"S_MESTO3", num(r.SMesto3)},
             {"VRSTA_KNJIGE", num(r.VrstaKnjige)},
             {"STRAN_SALDAKONTI", num(r.StranSaldakonti)},
             {"STRAN_DOVOLJENO_KNJIZENJE", num(r.StranDovoljenoKnjizenje)}},
            d,
            {}};
}

CloudChangeRecord change_record(const TPartnerSyncList& r, const QDateTime& d) {
    return {num(r.Sifra),
            {{"NAZIV", cloud_text(r.Naziv, 40)},
             {"NAZIV2", cloud_text(r.Naziv2, 40)},
             {"NASLOV", cloud_text(r.Naslov, 30)},
             {"POSTA", cloud_text(r.Posta, 30)},
             {"DAVCNA", cloud_text(r.Davcna, 20)},
             {"IDENT", cloud_text(r.Ident, 20)},
             {"ZIRO_RACUN", cloud_text(r.Trr, 40)},
             {"DAVCNI_ZAVEZANEC", num(r.DavcniZavezanec)},
             {"DRZAVA", num(r.Drzava)},
             {"MATICNA", cloud_text(r.Maticna, 10)},
             {"SEKTOR", cloud_text(r.Sektor, 10)}},
            d,
            {}};
}

CloudChangeRecord change_record(const TSmSyncList& r, const QDateTime& d) {
    return {num(r.Sifra),
            {{"NAZIV", cloud_text(r.Naziv, 70)}, {"SM2", num(r.SM2)}, {"SM3", num(r.SM3)}, {"NEAKTIVEN", num(r.Neaktiven)}},
            d,
            {}};
}

CloudChangeRecord change_record(const TSm2SyncList& r, const QDateTime& d) {
    return {num(r.Sifra), {{"NAZIV", cloud_text(r.Naziv, 70)}, {"SM1", num(r.SM1)}, {"NEAKTIVEN", num(r.Neaktiven)}}, d, {}};
}

CloudChangeRecord change_record(const TSm3SyncList& r, const QDateTime& d) {
    return {num(r.Sifra), {{"NAZIV", cloud_text(r.Naziv, 70)}, {"NEAKTIVEN", num(r.Neaktiven)}}, d, {}};
}

// Only NAZIV passes through cloud_text; the two KONTO values are taken as received.
CloudChangeRecord change_record(const TTipPFSyncList& r, const QDateTime& d) {
    return {num(r.Sifra),
            {{"NAZIV", cloud_text(r.Naziv, 30)}, {"KONTO_DEBET", r.KontoDebet}, {"KONTO_KREDIT", r.KontoKredit}},
            d,
            {}};
}

// The name is stored under OPIS, matching what name_field returns for DELITEV; the items travel
// along for the comparison in add_change_rows.
CloudChangeRecord change_record(const TDelitevSyncList& r, const QDateTime& d) {
    return {num(r.Sifra), {{"OPIS", cloud_text(r.Opis, 40)}}, d, r.Postavke};
}

// "Popravljanje" needs both records and writes one row per differing field. Any other action
// writes a single row with the record's name, taken from the local record when the side is the
// cloud and from the cloud record otherwise. Returns true if at least one row was posted, even
// when a later one failed or threw.
bool add_change_rows(memdata::MemDataset& table, const QString& side, const QString& sifrant, int new_code,
                     const CloudChangeRecord* cloud, db::Dataset* local, const QString& akcija,
                     db::Dataset* local_items) {
    bool wrote = false;
    try {
        const bool cloud_side = side == cloud_side_label();
        const QDateTime local_dt = local_date(local);
        const QDateTime cloud_dt = cloud ? cloud->hash_date : QDateTime();
        // With local "A" and cloud "B", a row for the cloud side reads old "B", new "A"; for the
        // local side it reads old "A", new "B".
        const auto row = [&](const QString& code, const QString& field, const QString& local_value,
                             const QString& cloud_value) {
            // The cloud side's old value is the cloud's, the local side's the local one.
            const QString& old_value = cloud_side ? cloud_value : local_value;
            const QString& new_value = cloud_side ? local_value : cloud_value;
            if (append_change_row(table, side, sifrant, akcija, code, field, old_value, new_value, local_dt, cloud_dt))
                wrote = true;
        };
        if (akcija == u"Popravljanje") {
            if (!cloud || !local) return false;
            for (const auto& [field, cloud_value] : cloud->fields) {
                const QString local_value = local_text(*local, field);
                if (local_value != cloud_value) row(cloud->code, field, local_value, cloud_value);
            }
            if (sifrant == u"DELITEV" && local_items) {
                // Distribution codes were turned into text by num, so this recovers the original
                // integer for the lookup in the items.
                const int code = cloud->code.toInt();
                const std::vector<DistributionItem> mine = local_distribution_items(*local_items, code);
                std::vector<DistributionItem> theirs;
                for (const TDelitevPostavka& p : cloud->items) theirs.push_back({p.Sm, p.Sm2, p.Sm3, p.Delez});
                // Decided on the full items, not on their texts, so a difference beyond the cut is
                // reported even if both texts look alike.
                if (distribution_items_differ(theirs, mine))
                    row(cloud->code, QStringLiteral("POSTAVKE"), format_distribution_items(mine),
                        format_distribution_items(theirs));
            }
        } else if (cloud_side) {
            if (!local) return false;
            QString code = local_text(*local, QStringLiteral("SIFRA"));
            // A positive new_code is shown behind the local one: code 120 with new_code 145 gives
            // "120-145".
            if (new_code > 0) code += u'-' + num(new_code);
            row(code, name_field(sifrant), local_text(*local, name_field(sifrant)), QString());
        } else {
            if (!cloud) return false;
            QString name;
            // If the cloud record has no name field, the row is still written, with an empty new
            // value.
            for (const auto& [field, value] : cloud->fields)
                if (field == name_field(sifrant)) name = value;
            row(cloud->code, name_field(sifrant), QString(), name);
        }
    } catch (...) {
        // The rows written so far stay.
    }
    return wrote;
}

}  // namespace zeter::cloud
