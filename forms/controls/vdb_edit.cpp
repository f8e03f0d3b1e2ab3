/*
 * Lets the user type into a dataset field, with keys handled according to the kind that the
 * field's type, the mask and the date type give. A key passes from keyPressEvent to key_press and
 * on to the numeric, date or time handling, and start_edit must succeed before an entry changes.
 * Typed text waits in the box, marked through link_.modified(), until leave or the link's writer
 * calls write_field, which converts it. Command keys such as a date's plus skip that wait and
 * write a value at once through write_or_report. show_field brings the field's value back into the
 * box.
 */
#include "forms/controls/vdb_edit.h"

#include "core/ui/messages.h"
#include "core/text/wall_clock.h"
#include "forms/controls/line_edit_text.h"
#include "forms/typing/date_completion.h"
#include "forms/typing/entry_today.h"
#include "forms/typing/number_mask.h"
#include "forms/typing/time_typing.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace zeter {

namespace {

// Gives the form in which a date is edited. With detDateTime the year decides the time part: 8:07
// on 5 March 1999 gives "05.03.1999 08:07", the same time in 2024 gives "05.03.2024 8:07:00".
QString date_entry_text(const QDateTime& dt, TDateEditType type) {
    if (!dt.isValid()) return {};
    if (type == TDateEditType::detDateTime) {
        if (dt.date().year() < 2000) return dt.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
        return dt.toString(QStringLiteral("dd.MM.yyyy H:mm:ss"));
    }
    return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
}

// The largest magnitude a field can hold; 0 for no limit.
double field_limit(const db::FieldDef& def) {
    switch (def.type) {
    case db::FieldType::SmallInt: return 32767.0;
    case db::FieldType::Integer: return 2147483647.0;
    case db::FieldType::BigInt: return 9.2e18;
    // The scale takes digits from the whole part: with scale 2 the limit is 9.2e18 / 100 = 9.2e16.
    case db::FieldType::Numeric: return 9.2e18 / std::pow(10.0, def.scale);
    default: return 0;
    }
}

// The value of a date field holding day and time of day.
QVariant date_value(const db::FieldDef& def, const QDate& d, const QTime& t) {
    if (def.type == db::FieldType::Date) return d;
    // A missing time of day becomes midnight, so callers may pass an invalid QTime.
    return wall_clock(d, t.isValid() ? t : QTime(0, 0));
}

// The whole text has to fit one format; "8:05" fails the first for want of seconds and is read by
// the second as 08:05:00.
std::optional<QTime> parse_time_part(const QString& text) {
    for (const char* f : {"H:mm:ss", "H:mm", "HH:mm:ss", "HH:mm"}) {
        const QTime t = QTime::fromString(text, QLatin1String(f));
        if (t.isValid()) return t;
    }
    return std::nullopt;
}

}  // namespace

TVDBEdit::TVDBEdit(QWidget* parent) : QLineEdit(parent) {
    // The box stays read-only until the link is editing; editing_changed lifts this. Keys still
    // arrive at keyPressEvent meanwhile, and start_edit there opens the edit.
    QLineEdit::setReadOnly(true);
    connect(&link_, &FieldLink::data_changed, this, &TVDBEdit::show_field);
    connect(&link_, &FieldLink::editing_changed, this, &TVDBEdit::editing_changed);
    connect(this, &QLineEdit::textEdited, this, [this] { link_.modified(); });
    link_.set_writer([this] { return write_field(); });
    show_field();
}

TVDBEdit::~TVDBEdit() {
    // The writer captures this and reads the box's text, so it is taken out before the object
    // comes apart.
    link_.set_writer({});
    close_calendar();
}

// Worked out afresh at each call, since it depends on the field, on the mask's decimals and on the
// date type. A Double field with 2 decimals is Currency, with 5 it is Float; a Timestamp is Time
// only under detTime.
TVDBEdit::Kind TVDBEdit::kind() const {
    if (!link_.has_field()) return Kind::None;
    switch (link_.field().type()) {
    case db::FieldType::Integer: return Kind::Integer;
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: return decimals_ > 4 ? Kind::Float : Kind::Currency;
    case db::FieldType::Date:
    case db::FieldType::Timestamp: return date_type_ == TDateEditType::detTime ? Kind::Time : Kind::Date;
    default: return Kind::Text;
    }
}

