#pragma once
// The viewer's print command: the e-invoice printout on its tab, the shown web page, the
// document's PDF (the chosen pages, or the PDF viewer's preview with the remembered
// settings) and the shown image; other files get an explanation. Every temporary file of
// the command is deleted when it ends, also after a cancel or a failure.

#include <QByteArray>

#include <functional>

class QPrinter;
class QWidget;

namespace zeter::scanning {

class TfrmSkenOgled2;

// What the command hands to the desktop; tests replace them.
struct ViewerPrintPorts {
    // A print preview of a prepared printer; paint draws every page on the printer given.
    std::function<void(QPrinter& printer, const std::function<void(QPrinter&)>& paint, QWidget* owner)> preview;
    // The e-invoice printout; true when it was printed.
    std::function<bool(const QByteArray& xml)> print_einvoice;
};
ViewerPrintPorts set_viewer_print_ports(ViewerPrintPorts ports);  // returns the previous ones; empty: the defaults

// The texts of the command.
extern const char* const kPrintKindsInfo;

// actPrint: with_sender false is the right button's print (always asks what to print).
void print_shown_document(TfrmSkenOgled2& frame, bool with_sender);

// Attaches actPrint and the print button's mouse-down.
void wire_print_command(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
