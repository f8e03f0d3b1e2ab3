/*
 * A typed edit box that keeps its own value instead of a dataset field: the numeric type picks the
 * mask, the alignment and the way keys are handled. setNumericValue sets text and value_ together,
 * while typing mostly changes the text alone. Numbers are therefore read back from the text, but
 * dates and times from value_, which leave brings up to date when the focus goes. Keys run from
 * keyPressEvent through key_press to the date, time or numeric handling, and pasted characters
 * join them at key_press.
 */
#include "forms/controls/vnumeric_edit.h"

#include "core/ui/messages.h"
#include "forms/controls/date_masks.h"
#include "forms/controls/line_edit_text.h"
#include "forms/typing/date_completion.h"
#include "forms/typing/entry_today.h"
#include "forms/typing/number_mask.h"
#include "forms/typing/time_typing.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <limits>

namespace zeter {

namespace {

// Anything that is not a date, a date with time or a readable string gives a null date. That is
// how setNumericValue(0) empties a date box.
QDate date_of(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return {};
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    if (v.typeId() == QMetaType::QString) return parse_entry_date(v.toString()).value_or(QDate());
    return {};
}

}  // namespace

TVNumericEdit::TVNumericEdit(QWidget* parent) : QLineEdit(parent) {
    setFixedWidth(73);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAcceptDrops(true);
    setNumericValue(0);
}

bool TVNumericEdit::is_number() const {
    return type_ == VNumericType::vntFloat || type_ == VNumericType::vntCurrency ||
           type_ == VNumericType::vntInteger || type_ == VNumericType::vntInt64;
}

NumberRules TVNumericEdit::number_rules() const {
    NumberRules r;
    r.family = NumberFamily::NumericEdit;
    r.mask = mask_;
    r.read_only = isReadOnly();
    switch (type_) {
    case VNumericType::vntFloat: r.kind = NumberKind::Float; break;
    case VNumericType::vntCurrency: r.kind = NumberKind::Currency; break;
    case VNumericType::vntInteger:
    case VNumericType::vntInt64: r.kind = NumberKind::Integer; break;
    default: r.kind = NumberKind::Text; break;
    }
    return r;
}

// A new type replaces the mask, the alignment and the value with its own defaults, so a custom
// mask has to be set after the type. Setting the same type again keeps them and only shows the
// value anew.
void TVNumericEdit::setNumericType(VNumericType type) {
    if (type != type_) {
        switch (type) {
        case VNumericType::vntFloat: mask_ = QStringLiteral("#####0.00"); break;
        case VNumericType::vntCurrency: mask_ = QStringLiteral("###,###,###,##0.00"); break;
        case VNumericType::vntInteger: mask_ = QStringLiteral("#####0"); break;
        case VNumericType::vntInt64: mask_ = QStringLiteral("#######0"); break;
        case VNumericType::vntDate: mask_ = kDateMask; break;
        case VNumericType::vntTime: mask_ = QStringLiteral("HH:NN"); break;
        case VNumericType::vntNone: mask_.clear(); break;
        }
        const bool left = type == VNumericType::vntDate || type == VNumericType::vntTime || type == VNumericType::vntNone;
        setAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
        // Has to change before setNumericValue runs below, because that chooses its formatting by
        // type_.
        type_ = type;
        if (type == VNumericType::vntDate)
            value_ = entry_today();
        else if (type == VNumericType::vntTime)
            value_ = QTime::currentTime();
        else if (type == VNumericType::vntNone)
            value_ = QString();
        else
            value_ = 0;
    }
    decimals_ = (type_ == VNumericType::vntDate || type_ == VNumericType::vntTime) ? 0 : mask_decimals(mask_);
    setNumericValue(value_);
}

// The text on show keeps its old format until something formats it again, such as the next
// setNumericValue.
void TVNumericEdit::setNumericXMask(const QString& mask) {
    mask_ = mask;
    decimals_ = (type_ == VNumericType::vntDate || type_ == VNumericType::vntTime) ? 0 : mask_decimals(mask_);
}

void TVNumericEdit::setNumericValue(const QVariant& value) {
    switch (type_) {
    case VNumericType::vntFloat:
    case VNumericType::vntCurrency:
    case VNumericType::vntInteger:
    case VNumericType::vntInt64: {
        bool ok = false;
        double v = value.toDouble(&ok);
        // QVariant reads strings with a decimal point only, so "12,50" fails there and goes to
        // read_number_text. This also serves value_ itself, which holds formatted text for
        // numbers.
        if (!ok && value.typeId() == QMetaType::QString) v = read_number_text(value.toString()).value_or(0);
        setText(format_number_mask(mask_, v));
        // Stores the formatted text, so value_ carries no more decimals than the mask shows.
        value_ = text().isEmpty() ? QVariant(0) : QVariant(text());
        break;
    }
    case VNumericType::vntDate: {
        const QDate d = date_of(value);
        setText(format_date_mask(mask_, d));
        // 0 stands for no date: it is neither a QDate nor a string, so AsDate returns a null date
        // for it.
        value_ = d.isValid() ? QVariant(d) : QVariant(0);
        break;
    }
    case VNumericType::vntTime: {
        QTime t;
        if (value.typeId() == QMetaType::QTime)
            t = value.toTime();
        else if (value.typeId() == QMetaType::QDateTime)
            t = value.toDateTime().time();
        // Rebuilt from hours, minutes and seconds to drop the milliseconds. Values that are no
        // time clear the box.
        set_time_value(t.isValid() ? std::optional<QTime>(QTime(t.hour(), t.minute(), t.second())) : std::nullopt);
        break;
    }
    case VNumericType::vntNone:
        setText(value.toString());
        value_ = value;
        break;
    }
    update();
}

// The one place that sets a time and its text together; nullopt empties both. The first character
// is selected afterwards, ready for overtyping.
void TVNumericEdit::set_time_value(const std::optional<QTime>& t) {
    value_ = t ? QVariant(*t) : QVariant();
    setText(t ? format_time_mask(mask_, *t) : QString());
    EditText e = read_edit_text(this);
    e.caret = 0;
    e.selection = e.text.isEmpty() ? 0 : 1;
    apply(e);
}

// Changes only the text; value_ keeps what it held. A number box shows a formatted 0 instead of
// going blank.
void TVNumericEdit::Clear() {
    if (is_number())
        setText(format_number_mask(mask_, 0));
    else
        setText(QString());
}

std::optional<double> TVNumericEdit::read_text() const { return read_number_text(text()); }

// Reading can change the box: text that is no number is replaced through Clear, and 0 is returned.
double TVNumericEdit::AsFloat() {
    const auto v = read_text();
    if (!v) {
        Clear();
        return 0;
    }
    return *v;
}

double TVNumericEdit::AsCurrency() { return AsFloat(); }

int TVNumericEdit::AsInteger() {
    // The fraction goes before the range test, so 2147483647.9 still gives 2147483647, while
    // 2147483648 gives 0.
    const double v = std::trunc(AsFloat());
    if (v > std::numeric_limits<int>::max() || v < std::numeric_limits<int>::min()) return 0;
    return static_cast<int>(v);
}

qint64 TVNumericEdit::AsInt64() {
    const double v = std::trunc(AsFloat());
    // 9.2e18 lies a little below 2^63, so whatever passes can be cast without overflow.
    if (std::fabs(v) >= 9.2e18) return 0;
    return static_cast<qint64>(v);
}

QDate TVNumericEdit::AsDate() const {
    if (!value_.isValid() || value_.isNull()) return {};
    if (value_.typeId() == QMetaType::QDate) return value_.toDate();
    if (value_.typeId() != QMetaType::QString) return {};
    // After leave, value_ is the completed text and not a QDate, so it is completed against the
    // mask and parsed here.
    const QString completed = complete_date_text(value_.toString(), mask_, false, true, 12);
    return parse_entry_date(completed).value_or(QDate());
}

QTime TVNumericEdit::AsTime() const { return value_.typeId() == QMetaType::QTime ? value_.toTime() : QTime(); }

// The setters of this group set the type first, since setNumericValue reads its input according to
// the type. A mask set by the caller survives only if the type was already the same.
void TVNumericEdit::setAsFloat(double v) {
    setNumericType(VNumericType::vntFloat);
    setNumericValue(v);
}
void TVNumericEdit::setAsCurrency(double v) {
    setNumericType(VNumericType::vntCurrency);
    setNumericValue(v);
}
void TVNumericEdit::setAsInteger(int v) {
    setNumericType(VNumericType::vntInteger);
    setNumericValue(v);
}
void TVNumericEdit::setAsInt64(qint64 v) {
    setNumericType(VNumericType::vntInt64);
    setNumericValue(static_cast<double>(v));
}
void TVNumericEdit::setAsDate(const QDate& d) {
    setNumericType(VNumericType::vntDate);
    setNumericValue(d.isValid() ? QVariant(d) : QVariant(0));
}
void TVNumericEdit::setAsTime(const QTime& t) {
    setNumericType(VNumericType::vntTime);
    setNumericValue(t.isValid() ? QVariant(t) : QVariant());
}

void TVNumericEdit::apply(const EditText& e) { write_edit_text(this, e); }

void TVNumericEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (type_ == VNumericType::vntTime) {
        EditText e = read_edit_text(this);
        e.caret = 0;
        e.selection = e.text.isEmpty() ? 0 : 1;
        apply(e);
    } else if (auto_select_ && event->reason() != Qt::MouseFocusReason) {
        selectAll();
    }
    emit OnEnter();
}

void TVNumericEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A pop-up or another window taking the keyboard is no leaving of the field.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    if (!leave()) {
        // Taking the focus back has to wait until the present focus change is over.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
    }
    // Sent after a refusal too; by then leave has recorded the outcome in refused_.
    emit OnExit();
}

// Checks and tidies the entry by type. It returns false, which brings the focus back, only for a
// date that cannot be completed or a whole number that is too large; other bad entries are just
// signalled.
bool TVNumericEdit::leave() {
    bool keep = false;
    // Equal limits switch the range check off. A value outside the range emits OnInvalidEntry but
    // does not hold the focus.
    if (min_ != max_) {
        const double v = AsFloat();
        if (v < min_ || v > max_) emit OnInvalidEntry();
    }
    switch (type_) {
    case VNumericType::vntDate: {
        // Separators left at the end are dropped before completion: "5.3." becomes "5.3", and a
        // lone dot counts as empty.
        QString t = text().trimmed();
        while (t.endsWith(QLatin1Char(',')) || t.endsWith(QLatin1Char('.'))) t.chop(1);
        if (t.isEmpty()) {
            value_ = 0;
            setText(QString());
            break;
        }
        const QString completed = complete_date_text_default(t, true, 12);
        if (completed == QLatin1String(kBadDateMark)) {
            keep = true;
            break;
        }
        // Stored before the next line, because AsDate reads value_ to format the text.
        value_ = completed;
        setText(format_date_mask(mask_, AsDate()));
        break;
    }
    case VNumericType::vntTime: {
        // An invalid time leaves text and value_ as they were, and the focus may still move on.
        const CommittedTime c = commit_time(text());
        if (c.kind == CommittedTime::Kind::Empty) {
            value_ = QVariant();
            setText(QString());
        } else if (c.kind == CommittedTime::Kind::Invalid) {
            emit OnInvalidEntry();
        } else {
            value_ = c.time;
            setText(c.text);
        }
        break;
    }
    case VNumericType::vntFloat:
    case VNumericType::vntCurrency:
        // Only a negative number is formatted anew here; others stay as typed.
        if (text().trimmed().startsWith(QLatin1Char('-'))) {
            const auto v = read_text();
            if (v) setText(format_number_mask(mask_, *v));
        }
        break;
    case VNumericType::vntInteger:
    case VNumericType::vntInt64: {
        // A number the kind cannot hold is refused rather than read as 0.
        const auto v = read_text();
        const qint64 limit = type_ == VNumericType::vntInteger ? kIntegerFieldLimit : kInt64FieldLimit;
        // 2^63 itself is past a 64-bit field, though double(limit) rounds up to it.
        const double whole = v ? std::fabs(std::trunc(*v)) : 0;
        if (v && (type_ == VNumericType::vntInteger ? whole > double(limit) : whole >= 0x1p63)) {
            show_error(number_too_large_message(text(), limit));
            keep = true;
        }
        break;
    }
    case VNumericType::vntNone:
        break;
    }
    refused_ = keep;
    return !keep;
}

