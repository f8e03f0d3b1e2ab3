// The frame's layout: panels, the document grid's collapsed and expanded states with its
// opening and closing animation, the toolbar, the classification bar and the ruler.

#include "scanning/viewer/viewer_frame.h"

#include "scanning/viewer/viewer_observer.h"

#include "core/settings/settings.h"
#include "scanning/external/external_documents_panel.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "scanning/settings/scanner_settings.h"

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
#include <QElapsedTimer>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVariantAnimation>

namespace zeter::scanning {

namespace {
// Sizes are in pixels, times in milliseconds. The toolbar width also centres its buttons:
// ToolbarRefresh places them at (74 - 36) / 2 = 19 from the left.
constexpr int kToolbarWidth = 74;
constexpr int kDocumentColumnWidth = 140;
constexpr int kAnimationMs = 200;
constexpr int kStepMs = 31;

// One monotonic timer, started on first use and shared by all frames. Only differences between two
// readings mean anything.
QElapsedTimer& clock() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer;
}
}  // namespace

void TfrmSkenOgled2::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_panels();
}

// The panel shows only when both switches are on; otherwise its external mode is switched off
// before it is hidden. The layout has to run afterwards, because layout_panels gives the panel its
// geometry only while it counts as shown.
void TfrmSkenOgled2::RefreshExternalPanel() {
    wbExtDocPnl->IsExternalOnDemand = IsExternalOnDemand;
    wbExtDocPnl->IsExternalWebBrowser = IsExternalWebBrowser;
    const bool shown = IsExternalDoc && IsMixMerkoExternal;
    if (!shown) wbExtDocPnl->ExternalDocIzklop();
    wbExtDocPnl->setVisible(shown);
    layout_panels();
}

// Places the panels by hand from the frame's size. With a width of 1000 and the document column
// shown, the column starts at 860, the toolbar at 786, and the pages take 0 to 786. isVisible is
// also false while an enclosing widget is hidden, so the bar and the column then count as 0.
void TfrmSkenOgled2::layout_panels() {
    Panel9->setGeometry(rect());
    const int w = width(), h = height();
    const int bar = rpRazvrscanje->isVisible() ? rpRazvrscanje->height() : 0;
    // Pages on the left, the toolbar beside them, the document column on the right: the
    // grid slides open leftwards over the pages.
    const int docs = PanDokumenti->isVisible() ? kDocumentColumnWidth : 0;
    Panel4->setGeometry(w - docs, 0, docs, h - bar);
    PanToolBar->setGeometry(w - docs - kToolbarWidth, 0, kToolbarWidth, h - bar);
    pages_area_->setGeometry(0, 0, std::max(0, w - docs - kToolbarWidth), h - bar);
    rpRazvrscanje->setGeometry(0, h - bar, w, bar);
    // isVisibleTo ignores whether the frame itself is on screen yet. The external panel takes
    // exactly the area of the pages and has to be raised to cover them.
    if (wbExtDocPnl && wbExtDocPnl->isVisibleTo(this)) {
        wbExtDocPnl->setGeometry(pages_area_->geometry());
        wbExtDocPnl->raise();
    }
    // Must follow the placement above, since it reads the geometry of Panel4 and Panel9. The ruler
    // is positioned once more after it because Panel4Resize returns early when neither the grid
    // nor the document column is visible.
    Panel4Resize();
    PositionRuler();
}

// What is left of Panel4 for the fixed column after the border, 2 pixels of frame and a visible
// scroll bar: 140 - 5 - 2 = 133 for the closed grid. Never less than 20, so the column stays
// usable in a very narrow panel.
int TfrmSkenOgled2::fixed_column_width(int border) const {
    int width = Panel4->width() - border - 2;
    if (gridDok->verticalScrollBar()->isVisible()) width -= gridDok->verticalScrollBar()->width();
    return std::max(20, width);
}

