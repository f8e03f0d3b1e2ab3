#pragma once
// The helpers of a partner's contact persons: type lists ("2,5,7": the codes of the types
// ticked for a contact), the list's row condition and search filter, and the suggested
// code of a new contact. Every value reaching SQL is an integer read from a list or
// bound as a parameter.

#include <QString>

namespace zeter {

// Takes the leading run of digits off the list into code (empty when the list begins with
// a non-digit); anything up to the next digit is skipped and the rest, trimmed, stays in
// the list. True when the list is now empty.
bool next_type_code(QString& list, QString& code);

// Whether a type of the list is one of the allowed ones (codes joined by ",").
bool has_allowed_type(const QString& list, const QString& allowed);

// The names of the listed types from TIP_KONTAKTNE_OSEBE in code order, joined by "," and
// cut to max_length; empty (no query) when the list holds no code.
QString type_names(const QString& list, int max_length);

// The list's row condition: the partner's contacts, with allowed types only those that
// have one of them (none: a condition no row meets).
QString contact_condition(int partner, const QString& allowed);

// The condition with the search: the partner's contacts whose first or last name holds
// the text (any case); the condition alone when the text is empty or nothing matches.
QString contact_search_filter(int partner, const QString& allowed, const QString& text);

// The suggested code of a new contact of the partner, within KONT_OSEBA_SIFRA_OD and
// KONT_OSEBA_SIFRA_DO when they are set.
int suggest_contact_code(int partner);

// The type codes of the ticked items joined by ","; a code is added only while the text is
// shorter than 180 characters.
QString join_type_codes(const QStringList& codes);

}  // namespace zeter
