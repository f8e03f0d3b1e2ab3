/*
 * Shows the pages of one stored document as a column of thumbnails beside a large view and lets
 * the user move or delete them. The list only reports a drop as a signal and leaves its items
 * alone. The form changes the order or deletes through doc_, then rebuilds the list from doc_, so
 * the list follows the document and not the reverse. IdDok has to be set before the form is shown,
 * because the first show loads the document with it.
 */
#include "scanning/editor/vp_skeniranje_edit_pages.h"

#include "core/ui/messages.h"
#include "forms/base/modal_wait.h"
#include "forms/interfaces/param_dialog.h"

#include <QAction>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace zeter::scanning {

PageThumbList::PageThumbList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("imThumbs"));
    setViewMode(QListView::IconMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setMovement(QListView::Snap);
    setResizeMode(QListView::Adjust);
    // insert_position_at uses half of this height as its offset, so the size also decides where a
    // drop lands.
    setIconSize(QSize(200, 250));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    // Qt's own indicator is off because paintEvent draws the marker from fDragInsertPos.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
}

// The probe lies half an icon below the pointer, so the pointer's place within a thumbnail picks
// the side. With the 250 high icon the offset is 125: a pointer near the top of thumbnail 2 still
// probes thumbnail 2 and gives 2, one in its lower part probes thumbnail 3 and gives 3. The x is
// taken from the middle of the viewport, so sideways movement does not matter.
int PageThumbList::insert_position_at(const QPoint& point) const {
    if (count() == 0) return 0;
    const QPoint probe(point.x(), point.y() + iconSize().height() / 2);
    const QModelIndex index = indexAt(QPoint(viewport()->width() / 2, probe.y()));
    if (index.isValid()) return index.row();
    const QRect last = visualItemRect(item(count() - 1));
    // The probe hit no thumbnail: from the top of the last one downwards that means the end,
    // count(), otherwise the start.
    return probe.y() >= last.top() ? count() : 0;
}

// The base call returns only when the drag has ended, by drop or cancel. Resetting the position
// afterwards and repainting removes the marker also when no drop event came.
void PageThumbList::startDrag(Qt::DropActions actions) {
    fDragInsertPos = -1;
    QListWidget::startDrag(actions);
    fDragInsertPos = -1;
    viewport()->update();
}

void PageThumbList::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() != this) {
        fDragInsertPos = -1;
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void PageThumbList::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() != this) {
        fDragInsertPos = -1;
        event->ignore();
        return;
    }
    // The same function computes the marker here and the target in dropEvent, so the page lands
    // where the line was shown.
    fDragInsertPos = insert_position_at(event->position().toPoint());
    event->setDropAction(Qt::MoveAction);
    event->accept();
    viewport()->update();
}

void PageThumbList::dragLeaveEvent(QDragLeaveEvent* event) {
    fDragInsertPos = -1;
    viewport()->update();
    QListWidget::dragLeaveEvent(event);
}

// The dragged page is taken to be the current row, which holds because the list allows a single
// selection and pressing a thumbnail makes it current.
void PageThumbList::dropEvent(QDropEvent* event) {
    if (event->source() != this || currentRow() < 0) {
        event->ignore();
        return;
    }
    const int to = insert_position_at(event->position().toPoint());
    const int from = currentRow();
    // The move is ours: the view must not remove the dragged item itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    fDragInsertPos = -1;
    viewport()->update();
    // The receiver rebuilds the list within this call, so the indexes are computed and the marker
    // is cleared beforehand.
    emit page_dropped(from, to);
}

// The line is drawn over the finished thumbnails. Position i is marked at the top of thumbnail i;
// position count() has no thumbnail of its own, so it is marked at the bottom of the last one.
void PageThumbList::paintEvent(QPaintEvent* event) {
    QListWidget::paintEvent(event);
    if (fDragInsertPos < 0 || count() == 0) return;
    QPainter painter(viewport());
    QPen pen(Qt::red, 2, Qt::DotLine);
    painter.setPen(pen);
    const bool after_last = fDragInsertPos >= count();
    const QRect r = visualItemRect(item(after_last ? count() - 1 : fDragInsertPos));
    const int y = after_last ? r.bottom() - 2 : r.top() + 1;
    painter.drawLine(r.left() + 10, y, r.right() - 10, y);
}

