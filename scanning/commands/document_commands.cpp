/*
 * Attaches the viewer's command handlers to a frame's named actions and holds the shared set of
 * replaceable dialogs. A triggered action runs a free function that receives the frame, so the
 * state of a command lives in the frame and not here. After the wiring a fixed list of actions is
 * switched on without a look at the current document.
 */
#include "scanning/commands/document_commands.h"

#include "scanning/commands/document_deletes.h"
#include "scanning/commands/file_commands.h"
#include "scanning/commands/move_documents.h"
#include "scanning/commands/tiff_compress.h"
#include "scanning/linkflow/link_flow.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>

namespace zeter::scanning {

// One set for the whole process, made on the first call and handed out by reference: a member
// assigned by a caller stays in force for later commands of any frame.
DocumentCommandDialogs& document_command_dialogs() {
    static DocumentCommandDialogs dialogs;
    return dialogs;
}

void wire_document_commands(TfrmSkenOgled2& frame) {
    // The handlers keep this pointer and run after this call has returned, so the frame must
    // outlive them.
    TfrmSkenOgled2* f = &frame;
    frame.wire_action(QStringLiteral("actBrisiNerazDok"), [f] { actBrisiNerazDokExecute(*f); });
    frame.wire_action(QStringLiteral("actBrisiDokument"), [f] { actBrisiDokumentExecute(*f); });
    frame.wire_action(QStringLiteral("actBrisanjeVeze"), [f] { actBrisanjeVezeExecute(*f); });
    frame.wire_action(QStringLiteral("actBrisanjeRevizije"), [f] { actBrisanjeRevizijeExecute(*f); });
    frame.wire_action(QStringLiteral("actBrisanjePdfStrani"), [f] { actBrisanjePdfStraniExecute(*f); });
    frame.wire_action(QStringLiteral("actCompressFile"), [f] { actCompressFileExecute(*f); });
    frame.wire_action(QStringLiteral("actDocMoveUp"), [f] { actDocMoveUpDownExecute(*f, true); });
    frame.wire_action(QStringLiteral("actDocMoveDown"), [f] { actDocMoveUpDownExecute(*f, false); });
    frame.wire_action(QStringLiteral("actBrisiUrejenost"), [f] { actBrisiUrejenostExecute(*f); });
    frame.wire_action(QStringLiteral("actDodajVMapo"), [f] { actDodajVMapoExecute(*f); });
    frame.wire_action(QStringLiteral("actUrediStrani"), [f] { actUrediStraniExecute(*f); });
    frame.wire_action(QStringLiteral("actShraniNaDisk"), [f] { actShraniNaDiskExecute(*f); });
    frame.wire_action(QStringLiteral("actShellExe"), [f] { actShellExeExecute(*f); });
    frame.wire_action(QStringLiteral("actPdf"), [f] { actPdfExecute(*f); });
    frame.wire_action(QStringLiteral("actVticnik"), [f] { actVticnikExecute(*f); });
    wire_link_commands(frame);
    // Comes after actUrediStrani has its handler, because the rule enables that action only when
    // the frame reports it as wired.
    keep_edit_pages_rule(frame);
    // The frame's own rules enable the others; these check their conditions when run.
    for (const char* name : {"actBrisiDokument", "actBrisanjePdfStrani", "actBrisiUrejenost",
                             "actIzberiDat", "actPoveziBAR", "actIzberi", "actNaprej", "actNazaj", "actIzklopiRaz",
                             "actPoveziPrevDok"})
        if (QAction* a = frame.action(QString::fromLatin1(name))) a->setEnabled(true);
}

}  // namespace zeter::scanning
