#pragma once
// The printer slots "TISKALNIK1".."TISKALNIK9" of the workstation's user as the output
// part reads them, and the pure rules over them: which slot an output code's target
// names, and the margins of graphic slots.

#include <QString>

#include <functional>

namespace zeter {

struct PrinterSlot {
    QString NAZIV;
    int VRATA = 0;  // output kind
    int VRSTA = 1;  // printer type
    QString DATOTEKA;
    int KODNA = 1;
    int NOVA_STRAN = 0;
    QString IME_RACUNALNIKA;
    QString IME_TISKALNIKA;
    double LEVI_ROB = 7, DESNI_ROB = 7, ZGORNJI_ROB = 16, SPODNJI_ROB = 16;
    int PRIVZET_IZHOD = 0;
    int GRAFIKA_IN_PDF = 0;
    int DOVOLI_IZBIRO = 0;
    int XLSX_XLS_CSV = 0;
};

// Every value with its default when it is missing or of another type.
PrinterSlot read_printer_slot(int slot);

// The slot a positive target names: the target-th slot whose name is not blank, in slot
// order; 0 when fewer are named. name_of(n) gives slot n's NAZIV.
int slot_for_target(int target, const std::function<QString(int slot)>& name_of);

// Graphic, HTML, PDF and spreadsheet slots (kind above 5): a left or right margin
// outside 5..40 mm becomes 7, a top or bottom one outside 10..40 becomes 16.
void apply_graphic_margin_rules(double& left, double& right, double& top, double& bottom);

// The common value of the company's local PDF folder: "LOKALNA_MAPA_PDF_" and the
// company number in three digits.
QString local_pdf_folder_setting(int company);

// The folder part of a path with its trailing separator ("" for a bare name).
QString folder_with_separator(const QString& path);

}  // namespace zeter
