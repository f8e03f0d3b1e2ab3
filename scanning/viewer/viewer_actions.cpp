/*
 * Holds the viewer's commands as fixed data and finds one by name. The frame walks the table once
 * while it is built and makes a QAction from each row, taking caption, shortcut, enabled state and
 * visibility from it. Later the frame looks a row up again to learn whether a command is its own
 * or still needs a handler from outside. The names are the link between the two, so a name changed
 * here must also change wherever the frame asks for it.
 */
#include "scanning/viewer/viewer_actions.h"

namespace zeter::scanning {

const std::vector<ViewerActionDef>& viewer_action_table() {
    // Built on the first call and never changed, so references and row pointers stay valid while
    // the program runs. A row reads name, caption, shortcut, handled_here, hidden_at_start:
    // actNazaj has F10 and starts disabled and hidden. Each row with true in fourth place has its
    // handler connected in build_actions() or, for actOstalo, in build_ui(); a new one needs the
    // same, or it would be enabled and do nothing.
    static const std::vector<ViewerActionDef> table = {
        // Documents
        {"actDocPrev", "Predhodni dokument", "Alt+Up", true, false},
        {"actDocNext", "Naslednji dokument", "Alt+Down", true, false},
        {"actDocMoveUp", "Premakni dokument navzgor", {}, false, false},
        {"actDocMoveDown", "Premakni dokument navzdol", {}, false, false},
        {"actBrisiUrejenost", "Nastavi urejenost iz parametrov", {}, false, false},
        // Deleting
        {"actBrisiNerazDok", "Briši nerazvrščen dokument", {}, false, false},
        {"actBrisanjeVeze", "Briši povezavo na ta dokument", {}, false, false},
        {"actBrisiDokument", "Briši dokument", {}, false, false},
        {"actBrisanjePdfStrani", "Brisanje PDF strani", {}, false, false},
        {"actBrisanjeRevizije", "Brisanje revizije dokumenta", {}, false, false},
        // File tools
        {"actCompressFile", "Kompresiraj dokument", {}, false, false},
        {"actShraniNaDisk", "Shrani datoteko na disk", {}, false, false},
        {"actShellExe", "Odpri z zunanjim programom", {}, false, false},
        {"actPdf", "Konvertiraj v PDF", {}, false, false},
        {"actVticnik", "Prikaži z AcrobatReader-jem", {}, false, false},
        {"actDodajVMapo", "Dodaj v mapo", {}, false, false},
        {"actUrediStrani", "Uredi", {}, false, false},
        // Linking
        {"actIzberiDat", "Dodaj datoteko", {}, false, true},
        {"actNerazvrscene", "Dodaj Sken", {}, false, false},
        {"actPoveziBAR", "Dodaj sken s črtno kodo/IDDok", {}, false, false},
        {"actDodajIdDok", "Dodaj IdDok", {}, false, false},
        {"actNazaj", "F10 <- Nazaj", "F10", false, true},
        {"actNaprej", "F11 Naprej ->", "F11", false, true},
        {"actIzberi", "F12 Poveži", "F12", false, false},
        {"actIzklopiRaz", "Izklopi razvrščanje", {}, false, false},
        {"actPoveziPrevDok", "Ctrl-F12 Poveži s prejšnjim", "Ctrl+F12", false, true},
        // Page view
        {"actPrint", "Tiskaj", {}, false, false},
        {"actSendMail", "Pošlji po elektronski pošti", {}, false, false},
        {"actRotate90All", "Obrni vse strani za 90 stopinj v desno", {}, false, false},
        {"actRotate270All", "Obrni vse strani za 90 stopinj v levo", {}, false, false},
        {"actRotatePage90", "Obrni stran za 90 stopinj v desno", {}, false, false},
        {"actRotatePage270", "Obrni stran za 90 stopinj v levo", {}, false, false},
        {"actZoomIn", "Povečaj", {}, true, false},
        {"actZoomOut", "Pomanjšaj", {}, true, false},
        {"actFitPage", "Povečaj, da bo vidna celotna stran", {}, true, false},
        {"actFitWidth", "Povečaj do širine strani", {}, true, false},
        {"actPrvaStran", "Prva stran", {}, true, false},
        {"actPrejsnjaStran", "Prejšnja stran", "Alt+Left", true, false},
        {"actNaslednjaStran", "Naslednja stran", "Alt+Right", true, false},
        {"actZadnjaStran", "Zadnja stran", {}, true, false},
        {"actPDFNaslednja", "Naslednja stran PDF", {}, true, false},
        {"actPDFPrejsnja", "Prejšnja stran PDF", {}, true, false},
        {"actShowOCR", "Prikaži OCR", {}, false, false},
        {"actShowTextInTif", "Prikaži iskani tekst", {}, false, false},
        {"actMrkERac", "Prikaži vizualizirane podatke eSlog", {}, false, false},
        // Toolbar groups
        {"actMailPrint", "Tiskanje / ePošta", {}, true, false},
        {"actObracanje", "Obračanje / eSlog vizualizacija", {}, true, false},
        {"actDodajDat", "Dodajanje datoteke", {}, true, true},
        {"actUrediChk", "Uredi", {}, true, false},
        {"actPomikDokUpDown", "Pomik dok. Navzgor / Navzdol", {}, true, false},
        {"actOstalo", "Ostalo", {}, true, false},
    };
    return table;
}

// Goes through the rows in order and compares names with case. The result points into the static
// table, so the caller must not delete it; an unknown name gives null, which action_wired() takes
// as "not the frame's own".
const ViewerActionDef* find_viewer_action(const QString& name) {
    for (const ViewerActionDef& d : viewer_action_table())
        if (name == QLatin1String(d.name)) return &d;
    return nullptr;
}

}  // namespace zeter::scanning
