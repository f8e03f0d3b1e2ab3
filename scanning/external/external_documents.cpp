/*
 * Decides how a link to an external document is shown, without opening it or checking that it
 * exists; the caller supplies those facts. It also sets up the empty link list and steps the image
 * zoom.
 */
#include "scanning/external/external_documents.h"

#include "core/memdata/mem_dataset.h"
#include "scanning/pages/file_kinds.h"

namespace zeter::scanning {

namespace {

// The colours of the button panel, as Delphi's $BBGGRR values.
QColor delphi_colour(unsigned bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }

}  // namespace

// Rebuilds the list from nothing, so calling it again drops earlier rows. The && chain stops at
// the first step that fails.
bool make_external_list(memdata::MemDataset& memExt) {
    memExt.close();
    memExt.clear_field_defs();
    return memExt.add_field(QStringLiteral("DATUM"), db::FieldType::Timestamp) &&
           memExt.add_field(QStringLiteral("URL"), db::FieldType::VarChar, 1000) &&
           memExt.add_field(QStringLiteral("OPIS"), db::FieldType::VarChar, 250) && memExt.open();
}

// The order of the tests decides: blank first, then the default program, which thus wins over an
// existing file, then the file kinds.
ExternalLinkDisplay external_link_display(const QString& link, bool web_browser, bool existing_file) {
    ExternalLinkDisplay d;
    const QString l = link.trimmed();
    d.buttons = delphi_colour(l.isEmpty() ? 0xAACCEE : 0xAADDAA);
    if (l.isEmpty()) return d;
    if (web_browser) {
        d.view = ExternalView::DefaultProgram;
        return d;
    }
    if (existing_file) {
        const int kind = document_file_kind(l.toUpper());
        if (kind == 1 || kind == 2 || kind == 6) d.view = ExternalView::Image;
        else if (kind == 9) d.view = ExternalView::Pdf;
        else {
            d.view = ExternalView::File;
            d.navigation_flags = 14;
        }
        return d;
    }
    d.view = ExternalView::Address;
    d.navigation_flags = 6;
    return d;
}

// From 100 a right click gives 90; at 10 it stays at 10.
int external_image_zoom(int zoom, bool left_button) { return std::max(10, zoom + (left_button ? 10 : -10)); }

}  // namespace zeter::scanning
