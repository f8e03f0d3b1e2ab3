/*
 * Turns page rows into files and, where the kinds allow it, into one PDF for a print, mail or
 * convert command. Rows come either from the frame's page table or, for several listed documents,
 * from the store one document at a time; both routes go through write_pages, which feeds a
 * MailPdf. What gets written is recorded in a TempAttachments, and the joined PDF is added to it
 * as a last entry, so that object must live until the command has finished with the files.
 */
#include "scanning/commands/document_pdf.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/viewer_frame.h"

#include <QFile>
#include <QFileInfo>

namespace zeter::scanning {

namespace {

void remove_if_there(const QString& file) {
    if (!file.isEmpty() && QFileInfo::exists(file)) QFile::remove(file);
}

// The file that stands for an entry in the joined PDF: SkenTIF when there is one, else
// SkenKotPriponka.
QString joined_file(const TSkenPriponke& e) { return e.SkenTIF.isEmpty() ? e.SkenKotPriponka : e.SkenTIF; }

// How the rows' pages reach the PDF: written as files only (no PDF), written and added with
// the bytes they were written from, or image pages (JPEG, TIFF) taken from their bytes
// without a file (the rest written and added).
enum class Joining { None, Written, Held };

// Writes the rows' pages into new entries of `files` (image pages taken without one) and
// adds them to `pdf` as `how` says; false with *error.
bool write_pages(const memdata::MemDataset& pages, const std::vector<int>& rows, TempAttachments& files,
                 MailPdf& pdf, Joining how, QString* error) {
    for (int row : rows) {
        const ShellPage page = shell_page_of_row(pages, row);
        const int kind = document_file_kind(page.file_name);
        // Kinds 1 and 2 are the image pages that can go in from memory. When add_held declines
        // one, the page falls through to the file route below, so it is not lost.
        if (how == Joining::Held && (kind == 1 || kind == 2) && pdf.add_held(page.file_name, page.content)) continue;
        TSkenPriponke entry;
        // Entries written before a failure stay in the list and are deleted with the rest.
        if (!VrniShellDatoteko(page, files.state, entry, error)) return false;
        files.entries.push_back(entry);
        if (how != Joining::None) pdf.add(joined_file(entry), page.content);
    }
    return true;
}

// The files of the entries added to `pdf`, read again from the files.
void add_entries(const TempAttachments& files, MailPdf& pdf) {
    for (const TSkenPriponke& e : files.entries) pdf.add(joined_file(e));
}

}  // namespace

// Covers early returns and exceptions as well as the normal end, so a caller needs no clean-up of
// its own.
TempAttachments::~TempAttachments() { delete_files(); }

void TempAttachments::restart() {
    delete_files();
    state = ShellFileState{};
}

void TempAttachments::delete_files() {
    // files() returns a separate list, so the entries can be cleared afterwards; names already
    // gone from the disk are skipped.
    for (const QString& f : files()) remove_if_there(f);
    entries.clear();
}

QStringList TempAttachments::files() const {
    QStringList out;
    for (const TSkenPriponke& e : entries)
        for (const QString& f : {e.SkenTIF, e.SkenKotPriponka})
            if (!f.isEmpty() && !out.contains(f)) out << f;
    return out;
}

// Reads a row by its index and leaves the table's cursor alone, so it also serves pages that are
// not current. A column the table lacks gives 0 or an empty value instead of an error.
ShellPage shell_page_of_row(const memdata::MemDataset& pages, int row) {
    const db::Row& r = pages.rows().at(std::size_t(row));
    auto value = [&](const char* name) {
        const int col = pages.field_index(QString::fromLatin1(name));
        return col < 0 ? QVariant() : r.at(std::size_t(col));
    };
    ShellPage page;
    page.file_name = value("NAZIV_DATOTEKE").toString().trimmed();
    page.id_dok = value("ID_DOK").toInt();
    page.page = value("STRAN").toInt();
    page.content = value("VSEBINA").toByteArray();
    return page;
}

bool NapolniMemStraniPreview(int id_dok, std::unique_ptr<memdata::MemDataset>& pages, StoreReading& reading,
                             QString* error) {
    if (!pages) pages = std::make_unique<memdata::MemDataset>(QStringLiteral("memStraniPreview"));
    // The table is reused from document to document; rows and field definitions of the one before
    // are dropped first.
    pages->close();
    pages->clear_field_defs();
    // AUTO_ID settles the order of rows that share a page number, which keeps the PDF's page order
    // stable between runs.
    auto q = reading.query(QStringLiteral("select AUTO_ID, ID_DOK, NAZIV_DATOTEKE, STRAN, VSEBINA, ACROBAT from "
                                          "DOKUMENT_VSEBINA where ID_DOK = ? order by STRAN, AUTO_ID"),
                           {{{}, id_dok}}, error);
    if (!q) return false;
    if (!pages->copy_from(*q)) {
        if (error) *error = pages->last_error();
        return false;
    }
    return true;
}

// Goes over the rows directly and not by moving the cursor, so the shown document does not change.
// An inactive list or one without ID_DOK gives an empty result.
std::vector<int> listed_document_ids(const TfrmSkenOgled2& frame) {
    std::vector<int> ids;
    const memdata::MemDataset& list = frame.kbmPreview;
    const int col = list.field_index(QStringLiteral("ID_DOK"));
    if (!list.active() || col < 0) return ids;
    for (const db::Row& r : list.rows()) ids.push_back(r.at(std::size_t(col)).toInt());
    return ids;
}

bool ObstajajoVecStranskiDokumenti(TfrmSkenOgled2& frame) {
    memdata::MemDataset& list = frame.kbmPreview;
    // With one listed document its pages are already in memory, so their number answers the
    // question without a query.
    if (!list.active() || !list.current_row() || list.record_count() == 1)
        return frame.memStrani.active() && frame.memStrani.record_count() > 1;
    StoreReading reading;
    for (int id : listed_document_ids(frame)) {
        QString error;
        auto q = reading.query(QStringLiteral("select count(*) STEV from DOKUMENT_VSEBINA where ID_DOK = ?"),
                               {{{}, id}}, &error);
        if (!q) {
            show_error(error);
            return false;
        }
        // Stops at the first document with two or more pages; in the worst case there is one count
        // query for each listed document.
        if (q->field(QStringLiteral("STEV")).as_integer() > 1) return true;
    }
    return false;
}

PrintChoiceContext print_choice_context(TfrmSkenOgled2& frame) {
    PrintChoiceContext c;
    c.documents = frame.kbmPreview.active() ? frame.kbmPreview.record_count() : 0;
    c.pages = frame.memStrani.active() ? frame.memStrani.record_count() : 0;
    c.has_current_page = frame.memStrani.active() && frame.memStrani.current_row();
    c.barcode = frame.FCrtnaKoda;
    TfrmSkenOgled2* f = &frame;
    // Left as a function because the answer may need store queries; it is worked out when called.
    // It holds a pointer to the frame and must not be used after the frame is gone.
    c.multi_page_documents = [f] { return ObstajajoVecStranskiDokumenti(*f); };
    return c;
}

bool PripraviPDF(TfrmSkenOgled2& frame, TempAttachments& files, QString& pdf, bool current_page) {
    memdata::MemDataset& pages = frame.memStrani;
    if (!pages.active() || pages.record_count() == 0) return false;
    std::vector<int> rows;
    if (current_page) {
        if (!pages.current_row()) return false;
        rows.push_back(pages.position());
    } else {
        for (int i = 0; i < int(pages.rows().size()); ++i) rows.push_back(i);
    }
    // Remembers how many entries the caller already had, so that those added by this call can be
    // counted further down.
    const std::size_t first = files.entries.size();
    // The last of the chosen rows decides for the whole set. Image kinds (1, 2, 6) are joined even
    // when there is one page, PDF (9) only from two rows on, and other kinds are just written,
    // with pdf left as it was.
    const int kind = document_file_kind(shell_page_of_row(pages, rows.back()).file_name.toUpper());
    const bool join = kind == 1 || kind == 2 || kind == 6 || (kind == 9 && rows.size() > 1);
    // Files written before these are read again; the pages' own bytes are at hand.
    MailPdf joining(false);
    // Goes before the new pages, so files of an earlier step come first in the joined PDF.
    if (join) add_entries(files, joining);
    QString error;
    if (!write_pages(pages, rows, files, joining, join ? Joining::Written : Joining::None, &error)) {
        show_error(error);
        return false;
    }
    if (kind == 1 || kind == 2 || kind == 6) {
        TSplash splash;
        splash.Init(QStringLiteral("Pripravljam PDF datoteko... "));
        QString joined;
        const bool ok = joining.finish(joined);
        splash.Done();
        if (!ok) return false;
        pdf = joined;
        // Recorded as an entry so that the PDF is deleted together with the page files.
        files.entries.push_back({{}, joined});
        return true;
    }
    // A document of one PDF file is that file; several PDF files are joined.
    if (kind == 9) {
        // Counts this call's files alone: with 3 entries before and 4 now, the difference is 1 and
        // the single PDF is used as it is, without joining.
        if (files.entries.size() - first == 1) {
            pdf = files.entries.back().SkenKotPriponka;
            return true;
        }
        QString joined;
        if (!joining.finish(joined)) return false;
        pdf = joined;
        files.entries.push_back({{}, joined});
    }
    return true;
}

bool PripraviMultiDokumentPDF(TfrmSkenOgled2& frame, TempAttachments& files, QString& pdf, bool send_mail) {
    // The former values are kept and put back at the end, because a caller may already have set
    // these flags itself.
    const bool defer_image = frame.NeNalagajSliko, defer_preview = frame.NeNalagajPreview;
    frame.NeNalagajSliko = true;
    frame.NeNalagajPreview = true;
    TSplash splash;
    splash.Init(QStringLiteral("Pošiljanje dokumentov..."));
    splash.SetText(QStringLiteral("Pripravljam TIF slike skenov... "), true);
    const std::vector<int> ids = listed_document_ids(frame);
    // An empty list yields false with no message, since there is no error text to show.
    bool ok = !ids.empty();
    std::unique_ptr<memdata::MemDataset> pages;
    QString error;
    // Each document's pages are joined as they are read from the store: its image pages
    // from their bytes, without a file, written into the PDF at once; one document's rows
    // are in memory at a time.
    MailPdf joining(send_mail);
    add_entries(files, joining);
    {
        StoreReading reading;
        for (std::size_t i = 0; ok && i < ids.size(); ++i) {
            splash.SetProgress(double(i + 1), double(ids.size()));
            // Once a document cannot be read or written, ok ends the loop, and no PDF is made from
            // the documents handled so far.
            ok = NapolniMemStraniPreview(ids[i], pages, reading, &error);
            std::vector<int> rows;
            for (int r = 0; ok && r < int(pages->rows().size()); ++r) rows.push_back(r);
            ok = ok && write_pages(*pages, rows, files, joining, Joining::Held, &error);
        }
    }
    // Lets go of the last document's rows before the PDF is finished, so that both need not be in
    // memory together.
    pages.reset();
    QString joined;
    if (ok) {
        splash.SetText(QStringLiteral("Združujem v PDF datoteko...Počakajte... "), true);
        ok = joining.finish(joined);
        if (ok) {
            pdf = joined;
            files.entries.push_back({{}, joined});
        }
    } else if (!error.isEmpty()) {
        show_error(error);
    }
    splash.Done();
    frame.NeNalagajSliko = defer_image;
    frame.NeNalagajPreview = defer_preview;
    return ok;
}

}  // namespace zeter::scanning