Tvf_skeniranje_edit_pages::Tvf_skeniranje_edit_pages(QWidget* parent) : Tvf_prazna_cel(parent) {
    setObjectName(QStringLiteral("vf_skeniranje_edit_pages"));
    setWindowTitle(QStringLiteral("Urejanje strani"));
    ask_pdf_password = [](bool wrong) { return scanning::ask_pdf_password(wrong); };

    actBrisiStran = new QAction(QStringLiteral("Briši stran"), this);
    actBrisiStran->setObjectName(QStringLiteral("actBrisiStran"));
    actIzhod = new QAction(QStringLiteral("Esc Zapri"), this);
    actIzhod->setObjectName(QStringLiteral("actIzhod"));
    actIzhod->setShortcut(QKeySequence(Qt::Key_Escape));
    // A shortcut works only for an action that belongs to a widget, and the push button does not
    // take the action over, so the form itself gets it for Esc.
    addAction(actIzhod);
    connect(actBrisiStran, &QAction::triggered, this, [this] { actBrisiStranExecute(); });
    connect(actIzhod, &QAction::triggered, this, [this] { close(); });

    imThumbs = new PageThumbList;
    page_view_ = new QLabel;
    page_view_->setObjectName(QStringLiteral("frmSkenOgled1"));
    page_view_->setAlignment(Qt::AlignCenter);
    page_view_->setMinimumSize(300, 300);

    auto* left = new QWidget;
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout;
    auto* delete_button = new QPushButton(actBrisiStran->text());
    delete_button->setObjectName(QStringLiteral("btnBrisiStran"));
    auto* close_button = new QPushButton(actIzhod->text());
    close_button->setObjectName(QStringLiteral("btnIzhod"));
    connect(delete_button, &QPushButton::clicked, actBrisiStran, &QAction::trigger);
    connect(close_button, &QPushButton::clicked, actIzhod, &QAction::trigger);
    // A QPushButton does not follow the action it triggers, so the enabled state is copied on each
    // change. This connection has to exist before update_actions runs below, or the button would
    // start enabled with no pages loaded.
    connect(actBrisiStran, &QAction::changed, delete_button, [delete_button, this] { delete_button->setEnabled(actBrisiStran->isEnabled()); });
    buttons->addWidget(delete_button);
    buttons->addWidget(close_button);
    left_layout->addWidget(imThumbs, 1);
    left_layout->addLayout(buttons);

    cxSplitter1 = new QSplitter(Qt::Horizontal);
    cxSplitter1->addWidget(left);
    cxSplitter1->addWidget(page_view_);
    cxSplitter1->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->addWidget(cxSplitter1);

    connect(imThumbs, &QListWidget::currentRowChanged, this, [this](int row) { select_page(row); });
    connect(imThumbs, &PageThumbList::page_dropped, this, &Tvf_skeniranje_edit_pages::move_page);
    update_actions();
}

// Loads once. The flag is set before the load, so a later show neither reads the document again
// nor repeats a failed load. EditPdf as set by the caller is replaced by the mode the document
// reports.
void Tvf_skeniranje_edit_pages::FormShow() {
    Tvf_prazna_cel::FormShow();
    if (loaded_) return;
    loaded_ = true;
    QString error;
    if (!doc_.load(IdDok, ask_pdf_password, &error)) show_error(error);
    EditPdf = doc_.pdf_mode();
    fill_thumbs();
}

void Tvf_skeniranje_edit_pages::ShowModal() { show_modal_and_wait(*this, ModalShow::Maximized); }

