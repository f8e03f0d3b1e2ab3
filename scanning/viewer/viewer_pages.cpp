// The pages of the focused document: loading, the choice of view by file kind, the image,
// PDF, web and no-preview displays, thumbnails, labels and zoom.

#include "scanning/viewer/viewer_frame.h"

#include "scanning/viewer/viewer_observer.h"

#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "einvoice/reader/e_invoice_reader.h"
#include "forms/binding/dataset_table_model.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/pages/page_budget.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/document_store.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/image_pages.h"
#include "scanning/viewer/page_rows.h"
#include "scanning/viewer/preview_content.h"

#include <QAction>
#include <QScrollArea>
#include <QToolButton>
#include <QLabel>
#include <QGroupBox>
#include <QStackedWidget>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QMenu>
#include <QFrame>
#include <QTabWidget>
#include <QTableView>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTextDocument>

#include <QPainter>

#include <cmath>

namespace zeter::scanning {

namespace {

// Loads the pages of a document into memStrani and shows the current one in the tab that suits its
// file kind. show_document_in_viewer fills the table, show_document_content picks the row, and
// display_current_page chooses between image, PDF, web and no-preview views. Later cursor moves
// come in through DS_StraniDataChange. Filter_Pripravljen and NeNalagajSliko hold back the display
// while code moves the cursor itself, and CurrentPageID keeps a page from being shown twice, so
// they must be restored and set in the order used here. Views that need a file get a temporary
// copy, which DeleteOldTmpPreviewFiles removes.
bool write_preview(const QString& path, const QByteArray& bytes) {
    if (path.isEmpty()) return false;
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return f.write(bytes) == bytes.size() && f.flush();
}

QString zoom_setting_section() { return QStringLiteral("Skeniranje"); }

}  // namespace

// ---- loading a document ----------------------------------------------------------------

void show_document_in_viewer(TfrmSkenOgled2& viewer, const QString& barcode, int id_dok, db::Dataset* pages,
                             int auto_id, const DocumentShowing& how) {
    const auto [log_view, change_page, first_pdf] = how;
    // Either a barcode or an id is enough. With neither, or while the frame is hidden, the
    // previous display is left untouched.
    if (!viewer.isVisible() || (barcode.trimmed().isEmpty() && id_dok == 0)) return;
    refresh_documents_connection_name();
    // While this is false, DS_StraniDataChange does not display pages, so the cursor moves of the
    // load stay without effect. It is set back before the error return too; otherwise later page
    // changes would show nothing.
    viewer.Filter_Pripravljen = false;
    viewer.ClearAllImages();
    viewer.UrediZavihke(0, change_page);
    viewer.FCrtnaKoda = barcode.trimmed();
    viewer.FId_Dok = id_dok;
    viewer.NeNalagajSliko = true;  // the page table is detached while it is filled
    PageRequest request;
    request.barcode = barcode;
    request.id_dok = id_dok;
    request.auto_id = auto_id;
    QString error;
    const bool ok = load_document_pages(viewer.memStrani, request, pages, &error);
    // Has to follow ClearAllImages, which empties the list, and precede the display, which writes
    // the number of revisions into LRev.
    if (request.revision == 0) viewer.revision_items = revision_menu_items(barcode.trimmed().isEmpty() ? viewer.FCrtnaKoda : barcode);
    // Forgets the last shown page; without this, loading the same document again would stop at the
    // "already shown" tests in PrikaziSliko and PrikaziPDF.
    viewer.CurrentPageID = 0;
    viewer.NeNalagajSliko = false;
    viewer.Filter_Pripravljen = true;
    if (!ok) {
        show_error(QStringLiteral("Prišlo je do napake pri nalaganju dokumenta!\nOpis napake: ") + error);
        return;
    }
    viewer.trenutna_stran = 0;
    if (viewer.memStrani.active() && viewer.memStrani.record_count() > 0 && first_pdf) {
        int found = -1;
        const std::vector<db::Row>& rows = viewer.memStrani.rows();
        const int name_col = viewer.memStrani.field_index(QStringLiteral("NAZIV_DATOTEKE"));
        // The search starts at the current row, not at the top, and does not run at all if the
        // table has no name column.
        for (int i = std::max(0, viewer.memStrani.position()); name_col >= 0 && i < int(rows.size()); ++i)
            if (rows[std::size_t(i)][std::size_t(name_col)].toString().toUpper().endsWith(QLatin1String(".PDF"))) {
                found = i;
                break;
            }
        // The first member counts from 1 and the second from 0: a PDF in the third row gives 3 and
        // 2, and no PDF gives 1 and 0.
        viewer.trenutna_stran = found >= 0 ? found + 1 : 1;
        viewer.FStran_goto = found >= 0 ? found : 0;
    }
    show_document_content(viewer, barcode, id_dok, log_view);
}

void show_document_content(TfrmSkenOgled2& v, const QString& barcode, int id_dok, bool log_view) {
    ++v.document_loads_;
    v.DeleteOldTmpPreviewFiles();
    memdata::MemDataset& p = v.memStrani;
    if (!p.active() || p.record_count() == 0) {
        v.show_no_pages();
    } else {
        // The page chosen by the load (the first PDF) becomes current without a second display.
        v.Filter_Pripravljen = false;
        p.move_to(v.FStran_goto);
        v.Filter_Pripravljen = true;
        // Passing true marks the first view of the load, the only occasion on which a PDF's
        // missing text is extracted.
        v.display_current_page(true);
    }
    // The entry is written for a document without pages as well. With code 123 and id 45 it reads
    // "Pregled dokumenta: Koda: 123; IdDok: 45".
    if (log_view) {
        QString note = QStringLiteral("Pregled dokumenta: ");
        if (!barcode.trimmed().isEmpty()) note += QStringLiteral("Koda: ") + barcode.trimmed() + QStringLiteral("; ");
        note += QStringLiteral("IdDok: ") + QString::number(id_dok);
        write_scan_log({}, note, 0, 0, QStringLiteral("004"), {}, id_dok, barcode.trimmed(), 0, {});
    }
}

void TfrmSkenOgled2::show_no_pages() {
    UrediZavihke(-2, true);
    OmogociObdelave(false);
    RefreshLabels();
}

// ---- the page on display ----------------------------------------------------------------

void TfrmSkenOgled2::DS_StraniDataChange() {
    if (!isVisible()) return;
    // When the display is held back, control still goes on to the document callback below; only
    // the drawing is skipped.
    if (Filter_Pripravljen && memStrani.active() && memStrani.current_row()) {
        const int auto_id = int(memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
        // Editing fields of the shown row ends here too, as the page is the same.
        if (auto_id == CurrentPageID) return;
        display_current_page(false);
    }
    if (memStrani.active() && memStrani.current_row()) {
        const int id = int(memStrani.field(QStringLiteral("ID_DOK")).as_integer());
        // Shares FLastIdDok with the document list, so a change already announced there is not
        // announced again.
        if (id != FLastIdDok) {
            FLastIdDok = id;
            if (OnDocumentChange) OnDocumentChange(id);
        }
    }
}

bool TfrmSkenOgled2::has_pages() const { return memStrani.active() && memStrani.current_row(); }

QString TfrmSkenOgled2::current_page_file() const {
    return has_pages() ? memStrani.field(QStringLiteral("NAZIV_DATOTEKE")).as_string().trimmed() : QString();
}

// Picks the view from the kind that document_file_kind derives from the file name; the content
// plays a part only for e-invoices and for one PDF case. In each branch the tab is chosen before
// the content is loaded, because the loading code asks which tab is current.
void TfrmSkenOgled2::display_current_page(bool first_view) {
    if (!has_pages()) return;
    notice_->hide();
    const QString name = current_page_file();
    const QString upper = name.toUpper();
    const QString ext = page_extension(name);
    const int kind = document_file_kind(upper);
    const QByteArray content = memStrani.field(QStringLiteral("VSEBINA")).as_bytes();
    // The old file is removed before the new name is set, since the sweep goes by that name and by
    // the name pattern and would delete a copy written earlier. The web branches need not test the
    // result: WebPredogledXML returns if the file does not exist.
    auto to_file = [&] {
        DeleteOldTmpPreviewFiles();
        TmpDatotekaPreview = preview_file_name(ext);
        return write_preview(TmpDatotekaPreview, content);
    };
    auto web_caption = [&](const QString& caption) {
        cxPageStrani->setTabText(cxPageStrani->indexOf(web_stack_), caption);
    };
    switch (kind) {
    case 1:
    case 2:
    case 6:
        LRev->setText(revision_items.size() > 1 ? QStringLiteral("R") + QString::number(revision_items.size())
                                                : QStringLiteral("R1"));
        // The image tab must be current before PrikaziSliko, because ZoomSettings treats the zoom
        // differently when the PDF view is current.
        UrediZavihke(0, true);
        OmogociObdelave(true);
        PrikaziSliko();
        break;
    case 3: {
        to_file();
        UrediZavihke(1, true);
        web_caption(QStringLiteral("XML"));
        WebPredogledXML(TmpDatotekaPreview);
        const QString text = QString::fromUtf8(content);
        // An XML page that names its own stylesheet stays as plain text; one without it that is
        // recognised as an e-invoice also sets off the e-invoice action.
        if (ext.toUpper() == QLatin1String("XML") && !text.contains(QLatin1String("xml-stylesheet")) &&
            einvoice::is_e_invoice_text(text, false)) {
            // Set first, because trigger() runs directly connected slots before it returns.
            e_invoice_requested_ = true;
            action(QStringLiteral("actMrkERac"))->trigger();
        }
        break;
    }
    case 4:
        to_file();
        UrediZavihke(1, true);
        web_caption(QStringLiteral("HTML"));
        WebPredogledXML(TmpDatotekaPreview);
        break;
    case 5:
        to_file();
        UrediZavihke(2, true);
        // Replaces the tab chosen a line earlier with the no-preview tab and deletes the temporary
        // copy.
        PredogledWord(TmpDatotekaPreview);
        break;
    case 7:
    case 8:
        to_file();
        UrediZavihke(1, true);
        // Two kinds share this branch, so the caption comes from the extension.
        web_caption(ext.toUpper());
        WebPredogledXML(TmpDatotekaPreview);
        break;
    case 10:
        to_file();
        UrediZavihke(1, true);
        web_caption(QStringLiteral("TXT"));
        WebPredogledXML(TmpDatotekaPreview);
        break;
    case 9: {
        const int auto_id = int(memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
        const bool has_acrobat = memStrani.field_index(QStringLiteral("ACROBAT")) >= 0;
        // The page's own flag or a nonzero setting selects the web tab's PDF view, but only if the
        // table has the ACROBAT column.
        bool acrobat = has_acrobat && (scanner_settings().PrikazPdfNacin != 0 ||
                                       memStrani.field(QStringLiteral("ACROBAT")).as_integer() != 0);
        // Pages whose bytes contain this font name are shown in the other PDF view as well, and
        // are marked through mark_page_acrobat.
        if (!acrobat && content.contains("NotoSerifCJKjp-Regular-Identity-H")) {
            mark_page_acrobat(auto_id);
            acrobat = true;
        }
        // Text already present is never overwritten, and paging through the document later does
        // not extract any.
        if (first_view && memStrani.field(QStringLiteral("OCRTEKST")).as_string().trimmed().isEmpty()) {
            // The first view of a simple PDF fills its text into the shown page's row.
            if (to_file()) {
                const QString text = pdf_text_for_preview(TmpDatotekaPreview);
                // The row in memory is changed only after the store accepted the text, so the two
                // do not drift apart.
                if (!text.isEmpty() && store_page_ocr_text(auto_id, text)) {
                    // Posting the edit would otherwise reach DS_StraniDataChange while
                    // CurrentPageID does not name this page yet, and display it a second time from
                    // within this call.
                    Filter_Pripravljen = false;
                    if (memStrani.edit()) {
                        memStrani.set_value(QStringLiteral("OCRTEKST"), text);
                        memStrani.post();
                    }
                    Filter_Pripravljen = true;
                }
            }
        }
        if (acrobat) {
            UrediZavihke(1, true);
            web_caption(QStringLiteral("PDF"));
            if (auto_id == OldPdfAutoId) {
                web_stack_->setCurrentWidget(web_pdf_);
                OldPdfAutoId = -1;
            } else {
                // Works from the bytes in the table, so no temporary file is needed on this path.
                web_pdf_->load(content);
                web_stack_->setCurrentWidget(web_pdf_);
                OmogociObdelave(false);
                ++page_displays_;
                OldPdfAutoId = auto_id;
            }
            CurrentPageID = auto_id;
        } else {
            // PrikaziPDF relies on this order: ZoomSettings uses fit mode only if the PDF view is
            // already current.
            UrediZavihke(3, true);
            PrikaziPDF(0);
            OmogociObdelave(true);
            OldPdfAutoId = -1;
        }
        break;
    }
    default: {
        DeleteOldTmpPreviewFiles();
        // Only the name is prepared here; no content is written to it.
        TmpDatotekaPreview = preview_file_name(ext);
        const QString text = scanning::no_preview_text(name);
        lblNiPredogleda->setText(text);
        // An empty text hides both the label and the button for the external program.
        lblNiPredogleda->setVisible(!text.isEmpty());
        cxZunanjiProg->setVisible(!text.isEmpty());
        UrediZavihke(-1, true);
        OmogociObdelave(false);  // the no-preview tab's commands
        // Enabled after OmogociObdelave, so that the call cannot undo it.
        enable(QStringLiteral("actShellExe"), true);
        break;
    }
    }
    RefreshPageCaptions();
    RefreshLabels();
    // A new page starts with the ruler at the top; RulerY is cleared with it, which also keeps
    // apply_image_zoom from drawing the old band.
    pnlRuler->move(pnlRuler->x(), 0);
    RulerY = 0;
    UpdateRulerTop();
}

// Shows the tab for a display kind and hides the competing ones. Kinds 0 to 3 are image, web, Word
// and PDF; -1 keeps the no-preview text set by the caller, while -2 puts "Ni dokumentov" there. An
// unknown kind changes nothing. Without change_page only the labels are refreshed, apart from the
// text that -2 sets.
void TfrmSkenOgled2::UrediZavihke(int kind, bool change_page) {
    QWidget* chosen = nullptr;
    switch (kind) {
    case 0: chosen = image_scroll_; break;
    case 1: chosen = web_stack_; break;
    case 2: chosen = word_tab_; break;
    case 3: chosen = pdf_view_; break;
    case -1: chosen = no_preview_tab_; break;
    case -2:
        chosen = no_preview_tab_;
        lblNiPredogleda->setText(QStringLiteral("Ni dokumentov"));
        lblNiPredogleda->show();
        cxZunanjiProg->hide();
        break;
    default: return;
    }
    // Hiding and switching tabs can fire the tab change; with this flag cxPageStraniChange ignores
    // it. Otherwise it would set Filter_Pripravljen to true in the middle of a load that holds it
    // false.
    UrejujemZavihke = true;
    if (change_page) {
        // Tabs outside this list, such as the thumbnails and the page text, keep their visibility.
        for (QWidget* tab : std::initializer_list<QWidget*>{web_stack_, word_tab_, raw_pages_, static_cast<QWidget*>(image_scroll_), no_preview_tab_,
                             static_cast<QWidget*>(pdf_view_)})
            cxPageStrani->setTabVisible(cxPageStrani->indexOf(tab), tab == chosen);
        cxPageStrani->setCurrentWidget(chosen);
    }
    UrejujemZavihke = false;
    RefreshLabels();
}

// Keeps the picture at full size, so that each zoom scales from the original and losses do not add
// up.
void TfrmSkenOgled2::show_image(const QImage& image) {
    shown_image_ = image;
    apply_image_zoom();
}

// Scales the kept picture into IEView. A positive image_zoom_ is a percentage; 0 means a fit, by
// width if DefaultPrikaz is "1", otherwise to the whole page.
void TfrmSkenOgled2::apply_image_zoom() {
    if (shown_image_.isNull()) {
        IEView->clear();
        IEView->resize(0, 0);
        return;
    }
    const QSize area = image_scroll_->viewport()->size() - QSize(4, 4);
    // For a picture of 1000 by 2000 in an area of 500 by 600, a zoom of 25 gives 250 by 500, fit
    // to width 500 by 1000 and fit to page 300 by 600.
    QSize target;
    if (image_zoom_ > 0)
        target = shown_image_.size() * (image_zoom_ / 100.0);
    else if (DefaultPrikaz == QLatin1String("1"))
        target = QSize(area.width(), shown_image_.height() * area.width() / std::max(1, shown_image_.width()));
    else
        target = shown_image_.size().scaled(area, Qt::KeepAspectRatio);
    // A very small window can make a side zero or negative, and scaling to an empty size would
    // yield no picture.
    target = target.expandedTo(QSize(1, 1));
    QImage scaled = shown_image_.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (FOldRulerDraw && RulerY > 0 && RulerPage >= 0) {
        // The drawn ruler: a red band over the picture, 128 of 255 opaque.
        QPainter painter(&scaled);
        // RulerY is measured in pixels of the original: 400 in a picture 2000 high, shown 1000
        // high, puts the band at 200. Its height stays 15 at any zoom.
        const double f = double(scaled.height()) / shown_image_.height();
        painter.fillRect(QRect(0, int(RulerY * f), scaled.width(), 15), QColor(255, 0, 0, 128));
    }
    // Read before the image is moved from on the next line.
    const QSize size = scaled.size();
    IEView->setPixmap(QPixmap::fromImage(std::move(scaled)));
    IEView->resize(size);
}

// Returns what is on screen: the scaled picture, with the ruler's band if one was drawn.
QImage TfrmSkenOgled2::shown_picture() const { return IEView->pixmap().toImage(); }

// Shows the current page as an image. A page already on display is left alone, which lets
// cxPageStraniChange call this on each return to the tab.
void TfrmSkenOgled2::PrikaziSliko() {
    if (!memStrani.active()) return;
    if (has_pages() && memStrani.field(QStringLiteral("AUTO_ID")).as_integer() == CurrentPageID) return;
    InitPravice();
    shown_image_ = {};
    IEView->clear();
    pnlRulerLine->hide();
    // With loading held back the old picture is gone, but CurrentPageID is unchanged, so the page
    // can still be loaded later.
    if (NeNalagajSliko || !has_pages()) return;
    const QByteArray content = memStrani.field(QStringLiteral("VSEBINA")).as_bytes();
    const PageImage image = load_page_image(content, current_page_file());
    // Recorded before the result is known; a page that cannot be read reports its error once and
    // not at each return to the tab.
    CurrentPageID = int(memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
    ++page_displays_;
    if (image.ok) {
        // Must precede show_image, which scales by the DefaultPrikaz and image_zoom_ that are read
        // here.
        ZoomSettings(1, 0);
        show_image(image.image);
    } else if (!image.error.isEmpty()) {
        show_error(image.error);
    }
    for (const char* n : {"actRotate90All", "actRotate270All", "actRotatePage90", "actRotatePage270"})
        enable(QString::fromLatin1(n), true);
    // Not every page table has this column, so it is looked up before it is read.
    if (memStrani.field_index(QStringLiteral("NAZIV_IZVORNE_DATOTEKE")) >= 0) {
        const QString source = memStrani.field(QStringLiteral("NAZIV_IZVORNE_DATOTEKE")).as_string().trimmed();
        IEView->setToolTip(source.isEmpty() ? QString() : QStringLiteral("Ime datoteke: ") + source);
    }
    PositionRuler();
}

// Loads the current page into the PDF view. pdf_page counts from 1, and 0 asks for no particular
// page. Only a call with 0 stops at a page already shown; a positive number loads the file again
// and then goes there.
void TfrmSkenOgled2::PrikaziPDF(int pdf_page) {
    if (!memStrani.active()) return;
    if (pdf_page == 0 && has_pages() && memStrani.field(QStringLiteral("AUTO_ID")).as_integer() == CurrentPageID) return;
    InitPravice();
    PositionRuler();
    pdf_view_->clear();
    pnlRulerLine->hide();
    if (NeNalagajSliko || !has_pages()) return;
    enable(QStringLiteral("actFitPage"), true);
    enable(QStringLiteral("actFitWidth"), true);
    ZoomSettings(1, 0);
    cxPageStrani->setTabText(cxPageStrani->indexOf(pdf_view_), QStringLiteral("PDF"));
    const bool ok = pdf_view_->load(memStrani.field(QStringLiteral("VSEBINA")).as_bytes());
    ++page_displays_;
    if (ok) {
        // ZoomSettings has just read this value. Anything other than "0" or "1" leaves the view's
        // own zoom.
        if (DefaultPrikaz == QLatin1String("1"))
            pdf_view_->fit_width();
        else if (DefaultPrikaz == QLatin1String("0"))
            pdf_view_->fit_page();
        // The embedded files are looked through only while the classification panel is visible,
        // and the notice appears once.
        if (rpRazvrscanje->isVisible())
            for (const QString& n : pdf_view_->embedded_file_names())
                if (n.compare(QLatin1String("racun.xml"), Qt::CaseInsensitive) == 0) {
                    ShowNotice(QStringLiteral("Dokument vsebuje prilogo eRačun"), QColor(204, 255, 204));
                    break;
                }
    }
    CurrentPageID = int(memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
    if (memStrani.field_index(QStringLiteral("NAZIV_IZVORNE_DATOTEKE")) >= 0) {
        const QString source = memStrani.field(QStringLiteral("NAZIV_IZVORNE_DATOTEKE")).as_string().trimmed();
        pdf_view_->setToolTip(source.isEmpty() ? QString() : QStringLiteral("Ime datoteke: ") + source);
    }
    // The view counts pages from 0, so page 3 is asked for as 2.
    if (pdf_page > 0) pdf_view_->go_to_page(pdf_page - 1);
    PDFViewerTopLeftChanged(0, 0);
}

void TfrmSkenOgled2::PDFViewerTopLeftChanged(int, int) {
    UpdateRulerTop();
    if (gbPDF->isEnabled() && pdf_view_->page_count() > 0)
        gbPDF->setTitle(QStringLiteral("PDF: ") + QString::number(pdf_view_->current_page() + 1) + QStringLiteral(" od ") +
                        QString::number(pdf_view_->page_count()));
    else
        gbPDF->setTitle(QStringLiteral("PDF: 0 od 0"));
}

// Shows a file in the web tab, choosing by the kind of its name: PDF in the PDF view, HTML as
// formatted text, images through a resource, and the rest as plain text. An empty name or a
// missing or unreadable file leaves the previous content, but OmogociObdelave(false) has run by
// then.
void TfrmSkenOgled2::WebPredogledXML(const QString& file) {
    OmogociObdelave(false);
    if (file.isEmpty() || !QFileInfo::exists(file)) return;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = f.readAll();
    const int kind = document_file_kind(file);
    web_->document()->clear();
    if (kind == 9) {
        web_pdf_->load(bytes);
        web_stack_->setCurrentWidget(web_pdf_);
    } else {
        web_stack_->setCurrentWidget(web_);
        if (kind == 4) {
            // Stored HTML is shown as formatted text: no script runs, nothing is fetched.
            web_->setHtml(QString::fromUtf8(bytes));
        } else if (kind == 7 || kind == 8) {
            // The picture is decoded here and registered under a private name before setHtml, so
            // the page refers to memory and not to a file.
            const QImage image = read_image_within(bytes, nullptr, nullptr);
            web_->document()->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("zeter-preview:image")),
                                          image);
            web_->setHtml(QStringLiteral("<img src=\"zeter-preview:image\">"));
        } else {
            // XML and text files land here, so the tags of an XML page are visible as written.
            web_->setPlainText(QString::fromUtf8(bytes));
        }
    }
    ++page_displays_;
    web_stack_->show();
}

void TfrmSkenOgled2::PredogledWord(const QString& file) {
    // Word documents cannot be embedded here: the temporary copy goes and the user may
    // open the page with the desktop's program.
    if (!file.isEmpty() && QFileInfo::exists(file)) QFile::remove(file);
    UrediZavihke(-1, true);
    OmogociObdelave(false);
    lblNiPredogleda->setText(QStringLiteral("Predogled dokumentov Word in RTF na tem sistemu ni mogoč."));
    lblNiPredogleda->show();
    cxZunanjiProg->show();
    enable(QStringLiteral("actShellExe"), true);
}

// Reacts to a change of tab by the user; changes made by UrediZavihke are filtered out by the
// flag. Only the thumbnails and the image tab load anything.
void TfrmSkenOgled2::cxPageStraniChange() {
    if (UrejujemZavihke) return;
    QWidget* tab = cxPageStrani->currentWidget();
    if (tab == thumbnails_) {
        // The thumbnails walk through the whole page table, and the rows passed on the way must
        // not be displayed.
        Filter_Pripravljen = false;
        NaloziPredogledVseh();
    } else if (tab == static_cast<QWidget*>(image_scroll_)) {
        Filter_Pripravljen = true;
        PrikaziSliko();
    } else {
        Filter_Pripravljen = true;
    }
}

// Builds the strip of thumbnails by walking all rows of memStrani, where one row can give several
// pictures. The cursor ends on the first row. Without pages the strip is emptied and the text tab
// is opened instead.
void TfrmSkenOgled2::NaloziPredogledVseh() {
    if (!has_pages()) {
        DeleteOldTmpPreviewFiles();
        thumbnails_->clear();
        Repaginacija();
        RefreshLabels();
        cxPageStrani->setCurrentWidget(ocr_text_);
        return;
    }
    if (cxPageStrani->currentWidget() == thumbnails_) {
        thumbnails_->clear();
        // Both switches must be reset after the walk, otherwise later page changes would bring no
        // picture.
        pages_observer_->detached = true;
        NeNalagajSliko = true;
        const int keep = memStrani.position();
        const QSize box = thumbnails_->iconSize();
        // The strip is bounded: one page more than it holds is asked for, to tell that
        // pages were left out.
        int room = thumbnail_strip_pages(box);
        bool cut = false;
        for (memStrani.first(); !memStrani.eof() && !cut; memStrani.next()) {
            const QString name = current_page_file();
            std::vector<QImage> icons =
                load_page_thumbnails(memStrani.field(QStringLiteral("VSEBINA")).as_bytes(), name, box, room + 1);
            // With room for 3 more, 4 are requested; if 4 arrive, the last is dropped, the room
            // falls to 0 and the walk ends as cut.
            if (int(icons.size()) > room) {
                icons.resize(std::size_t(room));
                cut = true;
            }
            room -= int(icons.size());
            for (const QImage& icon : icons)
                thumbnails_->addItem(
                    new QListWidgetItem(QIcon(QPixmap::fromImage(icon)), QString::number(thumbnails_->count() + 1)));
            // The strip is exactly full with nothing dropped yet, so only a further row tells
            // whether pages are left out.
            if (room == 0 && !cut) {
                memStrani.next();
                cut = !memStrani.eof();
                break;
            }
        }
        // The count is taken before this item is added, so the note does not count itself.
        if (cut) thumbnails_->addItem(QStringLiteral("Prikazanih je prvih %1 strani.").arg(thumbnails_->count()));
        memStrani.move_to(keep);
    }
    memStrani.first();
    pages_observer_->detached = false;
    NeNalagajSliko = false;
    const int page = int(memStrani.field(QStringLiteral("STRAN")).as_integer());
    // STRAN counts from 1 and the strip's rows from 0; a number outside the strip selects nothing.
    if (page >= 1 && page <= thumbnails_->count()) thumbnails_->setCurrentRow(page - 1);
}

// Position of the row counted from 1, not the value of STRAN; 0 if the table is closed.
int TfrmSkenOgled2::TrenutnaStran() const { return memStrani.active() ? memStrani.rec_no() : 0; }

// Moves to the page with the given STRAN and, if it is not found, renumbers the rows and tries
// once more. With rows numbered 1, 2, 4 and page 3 wanted, Repaginacija makes them 1, 2, 3 and the
// second search finds the third row.
void TfrmSkenOgled2::GoToStran(int page) {
    cxPageStrani->setTabVisible(cxPageStrani->indexOf(einvoice_tab_), false);
    // Set before the search, so that the move it causes may display the page.
    Filter_Pripravljen = true;
    if (!memStrani.active()) return;
    memStrani.locate(QStringLiteral("STRAN"), {page});
    if (has_pages() && memStrani.field(QStringLiteral("STRAN")).as_integer() != page) {
        Repaginacija();
        memStrani.locate(QStringLiteral("STRAN"), {page});
    }
    // Recorded after the search; if it were set earlier, DS_StraniDataChange would take the new
    // page for one already shown.
    if (has_pages()) CurrentPageID = int(memStrani.field(QStringLiteral("AUTO_ID")).as_integer());
    ZoomSettings(1, 0);
    RefreshAttachmentCounter();
    PositionRuler();
}

// Turns a row position into a STRAN value, which agrees as long as the rows are numbered 1, 2, 3
// in their order.
void TfrmSkenOgled2::NaslednjaStran() { GoToStran(TrenutnaStran() + 1); }

void TfrmSkenOgled2::PrejsnjaStran() {
    if (TrenutnaStran() < 1) return;
    GoToStran(TrenutnaStran() - 1);
}

// Numbers STRAN from 1 in the present order of the rows and ends on the first row. The rows are
// copied, changed and put back together with the observer detached, so the renumbering displays
// nothing. The table must have the STRAN column, as it is written by index without a check.
void TfrmSkenOgled2::Repaginacija() {
    if (!has_pages()) return;
    pages_observer_->detached = true;
    const int col = memStrani.field_index(QStringLiteral("STRAN"));
    std::vector<std::optional<db::Row>> rows;
    int n = 0;
    for (const db::Row& r : memStrani.rows()) {
        db::Row c = r;
        c[std::size_t(col)] = ++n;
        rows.emplace_back(std::move(c));
    }
    memStrani.apply_changes(std::move(rows), {});
    memStrani.first();
    pages_observer_->detached = false;
    RefreshAttachmentCounter();
}

// ---- zoom ------------------------------------------------------------------------------

void TfrmSkenOgled2::ZoomStep(int step) {
    // The PDF view keeps a factor, the setting a percentage: 1.25 is stored as 125.
    if (cxPageStrani->currentWidget() == pdf_view_) {
        pdf_view_->zoom_by(step);
        image_zoom_ = int(std::lround(pdf_view_->zoom() * 100));
    } else {
        // In fit mode there is no percentage to step from, so the present one is measured: a
        // picture 1000 wide shown 500 wide counts as 50, and a step of 10 gives 60.
        if (image_zoom_ == 0 && !shown_image_.isNull())
            image_zoom_ = int(std::lround(100.0 * IEView->width() / std::max(1, shown_image_.width())));
        // The limit is tested before the step, so 295 can still become 305; after that only steps
        // down work. The value does not fall below 1.
        if (image_zoom_ < 300 || step < 0) image_zoom_ = std::max(1, image_zoom_ + step);
        apply_image_zoom();
    }
    // Saved at once, because ZoomSettings reads it back for the next page.
    write_setting(zoom_setting_section(), QStringLiteral("SKEN_ZOOM"), image_zoom_, RegistryRoot::Default, true, true);
    ZoomPDF = false;  // a zoom by the buttons ends the fit's re-fit
    action(QStringLiteral("actFitWidth"))->setChecked(false);
    action(QStringLiteral("actFitPage"))->setChecked(false);
    PositionRuler();
}

// Mode 0 saves the fit type and the zoom; other modes read them, with the given zoom as the value
// used if none is stored. Mode 1 also makes the result the current image zoom.
void TfrmSkenOgled2::ZoomSettings(int mode, double zoom) {
    const bool pdf = cxPageStrani->currentWidget() == pdf_view_;
    if (mode == 0) {
        write_setting(zoom_setting_section(), QStringLiteral("SKEN_ZOOM_TYPE"), DefaultPrikaz, RegistryRoot::Default,
                      true, true);
        write_setting(zoom_setting_section(), QStringLiteral("SKEN_ZOOM"), int(std::lround(zoom)),
                      RegistryRoot::Default, true, true);
    } else {
        DefaultPrikaz = read_setting(zoom_setting_section(), QStringLiteral("SKEN_ZOOM_TYPE"), QStringLiteral("0"),
                                     false, RegistryRoot::Default, true)
                            .toString();
        zoom = read_setting(zoom_setting_section(), QStringLiteral("SKEN_ZOOM"), int(zoom), false,
                            RegistryRoot::Default, true)
                   .toInt();
    }
    action(QStringLiteral("actFitWidth"))->setChecked(false);
    action(QStringLiteral("actFitPage"))->setChecked(false);
    // A zoom of 0 stands for a fit, and a PDF opened in mode 1 is always fitted whatever was
    // stored. Both marks were cleared above, so at most one is set.
    if (std::abs(zoom) < 0.00001 || (mode == 1 && pdf)) {
        action(QStringLiteral("actFitPage"))->setChecked(DefaultPrikaz == QLatin1String("0"));
        action(QStringLiteral("actFitWidth"))->setChecked(DefaultPrikaz == QLatin1String("1"));
    }
    // A stored 125 thus applies to an image but becomes 0 for a PDF.
    if (mode == 1) image_zoom_ = pdf ? 0 : int(std::lround(zoom));
}

// ---- labels ----------------------------------------------------------------------------

void TfrmSkenOgled2::RefreshPageCaptions() {
    if (!has_pages()) return;
    const int page = int(memStrani.field(QStringLiteral("STRAN")).as_integer());
    const qint64 size = memStrani.field(QStringLiteral("VSEBINA")).as_bytes().size();
    // The size is rounded to whole kilobytes: 2500 bytes show as 2 and 2600 as 3.
    cxPageStrani->setTabText(cxPageStrani->indexOf(image_scroll_), QStringLiteral("Stran ") + QString::number(page) +
                                                                       QStringLiteral(" (") +
                                                                       QString::number(std::lround(size / 1024.0)) +
                                                                       QStringLiteral(" kb)"));
    cxPageStrani->setTabText(cxPageStrani->indexOf(ocr_text_), QStringLiteral("Tekst ") + QString::number(page));
    ocr_text_->setPlainText(memStrani.field(QStringLiteral("OCRTEKST")).as_string());
}

// With the table open this only writes the position, such as "Priloge: 2 od 5". With it closed,
// the focused document, or the last loaded one if none is focused, goes to PreveriVsebinoIdDok, so
// a refresh of labels can then lead to a deletion in the store.
void TfrmSkenOgled2::RefreshAttachmentCounter() {
    if (memStrani.active()) {
        gbPriloge->setTitle(has_pages() ? QStringLiteral("Priloge: ") + QString::number(memStrani.rec_no()) +
                                              QStringLiteral(" od ") + QString::number(memStrani.record_count())
                                        : QStringLiteral("Priloge"));
        return;
    }
    const int id = kbmPreview.active() && kbmPreview.current_row()
                       ? int(kbmPreview.field(QStringLiteral("ID_DOK")).as_integer())
                       : FId_Dok;
    PreveriVsebinoIdDok(id);
}

// Only a failure with a message is shown; the other outcomes pass silently.
void TfrmSkenOgled2::PreveriVsebinoIdDok(int id_dok) {
    QString error;
    if (delete_document_without_pages(id_dok, &error) == EmptyDocumentCheck::Failed && !error.isEmpty())
        show_error(error);
}

// Brings the labels, commands and shortcuts in line with the current page. UrediZavihke calls this
// too, so it runs more than once for a single page and must bear repetition.
void TfrmSkenOgled2::RefreshLabels() {
    RefreshAttachmentCounter();
    if (!has_pages()) {
        PanSize->clear();
        return;
    }
    const int id = int(memStrani.field(QStringLiteral("ID_DOK")).as_integer());
    const QString name = current_page_file();
    const qint64 size = memStrani.field(QStringLiteral("VSEBINA")).as_bytes().size();
    PanSize->setToolTip(QStringLiteral("Štev. Id-Dok: ") + QString::number(id) + QStringLiteral("\r\nDatoteka: ") + name +
                        QStringLiteral("\r\nVelikost: ") + QString::number(std::lround(size / 1024.0)) +
                        QStringLiteral(" kB\r\n(dvojni klik za kopiranje Id-Dok)"));
    LRev->setText(revision_items.size() > 1 ? QStringLiteral("R") + QString::number(revision_items.size())
                                            : QStringLiteral("R1"));
    action(QStringLiteral("actBrisanjeRevizije"))->setVisible(PanRevizije->isVisibleTo(PanToolBar));
    enable(QStringLiteral("actBrisanjeRevizije"), revision_items.size() > 1);
    const QString ext = page_extension(name).toLower();
    // Matches both "tif" and "tiff".
    action(QStringLiteral("actPdf"))->setVisible(ext.contains(QLatin1String("tif")));
    auto shortcut = [this](const char* n, const QString& keys) {
        action(QString::fromLatin1(n))->setShortcut(QKeySequence(keys, QKeySequence::PortableText));
    };
    // All four are cleared before one pair gets the keys: Alt+Left and Alt+Right turn either the
    // pages of a PDF or the rows of the table, and a key bound to two enabled actions would be
    // ambiguous.
    for (const char* n : {"actPrejsnjaStran", "actNaslednjaStran", "actPDFPrejsnja", "actPDFNaslednja"})
        shortcut(n, {});
    if (!ext.contains(QLatin1String("pdf"))) {
        gbPDF->setTitle(QStringLiteral("PDF: 0 od 0"));
        gbPDF->setEnabled(false);
        gbPDF->hide();
        shortcut("actPrejsnjaStran", QStringLiteral("Alt+Left"));
        shortcut("actNaslednjaStran", QStringLiteral("Alt+Right"));
    } else {
        // A PDF may be shown in either of two views, so the page count comes from the one whose
        // tab is current.
        PdfPageView* view = cxPageStrani->currentWidget() == web_stack_ ? web_pdf_ : pdf_view_;
        gbPDF->setEnabled(true);
        gbPDF->show();
        gbPDF->setTitle(QStringLiteral("PDF: ") + QString::number(view->page_count() > 0 ? view->current_page() + 1 : 0) +
                        QStringLiteral(" od ") + QString::number(view->page_count()));
        shortcut("actPDFPrejsnja", QStringLiteral("Alt+Left"));
        shortcut("actPDFNaslednja", QStringLiteral("Alt+Right"));
    }
    // Numbers from 1000000 up get the shorter prefix: "IdDok 999999", but "ID 1000000".
    PanSize->setText(id < 1000000 ? QStringLiteral("IdDok ") + QString::number(id) : QStringLiteral("ID ") + QString::number(id));
    // The query below reads kbmPreview, and this keeps ds_kbmPreviewDataChange from scheduling a
    // load meanwhile. The old value is put back rather than false, since a caller may have set it
    // already.
    const bool defer = NeNalagajPreview;
    NeNalagajPreview = true;
    if (kbmPreview.active() && kbmPreview.field_index(QStringLiteral("POVEZAN")) >= 0 && id != FPovezanDokId) {
        std::unique_ptr<memdata::MemDataset> linked;
        if (odpri_qx(QStringLiteral("select POVEZAN from kbmPreview where ID_DOK=") + QString::number(id), linked,
                     {&kbmPreview}, {QStringLiteral("kbmPreview")}) &&
            linked && !linked->is_empty() && linked->field(QStringLiteral("POVEZAN")).as_integer() != 0)
            ShowNotice(QStringLiteral("Povezan dokument"), QColor(255, 251, 240));
        // Remembered even when nothing was found, so repeated refreshes for the same document do
        // not run the query again.
        FPovezanDokId = id;
    }
    NeNalagajPreview = defer;
}

void TfrmSkenOgled2::ShowNotice(const QString& text, const QColor& colour) {
    notice_->setText(text);
    QPalette p = notice_->palette();
    p.setColor(QPalette::Window, colour);
    notice_->setPalette(p);
    notice_->show();
}

void TfrmSkenOgled2::PanSizeDblClick() {
    if (!has_pages()) return;
    const QString id = memStrani.field(QStringLiteral("ID_DOK")).as_string();
    QApplication::clipboard()->clear();
    QApplication::clipboard()->setText(id);
    show_info(QStringLiteral("Kopiranje številke Id-Dok: ") + id + QStringLiteral("\r\n(Številka je kopirana v odložišče.)"),
              QStringLiteral("Kopiranje štev. Id-Dok v odložišče"));
}

// ---- clearing --------------------------------------------------------------------------

void TfrmSkenOgled2::ClearAllImages() {
    // Clears the views and the ruler, but neither the page table nor CurrentPageID. revision_items
    // goes too, so whoever loads a document must fill it afterwards.
    shown_image_ = {};
    IEView->clear();
    thumbnails_->clear();
    revision_items.clear();
    DeleteOldTmpPreviewFiles();
    pnlRulerLine->hide();
    RulerY = 0;
    RulerPage = -1;
    pdf_view_->clear();
    web_pdf_->clear();
    web_->clear();
}

// Removes the last temporary copy and then any others that match the name pattern in the preview
// folder. The folder is learned from the last file, so nothing is swept until a name has been set
// once.
void TfrmSkenOgled2::DeleteOldTmpPreviewFiles() {
    if (!TmpDatotekaPreview.isEmpty()) {
        DirDatotekePreview = QFileInfo(TmpDatotekaPreview).absolutePath();
        QFile::remove(TmpDatotekaPreview);
        // The name is dropped only when the file is really gone; one that could not be removed is
        // tried again at the next call.
        if (!QFileInfo::exists(TmpDatotekaPreview)) TmpDatotekaPreview.clear();
    }
    // Only our own preview folder is ever swept, and only our own names in it.
    if (!DirDatotekePreview.isEmpty() && DirDatotekePreview == preview_folder())
        for (const QString& f : QDir(DirDatotekePreview).entryList({QStringLiteral("Prw*Preview.*")}, QDir::Files))
            QFile::remove(QDir(DirDatotekePreview).filePath(f));
}

// ---- what is shown -----------------------------------------------------------------------

QString TfrmSkenOgled2::active_tab_name() const {
    QWidget* w = cxPageStrani->currentWidget();
    return w ? w->objectName() : QString();
}

// True for the PDF view's own tab; a PDF shown inside the web tab has that tab's name.
bool TfrmSkenOgled2::pdf_tab_active() const { return active_tab_name() == pdf_view_->objectName(); }

// An unknown name does nothing. UrejujemZavihke is left alone here, unlike in UrediZavihke, so
// cxPageStraniChange treats the switch like one by the user and loads what the tab needs.
void TfrmSkenOgled2::activate_tab(const QString& tab_name) {
    for (QWidget* w : all_tabs_)
        if (w->objectName() == tab_name) {
            cxPageStrani->setTabVisible(cxPageStrani->indexOf(w), true);
            cxPageStrani->setCurrentWidget(w);
        }
}

// An unknown name gives an empty text, which a caller cannot tell from a tab without a caption.
QString TfrmSkenOgled2::tab_caption(const QString& tab_name) const {
    for (QWidget* w : all_tabs_)
        if (w->objectName() == tab_name) return cxPageStrani->tabText(cxPageStrani->indexOf(w));
    return {};
}

bool TfrmSkenOgled2::tab_visible(const QString& tab_name) const {
    for (QWidget* w : all_tabs_)
        if (w->objectName() == tab_name) return cxPageStrani->isTabVisible(cxPageStrani->indexOf(w));
    return false;
}

// Visibility is asked relative to the tab, so the answer holds even while the tab or the whole
// frame is not on screen.
QString TfrmSkenOgled2::no_preview_text() const { return lblNiPredogleda->isVisibleTo(no_preview_tab_) ? lblNiPredogleda->text() : QString(); }
bool TfrmSkenOgled2::open_with_button_visible() const { return cxZunanjiProg->isVisibleTo(no_preview_tab_); }
QString TfrmSkenOgled2::pdf_caption() const { return gbPDF->title(); }
QString TfrmSkenOgled2::size_label_text() const { return PanSize->text(); }
QString TfrmSkenOgled2::attachment_caption() const { return gbPriloge->title(); }
QString TfrmSkenOgled2::notice_text() const { return notice_->isVisibleTo(pages_area_) ? notice_->text() : QString(); }
int TfrmSkenOgled2::thumbnail_count() const { return thumbnails_->count(); }

}  // namespace zeter::scanning
