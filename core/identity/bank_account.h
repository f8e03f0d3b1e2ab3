#pragma once
// Domestic bank accounts (TRR: 15 digits, remainder 1 modulo 97) in their written layouts
// and as IBAN; foreign IBANs are recognised by their shape only.

#include <QString>

namespace zeter {

// True for a valid TRR (15 digits, grouped with blanks or dashes, also after "SI56"), the
// test account of fifteen nines, or a text shaped like a foreign IBAN. With show_messages
// a failed check shows what is wrong (caption "Napaka"); an empty text or one that begins
// with 5 fails silently.
bool is_valid_bank_account(const QString& text, bool show_messages);

// The message a failed check shows; empty when the text passes or fails silently.
QString bank_account_problem(const QString& text);

// The account as 15 digits without separators (a foreign IBAN without blanks and dashes).
// Without show_messages an invalid account comes back in its cleaned form; with it, empty.
QString format_bank_account(const QString& text, bool show_messages);

// A domestic account as "SI56" and its 15 digits; any other text without blanks and dashes.
QString bank_account_to_iban(const QString& text);

}  // namespace zeter
