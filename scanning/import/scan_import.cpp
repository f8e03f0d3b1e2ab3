/*
 * Brings files into the document store and hands back the id of the document they ended in.
 * add_file_to_document_store chooses the path: images go to import_scanner_pages, PDFs to
 * import_pdf_pages when asked, anything else is stored as one file. Both page imports copy the
 * file into a run folder, turn it into a list of page files, have them recognised if needed and
 * pass the list to PageLoop, which decides for each page whether a document begins or grows. The
 * last document id is shared state that tells the store where to append, so it is set before the
 * loop starts. The functions at the end gather scanner output from folders and enter documents
 * into a mail table.
 */
#include "scanning/import/scan_import.h"

#include "core/files/file_helpers.h"
#include "core/files/private_temp.h"
#include "core/identity/document_code.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "scanning/import/background_save.h"
#include "scanning/import/page_store_thread.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/import/tiff_pages.h"
#include "scanning/links/document_links.h"
#include "scanning/ocr/document_codes.h"
#include "scanning/ocr/ocr_environment.h"
#include "scanning/ocr/ocr_run.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/ocr_io/tiff_image.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <utility>

namespace zeter::scanning {

namespace {

// The run's private folder, removed with everything in it at the end.
class RunFolder {
public:
    // The path is empty when no folder could be made, so path() has to be checked before use.
    RunFolder() : path_(new_scan_run_folder()) {}
    ~RunFolder() {
        // An empty path must not reach QDir, which takes it as the current directory and would
        // delete that instead. The path is also empty after release().
        if (!path_.isEmpty()) QDir(path_).removeRecursively();
    }
    const QString& path() const { return path_; }
    // The background run takes the folder over.
    QString release() { return std::exchange(path_, QString()); }

private:
    QString path_;
};

// The copy of the user's file in the run folder, under the file's own name.
QString copy_into(const QString& file, const QString& folder, QString* error) {
    const QString target = folder + "/" + QFileInfo(file).fileName();
    // QFile::copy does not overwrite, so a leftover of the same name would make it fail.
    QFile::remove(target);
    if (!QFile::copy(file, target)) {
        if (error) *error = "Datoteke " + file + " ni mogoče kopirati v delovno mapo.";
        return {};
    }
    // QFile::copy carries the source's permissions over. A copy of a read-only file could not be
    // rewritten in place by split_and_compress_tiff.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// Checks the environment and recognises the pages; false when the user does not want
// the pages stored without text. errors: pages not recognised.
bool recognise_pages(const TSkenerNastavitve& s, TArrayTif& pages, bool progress, int& errors) {
    errors = 0;
    QString why;
    // Without a working environment every page counts as an error, and the user's answer decides:
    // yes returns true and the pages go on without text, no returns false and ends the import.
    if (!check_ocr_environment(s.SkenKodaDobavnica, true, &why)) {
        errors = int(pages.size());
        return ask_confirmation("Napaka pri prepoznavanju besedila:\n" + why +
                                    "\n\nAli shranim strani brez prepoznanega besedila?",
                                {}, false);
    }
    const bool ok = ocr_scan_pages(s.SkenKodaDobavnica, pages, int(pages.size()), s.SkenFinalDpi, s.Vrsta,
                                   s.NacinSkeniranja, !progress, &errors, qMax(1, s.SteviloOCRProcesorjev));
    // The cast gives null when only a QCoreApplication is running; then there is no window to
    // raise.
    if (QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        if (QWidget* w = app->activeWindow()) w->raise();
        QCoreApplication::processEvents();
    }
    return ok;
}

// Both imports fill this struct by position, from s to source, so a field added or moved among
// those must be changed in both calls. s and pages are references and have to outlive the loop.
// target and stored are still read after a failed run, to work out which document the kept pages
// went to.
struct PageLoop {
    const TSkenerNastavitve& s;
    TArrayTif& pages;
    TSplash* splash = nullptr;
    bool pdf = false;
    bool append = false;
    int start_id = 0;
    int ocr_errors = 0;
    QDateTime started;
    QString tmp_flag;
    QString connection;
    QString source;  // the user's file, which errors name
    int target = 0;
    int stored = 0;
    std::vector<std::pair<int, QString>> new_documents;  // id and code of each new document
    PageStoreThread* store = nullptr;                     // stores each page off the UI thread
    ScanPageCompression* early = nullptr;                 // the pages' compression begun before
    QStringList kept_full_size;                           // pages not made smaller, and why

    // The append target (0 when the pages went nowhere); -1 after a failure, which ends
    // the run with the pages stored so far kept.
    int run(QString* error) {
        QString current_code;
        int expected = 8;  // before the first code page every page is a document of its own
        target = start_id;
        const int n = int(pages.size());
        // Every page made smaller first, off the UI thread (begun already when early is
        // there for these files).
        QStringList files;
        for (const TScanPages& page : pages) files << page.ime_datoteke;
        // The results are matched to the pages by index, so the early ones are taken only if they
        // were made for the same files in the same order. This has to come before the loop, which
        // deletes page files as it goes.
        const std::vector<PageReduction> reductions =
            early && early->files() == files ? early->finish() : compress_scan_pages(files, s.Vrsta);
        for (int i = 0; i < n; ++i) {
            TScanPages& page = pages[std::size_t(i)];
            if (splash) {
                QString text = pdf ? (s.DelajOCR ? QStringLiteral("Berem stran %1 od %2.") : QStringLiteral("OCR stran %1 od %2."))
                                   : QStringLiteral("Berem datoteko %1 od %2.");
                text = text.arg(i + 1).arg(n);
                if (!s.DelajOCR || ocr_errors > 0) text += QStringLiteral(" OCR napak: %1").arg(ocr_errors);
                splash->SetText(text);
                splash->SetProgress(i + 1, n);
            }
            bool new_document = false;
            bool own_code = false;
            if (!s.SkenBrezKode) {
                // The barcode goes before the text: the text is searched only when the barcode is
                // not a valid code. A code found here stays current for the following pages that
                // have none.
                QString code = page.crtna_koda.trimmed();
                if (!is_valid_document_code(code)) code = find_prefixed_code(page.tekst, 0);
                if (!code.isEmpty() && is_valid_document_code(code)) {
                    own_code = true;
                    current_code = code.trimmed();
                    // The length at which the current code counts as whole: 7 characters when it
                    // begins with V, otherwise 8. Pages without a code compare against it below.
                    expected = current_code.startsWith(u'V', Qt::CaseInsensitive) ? 7 : 8;
                } else if (s.SkenKodaDobavnica && s.LenKodaDobavnica > 0) {
                    // The second kind of code is tried only when the first gave nothing and the
                    // settings give it a length, which then becomes the expected length.
                    code = page.crtna_koda.trimmed();
                    if (!is_valid_d_document_code(code)) code = find_prefixed_code(page.tekst, s.LenKodaDobavnica);
                    if (!code.isEmpty() && is_valid_d_document_code(code)) {
                        own_code = true;
                        current_code = code.trimmed();
                        expected = s.LenKodaDobavnica;
                    }
                }
                if (own_code) {
                    new_document = true;
                    // A code page of scanned images drops a target picked up on the way and
                    // returns to the caller's. With start_id 0 it begins a new document; with
                    // start_id 57 the target is 57 again and the page is appended there after all.
                    // A PDF keeps its target.
                    if (!pdf) target = start_id;
                }
            }
            if (page.ime_datoteke.isEmpty() || !QFileInfo(page.ime_datoteke).isFile()) {
                if (error) *error = "Stran " + QString::number(i + 1) + " ni bila narejena.";
                return -1;
            }
            const PageReduction& reduction = reductions[std::size_t(i)];
            const bool reduced = reduction.reduced;
            if (!reduction.kept_why.isEmpty())
                kept_full_size << QStringLiteral("stran %1: %2").arg(i + 1).arg(reduction.kept_why);
            // A page without a code follows the last document only when codes and OCR are in use
            // and the current code has its full length. Before the first code, current_code has
            // length 0, which is not 8, so the page begins a document.
            if (!own_code)
                new_document = s.SkenBrezKode || !s.DelajOCR || current_code.size() != expected;
            // A target overrides the codes. With append set and start_id 0, the first page begins
            // a document, say 41; target becomes 41 after it is stored, and the later pages of a
            // PDF all go to 41, code or not.
            if (target > 0) new_document = false;
            if (last_document_id() <= 0 && !new_document) new_document = true;  // nothing to append to yet
            // The blank test counts recognised characters, so it is made only when OCR ran and
            // codes are in use. A blank page is dropped and does not count as stored.
            if (s.DelajOCR && !s.SkenBrezKode && !page_is_not_blank(s, page.tekst)) {
                QFile::remove(page.ime_datoteke);
                continue;
            }
            QString store_file = page.ime_datoteke;
            QString pdf_file;
            // Pages of a PDF import are never converted here. For the others the PDF is an extra
            // file beside the page image, and both are removed after storing.
            if (!pdf && s.SkenTIFFvPDF) {
                QString e;
                if (!convert_image_to_pdf(page.ime_datoteke, pdf_file, &e)) {
                    if (error)
                        *error = QStringLiteral("Strani %1 datoteke %2 ni mogoče pretvoriti v PDF.").arg(i + 1).arg(source);
                    return -1;
                }
                store_file = pdf_file;
            }
            // Kept so that a new document that fails to store can be undone in the shared state:
            // the following pages then see the document that was last before it.
            const int before = last_document_id();
            // store() has no parameter for the target, so it is passed through the last document
            // id.
            if (!new_document && target > 0) set_last_document_id(target);
            // No error pointer is given, so a failure is shown to the user at once and the loop
            // goes on with the next page.
            const bool ok = store->store(store_file, page.tekst, current_code, new_document, started, page.pozicije, reduced,
                                         s.IzvornaDragDatoteka, tmp_flag) == 1;
            if (!ok && new_document) set_last_document_id(before);
            QFile::remove(page.ime_datoteke);
            if (!pdf_file.isEmpty()) QFile::remove(pdf_file);
            if (ok) {
                ++stored;
                if (new_document) new_documents.emplace_back(last_document_id(), current_code);
                // With these two settings the following pages of scanned images stay with this
                // document until a page with a code resets the target.
                if (!pdf && (s.TipPripenjanja == 1 || s.TipPripenjanja == 2)) target = last_document_id();
                if (append && target <= 0) target = last_document_id();
            }
            // Cancel is looked at after the page is stored, so the pages up to here are kept and
            // the run ends as a normal one, not with -1.
            if (splash && splash->Cancelled) break;
        }
        return target;
    }
};

// The pages of the run that stay full size because they could not be made smaller.
void tell_full_size_pages(const PageLoop& loop) {
    // An empty text means that no page has to be reported, and nothing is shown.
    if (const QString text = full_size_pages_text(loop.kept_full_size); !text.isEmpty()) show_warning(text);
}

}  // namespace

QString new_scan_run_folder() {
    const QString base = private_temp_folder();
    if (base.isEmpty()) return {};
    QTemporaryDir dir(base + "/MerkoSKEN-" + QString::number(QCoreApplication::applicationPid()) + "-XXXXXX");
    if (!dir.isValid()) return {};
    // Without this the folder would be deleted when dir goes out of scope. From here on the caller
    // owns it and has to remove it, as RunFolder does.
    dir.setAutoRemove(false);
    // The owner's execute right is needed on Unix to enter the folder; group and others get no
    // rights.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return dir.path();
}

bool file_type_allowed(const QString& file, int mode) {
    const QString verb = mode == 1 ? QStringLiteral("skenirati") : QStringLiteral("dodati");
    // Only the last suffix counts, in any case: "a.pdf.exe" is refused as EXE. The mode changes
    // just the verb in the warning.
    const QString ext = QFileInfo(file).suffix().toUpper();
    QString why;
    if (ext == QLatin1String("FDB")) why = QStringLiteral("ker je to podatkovna datoteka!");
    else if (QStringList{"EXE", "MSI", "COM", "BAT", "REG"}.contains(ext)) why = QStringLiteral("ker je to izvršilna datoteka!");
    if (why.isEmpty()) return true;
    show_warning("Izbrane datoteke (" + file + ") ne morem " + verb + ",\r\n" + why);
    return false;
}

bool page_is_not_blank(const TSkenerNastavitve& s, const QString& text) {
    // With no duplex setting on, a page never counts as blank. Otherwise the threshold itself
    // still passes: at 10, a page with 10 characters is kept and one with 9 is blank.
    if (s.DuplexTip == 0 && !s.Duplex) return true;
    return (s.DuplexTip == 1 || s.Duplex) && count_text_characters(text) >= s.DuplexObcutljivost;
}

bool store_ocr_text_for_document(const QString& text, int id_dok, QString* error) {
    // Returns false without touching *error, so a caller that wants to report failures has to rule
    // out a blank text first, as add_file_to_document_store does.
    if (id_dok <= 0 || text.trimmed().isEmpty()) return false;
    return store_exec(QStringLiteral("update DOKUMENT_VSEBINA set OCRTEKST=? where ID_DOK=?"),
                      {{{}, stored_ocr_text(text)}, {{}, id_dok}}, {}, error);
}

// The page count and the first page are read before anything is written; the first image is then
// reused, both for the split and for choosing a compression. After a failure halfway through a
// split the page files already written remain beside the source, and in an import they go with the
// run folder.
bool split_and_compress_tiff(const QString& file, int scan_kind, bool collect, QStringList& pages, TSplash* splash,
                             bool progress, int threshold_kb, QString* error, const QString& shown_name) {
    const QString shown = shown_name.isEmpty() ? file : shown_name;
    // Kind 0 raises the threshold to at least 300 KB: 100 becomes 300, 500 stays 500.
    if (scan_kind == 0) threshold_kb = qMax(threshold_kb, 300);
    if (!QFileInfo(file).isFile()) {
        if (error) *error = "Datoteka " + shown + " ne obstaja!";
        return false;
    }
    const bool jpeg = document_file_kind(file) == 1;
    QString why;
    // Every directory is counted before anything is written: a damaged file is refused whole.
    const int count = jpeg ? 1 : tiff_page_count(file, &why);
    int dpi = 0;
    const QImage first = jpeg ? QImage(file) : count > 0 ? read_tiff_page(file, 0, &dpi, &why) : QImage();
    why.replace(file, shown);  // libtiff names the file it opened
    if (count <= 0 || first.isNull()) {
        if (error) *error = "Datoteke " + shown + " ni mogoče brati kot sliko." + (why.isEmpty() ? QString() : " (" + why + ")");
        return false;
    }
    if (count > 1) {
        if (collect) pages.clear();
        const QFileInfo info(file);
        const QString stem = info.path() + "/" + info.completeBaseName();
        for (int k = 0; k < count; ++k) {
            // The number starts at 0 and has at least three digits: "scan.tif" gives scan000.tif,
            // scan001.tif and so on, while the messages count from 1. Only the last suffix is cut
            // off, so "a.b.tif" gives a.b000.tif.
            const QString page_file = stem + QString::number(k).rightJustified(3, u'0') + ".tif";
            if (progress && splash)
                splash->SetText(QStringLiteral("Branje datoteke: %1 (%2/%3)...").arg(info.fileName(), QString::number(k + 1), QString::number(count)));
            QFile::remove(page_file);
            int page_dpi = 0;
            const QImage image = k == 0 ? first : read_tiff_page(file, k, &page_dpi, &why);
            if (k == 0) page_dpi = dpi;
            why.replace(file, shown);
            if (image.isNull()) {
                if (error)
                    *error = QStringLiteral("Strani %1 datoteke %2 ni mogoče brati.").arg(k + 1).arg(shown) +
                             (why.isEmpty() ? QString() : " (" + why + ")");
                return false;
            }
            if (!write_jpeg_tiff(image, page_file, page_dpi, 75)) {
                if (error) *error = QStringLiteral("Strani %1 datoteke %2 ni mogoče zapisati.").arg(k + 1).arg(shown);
                return false;
            }
            if (collect) pages << page_file;
            compress_tiff_file(page_file, scan_kind);
        }
        // The source goes only after every page has been written, because the pages are read from
        // it one at a time. From here on the page files take its place.
        QFile::remove(file);
    } else {
        if (collect) pages = QStringList{file};
        const qint64 size = QFileInfo(file).size();
        // The threshold is in KB and inclusive: 300 means 307,200 bytes and more. The
        // multiplication is done in 64 bits so that a large setting cannot overflow. A single JPEG
        // is left as it is.
        if (!jpeg && size >= qint64(threshold_kb) * 1024) {
            QByteArray bytes;
            if (best_page_compression(first, dpi, size, QFileInfo(file).path(), &bytes) != PageCompression::None) {
                QFile f(file);
                // The file is rewritten in place, so a caller that must keep its original passes a
                // copy, as import_scanner_pages does. A short write counts as a failure.
                if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
                    if (error) *error = "Datoteke " + shown + " ni mogoče zapisati.";
                    return false;
                }
            }
        }
    }
    if (progress && splash) splash->SetText({});
    return true;
}

// Returns the append target, or the last document when there is none. 0 stands for several
// outcomes: nothing stored, the user declined, or the work went to the background and no id is
// known yet.
int import_scanner_pages(const TSkenerNastavitve& s, const QString& file, int start_id, bool append, bool progress,
                         int folder, bool background, const QString& tmp_flag, bool copy) {
    Q_UNUSED(copy);  // always a copy: the user's file is never changed
    // Has to come before documents_connection() is read for the page loop below.
    refresh_documents_connection_name();
    const QDateTime started = QDateTime::currentDateTime();
    std::unique_ptr<TSplash> splash;
    if (progress) {
        splash = std::make_unique<TSplash>();
        splash->Init(QStringLiteral("Branje TIF datotek..."), true);
    }
    std::optional<PageLoop> loop;
    // loop is still empty for failures before storing, and the result is then 0. Later failures
    // return the document that holds the pages already stored. The splash is closed before the
    // message is shown.
    auto fail = [&](const QString& why) {
        if (splash) splash->Done();
        show_error("Napaka pri skeniranju JPG, TIFF datotek!\r\n" + why);
        if (loop) tell_full_size_pages(*loop);
        if (!loop || loop->stored == 0) return 0;
        return loop->target > 0 ? loop->target : last_document_id();
    };
    RunFolder run;
    if (run.path().isEmpty()) return fail(QStringLiteral("Zasebne delovne mape ni mogoče narediti."));
    QString e;
    const QString work = copy_into(file, run.path(), &e);
    if (work.isEmpty()) return fail(e);
    QStringList list;
    if (!split_and_compress_tiff(work, s.Vrsta, true, list, splash.get(), progress, s.SkenSizeCompress, &e, file))
        return fail(e);
    TArrayTif pages;
    for (int i = 0; i < list.size(); ++i) {
        TScanPages p;
        // Pages are numbered from 1 in the order of the list, which is the order in the file.
        p.stran = p.id_dok_temp = i + 1;
        p.ime_datoteke = list[i];
        pages.push_back(p);
    }
    // If a background run is already going, the import is not queued but carries on here in the
    // foreground.
    if (background && s.SkenirajVOzadju && s.DelajOCR && !background_ocr_running()) {
        // Recognised and stored in the background; the run keeps the page files.
        if (splash) splash->Done();
        // The folder is released before the start, otherwise RunFolder would delete the page files
        // on return while the background run still needs them.
        set_background_run_folder(run.release());
        start_background_ocr(s.SkenKodaDobavnica, pages, int(pages.size()), s.SkenFinalDpi, s.Vrsta, s.NacinSkeniranja,
                             0, 0, s.SteviloOCRProcesorjev, s);
        return 0;
    }
    int ocr_errors = 0;
    // Ends without an error message of its own.
    if (s.DelajOCR && !recognise_pages(s, pages, progress, ocr_errors)) {
        if (splash) splash->Done();
        return 0;
    }
    loop.emplace(PageLoop{s, pages, splash.get(), false, append, start_id, ocr_errors, started, tmp_flag,
                          documents_connection(), file});
    // Declared after the run folder, so it is destroyed before the folder is removed.
    PageStoreThread store(loop->connection);
    loop->store = &store;
    // Clears what an earlier import left behind: with start_id 0 the first page finds no last
    // document and begins one, instead of being appended to an unrelated document.
    set_last_document_id(start_id);
    const int target = loop->run(&e);
    // Done before the failure check, because documents stored before a failure are kept and need
    // their mail entry too. An entry that fails is shown and the others still follow.
    if (folder > 0)
        for (const auto& [id, code] : loop->new_documents) {
            QString why;
            if (!insert_scan_mail_target(folder, id, code, {}, &why)) show_error(why);
        }
    if (target < 0) return fail(e);
    if (splash) splash->Done();
    tell_full_size_pages(*loop);
    return target != 0 ? target : last_document_id();
}

int import_pdf_pages(const TSkenerNastavitve& s, int start_id, bool append, bool progress, const QString& file,
                     bool background, const QString& tmp_flag, bool delete_file) {
    Q_UNUSED(background);
    refresh_documents_connection_name();
    const QDateTime started = QDateTime::currentDateTime();
    std::unique_ptr<TSplash> splash;
    if (progress) {
        splash = std::make_unique<TSplash>();
        splash->Init(QStringLiteral("Obdelava TIF/JPG strani..."), true);
    }
    TArrayTif pages;
    std::optional<PageLoop> loop;
    std::optional<ScanPageCompression> early;
    auto fail = [&](const QString& why) {
        // The early compression works on the page files, so it is dropped before they are removed.
        early.reset();
        if (splash) splash->Done();
        // Most page files lie in the run folder, but one that could not be moved there is removed
        // only by this loop.
        for (const TScanPages& p : pages) QFile::remove(p.ime_datoteke);
        show_error("Napaka pri skeniranju iz PDF-ja!\r\nOpis napake: " + why);
        if (loop) tell_full_size_pages(*loop);
        if (!loop || loop->stored == 0) return 0;
        return loop->target > 0 ? loop->target : last_document_id();
    };
    RunFolder run;
    if (run.path().isEmpty()) return fail(QStringLiteral("Zasebne delovne mape ni mogoče narediti."));
    QString e;
    const QString work = copy_into(file, run.path(), &e);
    if (work.isEmpty()) return fail(e);
    if (pdf_page_count(work) <= 0) return fail("Datoteke " + file + " ni mogoče brati kot PDF.");
    int count = 0;
    pdf_to_page_images(work, pages, count, !progress);
    // The list is cut to the number of pages reported; a negative count gives an empty list.
    pages.resize(std::size_t(qMax(0, count)));
    // whole means that the PDF is stored as one file. A single page without an image is enough for
    // it, so no document is built from an incomplete set of pages.
    bool whole = pages.empty();
    for (TScanPages& p : pages) {
        if (p.ime_datoteke.isEmpty()) whole = true;
        else if (QFileInfo(p.ime_datoteke).absoluteFilePath() != QFileInfo(work).absoluteFilePath()) {
            // The page images move into the run folder, which goes with the run.
            const QString moved = run.path() + "/" + QFileInfo(p.ime_datoteke).fileName();
            // If the move fails the page keeps its old path and is still used from there.
            if (QFile::rename(p.ime_datoteke, moved)) p.ime_datoteke = moved;
        }
    }
    // The page images are made smaller while they are recognised: the smaller page comes
    // from the page file as it is, the same whenever it is made.
    const bool ocr = s.DelajOCR && !pages.empty() && pages.front().tekst.trimmed().isEmpty() && !whole;
    // Begun only when the pages will be stored as images. The paths do not change after this
    // point, so PageLoop finds the same list and takes these results.
    if (ocr && s.SkenPDFvTIFF) {
        QStringList files;
        for (const TScanPages& p : pages) files << p.ime_datoteke;
        early.emplace(files, s.Vrsta);
    }
    int ocr_errors = 0;
    // Skipped when the first page already came with text, or when the PDF is stored whole because
    // an image is missing.
    if (ocr && !recognise_pages(s, pages, progress, ocr_errors))
        return fail(QStringLiteral("Strani niso bile prepoznane."));
    // All pages are folded into the first entry, which then points to the PDF itself. Texts "A",
    // "" and "C" become "A\r\nC", and the first barcode that is not blank is kept. The page images
    // are deleted, but never the work copy, which is about to be stored.
    if (!s.SkenPDFvTIFF || whole) {
        // A PDF that gave no pages still gets one entry, so that the loop has something to store.
        if (pages.empty()) pages.resize(1);
        TScanPages& first = pages.front();
        for (std::size_t i = 1; i < pages.size(); ++i) {
            if (!pages[i].tekst.isEmpty()) first.tekst += "\r\n" + pages[i].tekst;
            if (first.crtna_koda.trimmed().isEmpty()) first.crtna_koda = pages[i].crtna_koda;
            if (pages[i].ime_datoteke != work) QFile::remove(pages[i].ime_datoteke);
        }
        if (first.ime_datoteke != work) QFile::remove(first.ime_datoteke);
        first.ime_datoteke = work;
        // The text now spans several pages, so the first page's own pozicije are dropped.
        first.pozicije.clear();
        pages.resize(1);
    }
    loop.emplace(PageLoop{s, pages, splash.get(), true, append, start_id, ocr_errors, started, tmp_flag,
                          documents_connection(), file});
    PageStoreThread store(loop->connection);
    loop->store = &store;
    if (early) loop->early = &*early;
    set_last_document_id(start_id);
    const int target = loop->run(&e);
    if (target < 0) return fail(e);
    Q_UNUSED(delete_file);  // the run's copy goes with the run folder; the user's file stays
    if (splash) splash->Done();
    tell_full_size_pages(*loop);
    return target != 0 ? target : last_document_id();
}

int add_file_to_document_store(const QString& file, const TSkenerNastavitve& s, bool pdf_pages, bool append) {
    if (!QFileInfo(file).isFile() || !file_type_allowed(file, 2)) return 0;
    // The limit is 20 × 1024 × 1024 bytes, and a file of exactly that size passes without a
    // question. The question asks whether to stop, so a yes ends the import.
    if (QFileInfo(file).size() > kLargeFileBytes &&
        ask_confirmation(QStringLiteral("Pozor, v dokumentni sistem dodajate zelo veliko datoteko!\r\nAli prekinem vnos?")))
        return 0;
    const int kind = document_file_kind(file);
    if (kind == 1 || kind == 2) return import_scanner_pages(s, file, 0, append, true, 0, false, {}, true);
    if (kind == 9 && s.SkenPDFvTIFF && pdf_pages) return import_pdf_pages(s, 0, append, true, file, false, {}, false);
    QString e;
    const int id = store_files_as_document({file}, 0, {}, {}, 0, &e);
    // When no reason was given, the failure is returned as 0 without a message.
    if (id <= 0) {
        if (!e.isEmpty()) show_error("Napaka pri zapisovanju datoteke " + file + " v bazo!\r\nOpis napake: " + e);
        return 0;
    }
    // The document is already stored at this point, so a failure to save its text is shown but the
    // id is still returned.
    if (kind == 9 && s.DelajOCR) {
        QString text;
        extract_pdf_text(file, nullptr, true, text);
        if (!text.trimmed().isEmpty() && !store_ocr_text_for_document(text, id, &e))
            show_error("Napaka pri zapisovanju besedila PDF v bazo!\r\nOpis napake: " + e);
    }
    set_last_document_id(id);
    return id;
}

// ---------------------------------------------------------------------------------

QString scan_archive_folder(const QString& folder, const QDateTime& when) {
    // The time is written with dots because Windows does not allow colons in file names. Two calls
    // within the same second give the same folder.
    return folder + "/ARHIV/" + when.toString(QStringLiteral("dd.MM.yyyy")) + "_" + when.toString(QStringLiteral("hh.mm.ss"));
}

// Files are moved one by one, so after a failure *files holds those already moved to work_folder
// and the rest are still in the scanner's folder.
bool collect_scanner_files(const QString& folder, const QString& work_folder, const QString& archive,
                           QStringList& files, QString* error) {
    files.clear();
    QDir dir(folder);
    // Sorted by name, which sets the order of the result. JPEG files are looked for only when
    // there is no TIFF, so the two kinds are never mixed in one result.
    QStringList names = dir.entryList({"*.tif", "*.TIF", "*.tiff", "*.TIFF"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) names = dir.entryList({"*.jpg", "*.JPG", "*.jpeg", "*.JPEG"}, QDir::Files, QDir::Name);
    if (names.isEmpty()) {
        if (error) *error = "V mapi " + folder + " nisem našel TIF datotek!";
        return false;
    }
    if (!archive.isEmpty() && !QDir().mkpath(archive)) {
        if (error) *error = "Mape " + archive + " ni mogoče narediti.";
        return false;
    }
    for (const QString& name : names) {
        const QString from = dir.filePath(name);
        const QString to = work_folder + "/" + name;
        // The archive copy comes before the move, so a file that cannot be archived stays where it
        // is. QFile::copy does not overwrite, so a name already in the archive is such a failure.
        if (!archive.isEmpty() && !QFile::copy(from, archive + "/" + name)) {
            if (error) *error = "Datoteke " + from + " ni mogoče arhivirati.";
            return false;
        }
        QFile::remove(to);
        // Copied first, the scanner's file removed only once the copy is whole.
        if (!QFile::copy(from, to) || QFileInfo(to).size() != QFileInfo(from).size()) {
            QFile::remove(to);
            if (error) *error = "Datoteke " + from + " ni mogoče prenesti v delovno mapo.";
            return false;
        }
        QFile::remove(from);
        files << to;
    }
    return true;
}

// Only lists and moves nothing; the folders found are meant for trash_xsm_folders. DOC.XSM has to
// be a folder directly inside the given one, while the search covers the whole tree.
bool xerox_scan_files(const QString& folder, QStringList& files, QStringList& xsm_folders, QString* error) {
    files.clear();
    xsm_folders.clear();
    if (!QFileInfo(folder + "/DOC.XSM").isDir()) {
        if (error) *error = QStringLiteral("Mapa s XEROX skeni ne obstaja!");
        return false;
    }
    QDirIterator dirs(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (dirs.hasNext()) {
        const QString d = dirs.next();
        if (QFileInfo(d).fileName().contains(QLatin1String(".XSM"), Qt::CaseInsensitive)) xsm_folders << d;
    }
    QDirIterator it(folder, {"*.tif", "*.TIF", "*.tiff", "*.TIFF"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // QDirIterator promises no order. Sorting by full path keeps the files of one folder together
    // and in name order.
    files.sort();
    if (files.isEmpty()) {
        if (error) *error = "V mapi " + folder + " nisem našel TIF datotek!";
        return false;
    }
    return true;
}

bool trash_xsm_folders(const QStringList& folders) {
    bool ok = true;
    // A path without ".XSM" is skipped, so a wrong entry in the list is not deleted. A folder that
    // no longer exists, such as one nested in a folder just moved, does not count as a failure.
    // After a failure the remaining folders are still tried.
    for (const QString& f : folders)
        if (f.contains(QLatin1String(".XSM"), Qt::CaseInsensitive) && QFileInfo::exists(f)) ok = shell_delete(f) && ok;
    return ok;
}

bool insert_scan_mail_target(int folder, int id_dok, const QString& barcode, const QString& connection_name,
                             QString* error) {
    const QDate today = QDate::currentDate();
    // The values are bound by position and must keep the order of the column list. The barcode is
    // stored trimmed and in upper case, and both dates are today's.
    return store_exec(QStringLiteral("INSERT INTO SKEN_POSTA (MAPA, ID_DOK, CRTNA_KODA, DATUM_PREJEMA, DATUM_DOKUMENTA, "
                                     "DODATEN_OPIS, UPORABNIK, POSTAJA) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                      {{{}, folder},
                       {{}, id_dok},
                       {{}, win1250_text(barcode.trimmed().toUpper())},
                       {{}, today},
                       {{}, today},
                       {{}, QStringLiteral("Pripeto v mapo")},
                       {{}, store_user()},
                       {{}, store_station()}},
                      connection_name, error);
}

}  // namespace zeter::scanning
