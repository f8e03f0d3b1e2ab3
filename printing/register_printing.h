#pragma once
// Fills the registration points the printing library serves (the report object, the
// grid printer, the viewer of long SQL error reports) and points the page engine at the
// user's default printer.

#include <QString>

#include <functional>

namespace zeter {

void register_printing();

// NASTAVI_DEF_PRINTER (common setting, default 1): at 1 the default printer becomes the
// page engine's current printer; without one nothing changes, silently.
void select_default_printer_at_start();
void select_default_printer();

// Where the default printer's name comes from: the print system (QPrinterInfo) unless
// replaced. Returns the previous source; an empty one puts the print system back.
using DefaultPrinterSource = std::function<QString()>;
DefaultPrinterSource set_default_printer_source(DefaultPrinterSource source);

}  // namespace zeter
