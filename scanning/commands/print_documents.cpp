/*
 * Prints what the viewer shows, choosing the route by the active tab, the file's kind and the
 * mouse button used. print_shown_document makes that choice and ends in an e-invoice print, a PDF
 * file print, an image or PDF preview, or a direct print of the web page. Preview and e-invoice
 * printing go through a replaceable set of ports shared by all frames. Temporary files live in the
 * command's own TempAttachments, so printing must be done with them before it returns.
 */
#include "scanning/commands/print_documents.h"

#include "core/ui/messages.h"
#include "scanning/commands/document_pdf.h"
#include "scanning/commands/view_commands.h"
#include "scanning/einvoice_view/invoice_visualisation.h"
#include "scanning/pages/pdf_print.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextBrowser>
#include <QToolButton>

namespace zeter::scanning {

const char* const kPrintKindsInfo =
    "Tiskate lahko samo datoteke končnice TIFF, JPEG, PDF in XML.\r\nZa tiskanje ostalih vrst datotek kliknite gumb "
    "\"Odpri z zunanjim programom\"\r\nin dokument natisnite s privzetim programom.";

namespace {

// The preview blocks in exec(), so holding paint by reference is sound. A replacement port must
// likewise call paint only before it returns, and may call it more than once.
ViewerPrintPorts default_ports() {
    ViewerPrintPorts p;
    p.preview = [](QPrinter& printer, const std::function<void(QPrinter&)>& paint, QWidget* owner) {
        QPrintPreviewDialog dialog(&printer, owner);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter* p) { paint(*p); });
        dialog.exec();
    };
    p.print_einvoice = [](const QByteArray& xml) { return PrintInvoiceVisualisation(xml); };
    return p;
}

// One set for the whole process, created with the defaults on first use.
ViewerPrintPorts& ports() {
    static ViewerPrintPorts p = default_ports();
    return p;
}

const QString kWebTab = QStringLiteral("cxTabXML");

// Keeps one entry per table row in table order, because find_e_invoice is given the table's
// position as an index into this list.
std::vector<InvoicePage> invoice_pages(const memdata::MemDataset& pages) {
    std::vector<InvoicePage> out;
    for (int i = 0; i < int(pages.rows().size()); ++i) {
        const ShellPage p = shell_page_of_row(pages, i);
        out.push_back({p.file_name, p.content});
    }
    return out;
}

void print_file(TfrmSkenOgled2& frame, const QString& pdf) {
    if (pdf.isEmpty()) return;
    QString error;
    // A false result with no error text ends quietly; only a real message is shown.
    if (!print_pdf_file(pdf, true, &frame, -1, &error) && !error.isEmpty()) show_error(error);
}

// The shown image on the printer chosen in the setup dialog, through the preview.
void print_image(TfrmSkenOgled2& frame) {
    const QImage image = frame.shown_image();
    if (image.isNull()) return;
    QPrinter printer(QPrinter::HighResolution);
    // The page layout is kept in millimetres (Qt's nearest unit to centimetres).
    QPageLayout layout = printer.pageLayout();
    // Changing the units needs a copy of the layout, which is then set back on the printer before
    // the dialog reads it.
    layout.setUnits(QPageLayout::Millimeter);
    printer.setPageLayout(layout);
    if (!run_print_dialog(printer, &frame)) return;
    ports().preview(printer, [image](QPrinter& p) {
        QPainter painter;
        if (!painter.begin(&p)) return;
        const QRect area = painter.viewport();
        // Fits the image into the page without distortion, enlarging it if needed: 1000 x 500 in
        // an area of 4000 x 6000 becomes 4000 x 2000, placed at the top left.
        const QSize fitted = image.size().scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRect(area.topLeft(), fitted), image);
        painter.end();
    }, &frame);
}

// The PDF viewer's print link: remembered settings, grey when asked, its preview.
void preview_pdf(TfrmSkenOgled2& frame, const QString& file) {
    QPrinter printer(QPrinter::HighResolution);
    if (scanner_settings().PrintColorMode == 1) printer.setColorMode(QPrinter::GrayScale);
    QString error;
    // The painter may run several times while the preview is open, so the error is only kept here
    // and shown once the preview has closed.
    ports().preview(printer, [&file, &frame, &error](QPrinter& p) {
        PdfPrintLink link{file, &p, &frame};
        print_pdf_link(link, false, &error);
    }, &frame);
    if (!error.isEmpty()) show_error(error);
}

void print_web_page(TfrmSkenOgled2& frame) {
    QPrinter printer(QPrinter::HighResolution);
    if (!run_print_dialog(printer, &frame)) return;
    frame.web_browser()->document()->print(&printer);
}