// Lays the grid out at once, without animation, for the state held in GridDokExpanded.
// animate_grid relies on this to learn the end geometry of an opening, and grid_step to finish a
// closing. The height stays at 40 or more even when the title and the move panel use up Panel4.
void TfrmSkenOgled2::Panel4Resize() {
    if (!pnlGrid->isVisible() && !PanDokumenti->isVisible()) return;
    const int title = pnlTitle->sizeHint().height();
    const int updown = PanDocUpDown->isVisible() ? PanDocUpDown->sizeHint().height() : 0;
    const int top = Panel4->y() + title;
    const int limit = std::max(40, Panel4->height() - title - updown - 2);
    if (GridDokExpanded) {
        int needed = gridDok->horizontalHeader()->length() + fixedView->columnWidth(0) + pnlGridBorderOpenWidth + 4;
        // Column 0 may be hidden in the fixed view and then has width 0, so the sum is made again
        // with the column that view really shows.
        for (int c = 0; c < dok_model_->columnCount(); ++c)
            if (!fixedView->isColumnHidden(c)) needed = gridDok->horizontalHeader()->length() + fixedView->columnWidth(c) +
                                                        pnlGridBorderOpenWidth + 4;
        // The right edge stays on that of Panel4 and the grid grows leftwards, at most to the
        // width of Panel9. With the right edge at 1000 and 600 needed, it starts at 400.
        const int width = std::min(needed, Panel9->width());
        const int right = Panel4->x() + Panel4->width();
        pnlGrid->setGeometry(right - width, top, width, limit);
        pnlGridBorder->setFixedWidth(pnlGridBorderOpenWidth);
        lblGridClose->show();
        gridDok->show();
        btnExpandGrid->hide();
    } else {
        pnlGrid->setGeometry(Panel4->x(), top, Panel4->width(), limit);
        pnlGridBorder->setFixedWidth(pnlGridBorderClosedWidth);
        lblGridClose->hide();
        gridDok->hide();
        for (int c = 0; c < dok_model_->columnCount(); ++c)
            if (!fixedView->isColumnHidden(c)) fixedView->setColumnWidth(c, fixed_column_width(pnlGridBorderClosedWidth));
        btnExpandGrid->setFixedHeight(std::max(16, pnlTitle->sizeHint().height()));
        btnExpandGrid->move(Panel4->x() + 1, Panel4->y());
        // Opening is offered only when the list has fields and there is more than the one column
        // already shown.
        btnExpandGrid->setVisible(kbmPreview.field_count() > 0 && dok_model_->columnCount() > 1);
        btnExpandGrid->raise();
    }
    pnlGrid->raise();
    PositionRuler();
}

// GridDokExpanded turns true when an opening starts but false only when a closing ends. A call
// during a closing is therefore ignored, while CollapseGridDok during an opening turns the
// movement round from where the grid stands.
void TfrmSkenOgled2::ExpandGridDok() {
    if (!pnlGrid->isVisible() || GridDokExpanded) return;
    animate_grid(true);
}

void TfrmSkenOgled2::CollapseGridDok() {
    if (!pnlGrid->isVisible() || !GridDokExpanded) return;
    animate_grid(false);
}

// Records the start and end geometry and lets the timed steps move the grid between them. The
// start must be read first, because Panel4Resize below already puts the grid at its end position.
void TfrmSkenOgled2::animate_grid(bool opening) {
    btnExpandGrid->hide();
    anim_start_left_ = pnlGrid->x();
    anim_start_width_ = pnlGrid->width();
    anim_start_height_ = pnlGrid->height();
    if (opening) {
        GridDokExpanded = true;
        Panel4Resize();  // the end geometry
        anim_end_left_ = pnlGrid->x();
        anim_end_width_ = pnlGrid->width();
        // Opening never makes the grid shorter than it was at the start.
        anim_end_height_ = std::max(anim_start_height_, pnlGrid->height());
    } else {
        anim_end_left_ = Panel4->x();
        anim_end_width_ = Panel4->width();
        anim_end_height_ = pnlGrid->height();
    }
    anim_opening_ = opening;
    // Back to the start geometry, since the opening branch has just laid out the end state.
    pnlGrid->setGeometry(anim_start_left_, pnlGrid->y(), anim_start_width_, anim_start_height_);
    pnlGrid->raise();
    if (opening) gridDok->show();
    // Created on the first use and then reused. It runs linearly from 0 to 200 in 200 ms, so its
    // value is the elapsed time that grid_step expects.
    if (!grid_animation_) {
        grid_animation_ = new QVariantAnimation(this);
        grid_animation_->setStartValue(0);
        grid_animation_->setEndValue(kAnimationMs);
        grid_animation_->setDuration(kAnimationMs);
        connect(grid_animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            // At most one step per 31 ms; the last one always.
            const qint64 now = clock().elapsed();
            if (v.toInt() >= kAnimationMs || now - last_step_ms_ < kStepMs) return;  // the last: finished
            last_step_ms_ = now;
            grid_step(v.toInt());
        });
        // The end step hangs on finished, not on a value, so the exact end geometry is applied
        // even when the steps before it were skipped.
        connect(grid_animation_, &QVariantAnimation::finished, this, [this] { grid_step(kAnimationMs); });
    }
    // Stopping a running animation before its end emits no finished, so an interrupted movement
    // neither runs its end step nor counts as done.
    grid_animation_->stop();
    // The limit of one step per 31 ms counts from here, which leaves about six steps between the
    // first and the last.
    last_step_ms_ = clock().elapsed();
    grid_step(0);
    grid_animation_->start();
}

