/*
 * Builds the document viewer and decides which of its commands can be used. The constructor hangs
 * an observer on the document list kbmPreview and one on the pages in memStrani, makes the actions
 * from the command table and then the widgets that show them. A move in either dataset comes back
 * through ViewerObserver and refreshes the matching part of the view. Outside code adds handlers
 * with wire_action(), and enable() keeps a command off until it has one. NastaviPodatkiVeza()
 * chooses between viewing and linking, InitPravice() applies the user's rights, and the destructor
 * rolls back links still held under FTmpGuid.
 */
#include "scanning/viewer/viewer_frame.h"

#include "core/settings/program_parameters.h"
#include "scanning/external/external_documents_panel.h"
#include "core/state/company_state.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/richtext/safe_text_document.h"
#include "scanning/drop/drop_target.h"
#include "scanning/links/document_links.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/viewer/document_order.h"
#include "scanning/viewer/fixed_column_delegate.h"
#include "scanning/viewer/viewer_actions.h"
#include "scanning/viewer/viewer_observer.h"

#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QToolButton>
#include <QUuid>
#include <QVBoxLayout>

namespace zeter::scanning {

// One record for the whole process, shared by all frames and handed out by reference, so a change
// made through one frame is seen by the others.
TVeza& previous_link() {
    static TVeza link;
    return link;
}

// Both datasets report through this method, and pages_ tells which of the two observers was
// called. Once detached is set, a move of the cursor no longer reaches the frame.
void ViewerObserver::after_scroll(db::Dataset&) {
    if (detached) return;
    if (pages_)
        frame_.DS_StraniDataChange();
    else
        frame_.ds_kbmPreviewDataChange();
}

namespace {

// The ruler's line over the pages: a translucent child drawn with alpha 100 of 255.
class RulerLine : public QWidget {
public:
    explicit RulerLine(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through to the page below; without this the line would swallow the
        // double click that places the ruler.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Qt must not fill the background first, or the page would not show through the
        // translucent colour.
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 0, 0, 100));
    }
};

// Width of the buttons made by build_toolbar(); their height is set there to 28.
constexpr int kButton = 36;

// A toolbar picture drawn from a short text, in the palette's text colour.
QIcon glyph_icon(const QString& text) {
    // Drawn at 40 by 40 and shown by the toolbar at 20 by 20, so the glyphs keep their detail on
    // dense screens.
    QPixmap pixmap(40, 40);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = p.font();
    font.setBold(true);
    // Longer texts get a smaller font to fit the same square: "+" is drawn at 28 pixels, "eS" at
    // 19 and "Tisk" at 15.
    font.setPixelSize(text.size() > 2 ? 15 : text.size() > 1 ? 19 : 28);
    p.setFont(font);
    p.setPen(QColor(40, 60, 90));
    p.drawText(pixmap.rect(), Qt::AlignCenter, text);
    return QIcon(pixmap);
}

