/*
 * Shows the sheets of a report as grouped grids in a modal window, with a pane for scanned
 * documents beside them. CreateLevels builds one level per sheet and ties the form's handlers and
 * the report's hooks to each view; FormShow then sets buttons, open groups and user rights from
 * the option fields, so those have to be set before it. Levels is the shared state: menus, sums,
 * fonts and group texts work on it, and the report p holds its address until the destructor takes
 * it back. p may be null, and code that reaches for hooks or report columns tests it first. The
 * font size and the pane's state are read in the constructor and stored in FormClose.
 */
#include "printing/gridpreview/form_tiskalnik_grid.h"

#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/system/clock.h"
#include "core/text/number_text.h"
#include "core/ui/messages.h"
#include "core/db/query.h"
#include "core/lookups/lookups.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/document_viewer.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/param_dialog.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/display_format.h"
#include "grids/handlers/cx_kgrid.h"
#include "printing/gridpreview/report_access.h"
#include "printing/report/output_part.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter {

namespace {

// The steps run 8, 12, 16, 20, 24; the range also bounds a size read from the settings.
constexpr int kFontMin = 8, kFontMax = 24, kFontStep = 4;
const QString kRazno = QStringLiteral("RAZNO");

// The chosen menu is part of the name, so each menu keeps its own font size: menu 351 reads and
// writes TG_BTB_VELIKOST_PISAVE_351. The constructor and FormClose both take the name from here
// and so meet on the same setting.
QString font_setting_name() {
    return QStringLiteral("TG_BTB_VELIKOST_PISAVE_") + current_company().izbran_menu;
}

// The font-size track keeps room for its steps in whatever font it is shown with.
class FontSizeTrack final : public QSlider {
public:
    FontSizeTrack() : QSlider(Qt::Horizontal) {}
    QSize minimumSizeHint() const override { return widened(QSlider::minimumSizeHint()); }
    QSize sizeHint() const override { return widened(QSlider::sizeHint()); }

private:
    // At least as wide as twelve zeros in the present font, the height left as the style gives it.
    // It is worked out at each call, so a font change needs no further step.
    QSize widened(QSize size) const {
        size.setWidth(std::max(size.width(), fontMetrics().horizontalAdvance(QString(12, QLatin1Char('0')))));
        return size;
    }
};

QPushButton* add_button(QHBoxLayout* bar, const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    bar->addWidget(b);
    return b;
}

}  // namespace

