#pragma once
// TVFileViewer: a read-only text view of one file. The text is read as UTF-8, or as
// Windows-1250 when it is not valid UTF-8 (files written on the Windows side).

#include <QPlainTextEdit>
#include <QStringList>

namespace zeter {

class TVFileViewer : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TVFileViewer(QWidget* parent = nullptr);

    // Loads the file and remembers its name; false (the view emptied) when it cannot be read.
    bool Open(const QString& file_name);
    QString FFileName;
};

// The lines of a text file, decoded as the viewer does; empty when it cannot be read.
QStringList read_text_lines(const QString& file_name, bool* ok = nullptr);

}  // namespace zeter
