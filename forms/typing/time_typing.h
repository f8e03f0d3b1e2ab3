#pragma once
// HH:MM typed in overwrite mode: digits replace the selected character, hours and
// minutes out of range are repaired at once, ",", "." and ":" jump to the minutes, the
// caret never rests on the colon. The step keys are reported back to the edit, which
// owns the value.

#include "forms/typing/edit_text.h"

#include <QChar>
#include <QTime>

#include <optional>

namespace zeter {

enum class TimeKey {
    Passed,
    Consumed,
    Now,      // "*": the current time
    Later,    // "+": one minute later
    Earlier,  // "-": one minute earlier
    Clear,    // "/" and Delete: no time
};

// The text of a time as the edits show it.
QString time_entry_text(const QTime& time);
// One minute later or earlier, seconds dropped, wrapping round midnight.
QTime step_time_minute(const QTime& time, int minutes);

TimeKey type_time_key(EditText& e, QChar key);
// Key down (a Qt::Key): Left, Right, Home, End, Page Up/Down, Delete and Backspace.
TimeKey move_in_time(EditText& e, int qt_key);
// After a mouse click: never on the colon nor at the end; one character selected.
void click_in_time(EditText& e);

struct CommittedTime {
    enum class Kind { Empty, Invalid, Value } kind = Kind::Empty;
    QTime time;
    QString text;  // the text as repaired ("9:5" becomes "9:50")
};
// The text of a time edit that is left.
CommittedTime commit_time(const QString& text);

}  // namespace zeter
