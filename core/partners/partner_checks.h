#pragma once
// Checks of partner data: public-sector (budget) accounts, lists of e-mail addresses and
// the codes on scanned-document labels.

#include <QString>

namespace zeter {

// True for an account of a public-sector user: "SI5601" but not "SI5601000", and not
// one of the two treasury accounts. The account may be written in any layout.
bool is_budget_user_account(const QString& account);

// True when every address of a list separated by ";" or "," is acceptable; blank items
// are dropped and an empty list is acceptable.
bool is_valid_email_list(const QString& text);

// Normalises a label code ("V" + up to 6 digits, "X" + 6 digits and a check digit) in
// place; on failure the code receives the error text and the result is false. A code
// without a prefix letter takes default_prefix (the shared parameter SKEN_NALEPKE_PREFIX,
// which hands back its preset: "X").
bool check_scan_label_code(QString& code, bool without_check_digit, const QString& default_prefix = {});

// The text centred in width with blanks (the left side gets the smaller half).
QString center_text(const QString& text, int width);

}  // namespace zeter
