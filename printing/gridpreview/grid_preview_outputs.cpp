// The grid preview's printing and export of what the grid shows, the pane of the scanned
// documents of the current row, and the report output's back-end that opens the preview.
#include "forms/dialogs/program_file_dialog.h"
#include "printing/gridpreview/form_tiskalnik_grid.h"

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/clock.h"
#include "core/text/date_text.h"
#include "core/ui/messages.h"
#include "forms/interfaces/document_viewer.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/param_dialog.h"
#include "grids/cx/cx_grid_view.h"
#include "printing/gridpreview/report_access.h"
#include "printing/report/output_part.h"
#include "printing/report/report_text.h"
#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/identity/tax_number.h"
#include "core/settings/program_parameters.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

namespace zeter {

namespace {

// "Firma:", "Sedež:" and "ID za DDV:" stand first in the left part of the page header.
constexpr qsizetype kCompanyHeaderLines = 3;
// Matches a bracketed mark such as "[Firma]". actTiskajExecute removes these from a header line to
// see what remains without its value.
const QRegularExpression kHeaderPlaceholder(QStringLiteral("\\[[^\\]]*\\]"));

}  // namespace

// ---- printing -----------------------------------------------------------------------------

QString Tform_tiskalnik_grid::ReplaceReportString(const QString& text) const {
    // The marks are replaced one after the other over the whole text, ignoring case. A mark that
    // comes in with an inserted value is therefore replaced too if its turn is still to come.
    if (text.isEmpty())
        return text;
    QString out = text;
    auto put = [&](const QString& mark, const QString& value) { out.replace(mark, value, Qt::CaseInsensitive); };
    // The company's parameters; where the program keeps none (the administration program),
    // the company state's name and tax number.
    const TPodatkiPodjetja& company = current_company();
    put(QStringLiteral("[Firma]"), program_parameter_text(QStringLiteral("NAZIV_PODJETJA"), company.naziv.trimmed()));
    put(QString::fromUtf8("[Sedež]"), program_parameter_text(QStringLiteral("NASLOV_PODJETJA")));
    QString vat_id = format_vat_id(1, QString(), false);
    // The tax number in the company state is used only when the first call gives nothing. If both
    // give nothing, the mark becomes empty text and the printing code drops that company line.
    if (vat_id.isEmpty() && !company.davcna.trimmed().isEmpty()) vat_id = format_vat_id(1, company.davcna, true);
    put(QStringLiteral("[Id za DDV]"), vat_id);
    put(QStringLiteral("[Naslov1]"), report_title(p, 1));
    put(QStringLiteral("[Naslov2]"), report_title(p, 2));
    put(QStringLiteral("[Naslov3]"), report_title(p, 3));
    return out;
}

// form is 0 for the current screen, 1 for the original report and -1 for cancelled. When the
// options hide the choice, both values stay 0, so the current screen is printed upright without a
// question.
void Tform_tiskalnik_grid::actTiskajExecute() {
    int form = 0, orientation = 0;
    if (!SkrijIzbiroOblikeIzpisaPriTiskanju) {
        const QStringList items{QStringLiteral("Trenutni ekran"), QStringLiteral("Original izpis")};
        if (print_choice) {
            form = print_choice(QStringLiteral("Tiskaj"), items, orientation);
        } else {
            std::unique_ptr<TForm_ekran> d = create_param_dialog(QStringLiteral("Tiskaj"));
            if (!d) {
                show_error(QStringLiteral("Izbira izpisa ni na voljo."));
                return;
            }
            d->add_radiogroup(QStringLiteral("Oblika izpisa"), items, form, 0);
            d->add_combobox(QString::fromUtf8("Izpišem"), {QString::fromUtf8("Pokončno"), QString::fromUtf8("Ležeče")},
                            orientation, 0);
            if (d->ShowModal() == kModalCancel)
                form = -1;
        }
        if (form < 0)
            return;
    }
    // The original report does not use the orientation chosen in the dialog; only the grid print
    // below does.
    if (form == 1) {
        actTiskajOrgExecute();
        return;
    }
    grids::CxGridView* view = active_view();
    if (!view)
        return;
    view->setFocus();
    // Both styles are prepared, not just the chosen one: GlavaDodajVrh is cleared after this loop,
    // and a later print may pick the other orientation.
    for (PrintStyle& s : print_styles) {
        if (&s == &print_styles[1] && s.top < 20)
            s.top = 20;
        // Titles and program tag are added once per form; otherwise each print would repeat them
        // and push the top margin further down. Every title line adds 2.6 mm and one more step
        // follows. With two title lines and the default margins, upright goes from 5 to 12.8 mm,
        // while landscape is first raised to 20 and ends at 27.8 mm.
        if (GlavaDodajVrh && p) {
            for (const QString& line : report_title_lines(p)) {
                s.header_left << line;
                s.top += 2.6;
            }
            const TPodatkiPodjetja& c = current_company();
            if (report_show_program_tag(p) && !c.RegKeyName.isEmpty())
                s.header_right << program_tag(c.RegKeyName, c.izbran_menu);
            s.top += 2.6;
        }
    }
    GlavaDodajVrh = false;
    const PrintStyle& style = print_styles[orientation == 1 ? 1 : 0];
    GridOutputRequest r;
    r.view = view;
    r.caption = QStringLiteral("Izpis");
    r.landscape = orientation == 1;
    // A company line whose value is unknown is left out rather than printed as a bare label.
    for (qsizetype i = 0; i < style.header_left.size(); ++i) {
        const QString& l = style.header_left[i];
        const QString filled = ReplaceReportString(l);
        // "Firma: [Firma]" without a value becomes "Firma:", equal to the line with its mark
        // removed, and is skipped; with the value ABC it differs and is printed. A line without a
        // mark would always compare equal, so the index limit is what keeps the plain title lines
        // that follow. The limit and the order of header_left must be changed together.
        if (i < kCompanyHeaderLines && filled.trimmed() == QString(l).remove(kHeaderPlaceholder).trimmed()) continue;
        r.header_left << filled;
    }
    for (const QString& l : style.header_center)
        r.header_center << ReplaceReportString(l);
    for (const QString& l : style.header_right)
        r.header_right << ReplaceReportString(l);
    r.margin_left_mm = style.left;
    r.margin_right_mm = style.right;
    r.margin_top_mm = style.top;
    r.margin_bottom_mm = style.bottom;
    r.preview_caption = QStringLiteral("Pregled na zaslon");
    r.pdf_file = last_print_file;
    print_grid(r);
}

// A print routine supplied with the options takes precedence over the report's own. With neither a
// routine nor a report nothing happens.
void Tform_tiskalnik_grid::actTiskajOrgExecute() {
    if (proc_izp_org) {
        proc_izp_org();
        return;
    }
    if (p)
        report_print_original(p);
}

// ---- export -------------------------------------------------------------------------------

QString Tform_tiskalnik_grid::proposed_export_name(const QString& title, SpreadsheetFormat format) {
    // Only the title is cut to 40 characters, so the extension stays whole. Characters from the
    // list below are removed, not replaced: a title "Konto 12/34" proposes "Konto 1234" plus the
    // extension.
    QString name = title.left(40) + spreadsheet_extension(format);
    static const QString bad = QStringLiteral("<>[]|\"\\/");
    if (name.trimmed().isEmpty() || std::any_of(name.begin(), name.end(), [](QChar c) { return bad.contains(c); }))
        for (const QChar c : bad)
            name.remove(c);
    return name;
}

void Tform_tiskalnik_grid::export_current_screen(const QString& file_name, bool heading_rows) {
    // Checked before the request is built, so a missing folder ends in a message and no export is
    // started.
    if (!QFileInfo(file_name).absoluteDir().exists()) {
        show_error(missing_folder_message(file_name));
        return;
    }
    GridOutputRequest r;
    r.view = active_view();
    r.caption = p ? report_title(p, 1) : windowTitle();
    r.expand_groups = GridXlsExpand;
    r.file_name = file_name;
    r.open_file = open_exported_file;
    // Title lines come from the report, so without one the sheet starts without heading rows even
    // when they were asked for.
    if (heading_rows && p)
        r.heading_rows = report_title_lines(p);
    export_grid(r);
}

void Tform_tiskalnik_grid::actIzvozExecute() {
    const QStringList items{QStringLiteral("Trenutni ekran"), QStringLiteral("Original pregled")};
    int form = 0;
    if (export_choice) {
        form = export_choice(QStringLiteral("Tiskaj"), items);
    } else {
        std::unique_ptr<TForm_ekran> d = create_param_dialog(QStringLiteral("Tiskaj"));
        if (!d) {
            show_error(QStringLiteral("Izbira izvoza ni na voljo."));
            return;
        }
        d->add_radiogroup(QStringLiteral("Oblika izvoza"), items, form, 0);
        if (d->ShowModal() == kModalCancel)
            form = -1;
    }
    if (form < 0)
        return;
    // The original report is written by the report itself; the file question and the grid export
    // below apply only to the current screen.
    if (form == 1) {
        if (p)
            report_write_spreadsheet(p);
        return;
    }
    const SpreadsheetFormat format = report_sheet_format(p);
    const QString proposed =
        p && !report_title(p, 1).isEmpty() ? proposed_export_name(report_title(p, 1), format) : QString();
    // A folder that is not there is said and the dialog offered again.
    auto ask = [this](const QString& name) {
        // The inner function asks once for a file and can be called repeatedly with a proposal.
        // Its parameter hides the outer proposed, so it works with the name passed on to it.
        return ask_file_in_existing_folder(
            [this](const QString& proposed) {
                // A caller's own dialog gets folder and name separately, whereas the built-in one
                // gets them joined into one path.
                if (save_dialog) return save_dialog(QDir::homePath(), proposed);
                return ask_save_file_name(this, QStringLiteral("Shrani kot"), QDir(QDir::homePath()).filePath(proposed),
                                          QStringLiteral("Excelove datoteke (*.xls *.xlsx);;Vse datoteke (*.*)"));
            },
            name);
    };
    const QString file = ask(proposed);
    if (!file.isEmpty()) {
        export_current_screen(file, true);
        return;
    }
    // Reached only when the first question was cancelled. For this program a second one follows
    // with a name made of "Izvoz_", the chosen menu and the extension, and heading rows are then
    // written only in the Xls format. Cancelling again exports nothing.
    if (current_company().DatotekeImeProg == QStringLiteral("TQ")) {
        const QString second =
            ask(QStringLiteral("Izvoz_") + current_company().izbran_menu + spreadsheet_extension(format));
        if (!second.isEmpty()) export_current_screen(second, format == SpreadsheetFormat::Xls);
    }
}

// ---- scanned documents -----------------------------------------------------------------------

void Tform_tiskalnik_grid::DocumentsDataChange() {
    // Moving through the rows only notes the time and starts the timer; the documents are loaded
    // later by Timer1Timer. Scrolling quickly therefore does not run a query for each row passed.
    if (NePrikaziSken || !prikazi_skeniranje)
        return;
    Tim1_start = clock().now_ms();
    Timer1->start();
}

void Tform_tiskalnik_grid::Timer1Timer() {
    // Loads once more than interval_prikaz has passed since the last row change. With 200 ms and
    // moves at 0 and 150, a tick at 300 sees 150 and does nothing, while one at 400 sees 250 and
    // loads. The timer is stopped first so that it does not tick again for the same row.
    if (prikazi_skeniranje && clock().now_ms() - Tim1_start > interval_prikaz) {
        Timer1->stop();
        ShowScannedDocuments(true);
        Tim1_start = clock().now_ms();
    }
}

void Tform_tiskalnik_grid::actPrilogaExecute() {
    if (!document_viewer_available()) {
        show_error(document_viewer_missing_text());
        return;
    }
    const bool shown = document_viewer().window_shown && document_viewer().window_shown();
    // When the user has closed the separate window, PrikaziSken is still true. Resetting it lets
    // the switch below turn the pane on again; without this the first press would only turn it
    // off.
    if (forma_view_dok2_odprta_rocno && (!separate_window_ || !shown)) {
        PrikaziSken = false;
        forma_view_dok2_odprta_rocno = false;
    }
    PrikaziSken = !PrikaziSken;
    ShowScannedDocuments(true);
}

// Brings the pane into the state PrikaziSken asks for and, with load, fills it for the current row
// of the first level. sken_dva_ekrana decides between a separate window and the docked pane. An
// empty first level leaves everything as it is.
void Tform_tiskalnik_grid::ShowScannedDocuments(bool load) {
    if (!prikazi_skeniranje || Levels.empty() || Levels[0].mt->rows().empty())
        return;
    DocumentViewerFrame* viewer = frmSkenOgled1;
    if (sken_dva_ekrana) {
        const bool shown = separate_window_ && document_viewer().window_shown && document_viewer().window_shown();
        // A window closed by the user counts as switched off. Otherwise the next row change, which
        // comes here through the timer, would open it again.
        if (forma_view_dok2_odprta_rocno && !shown) {
            PrikaziSken = false;
            forma_view_dok2_odprta_rocno = false;
        }
        if (PrikaziSken) {
            if (!shown) {
                if (!document_viewer().create_window)
                    return;
                separate_viewer_ = document_viewer().create_window(this);
                if (!separate_viewer_)
                    return;
                separate_window_ = separate_viewer_->widget();
                separate_viewer_->frame().set_focus_control(Levels[0].tv);
                separate_window_->show();
                forma_view_dok2_odprta_rocno = true;
            }
            viewer = &separate_viewer_->frame();
        } else {
            // Window and viewer pointers are dropped together, so switching on later creates a new
            // pair instead of using the old viewer.
            if (shown)
                delete separate_window_.data();
            separate_window_ = nullptr;
            separate_viewer_ = nullptr;
            forma_view_dok2_odprta_rocno = false;
            return;
        }
    } else {
        // A hidden pane ends here, so no documents are read for it while the user moves through
        // the rows.
        rpSken->setVisible(PrikaziSken);
        if (!PrikaziSken)
            return;
    }
    if (!viewer)
        return;
    // Hidden while the content changes and shown again in the last line. A return added in between
    // would leave the viewer invisible.
    viewer->widget()->hide();
    if (load) {
        const GridLevel& l = Levels[0];
        const int row = l.tv->proxy()->source_row(l.tv->currentIndex());
        // Without a current data row the first row of the table is used. The check at the top has
        // already ruled out an empty table.
        const db::Row* r = row >= 0 && row < static_cast<int>(l.mt->rows().size())
                               ? &l.mt->rows()[static_cast<std::size_t>(row)]
                               : (l.mt->rows().empty() ? nullptr : &l.mt->rows().front());
        auto text_of = [&](const QString& field) {
            const int f = l.mt->field_index(field);
            return r && f >= 0 ? (*r)[static_cast<std::size_t>(f)].toString() : QString();
        };
        // An option without a field name leaves its member untouched, so a value set beforehand
        // stays in force. A named field that the table does not have reads as empty text, which
        // makes the numbers 0.
        if (!polje_skeniranje_stevilka.isEmpty()) {
            const QString t = text_of(polje_skeniranje_stevilka);
            const MonthYear parts = parse_month_year(t, QStringLiteral("."));
            // A month other than 0 from the parse is taken as the document number; otherwise the
            // whole text is read as an integer, and text that is not a number gives 0.
            skeniranje_stevilka = parts.month != 0 ? parts.month : t.trimmed().toInt();
        }
        if (!polje_skeniranje_cstevilka.isEmpty())
            skeniranje_cstevilka = text_of(polje_skeniranje_cstevilka);
        if (!polje_skeniranje_leto.isEmpty())
            skeniranje_leto = text_of(polje_skeniranje_leto).trimmed().toInt();
        if (!polje_skeniranje_tip.isEmpty())
            skeniranje_tip = text_of(polje_skeniranje_tip).trimmed().toInt();
        ++document_loads;
        if (current_company().DatotekeImeProg != QStringLiteral("TQ")) {
            std::unique_ptr<db::Query> q;
            const QString program = table_definitions() ? table_definitions()->ime_programa : QString();
            // OPIS takes the first filled value of CRTNA_KODA, DATOTEKA and ID_DOK. VRSTNI_RED
            // puts rows with a CRTNA_KODA first, then PDF, XML and the rest. Upper makes the test
            // ignore case, so "racun.pdf" gets 2, and a name containing both PDF and XML also gets
            // 2 because PDF is tested first.
            const QString sql = QStringLiteral(
                " select CRTNA_KODA as KODA, CRTNA_KODA, DATOTEKA, STEVILKA, ID_DOK, LETO, TIP, OPIS as OPOMBA , "
                "cast (1 as integer) as ZAPOREDNA, case when CRTNA_KODA <> '' then CRTNA_KODA  when DATOTEKA <> '' "
                "then DATOTEKA else ID_DOK end as OPIS, case when CRTNA_KODA <> '' then 1 when Upper(DATOTEKA) like "
                "'%PDF%' then 2 when Upper(DATOTEKA) like '%XML%' then 3 else 4 end VRSTNI_RED from DOKUMENT_VEZA "
                "where LETO = :LETO and STEVILKA = :STEVILKA and CSTEVILKA = :CSTEVILKA and TIP = :TIP and "
                "IME_PROGRAMA = :IME_PROGRAMA order by VRSTNI_RED, ID_DOK, AUTO_ID");
            // Names and values alternate in the list and numbers are passed as text. The viewer is
            // filled only if the call succeeds and has also set q.
            if (odpri_q_param(sql, q,
                              {QStringLiteral("LETO"), QString::number(skeniranje_leto), QStringLiteral("STEVILKA"),
                               QString::number(skeniranje_stevilka), QStringLiteral("CSTEVILKA"),
                               skeniranje_cstevilka, QStringLiteral("TIP"), QString::number(skeniranje_tip),
                               QStringLiteral("IME_PROGRAMA"), program},
                              attachments_connection() ? attachments_connection()->name() : QString()) &&
                q) {
                DocumentListOptions o;
                // These names must exist in the select above, where OPOMBA is an alias of the
                // column OPIS. Renaming an alias means changing both places.
                o.columns = {QStringLiteral("DATOTEKA"), QStringLiteral("OPOMBA"), QStringLiteral("ID_DOK"),
                             QStringLiteral("STEVILKA"), QStringLiteral("LETO")};
                o.quiet = true;
                viewer->prepare_display(*q, o);
            }
        } else if (document_viewer().load_linked_documents) {
            // This way the documents are looked up by number, year and program only;
            // skeniranje_tip and skeniranje_cstevilka are not passed on. The loader writes into
            // the viewer's own table, which is then displayed.
            LinkedDocumentsRequest req;
            req.number = QString::number(skeniranje_stevilka);
            req.year = skeniranje_leto;
            req.program = table_definitions() ? table_definitions()->ime_programa : QString();
            memdata::MemDataset& own = viewer->own_documents();
            if (document_viewer().load_linked_documents(req, own)) {
                DocumentListOptions o;
                // The columns are set only while the list has at most two; a list that already has
                // more gets no column names from here.
                if (viewer->document_list_column_count() <= 2)
                    o.columns = {QStringLiteral("DATOTEKA"), QStringLiteral("OPOMBA"), QStringLiteral("ID_DOK")};
                o.quiet = true;
                viewer->prepare_display(own, o);
            }
        }
    }
    viewer->widget()->show();
}

// ---- the back-end ----------------------------------------------------------------------------

bool show_grid_preview(OTiskal& output) {
    // False means that no preview was shown: the owner is not a print report, there are no sheets,
    // or a level could not be built.
    PrintReport* report = as_print_report(output.owner_report);
    if (!report || output.sheets.empty())
        return false;
    auto form = std::make_unique<Tform_tiskalnik_grid>();
    // Assigning through the base class copies just the options and leaves the rest of the form
    // alone. It has to happen before CreateLevels and ShowModal, which work with the form in its
    // configured state.
    static_cast<GridPreviewOptions&>(*form) = report_grid_options(report);
    // The first title always opens the caption and blank title lines are skipped: title A with the
    // lines B, blank and C gives "A - B - C".
    QStringList caption{report_title(report, 1)};
    for (const QString& l : report_title_lines(report))
        if (!l.trimmed().isEmpty())
            caption << l.trimmed();
    form->setWindowTitle(caption.join(QStringLiteral(" - ")));
    const TPodatkiPodjetja& c = current_company();
    form->setObjectName(QStringLiteral("form_tiskalnik_grid_") + c.RegKeyName + QStringLiteral("_") + c.izbran_menu);
    if (!form->CreateLevels(report, output.sheets))
        return false;
    form->ShowModal();
    // Izhod starts at -1, so closing the window without choosing the next report gives false here.
    output.next_report = form->Izhod == 0;
    // The form and its Levels are destroyed on return. The report's pointer to the levels is
    // cleared before that, so it cannot reach into the destroyed form.
    set_report_grid_levels(report, nullptr);
    return true;
}

}  // namespace zeter