void TVDBEdit::setFormatMask(const QString& mask) {
    mask_ = mask;
    decimals_ = mask_decimals(mask);
    // Only these two kinds are drawn through the mask, so other fields need no redraw.
    const Kind k = kind();
    if (k == Kind::Float || k == Kind::Currency) show_field();
}

void TVDBEdit::setDateEditType(TDateEditType type) {
    if (type == date_type_) return;
    date_type_ = type;
    show_field();
}

NumberRules TVDBEdit::number_rules() const {
    NumberRules r;
    r.family = NumberFamily::DataEdit;
    r.mask = mask_;
    r.read_only = link_.read_only();
    const Kind k = kind();
    r.kind = k == Kind::Integer ? NumberKind::Integer
             : k == Kind::Float  ? NumberKind::Float
             : k == Kind::Currency ? NumberKind::Currency
                                   : NumberKind::Text;
    return r;
}

void TVDBEdit::show_field() {
    const Kind k = kind();
    if (k == Kind::None) {
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        setText(QString());
        return;
    }
    const db::Field f = link_.field();
    const bool numeric = k == Kind::Integer || k == Kind::Float || k == Kind::Currency;
    setAlignment((numeric ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    // Set before the text, because QLineEdit cuts text to its maximum length. 32767, the default
    // of QLineEdit, lifts a limit left by a shorter text field.
    setMaxLength(k == Kind::Text && db::is_text_type(f.type()) && f.def().size > 0 && f.type() != db::FieldType::TextBlob
                     ? f.def().size
                     : 32767);
    switch (k) {
    case Kind::Integer: setText(QString::number(f.as_integer())); break;
    case Kind::Float:
    case Kind::Currency: setText(format_number_mask(mask_, f.as_double())); break;
    case Kind::Time:
        setText(f.is_null() ? QString() : time_entry_text(f.as_date_time().time()));
        break;
    case Kind::Date:
        // While the box has the focus a date appears in the form that can be edited; otherwise the
        // field's own display text is used.
        setText(focused_ ? date_entry_text(f.as_date_time(), date_type_) : f.as_string());
        break;
    default: setText(f.as_string()); break;
    }
}

void TVDBEdit::editing_changed() { QLineEdit::setReadOnly(!link_.editing() || link_.read_only()); }

// Marks the entry as modified only if the text differs, so that moving the caret alone does not
// make leave write the field. The mark is needed here because QLineEdit does not emit textEdited
// for text set by code.
void TVDBEdit::apply(const EditText& e) {
    if (e.text != text()) link_.modified();
    write_edit_text(this, e);
}

// Every changing key goes through here first. When the dataset refuses to edit, the reason is
// shown and the caller has to drop the key.
bool TVDBEdit::start_edit() {
    if (link_.editing()) return true;
    if (link_.edit()) return true;
    show_error(link_.error());
    return false;
}

bool TVDBEdit::valid_char(QChar c) const {
    const char16_t u = c.unicode();
    const bool digit = u >= u'0' && u <= u'9';
    switch (kind()) {
    case Kind::Integer: return digit || u == u'+' || u == u'-';
    case Kind::Float:
    // The letter a is let through because key_press turns it into the decimal comma.
    case Kind::Currency: return digit || u == u'+' || u == u'-' || u == u',' || u == u'a';
    case Kind::Date:
        return digit || u == u',' || u == u'/' || u == u'+' || u == u'-' || u == u' ' ||
               (u == u':' && date_type_ == TDateEditType::detDateTime);
    default: return true;
    }
}

// Blank text succeeds with an invalid QVariant. A false result with an empty error makes
// write_field fail without a message of its own.
bool TVDBEdit::converted_value(QVariant& value, QString& error) const {
    const QString t = text().trimmed();
    const db::FieldDef& def = link_.field().def();
    value = QVariant();
    if (t.isEmpty()) return true;
    switch (kind()) {
    case Kind::Integer:
    case Kind::Float:
    case Kind::Currency: {
        // Text that cannot be read as a number counts as 0.
        const double v = read_number_text(t).value_or(0.0);
        const double limit = field_limit(def);
        // Checked before the cast below, as converting a double outside the range of the integer
        // type is undefined. In an Integer field 3000000000 exceeds 2147483647 and is refused with
        // a message.
        if (limit > 0 && std::fabs(v) > limit) {
            error = QStringLiteral("Število %1 je preveliko za polje %2!").arg(t, def.name);
            return false;
        }
        if (kind() == Kind::Integer)
            value = static_cast<qlonglong>(std::trunc(v));
        else
            value = v;
        return true;
    }
    case Kind::Date: {
        const int blank = static_cast<int>(t.indexOf(QLatin1Char(' ')));
        // With detDateTime the first blank parts day from time: "5.3.2024 8:05" gives "5.3.2024"
        // and "8:05". Without a blank the whole text is the date and the time stays midnight.
        const QString date_part = date_type_ == TDateEditType::detDateTime && blank > 0 ? t.left(blank) : t;
        const QString completed = complete_date_text_default(date_part, previous_year_, from_month_);
        if (completed == QLatin1String(kBadDateMark)) return false;  // the message was shown
        const auto d = parse_entry_date(completed);
        if (!d) return false;
        QTime time(0, 0);
        if (date_type_ == TDateEditType::detDateTime && blank > 0) {
            const auto tp = parse_time_part(t.mid(blank + 1).trimmed());
            if (!tp) {
                error = QStringLiteral("Napačen čas! (%1)").arg(t.mid(blank + 1).trimmed());
                return false;
            }
            time = *tp;
        }
        value = date_value(def, *d, time);
        return true;
    }
    case Kind::Time: {
        const CommittedTime c = commit_time(text());
        if (c.kind != CommittedTime::Kind::Value) {
            error = QStringLiteral("Napačen čas! (%1)").arg(t);
            return false;
        }
        // The time replaces the time of day; the day stays.
        const QDateTime old = link_.field().as_date_time();
        value = date_value(def, old.isValid() ? old.date() : entry_today(), c.time);
        return true;
    }
    default:
        value = t;
        return true;
    }
}

bool TVDBEdit::write_field() {
    QVariant v;
    QString error;
    if (!converted_value(v, error)) {
        if (!error.isEmpty()) show_error(error);
        return false;
    }
    if (!link_.write_value(v)) {
        show_error(link_.error());
        return false;
    }
    return true;
}

bool TVDBEdit::leave() {
    // An entry the user did not touch is not written back: the shown text may be
    // rounded by the mask.
    if (!link_.editing() || !link_.has_field() || !link_.is_modified()) return true;
    return write_field();
}

void TVDBEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Focus coming back from the calendar while it is open must leave text and selection alone.
    if (event->reason() == Qt::PopupFocusReason && calendar_) return;
    // focused_ stays true after a refused entry or a switch of windows, so coming back does not
    // replace the user's text with the field's value here.
    if (!focused_) {
        focused_ = true;
        show_field();
    }
    selectAll();
    switch (kind()) {
    case Kind::Float:
    case Kind::Currency:
        if (!auto_select_) {
            setText(format_number_mask(mask_, link_.field().as_double()));
            // Puts the caret at the end of the whole part: in "12,50" it lands at 2, before the
            // comma.
            const auto comma = text().indexOf(QLatin1Char(','));
            setCursorPosition(comma < 0 ? static_cast<int>(text().size()) : static_cast<int>(comma));
        }
        break;
    case Kind::Time: {
        close_calendar();
        EditText e = read_edit_text(this);
        // Selects just the first character, so that typing starts on the first digit of the hours.
        e.caret = 0;
        e.selection = e.text.isEmpty() ? 0 : 1;
        write_edit_text(this, e);
        break;
    }
    case Kind::Date:
        close_calendar();
        selectAll();
        break;
    default:
        break;
    }
}

void TVDBEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // The calendar and other windows take the focus only for a while, so the entry is neither
    // written nor checked.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    if (!leave()) {
        // The entry stays for the user to mend; no exit event.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            selectAll();
        });
        return;
    }
    // Cleared before the reset, so that any redraw it causes already uses the display form for
    // dates.
    focused_ = false;
    link_.reset();
    emit OnExit();
}

