#pragma once
// The document information of a printout as comment lines at the head of its PDF file:
// after the version line and the binary comment line, "%Key=Value" for each non-empty
// value (ProgramName, DocumentType, ID_Company, ID_Employee, DocumentDate, DocumentPeriod,
// DocumentTitle, DocumentSubject), then an empty line. The cross-reference offsets move
// with the inserted bytes, so the file stays valid.

#include "printing/report/output_part.h"

#include <QByteArray>

namespace zeter {

// The PDF with the lines; the PDF unchanged when every value is empty. Empty when the
// file has no cross-reference table this can move (the caller keeps the original).
QByteArray with_document_info_lines(const QByteArray& pdf, const PrintedDocumentInfo& info);

bool has_document_info(const PrintedDocumentInfo& info);

}  // namespace zeter
