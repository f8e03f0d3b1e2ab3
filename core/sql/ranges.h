#pragma once
// Range texts with which users select several codes at once ("1..5,7,-9") and the SQL
// condition built from them.

#include <QString>

#include <vector>

namespace zeter {

struct TvObmocjePar {
    QString Min;
    QString Max;
    bool operator==(const TvObmocjePar&) const = default;
};

struct TvObmocje {
    int Stevilo = 0;                    // number of ranges
    std::vector<TvObmocjePar> Obmocje;  // in the order written; a single value has Min = Max
    QString Brez1;                      // first excluded value ("-" before it)
    QString Brez2;                      // second excluded value
};

// Reads digits, ".", ".." and "," and "-" before a digit from the front of the text; any
// other character ends the reading. False only for an empty text or a third exclusion.
bool parse_ranges(const QString& text, TvObmocje& ranges);

// Appends the condition of the ranges to a WHERE text (upper-cased first): " WHERE "
// + condition when it is empty (just the condition with no_where_keyword), else
// " " + where + " AND " + condition. Text values become literals, and an upper bound
// shorter than 4 characters gets "X" so that codes beginning with it are included.
void add_range_condition(const QString& field, const TvObmocje& ranges, QString& where,
                         const QString& table_prefix = {}, bool negate = false, bool text_values = false,
                         bool no_where_keyword = false);

}  // namespace zeter