// The order of the tests matters: keys that move or delete within times and numbers come first,
// then the calendar, clipboard and text deletion, and only what is left is treated as a typed
// character. Each branch that changes the entry calls start_edit before it does so.
void TVDBEdit::keyPressEvent(QKeyEvent* event) {
    const Kind k = kind();
    if (link_.read_only() || k == Kind::None) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const bool numeric = k == Kind::Integer || k == Kind::Float || k == Kind::Currency;
    if (k == Kind::Time) {
        EditText e = read_edit_text(this);
        const TimeKey r = move_in_time(e, key);
        if (r == TimeKey::Clear) {
            if (start_edit()) apply(EditText{});
            return;
        }
        if (r == TimeKey::Consumed) {
            // Backspace is the only consumed key that needs the dataset in edit mode; the others
            // may move the caret while the field is just being viewed.
            if (key == Qt::Key_Backspace && !start_edit()) return;
            apply(e);
            return;
        }
    }
    if (numeric && key == Qt::Key_Delete) {
        if (!start_edit()) return;
        EditText e = read_edit_text(this);
        delete_numeric_key(e, number_rules());
        apply(e);
        return;
    }
    if (k == Kind::Date && key == Qt::Key_F1 && !(event->modifiers() & Qt::ShiftModifier)) {
        open_calendar();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        if (!start_edit()) return;
        paste();
        link_.modified();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (!start_edit()) return;
        cut();
        link_.modified();
        if (numeric) write_or_report(0);
        return;
    }
    if (k == Kind::Text && (key == Qt::Key_Delete || (key == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier))) {
        // The box is read-only until the edit starts, and QLineEdit would then ignore these keys.
        if (!start_edit()) return;
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = typed_char(event);
    if (c.isNull() || c.unicode() == kCtrlC) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (c.unicode() == 13) {
        // Ignoring the event hands Enter on to the parent widget.
        event->ignore();
        return;
    }
    if (c.unicode() == kEscape) {
        // Escape drops the entry and ends here: the event stays accepted, so the parent does not
        // get it.
        link_.reset();
        selectAll();
        return;
    }
    if (key_press(c)) QLineEdit::keyPressEvent(event);
}

bool TVDBEdit::key_press(QChar c) {
    const Kind k = kind();
    const char16_t u = c.unicode();
    if (k == Kind::Time) {
        // Of the printable characters only those from * to : pass, which takes in the digits, the
        // signs, the separators and the slash.
        if (u >= 0x20 && (u < u'*' || u > u':')) return false;
        if (u == u',' || u == u'.' || u == u':') {
            if (!start_edit()) return false;
            EditText e = read_edit_text(this);
            type_time_key(e, c);
            apply(e);
            return false;
        }
    }
    // The star and the dot skip the check for every kind, since the handlers below deal with them.
    // Control characters skip it as well.
    if (u >= 0x20 && u <= 0xFF && u != u'*' && u != u'.' && !valid_char(c)) {
        QApplication::beep();
        return false;
    }
    if ((u == kBackspace || u == kCtrlV || u == kCtrlX || (u >= 0x20 && u <= 0x2D9)) && !start_edit()) return false;
    switch (k) {
    case Kind::Integer:
    case Kind::Float:
    case Kind::Currency: {
        QChar key = c;
        if (k != Kind::Integer && key == QLatin1Char('a')) key = QLatin1Char(',');
        EditText e = read_edit_text(this);
        type_numeric_key(e, key, number_rules());
        apply(e);
        // The star sets the field to 0, and that write may redraw the box, so the text worked out
        // by type_numeric_key is put back afterwards.
        if (u == u'*') {
            write_or_report(0);
            write_edit_text(this, e);
        }
        return false;
    }
    case Kind::Date:
        date_key(c);
        return false;
    case Kind::Time:
        time_key(c);
        return false;
    default:
        return true;  // texts type as the edit box types
    }
}

// The star, slash and sign keys write the field at once: today, no value, or one day on or back.
// Other characters are only inserted and are converted when the entry is written.
void TVDBEdit::date_key(QChar c) {
    const db::FieldDef& def = link_.field().def();
    const QDate today = entry_today();
    switch (c.unicode()) {
    case u'*':
        write_or_report(date_value(def, today, {}));
        return;
    case u'/':
        write_or_report(QVariant());
        return;
    case u'+':
    case u'-': {
        const QString t = text().trimmed();
        // Steps from the typed text, not from the stored value: "31.12.2024" and plus give 1
        // January 2025. An empty box gives today without a step, and unreadable text steps from
        // today.
        QDate base = today;
        if (!t.isEmpty()) {
            const int blank = static_cast<int>(t.indexOf(QLatin1Char(' ')));
            const QString completed =
                complete_date_text(blank > 0 ? t.left(blank) : t, {}, false, previous_year_, from_month_);
            base = parse_entry_date(completed).value_or(today);
            base = base.addDays(c == QLatin1Char('+') ? 1 : -1);
        }
        // A step changes the day only; the time of day already in the field is carried over.
        const QDateTime old = link_.field().as_date_time();
        write_or_report(date_value(def, base, old.isValid() ? old.time() : QTime()));
        return;
    }
    default:
        if (c.unicode() == kBackspace)
            backspace();
        else
            insert(QString(c));
        link_.modified();
    }
}

void TVDBEdit::time_key(QChar c) {
    const db::FieldDef& def = link_.field().def();
    const QDateTime old = link_.field().as_date_time();
    // A time is stored with a day: the field's own, or today's entry date if it has none.
    const QDate day = old.isValid() ? old.date() : entry_today();
    const QTime now = QTime::currentTime();
    EditText e = read_edit_text(this);
    switch (type_time_key(e, c)) {
    case TimeKey::Now:
        write_or_report(date_value(def, day, QTime(now.hour(), now.minute(), now.second())));
        return;
    case TimeKey::Later:
    case TimeKey::Earlier: {
        const int step = c == QLatin1Char('+') ? 60 : -60;
        if (text().trimmed().isEmpty()) {
            write_or_report(date_value(def, day, now));
            return;
        }
        // The typed text is written first so that the step starts from it; if it is refused, no
        // step follows.
        if (!write_field()) return;
        const QDateTime cur = link_.field().as_date_time();
        // Adding to the full date and time lets the day roll over: 23:59 plus 60 seconds is 00:00
        // on the next day.
        const QDateTime next = cur.addSecs(step);
        write_or_report(def.type == db::FieldType::Date ? QVariant(next.date()) : QVariant(next));
        return;
    }
    case TimeKey::Clear:
        write_or_report(QVariant());
        return;
    default:
        apply(e);
    }
}

// Writes a ready value without passing through converted_value, so the text in the box plays no
// part.
void TVDBEdit::write_or_report(const QVariant& value) {
    if (!start_edit()) return;
    if (!link_.write_value(value)) show_error(link_.error());
    if (focused_) selectAll();
}

void TVDBEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (kind() != Kind::Time) return;
    EditText e = read_edit_text(this);
    click_in_time(e);
    write_edit_text(this, e);
}

