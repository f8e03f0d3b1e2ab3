#pragma once
// External documents of the viewer: links (file paths or web addresses with a date and a
// description) in memExt, and how one link is shown. No window of this program fills the
// list; a host that does decides each link's display with external_link_display.

#include <QColor>
#include <QString>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter::scanning {

// memExt: DATUM (date-time), URL, OPIS.
bool make_external_list(memdata::MemDataset& memExt);

enum class ExternalView {
    None,          // a blank link: nothing is shown
    DefaultProgram,// handed to the desktop's default program (IsExternalWebBrowser)
    Image,         // ExtDocImg
    Pdf,           // the external PDF viewer
    File,          // another existing file in the browser view, flags 14 (no history, no cache)
    Address,       // any other link in the browser view, flags 6 (no history, no cache read)
};

struct ExternalLinkDisplay {
    ExternalView view = ExternalView::None;
    int navigation_flags = 0;
    QColor buttons;  // rpExtDocBtns: $AADDAA with a link shown, $AACCEE without
};

// ExternalDocNavigate's choice for a link; existing_file tells whether it names an
// existing local file.
ExternalLinkDisplay external_link_display(const QString& link, bool web_browser, bool existing_file);

// The external image's zoom after a click: the left button +10 %, the right -10 % (never
// below 10 %).
int external_image_zoom(int zoom, bool left_button);

}  // namespace zeter::scanning