// Below 200 ms it only interpolates position and size: a left edge going from 860 to 400 stands at
// 860 - 230 = 630 after 100 ms. At 200 it sets the exact end values and completes the state
// change.
void TfrmSkenOgled2::grid_step(int elapsed) {
    if (elapsed < kAnimationMs) {
        auto at = [elapsed](int a, int b) { return a + int(std::lround(double(b - a) * elapsed / kAnimationMs)); };
        pnlGrid->setGeometry(at(anim_start_left_, anim_end_left_), pnlGrid->y(), at(anim_start_width_, anim_end_width_),
                             at(anim_start_height_, anim_end_height_));
        return;
    }
    pnlGrid->setGeometry(anim_end_left_, pnlGrid->y(), anim_end_width_, anim_end_height_);
    if (anim_opening_) {
        pnlGridBorder->setFixedWidth(pnlGridBorderOpenWidth);
        lblGridClose->show();
        gridDok->viewport()->update();
    } else {
        // The flag must be cleared before Panel4Resize, which then takes its closed branch: it
        // hides the scrolling grid, narrows the border and brings back the expand button.
        GridDokExpanded = false;
        Panel4Resize();
        btnExpandGrid->raise();
    }
    emit_grid_animation_done();
}

void TfrmSkenOgled2::emit_grid_animation_done() { ++grid_animations_; }

// Switches the caption setting between #02 and #01. A missing setting reads as #02, so the first
// click stores #01. Any other value is the user's own format and is kept, with a message instead
// of a change.
void TfrmSkenOgled2::pnlTitleClick() {
    const QString section = QStringLiteral("Skeniranje");
    const QString now = read_setting(section, QStringLiteral("SKEN_GUMB_CAPTION"), QStringLiteral("#02"), false,
                                     RegistryRoot::Default, true)
                            .toString();
    QString next;
    if (now == QLatin1String("#02"))
        next = QStringLiteral("#01");
    else if (now == QLatin1String("#01"))
        next = QStringLiteral("#02");
    else {
        show_info(QStringLiteral("Nastavljeno imate svojo obliko napisa na gumbu,\r\nzato avtomatske menjave med "
                                 "datumom in ID-jem ne bom naredil."));
        return;
    }
    write_setting(section, QStringLiteral("SKEN_GUMB_CAPTION"), next, RegistryRoot::Default, true, true);
    // The setting in memory is kept equal to the stored one before the grid is built again with
    // the frame's current column options.
    scanner_settings().GumbCaption = next;
    InitGridDok(FStolpci, FMape, FBestFit, CollapseMape);
}

// ---- toolbar -----------------------------------------------------------------------------

void TfrmSkenOgled2::ToggleToolbarGroup(int bit) {
    // The stored mask is changed before the refresh, because ToolbarRefresh reads it again instead
    // of taking it as an argument.
    write_toolbar_mask(toggled_toolbar_mask(read_toolbar_mask(), bit));
    ToolbarRefresh();
}

