#pragma once
// The file side of graphic output: where a PDF or HTML file goes, and what happens to a
// finished PDF (head lines and document information, encryption, signing, mailing).

#include "printing/report/output_part.h"

#include <QChar>
#include <QString>

#include <functional>

namespace zeter {

class OutputFile;

struct GraphicFileRequest {
    QString file_name;      // the slot's or caller's name, may hold a folder
    QChar mode;             // 'A', 'P' (PDF) or 'H' (HTML)
    bool pdf_copy = false;  // the PDF copy after a graphic printout: named after the title
    QString title;
    bool keep_file_extension = false;
    QString program_folder;  // for names without (an existing) folder
};

// The path of a file output: a folder that does not exist is dropped; the PDF copy is
// named after the title; an invalid or missing name becomes the file part of a new
// temporary name; without a folder the program folder; unless keep_file_extension the
// extension becomes ".PDF" or ".HTM" when it differs other than in case. A temporary
// name always gets that extension. The two functions are the file system's part.
QString graphic_output_path(const GraphicFileRequest& request,
                            const std::function<bool(const QString& folder)>& folder_exists,
                            const std::function<QString()>& new_temporary_name);
// The same against the file system (a temporary file made and removed for a name).
QString graphic_output_path(const GraphicFileRequest& request);

// The rule under both, for any extension (".PDF", ".HTM", ".csv"): name_instead, when not
// null, replaces the file part of file_name.
QString output_file_path(const QString& file_name, const QString& name_instead, const QString& extension,
                         bool keep_file_extension, const QString& program_folder,
                         const std::function<bool(const QString& folder)>& folder_exists,
                         const std::function<QString()>& new_temporary_name);
// The file part of a new temporary file name, whose file is removed at once.
QString new_temporary_file_part();

// What happened to a finished PDF.
enum class PdfFinish {
    Done,              // head lines written, encrypted and signed as asked
    WriteFailed,       // the last rewrite failed (told); nothing more was done
    EncryptionFailed,  // told; the file stays unencrypted, not signed and not mailed
    SigningRefused,    // an encrypted file is not signed (told); not mailed
    SigningFailed,     // told; not mailed
};

// After the page engine wrote `path`: head lines and document information, then with
// encrypt_pdf and a pdf_password encryption, then with sign_certificate >= 0 and a ".PDF"
// extension signing. The steps stop at the first failure. `shown` (when not empty) is the
// name the messages and the extension test use: the target of a work file.
PdfFinish finish_graphic_pdf(OTiskal& output, const QString& path, const QString& shown = {});

// Files produced, then mailing when mail_pdf is set and the finish went through. With a
// work file the steps run on it and it is published as path before the mailing. False
// when a step failed (told): a failed rewrite leaves the old file of the name; a file
// that could not be encrypted or signed is put in place as it is and not mailed.
bool after_graphic_file(OTiskal& output, QChar mode, const QString& path, OutputFile* work = nullptr);

// The certificate's password asked in a parameter dialog with a masked field; empty when
// the user gives up.
QString ask_certificate_password(const QString& certificate_file);

}  // namespace zeter
