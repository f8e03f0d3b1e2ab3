/*
 * Settles where a report goes, holds its text stream while it is written, and hands the result to
 * one output route. Init decodes the output code, lets LoadSlot read the printer slot and open the
 * stream, then resets the remaining options and may start a transaction. Output closes the stream,
 * commits that transaction and lets dispatch choose the route from target and the html, pdf, excel
 * and graphic flags. PrintText sends the text file to a raw port itself; graphic, spreadsheet and
 * CSV output go through functions kept in two registries. Output works once per Init.
 */
#include "printing/report/output_part.h"

#include "core/branding/seller_data.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/identity/tax_number.h"
#include "core/registration/registration_points.h"
#include "core/settings/settings.h"
#include "core/sql/explicit_transactions.h"
#include "core/state/company_state.h"
#include "core/text/code_pages.h"
#include "core/text/date_text.h"
#include "core/text/win1250.h"
#include "core/ui/messages.h"
#include "printing/output/output_code.h"
#include "printing/output/printer_slot.h"
#include "printing/output/raw_printer.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>

namespace zeter {

namespace {

// A static inside the function is built on first use, so a library may register its back-end
// during its own static initialization, whatever the order of the files.
std::map<int, ReportBackEnd>& back_ends() {
    static std::map<int, ReportBackEnd> m;
    return m;
}

GraphicBackEnd& graphic_back_end() {
    static GraphicBackEnd b;
    return b;
}

// An entry holding an empty function counts as no back-end, because set_report_back_end creates
// the entry even when it is given an empty function.
const ReportBackEnd* back_end(int which) {
    auto it = back_ends().find(which);
    return it == back_ends().end() || !it->second ? nullptr : &it->second;
}

// The back ends the printing library fills at start-up.
[[maybe_unused]] const bool g_back_ends_enrolled[] = {
    enrol_registration_point("report_output.graphic", [] { return bool(graphic_back_end()); }),
    enrol_registration_point("report_output.spreadsheet", [] { return back_end(kSpreadsheetBackEnd) != nullptr; }),
    enrol_registration_point("report_output.csv", [] { return back_end(kCsvBackEnd) != nullptr; }),
    enrol_registration_point("report_output.grid_preview", [] { return back_end(kGridPreviewBackEnd) != nullptr; }),
};

QString today_text() { return format_date_time(QStringLiteral("dd.mm.yyyy"), encode_date(QDate::currentDate())); }

const QString kPrintError = QString::fromUtf8("Med tiskanjem je prišlo do napake, zato bo izpis prekinjen!");

}  // namespace

// Passing an empty function removes the back-end. The returned one lets a caller, such as a test,
// put the earlier back-end back.
ReportBackEnd set_report_back_end(int which, ReportBackEnd back_end) {
    ReportBackEnd previous = std::move(back_ends()[which]);
    back_ends()[which] = std::move(back_end);
    return previous;
}

GraphicBackEnd set_graphic_back_end(GraphicBackEnd back_end) {
    GraphicBackEnd previous = std::move(graphic_back_end());
    graphic_back_end() = std::move(back_end);
    return previous;
}

// The order matters: the output code gives target, LoadSlot turns target into kind and the slot's
// settings, and the flags below are derived from those.
bool OTiskal::Init(int output_code, bool landscape_in, const QString& caption, const QString& title_in, PForm* owner,
                   bool grid_option) {
    const OutputCodeParts parts = decode_output_code(output_code, grid_option);
    copies = parts.copies;
    grid_preview = parts.grid_preview;
    target = parts.target;
    landscape = landscape_graphic = landscape_in;
    fixed_font = cell_shrink = framed_table = use_fastreport = false;
    grid_table_name.clear();
    grid_table2_name.clear();
    sheet_name.clear();
    code_page = 0;
    stream.reset();
    // Cleared before LoadSlot, which sets these two only when it finds a slot. The same holds for
    // csv and sheet_format, which it sets only for kind 10.
    graphic_and_pdf = allow_printer_choice = 0;
    csv = silent = false;
    sheet_format = SpreadsheetFormat::Xls;

    // A failure returns before a transaction is started.
    if (!LoadSlot(true)) return false;
    page_selection.clear();
    preview_modeless = false;

    // Only when the output code did not ask for the grid preview itself. An existing setting
    // decides, with 0 meaning grid; otherwise the start of the program name decides and the choice
    // is stored, so that the next Init finds it.
    if (!grid_preview) {
        if (setting_exists(QString(), kOldScreenPreviewSetting)) {
            grid_preview = read_setting(QString(), kOldScreenPreviewSetting, 1).toInt() == 0;
        } else if (current_company().ime_programa.startsWith(QLatin1String("Lorvana"))) {
            grid_preview = true;
            write_setting(QString(), kOldScreenPreviewSetting, 0);
        } else {
            grid_preview = false;
            write_setting(QString(), kOldScreenPreviewSetting, 1);
        }
    }
    // Has to follow LoadSlot, which sets target to 0 when no usable slot is found. Printer and
    // file output drop the grid preview here.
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
    // True for HTML, PDF and spreadsheet as well as for the graphic printers, which is why
    // dispatch tests those three flags first. It also keeps the text trailer of CloseStream out of
    // the stream.
    graphic = kind >= 6 || grid_preview;
    html = kind == 8;
    pdf = kind == 9;
    excel = kind == 10;
    if (kind != 6 && kind != 7) new_page_flag = false;
    quiet = false;
    mail_pdf = true;
    mail_file = false;
    // Comes after mail_file has been reset, or the CSV choice read from the slot would be lost.
    if (csv) silent = mail_file = true;
    allow_setup = show_status = true;
    stream_to_temp_file = false;
    result = 0;
    shrink_allowance = 0;
    first_page_header_proc = page_header_proc = page_footer_proc = closing_footer_proc = nullptr;
    reserve_bottom = header_height_first = header_height_next = reserve_page = footer_height = 0;

    own_transaction = false;
    db::Connection* main = main_connection();
    if (main && main->connected() && current_company().ime_programa.toUpper() != QLatin1String("ZETER")) {
        // A transaction is started only when none is counted as running on the main connection.
        // own_transaction records that, so Output commits the one begun here and leaves a caller's
        // transaction alone.
        const TransactionRegistryEntry* entry = find_transaction_entry(main->name());
        if (!entry || entry->stevec <= 0) {
            start_transaction(main);
            own_transaction = true;
        }
    }

    encrypt_pdf = false;
    pdf_password.clear();
    embed_fonts = embed_ocr_fonts = pdf_via_metafiles = false;
    compress_pdf = offer_pdf_in_preview = true;
    const TPodatkiPodjetja& company = current_company();
    // Defaults only: SetDocumentInfo and SetPdfInfo replace them value by value.
    document_info = {};
    document_info.ProgramName = company.ime_programa;
    document_info.DocumentType = company.izbran_menu;
    document_info.ID_Company = format_vat_id(0, QString(), false);
    document_info.DocumentDate = today_text();
    pdf_info = {};
    pdf_info.Author = seller_data().Naziv;
    sheets.clear();
    owned_files.clear();
    extra_attachments.clear();
    grid_colour_conditions.clear();
    owner_report = owner;
    keep_file_extension = grid_date_times = false;
    sign_certificate = -1;
    sign_box[0] = 175;
    sign_box[1] = sign_box[2] = sign_box[3] = 0;
    page_count = 0;
    next_report = false;
    // Lets a part that has already made its output be used again.
    output_done = false;
    return true;
}

// Starts from an empty slot with kind 0 and ends in one of two states: a slot with a kind of 1 or
// more, or the screen with slot, target and kind all 0. With open_stream false the present stream
// is kept.
bool OTiskal::LoadSlot(bool open_stream) {
    slot = kind = printer_type = code_page_choice = preview_first = 0;
    file_name.clear();
    local_pdf_folder.clear();
    net_use_target.clear();
    shared_computer.clear();
    shared_printer.clear();
    new_page_flag = false;
    margin_left = margin_right = margin_top = margin_bottom = 0;
    reserve_bottom = header_height_first = header_height_next = reserve_page = footer_height = 0;

    if (target > 0) {
        slot = slot_for_target(target, [](int n) {
            return read_setting(QStringLiteral("TISKALNIK%1").arg(n), QStringLiteral("NAZIV"), QString()).toString();
        });
    } else if (target < 0) {
        // A negative target names the slot directly: -3 loads slot 3 and leaves target at 3.
        slot = -target;
        target = -target;
    }
    // Slot 0 leaves kind at 0, so the output ends up on the screen.
    if (slot > 9) slot = 0;  // only nine slots exist
    if (slot > 0) {
        const PrinterSlot s = read_printer_slot(slot);
        kind = s.VRATA;
        printer_type = s.VRSTA;
        file_name = s.DATOTEKA.trimmed();
        code_page_choice = s.KODNA;
        new_page_flag = s.NOVA_STRAN != 0;
        margin_left = s.LEVI_ROB;
        margin_right = s.DESNI_ROB;
        margin_top = s.ZGORNJI_ROB;
        margin_bottom = s.SPODNJI_ROB;
        preview_first = s.PRIVZET_IZHOD;
        graphic_and_pdf = s.GRAFIKA_IN_PDF;
        allow_printer_choice = s.DOVOLI_IZBIRO;
        local_pdf_folder =
            read_setting(QString(), local_pdf_folder_setting(current_company().izbrano_podjetje), QString())
                .toString()
                .trimmed();
        const QString computer = s.IME_RACUNALNIKA.trimmed();
        const QString printer = s.IME_TISKALNIKA.trimmed();
        // Both names are needed. For computer PC1 and printer LP the share becomes \\PC1\LP inside
        // double quotes, and OpenPrinterPort prefers the two names to the LPT port.
        if (kind >= 1 && kind <= 4 && !computer.isEmpty() && !printer.isEmpty()) {
            shared_computer = computer;
            shared_printer = printer;
            net_use_target = QStringLiteral("\"\\\\%1\\%2\"").arg(computer, printer);
        }
        printer_name = (kind == 6 || kind == 7 || kind == 9) ? printer : QString();
        if (kind != 6 && kind != 7) allow_printer_choice = 0;
        // Here file_name is a folder for PDF files and not a port or a file: for kind 9, and for a
        // graphic printer that also makes a PDF copy.
        if (((kind == 6 || kind == 7) && graphic_and_pdf) || kind == 9) file_name = folder_with_separator(file_name);
        // The folder set for the current company takes the place of the slot's own for PDF and
        // spreadsheet files. It gets a separator so that a file name can be appended directly.
        if ((kind == 9 || kind == 10) && !local_pdf_folder.isEmpty()) {
            file_name = local_pdf_folder;
            if (!file_name.endsWith(u'/') && !file_name.endsWith(u'\\')) file_name += u'/';
        }
        if (kind == 10) {
            // 0 gives Xlsx and other values give Xls; 2 also sets csv, which dispatch checks
            // before it chooses the spreadsheet writer.
            sheet_format = s.XLSX_XLS_CSV == 0 ? SpreadsheetFormat::Xlsx : SpreadsheetFormat::Xls;
            csv = s.XLSX_XLS_CSV == 2;
        }
    } else {
        printer_name.clear();
    }
    // Covers a missing slot as well as a slot whose own kind is 0.
    if (kind < 1) {
        slot = 0;
        target = 0;
        kind = 0;
    } else if (kind > 5) {
        apply_graphic_margin_rules(margin_left, margin_right, margin_top, margin_bottom);
    }
    // The shared printer is not mapped to a port here: lp reaches it by its names.
    if (open_stream) {
        QString error;
        stream = ReportStream::create(&error);
        if (!stream) {
            show_error(error);
            return false;
        }
    }
    return true;
}

void OTiskal::CloseStreamOnly() {
    if (stream && stream->is_open()) stream->close();
}

void OTiskal::CloseStream() {
    // Only an open stream gets the trailer. PrintText relies on the form feed to recognise a last
    // line that needs no line end.
    if (stream && stream->is_open() && !graphic) stream->write(QStringLiteral("#$vp_0\f"));
    CloseStreamOnly();
}

bool OTiskal::Output() {
    // Closed first, so that the trailer is in the file before a back-end reads it by name.
    CloseStream();
    if (output_done) return false;
    // Set before the work, so a second call made while a back-end is still running returns false
    // too.
    output_done = true;
    // Committed before the checks below and before the back-end runs: the transaction ends even
    // when there is no output, and a preview left open does not hold it.
    if (own_transaction) {
        own_transaction = false;
        commit_transaction(main_connection());
    }
    // The sheets and the report's hold on its text file go whatever the back-end does.
    struct Release {
        OTiskal& o;
        // Runs on each return below, after dispatch has finished. A preview that outlives Output
        // needs its own copy of the part to keep the sheets and the text file.
        ~Release() {
            o.sheets.clear();
            o.stream.reset();
        }
    } release{*this};
    // LoadSlot leaves no negative target, so one found here was set later to suppress the output.
    if (target < 0) return false;
    // After a failed write the text may be incomplete, so no back-end receives it.
    if (stream && stream->failed()) {
        show_error(QStringLiteral("Napaka pri pisanju izpisa v datoteko %1.").arg(stream->file_name()));
        return false;
    }
    const bool made = dispatch();
    // Done whether or not the output succeeded, and for the grid preview too. The current
    // directory belongs to the whole process, so relative paths used later start from exe_dir.
    if (graphic && !current_company().exe_dir.trimmed().isEmpty()) QDir::setCurrent(current_company().exe_dir);
    return made;
}

// The order of the tests is the rule here: screen first, then HTML, PDF and spreadsheet, then the
// graphic printer, whose flag those three share, and raw text last.
bool OTiskal::dispatch() {
    if (target == 0) {
        if (const ReportBackEnd* screen = back_end(kScreenBackEnd)) return (*screen)(*this);
        return ShowPreview();
    }
    next_report = false;
    const QChar pdf_mode = pdf_via_metafiles ? u'A' : u'P';
    if (html) return PrintGraphic(u'H');
    if (pdf) {
        graphic_and_pdf = 0;
        return PrintGraphic(pdf_mode);
    }
    if (excel) return csv ? WriteCsv() : WriteSpreadsheet();
    if (graphic) {
        // The PDF copy only of a printout that was made.
        if (!PrintGraphic(u'0')) return false;
        if (!graphic_and_pdf) return true;
        // The second pass runs with pdf set, and the flag stays set afterwards. Its answer is the
        // one returned, so a printout whose PDF copy failed counts as not made.
        pdf = true;
        return PrintGraphic(pdf_mode);
    }
    return PrintText();
}

bool OTiskal::PrintGraphic(QChar mode) {
    // Calling an empty std::function would throw, so a missing back-end is reported instead.
    if (!graphic_back_end()) {
        show_error(point_unavailable("report_output.graphic"));
        return false;
    }
    return graphic_back_end()(*this, mode);
}

bool OTiskal::WriteSpreadsheet() {
    if (const ReportBackEnd* b = back_end(kSpreadsheetBackEnd)) return (*b)(*this);
    show_error(point_unavailable("report_output.spreadsheet"));
    return false;
}

bool OTiskal::WriteCsv() {
    if (const ReportBackEnd* b = back_end(kCsvBackEnd)) return (*b)(*this);
    // The spreadsheet writer stands in when no CSV writer is registered; csv is still set on the
    // part it receives.
    if (const ReportBackEnd* s = back_end(kSpreadsheetBackEnd)) return (*s)(*this);
    show_error(point_unavailable("report_output.csv"));
    return false;
}

bool OTiskal::ShowGridPreview() {
    if (const ReportBackEnd* b = back_end(kGridPreviewBackEnd)) return (*b)(*this);
    show_error(point_unavailable("report_output.grid_preview"));
    return false;
}

// ---- raw text ---------------------------------------------------------------------------

void OTiskal::LoadPrinterCodes() {
    codes = printer_codes_for(printer_type);
    // Other choices give 0, which PrintText passes to the conversion as -1.
    code_page = code_page_choice == 1 ? 437 : code_page_choice == 2 ? 852 : 0;
}

void OTiskal::ReplaceCode(bool printer_mode, const QString& code, QString& line, const QString& sequence) {
    replace_code(printer_mode, code, line, sequence);
}

void OTiskal::ReplaceCodes(bool printer_mode, QString& line) const { replace_codes(codes, printer_mode, line); }

bool OTiskal::OpenPrinterPort(RawPrinterPort& port) const {
    RawPrinterTarget t;
    if (!shared_computer.isEmpty() && !shared_printer.isEmpty()) {
        t = shared_printer_target(shared_computer, shared_printer);
    } else {
        // Kinds 1 to 4 name a port, so kind 2 gives LPT2, and kind 5 uses file_name. The lambda
        // lets the resolver look up the setting stored under a port's name.
        const QString name = kind < 5 ? QStringLiteral("LPT%1").arg(kind) : file_name;
        t = resolve_raw_target(name, [](int n) {
            return read_setting(QString(), QStringLiteral("LPT%1").arg(n), QString()).toString();
        });
    }
    if (port.open(t)) return true;
    show_error(port.error());
    return false;
}

// Reads the closed report file once per copy and sends all copies through a single open port. The
// source is checked before the port is opened, so a missing text leaves the printer untouched.
bool OTiskal::PrintText() {
    LoadPrinterCodes();
    const QString source = stream ? stream->file_name() : QString();
    if (source.isEmpty() || !QFile::exists(source)) {
        show_error(QString::fromUtf8("Besedila izpisa ni več: izpis je treba pripraviti znova."));
        return false;
    }
    RawPrinterPort port;
    if (!OpenPrinterPort(port)) return false;
    const bool code_page_sequence = (printer_type == 2 || printer_type == 3) && code_page == 852;
    const int from = code_page == 0 ? -1 : code_page;
    for (int copy = 0; copy < copies; ++copy) {
        QFile in(source);
        if (!in.open(QIODevice::ReadOnly)) {
            show_error(QString::fromUtf8("Besedila izpisa %1 ni mogoče prebrati: %2").arg(source, in.errorString()));
            port.close(false);
            return false;
        }
        bool ok = true;
        // Sent at the start of each copy, and not for an empty file.
        if (in.size() > 0 && code_page_sequence) ok = port.write(QByteArrayLiteral("\x1b(17U"));
        while (ok && !in.atEnd()) {
            QByteArray raw = in.readLine();
            // Either line end is removed, as the loop adds its own. Splitting at the newline byte
            // cannot cut a UTF-8 character in two.
            if (raw.endsWith('\n')) raw.chop(raw.endsWith("\r\n") ? 2 : 1);
            QString line = convert_code_page(QString::fromUtf8(raw), from);
            // The codes are replaced while the line is still a QString; the conversion to bytes
            // comes last.
            ReplaceCodes(true, line);
            QByteArray bytes = to_win1250(line);
            const bool last = in.atEnd();
            // A line end after the closing form feed would already move the paper on the next
            // page. The test uses the line as read, before its codes were replaced.
            if (!(last && raw.contains('\f'))) bytes += "\r\n";
            ok = port.write(bytes);
        }
        if (!ok) {
            port.close(false);
            show_error(kPrintError);
            return false;
        }
    }
    // Closing can fail as well, so success is reported only after it. The port's own message is
    // preferred to the general one.
    if (!port.close()) {
        show_error(port.error().isEmpty() ? kPrintError : port.error());
        return false;
    }
    // Raises result to at least 2 and never lowers a higher value.
    result = std::max(result, 2);
    return true;
}

// ---- document metadata --------------------------------------------------------------------

void OTiskal::SetDocumentInfo(const QString& program_name, const QString& document_type, const QString& company_id,
                              const QString& employee_id, double document_date, int period_month, int period_year,
                              const QString& document_title, const QString& document_subject) {
    // An empty argument keeps the value already there, so a caller can pass only what it knows but
    // cannot clear a field.
    auto set = [](QString& field, const QString& value) {
        if (!value.isEmpty()) field = value;
    };
    set(document_info.ProgramName, program_name);
    set(document_info.DocumentType, document_type);
    set(document_info.ID_Company, company_id);
    set(document_info.ID_Employee, employee_id);
    // A date of 0 or below keeps the one Init set, which is today's.
    if (document_date > 0) document_info.DocumentDate = format_date_time(QStringLiteral("dd.mm.yyyy"), document_date);
    // The period needs both month and year; with one of them missing the earlier text stays.
    if (period_month > 0 && period_year > 0)
        document_info.DocumentPeriod = format_month_year(period_month, period_year, true, QStringLiteral("."));
    set(document_info.DocumentTitle, document_title);
    set(document_info.DocumentSubject, document_subject);
}

// Empty arguments keep the present values, such as the author that Init takes from the seller
// data.
void OTiskal::SetPdfInfo(const QString& t, const QString& author, const QString& subject, const QString& keywords) {
    if (!t.isEmpty()) pdf_info.Title = t;
    if (!author.isEmpty()) pdf_info.Author = author;
    if (!subject.isEmpty()) pdf_info.Subject = subject;
    if (!keywords.isEmpty()) pdf_info.KeyWords = keywords;
}

}  // namespace zeter
