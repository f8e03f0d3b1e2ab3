#pragma once
// The viewer's commands on how the pages are shown: fitting (the zoom stored), the OCR
// text and back, the searched word, the e-invoice view and back, the revision menu and
// the page buttons' right clicks.

#include <QString>

namespace zeter::scanning {

class TfrmSkenOgled2;

// The e-invoice view's tab.
inline const QString kEInvoiceTab = QStringLiteral("cxTabMrkPredogled");

// OldActiveTabIndex: the tab the OCR and e-invoice views return to (its object name).
QString& old_active_tab(TfrmSkenOgled2& frame);

// The narrowest the e-invoice's recipient group is shown.
constexpr int kRecipientMinWidth = 374;

void actShowOCRExecute(TfrmSkenOgled2& frame);
void actShowTextInTifExecute(TfrmSkenOgled2& frame);
void actMrkERacExecute(TfrmSkenOgled2& frame);
// bcx_RevClick: the revision in the caption's first two characters ("&" left out).
void bcx_RevClick(TfrmSkenOgled2& frame, const QString& caption);
// The revision number a menu caption names (0 for an empty or unreadable one).
int revision_of_caption(const QString& caption);

// Attaches actShowOCR, actShowTextInTif, actMrkERac, the revision menu on LRev and the page
// buttons (their right clicks run actPrvaStran and actZadnjaStran).
void wire_view_commands(TfrmSkenOgled2& frame);

}  // namespace zeter::scanning
