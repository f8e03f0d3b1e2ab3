#pragma once
// The last rewrite of a PDF the output made: the document's head lines (one comment line
// "%Key=value" per non-empty entry of the printed-document information, in Windows-1250,
// after the version and binary lines, then an empty line) and the document information
// (title, author, subject, keywords).

#include "printing/report/output_part.h"

#include <QByteArray>
#include <QString>

namespace zeter {

// The head lines as they stand in the file, the closing empty line included; empty when
// every value is empty. A value's line breaks become blanks.
QByteArray pdf_head_text(const PrintedDocumentInfo& info);

// What else the rewrite may set: the creator and producer entries of the document
// information (empty: as written), and every stream stored uncompressed.
struct PdfFinishOptions {
    QString creator, producer;
    bool uncompressed = false;
};

// Rewrites the file in place (a file beside it renamed over it) with the head lines and
// the non-empty document information; false, the file unchanged and *error set, when the
// file is no readable PDF or cannot be replaced.
bool finish_pdf_file(const QString& file, const PrintedDocumentInfo& document_info, const PdfInfo& pdf_info,
                     QString* error = nullptr, const PdfFinishOptions& options = {});

}  // namespace zeter
