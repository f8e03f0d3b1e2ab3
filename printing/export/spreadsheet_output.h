#pragma once
// A report's sheets written as workbooks: the sheets that fit the old format go to one
// XLS file, the others (more than 65500 records or 256 fields) to an XLSX file; then the
// workbook is opened with its program or mailed. The back-end of spreadsheet slots.

#include "core/files/spreadsheet_format.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

namespace zeter {

struct OTiskal;
class SheetRowStore;

// The whole output of the sheets (the dialogs, the files, the closing box, the mail).
bool write_spreadsheet(OTiskal& output);
// One workbook of the entries whose Format is format, under file_name, in that format. False with the error (naming the
// file) when it could not be written. write_spreadsheet opens what it wrote unless output.mail_file; a file no program
// opens is told as saved, with where.
bool write_spreadsheet_file(OTiskal& output, SpreadsheetFormat format, const QString& file_name, QString* error);

// The name to write: an existing file of that name is replaced by the writer once the
// new file is complete; when it cannot be (read-only, a folder), "base(1).ext" ...
// "base(20).ext" are tried the same way and the first that is free is taken. With all 20
// taken the name stays. Names in keep (files this output wrote) are never taken.
void unique_output_name(QString& file_name, const QStringList& keep = {});

// The worksheet name of sheet entry `entry` (0-based) of output.
QString sheet_name_for(const OTiskal& output, int entry, const QString& title);

// The last element first; the others keep their order.
template <typename T>
void move_last_sheet_first(std::vector<T>& sheets) {
    if (sheets.size() < 2) return;
    T last = std::move(sheets.back());
    sheets.pop_back();
    sheets.insert(sheets.begin(), std::move(last));
}

// A set of colouring conditions (field:type, operator, value triples) parsed against a
// sheet's table: holds() tells whether a record satisfies every triple; the cell painted
// is that of target_field.
class CellColouring {
public:
    CellColouring(const QStringList& condition, const SheetRowStore& store);
    bool valid() const { return target_field_ >= 0; }
    int target_field() const { return target_field_; }
    bool holds(const std::vector<QVariant>& row) const;

private:
    struct Test {
        int field = -1;
        QChar type;
        QString op;
        QString value;
    };
    std::vector<Test> tests_;
    int target_field_ = -1;
};

}  // namespace zeter