// Returns the widget so that creating, naming and storing it fit in one expression. The result is
// a plain QWidget pointer, which is why labels and other typed members set their names separately.
QWidget* named(QWidget* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

TfrmSkenOgled2::TfrmSkenOgled2(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmSkenOgled2"));
    tmrPreview.setInterval(100);
    // Fires once per start. Starting it again while it runs begins the 100 ms anew, so quick moves
    // through the list can end in a single preview.
    tmrPreview.setSingleShot(true);
    connect(&tmrPreview, &QTimer::timeout, this, &TfrmSkenOgled2::tmrPreviewTimer);
    list_observer_ = std::make_unique<ViewerObserver>(*this, false);
    pages_observer_ = std::make_unique<ViewerObserver>(*this, true);
    kbmPreview.add_observer(list_observer_.get());
    memStrani.add_observer(pages_observer_.get());

    // The actions come first because build_ui() and build_toolbar() put them into buttons and
    // menus. The reverse need does not arise: handlers in build_actions() use widgets such as
    // pdf_view_ only when triggered.
    build_actions();
    build_ui();

    // Dropped files go to the add-file path; no control takes drops until adding is on.
    drop_target_ = new ScanDropTarget(
        nullptr,
        [this](const QString& file) {
            // Looked up at the moment of the drop, so the handler may be set after construction;
            // until then a dropped file is ignored.
            if (dropped_file_) dropped_file_(file);
        },
        {}, this);
    enable(QStringLiteral("actBrisanjeVeze"), false);
    action(QStringLiteral("actIzberiDat"))->setVisible(false);
    NastaviPnlRazvrscanje(0);
    // The settings are shared, so they are read only while GumbCaption is still empty. This has to
    // come before the next line, which takes AutoCollapseGrid from them.
    if (scanner_settings().GumbCaption.isEmpty()) read_scanner_settings(scanner_settings());
    AutoCollapseGrid = !scanner_settings().RocnoZapiranjeDok;
    ToolbarRefresh();
    InitGridDok({}, false, false, false);
    UrediZavihke(-2, true);
    OmogociObdelave(false);
}

// Undoes the constructor's connections while the members still exist. The timer stops first so
// that no preview starts during the teardown, and the drop target lets go of its button before the
// child widgets are deleted.
TfrmSkenOgled2::~TfrmSkenOgled2() {
    tmrPreview.stop();
    drop_target_->set_target(nullptr);
    // The datasets hold plain pointers to the observers, which the unique pointers free once this
    // body has ended, so both must be taken off here.
    kbmPreview.remove_observer(list_observer_.get());
    memStrani.remove_observer(pages_observer_.get());
    // A GUID still set here means the frame was told not to save links at once. They are rolled
    // back for the record in FPodatkiVeza; after NastaviPodatkiVeza() with shranim_takoj the GUID
    // is empty and nothing is undone.
    if (!FTmpGuid.isEmpty()) {
        QString error;
        rollback_temporary_links(FTmpGuid, false, FPodatkiVeza.Tip, FPodatkiVeza.Stevilka, FPodatkiVeza.Stevilka2,
                                 FPodatkiVeza.ProgMapa, FPodatkiVeza.JqSifra, &error);
    }
    DeleteOldTmpPreviewFiles();
}

void TfrmSkenOgled2::build_actions() {
    for (const ViewerActionDef& d : viewer_action_table()) {
        auto* a = new QAction(d.caption, this);
        a->setObjectName(QString::fromLatin1(d.name));
        if (!d.shortcut.isEmpty()) a->setShortcut(QKeySequence(d.shortcut, QKeySequence::PortableText));
        // The shortcut works while the focus is in this frame or a child of it, so two viewers in
        // one window do not compete for F10 or Alt+Up. It also needs addAction() below, since Qt
        // ties the context to the widgets that carry the action.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // Commands without a handler of the frame's own start disabled, and enable() keeps them so
        // until wire_action() has been called for them.
        a->setEnabled(d.handled_here);
        a->setVisible(!d.hidden_at_start);
        addAction(a);
        actions_.insert(a->objectName(), a);
    }
    auto on = [this](const char* name, auto f) {
        connect(action(QString::fromLatin1(name)), &QAction::triggered, this, f);
    };
    on("actDocPrev", [this] { PrejsnjiDokument(1); });
    on("actDocNext", [this] { NaslednjiDokument(1); });
    on("actZoomIn", [this] { ZoomStep(10); });
    on("actZoomOut", [this] { ZoomStep(-10); });
    on("actFitPage", [this] { fit_pages(false); });
    on("actFitWidth", [this] { fit_pages(true); });
    on("actPrvaStran", [this] { GoToStran(1); });
    on("actPrejsnjaStran", [this] { PrejsnjaStran(); });
    on("actNaslednjaStran", [this] { NaslednjaStran(); });
    // Pages count from 1, so the number of records is also the number of the last page. With
    // memStrani closed the target is 0.
    on("actZadnjaStran", [this] { GoToStran(memStrani.active() ? memStrani.record_count() : 0); });
    // The PDF view counts its pages from 0, unlike GoToStran(); the step is relative, so no
    // conversion is needed.
    on("actPDFNaslednja", [this] { pdf_view_->go_to_page(pdf_view_->current_page() + 1); });
    on("actPDFPrejsnja", [this] { pdf_view_->go_to_page(pdf_view_->current_page() - 1); });
    // Each group has its own bit, so several can be combined in one number: 1 and 4 together make
    // 5. A further group would take 32.
    on("actMailPrint", [this] { ToggleToolbarGroup(1); });
    on("actObracanje", [this] { ToggleToolbarGroup(2); });
    on("actDodajDat", [this] { ToggleToolbarGroup(4); });
    on("actUrediChk", [this] { ToggleToolbarGroup(8); });
    on("actPomikDokUpDown", [this] { ToggleToolbarGroup(16); });
    for (const char* n : {"actMailPrint", "actObracanje", "actDodajDat", "actUrediChk", "actPomikDokUpDown",
                          "actFitPage", "actFitWidth"})
        action(QString::fromLatin1(n))->setCheckable(true);
}

// Fits the shown page to the width or as a whole and remembers the choice in DefaultPrikaz, "1"
// for width and "0" for the whole page. PDF pages are scaled by their own view, other pages
// through apply_image_zoom().
void TfrmSkenOgled2::fit_pages(bool width) {
    QAction* pressed = action(width ? QStringLiteral("actFitWidth") : QStringLiteral("actFitPage"));
    if (!has_pages()) {
        // A checkable action has already flipped when triggered arrives, so flipping it again
        // restores the state from before the click.
        pressed->setChecked(!pressed->isChecked());
        return;
    }
    DefaultPrikaz = width ? QStringLiteral("1") : QStringLiteral("0");
    // Zero stands for "fitted" rather than a zoom chosen by the user; the thumbnail handler in
    // build_ui() resets it the same way.
    image_zoom_ = 0;
    ZoomSettings(0, 0);
    if (cxPageStrani->currentWidget() == pdf_view_) {
        // Both positions are read before fitting, because the new scale moves the scroll bars.
        const bool near_top = pdf_view_->verticalScrollBar()->value() <= 20;
        const bool at_start = pdf_view_->page_count() < 2 || pdf_view_->current_page() == 0;
        width ? pdf_view_->fit_width() : pdf_view_->fit_page();
        // Fitting the whole first page goes back to its top in any case. Fitting to width does so
        // only from within 20 pixels of the top: a reader at 300 is not thrown back, one at 15 is.
        if (at_start && (!width || near_top)) {
            pdf_view_->verticalScrollBar()->setValue(0);
            if (width) pdf_view_->horizontalScrollBar()->setValue(0);
        }
        ZoomPDF = true;
        PositionRuler();
    } else {
        apply_image_zoom();
    }
    IEView->setToolTip({});
    // A click on the choice already active has just unchecked it, so the check mark is set again
    // explicitly.
    pressed->setChecked(true);
}

// Creates the widgets in dependency order: document list, pages area with its tabs, toolbar,
// linking bar, ruler and menu. Panel9 gets no layout here, so its direct children depend on code
// that sets their geometry.
void TfrmSkenOgled2::build_ui() {
    Panel9 = named(new QWidget(this), "Panel9");
    Panel4 = named(new QWidget(Panel9), "Panel4");
    PanDokumenti = Panel4;
    pnlTitle = new QLabel(QStringLiteral("Dokumenti"), Panel4);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    pnlTitle->setAlignment(Qt::AlignCenter);
    pnlTitle->setToolTip(QStringLiteral("S klikom menjate napis na gumbu med datumom in ID-jem"));
    // QLabel has no clicked signal, so clicks on the title arrive through the frame's event
    // filter; lblGridClose below works the same way.
    pnlTitle->installEventFilter(this);
    PanDocUpDown = named(new QWidget(Panel4), "PanDocUpDown");
    auto* ud = new QHBoxLayout(PanDocUpDown);
    ud->setContentsMargins(0, 0, 0, 0);
    for (const char* n : {"actDocMoveUp", "actDocMoveDown"}) {
        auto* b = new QToolButton(PanDocUpDown);
        b->setDefaultAction(action(QString::fromLatin1(n)));
        // Must follow setDefaultAction(), which puts the action's long caption on the button. The
        // string_view makes this a comparison of contents, not of pointers.
        b->setText(QString::fromUtf8(n == std::string_view("actDocMoveUp") ? "▲" : "▼"));
        ud->addWidget(b);
    }
    auto* p4 = new QVBoxLayout(Panel4);
    p4->setContentsMargins(0, 0, 0, 0);
    p4->setSpacing(0);
    p4->addWidget(pnlTitle);
    p4->addStretch(1);
    p4->addWidget(PanDocUpDown);

    pnlGrid = new QFrame(Panel9);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    pnlGrid->setFrameShape(QFrame::Box);
    pnlGrid->setAutoFillBackground(true);
    auto* gl = new QHBoxLayout(pnlGrid);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(0);
    pnlGridBorder = named(new QWidget(pnlGrid), "pnlGridBorder");
    auto* bl = new QVBoxLayout(pnlGridBorder);
    bl->setContentsMargins(0, 0, 0, 0);
    lblGridClose = new QLabel(QStringLiteral(">>"), pnlGridBorder);
    lblGridClose->setObjectName(QStringLiteral("lblGridClose"));
    lblGridClose->installEventFilter(this);
    bl->addWidget(lblGridClose);
    bl->addStretch(1);
    gridDok = new QTableView(pnlGrid);
    gridDok->setObjectName(QStringLiteral("gridDok"));
    fixedView = new QTableView(pnlGrid);
    fixedView->setObjectName(QStringLiteral("columnFixed"));
    dok_model_ = new DatasetTableModel(&kbmPreview, this);
    dok_model_->set_read_only(true);
    const QString selected = QStringLiteral(
        "QTableView::item:selected { background: rgb(150,186,224); color: black; }"
        "QTableView::item:focus { background: rgb(150,186,224); color: black; }");
    // Both views show the same model with the same row height, a requirement for the fixed column
    // to line up with the list beside it.
    for (QTableView* v : {gridDok, fixedView}) {
        v->setModel(dok_model_);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setSelectionMode(QAbstractItemView::SingleSelection);
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->verticalHeader()->hide();
        v->verticalHeader()->setDefaultSectionSize(v->fontMetrics().height() + 6);
        v->setStyleSheet(selected);
        v->setWordWrap(false);
    }
    // Has to come after setModel(), which gives a view a new selection model. With one shared by
    // both, a row picked in either view is selected in the other, and follow_selection() below
    // needs to watch only one.
    fixedView->setSelectionModel(gridDok->selectionModel());
    fixedView->setItemDelegate(new FixedColumnDelegate([this](int row) { return cell_hint(row); }, fixedView));
    // A single scroll bar moves both views, so their rows cannot drift apart.
    fixedView->setVerticalScrollBar(gridDok->verticalScrollBar());
    fixedView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixedView->horizontalHeader()->setStretchLastSection(true);
    dok_model_->follow_selection(gridDok->selectionModel());
    connect(gridDok->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // Sections and dataset fields are numbered separately, so the model translates; a negative
        // result means there is no field to act on.
        const int f = dok_model_->field_of_column(section);
        if (f >= 0) tvDokColumnHeaderClick(kbmPreview.field_def(f).name);
    });
    connect(fixedView->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const int f = dok_model_->field_of_column(section);
        if (f >= 0) tvDokColumnHeaderClick(kbmPreview.field_def(f).name);
    });
    // Mouse events in a table go to its viewport, so a filter on the view itself would miss them.
    gridDok->viewport()->installEventFilter(this);
    fixedView->viewport()->installEventFilter(this);
    gl->addWidget(pnlGridBorder);
    gl->addWidget(gridDok, 1);
    gl->addWidget(fixedView);
    btnExpandGrid = new QToolButton(Panel9);
    btnExpandGrid->setObjectName(QStringLiteral("btnExpandGrid"));
    btnExpandGrid->setText(QStringLiteral("<<"));
    connect(btnExpandGrid, &QToolButton::clicked, this, &TfrmSkenOgled2::ExpandGridDok);

    pages_area_ = named(new QWidget(Panel9), "PanStraniArea");
    auto* pl = new QVBoxLayout(pages_area_);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    notice_ = new QLabel(pages_area_);
    notice_->setObjectName(QStringLiteral("FSbObvestilo"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setAutoFillBackground(true);
    notice_->hide();
    pl->addWidget(notice_);
    cxPageStrani = new QTabWidget(pages_area_);
    cxPageStrani->setObjectName(QStringLiteral("cxPageStrani"));
    pl->addWidget(cxPageStrani, 1);

    // The tab pages are created without a parent; addTab() further down takes ownership of them.
    image_scroll_ = new QScrollArea;
    image_scroll_->setObjectName(QStringLiteral("cxTabStran"));
    image_scroll_->setAlignment(Qt::AlignCenter);
    image_scroll_->setBackgroundRole(QPalette::Dark);
    IEView = new QLabel;
    IEView->setObjectName(QStringLiteral("IEView"));
    IEView->setAlignment(Qt::AlignCenter);
    image_scroll_->setWidget(IEView);
    // The label keeps its own size, so a picture zoomed beyond the visible area can be scrolled
    // instead of being squeezed into it.
    image_scroll_->setWidgetResizable(false);
    image_scroll_->viewport()->installEventFilter(this);
    ocr_text_ = new QPlainTextEdit;
    ocr_text_->setObjectName(QStringLiteral("cxTabTekst"));
    ocr_text_->setReadOnly(true);
    thumbnails_ = new QListWidget;
    thumbnails_->setObjectName(QStringLiteral("cxTabPredogled"));
    thumbnails_->setViewMode(QListView::IconMode);
    thumbnails_->setFlow(QListView::LeftToRight);
    thumbnails_->setWrapping(false);
    thumbnails_->setIconSize(QSize(160, 220));
    thumbnails_->setMovement(QListView::Static);
    thumbnails_->setSpacing(8);
    connect(thumbnails_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const int index = thumbnails_->row(item);
        cxPageStrani->setCurrentWidget(image_scroll_);
        // Thumbnails count from 0 and STRAN from 1, so the third thumbnail looks for page 3.
        if (memStrani.active()) memStrani.locate(QStringLiteral("STRAN"), {index + 1});
        image_zoom_ = 0;
        DefaultPrikaz = QStringLiteral("0");
        apply_image_zoom();
        RefreshPageCaptions();
    });
    raw_pages_ = new QTableView;
    raw_pages_->setObjectName(QStringLiteral("cxTabMemStrani"));
    pages_model_ = new DatasetTableModel(nullptr, this);
    pages_model_->set_read_only(true);
    raw_pages_->setModel(pages_model_);
    web_stack_ = new QStackedWidget;
    web_stack_->setObjectName(QStringLiteral("cxTabXML"));
    web_ = new QTextBrowser;
    web_->setObjectName(QStringLiteral("WB"));
    web_->setDocument(new SafeTextDocument(web_));
    // Otherwise QTextBrowser would follow a clicked link and replace the shown document.
    web_->setOpenLinks(false);
    web_->setOpenExternalLinks(false);
    web_pdf_ = new PdfPageView;
    web_pdf_->setObjectName(QStringLiteral("WBPdf"));
    web_stack_->addWidget(web_);
    web_stack_->addWidget(web_pdf_);
    word_tab_ = new QWidget;
    word_tab_->setObjectName(QStringLiteral("cxTabWord"));
    einvoice_tab_ = new QWidget;
    einvoice_tab_->setObjectName(QStringLiteral("cxTabMrkPredogled"));
    no_preview_tab_ = new QWidget;
    no_preview_tab_->setObjectName(QStringLiteral("cxTabNoPreview"));
    auto* nl = new QVBoxLayout(no_preview_tab_);
    lblNiPredogleda = new QLabel(QStringLiteral("Ni predogleda za to vrsto datotek"), no_preview_tab_);
    lblNiPredogleda->setObjectName(QStringLiteral("lblNiPredogleda"));
    lblNiPredogleda->setAlignment(Qt::AlignCenter);
    lblNiPredogleda->setWordWrap(true);
    cxZunanjiProg = new QPushButton(QStringLiteral("Odpri z zunanjim programom"), no_preview_tab_);
    cxZunanjiProg->setObjectName(QStringLiteral("cxZunanjiProg"));
    // trigger() does nothing on a disabled action, so this button has no effect until actShellExe
    // is wired and enabled.
    connect(cxZunanjiProg, &QPushButton::clicked, action(QStringLiteral("actShellExe")), &QAction::trigger);
    nl->addStretch(1);
    nl->addWidget(lblNiPredogleda);
    nl->addWidget(cxZunanjiProg, 0, Qt::AlignHCenter);
    nl->addStretch(1);
    pdf_view_ = new PdfPageView;
    pdf_view_->setObjectName(QStringLiteral("cxTabPDF"));
    connect(pdf_view_, &PdfPageView::top_left_changed, this, &TfrmSkenOgled2::PDFViewerTopLeftChanged);
    connect(pdf_view_, &PdfPageView::page_double_clicked, this, [this](QPoint point) {
        if (FOldRulerDraw) return;
        if (!has_pages()) {
            pnlRulerLine->hide();
            return;
        }
        // The ruler is kept as a page and a height on that page, not as a screen position, so
        // UpdateRulerTop() can work out its place again after scrolling or zooming.
        const PdfPageView::Hit hit = pdf_view_->hit_test(point);
        RulerPage = hit.page;
        RulerY = int(hit.point.y());
        UpdateRulerTop();
        ShowRulerLine();
    });
    // Only possible once web_pdf_ and pdf_view_ both exist, since the method uses them unchecked.
    // The empty prompt selects the standard password dialog.
    set_pdf_password_prompt({});

    const std::pair<QWidget*, QString> tabs[] = {
        {image_scroll_, QStringLiteral("Stran")},       {ocr_text_, QStringLiteral("Tekst")},
        {thumbnails_, QStringLiteral("Predogled")},     {raw_pages_, QStringLiteral("Vsebina mem tabele")},
        {web_stack_, QStringLiteral("XML")},            {word_tab_, QStringLiteral("Word dokument")},
        {einvoice_tab_, QStringLiteral("Predogled računa")}, {no_preview_tab_, QString()},
        {pdf_view_, QStringLiteral("PDF")}};
    for (const auto& [w, caption] : tabs) {
        cxPageStrani->addTab(w, caption);
        all_tabs_ << w;
    }
    cxPageStrani->setTabVisible(cxPageStrani->indexOf(einvoice_tab_), false);
    // Connected after the tabs are added, because the first addTab() already emits currentChanged
    // and would run cxPageStraniChange() before the toolbar exists.
    connect(cxPageStrani, &QTabWidget::currentChanged, this, [this] { cxPageStraniChange(); });

    build_toolbar();

    wbExtDocPnl = new ExternalDocumentsPanel(Panel9);
    wbExtDocPnl->hide();

    rpRazvrscanje = new QFrame(Panel9);
    rpRazvrscanje->setObjectName(QStringLiteral("rpRazvrscanje"));
    rpRazvrscanje->setAutoFillBackground(true);
    for (const char* n : {"actNazaj", "actNaprej", "actIzberi", "actIzklopiRaz", "actPoveziPrevDok"}) {
        auto* b = new QToolButton(rpRazvrscanje);
        b->setDefaultAction(action(QString::fromLatin1(n)));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar_buttons_.insert(QString::fromLatin1(n), b);
    }

    pnlRuler = new QLabel(QStringLiteral("◀"), Panel9);
    pnlRuler->setObjectName(QStringLiteral("pnlRuler"));
    pnlRuler->setToolTip(QStringLiteral("S premikom gor/dol si lahko nastavite ravnilo"));
    pnlRuler->setFixedSize(18, 15);
    pnlRuler->setCursor(Qt::SizeVerCursor);
    pnlRuler->installEventFilter(this);
    // Created after pages_area_ under the same parent, since later siblings lie above earlier ones
    // and the line has to cover the pages.
    pnlRulerLine = new RulerLine(Panel9);
    pnlRulerLine->setObjectName(QStringLiteral("pnlRulerLine"));
    pnlRulerLine->hide();
    pnlRuler->hide();

    puTools = new QMenu(this);
    for (const char* n : {"actShowOCR", "actShowTextInTif", "actShellExe", "actPdf", "actVticnik", "actShraniNaDisk",
                          "-", "actPrint", "actSendMail", "actRotatePage90", "actMrkERac", "-", "actDodajVMapo",
                          "actIzberiDat", "actPoveziBAR", "actBrisanjeVeze", "actBrisiNerazDok",
                          "actBrisanjeRevizije", "actBrisiDokument", "-", "actCompressFile", "actUrediStrani",
                          "actDodajIdDok"}) {
        // A "-" marks a separator; testing the first character is enough because the action names
        // start with "act".
        if (n[0] == '-')
            puTools->addSeparator();
        else
            puTools->addAction(action(QString::fromLatin1(n)));
    }
    connect(action(QStringLiteral("actOstalo")), &QAction::triggered, this,
            [this] { puTools->popup(QCursor::pos()); });
    resize(900, 600);
}

