/*
 * Sends a string to a widget one QChar at a time, choosing the kind of event for each character.
 */
#include "key_typing.h"

#include <QTest>

namespace zeter::test {

void type_text(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClicks(widget, QString(c));
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

}  // namespace zeter::test