// Stacks the buttons from the top, with y as the next free position. Each shown button takes 29
// pixels and a hidden one leaves no gap. Without the revisions panel and with all groups off, the
// four fit and zoom buttons stand at 5, 34, 63 and 92, actOstalo at 121, PanSize at 150 and
// PanStrani at 192.
void TfrmSkenOgled2::ToolbarRefresh() {
    const ToolbarGroups g = toolbar_groups(read_toolbar_mask(), PanDokumenti->isVisible());
    PanDocUpDown->setVisible(g.move_up_down);
    // This refresh can only hide the revisions panel; it never shows it again.
    if (PanRevizije->isVisibleTo(PanToolBar) && scanner_settings().SkenBrezKode) PanRevizije->hide();
    int y = 5;
    // Uses the current y but does not advance it: the caller adds 29 when the button is shown. The
    // name must be a key of buttons_, since the button is used without a null check.
    auto place = [&](const char* action_name, bool shown, int x = (kToolbarWidth - 36) / 2) {
        QToolButton* b = buttons_.value(QString::fromLatin1(action_name));
        b->setVisible(shown);
        if (shown) b->move(x, y);
        return b;
    };
    if (PanRevizije->isVisibleTo(PanToolBar)) y = PanRevizije->geometry().bottom() + 2;
    place("actFitPage", true);
    y += 29;
    place("actFitWidth", true);
    y += 29;
    place("actZoomIn", true);
    y += 29;
    place("actZoomOut", true);
    y += 29;
    action(QStringLiteral("actMailPrint"))->setChecked(g.print_mail);
    place("actPrint", g.print_mail);
    if (g.print_mail) y += 29;
    place("actSendMail", g.print_mail);
    if (g.print_mail) y += 29;
    action(QStringLiteral("actObracanje"))->setChecked(g.rotate_eslog);
    place("actRotatePage90", g.rotate_eslog);
    if (g.rotate_eslog) y += 29;
    place("actMrkERac", g.rotate_eslog);
    if (g.rotate_eslog) y += 29;
    action(QStringLiteral("actPomikDokUpDown"))->setChecked(g.move_up_down);
    // The button needs both the group switched on and its action visible; NastaviPnlRazvrscanje
    // hides that action in a view-only frame.
    const bool add_file = action(QStringLiteral("actIzberiDat"))->isVisible() && g.add_file;
    action(QStringLiteral("actDodajDat"))->setChecked(g.add_file);
    place("actIzberiDat", add_file);
    if (add_file) buttons_.value(QStringLiteral("actIzberiDat"))->setToolTip(QStringLiteral("Dodaj datoteko"));
    // This button belongs to the add-file group too, so switching that group off removes both.
    const bool scan = g.add_file && FPrikazBtnNerazvrscene && action(QStringLiteral("actNerazvrscene"))->isVisible();
    if (add_file) y += 29;
    place("actNerazvrscene", scan);
    if (scan) y += 29;
    place("actOstalo", true);
    y += 29;
    PanSize->setGeometry(0, y, kToolbarWidth, 34);
    y += 42;
    const bool edit = g.edit_pages;
    action(QStringLiteral("actUrediChk"))->setChecked(edit);
    place("actUrediStrani", edit);
    if (edit) y += 29;
    PanStrani->setGeometry(0, y, kToolbarWidth, 100);
    gbPriloge->setGeometry(0, 0, kToolbarWidth, 24);
    gbPDF->setGeometry(0, 26, kToolbarWidth, 24);
    PositionRuler();
}

bool TfrmSkenOgled2::toolbar_button_visible(const QString& action_name) const {
    QToolButton* b = buttons_.value(action_name);
    // isVisibleTo answers for the toolbar alone, so the result holds before the frame is on
    // screen. An unknown name gives false.
    return b && b->isVisibleTo(PanToolBar);
}

bool TfrmSkenOgled2::move_up_down_panel_visible() const { return PanDocUpDown->isVisibleTo(Panel4); }
bool TfrmSkenOgled2::revisions_panel_visible() const { return PanRevizije->isVisibleTo(PanToolBar); }