void TfrmSkenOgled2::build_toolbar() {
    PanToolBar = named(new QWidget(Panel9), "PanToolBar");
    PanRevizije = named(new QWidget(PanToolBar), "PanRevizije");
    LRev = new QLabel(QStringLiteral("Rev"), PanRevizije);
    LRev->setObjectName(QStringLiteral("LRev"));
    LRev->setGeometry(0, 0, 36, 20);
    PanRevizije->setGeometry(2, 2, 36, 22);
    PanRevizije->hide();
    auto button = [this](const char* name, const char* action_name, const QString& text) {
        auto* b = new QToolButton(PanToolBar);
        b->setObjectName(QString::fromLatin1(name));
        QAction* a = action(QString::fromLatin1(action_name));
        // The icon must be set before setDefaultAction() hands it to the button. An action that
        // already has one keeps it.
        if (a->icon().isNull()) a->setIcon(glyph_icon(text));
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIconSize(QSize(20, 20));
        b->setFixedSize(kButton, 28);
        // Keyed by the action's name, not the button's: SetAddFileEnabled() finds the drop button
        // under "actIzberiDat".
        buttons_.insert(QString::fromLatin1(action_name), b);
        return b;
    };
    button("btnFitPage", "actFitPage", QStringLiteral("▣"));
    button("btnFitWidth", "actFitWidth", QStringLiteral("↔"));
    button("btnZoomIn", "actZoomIn", QStringLiteral("+"));
    button("btnZoomOut", "actZoomOut", QStringLiteral("−"));
    button("btnTiskaj", "actPrint", QStringLiteral("Tisk"));
    button("btnPoslji", "actSendMail", QStringLiteral("@"));
    button("btn90", "actRotatePage90", QStringLiteral("⟳"));
    button("btnEslog", "actMrkERac", QStringLiteral("eS"));
    button("btnDatotekoDodaj", "actIzberiDat", QStringLiteral("+D"));
    button("btnNerazvrscene", "actNerazvrscene", QStringLiteral("Sk"));
    button("btnOstalo", "actOstalo", QStringLiteral("…"));
    button("btnUrediStrani", "actUrediStrani", QStringLiteral("Ur"));
    PanSize = new QLabel(PanToolBar);
    PanSize->setObjectName(QStringLiteral("PanSize"));
    PanSize->setAlignment(Qt::AlignCenter);
    PanSize->setWordWrap(true);
    PanSize->installEventFilter(this);
    PanStrani = named(new QWidget(PanToolBar), "PanStrani");
    gbPriloge = new QGroupBox(QStringLiteral("Priloge: 1/1"), PanStrani);
    gbPriloge->setObjectName(QStringLiteral("gbPriloge"));
    gbPDF = new QGroupBox(QStringLiteral("PDF str."), PanStrani);
    gbPDF->setObjectName(QStringLiteral("gbPDF"));
    QFont small = PanStrani->font();
    // Three quarters of the normal size but at least 6 points: 10 becomes 7.5, while 7 would give
    // 5.25 and becomes 6. A font set in pixels reports -1 and also ends at 6.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.75));
    PanStrani->setFont(small);
    PanSize->setFont(small);
    PanRevizije->setFont(small);
    auto* menu = new QMenu(PanToolBar);
    for (const char* n : {"actMailPrint", "actObracanje", "actDodajDat", "actUrediChk", "actPomikDokUpDown"})
        menu->addAction(action(QString::fromLatin1(n)));
    PanToolBar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(PanToolBar, &QWidget::customContextMenuRequested, this,
            [this, menu](const QPoint& p) { menu->popup(PanToolBar->mapToGlobal(p)); });
}

