#include "printing/report/output_part.h"

#include "core/identity/tax_number.h"
#include "core/registration/registration_points.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/text/date_text.h"
#include "core/ui/messages.h"

#include <QDate>

#include <map>

namespace zeter {

namespace {

std::map<int, ReportBackEnd>& back_ends() {
    static std::map<int, ReportBackEnd> m;
    return m;
}

QString today_text() { return format_date_time(QStringLiteral("dd.mm.yyyy"), encode_date(QDate::currentDate())); }

}  // namespace

ReportBackEnd set_report_back_end(int kind, ReportBackEnd back_end) {
    ReportBackEnd previous = std::move(back_ends()[kind]);
    back_ends()[kind] = std::move(back_end);
    return previous;
}

bool OTiskal::Init(int output_code, bool landscape_in, const QString& caption, const QString& title_in, PForm* owner,
                   bool grid_option) {
    copies = output_code / 100;
    grid_preview = copies <= -1 || (output_code == 100 && grid_option);
    if (copies < 1) copies = 1;
    target = output_code - 100 * (output_code / 100);
    landscape = landscape_graphic = landscape_in;
    fixed_font = cell_shrink = framed_table = use_fastreport = false;
    grid_table_name.clear();
    grid_table2_name.clear();
    sheet_name.clear();
    code_page = 0;
    graphic_and_pdf = allow_printer_choice = 0;
    csv = xlsx = silent = false;

    // No printer slot is loaded here: every target is the screen until slots exist.
    slot = kind = printer_type = code_page_choice = preview_first = 0;
    file_name.clear();
    local_pdf_folder.clear();
    new_page_flag = false;
    margin_left = margin_right = margin_top = margin_bottom = 0;
    reserve_bottom = header_height_first = header_height_next = reserve_page = footer_height = 0;
    target = 0;
    QString error;
    stream = ReportStream::create(&error);
    if (!stream) {
        show_error(error);
        return false;
    }
    page_selection.clear();
    preview_modeless = false;

    if (!grid_preview) {
        const QVariant v = read_setting(QString(), kOldScreenPreviewSetting, QVariant());
        if (v.isValid() && !v.toString().isEmpty()) {
            grid_preview = v.toInt() == 0;
        } else if (current_company().ime_programa.startsWith(QLatin1String("Lorvana"))) {
            grid_preview = true;
            write_setting(QString(), kOldScreenPreviewSetting, 0);
        } else {
            grid_preview = false;
            write_setting(QString(), kOldScreenPreviewSetting, 1);
        }
    }
    grid_preview = grid_preview && target == 0;
    preview_caption = !caption.isEmpty() ? caption
                      : grid_preview    ? QStringLiteral("Pregled izpisa v grid")
                                        : QStringLiteral("Pregled izpisa na zaslon");
    title = title_in;
    if (title.isEmpty()) {
        switch (kind) {
        case 8: title = QStringLiteral("Izpis v HTML datoteko"); break;
        case 9: title = QStringLiteral("Izpis v PDF datoteko"); break;
        case 10: title = QStringLiteral("Izpis v XLS datoteko"); break;
        default: title = QStringLiteral("Izpis na ekran/tiskalnik"); break;
        }
    }
    graphic = kind >= 6 || grid_preview;
    html = kind == 8;
    pdf = kind == 9;
    excel = kind == 10;
    if (kind != 6 && kind != 7) new_page_flag = false;
    quiet = false;
    mail_pdf = true;
    mail_file = false;
    if (csv) silent = mail_file = true;
    allow_setup = show_status = true;
    stream_to_temp_file = false;
    result = 0;
    shrink_allowance = 0;
    encrypt_pdf = false;
    pdf_password.clear();
    embed_fonts = embed_ocr_fonts = pdf_via_metafiles = false;
    compress_pdf = offer_pdf_in_preview = true;
    const TPodatkiPodjetja& company = current_company();
    document_info = {};
    document_info.ProgramName = company.ime_programa;
    document_info.DocumentType = company.izbran_menu;
    document_info.ID_Company = format_vat_id(0, QString(), false);
    document_info.DocumentDate = today_text();
    pdf_info = {};
    sheets.clear();
    owned_files.clear();
    extra_attachments.clear();
    grid_colour_conditions.clear();
    owner_report = owner;
    keep_file_extension = grid_date_times = false;
    sign_certificate = -1;
    sign_box[0] = 175;
    sign_box[1] = sign_box[2] = sign_box[3] = 0;
    output_done = false;
    return true;
}

void OTiskal::CloseStreamOnly() {
    if (stream && stream->is_open()) stream->close();
}

void OTiskal::CloseStream() {
    if (stream && stream->is_open() && !graphic) stream->write(QStringLiteral("#$vp_0\f"));
    CloseStreamOnly();
}

void OTiskal::Output() {
    CloseStreamOnly();
    if (output_done) return;
    output_done = true;
    if (target < 0) return;
    if (stream && stream->failed()) {
        show_error(QStringLiteral("Napaka pri pisanju izpisa v datoteko %1.").arg(stream->file_name()));
        return;
    }
    auto it = back_ends().find(kind);
    if (it == back_ends().end() || !it->second) {
        show_error(point_unavailable("report_output"));
        return;
    }
    it->second(*this);
}

void OTiskal::SetDocumentInfo(const QString& program_name, const QString& document_type, const QString& company_id,
                              const QString& employee_id, double document_date, int period_month, int period_year,
                              const QString& document_title, const QString& document_subject) {
    auto set = [](QString& field, const QString& value) {
        if (!value.isEmpty()) field = value;
    };
    set(document_info.ProgramName, program_name);
    set(document_info.DocumentType, document_type);
    set(document_info.ID_Company, company_id);
    set(document_info.ID_Employee, employee_id);
    if (document_date > 0) document_info.DocumentDate = format_date_time(QStringLiteral("dd.mm.yyyy"), document_date);
    if (period_month > 0 && period_year > 0)
        document_info.DocumentPeriod = format_month_year(period_month, period_year, true, QStringLiteral("."));
    set(document_info.DocumentTitle, document_title);
    set(document_info.DocumentSubject, document_subject);
}

void OTiskal::SetPdfInfo(const QString& t, const QString& author, const QString& subject, const QString& keywords) {
    if (!t.isEmpty()) pdf_info.Title = t;
    if (!author.isEmpty()) pdf_info.Author = author;
    if (!subject.isEmpty()) pdf_info.Subject = subject;
    if (!keywords.isEmpty()) pdf_info.KeyWords = keywords;
}

}  // namespace zeter
