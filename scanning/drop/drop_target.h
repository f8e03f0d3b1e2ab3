#pragma once
// The Qt side of dropping files on the viewer's add-file button: the offered MIME formats
// become the formats the drop parser reads (a local file list as a wide file list, a plain
// text path as Unicode text, formats passed through by name), the copy effect is shown,
// and the file the parser finds is handed to the add-file path.

#include "scanning/drop/drop_parser.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMimeData;

namespace zeter::scanning {

// The formats of the data, in the data's order: "text/uri-list" (local files) as the file
// list 15, "text/plain" as Unicode text 13, application/x-qt-windows-mime;value="NAME" by
// NAME; other formats are left out.
QList<DropFormat> drop_formats_from_mime(const QMimeData& data);

// The wide file list (DROPFILES header, UTF-16LE names, each ended by a zero unit, and a
// zero unit at the end).
QByteArray wide_file_list(const QStringList& paths);

// Installed on a widget it accepts drags with the copy effect and, on a drop, calls
// add_file with the one file found (not called when none is). A write error of dropped
// contents is shown as an error. Owned by owner, else by the target.
class ScanDropTarget : public QObject {
    Q_OBJECT
public:
    ScanDropTarget(QWidget* target, std::function<void(const QString& file)> add_file, DropFileSystem fs = {},
                   QObject* owner = nullptr);

    // Moves to another control (nullptr: none); the old one no longer accepts drops.
    void set_target(QWidget* target);
    QWidget* target() const { return target_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> target_;
    std::function<void(const QString&)> add_file_;
    DropFileSystem fs_;
};

}  // namespace zeter::scanning
