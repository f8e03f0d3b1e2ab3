#pragma once
// PDF files page by page: images of the pages, their text layer and their count;
// scanned TIFF pages made smaller before they are stored.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <thread>
#include <vector>

class QIODevice;

namespace zeter::scanning {

// One page of a scan or a split PDF, and what the OCR run found on it.
struct TScanPages {
    int stran = 0;
    QString ime_datoteke;  // the page's image file; empty when it could not be made
    QString tekst;         // the page's text layer (trimmed) or its OCR text
    QString crtna_koda;
    QString master_koda;
    QByteArray pozicije;  // the page's word positions packet; empty for none
    int id_dok_temp = 0;
    int pdf_do_strani = 0;
};
// Any number of pages (no fixed table).
using TArrayTif = std::vector<TScanPages>;

// Renders every page at 200 dpi into a JPEG-compressed TIFF named by the pattern
// "<temporary name>_N%d.tif" in the private temporary folder. A file that is no readable
// PDF is one page: the file itself. The table holds page_count entries. dpi other than
// the default serves checks that need the pages, not their detail.
inline constexpr double kPageImageDpi = 200.0;
void pdf_to_page_images(const QString& file, TArrayTif& pages, int& page_count, bool silent,
                        double dpi = kPageImageDpi);
// The text of every page, NUL characters removed, without separators, trimmed; empty for
// a file that is no readable PDF. Read from the device when one is given.
void extract_pdf_text(const QString& file, QIODevice* stream, bool silent, QString& text);
// 0 when the file cannot be read as a PDF (missing, corrupt, encrypted).
int pdf_page_count(const QString& file);

// What became of a page: made smaller when its smaller copy took the page's name (its OCR
// positions then scale by 0.7), or why a page that was to be made smaller stays full size.
struct PageReduction {
    bool reduced = false;
    QString kept_why;  // empty when reduced or when the page was not to be made smaller
    bool operator==(const PageReduction&) const = default;
};
// TIFF pages above 150,000 bytes are made smaller; other files and smaller TIFFs are left
// as they are (not reduced, no reason). A page that cannot be read, whose smaller copy
// cannot be written or put in its place, or whose copy is not smaller stays as it was.
PageReduction compress_scan_page(const QString& page_file, int scan_kind);
// compress_scan_page for every file, on a few threads while the UI thread handles its
// events.
std::vector<PageReduction> compress_scan_pages(const QStringList& files, int scan_kind);
// The import's notice of the pages that stay full size, one line each ("what: why");
// empty when there are none.
QString full_size_pages_text(const QStringList& lines);
// compress_scan_pages begun on threads of its own while the caller goes on: the page files
// stay as they are (the OCR run reads them meanwhile), each smaller page is written beside
// its file and put in its place by finish(). Whatever finish() did not put in place goes
// when the object goes.
class ScanPageCompression {
public:
    ScanPageCompression(QStringList files, int scan_kind);
    ~ScanPageCompression();
    ScanPageCompression(const ScanPageCompression&) = delete;
    ScanPageCompression& operator=(const ScanPageCompression&) = delete;
    const QStringList& files() const { return files_; }
    // Waits for the threads (the UI thread handles its events meanwhile) and gives what
    // compress_scan_pages would have given for the same files.
    std::vector<PageReduction> finish();

private:
    void join();
    QStringList files_;
    std::vector<PageReduction> reductions_;
    std::vector<char> written_;
    std::vector<std::thread> threads_;
    bool finished_ = false;
};
// 0.7 of the size, JPEG-in-TIFF at the kind's resolution and quality; the file is
// replaced only by a smaller result. False when the file could not be read as a TIFF.
bool compress_tiff_file(const QString& file, int scan_kind);

}  // namespace zeter::scanning
