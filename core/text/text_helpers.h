#pragma once
// Small text routines shared by the whole system: one-character flags and digits,
// padding and centring for fixed-width texts, tokens, separated lists, file-name checks.
// Each returns a new text; a text already long enough is returned unchanged.

#include <QString>
#include <QStringList>

#include <cstring>

namespace zeter {

// a == b, answered at once when both are the same characters in memory (one a copy of
// the other), else by comparing the code units: for the texts compared at every statement.
inline bool same_text(const QString& a, const QString& b) {
    return a.size() == b.size() &&
           (a.constData() == b.constData() ||
            std::memcmp(a.constData(), b.constData(), static_cast<std::size_t>(a.size()) * sizeof(QChar)) == 0);
}

// ASCII case folding for the SQL key words looked for in statement texts, which are long
// and checked at every run (Qt's case-insensitive comparisons fold full Unicode).
inline char16_t ascii_upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; }
// Whether the text is the upper-case ASCII text `upper`, in any case.
bool equals_ascii_any_case(QStringView text, QLatin1String upper);
// Whether the upper-case ASCII text `upper` occurs in the text, in any case.
bool contains_ascii_any_case(QStringView text, QLatin1String upper);

// The character's code minus that of "0"; characters below "0" give 0.
int digit_value(QChar c);
// One-character flags of text columns: false for a blank, "0" and "N", true otherwise.
bool flag_char_set(QChar c);
// "0" plus the low 7 bits of n.
QChar number_to_char(int n);
// "0" plus n for n from 0 to 207, else "0".
QChar number_to_char_checked(int n);

QString pad_right(const QString& text, int length);
QString pad_left(const QString& text, int length);
QString pad_right_with(const QString& text, QChar fill, int length);
QString pad_left_with(const QString& text, QChar fill, int length);
// Fill on both sides up to width; an odd fill count puts the extra one on the right.
QString center_text_with(const QString& text, QChar fill, int width);
inline QString center_text(const QString& text, QChar fill, int width) { return center_text_with(text, fill, width); }
QString repeat_char(QChar c, int n);  // empty for n <= 0
QString right_part(const QString& text, int n);

// The part before the first separator, removed from text together with the separator;
// without a separator the whole text, leaving text empty.
QString next_token(const QString& separator, QString& text);
inline QString cut_token(const QString& separator, QString& text) { return next_token(separator, text); }

// The text upper-cased and trimmed, cut at each separator; trimmed non-empty parts are
// added (duplicates only when allowed).
void split_to_list_upper(QStringList& list, const QString& text, bool allow_duplicates, bool clear_first,
                         QChar separator);
// The lines joined by the separator; with quote each one an SQL literal (quote_sql_text).
QString join_list(const QStringList& list, QChar separator, bool quote);

// False for an empty name or one holding " * / : < > ? \ |; with name_part_only the
// folder part ("\", "/" or a drive's ":") is removed first.
bool is_valid_file_name(const QString& name, bool name_part_only);

}  // namespace zeter