// Rebuilds the thumbnails from doc_ and keeps the current row number, not the page that was on it;
// callers that want another row set it afterwards.
void Tvf_skeniranje_edit_pages::fill_thumbs() {
    const int keep = imThumbs->currentRow();
    // Without the block, clearing the list could call select_page for rows that are about to
    // vanish.
    QSignalBlocker block(imThumbs);
    imThumbs->clear();
    for (const EditorPage& p : doc_.pages()) {
        // The label is the 1-based position in the present order, so it changes when pages move;
        // the identifier in UserRole stays with the page.
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(p.image)), QString::number(imThumbs->count() + 1));
        item->setData(Qt::UserRole, p.identifier);
        imThumbs->addItem(item);
    }
    block.unblock();
    // With row 4 kept and 4 pages left the result is 3; at the first fill -1 becomes 0. The empty
    // case is split off because std::clamp needs its lower bound not above the upper one.
    const int row = doc_.pages().empty() ? -1 : std::clamp(keep, 0, int(doc_.pages().size()) - 1);
    imThumbs->setCurrentRow(row);
    // Called directly as well, since setCurrentRow sends no signal when the row does not change,
    // as with -1 in an empty list.
    select_page(row);
    update_actions();
}

// Any index outside the document, -1 included, empties the view. The picture is scaled to the size
// the label has at this moment.
void Tvf_skeniranje_edit_pages::select_page(int index) {
    if (index < 0 || index >= int(doc_.pages().size())) {
        page_view_->clear();
        return;
    }
    const QImage& image = doc_.pages()[std::size_t(index)].image;
    page_view_->setPixmap(QPixmap::fromImage(image).scaled(page_view_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imThumbs->scrollToItem(imThumbs->item(index));
}

void Tvf_skeniranje_edit_pages::update_actions() { actBrisiStran->setEnabled(doc_.pages().size() > 1); }

// to counts positions before the page is taken out, so a move downwards has to be lowered by one.
// In A B C D, from 0 to 3 removes A, inserts it at 2 and gives B C A D; from 3 to 1 needs no
// correction and gives A D B C. Dropping a page on its own place or just after it gives the same
// order, which still goes to store_order.
void Tvf_skeniranje_edit_pages::move_page(int from, int to) {
    const int n = int(doc_.pages().size());
    if (IdDok == 0 || from < 0 || from >= n || to < 0 || to > n) return;
    std::vector<qint64> order = doc_.identifiers();
    const qint64 moved = order[std::size_t(from)];
    order.erase(order.begin() + from);
    const int target = to > from ? to - 1 : to;
    order.insert(order.begin() + target, moved);
    QString error;
    if (!doc_.store_order(order, &error)) {
        show_error(error);
        fill_thumbs();
        return;
    }
    fill_thumbs();
    // After fill_thumbs, which would otherwise leave the old row number selected instead of the
    // moved page.
    imThumbs->setCurrentRow(target);
}

void Tvf_skeniranje_edit_pages::actBrisiStranExecute() {
    const int row = imThumbs->currentRow();
    // Checked here as well as in update_actions, because the method is public and can be called
    // without the action. The last remaining page cannot be deleted.
    if (IdDok <= 0 || doc_.pages().size() < 2 || row < 0) return;
    if (!ask_confirmation(QStringLiteral("Ali zares zbrišem trenutno prikazano stran %1?").arg(row + 1))) return;
    QString error;
    if (!doc_.delete_page(row, &error)) {
        show_error(error);
        fill_thumbs();
        return;
    }
    fill_thumbs();
    // Selects the page before the deleted one: row 2 deleted selects row 1, row 0 deleted stays at
    // 0.
    imThumbs->setCurrentRow(std::max(0, row - 1));
}

// The result comes from the flags of the document, read after the window has closed, not from how
// the user closed it.
bool edit_document_pages(int id_dok, bool pdf_mode) {
    Tvf_skeniranje_edit_pages form;
    form.IdDok = id_dok;
    form.EditPdf = pdf_mode;
    form.ShowModal();
    return form.PremikStrani() || form.BrisanjeStrani();
}


}  // namespace zeter::scanning