// Sorts the current tab into a kind, lets page_commands decide from it and from the page row, and
// applies the result to the actions. A tab that matches none of the four tests, or no tab at all,
// counts as Other.
void TfrmSkenOgled2::OmogociObdelave(bool visible) {
    QWidget* tab = cxPageStrani->currentWidget();
    PageTab kind = PageTab::Other;
    if (tab == pdf_view_) kind = PageTab::Pdf;
    else if (tab && tab->objectName() == QLatin1String("cxTabXML")) kind = PageTab::Web;
    else if (tab && tab->objectName() == QLatin1String("cxTabNoPreview")) kind = PageTab::NoPreview;
    else if (tab && tab->objectName() == QLatin1String("cxTabStran")) kind = PageTab::Image;
    const QString caption = tab ? cxPageStrani->tabText(cxPageStrani->indexOf(tab)) : QString();
    // The field is looked up before it is read, because a page table may come without an ACROBAT
    // column.
    const bool acrobat = memStrani.active() && memStrani.current_row() &&
                         memStrani.field_index(QStringLiteral("ACROBAT")) >= 0 &&
                         memStrani.field(QStringLiteral("ACROBAT")).as_integer() != 0;
    const bool empty = !memStrani.active() || memStrani.record_count() == 0;
    const PageCommands commands = page_commands(kind, visible, caption, acrobat, empty);
    for (const auto& [name, state] : commands.states) {
        enable(name, state.enabled);
        // Visibility changes only for the Other kind; on the four recognised kinds just the
        // enabled state is set.
        if (QAction* a = action(name); a && kind == PageTab::Other && !state.visible) a->setVisible(false);
        else if (a && kind == PageTab::Other) a->setVisible(true);
    }
    action(QStringLiteral("actVticnik"))->setText(commands.acrobat_caption);
}

// ---- classification bar --------------------------------------------------------------------

void TfrmSkenOgled2::NastaviPnlRazvrscanje(int kaj) {
    // The frame only gathers its state here; classification_bar decides colour, height, captions
    // and buttons, and the rest applies them.
    ClassificationBarInput in;
    in.kaj = kaj;
    // isHidden, unlike isVisible, does not depend on the frame being on screen, so the bar can be
    // set up before the first show.
    in.grid_visible = pnlGrid ? !pnlGrid->isHidden() : true;
    in.key_povezi = scKeyPovezi;
    in.key_izklopi = scKeyIzklopi;
    in.form_povezi_na_prev_dok = FFormPoveziNaPrevDok;
    in.povezi_naslednjega = FPoveziNaslednjega;
    const ClassificationBar bar = classification_bar(in);
    // The bar must be visible and have its new height before layout_panels runs at the end, which
    // otherwise reserves no space or the wrong space for it.
    rpRazvrscanje->show();
    QPalette p = rpRazvrscanje->palette();
    p.setColor(QPalette::Window, bar.colour);
    rpRazvrscanje->setPalette(p);
    rpRazvrscanje->setFixedHeight(bar.height);
    // When the bar does not offer adding files, the action keeps the visibility it had.
    if (bar.add_file_shown) action(QStringLiteral("actIzberiDat"))->setVisible(!view_only_);
    action(QStringLiteral("actIzberi"))->setText(bar.link_caption);
    action(QStringLiteral("actIzklopiRaz"))->setText(bar.off_caption);
    action(QStringLiteral("actIzklopiRaz"))->setShortcut(QKeySequence(bar.off_shortcut, QKeySequence::PortableText));
    for (const BarButton& b : bar.buttons) {
        // Each name the bar returns must exist both in actions_ and in bar_buttons_, as both are
        // used without a check. A button keeps 2 pixels above and below, so a bar of 30 gives it a
        // height of 26.
        QAction* a = action(b.action);
        a->setVisible(b.shown);
        enable(b.action, b.shown);
        QToolButton* button = bar_buttons_.value(b.action);
        button->setVisible(b.shown);
        button->setGeometry(b.left, 2, b.width, std::max(12, bar.height - 4));
    }
    layout_panels();
}

QColor TfrmSkenOgled2::bar_colour() const { return rpRazvrscanje->palette().color(QPalette::Window); }
int TfrmSkenOgled2::bar_height() const { return rpRazvrscanje->height(); }
bool TfrmSkenOgled2::bar_button_shown(const QString& n) const {
    return bar_buttons_.value(n) && bar_buttons_.value(n)->isVisibleTo(rpRazvrscanje);
}
// -1 stands for a name without a button, since 0 is a possible left edge.
int TfrmSkenOgled2::bar_button_left(const QString& n) const { return bar_buttons_.value(n) ? bar_buttons_.value(n)->x() : -1; }

