#pragma once
// The kinds of document files by extension, and the files of a work folder.

#include <QString>

namespace zeter::scanning {

// 0 other or blank, 1 JPEG, 2 TIFF (also ".TIF@..."), 3 XML, 4 HTML, 5 Word/RTF, 6 BMP,
// 7 GIF, 8 PNG, 9 PDF, 10 text.
int document_file_kind(const QString& file_name);

// Deletes the files (never folders; a link itself, not its target) of folder that match mask;
// an empty mask is "*.*". Failures are not reported.
void delete_files_by_mask(const QString& folder, const QString& mask);

// A page's stored content in a temporary file, and the file as it is attached.
struct TSkenPriponke {
    QString SkenTIF;
    QString SkenKotPriponka;
};

}  // namespace zeter::scanning
