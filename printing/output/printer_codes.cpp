/*
 * Turns the in-line codes of a report line into the byte sequences of one printer type, or strips
 * them for the screen. printer_codes_for fills a PrinterCodes record by type, and replace_codes
 * then walks the code list and the record side by side, one pass over the line per code. The two
 * are tied by index alone. A field left empty means that its code vanishes from the line even in
 * printer mode.
 */
#include "printing/output/printer_codes.h"

namespace zeter {

const std::array<const char*, kPrinterCodeCount> kPrinterCodes = {
    "#$vpff", "#$vp_a", "#$vp_e", "#$vp_f", "#$vp_0", "#$vp_1", "#$vp_4", "#$vp_5",
    "#$vp24", "#$vp25", "#$vp32", "#$vp33", "#$vp36", "#$vpw1", "#$vpw0", "#$vph1",
    "#$vph0", "#$vpp1", "#$vpd4", "#$vpd6", "#$vpd0", "#$vp6l", "#$vp8l"};

namespace {

QString seq(const char* bytes, int size) { return QString::fromLatin1(bytes, size); }
// sizeof less the closing zero gives the full length, so sequences with a zero byte inside, such
// as the one for p0 of type 1, are not cut short there.
#define SEQ(s) seq(s, sizeof(s) - 1)

}  // namespace

// The order here must match kPrinterCodes entry for entry, or a code would be replaced by another
// code's sequence. The index is not checked: 0 to 22.
QString& PrinterCodes::at(int i) {
    QString* fields[] = {&pff, &p_a, &pe,  &pf,  &p0,  &p1,  &p4,  &p5,   &p24,  &p25,  &p32, &p33,
                         &p36, &pw1, &pw0, &ph1, &ph0, &pp1, &pd4i, &pd6i, &pd0i, &p6li, &p8li};
    return *fields[i];
}

const QString& PrinterCodes::at(int i) const { return const_cast<PrinterCodes*>(this)->at(i); }

PrinterCodes printer_codes_for(int printer_type) {
    PrinterCodes c;
    c.pff = SEQ("\f");
    c.p_a = SEQ("@");
    switch (printer_type) {
    case 1:
        // The literal is split because E is a hex digit: written in one piece, the escape would
        // run on as \x1bE. The same holds before F, C, 2 and 0.
        c.pe = SEQ("\x1b" "E");
        c.pf = SEQ("\x1b" "F");
        c.p0 = SEQ("\x1b!\x00");
        c.p1 = SEQ("\x1b!\x01");
        c.p4 = SEQ("\x1b!\x04");
        c.p5 = SEQ("\x1b!\x05");
        c.p24 = SEQ("\x1b!\x18");
        c.p25 = SEQ("\x1b!\x19");
        c.p32 = SEQ("\x1b!\x20");
        c.p33 = SEQ("\x1b!!");
        c.p36 = SEQ("\x1b!$");
        c.pw1 = SEQ("\x1bW\x01");
        c.pw0 = SEQ("\x1bW\x00");
        c.ph1 = SEQ("\x1bw\x01");
        c.ph0 = SEQ("\x1bw\x00");
        c.pd4i = SEQ("\x1b" "C\x00\x04");
        c.pd6i = SEQ("\x1b" "C\x00\x06");
        c.pd0i = SEQ("\x1b" "C\x00\f");
        c.p6li = SEQ("\x1b" "2");
        c.p8li = SEQ("\x1b" "0");
        break;
    case 2:
    case 3: {
        // Type 3 shares everything with type 2 but these typeface prefixes, which stay empty for
        // it.
        const QString courier = printer_type == 2 ? SEQ("\x1b(s4099T\x1b(s0P") : QString();
        const QString line_printer = printer_type == 2 ? SEQ("\x1b(s4102T\x1b(s0P") : QString();
        c.pe = SEQ("\x1b(s3B");
        c.pf = SEQ("\x1b(s0B");
        c.p0 = courier + SEQ("\x1b(s10H") + c.pf;
        c.p1 = courier + SEQ("\x1b(s12H") + c.pf;
        c.p4 = line_printer + SEQ("\x1b(s17H") + c.pf;
        c.p5 = line_printer + SEQ("\x1b(s20H") + c.pf;
        c.p24 = courier + SEQ("\x1b(s10H") + c.pe;
        c.p25 = courier + SEQ("\x1b(s12H") + c.pe;
        c.p32 = courier + SEQ("\x1b(s5H") + c.pf;
        c.p33 = courier + SEQ("\x1b(s6H") + c.pf;
        c.p36 = courier + SEQ("\x1b(s8.5H") + c.pf;
        // Copies of finished sequences, so p32 and p0 must be set before these lines.
        c.pw1 = c.p32;
        c.pw0 = c.p0;
        c.p6li = SEQ("\x1b&l6D");
        c.p8li = SEQ("\x1b&l8D");
        break;
    }
    case 4:
    case 5:
        c.pe = SEQ("\x1b" "E");
        c.pf = SEQ("\x1b" "F");
        c.p0 = SEQ("\x1b" "F\x12\x1bH");
        c.p1 = SEQ("\x1b" "F\x12\x1bH\x1b:");
        c.p4 = SEQ("\x1b" "F\x12\x1bH\x0f");
        c.p5 = printer_type == 4 ? SEQ("\x1b" "F\x12\x1bH\x0f") : SEQ("\x1b" "F\x1bH\x1b[I\x02\x00\x01\xee");
        c.p24 = SEQ("\x1b" "F\x12\x1bH\x1bG\x1b" "E");
        c.p25 = printer_type == 4 ? SEQ("\x1b" "F\x12\x1bH\x1bG\x1b" "E\x1bM")
                                  : SEQ("\x1b" "F\x12\x1bH\x1bG\x1b" "E\x1b:");
        c.p32 = c.p33 = c.p36 = SEQ("\x1b" "F\x12\x1bH");
        c.pd4i = SEQ("\x1b" "C\x00\x04");
        c.pd6i = SEQ("\x1b" "C\x00\x06");
        c.pd0i = SEQ("\x1b" "C\x00\f");
        c.p6li = SEQ("\x1b" "2");
        c.p8li = SEQ("\x1b" "0");
        break;
    default: break;
    }
    return c;
}

// With type 1, "#$vp_eAB#$vp_f" ends as ESC E, AB, ESC F in printer mode and as plain AB in
// preview.
void replace_code(bool printer_mode, const QString& code, QString& line, const QString& sequence) {
    if (line.isEmpty()) return;
    const bool always = code == QLatin1String("#$vpff") || code == QLatin1String("#$vp_a");
    const QString with = code == QLatin1String("#$vp_a") ? QStringLiteral("@") : sequence;
    // Left to right, searching on after each insertion: a sequence is never read as a code.
    qsizetype from = 0;
    for (qsizetype at; (at = line.indexOf(code, from)) >= 0;) {
        line.remove(at, code.size());
        if (printer_mode || always) {
            line.insert(at, with);
            from = at + with.size();
        } else {
            // The search goes on at the cut, so a code formed by joining the text on both sides of
            // it is not matched in this pass.
            from = at;
        }
    }
}

void replace_codes(const PrinterCodes& codes, bool printer_mode, QString& line) {
    for (int i = 0; i < kPrinterCodeCount; ++i)
        replace_code(printer_mode, QString::fromLatin1(kPrinterCodes[static_cast<std::size_t>(i)]), line, codes.at(i));
}

}  // namespace zeter
