#pragma once
// The files of one print, mail or convert command: the pages of the shown document or of
// every listed document written to the private temporary folder, image pages joined into
// one PDF, and every file of the command deleted when the command ends, whatever way.

#include "scanning/commands/shell_files.h"
#include "scanning/pages/file_kinds.h"

#include <QString>

#include <memory>
#include <vector>

namespace zeter::memdata {
class MemDataset;
}

namespace zeter::scanning {

class StoreReading;
class TfrmSkenOgled2;

// temp_attachments with ShellStartDateTime and ShellTmpFileCounter of one command. Its
// files (both of each entry) are deleted by delete_files() and when it goes out of scope.
class TempAttachments {
public:
    TempAttachments() = default;
    ~TempAttachments();
    TempAttachments(const TempAttachments&) = delete;
    TempAttachments& operator=(const TempAttachments&) = delete;

    std::vector<TSkenPriponke> entries;
    ShellFileState state;

    // Starts a command: the list emptied (its files deleted), the clock and counter reset.
    void restart();
    void delete_files();
    // Every file named, in entry order (SkenTIF before SkenKotPriponka).
    QStringList files() const;
};

// The page as VrniShellDatoteko takes it, from a page table's row.
ShellPage shell_page_of_row(const memdata::MemDataset& pages, int row);

// NapolniMemStraniPreview: the page rows of one document (AUTO_ID, ID_DOK, NAZIV_DATOTEKE,
// STRAN, VSEBINA, ACROBAT) in page order, read in `reading`; the table is made when null.
// False with *error.
bool NapolniMemStraniPreview(int id_dok, std::unique_ptr<memdata::MemDataset>& pages, StoreReading& reading,
                             QString* error);

// The documents listed in the frame (ID_DOK of kbmPreview), in list order.
std::vector<int> listed_document_ids(const TfrmSkenOgled2& frame);

// ObstajajoVecStranskiDokumenti: with one listed document (or none focused) whether the
// page table has more than one row, else whether some listed document has several pages.
bool ObstajajoVecStranskiDokumenti(TfrmSkenOgled2& frame);

// What PripraviIzbiro asks about in this frame.
PrintChoiceContext print_choice_context(TfrmSkenOgled2& frame);

// PripraviPDF: the current page (current_page) or every page of the page table written
// into `files`; image pages (JPEG, TIFF, BMP) joined into one PDF that is added as the
// last entry. `pdf` is that PDF, or for a document of one PDF file that file; it stays
// empty for other files. False (shown) when a page could not be written or joined.
bool PripraviPDF(TfrmSkenOgled2& frame, TempAttachments& files, QString& pdf, bool current_page);

// PripraviMultiDokumentPDF: every page of every listed document written into `files`
// and joined into one PDF (PDF files left out for mail), added as the last entry.
bool PripraviMultiDokumentPDF(TfrmSkenOgled2& frame, TempAttachments& files, QString& pdf, bool send_mail);

}  // namespace zeter::scanning
