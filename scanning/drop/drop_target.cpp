/*
 * Filters the drag and drop events of one widget. On a drop, the MIME data is turned into
 * DropFormat entries in its own order, parse_dropped_formats picks the file, and the result goes
 * either to the error message or to the add_file callback. The byte layouts built here have to
 * match what the parser reads: little-endian UTF-16 with a zero unit after each text.
 */
#include "scanning/drop/drop_target.h"

#include "core/ui/messages.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace zeter::scanning {

namespace {

void append_utf16(QByteArray& out, const QString& text) {
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    out.append("\0\0", 2);
}

void append_dword(QByteArray& out, quint32 v) {
    // Lowest byte first: 20 becomes 14 00 00 00 in hex.
    for (int i = 0; i < 4; ++i) out.append(char((v >> (8 * i)) & 0xFF));
}

const QString kWindowsMime = QStringLiteral("application/x-qt-windows-mime;value=\"");

int effect_bits(Qt::DropActions actions) {
    // Translates Qt's flags into the numbers drop_effect works with; copy and move together give
    // 3.
    return (actions & Qt::CopyAction ? 1 : 0) | (actions & Qt::MoveAction ? 2 : 0) | (actions & Qt::LinkAction ? 4 : 0);
}

Qt::DropAction action_of(int bits, Qt::DropAction proposed) {
    if (bits & 1) return Qt::CopyAction;
    return proposed;
}

}  // namespace

QByteArray wide_file_list(const QStringList& paths) {
    QByteArray out;
    // Five values of four bytes make the 20-byte header, so the names start at offset 20. The
    // single path "C:\a" gives 20 + 8 + 2 + 2 = 32 bytes.
    append_dword(out, 20);  // offset of the names
    append_dword(out, 0);   // drop point
    append_dword(out, 0);
    append_dword(out, 0);   // not in the client area
    append_dword(out, 1);   // wide names
    for (const QString& p : paths) append_utf16(out, p);
    out.append("\0\0", 2);
    return out;
}

QList<DropFormat> drop_formats_from_mime(const QMimeData& data) {
    QList<DropFormat> formats;
    for (const QString& mime : data.formats()) {
        if (mime == u"text/uri-list") {
            QStringList paths;
            for (const QUrl& url : data.urls())
                if (url.isLocalFile()) paths << url.toLocalFile();
            // A list of web links alone leaves paths empty and offers no file list at all.
            if (!paths.isEmpty()) formats.append({kDropFileList, {}, wide_file_list(paths)});
        } else if (mime == u"text/plain") {
            QByteArray wide;
            // Any text is passed on as a possible path; the parser makes it the file only if one
            // exists under that name.
            append_utf16(wide, data.text().trimmed());
            formats.append({kDropFileGroup, {}, wide});
        } else if (mime.startsWith(kWindowsMime) && mime.endsWith(u'"')) {
            const QString name = mime.mid(kWindowsMime.size(), mime.size() - kWindowsMime.size() - 1);
            // Number 0 leaves the choice to the name in drop_format_kind; a name it doesn't know
            // stays 0 and the parser passes over it.
            formats.append({0, name, data.data(mime)});
        }
    }
    return formats;
}

ScanDropTarget::ScanDropTarget(QWidget* target, std::function<void(const QString&)> add_file, DropFileSystem fs,
                               QObject* owner)
    : QObject(owner ? owner : target), add_file_(std::move(add_file)), fs_(std::move(fs)) {
    set_target(target);
}

void ScanDropTarget::set_target(QWidget* target) {
    // target_ is a QPointer and reads null once its widget is destroyed, so the old control is
    // only touched while it exists.
    if (target_ == target) return;
    if (target_) {
        target_->removeEventFilter(this);
        target_->setAcceptDrops(false);
    }
    target_ = target;
    if (target_) {
        target_->setAcceptDrops(true);
        target_->installEventFilter(this);
    }
}

bool ScanDropTarget::eventFilter(QObject* watched, QEvent* event) {
    if (!target_ || watched != target_.data()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* e = static_cast<QDragMoveEvent*>(event);
        // accept() keeps the action set here, while acceptProposedAction() would bring back the
        // source's own. With copy and move offered and move proposed, the bits are 3, drop_effect
        // gives 1 and the action is copy.
        e->setDropAction(action_of(drop_effect(effect_bits(e->possibleActions())), e->proposedAction()));
        e->accept();
        return true;
    }
    case QEvent::DragLeave:
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        e->setDropAction(action_of(drop_effect(effect_bits(e->possibleActions())), e->proposedAction()));
        e->accept();
        if (!e->mimeData()) return true;
        const DropOutcome out = parse_dropped_formats(drop_formats_from_mime(*e->mimeData()), fs_);
        // An error takes precedence over a file; with neither, the drop ends without a message.
        if (!out.error.isEmpty())
            show_error(out.error);
        else if (!out.file.isEmpty() && add_file_)
            add_file_(out.file);
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

}  // namespace zeter::scanning
