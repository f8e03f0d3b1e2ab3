/*
 * Edits one grid cell according to its column's type letter. Filling sets the mask, alignment,
 * shown text and stored value together; a key press is then sorted into deletion, row movement,
 * leaving, or typing by type. Number typing works on a copy of the text and caret, which the
 * typing rules change before it is written back to the widget. Row keys and Enter are left
 * unaccepted so that the parent can act on them.
 */
#include "forms/controls/numeric_inplace_edit.h"

#include "forms/controls/date_masks.h"
#include "forms/controls/line_edit_text.h"
#include "forms/controls/vctrl_grid.h"
#include "forms/typing/date_completion.h"
#include "forms/typing/entry_today.h"
#include "forms/typing/number_mask.h"

#include <QFocusEvent>
#include <QKeyEvent>

#include <cmath>

namespace zeter {

namespace {

// Zero decimals fall back to two: 0 ends the mask in "##0.00", 3 in "##0.000".
QString amount_mask(int decimals) {
    return QStringLiteral("###,###,###,##0.") + QString(decimals == 0 ? 2 : decimals, QLatin1Char('0'));
}

}  // namespace

TNumericInplaceEdit::TNumericInplaceEdit(TVCtrlGrid* grid, QWidget* parent) : QLineEdit(parent), grid_(grid) {
    setFrame(false);
}

// The mask has to be chosen before the text, since the decimals and the zero text of an empty
// number cell are derived from it.
void TNumericInplaceEdit::fill(QChar type, int decimals, const QString& text) {
    type_ = type;
    Qt::Alignment h = Qt::AlignLeft;
    switch (type.unicode()) {
    case u'A':
    case u'I': mask_ = QStringLiteral("###0"); h = Qt::AlignRight; break;
    case u'B': mask_ = QStringLiteral("#0"); h = Qt::AlignHCenter; break;
    case u'D': mask_ = kDateMask; break;
    case u'R': mask_ = amount_mask(decimals); h = Qt::AlignRight; break;
    default: mask_.clear(); break;
    }
    decimals_ = type == QLatin1Char('D') ? 0 : mask_decimals(mask_);
    setAlignment(h | Qt::AlignVCenter);
    // An empty number cell is typed from its zero text, so that digits go before the
    // decimals; it is written back only when the user types.
    const bool number = type == QLatin1Char('I') || type == QLatin1Char('R');
    setText(number && text.trimmed().isEmpty() ? format_number_mask(mask_, 0) : text);
    // Read back after the zero text is in place, so that an untouched empty number cell does not
    // count as changed.
    filled_text_ = this->text();
    const QString t = text.trimmed();
    switch (type.unicode()) {
    case u'A': value_ = t.isEmpty() ? QVariant(0) : QVariant(text); break;
    case u'B': value_ = t.isEmpty() ? QVariant() : QVariant(text); break;
    // Empty text gives a null variant, unreadable text a variant holding an invalid date.
    case u'D': value_ = t.isEmpty() ? QVariant() : QVariant(parse_entry_date(t).value_or(QDate())); break;
    case u'I': value_ = t.isEmpty() ? QVariant(0) : QVariant(t.toInt()); break;
    case u'R': value_ = t.isEmpty() ? QVariant(0) : QVariant(read_number_text(t).value_or(0)); break;
    default: value_ = text; break;
    }
}

NumberRules TNumericInplaceEdit::number_rules() const {
    NumberRules r;
    r.family = NumberFamily::GridEditor;
    r.mask = mask_;
    r.read_only = isReadOnly();
    r.kind = type_ == QLatin1Char('I')   ? NumberKind::Integer
             : type_ == QLatin1Char('R') ? NumberKind::Currency
                                         : NumberKind::Text;
    return r;
}

double TNumericInplaceEdit::AsCurrency() const { return read_number_text(text()).value_or(0); }

// Cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
int TNumericInplaceEdit::AsInteger() const { return static_cast<int>(std::trunc(AsCurrency())); }

QDate TNumericInplaceEdit::AsDate() const { return parse_entry_date(text().trimmed()).value_or(QDate(1980, 1, 1)); }

void TNumericInplaceEdit::setNumericValue(const QVariant& value) {
    switch (type_.unicode()) {
    case u'D': setText(format_date_mask(mask_, value.toDate())); break;
    case u'I':
    case u'R': setText(format_number_mask(mask_, value.toDouble())); break;
    default: setText(value.toString()); break;
    }
    // The stored value becomes the formatted text, whatever type came in. The filled text stays as
    // it was, so changed() reports a differing result.
    value_ = text();
}

bool TNumericInplaceEdit::leave_check() {
    if (type_ != QLatin1Char('D')) return true;
    const QString t = text().trimmed();
    if (t.isEmpty()) return true;
    // The completion returns a mark instead of a date when it fails; the text then stays as typed
    // for the user to correct.
    const QString completed = complete_date_text_default(t, true, 12);
    if (completed == QLatin1String(kBadDateMark)) return false;
    setText(completed);
    return true;
}

void TNumericInplaceEdit::apply(const EditText& e) { write_edit_text(this, e); }

void TNumericInplaceEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (event->reason() != Qt::MouseFocusReason) {
        selectAll();
        // Setting the cursor drops the selection just made: "1.234,50" gets the caret at position
        // 5, before the comma, and an amount without a comma at 0.
        if (type_ == QLatin1Char('R')) {
            const auto comma = text().indexOf(QLatin1Char(','));
            setCursorPosition(comma < 0 ? 0 : static_cast<int>(comma));
        }
    }
    // Rule 1 puts the caret at the end and rule 2 at the start, overriding the placement above.
    // The rule is cleared afterwards and so holds for one focus.
    if (caret_rule_ == 1 || caret_rule_ == 2) {
        deselect();
        setCursorPosition(caret_rule_ == 1 ? static_cast<int>(text().size()) : 0);
    }
    caret_rule_ = 0;
}

void TNumericInplaceEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Delete is taken first because typed_char gives nothing for it, and the key would fall
    // through to the plain QLineEdit.
    if (key == Qt::Key_Delete && !isReadOnly()) {
        EditText e = read_edit_text(this);
        delete_numeric_key(e, number_rules());
        apply(e);
        return;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        // A date is completed before the row changes; a bad one stays.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && !leave_check()) return;
        grid_->note_keyboard_move();
        event->ignore();
        return;
    }
    const QChar c = typed_char(event);
    if (c.isNull()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (c.unicode() == 13) {
        if (!leave_check()) return;
        event->ignore();
        return;
    }
    if (c.unicode() == kEscape) {
        selectAll();
        event->ignore();
        return;
    }
    switch (type_.unicode()) {
    case u'B':
        yes_no_key(c);
        return;
    case u'D':
        date_key(c);
        return;
    case u'I':
    case u'R': {
        // Clipboard keys arrive as control characters and must reach QLineEdit, not the digit
        // rules.
        if (c.unicode() == kCtrlC || c.unicode() == kCtrlV || c.unicode() == kCtrlX) {
            QLineEdit::keyPressEvent(event);
            return;
        }
        EditText e = read_edit_text(this);
        type_numeric_key(e, c, number_rules());
        apply(e);
        return;
    }
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void TNumericInplaceEdit::yes_no_key(QChar c) {
    if (isReadOnly()) return;
    const char16_t u = c.unicode();
    if (u == kCtrlC || u == kCtrlV || u == kCtrlX) return;
    if (u == kBackspace) {
        backspace();
        return;
    }
    QString to;
    // Space toggles: an empty cell or the false text becomes true, any other text false.
    if (u == u' ')
        to = !text().isEmpty() && text() != grid_->BoolCharFalse ? grid_->BoolCharFalse : grid_->BoolCharTrue;
    else if (QStringLiteral("*-0Nn").contains(c))
        to = grid_->BoolCharFalse;
    else if (QStringLiteral("+1DYdy").contains(c))
        to = grid_->BoolCharTrue;
    else
        return;
    setText(to);
    value_ = to;
    deselect();
    setCursorPosition(1);
}

void TNumericInplaceEdit::date_key(QChar c) {
    const char16_t u = c.unicode();
    const QDate today = entry_today();
    if (u == kBackspace) {
        EditText e = read_edit_text(this);
        delete_numeric_char(e, true, number_rules());
        apply(e);
        return;
    }
    if (u == u'*') {
        setNumericValue(today);
        return;
    }
    if (u == u'+' || u == u'-') {
        const QString t = text().trimmed();
        QDate d = today;
        // An empty cell gets today itself. Otherwise the date is stepped, so "+" on 31.12.2025
        // gives 01.01.2026, and unreadable text steps from today.
        if (!t.isEmpty()) {
            d = parse_entry_date(complete_date_text(t, {}, false, true, 12)).value_or(today);
            d = d.addDays(u == u'+' ? 1 : -1);
        }
        setNumericValue(d);
        return;
    }
    // Other characters are dropped; insert also replaces selected text.
    if (u == u',' || u == u'.' || (u >= u'0' && u <= u'9')) insert(QString(c));
}

}  // namespace zeter