void TVDBEdit::open_calendar() {
    if (no_calendar_) return;
    close_calendar();
    auto* cal = new QCalendarWidget(this);
    cal->setWindowFlags(Qt::Popup);
    // Closing also deletes the calendar; calendar_ is a QPointer and turns null by itself if the
    // user dismisses it.
    cal->setAttribute(Qt::WA_DeleteOnClose);
    const QDateTime cur = link_.field().as_date_time();
    cal->setSelectedDate(cur.isValid() ? cur.date() : entry_today());
    // Only a click on a day picks it; the title and its arrows only page.
    connect(cal, &QCalendarWidget::clicked, this, [this](const QDate& d) {
        const QDateTime old = link_.field().as_date_time();
        write_or_report(date_value(link_.field().def(), d, old.isValid() ? old.time() : QTime()));
        close_calendar();
        setFocus(Qt::OtherFocusReason);
    });
    cal->adjustSize();
    const QRect screen = this->screen() ? this->screen()->geometry() : QRect(0, 0, 1 << 16, 1 << 16);
    QPoint at = mapToGlobal(QPoint(0, height()));
    // Opens above the box if there is no room below. With the box from 976 to 1000, a calendar 200
    // high and a screen bottom of 1079, 1200 is too low, so it starts at 776.
    if (at.y() + cal->height() >= screen.bottom()) at.setY(mapToGlobal(QPoint(0, 0)).y() - cal->height());
    if (at.x() + cal->width() >= screen.right()) at.setX(mapToGlobal(QPoint(width(), 0)).x() - cal->width());
    cal->move(at);
    calendar_ = cal;
    cal->show();
    // This reason is what the focus handlers test to tell the calendar from a real leaving of the
    // box.
    cal->setFocus(Qt::PopupFocusReason);
}

QCalendarWidget* TVDBEdit::calendar() const { return qobject_cast<QCalendarWidget*>(calendar_.data()); }

void TVDBEdit::close_calendar() {
    if (calendar_) calendar_->close();
    // Deletion after close is deferred, so the pointer is cleared here for calendar() to report
    // none at once.
    calendar_ = nullptr;
}

}  // namespace zeter
