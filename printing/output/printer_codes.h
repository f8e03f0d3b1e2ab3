#pragma once
// The in-line printer codes of the report text ("#$vp" and two characters) and the
// escape sequences each printer type sends for them. Replacing the codes of a line
// turns report text into printer text (printer mode) or into screen text (preview mode,
// where only the form feed and "@" survive).

#include <QString>

#include <array>

namespace zeter {

constexpr int kPrinterCodeCount = 23;

// The codes in the order of the sequences' record.
extern const std::array<const char*, kPrinterCodeCount> kPrinterCodes;

// One sequence per code, in the same order. Each character of a sequence stands for the
// byte of its value.
struct PrinterCodes {
    QString pff, p_a, pe, pf, p0, p1, p4, p5, p24, p25, p32, p33, p36, pw1, pw0, ph1, ph0, pp1, pd4i, pd6i, pd0i,
        p6li, p8li;

    QString& at(int i);
    const QString& at(int i) const;
};

// The sequences of printer type 1 (ESC/P), 2 and 3 (PCL with and without typeface),
// 4 and 5 (IBM); any other type has only the form feed and "@".
PrinterCodes printer_codes_for(int printer_type);

// Removes every occurrence of the code; in printer mode, or always for "#$vpff" and
// "#$vp_a", the sequence ("@" for "#$vp_a") takes its place.
void replace_code(bool printer_mode, const QString& code, QString& line, const QString& sequence);
// replace_code for the 23 codes in their order.
void replace_codes(const PrinterCodes& codes, bool printer_mode, QString& line);

}  // namespace zeter