Tform_tiskalnik_grid::Tform_tiskalnik_grid(QWidget* parent) : Tvf_prazna_cel(parent) {
    setObjectName(QStringLiteral("form_tiskalnik_grid"));
    setWindowTitle(QStringLiteral("Pregled izpisa"));
    QFont f = font();
    f.setPointSize(10);
    setFont(f);

    auto* outer = new QVBoxLayout(ResizePanel1);
    outer->setContentsMargins(0, 0, 0, 0);
    splitter = new QSplitter(Qt::Horizontal, ResizePanel1);
    gIzpis = new LevelGrid(splitter);
    rpSken = new QWidget(splitter);
    rpSken->setObjectName(QStringLiteral("rpSken"));
    rpSken->setLayout(new QVBoxLayout);
    rpSken->layout()->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(gIzpis);
    splitter->addWidget(rpSken);
    outer->addWidget(splitter, 1);

    // The bottom bar: the actions' buttons, the font size and the groups.
    auto* bar = new QHBoxLayout;
    // The bar joins the outer layout before it gets buttons, so each button added has a parent at
    // once. The findChild call for b_actPriloga further down relies on that.
    outer->addLayout(bar);
    // Makes an action and its button together and returns the action alone; the button is reached
    // by its name, "b_" and the action's name. bar is captured by reference, so a button lands in
    // the row bar points to at the time of the call.
    auto make_action = [&](const QString& name, const QString& caption, std::function<void()> run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, [run = std::move(run)] { run(); });
        auto* b = new QToolButton;
        b->setObjectName(QStringLiteral("b_") + name);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // A button alone (not on a tool bar) does not follow its action's visibility.
        connect(a, &QAction::changed, b, [a, b] { b->setVisible(a->isVisible()); });
        bar->addWidget(b);
        return a;
    };
    actIskanjeF3 = make_action(QStringLiteral("actIskanjeF3"), QStringLiteral("(Alt) F3 Iskanje"), [this] { Search(false); });
    // Without a button of its own, as the caption of the F3 button names both keys.
    actIskanjeAltF3 = new QAction(this);
    actIskanjeAltF3->setObjectName(QStringLiteral("actIskanjeAltF3"));
    connect(actIskanjeAltF3, &QAction::triggered, this, [this] { Search(true); });
    actNaslednjiIzpis = make_action(QStringLiteral("actNaslednjiIzpis"), QStringLiteral("F4 Naslednji izpis"), [this] {
        // Set before close(), so the value stands when the wait in ShowModal ends.
        Izhod = 0;
        close();
    });
    actTiskaj = make_action(QStringLiteral("actTiskaj"), QStringLiteral("F5 Tiskaj"), [this] { actTiskajExecute(); });
    actTiskajOrg = make_action(QStringLiteral("actTiskajOrg"), QStringLiteral("Alt+F5 Tiskaj original"),
                               [this] { actTiskajOrgExecute(); });
    actIzvoz = make_action(QStringLiteral("actIzvoz"), QStringLiteral("F6 Izvoz v Excel"), [this] { actIzvozExecute(); });
    actNaslednjiLevel = make_action(QStringLiteral("actNaslednjiLevel"), QStringLiteral("&Naslednji pregled"),
                                    [this] { actNaslednjiLevelExecute(); });
    // A picture only: the style's own icon, which needs no font to have the glyph.
    actPriloga = make_action(QStringLiteral("actPriloga"), QString(), [this] { actPrilogaExecute(); });
    actPriloga->setIcon(style()->standardIcon(QStyle::SP_FileLinkIcon));
    findChild<QToolButton*>(QStringLiteral("b_actPriloga"))->setToolButtonStyle(Qt::ToolButtonIconOnly);
    actDodatniGumb = make_action(QStringLiteral("actDodatniGumb"), {}, [this] { actDodatniGumbExecute(); });
    // Stays hidden, and its button with it, until FormShow finds a caption for it in
    // CaptionDodatniGumb.
    actDodatniGumb->setVisible(false);
    actIzhod = make_action(QStringLiteral("actIzhod"), QStringLiteral("ESC Izhod"), [this] { actIzhodExecute(); });
    bar->addStretch(1);
    // The font size and the groups on a row of their own: one row of everything would make
    // the window wider than a small screen.
    bar = new QHBoxLayout;
    outer->addLayout(bar);

    bbZmanjsajPisavo = add_button(bar, QStringLiteral("bbZmanjsajPisavo"), QString::fromUtf8("Zmanjšaj pisavo"));
    btbVelikostPisave = new FontSizeTrack;
    btbVelikostPisave->setObjectName(QStringLiteral("btbVelikostPisave"));
    btbVelikostPisave->setToolTip(QStringLiteral("Velikost pisave grida"));
    btbVelikostPisave->setRange(kFontMin, kFontMax);
    btbVelikostPisave->setSingleStep(kFontStep);
    btbVelikostPisave->setPageStep(kFontStep);
    bar->addWidget(btbVelikostPisave);
    bbPovecajPisavo = add_button(bar, QStringLiteral("bbPovecajPisavo"), QString::fromUtf8("Povečaj pisavo"));
    connect(bbZmanjsajPisavo, &QPushButton::clicked, this, [this] { bbZmanjsajPisavoClick(FontStep::Smaller); });
    connect(bbPovecajPisavo, &QPushButton::clicked, this, [this] { bbZmanjsajPisavoClick(FontStep::Larger); });
    connect(btbVelikostPisave, &QSlider::valueChanged, this, [this] { bbZmanjsajPisavoClick(FontStep::TrackBar); });

    bcxSkrciVse = add_button(bar, QStringLiteral("bcxSkrciVse"), QString::fromUtf8("Skrči vse skupine"));
    bcxRazpriVse = add_button(bar, QStringLiteral("bcxRazpriVse"), QStringLiteral("Razpri vse skupine"));
    bcxRazpri1 = add_button(bar, QStringLiteral("bcxRazpri1"), QStringLiteral("Razpri samo 1. nivo"));
    bcxRazpri12 = add_button(bar, QStringLiteral("bcxRazpri12"), QStringLiteral("Razpri samo 1. in 2. nivo"));
    connect(bcxSkrciVse, &QPushButton::clicked, this, [this] { bcxExpandClick(Expand::CollapseAll); });
    connect(bcxRazpriVse, &QPushButton::clicked, this, [this] { bcxExpandClick(Expand::ExpandAll); });
    connect(bcxRazpri1, &QPushButton::clicked, this, [this] { bcxExpandClick(Expand::FirstLevel); });
    connect(bcxRazpri12, &QPushButton::clicked, this, [this] { bcxExpandClick(Expand::FirstTwoLevels); });

    gMenu = new QMenu(this);
    gMenu->setObjectName(QStringLiteral("gMenu"));
    CtrlC1 = gMenu->addAction(QStringLiteral("Kopiranje"), this, [this] { CtrlC1Click(); });
    CtrlC1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    Sortiranjepovmesnihvsotah1 = gMenu->addMenu(QStringLiteral("Sortiranje po vmesnih vsotah"));
    // One menu serves all the views, so its sorting entries are built anew for the active view
    // each time it opens.
    connect(gMenu, &QMenu::aboutToShow, this, [this] { gMenuPopup(); });

    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    vc_key->bind(vk::Escape, this, &Tform_tiskalnik_grid::vc_keyEscape);
    vc_key->bind(vk::F3, this, &Tform_tiskalnik_grid::vc_keyF3);
    vc_key->bind(vk::F4, this, &Tform_tiskalnik_grid::vc_keyF4);
    vc_key->bind(vk::F5, this, &Tform_tiskalnik_grid::vc_keyF5);
    vc_key->bind(vk::F6, this, &Tform_tiskalnik_grid::vc_keyF6);

    print_styles[0] = {QStringLiteral("A4"), 20, 15, 5, 20, {}, {}, {}};
    print_styles[1] = {QString::fromUtf8("A4 ležeče"), 5, 5, 20, 15, {}, {}, {}};
    for (PrintStyle& s : print_styles) {
        s.header_left = {QStringLiteral("Firma:         [Firma]"), QString::fromUtf8("Sedež:        [Sedež]"),
                         QStringLiteral("ID za DDV:  [ID za DDV]")};
        s.header_center = {QString(), QStringLiteral("[Naslov1]"), QStringLiteral("[Naslov2]"),
                           QStringLiteral("[Naslov3]")};
        s.header_right = {QStringLiteral("[Date Printed]"), QStringLiteral("Stran [Page #]/[Total Pages]")};
    }

    // Creation: the pane's wish and the viewer frame, the font size of this printout.
    // The form's own defaults; a report's preview takes the report's options (pane off
    // unless the report asks for it, the subtotal sorting hint on).
    prikazi_skeniranje = true;
    NastaviSortByGroupSummary = false;
    PrikaziSken = read_setting(kRazno, QStringLiteral("TISKALNIK_GRID_PRIKAZI_SKEN"), 0).toInt() == 1;
    // The viewer is optional: without a create_frame function frmSkenOgled1 stays as it was, and a
    // frame may come without a widget. The code that uses the frame therefore tests it first.
    if (document_viewer().create_frame) {
        frmSkenOgled1 = document_viewer().create_frame(rpSken);
        if (frmSkenOgled1 && frmSkenOgled1->widget())
            rpSken->layout()->addWidget(frmSkenOgled1->widget());
    }
    bool ok = false;
    const int size = read_setting(kRazno, font_setting_name(), kFontMin).toInt(&ok);
    // A setting that is no number gives 8, and one out of range is pulled in, 40 to 24. The result
    // is kept as the starting size, against which FormClose decides whether there is anything to
    // store.
    btbVelikostPisave_zacetna = ok ? std::clamp(size, kFontMin, kFontMax) : kFontMin;
    btbVelikostPisave->setValue(btbVelikostPisave_zacetna);
    // setValue above reports a change through valueChanged and so sets the font already, but a
    // track that stands at the stored size reports nothing. Size 8 is such a case, as the track
    // starts at its minimum; the font is therefore set here as well.
    apply_font_size(btbVelikostPisave_zacetna);
}

Tform_tiskalnik_grid::~Tform_tiskalnik_grid() {
    // The report's pointer is cleared when it still leads to this form's levels; if another
    // preview has put its own there since, that one stays.
    if (p && report_grid_levels(p) == &Levels)
        set_report_grid_levels(p, nullptr);
    // The views let go of their rows while the form is whole: the levels' datasets go
    // after this body, and a view still following them would call the form's hooks.
    for (GridLevel& level : Levels)
        if (level.tv)
            level.tv->proxy()->set_source(nullptr);
}

