#pragma once
// The words of a PDF page where poppler places them (pdftotext -bbox), in points from the
// page's top left, so that a test decides by the printout's geometry.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace zeter::test {

struct PdfWord {
    QString text;
    QRectF box;
};

// The words of the page (1 is the first) and the page's size; none when the tool fails.
std::vector<PdfWord> pdf_page_words(const QString& pdf, int page, QSizeF* size);

}  // namespace zeter::test
