#pragma once
// The content-preview helpers of the viewer: temporary preview file names, the text of
// simple PDF files (filled into OCRTEKST the first time such a PDF is shown), the
// no-preview text and the label-code edit's normalisation.

#include <QString>
#include <QStringList>

class QLineEdit;

namespace zeter::scanning {

// The page extension as it may appear in a file name: 1 to 10 letters and digits,
// upper-cased; anything else gives "BIN" (never a path part or a stored oddity).
QString sanitised_preview_extension(const QString& extension);
// A new, unused preview file path: "Prw" + 7 hex characters + "Preview." + extension in
// the folder MRK_Preview of the private temporary folder (created, mode 0700). Empty when
// no private folder can be had.
QString preview_file_name(const QString& extension);
// The folder preview files go to.
QString preview_folder();

// "Ni predogleda za to vrsto datotek! (*.ZIP)" for "data.zip"; empty without extension.
QString no_preview_text(const QString& file_name);
// The extension of a page file name without the dot (as stored, not sanitised).
QString page_extension(const QString& file_name);

// The text of uncompressed, line-by-line PDF content of a "%PDF-1.3" file, at most 6000
// characters; empty for anything else.
QString extract_simple_pdf_text(const QStringList& lines);
QString pdf_text_of_file(const QString& path);
QString pdf_text_for_preview(const QString& path);

// Exit handler of a barcode edit: a valid label code is written back normalised.
void normalise_label_code_edit(QLineEdit* edit);

}  // namespace zeter::scanning
