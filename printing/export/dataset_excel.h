#pragma once
// A dataset written into a workbook: XLS, or XLSX above 65500 records; one sheet
// "Stran1", a bold heading row of the field names, then one row per record read from the
// dataset's first record to its end (the dataset is left there).

#include <QString>

namespace zeter {

namespace db {
class Dataset;
}

struct DatasetExcelResult {
    bool written = false;
    bool cancelled = false;  // the field dialog was given up: nothing written
    QString file_name;       // the file written (its extension ".XLS" or ".XlsX")
    QString error;           // why nothing was written; already shown to the user
};

// The field dialog ("Izvoz podatkov v XLS datoteko" / "... v XlsX datoteko") offers a check
// box per field, all ticked or none by all_fields; skip_field_dialog takes all_fields as
// the choice. A file error (missing folder, file in use) is shown in an error box naming
// the file; an existing file of that name is replaced only by a complete workbook.
DatasetExcelResult write_dataset_excel(db::Dataset& dataset, const QString& file_name, bool all_fields,
                                       bool skip_field_dialog);

// More records than this go to XLSX.
constexpr int kDatasetXlsMaxRecords = 65500;

}  // namespace zeter