// ---- ruler -------------------------------------------------------------------------------

int TfrmSkenOgled2::ruler_top_limit() const {
    // The lowest top at which the ruler stays whole and clear of the classification bar: with
    // Panel9 600 high, a ruler of 20 and a bar of 30 it is 550.
    int limit = Panel9->height() - pnlRuler->height();
    if (rpRazvrscanje->isVisible()) limit = std::min(limit, Panel9->height() - pnlRuler->height() - rpRazvrscanje->height());
    return std::max(0, limit);
}

// Moves the ruler and stores its place in page terms, RulerPage and RulerY. UpdateRulerTop does
// the reverse, so the ruler can return to the same spot of the page after the view has changed.
void TfrmSkenOgled2::move_ruler_to(int top) {
    top = std::clamp(top, 0, ruler_top_limit());
    // Applied after the clamp, so keeping clear of the notice bar wins over the lower limit.
    if (notice_->isVisible()) top = std::max(top, notice_->height());
    pnlRuler->move(pnlRuler->x(), top);
    if (!FOldRulerDraw) {
        pnlRulerLine->move(pnlRulerLine->x(), top);
        if (pnlRulerLine->isHidden()) ShowRulerLine();
    }
    QWidget* tab = cxPageStrani->currentWidget();
    if (tab == pdf_view_) {
        const QPoint in_view = pdf_view_->viewport()->mapFrom(Panel9, QPoint(pnlRuler->x(), top));
        // The page is looked up at the middle of the viewport, because the ruler stands at the
        // right edge, where there may be no page under it.
        const PdfPageView::Hit hit = pdf_view_->hit_test(QPoint(pdf_view_->viewport()->width() / 2, in_view.y()));
        RulerPage = hit.page;
        RulerY = int(std::lround(hit.point.y()));
        PositionRuler();
    } else if (tab == static_cast<QWidget*>(image_scroll_) && !shown_image_.isNull() && IEView->height() > 0) {
        const QPoint in_image = IEView->mapFrom(Panel9, QPoint(0, top));
        // RulerY is in pixels of the unscaled image. For an image 3000 high shown at 600, a ruler
        // 150 below its top gives 150 * 3000 / 600 = 750.
        RulerY = int(double(in_image.y()) * shown_image_.height() / IEView->height());
        RulerPage = 0;
        // With the old drawing there is no line widget to move, so the picture is rendered again
        // instead.
        if (FOldRulerDraw) apply_image_zoom();
    }
}

// Puts the ruler back on the page position it marks. On tabs other than the PDF and the image it
// is hidden and its position reset to the top.
void TfrmSkenOgled2::UpdateRulerTop() {
    QWidget* tab = cxPageStrani->currentWidget();
    int top = 0;
    if (tab == pdf_view_) {
        pnlRuler->setVisible(!FOldRulerDraw);
        // Without a marked page, or with the old drawing, the ruler stays where it is. ZoomPDF
        // skips one repositioning and is cleared here, so the next call works again.
        if (RulerPage < 0 || ZoomPDF || FOldRulerDraw) {
            ZoomPDF = false;
            return;
        }
        const QPoint p = pdf_view_->page_to_viewport(RulerPage, QPointF(0, RulerY));
        // A marked point scrolled out of view leaves the ruler at the nearest edge instead of
        // outside the panel.
        top = std::clamp(pdf_view_->viewport()->mapTo(Panel9, p).y(), 0, ruler_top_limit());
    } else if (tab == static_cast<QWidget*>(image_scroll_)) {
        if (!shown_image_.isNull() && IEView->height() > 0) {
            // The reverse of the scaling in move_ruler_to: 750 in an image 3000 high shown at 600
            // gives 150.
            const int y = int(double(RulerY) * IEView->height() / shown_image_.height());
            top = std::clamp(IEView->mapTo(Panel9, QPoint(0, y)).y(), 0, ruler_top_limit());
        }
    } else {
        pnlRuler->hide();
        pnlRulerLine->hide();
        pnlRuler->move(pnlRuler->x(), 0);
        pnlRulerLine->move(pnlRulerLine->x(), 0);
        RulerY = 0;
        return;
    }
    if (notice_->isVisible()) top = std::max(top, notice_->height());
    pnlRuler->move(pnlRuler->x(), top);
    pnlRulerLine->move(pnlRulerLine->x(), top);
    PositionRuler();
    pnlRuler->show();
    pnlRuler->raise();
}

