// SQL over in-memory datasets on any statements (parted by byte 1, four at most) over two
// small datasets, with the change rules as oracles: a query never changes a dataset and
// gives the rows a run without kept tables gives; a refused change leaves both datasets
// as they were; after any change unique codes, required fields and text lengths hold.

#include "fuzz/fuzz_support.h"

#include "core/memdata/mem_dataset.h"
#include "core/memdata/sql_over_datasets.h"

#include <QDate>
#include <QSet>

namespace {

using namespace zeter;
using namespace zeter::memdata;

// The seed rows have to keep the rules themselves, since check_rules later looks at every row and
// not only at the changed ones. The third partner leaves each optional field NULL, so conditions
// and sorting meet NULLs too.
void fill_partners(MemDataset& d) {
    d.add_field(QStringLiteral("ID"), db::FieldType::Integer, 0, 0, true);
    d.add_field(QStringLiteral("SIFRA"), db::FieldType::VarChar, 5, 0, true);
    d.add_field(QStringLiteral("NAZIV"), db::FieldType::VarChar, 10);
    d.add_field(QStringLiteral("DATUM"), db::FieldType::Date);
    d.add_field(QStringLiteral("ZNESEK"), db::FieldType::Numeric, 0, 2);
    d.add_index(QStringLiteral("PK"), QStringLiteral("SIFRA"), true);
    d.open();
    d.append_record({1, QStringLiteral("A1"), QStringLiteral("Čebela"), QDate(2024, 3, 5), 10.5});
    d.append_record({2, QStringLiteral("B2"), QStringLiteral("avto"), QDate(2023, 12, 31), -3.25});
    d.append_record({3, QStringLiteral("C3"), QVariant(), QVariant(), QVariant()});
}

// Invoices 100 and 101 point to partners 1 and 2, invoice 102 to a partner 9 that does not exist,
// and partner 3 has no invoice: joins meet matched and unmatched rows on both sides.
void fill_invoices(MemDataset& d) {
    d.add_field(QStringLiteral("ST"), db::FieldType::Integer, 0, 0, true);
    d.add_field(QStringLiteral("PARTNER"), db::FieldType::Integer);
    d.add_field(QStringLiteral("OPIS"), db::FieldType::VarChar, 4);
    d.add_index(QStringLiteral("PK"), QStringLiteral("ST"), true);
    d.open();
    d.append_record({100, 1, QStringLiteral("x")});
    d.append_record({101, 2, QStringLiteral("yy")});
    d.append_record({102, 9, QVariant()});
}

// The dataset's rows as texts, sorted: a query without ORDER BY may give them in any order.
QStringList row_texts(const db::Dataset& d) {
    QStringList out;
    for (const db::Row& row : d.rows()) {
        QString line;
        // The separator after each value keeps "ab", "c" apart from "a", "bc", and the marker
        // keeps an invalid value apart from an empty text.
        for (const QVariant& v : row) line += (v.isValid() ? v.toString() : QStringLiteral("<null>")) + u'\x1f';
        out << line;
    }
    // Sorting keeps duplicates, so a row given twice still differs from the same row given once.
    out.sort();
    return out;
}

// Expects each row to be as wide as the field list. The key field is matched by its exact name;
// with a name no field has, uniqueness would go unchecked.
void check_rules(const MemDataset& d, const QString& key_field) {
    const std::vector<db::FieldDef>& fields = d.field_defs();
    QSet<QString> keys;
    for (const db::Row& row : d.rows()) {
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const db::FieldDef& f = fields[c];
            const QVariant& v = row[c];
            if (f.required && (!v.isValid() || v.isNull())) fuzz::fault("a required field is NULL after a change");
            // A size of 0 counts as no limit. Length is in UTF-16 units, so "Čebela" takes 6 of
            // the 10 in NAZIV.
            if ((f.type == db::FieldType::VarChar || f.type == db::FieldType::Char) && f.size > 0 && v.isValid() &&
                v.toString().size() > f.size)
                fuzz::fault("a text is longer than its field after a change");
            if (f.name != key_field) continue;
            // Codes are compared as texts with regard to case: "A1" and "a1" are two codes here.
            if (keys.contains(v.toString())) fuzz::fault("a unique code stands twice after a change");
            keys.insert(v.toString());
        }
    }
}

// Decides by the first word only; a text that opens with a bracket or an SQL comment goes to
// execute.
bool is_query(const QString& sql) {
    const QString s = sql.trimmed().left(6).toUpper();
    return s.startsWith(QLatin1String("SELECT")) || s.startsWith(QLatin1String("WITH"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // An empty input still gives one empty part, which runs as a change.
    const QList<QByteArray> parts = fuzz::input_bytes(data, size).split('\x01');
    if (parts.size() > 4) return 0;
    MemDataset partners(QStringLiteral("P"));
    MemDataset invoices(QStringLiteral("R"));
    fill_partners(partners);
    fill_invoices(invoices);
    // One object serves all parts, so tables it kept for an earlier query meet the changes made
    // after it.
    SqlOverDatasets sql;
    sql.add_dataset(partners);
    sql.add_dataset(invoices);
    for (const QByteArray& part : parts) {
        const QString text = QString::fromUtf8(part);
        // Taken anew for each part, as an accepted change moves the state the next one is held to.
        const QStringList p_before = row_texts(partners), r_before = row_texts(invoices);
        const quint64 p_count = partners.change_count(), r_count = invoices.change_count();
        if (is_query(text)) {
            MemDataset result;
            const bool ok = sql.open(text, result);
            // Rows alone would miss a write that puts back equal values, so the change counts are
            // compared as well.
            if (partners.change_count() != p_count || invoices.change_count() != r_count ||
                row_texts(partners) != p_before || row_texts(invoices) != r_before)
                fuzz::fault("a query changed a dataset");
            // Runs over the same unchanged datasets, so a difference can come only from what the
            // first object kept.
            SqlOverDatasets fresh;
            fresh.add_dataset(partners);
            fresh.add_dataset(invoices);
            MemDataset again;
            const bool again_ok = fresh.open(text, again);
            if (ok != again_ok) fuzz::fault("a query succeeds only with kept tables, or only without");
            if (ok && row_texts(result) != row_texts(again)) fuzz::fault("kept tables give other rows");
            continue;
        }
        if (!sql.execute(text)) {
            // Only the rows are held to the old state here, not the change counts.
            if (row_texts(partners) != p_before || row_texts(invoices) != r_before)
                fuzz::fault("a refused change changed a dataset");
            if (sql.error().isEmpty()) fuzz::fault("a refusal without its reason");
            continue;
        }
        // Both are checked, as the statement may have changed either one.
        check_rules(partners, QStringLiteral("SIFRA"));
        check_rules(invoices, QStringLiteral("ST"));
    }
    return 0;
}
