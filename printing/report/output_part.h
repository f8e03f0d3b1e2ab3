#pragma once
// OTiskal, the output part of a report: where the report goes (the output code's copies
// and target, the output kind and printer type), the page margins and reserved heights,
// the options of the back-ends, and the report text file the report writes into. Its
// Output closes the stream and hands the part to the back-end registered for its kind.

#include "printing/report/report_stream.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace zeter {

class PForm;
struct GridSheet;

struct PrintedDocumentInfo {
    QString ProgramName, DocumentType, ID_Company, ID_Employee, DocumentDate, DocumentPeriod, DocumentTitle,
        DocumentSubject;
};

struct PdfInfo {
    QString Title, Author, Subject, KeyWords;
};

struct OTiskal {
    virtual ~OTiskal() = default;

    // Copies, target and the screen kind of the output code; the stream is opened in
    // the private temporary folder. False (with the error shown) when it cannot be.
    bool Init(int output_code, bool landscape, const QString& caption, const QString& title, PForm* owner,
              bool grid_option);
    // Closes the stream and hands the part to its back-end; a kind without one answers
    // "not available".
    virtual void Output();
    // Closes the stream: on text output "#$vp_0" and a form feed are written first.
    void CloseStream();
    void CloseStreamOnly();
    void SetDocumentInfo(const QString& program_name, const QString& document_type, const QString& company_id,
                         const QString& employee_id, double document_date, int period_month, int period_year,
                         const QString& document_title, const QString& document_subject);
    void SetPdfInfo(const QString& title, const QString& author, const QString& subject, const QString& keywords);

    QString title;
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
    bool xlsx = false;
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
    PForm* owner_report = nullptr;
    bool next_report = false;
    bool keep_file_extension = false;
    int sign_certificate = -1;
    int sign_box[4] = {175, 0, 0, 0};
    QStringList extra_attachments;
    std::vector<QStringList> grid_colour_conditions;
    bool output_done = false;
};

// A back-end of an output kind (0 = the screen and the grid preview). It receives the
// part with its stream closed and its sheets; nothing is registered until the output
// library is built.
using ReportBackEnd = std::function<void(OTiskal& output)>;
ReportBackEnd set_report_back_end(int kind, ReportBackEnd back_end);  // returns the previous one

// "Pregled na zaslon na stari način": 0 = grid preview, other = plain-text preview.
inline const QString kOldScreenPreviewSetting = QString::fromUtf8("Pregled na zaslon na stari način");

}  // namespace zeter
