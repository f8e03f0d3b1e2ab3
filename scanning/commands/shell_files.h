#pragma once
// The temporary files of the print, mail and convert commands: a stored page written
// under a name made from its stored name, each command's files kept apart from older
// ones of the same name, and the dialog that asks how much to print or send.

#include "scanning/pages/file_kinds.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace zeter::scanning {

// PridobiImeDatoteke: the temporary folder + "<barcode>_<page>.tif" for TIFF pages, the
// stored name less its extension + "_<page>" + the lower-case extension for .JPG, .XML,
// .DOCX, .DOC, .PDF, .XLSX and .XLS, else the stored name. Only the stored name's last
// part is used; empty when that is "", "." or "..".
QString PridobiImeDatoteke(const QString& stored_name, const QString& barcode, const QString& page,
                           const QString& folder = {});

// ShellStartDateTime and ShellTmpFileCounter of one command.
struct ShellFileState {
    QDateTime started = QDateTime::currentDateTime();
    int counter = 0;
};

struct ShellPage {
    QString file_name;  // NAZIV_DATOTEKE
    int id_dok = 0;
    int page = 0;       // STRAN
    QByteArray content; // VSEBINA
};

// VrniShellDatoteko: writes the page (mode 0600, created anew: a file or link of that name
// is never written through). A file of the name written by this command gives the new one
// "(n)" before its extension; an older one is deleted. Image pages (JPEG, TIFF) go into
// SkenTIF, others into SkenKotPriponka. False with *error set when nothing was written.
bool VrniShellDatoteko(const ShellPage& page, ShellFileState& state, TSkenPriponke& file, QString* error,
                       const QString& folder = {});

// What PripraviIzbiro asks about.
struct PrintChoiceContext {
    int documents = 1;         // rows of the document list
    int pages = 0;             // rows of the page table
    bool has_current_page = false;
    QString barcode;           // FCrtnaKoda
    std::function<bool()> multi_page_documents;  // ObstajajoVecStranskiDokumenti
};

// The items of the dialog (empty when nothing is asked) and the value added to the chosen
// index.
QStringList print_choice_items(const PrintChoiceContext& context, bool printing, int* offset);

// PripraviIzbiro: choice 0 the current page, 1 all pages of the current document, 2 all
// documents; canceled when the dialog was cancelled.
void PripraviIzbiro(int& choice, bool& canceled, bool printing, const PrintChoiceContext& context);

}  // namespace zeter::scanning
