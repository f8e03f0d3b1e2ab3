#pragma once
// Calculator-style typing of numbers: fixed decimals typed in overwrite mode, sign keys,
// the decimal key jumping to the decimals, and re-formatting with group points after
// every digit. One set of rules for the numeric edit, the data-aware edit and the grid's
// in-place editor; `NumberRules::family` selects where they differ.

#include "forms/typing/edit_text.h"

#include <QChar>
#include <QString>

namespace zeter {

enum class NumberKind {
    Float,
    Currency,
    Integer,
    Text,  // dates and texts: deletions only, no zero text
};

enum class NumberFamily { NumericEdit, DataEdit, GridEditor };

struct NumberRules {
    NumberKind kind = NumberKind::Float;
    NumberFamily family = NumberFamily::NumericEdit;
    QString mask = QStringLiteral("###0.00");
    bool read_only = false;

    int decimals() const;
    bool reformats() const { return kind == NumberKind::Float || kind == NumberKind::Currency; }
};

// Control characters the rules see.
inline constexpr char16_t kCtrlC = 3, kBackspace = 8, kCtrlV = 22, kCtrlX = 24, kEscape = 27;

// One typed character. `key` may be changed (the decimal point becomes ",").
KeyResult type_numeric_key(EditText& e, QChar key, const NumberRules& rules);
// Backspace (the character before the caret) or Delete (the one after it).
void delete_numeric_char(EditText& e, bool backspace, const NumberRules& rules);
// The selection, removed one character at a time so that the number stays whole.
void delete_numeric_selection(EditText& e, const NumberRules& rules);
// The Delete key: the selection when there is one, else the character after the caret.
void delete_numeric_key(EditText& e, const NumberRules& rules);

// The text of zero through the rules' mask (empty for the text kind).
QString zero_number_text(const NumberRules& rules);
// The text read as a number and written through the mask; nullopt-like empty when it
// cannot be read.
QString reformat_number_text(const QString& text, const NumberRules& rules, bool* ok = nullptr);

// The largest whole number an integer field holds, and the one box for a number past it.
inline constexpr qint64 kIntegerFieldLimit = 2147483647;
inline constexpr qint64 kInt64FieldLimit = 9223372036854775807;
QString number_too_large_message(const QString& text, qint64 limit);

}  // namespace zeter
