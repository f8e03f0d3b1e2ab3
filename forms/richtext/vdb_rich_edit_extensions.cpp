/*
 * Supplies the editor's save, load and paste commands. The factory installed by
 * register_rich_edit_extensions makes one object for each editor built after that call. Saving
 * hands the editor's RTF to a modal dialog, loading takes a text back from it and either appends
 * its lines or replaces the content, and a program parameter chooses between two ways to paste.
 */
#include "forms/richtext/vdb_rich_edit_extensions.h"

#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/richtext/clipboard_paste.h"
#include "forms/richtext/rtf_reader.h"
#include "forms/richtext/vdb_rich_edit.h"
#include "forms/richtext/vf_rtf_text.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>

namespace zeter {

namespace {

// The dialog of one command: owned by the editor, for the form in front.
void prepare(Tvf_rtf_text& dialog, TVDBRichEdit* editor, bool save) {
    // Has to run before exec(), while the active window is still the user's form and not the
    // dialog.
    QWidget* front = QApplication::activeWindow() ? QApplication::activeWindow() : editor->window();
    dialog.form_ime = front->objectName();
    dialog.program_ime = current_company().ime_programa;
    dialog.shrani = save;
}

}  // namespace

void TVDBRichEditExtensions::SaveText() {
    Tvf_rtf_text dialog(FInstance);
    prepare(dialog, FInstance, true);
    dialog.besedilo = FInstance->rtf();
    dialog.exec();
}

void TVDBRichEditExtensions::LoadText() {
    Tvf_rtf_text dialog(FInstance);
    prepare(dialog, FInstance, false);
    dialog.exec();
    if (dialog.izhod == -1)
        return;
    QTextEdit* edit = FInstance->RichEdit();
    if (dialog.dodaj == 1) {
        // Only the snippet's lines, without formatting.
        QString error;
        // The dialog's own edit serves as a scratch document; a text that cannot be read as RTF is
        // taken as plain lines.
        if (!read_rtf(rtf_bytes_of_text(dialog.besedilo), *dialog.rt->document(), &error))
            dialog.rt->setPlainText(dialog.besedilo);
        QTextCursor c(edit->document());
        c.movePosition(QTextCursor::End);
        c.beginEditBlock();
        // Asked before anything is inserted: in an empty document the first line uses the
        // paragraph already there, so no blank line comes before it.
        bool first_line = edit->document()->isEmpty();
        for (QTextBlock b = dialog.rt->document()->begin(); b.isValid(); b = b.next()) {
            if (!first_line)
                c.insertBlock(QTextBlockFormat(), QTextCharFormat());
            first_line = false;
            c.insertText(b.text(), QTextCharFormat());
        }
        c.endEditBlock();
    } else if (!FInstance->set_rtf(dialog.besedilo)) {
        show_error(FInstance->load_error());
        return;
    }
    // set_rtf ends with the document unmodified, so the flag is raised here; without it DoExit
    // would not write the loaded text.
    edit->document()->setModified(true);
    edit->setFocus();
}

void TVDBRichEditExtensions::PreberiClipBoard() {
    QTextEdit* edit = FInstance->RichEdit();
    if (!get_program_parameter_bool(QStringLiteral("CLIPBOARD_NOVI_PASTE"))) {
        edit->paste();
        return;
    }
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime)
        return;
    QString error;
    // A refusal without a message is passed over silently.
    if (!paste_converted(*edit, *mime, &error) && !error.isEmpty())
        show_error(error);
}

void register_rich_edit_extensions() {
    TVDBRichEdit::RegisterExtensions(
        [](TVDBRichEdit* editor) { return std::make_unique<TVDBRichEditExtensions>(editor); });
}

}  // namespace zeter
