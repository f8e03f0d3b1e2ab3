#pragma once
// A PDF of image pages written as the pages come: each page's image, content and page
// objects go to the file at once, so only the objects' offsets are kept, whatever the
// number of pages. A4 pages with the picture fitted and centred.

#include "scanning/ocr_io/page_stream.h"

#include <QFile>
#include <QString>

#include <vector>

namespace zeter::scanning {

// A4 in points.
inline constexpr double kA4Width = 595.276;
inline constexpr double kA4Height = 841.89;

class ImagePageWriter {
public:
    // Starts the file (made anew, never one that is there), the writer's earlier file
    // forgotten; false with the reason in *error, and then no file is left.
    bool open(const QString& path, QString* error);
    // One page showing the stream's image; false with the reason when it cannot be written.
    bool add(const PageStream& s, QString* error);
    // The page tree, the cross-reference table and the trailer; the file closed.
    bool close(QString* error);
    int pages() const { return int(pages_.size()); }
    bool is_open() const { return file_.isOpen(); }
    QString path() const { return file_.fileName(); }

private:
    // Number of the object written next, its offset recorded.
    int begin_object();
    bool write(const QByteArray& bytes);
    bool fail(QString* error);

    QFile file_;
    qint64 at_ = 0;
    std::vector<qint64> offsets_;  // of objects 1, 2, ...
    std::vector<int> pages_;       // the page objects' numbers
    bool ok_ = true;
};

}  // namespace zeter::scanning