// Handles the press itself because the button's action cannot tell left from right. A right press
// passes with_sender as false, other buttons pass true.
class PrintButtonPress : public QObject {
public:
    PrintButtonPress(TfrmSkenOgled2& frame, QObject* parent) : QObject(parent), frame_(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt reports the second press of a quick pair as a double click; it is caught too, or the
        // button would handle it in its own way.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick)
            return QObject::eventFilter(watched, event);
        auto* button = qobject_cast<QToolButton*>(watched);
        // A disabled button prints nothing and the event goes on to it as usual.
        if (!button || !button->isEnabled()) return false;
        const bool right = static_cast<QMouseEvent*>(event)->button() == Qt::RightButton;
        print_shown_document(frame_, !right);
        return true;  // printed on the press: the release triggers nothing more
    }

private:
    TfrmSkenOgled2& frame_;
};

}  // namespace

// Empty ports are filled with the defaults, so callers never have to test one before calling it.
// The old set is returned so that it can be put back later.
ViewerPrintPorts set_viewer_print_ports(ViewerPrintPorts p) {
    ViewerPrintPorts previous = ports();
    const ViewerPrintPorts d = default_ports();
    if (!p.preview) p.preview = d.preview;
    if (!p.print_einvoice) p.print_einvoice = d.print_einvoice;
    ports() = std::move(p);
    return previous;
}

// with_sender matters only for kind 9: true prints straight away, false asks first which pages to
// print. The other printable kinds ask either way.
void print_shown_document(TfrmSkenOgled2& frame, bool with_sender) {
    memdata::MemDataset& pages = frame.memStrani;
    if (!pages.active() || !pages.current_row()) return;
    const QString tab = frame.active_tab_name();
    if (tab == kEInvoiceTab) {
        QString why;
        const std::optional<QByteArray> xml = find_e_invoice(invoice_pages(pages), pages.position(), true, &why);
        if (!xml) {
            show_info(QStringLiteral("Ni e-računa za tiskanje. ") + why);
            return;
        }
        // After a successful print the view switches to the tab old_active_tab names and back
        // again, ending where it started; an empty name skips the first switch.
        if (ports().print_einvoice(*xml)) {
            const QString old = old_active_tab(frame);
            if (!old.isEmpty()) frame.activate_tab(old);
            frame.activate_tab(tab);
        }
        return;
    }
    const QString file = pages.field(QStringLiteral("NAZIV_DATOTEKE")).as_string().trimmed();
    const int kind = document_file_kind(file.toUpper());
    // The web tab prints its own text without asking, except for kinds 7, 8 and 9. Of these, 7 and
    // 8 end at the message below and only 9 goes on.
    if (tab == kWebTab && kind != 7 && kind != 8 && kind != 9) {
        print_web_page(frame);
        return;
    }
    if (kind != 1 && kind != 2 && kind != 3 && kind != 6 && kind != 9) {
        show_info(QString::fromUtf8(kPrintKindsInfo));
        return;
    }
    TempAttachments files;  // deleted whatever way the command ends
    QString pdf;
    // Choices 1 and 2 build a PDF first. For any other choice the kind decides: 9 builds a PDF
    // with the last argument true, 3 prints the web page, and 1, 2 and 6 print the shown image.
    if (kind != 9 || !with_sender) {
        int choice = 0;
        bool canceled = false;
        PripraviIzbiro(choice, canceled, true, print_choice_context(frame));
        if (canceled) return;
        if (choice == 1) {
            if (PripraviPDF(frame, files, pdf, false)) print_file(frame, pdf);
        } else if (choice == 2) {
            if (PripraviMultiDokumentPDF(frame, files, pdf, false)) print_file(frame, pdf);
        } else if (kind == 9) {
            if (PripraviPDF(frame, files, pdf, true)) print_file(frame, pdf);
        } else if (kind == 3) {
            print_web_page(frame);
        } else {
            print_image(frame);
        }
        return;
    }
    // Reached only for kind 9 with with_sender true. On the PDF tab the stored file itself is
    // written out and previewed; on other tabs a PDF is prepared and sent to print_file.
    if (tab == frame.pdf_view()->objectName()) {
        TSkenPriponke entry;
        QString error;
        if (!VrniShellDatoteko(shell_page_of_row(pages, pages.position()), files.state, entry, &error)) {
            show_error(error);
            return;
        }
        // Registered before the preview opens, so the copy is in the cleanup list however the
        // preview ends.
        files.entries.push_back(entry);
        preview_pdf(frame, entry.SkenKotPriponka);
        return;
    }
    if (PripraviPDF(frame, files, pdf, false)) print_file(frame, pdf);
}

void wire_print_command(TfrmSkenOgled2& frame) {
    TfrmSkenOgled2* f = &frame;
    // An action carries no mouse button, so it prints as a left press does.
    frame.wire_action(QStringLiteral("actPrint"), [f] { print_shown_document(*f, true); });
    // The filter is a child of the button and goes with it; a frame without the button still has
    // the action.
    if (auto* button = frame.findChild<QToolButton*>(QStringLiteral("btnTiskaj")))
        button->installEventFilter(new PrintButtonPress(frame, button));
}

}  // namespace zeter::scanning
