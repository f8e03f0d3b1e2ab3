#pragma once
// Conditions built from a code list's descriptor: the filter condition of its filter
// entries (as a dataset filter expression or as an SQL condition), and the condition and
// statement of the quick choice of a code-list edit. Values reach the text only through
// dodaj_pogoj and sql_quote; field and table names are the descriptor's (a developer's).

#include <QString>

namespace zeter {

struct Trec_sifrant;

// The condition of the filter entries: with vse_filtre false only fixed entries (kind 1
// and above) count. afilter true gives a dataset filter expression, false an SQL
// condition. Empty without a condition, else it starts with " (".
QString GetFilter(const Trec_sifrant& descriptor, bool vse_filtre, bool afilter);

// The filter condition the quick choice applies: entries B, C, D, I and R (kind 0 ones
// only with filter_na_query), SQL values, no " WHERE ".
QString quick_choice_filter_condition(const Trec_sifrant& descriptor);

// The search condition of the quick choice over the descriptor's search fields for the
// upper-cased text: begins-with, or contains when contains is set (pieces split at "//",
// at most five). The filter condition is joined to it. Empty: no condition.
QString quick_choice_condition(const Trec_sifrant& descriptor, const QString& upper_text, bool contains);

// "select first 2 <code> from <table>" with the where list: the edit's Filter (a
// developer's SQL condition, never a user's) as its own part, then the condition.
QString quick_choice_statement(const QString& code_field, const QString& table, const QString& condition,
                               const QString& edit_filter);

}  // namespace zeter