// Sets only the ruler's horizontal place, at the right edge of the pages and left of a visible PDF
// scroll bar; its height on the page is kept. Callers that move it vertically do so first, because
// the line is drawn from the ruler's current y.
void TfrmSkenOgled2::PositionRuler() {
    if (!pnlRuler) return;
    int right = pages_area_->geometry().right();
    if (cxPageStrani->currentWidget() == pdf_view_ && pdf_view_->verticalScrollBar()->isVisible())
        right -= pdf_view_->verticalScrollBar()->width();
    pnlRuler->move(right - pnlRuler->width(), pnlRuler->y());
    if (!FOldRulerDraw) {
        const int left = pages_area_->geometry().left();
        // The line is 3 pixels high and centred on the ruler: for a ruler at 100 with height 20 it
        // starts at 109.
        pnlRulerLine->setGeometry(left, pnlRuler->y() + pnlRuler->height() / 2 - 1, std::max(0, pnlRuler->x() - left), 3);
    }
}

bool TfrmSkenOgled2::ShowRulerLine() {
    if (pnlRulerLine->isVisible()) return true;
    pnlRulerLine->show();
    // The line goes up first and the ruler after it, so the handle stays on top and can still be
    // grabbed. The result is true in either case.
    pnlRulerLine->raise();
    pnlRuler->raise();
    return true;
}

// Handles the mouse for the watched parts; returning true keeps the event from the widget. Events
// that match none of the earlier branches reach the comparisons with image_scroll_, gridDok and
// fixedView, so these must exist once a filter is installed.
bool TfrmSkenOgled2::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pnlRuler) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                ruler_move_ = true;
                // Where inside the ruler it was grabbed. Subtracting it on each move keeps the
                // ruler from jumping: grabbed 8 pixels below its top, with the pointer at 308, its
                // top goes to 300.
                ruler_grab_y_ = int(m->position().y());
                pnlRuler->setToolTip({});
                // The opened grid lies over the pages the ruler is about to be dragged across.
                CollapseGridDok();
            }
            return true;
        }
        if (event->type() == QEvent::MouseMove && ruler_move_) {
            auto* m = static_cast<QMouseEvent*>(event);
            // The global position is used because the ruler itself moves under the pointer, which
            // shifts its local coordinates.
            move_ruler_to(Panel9->mapFromGlobal(m->globalPosition().toPoint()).y() - ruler_grab_y_);
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* m = static_cast<QMouseEvent*>(event);
            ruler_move_ = false;
            pnlRuler->setToolTip(QStringLiteral("S premikom gor/dol si lahko nastavite ravnilo"));
            // A right click takes the line away. With the old drawing, RulerPage -1 unmarks the
            // page and the picture is rendered again; otherwise the line is hidden until the next
            // drag shows it.
            if (m->button() == Qt::RightButton) {
                if (FOldRulerDraw) {
                    RulerPage = -1;
                    apply_image_zoom();
                } else {
                    pnlRulerLine->hide();
                }
            }
            return true;
        }
    } else if (watched == pnlTitle && event->type() == QEvent::MouseButtonRelease) {
        pnlTitleClick();
        return true;
    } else if (watched == lblGridClose && event->type() == QEvent::MouseButtonRelease) {
        CollapseGridDok();
        return true;
    } else if (watched == PanSize && event->type() == QEvent::MouseButtonDblClick) {
        PanSizeDblClick();
        return true;
    } else if (watched == image_scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        // Only the wheel with Ctrl zooms and is consumed; without it the event goes on to the
        // scroll area.
        if (w->modifiers() & Qt::ControlModifier) {
            ZoomStep(w->angleDelta().y() > 0 ? 10 : -10);
            IEView->setToolTip({});
            return true;
        }
    } else if ((watched == gridDok->viewport() || watched == fixedView->viewport()) &&
               event->type() == QEvent::MouseButtonDblClick && !GridDokExpanded) {
        // Not consumed, so the view still gets its double click after the opening has started.
        ExpandGridDok();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace zeter::scanning