void Tform_tiskalnik_grid::ShowModal() {
    // Most of the work area, in its middle: a page of rows to read, also where no window
    // manager sizes the window.
    if (!isVisible() && !isMaximized()) {
        // Nine tenths of the work area: 1600 by 1000 gives a window of 1440 by 900, with 80 free
        // at each side and 50 above and below. A window already visible or maximized keeps its
        // place.
        if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            QRect wanted(QPoint(0, 0), area.size() * 9 / 10);
            wanted.moveCenter(area.center());
            setGeometry(wanted);
        }
    }
    show_modal_and_wait(*this);
}

grids::CxGridView* Tform_tiskalnik_grid::active_view() const { return gIzpis->active_view(); }

// Null for a view of no level. The pointer leads into the Levels vector, so it must not be kept
// over a CreateLevels call, which clears the vector.
GridLevel* Tform_tiskalnik_grid::level_of(const grids::CxGridView* view) {
    for (GridLevel& l : Levels)
        if (l.tv == view)
            return &l;
    return nullptr;
}

const GridLevel* Tform_tiskalnik_grid::level_of(const grids::CxGridView* view) const {
    for (const GridLevel& l : Levels)
        if (l.tv == view)
            return &l;
    return nullptr;
}

// ---- levels ---------------------------------------------------------------------------

bool Tform_tiskalnik_grid::CreateLevels(PrintReport* report, const TMtx& sheets) {
    // A null report is allowed: the grids are then built without hooks, report captions or groups
    // by total level.
    p = report;
    Levels.clear();
    GridLevelOptions o;
    o.group_footers_always = true;
    o.master_level = MasterLevelIdx;
    o.master_fields = MasterFieldNames;
    o.detail_fields = DetailFieldNames;
    o.no_grand_totals = NePrikaziSkupnegaSestevka;
    o.memo_auto_height = MemoCellAutoHeight;
    // An index past the last sheet, say 2 with two sheets, names no master. The form's own field
    // goes back to -1, which FormShow, bcxExpandClick and GroupRowText read as levels that stand
    // side by side.
    if (o.master_level >= static_cast<int>(sheets.size()))
        MasterLevelIdx = -1;
    QString error;
    if (!create_grid_levels(Levels, *gIzpis, sheets, {}, o, &error)) {
        show_error(error);
        return false;
    }
    // Used to decide which connections are made. A double-click hook has to be set before this
    // call, and so does a summary hook unless DodajVsotoIzSestevka is on for the first level. The
    // filter, sorting and grouping hooks are looked up at each signal and may come later.
    const GridPreviewHooks* hooks = p ? &report_grid_hooks(p) : nullptr;
    for (std::size_t i = 0; i < Levels.size(); ++i) {
        GridLevel& level = Levels[i];
        grids::CxGridView* tv = level.tv;
        SetGTVStylesEvents(tv);
        tv->set_cell_paint_hook([this, tv](QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) {
            return tvCustomDrawCell(tv, painter, option, index);
        });
        // Caption and value are joined with a colon because GroupRowText takes them apart again at
        // the first colon: "Konto" and 1200 go in as "Konto : 1200".
        tv->proxy()->set_group_text_hook([this, tv](int, const QString& caption, const QVariant& value) {
            return GroupRowText(tv, caption + QStringLiteral(" : ") + value.toString());
        });
        connect(tv->header(), &QHeaderView::sectionClicked, this,
                [this, tv](int column) { tvColumnHeaderClick(tv, column); });
        if (hooks && hooks->grid_cell_dblclick_hook)
            connect(tv, &QAbstractItemView::doubleClicked, this, [this, tv](const QModelIndex& index) {
                bool handled = false;
                report_grid_hooks(p).grid_cell_dblclick_hook(tv, index, Qt::LeftButton, QApplication::keyboardModifiers(),
                                                      handled);
            });
        // Installed just where something may change the sums: on the first level for marked rows,
        // on every level when the report brings its own hook.
        if ((DodajVsotoIzSestevka && i == 0) || (hooks && hooks->grid_summary_hook))
            tv->proxy()->set_summary_hook([this, tv](int row, const grids::SummaryItem& item, double& sum) {
                return PreracunajSume(tv, row, item, sum);
            });
        tv->proxy()->set_after_summary_hook([this](grids::GroupingProxy& proxy) { AfterSummary(proxy); });
        // First level alone, since tvDatCustomDrawFooterCell reads its captions and totals from
        // Levels[0].
        if (GridDodajDelezProcent && i == 0)
            tv->set_footer_text_hook([this](int column, const QModelIndex&, QString& text) {
                tvDatCustomDrawFooterCell(column, text);
            });
        tv->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(tv, &QWidget::customContextMenuRequested, this,
                [this, tv](const QPoint& at) { gMenu->popup(tv->viewport()->mapToGlobal(at)); });
        // p and the hook are tested at the time of the signal, so a hook that was set or removed
        // after CreateLevels is respected.
        connect(tv->proxy(), &grids::GroupingProxy::filter_changed, this, [this, tv] {
            if (p && report_grid_hooks(p).grid_filter_changed_hook)
                report_grid_hooks(p).grid_filter_changed_hook(tv);
        });
        connect(tv->proxy(), &grids::GroupingProxy::sorting_changed, this, [this, tv] {
            if (p && report_grid_hooks(p).grid_sorting_changed_hook)
                report_grid_hooks(p).grid_sorting_changed_hook(tv);
        });
        connect(tv->proxy(), &grids::GroupingProxy::grouping_changed, this, [this, tv] {
            if (p && report_grid_hooks(p).grid_grouping_changed_hook)
                report_grid_hooks(p).grid_grouping_changed_hook(tv);
        });
        // Report columns matched by caption: captions, date and integer formats, and
        // grouping by the columns with a total level.
        if (p) {
            int next_group = static_cast<int>(tv->proxy()->group_columns().size());
            std::vector<int> groups = tv->proxy()->group_columns();
            // Fields are the outer loop, so new groups are appended in the order of the fields,
            // behind the groups the view already has. The number in c.level decides whether a
            // column becomes a group, not its place among them.
            const auto& fields = level.mt->field_defs();
            for (std::size_t k = 0; k < fields.size(); ++k)
                for (const PreviewReportColumn& c : report_columns(p)) {
                    // The report caption is trimmed, put in capitals and turned into a field name
                    // before the comparison, since the sheet's fields are named that way. Field k
                    // is shown in view column Columns[k].
                    if (caption_to_field_name(c.caption.trimmed().toUpper()) != fields[k].name)
                        continue;
                    const int column = level.Columns[k];
                    tv->set_column_caption(column, c.caption.trimmed());
                    // The report's format is taken over for columns of kind D and I; other kinds
                    // keep the format the view has.
                    if ((c.kind_letter == u'D' || c.kind_letter == u'I') && !c.format.isEmpty())
                        tv->proxy()->set_display_format(column, c.format);
                    // A column with a total level becomes a group and is hidden, as its value
                    // stands in the group row. One that is a group already is not added twice.
                    if (c.level > 0) {
                        if (std::find(groups.begin(), groups.end(), column) == groups.end()) {
                            groups.push_back(column);
                            tv->setColumnHidden(column, true);
                        }
                        ++next_group;
                    }
                }
            // Set once after all columns are gathered, and just when the list has changed, so the
            // rows are not regrouped for each column.
            if (groups != tv->proxy()->group_columns())
                tv->proxy()->set_group_columns(groups);
            (void)next_group;
        }
    }
    // Master rows open only details that hold records.
    if (NeOdpirajPraznegaZapisa && MasterLevelIdx > 0 && Levels.size() > 1 && !Levels[0].detail)
        connect(Levels[0].tv->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this] { ShowFilledDetails(); });
    // Runs when all views are wired but before the sums are taken, so the totals include whatever
    // it changes in the grids.
    if (ProcAfterCreate)
        ProcAfterCreate(gIzpis);
    // The sums again with the handlers in place.
    for (GridLevel& l : Levels)
        l.tv->proxy()->recalculate_summary();
    // The report gets the address of the member itself, not a copy, so the form has to withdraw it
    // before it goes. Done last: a failed build returned earlier without handing anything over.
    if (p)
        set_report_grid_levels(p, &Levels);
    return true;
}

