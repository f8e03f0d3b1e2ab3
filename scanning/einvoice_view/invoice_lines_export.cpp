/*
 * Picks a free file name for the invoice lines and passes the preview's grid to the general grid
 * export, which writes the file and opens it.
 */
#include "scanning/einvoice_view/invoice_lines_export.h"

#include "core/files/file_helpers.h"
#include "core/files/unique_names.h"
#include "core/state/company_state.h"
#include "forms/interfaces/grid_outputs.h"
#include "scanning/einvoice_view/invoice_preview.h"

#include <QDir>
#include <QTableView>
#include <QFileInfo>

namespace zeter::scanning {

QString invoice_lines_file(const QString& folder) {
    const QDir dir(folder);
    const QString file = dir.filePath(QStringLiteral("Postavke.xlsx"));
    // Either sign is enough: the workbook itself in use, or a lock file beside it.
    if (!file_in_use(file) && !QFileInfo::exists(dir.filePath(QStringLiteral(".~lock.Postavke.xlsx#")))) return file;
    return dir.filePath(QStringLiteral("Postavke ") + random_unique_name() + QStringLiteral(".xlsx"));
}

bool export_invoice_lines(TInvoicePreview& preview, QString* file, const QString& folder) {
    // Leaves before *file is touched, so the caller's string keeps its old value.
    if (preview.mtbPos.record_count() == 0) return false;
    GridOutputRequest request;
    request.view = preview.tvDat;
    request.caption = QStringLiteral("Postavke");
    request.file_name = invoice_lines_file(folder.isEmpty() ? current_company().direktorij : folder);
    request.open_file = true;
    // Set before the export, so the name is known even when the export then fails.
    if (file) *file = request.file_name;
    return export_grid(request);
}

}  // namespace zeter::scanning
