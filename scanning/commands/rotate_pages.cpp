/*
 * Turns stored pages in quarter-turn steps and saves the result at once. RotatePages picks the way
 * by the active tab: on the PDF tab the bytes of the current memStrani row go through
 * rotate_pdf_pages, elsewhere the image on screen is turned and encoded again under the row's file
 * name. Both ways end in store_turned, which writes the store and then the row, and only after
 * that is the page shown anew. A failure before the store leaves the old content in place.
 */
#include "scanning/commands/rotate_pages.h"

#include "core/ui/messages.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/viewer/image_pages.h"
#include "scanning/viewer/page_rows.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"

#include <QTransform>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace zeter::scanning {

namespace {

// Left is given as 270 clockwise, which ends where 90 counter-clockwise does, so PDF pages and
// images can share one table of clockwise angles.
int angle_of(RotationKind kind) {
    switch (kind) {
    case RotationKind::Right: return 90;
    case RotationKind::Half: return 180;
    case RotationKind::Left: return 270;
    }
    return 0;
}

// The page row's VSEBINA replaced in the store and in memStrani.
bool store_turned(TfrmSkenOgled2& frame, const QByteArray& content) {
    const int auto_id = int(frame.memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
    QString error;
    // The store goes first: when it refuses, memStrani still holds the old bytes and both agree.
    if (!store_page_content(auto_id, content, &error)) {
        show_error(error.isEmpty() ? QStringLiteral("Obrnjene strani ni bilo mogoče shraniti!") : error);
        return false;
    }
    if (frame.memStrani.edit()) {
        frame.memStrani.set_value(QStringLiteral("VSEBINA"), content);
        frame.memStrani.post();
    }
    return true;
}

}  // namespace

QByteArray rotate_pdf_pages(const QByteArray& pdf, int page, RotationKind kind, QString* error) {
    try {
        QPDF source;
        source.setSuppressWarnings(true);
        // Without recovery a damaged PDF throws and ends in the catch below, so a guessed repair
        // is never stored over the original.
        source.setAttemptRecovery(false);
        // qpdf reads from these bytes without copying them, so pdf must outlive source. The name
        // serves only in qpdf's messages.
        source.processMemoryFile("dokument.pdf", pdf.constData(), size_t(pdf.size()));
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(source).getAllPages();
        // A negative page passes this test and means all pages; with 3 pages, page 3 is refused
        // and reported as page 4.
        if (page >= int(pages.size())) {
            *error = QStringLiteral("PDF nima strani %1!").arg(page + 1);
            return {};
        }
        // The true makes the angle relative: a page already at 90 turned Right comes to 180, where
        // an absolute angle would leave it at 90.
        for (int i = 0; i < int(pages.size()); ++i)
            if (page < 0 || i == page) pages[std::size_t(i)].rotatePage(angle_of(kind), true);
        QPDFWriter writer(source);
        writer.setOutputMemory();
        if (source.isEncrypted()) writer.copyEncryptionParameters(source);
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return QByteArray(reinterpret_cast<const char*>(buffer->getBuffer()), qsizetype(buffer->getSize()));
    } catch (const std::exception& e) {
        *error = QStringLiteral("PDF datoteke ni mogoče prebrati: %1").arg(QString::fromStdString(e.what()));
        return {};
    }
}

bool RotatePages(TfrmSkenOgled2& frame, int page, RotationKind kind) {
    if (!frame.memStrani.active() || !frame.memStrani.current_row()) return false;
    const QByteArray content = frame.memStrani.field(QStringLiteral("VSEBINA")).as_bytes();
    if (frame.pdf_tab_active()) {
        QString error;
        const QByteArray turned = rotate_pdf_pages(content, page, kind, &error);
        if (turned.isEmpty()) {
            show_error(error);
            return false;
        }
        // The viewer counts from 0 and PrikaziPDF from 1: with all pages turned while page 2 is
        // shown, it is called with 3.
        const int shown = frame.pdf_view()->current_page();
        if (!store_turned(frame, turned)) return false;
        frame.CurrentPageID = 0;
        frame.PrikaziPDF(page < 0 ? shown + 1 : page + 1);
        return true;
    }
    if (frame.shown_image().isNull()) return false;
    const QString file = frame.memStrani.field(QStringLiteral("NAZIV_DATOTEKE")).as_string().trimmed();
    // The shown image is one page: a file of several would lose the others.
    if (file.toUpper().contains(QLatin1String("TIF")) && tiff_page_count(content) > 1) {
        show_error(QStringLiteral("Slike z več stranmi ni mogoče obrniti!"));
        return false;
    }
    const QImage turned = frame.shown_image().transformed(QTransform().rotate(angle_of(kind)));
    const QByteArray data = save_image_to_stream(turned, file);
    if (data.isEmpty()) {
        show_error(QStringLiteral("Obrnjene slike ni mogoče zapisati v obliki datoteke %1!").arg(file));
        return false;
    }
    if (!store_turned(frame, data)) return false;
    frame.CurrentPageID = 0;
    frame.PrikaziSliko();
    return true;
}

// The handlers keep a pointer to the frame, so the frame must outlive its actions. The single-page
// ones ask for the current page when triggered, not here.
void wire_rotate_commands(TfrmSkenOgled2& frame) {
    TfrmSkenOgled2* f = &frame;
    frame.wire_action(QStringLiteral("actRotate90All"), [f] { RotatePages(*f, -1, RotationKind::Right); });
    frame.wire_action(QStringLiteral("actRotate270All"), [f] { RotatePages(*f, -1, RotationKind::Left); });
    frame.wire_action(QStringLiteral("actRotatePage90"),
                      [f] { RotatePages(*f, f->pdf_view()->current_page(), RotationKind::Right); });
    frame.wire_action(QStringLiteral("actRotatePage270"),
                      [f] { RotatePages(*f, f->pdf_view()->current_page(), RotationKind::Left); });
}

}  // namespace zeter::scanning
