#pragma once
// OTiskal, the output part of a report: where the report goes (the output code's copies
// and target, the printer slot with its kind, printer type and margins), the options of
// the back-ends, and the report text file the report writes into. It is a copyable
// value: a preview keeps a copy, whose shared report text file stays alive with it.
// Output closes the stream and hands the part to its back-end: the screen preview,
// raw text printing (here), or the graphic, spreadsheet and CSV writers registered by
// the libraries that build them.

#include "core/files/spreadsheet_format.h"
#include "printing/output/printer_codes.h"
#include "printing/report/report_stream.h"

#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zeter {

class PForm;
class PageEngine;
class RawPrinterPort;
struct GridSheet;

struct PrintedDocumentInfo {
    QString ProgramName, DocumentType, ID_Company, ID_Employee, DocumentDate, DocumentPeriod, DocumentTitle,
        DocumentSubject;
};

struct PdfInfo {
    QString Title, Author, Subject, KeyWords;
};

struct PrintPageInfo {
    int PageCount = 0, Sifra = 0, Leto = 0;
    QString StrSifra;
};

struct OTiskal {
    virtual ~OTiskal() = default;

    // Copies, target, the printer slot and the screen kind of the output code; the stream
    // is opened in the private temporary folder. False (with the error shown) when it
    // cannot be.
    bool Init(int output_code, bool landscape, const QString& caption, const QString& title, PForm* owner,
              bool grid_option);
    // Loads the slot that target names (screen when none); with open_stream a new report
    // text file. False (with the error shown) when the file cannot be made.
    bool LoadSlot(bool open_stream);
    // Closes the stream and hands the part to its back-end; the sheets are freed and the
    // report text file let go in every case. True when the back-end made the output (a
    // printout, a file, a preview shown); false for no output (target -1, a second call)
    // and when the back-end failed, which it has told.
    virtual bool Output();
    // Closes the stream: on text output "#$vp_0" and a form feed are written first.
    void CloseStream();
    void CloseStreamOnly();

    // Raw text printing: the sequences of the printer type, the code replacement, the
    // port and the job. PrintText is true when the whole job reached its output; every
    // failure is shown and leaves result as it was.
    void LoadPrinterCodes();
    void ReplaceCodes(bool printer_mode, QString& line) const;
    static void ReplaceCode(bool printer_mode, const QString& code, QString& line, const QString& sequence);
    bool OpenPrinterPort(RawPrinterPort& port) const;
    bool PrintText();

    // The screen: the plain-text preview, or the grid preview of the sheets.
    bool ShowPreview();
    bool ShowGridPreview();
    // Graphic printer ('0'), PDF ('P', 'A') and HTML ('H'), spreadsheet and CSV files,
    // through the writers registered for them ("not available" without one). Each is
    // true when its output was made.
    bool PrintGraphic(QChar mode);
    bool WriteSpreadsheet();
    bool WriteCsv();
    // Offers (or with the report's mail_send_at_once sends) the produced file by mail: the
    // page engine's output_file_name for HTML and PDF, file_name for a spreadsheet.
    void MailOutputFile();
    void SetDocumentInfo(const QString& program_name, const QString& document_type, const QString& company_id,
                         const QString& employee_id, double document_date, int period_month, int period_year,
                         const QString& document_title, const QString& document_subject);
    void SetPdfInfo(const QString& title, const QString& author, const QString& subject, const QString& keywords);