void Tform_tiskalnik_grid::SetGTVStylesEvents(grids::CxGridView* view) {
    // Plain and alternate rows get the same button colour, so the grid shows no stripes.
    QPalette pal = view->palette();
    pal.setColor(QPalette::Base, palette().color(QPalette::Button));
    pal.setColor(QPalette::AlternateBase, palette().color(QPalette::Button));
    view->setPalette(pal);
    view->header()->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: silver; }"));
    view->header()->setStretchLastSection(false);  // printed as wide as shown
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    // The match is tested whenever a cell is styled, so the pale yellow follows the current search
    // without any marks kept in the rows.
    view->set_cell_style_hook([this](const QModelIndex& index, QStyleOptionViewItem& option) {
        if (IsSearchMatch(index))
            option.backgroundBrush = QColor(255, 255, 204);
    });
}

// ---- showing, keys, closing -----------------------------------------------------------

void Tform_tiskalnik_grid::FormShow() {
    Tvf_prazna_cel::FormShow();
    // Separate levels need a button to step between them. With a master the details are shown
    // along with it, so the button goes.
    const bool next_level = MasterLevelIdx < 0 && Levels.size() >= 2;
    actNaslednjiLevel->setVisible(next_level);
    actNaslednjiLevel->setEnabled(next_level);
    // Visibility and enabling are set together because the F4 and F6 keys test isEnabled(), not
    // whether the button can be seen; hiding alone would leave the key working.
    actNaslednjiIzpis->setVisible(DodajGumbNaslednjiIzpis);
    actNaslednjiIzpis->setEnabled(DodajGumbNaslednjiIzpis);
    if (!GumbNaslednjiIzpisCaption.isEmpty())
        actNaslednjiIzpis->setText(GumbNaslednjiIzpisCaption);
    actIzvoz->setVisible(!SkrijIzvozExcel);
    actIzvoz->setEnabled(!SkrijIzvozExcel);
    ShowFilledDetails();
    // Levels side by side open completely. With a master its groups are opened, while the groups
    // in the details stay closed.
    bcxExpandClick(MasterLevelIdx < 0 ? Expand::ExpandAll : Expand::FirstLevel);
    if (SkrciPregled)
        if (grids::CxGridView* v = active_view()) {
            // The groups are opened for the measuring, so that the widths fit rows which are
            // hidden again by the collapse. Collapsing first would measure the group rows alone.
            v->expandAll();
            v->best_fit();
            v->collapseAll();
        }
    if (prikazi_skeniranje && !Levels.empty()) {
        if (frmSkenOgled1) {
            frmSkenOgled1->set_defer_previews(false);
            frmSkenOgled1->set_focus_control(Levels[0].tv);
        }
        forma_view_dok2_odprta_rocno = false;
        // With two screens the pane inside the window is hidden, as the documents are not shown in
        // it.
        sken_dva_ekrana = read_setting(QString(), QStringLiteral("sken_dva_ekrana"), 0).toInt() != 0;
        if (sken_dva_ekrana)
            rpSken->hide();
        actPriloga->setVisible(true);
        Tim1_start = clock().now_ms();
        interval_prikaz = 200;
        NePrikaziSken = false;
        grids::CxGridView* tv = Levels[0].tv;
        // Tied here and not in the constructor, because the views come from CreateLevels. The
        // direct call after it serves the row that is current already and sends no signal.
        connect(tv->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { DocumentsDataChange(); });
        DocumentsDataChange();
        // The pane keeps its width within limits: at least 300, and otherwise leaving 100 for the
        // grid. In a window of 1000 a pane of 2000 becomes 900 and one of 100 becomes 300. The
        // lower limit wins in a narrow window: at 350 the pane takes 300 and the grid 50.
        const int width = std::max(300, std::min(rpSken->width(), this->width() - 100));
        splitter->setSizes({std::max(1, this->width() - width), width});
        ShowScannedDocuments(false);
    } else {
        rpSken->hide();
        actPriloga->setVisible(false);
    }
    // A fixed arrangement takes away every right listed, including sorting by subtotals.
    // OnemogociFiltriranje takes the filter alone and matters just when neither of the two
    // stronger options is set.
    for (GridLevel& l : Levels) {
        grids::CxGridView::UserRights rights;
        if (OnemogociUrejanjeGrupiranje || SamoPrivzetaNastavitevGrida)
            rights.grouping = rights.sorting = rights.filtering = rights.customizing = rights.group_sorting = false;
        else if (OnemogociFiltriranje)
            rights.filtering = false;
        l.tv->set_user_rights(rights);
    }
    if (!CaptionDodatniGumb.isEmpty()) {
        actDodatniGumb->setText(CaptionDodatniGumb);
        actDodatniGumb->setVisible(true);
    }
    // The hint is about subtotals, so it needs a grouped view, and it stays away once the user has
    // ticked its box, which stores PFORM_NE_NAVODIL.
    if (NastaviSortByGroupSummary && active_view() && !active_view()->proxy()->group_columns().empty() &&
        read_setting(QStringLiteral("PFORM"), QStringLiteral("PFORM_NE_NAVODIL"), 0).toInt() == 0)
        ShowSubtotalSortHint();
    if (SamoPrivzetaNastavitevGrida && !Levels.empty()) {
        grids().switches().blokada_nastavitve_gridov = true;
        // The cast gives null for a view without a handler or with one of another type; then no
        // layout is loaded.
        if (auto* h = dynamic_cast<grids::TcxKGrid*>(grids().handler(Levels[0].tv)))
            h->LoadLayout(0);
    }
    // BarvajCaptionForme: the caption colour is the window manager's; nothing to set here.
    if (!Levels.empty())
        Levels[0].tv->setFocus();
}

