#pragma once
// The printer slots the system creates itself when a user has none of them: the graphic
// printer in slot 1, the PDF file in slot 8 and the spreadsheet export in slot 9. The
// PDF and spreadsheet slots are created once per user (the flags PDF_TISKALNIK and
// XLS_TISKALNIK), so a slot the user emptied stays empty.

#include <QString>

namespace zeter {

// The settings section of printer slot n: "TISKALNIK1" .. "TISKALNIK9".
QString printer_slot_section(int slot);

// Writes every value of the slot when its NAZIV is empty. Kind 9 and 10 do nothing and
// answer false once their flag is set; otherwise the flag is written and the answer is
// true.
bool ensure_printer_slot(int slot, int kind, const QString& name, const QString& file);
bool ensure_graphic_printer_slot();  // slot 1, kind 6, "Grafični tiskalnik"
bool ensure_pdf_slot();              // slot 8, kind 9, "PDF datoteka (e-pošta)"
bool ensure_excel_slot();            // slot 9, kind 10, "Izvoz v Excel", "Izvoz.xls"

}  // namespace zeter
