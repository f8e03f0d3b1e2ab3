#pragma once
// "Izvoz v XLSX": the e-invoice lines of the preview into "Postavke.xlsx" of the company
// folder, or "Postavke <random>.xlsx" beside it when that file is in use (open in a
// spreadsheet program, or its lock file is there), then opened with its program.

#include <QString>

namespace zeter::scanning {

class TInvoicePreview;

// The file the export writes in the folder.
QString invoice_lines_file(const QString& folder);

// False when there are no lines or the export failed (shown by the exporter); *file gets
// the name written.
bool export_invoice_lines(TInvoicePreview& preview, QString* file = nullptr, const QString& folder = {});

}  // namespace zeter::scanning