void Tform_tiskalnik_grid::FormActivate() {
    Tvf_prazna_cel::FormActivate();
    // start() on a running timer begins its interval anew; a stopped timer is left stopped.
    if (Timer1->isActive())
        Timer1->start();
}

void Tform_tiskalnik_grid::FormClose() {
    Tvf_prazna_cel::FormClose();
    PrikaziSken = PrikaziSken && true;
    // Previews without the pane leave the stored wish alone, so opening one does not change what
    // the user chose in another.
    if (prikazi_skeniranje)
        write_setting(kRazno, QStringLiteral("TISKALNIK_GRID_PRIKAZI_SKEN"), PrikaziSken ? 1 : 0, RegistryRoot::Default,
                      false, true);
    // Written when it differs from the size the form started with, so a preview that was merely
    // looked at stores nothing.
    if (btbVelikostPisave->value() != btbVelikostPisave_zacetna)
        write_setting(kRazno, font_setting_name(), btbVelikostPisave->value(), RegistryRoot::Default, false, true);
    Timer1->stop();
    if (separate_window_) delete separate_window_.data();
}

void Tform_tiskalnik_grid::keyPressEvent(QKeyEvent* event) {
    // Ctrl alone counts: Ctrl+Shift+C goes on to the base class.
    if (event->key() == Qt::Key_C && event->modifiers() == Qt::ControlModifier) {
        CtrlC1Click();
        return;
    }
    Tvf_prazna_cel::keyPressEvent(event);
}

void Tform_tiskalnik_grid::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actIzhodExecute();
}

void Tform_tiskalnik_grid::vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    key = 0;
    Search(shift.testFlag(Qt::AltModifier));
}

void Tform_tiskalnik_grid::vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers) {
    // Returns before key is set to 0, so the key is not marked as used while the action is
    // disabled. F6 does the same.
    if (!actNaslednjiIzpis->isEnabled())
        return;
    key = 0;
    actNaslednjiIzpis->trigger();
}

void Tform_tiskalnik_grid::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    // The key is used up with any modifier, but Ctrl+F5 and Shift+F5 print nothing: Alt asks for
    // the original, and the plain print wants no modifier at all.
    key = 0;
    if (shift.testFlag(Qt::AltModifier))
        actTiskajOrgExecute();
    else if (shift == Qt::NoModifier)
        actTiskajExecute();
}

void Tform_tiskalnik_grid::vc_keyF6(QObject*, quint16& key, Qt::KeyboardModifiers) {
    if (!actIzvoz->isEnabled())
        return;
    key = 0;
    actIzvozExecute();
}

void Tform_tiskalnik_grid::actIzhodExecute() {
    // Read before the flags are changed. While a search runs, the first Esc stops it and the
    // window stays; the next one closes it.
    const bool running = IskanjePoteka;
    PrekiniIskanje = true;
    IskanjePoteka = false;
    if (!running)
        close();
}

// ---- font, groups, levels, copy, extra button --------------------------------------------

void Tform_tiskalnik_grid::apply_font_size(int size) {
    // Levels is still empty when the constructor calls this, so the size rests on gIzpis, which is
    // also where bbZmanjsajPisavoClick reads the present size.
    QFont f = gIzpis->font();
    f.setPointSize(size);
    gIzpis->setFont(f);
    for (GridLevel& l : Levels)
        l.tv->setFont(f);
}

void Tform_tiskalnik_grid::bbZmanjsajPisavoClick(FontStep step) {
    // The buttons step from the present size, the track gives its own value. From 12, Larger gives
    // 16; at 24 it changes nothing. A size between the steps is possible from the track or the
    // settings, and 22 plus 4 is cut back to 24.
    const int now = gIzpis->font().pointSize();
    int size = now;
    if (step == FontStep::Smaller && now > btbVelikostPisave->minimum())
        size = now - kFontStep;
    else if (step == FontStep::Larger && now < btbVelikostPisave->maximum())
        size = now + kFontStep;
    else if (step == FontStep::TrackBar)
        size = btbVelikostPisave->value();
    size = std::clamp(size, kFontMin, kFontMax);
    apply_font_size(size);
    if (btbVelikostPisave->value() != size) {
        // Without the block the new value would come back through valueChanged as a TrackBar step
        // and do the work a second time.
        const QSignalBlocker block(btbVelikostPisave);
        btbVelikostPisave->setValue(size);
    }
    // Widths fitted to the old font would cut the texts or leave gaps, so each view is measured
    // again.
    for (GridLevel& l : Levels)
        l.tv->best_fit();
}

namespace {

// The number of parents above the row: 0 for a row of the first grouping level, 1 for a row
// directly inside it.
int row_level(const QModelIndex& index) {
    int level = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++level;
    return level;
}

// Collapses every group, then opens the shown group rows of the first grouping level,
// taken from the last row to the first.
void expand_first_level_rows(grids::CxGridView* v) {
    v->collapseAll();
    // Gathered while everything is closed, so the list holds no inner rows. Opening from the
    // bottom up then leaves the rows still to be opened where they were.
    std::vector<QModelIndex> rows;
    for (QModelIndex r = v->proxy()->index(0, 0); r.isValid(); r = v->indexBelow(r))
        rows.push_back(r);
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (v->proxy()->is_group(*it) && row_level(*it) == 0)
            v->expand(*it);
}

// Collapses every group, then walks the shown rows from the first to the last, the rows
// counted anew after each step, opening every group row of the first or second level.
void expand_first_two_level_rows(grids::CxGridView* v) {
    v->collapseAll();
    // indexBelow is asked after the row was opened, so the walk goes on into its children. That is
    // how second-level groups are reached although they were hidden at the start; rows deeper than
    // that are passed over.
    for (QModelIndex r = v->proxy()->index(0, 0); r.isValid(); r = v->indexBelow(r))
        if (v->proxy()->is_group(r) && row_level(r) <= 1)
            v->expand(r);
}

}  // namespace

