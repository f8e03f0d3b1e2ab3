// The screen back-end of the output part: the grid preview of the report's sheets, or
// the plain-text preview of its text without printer codes.
#include "core/files/private_temp.h"
#include "core/files/temp_files.h"
#include "core/ui/messages.h"
#include "printing/preview/form_izpis_ekran_draft.h"
#include "printing/report/output_part.h"

#include <QFile>

namespace zeter {

// Shows the report as a grid or as text. For text, the report file is copied line by line into a
// temporary file with the codes replaced, and that copy is opened in the viewer. Returns false,
// after a message unless silent suppresses the one about missing grid data, when there is nothing
// to show or a file fails.
bool OTiskal::ShowPreview() {
    result = 1;
    if (grid_preview) {
        if (sheets.empty()) {
            if (!silent)
                show_info(QString::fromUtf8(
                    "Pri tem izpisu, ki ste ga želeli izpisati, ni podatkov za izpis v preglednici,\r\nali pa se "
                    "podatkov ne da prikazati v preglednici, ker izpis ni oblikovan po stolpcih."));
            return false;
        }
        // A grid preview needs the owning report. Without it the output falls through to the text
        // preview below.
        if (owner_report) return ShowGridPreview();
    }
    // This replaces the part's own codes, not a local copy, so form->t below receives the reduced
    // set too.
    codes = PrinterCodes{};
    codes.pff = QStringLiteral("\f");
    codes.p_a = QStringLiteral("@");
    const QString source = stream ? stream->file_name() : QString();
    QFile in(source);
    // A part without a stream has an empty source and ends here with the same message as an
    // unreadable file.
    if (source.isEmpty() || !in.open(QIODevice::ReadOnly)) {
        show_error(QString::fromUtf8("Besedila izpisa ni mogoče prebrati."));
        return false;
    }
    const QString shown = temp_file_name();
    QFile out(shown);
    if (shown.isEmpty() || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (!shown.isEmpty()) QFile::remove(shown);
        // Without the private folder its reason is the cause.
        const QString why = private_temp_folder().isEmpty() ? QStringLiteral("\r\n") + private_temp_error() : QString();
        show_error(QString::fromUtf8("Začasne datoteke za pregled izpisa ni mogoče narediti.") + why);
        return false;
    }
    bool written = true;
    while (written && !in.atEnd()) {
        QByteArray raw = in.readLine();
        const bool ended = raw.endsWith('\n');
        // Both line endings are removed before the codes are replaced and CR LF is written back,
        // so "a\n" becomes "a\r\n". A last line without an ending stays without one.
        if (ended) raw.chop(raw.endsWith("\r\n") ? 2 : 1);
        QString line = QString::fromUtf8(raw);
        ReplaceCodes(false, line);
        QByteArray bytes = line.toUtf8();
        if (ended) bytes += "\r\n";
        // A short or failed write ends the loop through its condition, and the partial copy is
        // removed below.
        written = out.write(bytes) == bytes.size();
    }
    // flush stands first so that it runs in any case: buffered data may fail only now, for example
    // on a full disk.
    written = out.flush() && written;
    out.close();
    if (!written) {
        QFile::remove(shown);
        show_error(QString::fromUtf8("Začasne datoteke za pregled izpisa ni mogoče zapisati."));
        return false;
    }

    // Made on the heap because a modeless preview has to outlive this call.
    auto* form = new Tform_izpis_ekran_draft;
    form->setWindowTitle(preview_caption);
    form->IzbiraIzpisPdf = offer_pdf_in_preview;
    // The form works on a copy, so what the user picks for reprinting does not alter this part.
    // result is already 1 in the copy.
    form->t = *this;
    form->VF->Open(shown);
    QFile::remove(shown);  // the viewer holds its text
    if (preview_modeless) {
        form->show();
        return true;
    }
    form->ShowModal();
    // Stays 1 if the user only looked, and is 4 after a successful print from the preview.
    result = form->t.result;
    delete form;
    return true;
}

}  // namespace zeter