    QString title;
    PrinterCodes codes;
    PrintPageInfo page_info;
    std::shared_ptr<ReportStream> stream;  // the report text file; removed with its last holder
    std::vector<std::shared_ptr<GridSheet>> sheets;
    std::vector<std::shared_ptr<OwnedTempFile>> owned_files;
    QString preview_caption;
    QString grid_table_name, grid_table2_name, sheet_name;
    int code_page = 0;
    bool landscape = false;
    bool landscape_graphic = false;
    bool fixed_font = false;
    bool graphic = false;
    bool html = false;
    bool pdf = false;
    bool excel = false;
    bool grid_preview = false;
    bool csv = false;
    SpreadsheetFormat sheet_format = SpreadsheetFormat::Xls;  // asked for every sheet (csv before it)
    bool sheet_last_first = false, sheet_freeze_rows = false, sheet_best_fit = false, sheet_sum_row = false;
    bool quiet = false;
    bool mail_pdf = true;
    bool mail_file = false;
    bool silent = false;
    int copies = 1;
    bool cell_shrink = false;
    bool a3_paper = false;
    bool framed_table = false;
    bool use_fastreport = false;
    bool encrypt_pdf = false;
    QString pdf_password;
    bool embed_fonts = false, embed_ocr_fonts = false, pdf_via_metafiles = false, compress_pdf = true;
    int page_count = 0;
    QString output_file_name;  // the file the page engine wrote last (PDF, HTML)
    bool output_file_temporary = false;  // it got a temporary name: it goes with the mail form
    bool offer_pdf_in_preview = true;
    PrintedDocumentInfo document_info;
    PdfInfo pdf_info;
    int target = 0;  // -1 = no output
    int slot = 0;
    int kind = 0;  // 0 screen, 1-5 raw text, 6/7 graphic printer, 8 HTML, 9 PDF, 10 spreadsheet
    int printer_type = 0;  // 7 and above: text-file kinds; 8 quoted semicolons
    QString file_name;
    QString local_pdf_folder;
    int code_page_choice = 0;
    double margin_left = 0, margin_right = 0, margin_top = 0, margin_bottom = 0;
    double reserve_bottom = 0, header_height_first = 0, header_height_next = 0, reserve_page = 0, footer_height = 0;
    // A printer shared by another computer (kinds 1 to 4): its share in double quotes, and
    // the two names lp is given.
    QString net_use_target;
    QString shared_computer, shared_printer;
    int preview_first = 0;
    int graphic_and_pdf = 0;
    int allow_printer_choice = 0;
    QString printer_name;
    bool new_page_flag = false;
    bool preview_modeless = false;
    QString page_selection;
    int duplex = 0;
    bool allow_setup = true, show_status = true, stream_to_temp_file = false;
    int result = 0;
    int shrink_allowance = 0;
    bool grid_date_times = false;
    bool own_transaction = false;
    // Drawing hooks of the page interpreter, called with the page engine.
    std::function<void(PageEngine&)> first_page_header_proc, page_header_proc, page_footer_proc, closing_footer_proc;
    PForm* owner_report = nullptr;
    bool next_report = false;
    bool keep_file_extension = false;
    int sign_certificate = -1;
    int sign_box[4] = {175, 0, 0, 0};
    QStringList extra_attachments;
    std::vector<QStringList> grid_colour_conditions;
    bool output_done = false;

private:
    bool dispatch();
};

// The back-ends other libraries (and tests) install. Each receives the part with its
// stream closed and its sheets, and answers whether it made the output (a failure is
// told by the back-end). The screen back-end replaces the built-in preview.
constexpr int kScreenBackEnd = 0;
constexpr int kSpreadsheetBackEnd = 10;
constexpr int kCsvBackEnd = 11;
constexpr int kGridPreviewBackEnd = 12;
using ReportBackEnd = std::function<bool(OTiskal& output)>;
ReportBackEnd set_report_back_end(int which, ReportBackEnd back_end);  // returns the previous one
// Graphic output by mode: '0' printer, 'P' and 'A' PDF, 'H' HTML.
using GraphicBackEnd = std::function<bool(OTiskal& output, QChar mode)>;
GraphicBackEnd set_graphic_back_end(GraphicBackEnd back_end);

// "Pregled na zaslon na stari način": 0 = grid preview, other = plain-text preview.
inline const QString kOldScreenPreviewSetting = QString::fromUtf8("Pregled na zaslon na stari način");

}  // namespace zeter