void Tform_tiskalnik_grid::bcxExpandClick(Expand how) {
    const bool master_detail = MasterLevelIdx >= 0;
    for (auto it = Levels.rbegin(); it != Levels.rend(); ++it) {
        grids::CxGridView* v = it->tv;
        // With no more group columns than levels asked for, opening everything gives the same
        // picture, so the walk over the rows is kept for deeper groupings. One group column and
        // FirstLevel means expandAll; three mean expand_first_level_rows.
        const int depth = static_cast<int>(v->proxy()->group_columns().size());
        // Painting is held back until the level is done, so the steps between are not shown.
        v->setUpdatesEnabled(false);
        switch (how) {
        case Expand::CollapseAll:
            v->collapseAll();
            break;
        case Expand::ExpandAll:
            v->expandAll();
            break;
        case Expand::FirstLevel:
            // A master's groups open; its details show their rows with their groups closed.
            if (master_detail && it->detail)
                v->collapseAll();
            else if (master_detail || depth <= 1)
                v->expandAll();
            else
                expand_first_level_rows(v);
            break;
        // The master counts as the first of the two levels, so a detail opens one grouping level
        // of its own.
        case Expand::FirstTwoLevels:
            if (master_detail && it->detail)
                expand_first_level_rows(v);
            else if (master_detail || depth <= 2)
                v->expandAll();
            else
                expand_first_two_level_rows(v);
            break;
        }
        v->setUpdatesEnabled(true);
    }
}

void Tform_tiskalnik_grid::ShowFilledDetails() {
    // Runs when the form is shown and at each change of the master row. There is nothing to do
    // without a detail area, without the option, or when MasterLevelIdx is not above 0.
    QTabWidget* details = gIzpis->details();
    if (!details || !NeOdpirajPraznegaZapisa || MasterLevelIdx <= 0)
        return;
    bool any = false;
    for (int i = 0; i < details->count(); ++i) {
        auto* v = qobject_cast<grids::CxGridView*>(details->widget(i));
        const bool filled = v && v->proxy()->rowCount() > 0;
        // Tabs are hidden, not removed, so a detail that is empty for this master row comes back
        // when another row has records for it. With no filled tab at all the whole area goes.
        details->setTabVisible(i, filled);
        any = any || filled;
    }
    details->setVisible(any);
}

void Tform_tiskalnik_grid::actNaslednjiLevelExecute() {
    grids::CxGridView* active = active_view();
    for (std::size_t i = 0; i < Levels.size(); ++i)
        if (Levels[i].tv == active) {
            // Goes round: with three levels the steps are 0, 1, 2 and then 0 again. An active view
            // that is in no level changes nothing.
            grids::CxGridView* next = Levels[(i + 1) % Levels.size()].tv;
            gIzpis->set_active_view(next);
            next->best_fit();
            return;
        }
}

void Tform_tiskalnik_grid::show_balloon(const QString& text, QWidget* over, int ms) {
    // Kept even when there is no widget to show the text over.
    last_balloon = text;
    if (!over)
        return;
    QToolTip::showText(over->mapToGlobal(QPoint(over->width() / 2, 0)), text, over, {}, ms);
}

void Tform_tiskalnik_grid::CtrlC1Click() {
    grids::CxGridView* v = active_view();
    // Copies the one current cell, and just in a view that lets cells be selected. What goes to
    // the clipboard is the text as displayed, with its formatting.
    if (!v || !v->cell_selection())
        return;
    const QModelIndex i = v->currentIndex();
    if (!i.isValid())
        return;
    QApplication::clipboard()->setText(i.data().toString());
    show_balloon(QString::fromUtf8("Kopirano v odložišče."), v->viewport(), balloon_ms_);
}

void Tform_tiskalnik_grid::actDodatniGumbExecute() {
    if (!p || !report_grid_hooks(p).grid_extra_button_hook || Levels.empty())
        return;
    const GridLevel& l = Levels[0];
    // The current view row is translated to the row of the data, since sorting and grouping change
    // the order. With no data row, or a field name the sheet lacks, the hook is still called, with
    // an empty text.
    const int row = l.tv->proxy()->source_row(l.tv->currentIndex());
    const int field = l.mt->field_index(ImeFieldDodatniGumb);
    QString text;
    if (row >= 0 && field >= 0)
        text = l.mt->rows()[static_cast<std::size_t>(row)][static_cast<std::size_t>(field)].toString();
    report_grid_hooks(p).grid_extra_button_hook(text);
}

// ---- sums and group rows ----------------------------------------------------------------

bool Tform_tiskalnik_grid::PreracunajSume(grids::CxGridView* view, int source_row, const grids::SummaryItem& item,
                                         double& sum) {
    // The report's hook decides alone; the V_SESTEVAM marks are not looked at when there is one.
    if (p && report_grid_hooks(p).grid_summary_hook)
        return report_grid_hooks(p).grid_summary_hook(view, source_row, item, sum);
    const int marker = view->column_of_field(QStringLiteral("V_SESTEVAM"));
    if (marker < 0)
        return false;  // no marks: every row counts
    const QAbstractItemModel* m = view->source_model();
    // Rows marked 1 are added, and the others also return true, which tells the proxy that the row
    // is dealt with. Amounts 100, 50 and 150 with marks 1, 1 and 0 give 150, so a subtotal line in
    // the data is not counted twice.
    if (m->index(source_row, marker).data(Qt::EditRole).toInt() == 1)
        sum += m->index(source_row, item.column).data(Qt::EditRole).toDouble();
    return true;
}

void Tform_tiskalnik_grid::AfterSummary(grids::GroupingProxy& proxy) {
    // A hook of the report replaces the step below altogether.
    if (p && report_grid_hooks(p).grid_after_summary_hook) {
        report_grid_hooks(p).grid_after_summary_hook(proxy);
        return;
    }
    if (InSummary || !p)
        return;
    // Guards against coming back in here while footer values are being set; the footer text
    // handler tests the same flag.
    InSummary = true;
    // The report's totals hold for the full set of records. Under a filter the footer keeps the
    // sums the proxy made from the rows.
    if (!proxy.filter_active() && !NePrikaziSkupnegaSestevka) {
        for (const PreviewReportColumn& c : report_columns(p)) {
            if (!c.summed || c.level >= 1)
                continue;
            // The first column with the same trimmed caption takes the total, provided it has a
            // footer sum. Columns with a total level were left out above, as they serve as groups.
            for (int col = 0; col < proxy.columnCount(); ++col)
                if (proxy.caption(col).trimmed() == c.caption.trimmed() && proxy.has_footer_sum(col)) {
                    proxy.set_footer_value(col, c.total);
                    break;
                }
        }
    }
    InSummary = false;
}