// Both PDF views get the same prompt, so a locked file asks alike in either tab. Passing an empty
// one brings the standard dialog back.
void TfrmSkenOgled2::set_pdf_password_prompt(PdfPasswordPrompt prompt) {
    if (!prompt) prompt = [](bool wrong) { return ask_pdf_password(wrong); };
    pdf_view_->set_password_prompt(prompt);
    web_pdf_->set_password_prompt(prompt);
}

// Attaches an outside handler to a command; an unknown name or empty handler is ignored. The
// action is not switched on here, so the caller still has to use enable(). Handlers add up: wiring
// a name twice runs both on each trigger, though the name is recorded once.
void TfrmSkenOgled2::wire_action(const QString& name, std::function<void()> handler) {
    QAction* a = action(name);
    if (!a || !handler) return;
    connect(a, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
    if (!wired_.contains(name)) wired_ << name;
}

bool TfrmSkenOgled2::action_wired(const QString& name) const {
    const ViewerActionDef* d = find_viewer_action(name);
    return (d && d->handled_here) || wired_.contains(name);
}

// Switching off works for any known action, switching on only for one with a handler.
// enable("actPrint", true) before its wire_action() leaves it disabled, and the call must be
// repeated afterwards.
void TfrmSkenOgled2::enable(const QString& name, bool on) {
    if (QAction* a = action(name)) a->setEnabled(on && action_wired(name));
}

// ---- link record and rights ------------------------------------------------------------

void TfrmSkenOgled2::NastaviPodatkiVeza(const TVeza& veza, bool shranim_takoj, bool samo_ogled) {
    // Saving at once needs no GUID. Otherwise an existing one is kept, so that links made across
    // several calls stay under one GUID and the destructor can roll them back together.
    if (shranim_takoj)
        FTmpGuid.clear();
    else if (FTmpGuid.isEmpty())
        FTmpGuid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    FPodatkiVeza = veza;
    // Empty means that the four numbers add up to 0, cStevilka is blank and DodajDokumentVeza is
    // set. Tip 3 with Stevilka 120 adds up to 123, so linking stays possible unless samo_ogled is
    // given.
    const bool empty = veza.Tip + veza.Stevilka + veza.Stevilka2 + veza.Leto == 0 && veza.cStevilka.isEmpty() &&
                       veza.DodajDokumentVeza;
    view_only_ = samo_ogled || empty;
    if (view_only_) {
        FPrikazBtnNerazvrscene = false;
        action(QStringLiteral("actNerazvrscene"))->setVisible(false);
        enable(QStringLiteral("actBrisanjeVeze"), false);
        action(QStringLiteral("actPoveziBAR"))->setVisible(false);
        SetAddFileEnabled(false);
        // Cleared in the frame's own copy, so a view-only frame has no callbacks left to run.
        FPodatkiVeza.ProcOsvezi = nullptr;
        FPodatkiVeza.ProcPovezi = nullptr;
        FPodatkiVeza.ProcNastavi = nullptr;
    } else {
        // The add-file button alone offers no classification commands.
        const bool classify = !veza.GumbDodajDatoteko;
        action(QStringLiteral("actNerazvrscene"))->setVisible(classify);
        enable(QStringLiteral("actBrisanjeVeze"), classify);
        action(QStringLiteral("actPoveziBAR"))->setVisible(classify);
        SetAddFileEnabled(true);
    }
    // The group button follows actIzberiDat, so this must come after SetAddFileEnabled() in either
    // branch.
    action(QStringLiteral("actDodajDat"))->setVisible(action(QStringLiteral("actIzberiDat"))->isVisible());
    ToolbarRefresh();
}

// Keeps the command and the drop area in step: while adding is off the action is hidden and no
// control accepts files. The button comes from buttons_, so build_toolbar() must have run before.
void TfrmSkenOgled2::SetAddFileEnabled(bool on) {
    action(QStringLiteral("actIzberiDat"))->setVisible(on);
    drop_target_->set_target(on ? buttons_.value(QStringLiteral("actIzberiDat")) : nullptr);
}

QWidget* TfrmSkenOgled2::drop_target_control() const { return drop_target_->target(); }

void TfrmSkenOgled2::InitPravice() {
    Pravice_Info = current_company().menuji_opombe;
    // Rights are codes such as "*REV;" searched for in upper case. The closing semicolon belongs
    // to the code, so a longer one like "*REVX;" does not match.
    const QString rights = Pravice_Info.toUpper();
    cxPageStrani->setTabVisible(cxPageStrani->indexOf(einvoice_tab_), false);
    const bool admin = current_company().user_id == -1;
    action(QStringLiteral("actCompressFile"))->setVisible(admin);
    enable(QStringLiteral("actCompressFile"), admin);
    // A frame with a parent sits in a host form and offers removing the link; one standing alone
    // offers deleting the document instead.
    const bool host_form = parentWidget() != nullptr;
    if (host_form) {
        action(QStringLiteral("actBrisiDokument"))->setVisible(false);
        enable(QStringLiteral("actBrisiNerazDok"), !rights.contains(QLatin1String("*BSD;")));
    } else {
        action(QStringLiteral("actBrisanjeVeze"))->setVisible(false);
        action(QStringLiteral("actBrisiNerazDok"))->setVisible(false);
    }
    const bool revisions = !rights.contains(QLatin1String("*REV;")) && !scanner_settings().SkenBrezKode;
    PanRevizije->setVisible(revisions);
    action(QStringLiteral("actBrisanjeRevizije"))->setVisible(revisions);
    enable(QStringLiteral("actBrisanjeRevizije"), false);
    // Must stay after the branches above: it takes back the actBrisiNerazDok that a host form may
    // just have enabled.
    if (rights.contains(QLatin1String("+PSP;")) && host_form) {
        enable(QStringLiteral("actBrisiNerazDok"), false);
        enable(QStringLiteral("actDocMoveUp"), false);
        enable(QStringLiteral("actDocMoveDown"), false);
        OmogociObdelave(false);
    }
}

// ---- buffers ---------------------------------------------------------------------------

void TfrmSkenOgled2::NastaviBufRazporejenId(const QList<int>& ids) {
    // An empty list leaves the buffer as it is, so this call cannot be used to clear it.
    if (!ids.isEmpty()) BufRazporejenId = ids;
}

void TfrmSkenOgled2::DodajBufRazporejenIdDok(int id_dok, bool remove) { add_to_id_buffer(BufRazporejenId, id_dok, remove); }

void TfrmSkenOgled2::DodajBufBrisanVezaIdDok(int id_dok, bool remove) { add_to_id_buffer(BufBrisanVezaId, id_dok, remove); }

}  // namespace zeter::scanning
