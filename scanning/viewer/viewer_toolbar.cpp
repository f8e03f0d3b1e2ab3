/*
 * Turns plain values (a bit mask, the kind of page on display, the classification state) into
 * structs that say which toolbar groups, commands and bar buttons are shown, enabled or placed.
 * Only the mask outlives a call: it is kept in a setting, and a change goes through read, toggle,
 * write and then toolbar_groups on the new mask. Nothing else is remembered between calls, so the
 * caller applies each result and asks again when an input changes.
 */
#include "scanning/viewer/viewer_toolbar.h"

#include "core/settings/settings.h"

namespace zeter::scanning {

// The first four bits hide a group when set, while bit 16 shows one, so mask 0 gives the four
// ordinary groups without the move buttons. Mask 24 (8 + 16) hides page editing and shows moving
// up and down.
ToolbarGroups toolbar_groups(int mask, bool document_panel_visible) {
    ToolbarGroups g;
    g.print_mail = !(mask & 1);
    g.rotate_eslog = !(mask & 2);
    g.add_file = !(mask & 4);
    g.edit_pages = !(mask & 8) && !document_panel_visible;
    g.move_up_down = (mask & 16) != 0;
    return g;
}

// bit must be a single bit: adding or subtracting it then flips just that one. Mask 5 with bit 4
// gives 1, and 1 with bit 4 gives 5 again.
int toggled_toolbar_mask(int mask, int bit) { return (mask & bit) ? mask - bit : mask + bit; }

int read_toolbar_mask() {
    return read_setting(QStringLiteral("Skeniranje"), QStringLiteral("TOOLBAR_VISIBLE"), 0, false,
                        RegistryRoot::Default, true)
        .toInt();
}

bool write_toolbar_mask(int mask) {
    return write_setting(QStringLiteral("Skeniranje"), QStringLiteral("TOOLBAR_VISIBLE"), mask, RegistryRoot::Default,
                         true, true);
}

PageCommands page_commands(PageTab tab, bool visible, const QString& web_caption, bool acrobat, bool pages_empty) {
    PageCommands r;
    r.acrobat_caption = QStringLiteral("Prikaži z AcrobatReader-jem");
    // Each command starts enabled and visible, the defaults of CommandState. One that the switch
    // below leaves out keeps that state, as actPrint does on the Pdf tab.
    for (const char* n : {"actFitPage", "actFitWidth", "actPdf", "actRotate90All", "actRotate270All",
                          "actRotatePage90", "actRotatePage270", "actShowTextInTif", "actShellExe", "actZoomIn",
                          "actZoomOut", "actSendMail", "actVticnik", "actCompressFile", "actPrint", "actMrkERac",
                          "actShowOCR", "actShraniNaDisk", "actBrisiNerazDok", "actDodajVMapo"})
        r.states[QString::fromLatin1(n)] = {};
    // Overwrites both flags of each name, so the last call for a name wins, and leaving out vis
    // makes the command visible.
    auto set = [&](std::initializer_list<const char*> names, bool on, bool vis = true) {
        for (const char* n : names) r.states[QString::fromLatin1(n)] = {on, vis};
    };
    const auto fit = {"actFitPage", "actFitWidth"};
    const auto rot = {"actRotate90All", "actRotate270All", "actRotatePage90", "actRotatePage270"};
    const auto zoom = {"actZoomIn", "actZoomOut"};
    switch (tab) {
    case PageTab::Pdf:
        set(fit, true); set({"actPdf"}, false); set(rot, true); set({"actShowTextInTif"}, false);
        set(zoom, true); set({"actSendMail"}, true); set({"actVticnik"}, true); set({"actCompressFile"}, false);
        break;
    case PageTab::Web:
        set(fit, false); set({"actPdf"}, false); set(rot, false); set({"actShowTextInTif"}, false);
        set(zoom, false); set({"actSendMail"}, true);
        // Within the web tab the caption decides between two opposite cases: a PDF allows
        // actVticnik and not compression, other content the reverse. The caption of actVticnik
        // turns to its "do not show" form only for a PDF with acrobat set.
        if (web_caption == QLatin1String("PDF")) {
            set({"actCompressFile"}, false);
            set({"actVticnik"}, true);
            if (acrobat) r.acrobat_caption = QStringLiteral("Ne prikazuj z AcrobatReader-jem");
        } else {
            set({"actVticnik"}, false);
            set({"actCompressFile"}, true);
        }
        break;
    case PageTab::NoPreview:
        set(fit, false); set({"actPdf"}, false); set(rot, false); set({"actShowTextInTif"}, false);
        set(zoom, false); set({"actSendMail"}, false); set({"actVticnik"}, false); set({"actCompressFile"}, false);
        // With no pages at all, the commands that would otherwise keep their enabled default are
        // switched off too.
        if (pages_empty)
            set({"actPrint", "actMrkERac", "actShowOCR", "actShraniNaDisk", "actBrisiNerazDok", "actCompressFile",
                 "actDodajVMapo"},
                false);
        break;
    case PageTab::Image:
        set(fit, true); set({"actPdf"}, true); set(rot, true); set({"actShowTextInTif"}, true);
        set(zoom, true); set({"actSendMail"}, true); set({"actVticnik"}, false); set({"actCompressFile"}, true);
        break;
    // The only tab that uses visible: the flag hides the fit, rotate and zoom commands as well as
    // disabling them, but actVticnik and actDodajVMapo stay visible and are only disabled.
    case PageTab::Other:
        set(fit, visible, visible); set(rot, visible, visible); set(zoom, visible, visible);
        set({"actVticnik"}, visible); set({"actDodajVMapo"}, visible);
        break;
    }
    return r;
}

ClassificationBar classification_bar(const ClassificationBarInput& in) {
    ClassificationBar b;
    b.colour = in.kaj == 2 ? QColor(170, 221, 170) : QColor(255, 128, 64);
    b.link_caption = in.key_povezi + QStringLiteral(" Poveži");
    b.off_caption = QStringLiteral("Izklopi razvrščanje");
    const QString names[5] = {QStringLiteral("actNazaj"), QStringLiteral("actNaprej"), QStringLiteral("actIzberi"),
                              QStringLiteral("actIzklopiRaz"), QStringLiteral("actPoveziPrevDok")};
    int widths[5] = {in.back_width, in.forward_width, 90, 110, 140};
    bool shown[5] = {false, false, false, false, false};
    // A hidden grid gives the same low bar as state 0, whatever kaj is; only the colour still
    // follows kaj.
    if (in.kaj == 0 || !in.grid_visible) {
        b.add_file_shown = true;
        b.height = 16;
    } else {
        b.height = 29;
        if (!in.key_izklopi.isEmpty()) {
            widths[3] = 130;
            b.off_caption = in.key_izklopi + QStringLiteral(" Izklopi razvrščanje");
            b.off_shortcut = in.key_izklopi;
        }
        if (in.kaj == 1) {
            if (in.form_povezi_na_prev_dok) {
                b.link_caption = in.key_povezi + QStringLiteral(" Poveži s prejšnjim");
                widths[2] = 140;
            }
            shown[0] = shown[1] = !in.form_povezi_na_prev_dok;
            shown[2] = shown[3] = true;
        } else if (in.kaj == 2) {
            if (in.povezi_naslednjega) {
                b.link_caption = in.key_povezi + QStringLiteral(" Poveži naslednji dokument");
                widths[2] = 170;
            }
            // Tested after povezi_naslednjega on purpose of order: when both flags are set, this
            // caption and the width 140 replace those of the next-document case.
            if (in.form_povezi_na_prev_dok) {
                b.link_caption = in.key_povezi + QStringLiteral(" Poveži s prejšnjim");
                widths[2] = 140;
            }
            shown[2] = in.povezi_naslednjega || in.form_povezi_na_prev_dok;
            shown[3] = in.form_povezi_na_prev_dok;
        }
    }
    // Lays the shown buttons from left to right with a gap of 3, starting at 4. With the default
    // widths in state 1, back is at 4, forward at 97, link at 190 and off at 283. Buttons from
    // link onwards never start left of forward's place, so with back and forward hidden link still
    // begins at 97.
    int x = 0;
    int forward_left = in.forward_design_left;
    for (int i = 0; i < 5; ++i) {
        BarButton button{names[i], shown[i], 0, widths[i]};
        if (shown[i]) {
            x = qMax(x, 4);
            if (i >= 2) x = qMax(x, forward_left);
            button.left = x;
            if (i == 1) forward_left = x;
            x += widths[i] + 3;
        }
        b.buttons.push_back(button);
    }
    // x is still 0 when no button was shown, as in state 2 with neither link flag set; the bar
    // then shrinks from 29 to 16.
    if (in.kaj != 0 && in.grid_visible && x < 1) b.height = 16;
    return b;
}

}  // namespace zeter::scanning