void Tform_tiskalnik_grid::tvDatCustomDrawFooterCell(int column, QString& text) {
    // A text that holds "%" has its share already, so it is not given a second one. The first
    // column gets none.
    if (InSummary || Levels.empty() || column == 0 || text.contains(u'%') || !p)
        return;
    grids::CxGridView* v = Levels[0].tv;
    grids::GroupingProxy* proxy = v->proxy();
    const QString caption = proxy->caption(column).trimmed();
    bool summed_report_column = false;
    for (const PreviewReportColumn& c : report_columns(p))
        if (c.summed && c.level < 1 && c.caption.trimmed() == caption)
            summed_report_column = true;
    if (!summed_report_column)
        return;
    InSummary = true;
    // Finds a footer sum by caption, without regard to case or outer blanks. An empty or unknown
    // name gives 0, and a total of 0 leaves the text as it is.
    auto total_of = [&](const QString& name) {
        if (name.isEmpty())
            return 0.0;
        for (int c = 0; c < proxy->columnCount(); ++c)
            if (proxy->caption(c).trimmed().toUpper() == name.trimmed().toUpper())
                return proxy->footer_sum(c);
        return 0.0;
    };
    const QString up = caption.toUpper();
    // Shares are taken of the SKUPAJ column, except that VSOTA and the two named percent columns
    // are measured against their own totals.
    double total = total_of(QStringLiteral("SKUPAJ"));
    if (up == QStringLiteral("VSOTA"))
        total = total_of(QStringLiteral("VSOTA"));
    else if (!NazivStolpcaProcentVsota1.isEmpty() && up == NazivStolpcaProcentVsota1.toUpper())
        total = total_of(NazivStolpcaProcentVsota1);
    else if (!NazivStolpcaProcentVsota2.isEmpty() && up == NazivStolpcaProcentVsota2.toUpper())
        total = total_of(NazivStolpcaProcentVsota2);
    // A total of 0 has no shares.
    if (total != 0) {
        bool ok = false;
        // The amount is read back from the displayed text; one that cannot be read counts as 0.
        // With 250 in the cell and a total of 1000 the share is 250 / 1000 * 100 = 25, put in
        // brackets behind the amount.
        double value = grids::parse_display_number(text, &ok);
        if (!ok)
            value = 0;
        const double share = value / total * 100.0;
        text = text + QStringLiteral(" (") + (format_amount_decimals(12, 3, share) + QStringLiteral(" %)")).trimmed();
        // Room for the added share; a column that is wider already keeps its width.
        if (v->columnWidth(column) < 140)
            v->setColumnWidth(column, 140);
    }
    InSummary = false;
}

bool Tform_tiskalnik_grid::tvCustomDrawCell(grids::CxGridView* view, QPainter* painter,
                                            const QStyleOptionViewItem& option, const QModelIndex& index) {
    bool done = false;
    const QString field = view->column_field(index.column()).toUpper();
    const QString text = option.text;
    // A minus in the displayed text is the test, so it rests on the format and not on the value.
    // Such a debit or credit cell is painted completely here, with a red frame.
    if ((field == QStringLiteral("DEBET") || field == QStringLiteral("KREDIT")) && text.contains(u'-')) {
        painter->save();
        if (option.state.testFlag(QStyle::State_Selected))
            painter->fillRect(option.rect, option.palette.highlight());
        else
            painter->fillRect(option.rect, option.backgroundBrush.style() != Qt::NoBrush ? option.backgroundBrush
                                                                                        : option.palette.base());
        painter->setPen(QPen(Qt::red, 1));
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->setPen(option.state.testFlag(QStyle::State_Selected) ? option.palette.highlightedText().color()
                                                                      : option.palette.text().color());
        painter->drawText(option.rect.adjusted(2, 2, -2, -2), Qt::AlignRight | Qt::AlignVCenter, text);
        painter->restore();
        done = true;
    }
    // The report's hook comes last and gets the painter restored. done is passed on, so the hook
    // can see that the cell is painted and can change the answer.
    if (p && report_grid_hooks(p).grid_draw_cell_hook)
        report_grid_hooks(p).grid_draw_cell_hook(view, painter, option, index, done);
    return done;
}

QString Tform_tiskalnik_grid::GroupRowText(grids::CxGridView* view, const QString& text,
                                           bool look_up_below_one) const {
    // Splits at the first colon, so colons in the value, such as those of a time, stay in it. A
    // text without a colon gives an empty result.
    const int colon = text.indexOf(u':');
    if (colon < 0)
        return {};
    const QString caption = text.left(colon).trimmed();
    const QString field = caption_to_field_name(caption);
    const QString value = text.mid(colon + 1).left(99).trimmed();
    const GridLevel* level = level_of(view);
    // A view that belongs to no level is treated as the first one.
    if (!level && !Levels.empty())
        level = &Levels[0];
    auto look_up = [&](const GridLevel& l) -> QString {
        // The sheet's second table can carry its own code list: XSIFX_ and the field name hold the
        // code, XNAZX_ and the field name hold the text. It goes before the lookup in the
        // database.
        if (l.mt2 && l.mt2->field_index(QStringLiteral("XSIFX_") + field) >= 0) {
            memdata::MemDataset& t2 = *l.mt2;
            const int code_field = t2.field_index(QStringLiteral("XSIFX_") + field);
            const db::FieldDef& def = t2.field_defs()[static_cast<std::size_t>(code_field)];
            QString key = value;
            // The value arrives as displayed, so an integer may have separators: 1.200 has to
            // become 1200 before it is compared with the codes.
            if (db::is_integer_type(def.type)) {
                key.remove(u'.');
                key.remove(u',');
            }
            // The nearest code at or before the value.
            const int name_field = t2.field_index(QStringLiteral("XNAZX_") + field);
            if (name_field < 0)
                return {};
            const db::Row* best = nullptr;
            QVariant best_key;
            for (const db::Row& r : t2.rows()) {
                const QVariant& k = r[static_cast<std::size_t>(code_field)];
                if (k.isNull())
                    continue;
                // With codes 100, 120 and 200 a value of 150 takes 120, and a value of 50 finds
                // nothing. Integers are compared as numbers; other codes are compared as texts,
                // where "9" comes after "10". Rows without a code are passed over.
                const bool at_or_before = db::is_integer_type(def.type) ? k.toLongLong() <= key.toLongLong()
                                                                        : k.toString() <= key;
                const bool nearer = !best || (db::is_integer_type(def.type) ? k.toLongLong() > best_key.toLongLong()
                                                                            : k.toString() > best_key.toString());
                if (at_or_before && nearer) {
                    best = &r;
                    best_key = k;
                }
            }
            if (!best)
                return {};
            return caption + QStringLiteral(": (") + key + QStringLiteral(") ") +
                   (*best)[static_cast<std::size_t>(name_field)].toString();
        }
        const TPodatkiPodjetja& c = current_company();
        // The field name doubles as the name of the code table, so the table must exist. That
        // question comes last, after the cheap tests.
        if (c.DatotekeImeProg == QStringLiteral("TQ") &&
            (c.izbran_menu == QStringLiteral("351") || c.izbran_menu == QStringLiteral("352")) &&
            table_exists(field)) {
            bool ok = false;
            // Separators are taken out for this test alone; the lookup below gets the value as it
            // was displayed. A value that is no number or is below 1, such as 0, is shown without
            // a name unless the caller asked otherwise.
            const qint64 n = QString(value).remove(u'.').remove(u',').toLongLong(&ok);
            if (!look_up_below_one && (!ok || n < 1))
                return caption + QStringLiteral(": ") + value;
            QString name;
            // With an additional menu number set, account names come from the translation table,
            // the number serving as the language. No record leaves the name empty, and the code is
            // still shown in brackets.
            if (field == QStringLiteral("KONTO") && c.stevilka_dodatni_menu != 0) {
                std::unique_ptr<db::Query> q;
                if (odpri_q_param(QStringLiteral("SELECT * FROM TQ_KONTO_PREVOD WHERE JEZIK = :JEZIK AND KONTO = :KONTO"),
                                  q, {QStringLiteral("JEZIK"), QString::number(c.stevilka_dodatni_menu),
                                      QStringLiteral("KONTO"), value}) &&
                    q && !q->eof())
                    name = q->field(QStringLiteral("NAZIV")).as_string();
            } else {
                name = code_list_name(field, value);
            }
            return caption + QStringLiteral(": (") + value + QStringLiteral(") ") + name;
        }
        return {};
    };
    QString out = level ? look_up(*level) : QString();
    if (out.isEmpty() && MasterLevelIdx >= 0 && level) {
        // The master's sheet had no answer, so the next level's is tried. The index comes from the
        // pointer, which is valid because level points into Levels.
        const std::size_t at = static_cast<std::size_t>(level - Levels.data());
        if (at + 1 < Levels.size())
            out = look_up(Levels[at + 1]);
    }
    return out;
}