// Keys that edit in place are tried first, then stepping and the clipboard, and the rest goes to
// key_press as characters. In a time box, keys that move_in_time does not take fall through to the
// later tests.
void TVNumericEdit::keyPressEvent(QKeyEvent* event) {
    if (isReadOnly()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    // Key down.
    if (type_ == VNumericType::vntTime) {
        EditText e = read_edit_text(this);
        const TimeKey r = move_in_time(e, key);
        if (r == TimeKey::Clear) {
            set_time_value(std::nullopt);
            return;
        }
        if (r == TimeKey::Consumed) {
            apply(e);
            return;
        }
    } else if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        EditText e = read_edit_text(this);
        delete_numeric_key(e, number_rules());
        apply(e);
        return;
    }
    if ((key == Qt::Key_PageUp || key == Qt::Key_PageDown) &&
        (type_ == VNumericType::vntInteger || type_ == VNumericType::vntInt64)) {
        // Steps from the text, not from value_: "12" and Page Up give 13, and an empty or
        // unreadable box counts as 0 and gives 1.
        setNumericValue(std::trunc(read_text().value_or(0)) + (key == Qt::Key_PageUp ? 1 : -1));
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste_text();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut_text();
        return;
    }
    const QChar c = typed_char(event);
    if (c == QChar(13) || c == QChar(kEscape)) {
        // Moving on and closing are the form's keys.
        event->ignore();
        return;
    }
    if (c.isNull() || c == QChar(kCtrlC)) {
        // Keys without a character, such as the arrows, and copying keep the behaviour of
        // QLineEdit.
        QLineEdit::keyPressEvent(event);
        return;
    }
    key_press(c);
}

