#pragma once
// Files into the document store: other files as they are, TIFF and JPEG files and, when
// asked, PDFs page by page with OCR, document codes and grouping into documents. The
// user's file is never changed: every run works on a copy in a private folder of its own.

#include "scanning/pages/pdf_pages.h"
#include "scanning/settings/scanner_settings.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace zeter {
class TSplash;
}

namespace zeter::scanning {

// The question before a file above this size.
inline constexpr qint64 kLargeFileBytes = 20'971'520;

// ID_DOK of the stored document, 0 when nothing was stored.
int add_file_to_document_store(const QString& file, const TSkenerNastavitve& settings, bool pdf_pages, bool append);

// Mode 1 scanning, other adding: database and executable files are refused with a warning.
bool file_type_allowed(const QString& file, int mode);

int import_scanner_pages(const TSkenerNastavitve& settings, const QString& file, int start_id, bool append,
                         bool progress, int folder, bool background, const QString& tmp_flag, bool copy);
int import_pdf_pages(const TSkenerNastavitve& settings, int start_id, bool append, bool progress, const QString& file,
                     bool background, const QString& tmp_flag, bool delete_file);

// A multi-page file into one JPEG-in-TIFF file per page beside it (the file itself is then
// deleted); a single page recompressed in place when it is at least threshold_kb KB and a
// smaller compression exists. collect: pages receives the page files. False with the
// reason in *error (a missing, unreadable or damaged file, a page that could not be
// written), which names shown_name (the user's file of a work copy) when given.
bool split_and_compress_tiff(const QString& file, int scan_kind, bool collect, QStringList& pages, TSplash* splash,
                             bool progress, int threshold_kb, QString* error = nullptr,
                             const QString& shown_name = {});

// Whether a page counts as not blank by the settings' blank-page test.
bool page_is_not_blank(const TSkenerNastavitve& settings, const QString& text);
// OCRTEKST of every page of the document (first 6,000 characters); nothing for id 0 or a blank text.
bool store_ocr_text_for_document(const QString& text, int id_dok, QString* error = nullptr);

// A fresh private folder for one run ("MerkoSKEN-<process id>-..." in the private temporary folder);
// empty when none could be made.
QString new_scan_run_folder();

// Folder modes of scanner output.
// folder + "/ARHIV/" + "dd.mm.yyyy_hh.mm.ss" of when.
QString scan_archive_folder(const QString& folder, const QDateTime& when);
// The *.tif files of folder (else its *.jpg files) moved into work_folder, copied into
// archive first when it is not empty. False with "V mapi ... nisem našel TIF datotek!".
bool collect_scanner_files(const QString& folder, const QString& work_folder, const QString& archive,
                           QStringList& files, QString* error = nullptr);
// A Xerox scanner's folder: it must hold "DOC.XSM"; every TIF file of its tree, and the
// ".XSM" folders met.
bool xerox_scan_files(const QString& folder, QStringList& files, QStringList& xsm_folders, QString* error = nullptr);
// Moves the ".XSM" folders of the list to the trash; false when one could not be moved.
bool trash_xsm_folders(const QStringList& folders);
// The new document entered into the classified mail of a folder ("Pripeto v mapo").
bool insert_scan_mail_target(int folder, int id_dok, const QString& barcode, const QString& connection_name = {},
                             QString* error = nullptr);

}  // namespace zeter::scanning