void Tform_tiskalnik_grid::gMenuPopup() {
    grids::CxGridView* v = active_view();
    Sortiranjepovmesnihvsotah1->clear();
    Sortiranjepovmesnihvsotah1->menuAction()->setVisible(false);
    // The submenu was emptied and hidden above, so on a row that is no group nothing is left over
    // from the last opening.
    if (!v || !v->proxy()->is_group(v->currentIndex()))
        return;
    int items = 0;
    const auto& groups = v->proxy()->group_columns();
    for (int c = 0; c < v->proxy()->columnCount(); ++c) {
        // A column that is itself a group, or has no sum in the group footers, offers nothing to
        // sort by.
        if (std::find(groups.begin(), groups.end(), c) != groups.end() || !v->proxy()->has_group_footer_sum(c))
            continue;
        QString caption = v->column_caption(c);
        if (caption.isEmpty())
            caption = v->column_field(c);
        QAction* a = Sortiranjepovmesnihvsotah1->addAction(QStringLiteral("Sortiranje po vmesnih vsotah po stolpcu ") +
                                                           caption);
        a->setData(c);
        connect(a, &QAction::triggered, this, [this, c] { SortVmesnaVsota(c); });
        ++items;
    }
    if (items > 0) {
        Sortiranjepovmesnihvsotah1->menuAction()->setVisible(true);
        QAction* off = Sortiranjepovmesnihvsotah1->addAction(QStringLiteral("Izklop sortiranja po vmesnih vsotah"));
        // 99999 stands for switching off. SortVmesnaVsota accepts column numbers below it, so it
        // cannot be taken for a column.
        off->setData(99999);
        connect(off, &QAction::triggered, this, [this] { SortVmesnaVsota(99999); });
    }
}

void Tform_tiskalnik_grid::SortVmesnaVsota(int tag) {
    grids::CxGridView* v = active_view();
    if (!v)
        return;
    // The column is tested again here, and whatever is no column with a group sum ends the
    // subtotal sorting. The direction is the one the proxy sorts by at present.
    if (tag >= 0 && tag < 99999 && v->proxy()->has_group_footer_sum(tag))
        v->proxy()->set_group_summary_sort(tag, v->proxy()->sort_order());
    else
        v->proxy()->set_group_summary_sort(-1);
    v->expandAll();
}

void Tform_tiskalnik_grid::tvColumnHeaderClick(grids::CxGridView* view, int column) {
    // Nothing to add in grid mode, without the right to sort, or without groups.
    if (view->grid_mode() || !view->user_rights().sorting || view->proxy()->group_columns().empty())
        return;
    if (PrikazemGroupSortHint) {
        balloon_ms_ = 1500;
        show_balloon(QStringLiteral("Za sortiranje po delnih vsotah kliknite na stolpec, ki je grupiran!"),
                     view->header(), 1500);
    }
    // Subtotal sorting that is on is set again with the same column, so it takes over the proxy's
    // present sort direction.
    if (view->proxy()->group_summary_sort() >= 0)
        view->proxy()->set_group_summary_sort(view->proxy()->group_summary_sort(), view->proxy()->sort_order());
    (void)column;
}

void Tform_tiskalnik_grid::ShowSubtotalSortHint() {
    PokaziHint(QString::fromUtf8("Sortiranje po vmesnih vsotah je narejeno na desni klik na vrstici skupine. \n"
                                 "Padajoče ali naraščajoče sortiranje se nastavi z klikom na stolpec, ki je izbran za "
                                 "združevanje.\n(Namig lahko skrijete s klikom nanj)\n \n "),
               THintPosition::hpFormRight);
    // The box is placed inside the hint's own window, which may be missing; the hint is then shown
    // without it.
    if (QWidget* hint = HintWin()) {
        auto* chk = new QCheckBox(QString::fromUtf8("Ne kaži več namiga"), hint);
        chk->setObjectName(QStringLiteral("chkNeNavodil"));
        chk->setChecked(read_setting(QStringLiteral("PFORM"), QStringLiteral("PFORM_NE_NAVODIL"), 0).toInt() > 0);
        chk->adjustSize();  // a child added to a shown window keeps the default size otherwise
        // Lower left corner, 4 pixels from the edges; a hint lower than the box puts it at the top
        // instead of above the window.
        chk->move(4, std::max(0, hint->height() - chk->sizeHint().height() - 4));
        chk->show();
        // Stored at each click, in both directions, so taking the tick away brings the hint back
        // the next time a grouped preview opens.
        connect(chk, &QCheckBox::toggled, this, [](bool on) {
            write_setting(QStringLiteral("PFORM"), QStringLiteral("PFORM_NE_NAVODIL"), on, RegistryRoot::Default,
                          false, true);
        });
    }
}

}  // namespace zeter
