/*
 * Applies one key or deletion at a time to an EditText, keeping it a readable number throughout.
 * type_numeric_key sorts the keys, deletes a selection through delete_numeric_char and works out a
 * raw text; settle then rewrites that text through the mask and moves the caret by the change in
 * length. Deletions take the same way through settle. The decimal separator is found by counting
 * from the end, so the text must carry exactly the mask's number of decimals.
 */
#include "forms/typing/numeric_typing.h"

#include "forms/typing/number_mask.h"

#include <algorithm>

namespace zeter {

namespace {

bool has_minus(const QString& t) { return t.contains(QLatin1Char('-')); }

// The data-aware edit writes integers as whole numbers (leading zeros vanish).
QString whole_number_text(const QString& t) {
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    // Text that is no number or overflows 64 bits becomes "0".
    return ok ? QString::number(n) : QStringLiteral("0");
}

bool whole_numbers(const NumberRules& r) {
    return r.family == NumberFamily::DataEdit && r.kind == NumberKind::Integer;
}

// The text after a change, re-formatted as the kind asks; the caret follows the change
// of length. False when the text cannot be read (the key then has no effect).
bool settle(EditText& e, QString raw, int caret, const NumberRules& r) {
    QString out = raw;
    if (r.reformats()) {
        bool ok = false;
        out = reformat_number_text(raw, r, &ok);
        if (!ok) return false;
    } else if (whole_numbers(r)) {
        out = whole_number_text(raw);
    }
    // Typing 4 into "123,00" before the comma gives raw "1234,00" with caret 4; a grouping mask
    // writes "1.234,00", so the caret moves to 5 and stays behind the 4.
    e.caret = std::clamp(caret + static_cast<int>(out.size() - raw.size()), 0, static_cast<int>(out.size()));
    e.text = out;
    e.selection = 0;
    return true;
}

}  // namespace

int NumberRules::decimals() const {
    // Integer still reports its mask's decimals here; the key and delete functions use 0 for it.
    if (kind == NumberKind::Text) return 0;
    return mask_decimals(mask);
}

QString zero_number_text(const NumberRules& r) {
    if (r.kind == NumberKind::Text) return {};
    return format_number_mask(r.mask, 0.0);
}

QString reformat_number_text(const QString& text, const NumberRules& r, bool* ok) {
    const auto v = read_number_text(text);
    if (ok) *ok = v.has_value();
    if (!v) return {};
    return format_number_mask(r.mask, *v);
}

void delete_numeric_char(EditText& e, bool backspace, const NumberRules& r) {
    // The character to remove, counted from 1; its index is c - 1.
    const int c = backspace ? e.caret : e.caret + 1;
    const QString& t = e.text;
    const int len = e.size();
    e.selection = 0;
    if (c <= 0 || c > len) return;
    const bool minus = has_minus(t);
    const QString z = r.kind == NumberKind::Text ? QString() : (minus ? QStringLiteral("-0") : QStringLiteral("0"));
    const int dec = r.kind == NumberKind::Integer ? 0 : r.decimals();
    QString raw;
    int caret = c - 1;
    if (dec > 0) {
        const int sep = len - dec - 1;  // index of the decimal separator
        const int i = c - 1;
        if (i > sep) {
            // The later decimals move up and a zero fills the end: deleting the 2 of "1,25" leaves
            // "1,50".
            raw = t.left(i) + t.mid(i + 1) + QLatin1Char('0');
        } else if (i == sep) {
            // The separator is never removed; the caret only steps over it in the direction of the
            // key.
            e.caret = backspace ? c - 1 : c;
            return;
        } else if (c == 2 && minus && len - dec == 3) {
            // The last whole digit leaves a zero: "-5,00" gives "-0,00" here, which settle writes
            // as "0,00".
            raw = z + t.mid(sep);
            caret = 1;
        } else if (c == 1 && len - dec == 2) {
            raw = z + t.mid(sep);
            caret = 1;
        } else {
            raw = t.left(i) + t.mid(i + 1);
        }
    } else if (len == 2 && minus && c == 2) {
        raw = z;
        caret = 1;
    } else if (len == 1 && c == 1) {
        raw = z;
        caret = std::min(1, static_cast<int>(z.size()));
    } else {
        raw = t.left(c - 1) + t.mid(c);
    }
    if (!settle(e, raw, caret, r)) return;
}

void delete_numeric_selection(EditText& e, const NumberRules& r) {
    int count = e.selection;
    // Deleting runs backwards from the end of the selection. With "23," selected in "123,45" the
    // three steps pass the comma, then remove 3 and 2, leaving "1,45".
    e.caret += e.selection;
    e.selection = 0;
    while (count-- > 0) delete_numeric_char(e, true, r);
}

void delete_numeric_key(EditText& e, const NumberRules& r) {
    if (e.selection > 0)
        delete_numeric_selection(e, r);
    else
        delete_numeric_char(e, false, r);
}

KeyResult type_numeric_key(EditText& e, QChar key, const NumberRules& r) {
    if (r.read_only) return KeyResult::Passed;
    const char16_t k = key.unicode();
    if (k == 0 || k == kCtrlC || k == kCtrlV || k == kCtrlX) return KeyResult::Passed;
    if (k == kEscape && r.family == NumberFamily::DataEdit) return KeyResult::Passed;

    // A decimal key only moves the caret, so the selection is dropped, not deleted. Backspace is
    // left out because its own branch below deletes the selection; doing it here too would take
    // one character more.
    if (k == u',' || k == u'.')
        e.selection = 0;
    else if (k != kBackspace && e.selection > 0)
        delete_numeric_selection(e, r);
    const bool decimal_key = k == u',' || k == u'.';
    // isDigit also accepts the digits of other scripts, hence the limit to ASCII.
    const bool digit = key.isDigit() && k < 128;
    const bool allowed = digit || decimal_key || k == kBackspace || k == u'*' || k == u'+' || k == u'-';
    const int dec = r.kind == NumberKind::Integer ? 0 : r.decimals();
    if (!allowed || (decimal_key && dec == 0)) return KeyResult::Consumed;

    if (k == u'*') {
        // The grid editor deletes everything step by step, while the other families write the zero
        // text at once; the two ways leave the caret in different places.
        if (r.family == NumberFamily::GridEditor) {
            e.caret = 0;
            e.selection = e.size();
            delete_numeric_selection(e, r);
        } else {
            e.text = zero_number_text(r);
            e.caret = r.family == NumberFamily::DataEdit && r.kind == NumberKind::Integer ? 1 : 0;
            e.selection = 0;
        }
        return KeyResult::Consumed;
    }
    if (k == u'-') {
        // The key sets the sign and does not toggle it; only "+" takes it away.
        if (!has_minus(e.text)) {
            e.text.prepend(QLatin1Char('-'));
            e.caret += 1;
        }
        return KeyResult::Consumed;
    }
    if (k == u'+') {
        if (e.text.startsWith(QLatin1Char('-'))) {
            e.text.remove(0, 1);
            e.caret = std::max(0, e.caret - 1);
        }
        return KeyResult::Consumed;
    }

    const int len = e.size();
    const bool minus = has_minus(e.text);
    const bool capped = !whole_numbers(r);
    // Behind the last decimal there is nothing left to overwrite.
    if (capped && e.caret >= len && dec > 0 && k != kBackspace && !decimal_key) return KeyResult::Consumed;
    if (capped && digit && e.caret < len - dec) {
        // The mask's length caps the text, with one place more for a minus: under "###0.00",
        // "1234,00" has 7 characters and takes no further whole digit.
        const int capacity = static_cast<int>(r.mask.size());
        if ((len == capacity && !minus) || (minus && len > capacity)) return KeyResult::Consumed;
    }
    if (decimal_key) {
        // Just behind the separator: 5 - 2 = 3 in "12,50".
        e.caret = len - dec;
        return KeyResult::Consumed;
    }
    // Nothing may be typed in front of the sign.
    if (minus && e.caret == 0) e.caret = 1;
    if (k == kBackspace) {
        if (e.selection > 0)
            delete_numeric_selection(e, r);
        else
            delete_numeric_char(e, true, r);
        return KeyResult::Consumed;
    }

    // A digit: what it replaces.
    const QString& t = e.text;
    // A leading zero is replaced, so 5 typed into "-0,00" gives "-5,00". Otherwise a digit
    // overwrites the one at the caret, except directly before the separator, where it is inserted
    // and the number grows.
    if (e.caret <= 2 && t.size() > 1 && t[1] == QLatin1Char('0') && minus) {
        e.caret = 1;
        e.selection = 1;
    } else if (e.caret <= 1 && !t.isEmpty() && t[0] == QLatin1Char('0')) {
        e.caret = 0;
        e.selection = 1;
    } else if (dec > 0 && e.caret != len - dec - 1) {
        e.selection = 1;
    } else {
        e.selection = 0;
    }
    const QString raw = t.left(e.caret) + key + t.mid(e.caret + e.selection);
    const int caret = e.caret + 1;
    if (r.reformats()) {
        bool ok = false;
        const QString out = reformat_number_text(raw, r, &ok);
        if (!ok) return KeyResult::Consumed;
        if (r.family == NumberFamily::DataEdit) {
            // The mask writes zero without a sign. Keeping the minus here, and in the branch for
            // the other families, lets "-0,00" survive until a digit other than zero is typed.
            if (minus && !out.startsWith(QLatin1Char('-'))) {
                e.text = QLatin1Char('-') + out;
                e.caret = 2;
                e.selection = 0;
                return KeyResult::Consumed;
            }
        } else if (raw.startsWith(QLatin1Char('-')) && out == raw.mid(1)) {
            e.text = raw;
            e.caret = caret;
            e.selection = 0;
            return KeyResult::Consumed;
        }
    }
    settle(e, raw, caret, r);
    return KeyResult::Consumed;
}

QString number_too_large_message(const QString& text, qint64 limit) {
    // Both values go into one arg call, so a "%2" inside the typed text is not replaced.
    return QStringLiteral("Število %1 je preveliko! Največje dovoljeno število je %2.")
        .arg(text.trimmed(), QString::number(limit));
}

}  // namespace zeter