void TVNumericEdit::key_press(QChar key) {
    switch (type_) {
    case VNumericType::vntDate:
        date_key(key);
        return;
    case VNumericType::vntTime:
        time_key(key);
        return;
    case VNumericType::vntNone:
        // Handled by hand because the event itself is not passed on to QLineEdit from here.
        if (key.unicode() == kBackspace)
            backspace();
        else
            insert(QString(key));
        return;
    default: {
        EditText e = read_edit_text(this);
        type_numeric_key(e, key, number_rules());
        apply(e);
        return;
    }
    }
}

void TVNumericEdit::date_key(QChar key) {
    switch (key.unicode()) {
    case u'*':
        setNumericValue(entry_today());
        return;
    case u'/':
        setNumericValue(0);
        return;
    case u'+':
    case u'-': {
        // Steps from value_, so a date just typed is not the starting point until leave has stored
        // it. With an empty box or no stored date the key enters today's date.
        const QDate stored = AsDate();
        if (text().trimmed().isEmpty() || !stored.isValid()) {
            setNumericValue(entry_today());
            return;
        }
        // The mask takes part in the step, so its size is settled by step_date_by_mask and not
        // here.
        setNumericValue(step_date_by_mask(mask_, stored, key == QLatin1Char('+') ? 1 : -1));
        return;
    }
    default:
        if (key.unicode() == kBackspace)
            backspace();
        else
            insert(QString(key));
    }
}

void TVNumericEdit::time_key(QChar key) {
    // Takes over the typed time first, so that plus and minus start from what is on show: "12:30"
    // and plus give 12:31. Text that is not a valid time leaves value_ alone.
    if (!text().trimmed().isEmpty()) {
        const CommittedTime c = commit_time(text());
        if (c.kind == CommittedTime::Kind::Value) value_ = c.time;
    }
    EditText e = read_edit_text(this);
    const QTime now = QTime::currentTime();
    const QTime stored = AsTime();
    switch (type_time_key(e, key)) {
    case TimeKey::Now:
        // Entered without seconds, so stepping by minutes starts from a whole minute.
        set_time_value(QTime(now.hour(), now.minute()));
        return;
    case TimeKey::Later:
        set_time_value(text().isEmpty() || !stored.isValid() ? QTime(now.hour(), now.minute())
                                                              : step_time_minute(stored, 1));
        return;
    case TimeKey::Earlier:
        set_time_value(text().isEmpty() || !stored.isValid() ? QTime(now.hour(), now.minute())
                                                              : step_time_minute(stored, -1));
        return;
    case TimeKey::Clear:
        set_time_value(std::nullopt);
        return;
    default:
        apply(e);
    }
}

void TVNumericEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (type_ != VNumericType::vntTime) return;
    EditText e = read_edit_text(this);
    // Lets click_in_time adjust the caret and selection that QLineEdit has just set from the
    // click.
    click_in_time(e);
    apply(e);
}

// Replaces the selection and then feeds the clipboard to key_press one character at a time, so
// pasted text obeys the same rules as typing, command characters included. Time boxes take no
// paste.
void TVNumericEdit::paste_text() {
    if (type_ == VNumericType::vntTime) return;
    QString clip = QApplication::clipboard()->text();
    EditText e = read_edit_text(this);
    delete_numeric_selection(e, number_rules());
    apply(e);
    if (type_ == VNumericType::vntFloat) {
        const auto dot = clip.indexOf(QLatin1Char('.'));
        const auto comma = clip.indexOf(QLatin1Char(','));
        // If both separators occur, the one that comes first is taken for grouping and removed:
        // "1.234,56" becomes "1234,56" and "1,234.56" becomes "1234.56".
        if (dot >= 0 && comma >= 0) clip.remove(dot < comma ? QLatin1Char('.') : QLatin1Char(','));
    }
    for (QChar c : clip) key_press(c);
}

void TVNumericEdit::cut_text() {
    EditText e = read_edit_text(this);
    // With nothing selected the clipboard keeps its content.
    if (e.selection <= 0) return;
    QApplication::clipboard()->setText(e.text.mid(e.caret, e.selection));
    delete_numeric_selection(e, number_rules());
    apply(e);
}

void TVNumericEdit::dragEnterEvent(QDragEnterEvent* event) {
    // Qt delivers the drop only if the drag was accepted on entering.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(event);
}

void TVNumericEdit::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        QLineEdit::dropEvent(event);
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    // Walks the list backwards, so files a, b, c are reported as c, b, a, one signal each. Links
    // that are not local files are skipped.
    for (auto it = urls.crbegin(); it != urls.crend(); ++it)
        if (it->isLocalFile()) emit OnSystemDrop(it->toLocalFile());
    event->acceptProposedAction();
}

}  // namespace zeter
