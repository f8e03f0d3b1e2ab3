#pragma once
// Typing into a widget as the keyboard does: QTest::keyClicks for plain ASCII, a key
// event carrying the text for letters such as č, š and ž (QTest knows no key for them).

#include <QString>

class QWidget;

namespace zeter::test {

void type_text(QWidget* widget, const QString& text);

}  // namespace zeter::test
