#pragma once
// The SELECT of a code list's quick search, built from the descriptor and the user's
// text: search anywhere (words split at "//", each word in one search field), search by
// prefix (the code-list edit), or the descriptor's own template. The text reaches the
// statement only through sql_quote; integer fields take a value only when it is a whole
// number. A text with no word in it gives no statement.

#include <QString>
#include <QStringList>

namespace zeter {

struct Trec_sifrant;

struct SifrantSearch {
    QString sql_select;  // without ORDER BY; empty: no statement (no word to search)
    QString sql_order;
    bool valid() const { return !sql_select.isEmpty(); }
    // The whole statement with the order fields put first ("NAZIV," or "").
    QString statement(const QString& pred_sql_order) const;
};

// The WHERE part for the text (no "where"); empty when the text has no word.
QString sifrant_search_condition(const Trec_sifrant& descriptor, const QString& text, bool isci_obstoj);

// nastavi_sql_select_order: columns are the shown dataset's field names, filter_text its
// filter (an SQL condition, empty for none). The advanced search passes its own
// condition and order in advanced_condition / advanced_order.
SifrantSearch nastavi_sql_select_order(const Trec_sifrant& descriptor, const QString& table,
                                       const QStringList& columns, const QString& text, bool isci_obstoj,
                                       const QString& filter_text = {}, bool napredno_iskanje = false,
                                       const QString& advanced_condition = {},
                                       const QString& advanced_order = {});

}  // namespace zeter
