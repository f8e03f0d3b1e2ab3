#pragma once
// The OCR run: a table of page images handed to the worker `zeter-ocr` beside the
// program, the recognised text, bar code and word positions copied back, under the
// modal window "OCR poteka..." or without a window for silent callers.

#include "scanning/ocr_io/ocr_work_file.h"
#include "scanning/pages/pdf_pages.h"

#include <QByteArray>
#include <QDialog>

#include <vector>

class QLabel;

namespace zeter::scanning {


// The work folder: "MerkoOCR" (the new environment) or "MERKO" in the private temporary
// folder, made when missing; empty when it cannot be made.
QString ocr_work_folder(bool new_environment);
// A work file name in it: eight hexadecimal digits of a new UUID and ".vds".
QString ocr_work_file(bool new_environment);
// The worker program: zeter-ocr in the program's own folder.
QString ocr_worker_program();
// For tests: the worker used instead (empty: the program's own); returns the previous.
QString set_ocr_worker_program(const QString& path);

// The word positions packet of one page: {"id_dok": 0, "stran": n, "words": [...]};
// empty without words.
QByteArray positions_packet(const std::vector<OcrWord>& words, int page);
std::vector<OcrWord> words_of_packet(const QByteArray& packet);

class Tvp_form_OCR : public QDialog {
    Q_OBJECT

public:
    explicit Tvp_form_OCR(QWidget* parent = nullptr);
    ~Tvp_form_OCR() override;

    bool DovoliZapiranje = true;
    bool Silent = false;
    bool NovoOkolje2022 = true;
    TArrayTif Tif;
    int MaxDPI = 300;
    int Vrsta = 0;
    int Nacin = 0;
    int jobs = 1;
    int timeout_s = 120;  // per page
    QLabel* lbStatus = nullptr;

    // The run over Tif; false with error() when the worker could not read the pages
    // (Tif then holds what came back, if anything).
    bool ObdelajOCR();
    const QString& error() const { return error_; }
    // Pages the last run could not recognise (every page when the run itself failed).
    int failed_pages() const { return failed_pages_; }
    // The exit code of the worker, -1 when it did not start or did not end in time;
    // the event loop runs while it works.
    qint64 ExecuteMerkoOCR(const QString& program, const QStringList& arguments, const QString& folder, int timeout_ms);
    QByteArray PrepisiPozicijoCDS(int stran) const;

signals:
    // Pages read so far, from the worker's progress packets.
    void progress_changed(int done, int total);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QString error_;
    int failed_pages_ = 0;
    std::vector<OcrWord> words_;
    bool started_ = false;
};

// Recognises the first count pages unless page 1 holds text already. A failed run is a
// message naming what failed and the question whether to keep the pages without text:
// true when the pages were recognised or the user keeps them.
// failed: the pages that could not be recognised; jobs: pages read at once.
bool ocr_scan_pages(bool new_environment, TArrayTif& pages, int count, int dpi, int vrsta, int nacin, bool silent,
                    int* failed = nullptr, int jobs = 1);
// Empties stran, ime_datoteke and tekst of every page.
void clear_scan_pages(TArrayTif& pages);

}  // namespace zeter::scanning
