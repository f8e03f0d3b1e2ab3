#pragma once
// The two writers behind create_sheet_writer (sheet_writer.cpp); for the writers' own files
// only: everyone else asks create_sheet_writer for a format.

#include <QString>

#include <memory>

namespace zeter {

class SheetWriter;

std::unique_ptr<SheetWriter> create_xlsx_writer(const QString& file_name);  // xlsx_sheet_writer.cpp
std::unique_ptr<SheetWriter> create_xls_writer(const QString& file_name);   // biff8_workbook.cpp

}  // namespace zeter
