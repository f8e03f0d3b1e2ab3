/*
 * Edits a time as "HH:MM" in overwrite mode, with one digit selected after most steps so that the
 * next key replaces it. type_time_key and move_in_time change the text and caret themselves, but
 * for now, later, earlier and clear they only return a TimeKey for the caller to act on.
 * commit_time reads the finished text separately and also accepts shorter forms.
 */
#include "forms/typing/time_typing.h"

#include <Qt>

#include <algorithm>

namespace zeter {

namespace {

const QChar kColon = QLatin1Char(':');

QString two(int n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); }

void select_one(EditText& e) {
    // The inner max keeps the bounds in order for an empty text, which gets caret 0 and no
    // selection.
    e.caret = std::clamp(e.caret, 0, std::max(0, e.size() - 1));
    e.selection = e.size() > 0 ? 1 : 0;
}

}  // namespace

QString time_entry_text(const QTime& time) { return two(time.hour()) + kColon + two(time.minute()); }

QTime step_time_minute(const QTime& time, int minutes) {
    // The remainder of a negative number is negative in C++, so a day is added and the remainder
    // taken again: 00:05 minus 10 minutes is -5, then 1435, which is 23:55.
    const int total = ((time.hour() * 60 + time.minute() + minutes) % 1440 + 1440) % 1440;
    return QTime(total / 60, total % 60);
}

TimeKey type_time_key(EditText& e, QChar key) {
    const char16_t k = key.unicode();
    switch (k) {
    case u'*': return TimeKey::Now;
    case u'+': return TimeKey::Later;
    case u'-': return TimeKey::Earlier;
    case u'/': return TimeKey::Clear;
    case u',':
    case u'.':
    case u':': {
        // An empty text needs a colon before the caret can jump behind it.
        if (e.text.isEmpty()) e.text = QStringLiteral("00:00");
        const int colon = static_cast<int>(e.text.indexOf(kColon));
        if (colon >= 0 && e.caret <= colon) {
            e.caret = colon + 1;
            e.selection = 0;
        }
        return TimeKey::Consumed;
    }
    default:
        break;
    }
    if (!key.isDigit() || k >= 128) return TimeKey::Consumed;

    const int at = e.caret;
    QString t = e.text.left(at) + key + e.text.mid(at + e.selection);
    if (!t.contains(kColon) && t.size() == 1) {
        // No hour starts with 3 to 9, so 7 gives "07:00" and the minutes come next; 1 gives
        // "10:00" and waits for the second hour digit.
        if (key > QLatin1Char('2')) {
            e.text = QLatin1Char('0') + QString(key) + QStringLiteral(":00");
            e.caret = 3;
        } else {
            e.text = QString(key) + QStringLiteral("0:00");
            e.caret = 1;
        }
        e.selection = 1;
        return TimeKey::Consumed;
    }
    const int colon = static_cast<int>(t.indexOf(kColon));
    int hour = (colon < 0 ? t : t.left(colon)).toInt();
    int minute = colon < 0 ? 0 : t.mid(colon + 1).toInt();
    int caret = at;
    bool repaired = false;
    if (hour > 23) {
        const int tens = hour / 10;
        // A 2 typed over the first digit of "19:00" makes 29, which is cut to 20 with the caret on
        // the second digit. Any other hour past 23 starts again at 00.
        if (at == 0 && tens <= 2) {
            hour = tens * 10;
            caret = 1;
        } else {
            hour = 0;
            caret = 0;
        }
        repaired = true;
    }
    if (minute > 59) {
        // 7 typed on the tens of "12:30" would make 70 minutes, so they return to 00 and the caret
        // stays on the tens.
        minute = 0;
        caret = 3;
        repaired = true;
    }
    e.text = two(hour) + kColon + two(minute);
    // The caret stops on the last digit, so further keys keep overwriting it.
    if (!repaired) caret = std::min(at + 1, e.size() - 1);
    // Index 2 is the colon, as the text was just written with a two-digit hour.
    if (caret == 2) caret = 3;
    e.caret = caret;
    e.selection = 1;
    return TimeKey::Consumed;
}

TimeKey move_in_time(EditText& e, int qt_key) {
    const int last = std::max(0, e.size() - 1);
    const int colon = static_cast<int>(e.text.indexOf(kColon));
    switch (qt_key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Home, End, PageUp and PageDown move nothing; they only select the digit at the caret
        // again.
        if (qt_key == Qt::Key_Left) e.caret = std::max(0, e.caret - 1);
        if (qt_key == Qt::Key_Right) e.caret = std::min(last, e.caret + 1);
        // The colon is skipped in the direction of travel: in "12:30" Right goes from 1 to 3 and
        // Left from 3 to 1.
        if (colon >= 0 && e.caret == colon) e.caret = qt_key == Qt::Key_Right ? colon + 1 : colon - 1;
        select_one(e);
        return TimeKey::Consumed;
    }
    case Qt::Key_Delete:
        return TimeKey::Clear;
    case Qt::Key_Backspace:
        if (!e.text.isEmpty()) {
            if (e.caret > 0) {
                e.caret -= 1;
                if (colon >= 0 && e.caret == colon) e.caret = colon - 1;
            }
            e.caret = std::clamp(e.caret, 0, last);
            // Backspace writes a zero instead of removing, which keeps the length: "12:34" with
            // caret 4 becomes "12:04". At caret 0 the first digit itself is zeroed.
            e.text[e.caret] = QLatin1Char('0');
        }
        select_one(e);
        return TimeKey::Consumed;
    default:
        return TimeKey::Passed;
    }
}

void click_in_time(EditText& e) {
    const int colon = static_cast<int>(e.text.indexOf(kColon));
    // A click on the colon selects the hour digit before it.
    if (colon >= 0 && e.caret == colon) e.caret = colon - 1;
    // Gives -1 for an empty text, which select_one raises to 0.
    if (e.caret >= e.size()) e.caret = e.size() - 1;
    select_one(e);
}

CommittedTime commit_time(const QString& input) {
    CommittedTime out;
    QString t = input.trimmed();
    if (t.isEmpty()) return out;
    // With the filling below, ":30" becomes "0:30", "8:" becomes "8:00" and "8:3" becomes "8:30".
    if (t.startsWith(kColon)) t.prepend(QLatin1Char('0'));
    const int colon = static_cast<int>(t.indexOf(kColon));
    if (colon >= 0)
        while (t.size() < colon + 3) t.append(QLatin1Char('0'));
    out.text = t;
    if (colon >= 0) {
        bool ok_h = false, ok_m = false;
        const int h = t.left(colon).toInt(&ok_h);
        const int m = t.mid(colon + 1).toInt(&ok_m);
        // A second colon, as in "8:30:15", makes the minutes unreadable and ends here too; the
        // text is already stored in the result.
        if (!ok_h || !ok_m || h < 0 || h > 23 || m < 0 || m > 59) {
            out.kind = CommittedTime::Kind::Invalid;
            return out;
        }
        out.kind = CommittedTime::Kind::Value;
        out.time = QTime(h, m);
        return out;
    }
    // Without a colon the text is read as a time of day; unreadable gives 00:00.
    bool ok = false;
    const int h = t.toInt(&ok);
    out.kind = CommittedTime::Kind::Value;
    // "8" gives 08:00 as the time, while the text stays "8".
    out.time = ok && h >= 0 && h <= 23 ? QTime(h, 0) : QTime(0, 0);
    return out;
}

}  // namespace zeter
