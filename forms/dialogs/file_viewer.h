#pragma once
// TVFileViewer: a read-only text view of one file, with both scroll bars, no wrapping
// and the selection always shown. The text is read as UTF-8, or as Windows-1250 when it
// is not valid UTF-8 (files written on the Windows side). It searches its text and
// tells its owner where the caret is after every key, click and mouse move.

#include <QPlainTextEdit>
#include <QStringList>

#include <functional>

namespace zeter {

enum class TSearchOptions { soFind, soBackward, soMatchCase, soGlobal, soReplace, soReplaceAll, soWholeWord, soSelText };

// A set of TSearchOptions; only soBackward, soMatchCase and soGlobal change a search.
class TSearchOptionSet {
public:
    TSearchOptionSet() = default;
    TSearchOptionSet(std::initializer_list<TSearchOptions> options) {
        for (TSearchOptions o : options) include(o);
    }
    bool contains(TSearchOptions o) const { return (bits_ & bit(o)) != 0; }
    void include(TSearchOptions o) { bits_ |= bit(o); }
    void exclude(TSearchOptions o) { bits_ &= ~bit(o); }
    void set(TSearchOptions o, bool on) { on ? include(o) : exclude(o); }

private:
    static unsigned bit(TSearchOptions o) { return 1u << static_cast<unsigned>(o); }
    unsigned bits_ = 0;
};

class TVFileViewer : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TVFileViewer(QWidget* parent = nullptr);

    // Loads the file and remembers its name; false (the view emptied) when it cannot be read.
    bool Open(const QString& file_name);
    // Selects the next (or, backward, the previous) occurrence of the key from the caret;
    // a search that starts on a hit goes past it. False when there is none.
    bool Search(const QString& key, TSearchOptionSet options);
    // The caret to the column of the 1-based line (its start when the line is shorter);
    // nothing for a line that does not exist.
    void SetCaretPosition(int line, int column);
    // 1-based line of the caret and characters before it on that line.
    int CaretLine() const;
    int CaretColumn() const;

    QString FFileName;
    int FFindCount = 0;
    int FReplaceCount = 0;
    using TShowStatusEvent = std::function<void(QObject* sender, int line, int column)>;
    TShowStatusEvent FOnShowStatus;

protected:
    // Calls FOnShowStatus with the caret's line and column.
    virtual void ShowStatus();
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};

// The lines of a text file, decoded as the viewer does; empty when it cannot be read.
QStringList read_text_lines(const QString& file_name, bool* ok = nullptr);

}  // namespace zeter
