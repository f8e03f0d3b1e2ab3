#pragma once
// OTiskal.PrintFastReport: the report text filled into a TMerkoFrxReport, whose prepared
// pages are exported to "Test.pdf" in the program folder and opened ('P', 'A'), shown in
// the preview (preview_first) or printed. Encryption, signing and mailing are not done on
// this path.

#include "printing/report/output_part.h"

#include <QChar>
#include <QString>

class QPrinter;

namespace zeter {

// The fixed texts of the export's document information.
struct FrxExportTexts {
    static QString title() { return QStringLiteral("Preizkusni izpis"); }
    static QString author() { return QStringLiteral("Zeter"); }
    static QString subject() { return QStringLiteral("Preizkus izpisa s strani FastReport"); }
    static QString keywords() { return QStringLiteral("preizkus, FastReport"); }
    static QString creator() { return QStringLiteral("Zeter"); }
    static QString producer() { return QStringLiteral("Zeter, preizkusni izvoz PDF"); }
};

// printer: the device to print on (none: the current printer). True when the pages were
// exported, shown or printed; a failure is told.
bool print_fast_report(OTiskal& output, QChar mode, QPrinter* printer = nullptr);

}  // namespace zeter
