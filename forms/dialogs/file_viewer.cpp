/*
 * Turns a file's bytes into lines and shows them as one read-only document that can be searched.
 * The lines are joined with a plain '\n', so offsets in toPlainText match cursor positions when a
 * search selects its hit. The selection carries a search on: without soGlobal, the next search
 * starts from it. Caret moves reach the owner through ShowStatus and its callback.
 */
#include "forms/dialogs/file_viewer.h"

#include "core/text/win1250.h"

#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QRegularExpression>
#include <QStringDecoder>

namespace zeter {

namespace {

QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The flag is set by the decode above, so the test must come after it. A single invalid
    // sequence sends the whole file to Windows-1250.
    if (utf8.hasError())
        return from_win1250(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

}  // namespace

QStringList read_text_lines(const QString& file_name, bool* ok) {
    QFile file(file_name);
    if (!file.open(QIODevice::ReadOnly)) {
        if (ok)
            *ok = false;
        return {};
    }
    if (ok)
        *ok = true;
    QString text = decode(file.readAll());
    // A final line break would make split return an extra empty line: "a\r\nb\r\n" must give "a"
    // and "b". Only one break is dropped, so "a\n\n" still gives "a" and an empty line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
    if (text.isEmpty())
        return {};
    // The pair stands first in the pattern so that "\r\n" counts as one break, not two.
    return text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
}

TVFileViewer::TVFileViewer(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("buf"));
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A read-only text still shows its caret, so the user sees where a search goes on.
    setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Reports moves that pass no event handler below, such as those made by Search and
    // SetCaretPosition. A key that moves the caret is therefore reported twice.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { ShowStatus(); });
}

int TVFileViewer::CaretLine() const { return textCursor().blockNumber() + 1; }

int TVFileViewer::CaretColumn() const { return textCursor().positionInBlock(); }

void TVFileViewer::ShowStatus() {
    if (FOnShowStatus) FOnShowStatus(this, CaretLine(), CaretColumn());
}

void TVFileViewer::keyPressEvent(QKeyEvent* event) {
    QPlainTextEdit::keyPressEvent(event);
    ShowStatus();
}

void TVFileViewer::mousePressEvent(QMouseEvent* event) {
    QPlainTextEdit::mousePressEvent(event);
    ShowStatus();
}

void TVFileViewer::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    ShowStatus();
}

bool TVFileViewer::Search(const QString& key, TSearchOptionSet options) {
    if (key.isEmpty()) return false;
    const QString text = toPlainText();
    const Qt::CaseSensitivity cs =
        options.contains(TSearchOptions::soMatchCase) ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const bool backward = options.contains(TSearchOptions::soBackward);
    QTextCursor c = textCursor();
    const qsizetype sel_start = c.selectionStart();
    const qsizetype sel_length = c.selectionEnd() - c.selectionStart();
    qsizetype start = sel_start;
    bool on_hit = false;
    // A selection equal to the key, under the same case rule, counts as the previous hit. Any
    // other selection only supplies its start.
    if (sel_length > 0 && text.mid(sel_start, sel_length).compare(key, cs) == 0) {
        if (start >= text.size()) {
            if (backward) c.setPosition(static_cast<int>(sel_start));
            else c.setPosition(c.selectionEnd());
            setTextCursor(c);
            return false;
        }
        // One character on, not the key's length, so overlapping hits are found: "aa" in "aaa" is
        // hit at 0 and then at 1.
        if (!backward) ++start;
        on_hit = true;
    }
    if (options.contains(TSearchOptions::soGlobal)) start = backward ? text.size() : 0;
    qsizetype at = -1;
    // A backward hit must end at or before start: with start 10 and a key of 3, the last candidate
    // is 7. The room check is needed because lastIndexOf counts a negative position from the end
    // of the text.
    if (!backward) {
        at = text.indexOf(key, start, cs);
    } else if (start - key.size() >= 0) {
        at = text.lastIndexOf(key, start - key.size(), cs);
    }
    if (at >= 0) {
        c.setPosition(static_cast<int>(at));
        c.setPosition(static_cast<int>(at + key.size()), QTextCursor::KeepAnchor);
        setTextCursor(c);
        ensureCursorVisible();
        ++FFindCount;
        return true;
    }
    // No further hit: the old selection collapses to its far side in the search direction, so the
    // user sees that the search ended.
    if (on_hit) {
        const int end = c.selectionEnd();
        c.setPosition(backward ? static_cast<int>(sel_start) : end);
        setTextCursor(c);
    }
    return false;
}

void TVFileViewer::SetCaretPosition(int line, int column) {
    const QTextBlock block = document()->findBlockByNumber(line - 1);
    if (!block.isValid()) return;
    QTextCursor c(block);
    // The block length includes the line separator, hence the minus one: "abc" has length 4 and
    // takes columns up to 3, while 5 leaves the caret at the line start.
    if (column > 0 && column <= block.length() - 1) c.setPosition(block.position() + column);
    setTextCursor(c);
    ensureCursorVisible();
}

bool TVFileViewer::Open(const QString& file_name) {
    bool ok = false;
    const QStringList lines = read_text_lines(file_name, &ok);
    // The name is stored even when reading failed, so FFileName alone does not tell that the text
    // was loaded.
    FFileName = file_name;
    setPlainText(lines.join(QLatin1Char('\n')));
    return ok;
}

}  // namespace zeter
