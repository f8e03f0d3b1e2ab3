#pragma once
// Turning the shown pages of the viewer: the whole PDF or one of its pages, or the shown
// image, stored into the page row at once.

#include <QByteArray>
#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

enum class RotationKind { Right = 1, Half = 2, Left = 3 };  // 90° clockwise, 180°, 90° counter-clockwise

// The PDF with the given 0-based page (all pages when page < 0) turned further by the kind's
// angle; a protected PDF keeps its protection. Empty with *error set when the PDF cannot be
// read or the page does not exist.
QByteArray rotate_pdf_pages(const QByteArray& pdf, int page, RotationKind kind, QString* error);

// RotatePages: only with a current page row. On the PDF tab the PDF's pages (page < 0: all,
// else that 0-based page), elsewhere the shown image; the turned content is stored and shown
// again. False when nothing was turned; an error has been shown then.
bool RotatePages(TfrmSkenOgled2& frame, int page, RotationKind kind);

// Attaches actRotate90All, actRotate270All, actRotatePage90 and actRotatePage270.
void wire_rotate_commands(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
