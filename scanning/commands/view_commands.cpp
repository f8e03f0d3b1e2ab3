/*
 * Switches the viewer between the original, its OCR text and the e-invoice preview, and between
 * revisions of a document. The text and e-invoice commands are toggles: the first press notes the
 * active tab in old_active_tab and the second returns to it, with one memory shared by both. The
 * preview widget, the revision menu and the tab memory are made on first use and then found again
 * among the frame's children. wire_view_commands connects all of this, along with the page buttons
 * and their right clicks.
 */
#include "scanning/commands/view_commands.h"

#include "core/ui/messages.h"
#include "scanning/commands/document_pdf.h"
#include "scanning/einvoice_view/invoice_preview.h"
#include "scanning/einvoice_view/invoice_visualisation.h"
#include "scanning/viewer/document_pages.h"
#include "scanning/viewer/viewer_frame.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace zeter::scanning {

namespace {

const QString kTextTab = QStringLiteral("cxTabTekst");

// Holds one frame's remembered tab. As a child of the frame it is deleted with it, and it is found
// again by the object name set here; a different name in old_active_tab would make a new, empty
// memory at every call.
class TabMemory : public QObject {
public:
    explicit TabMemory(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("viewerTabMemory")); }
    QString tab;
};

void return_to_old_tab(TfrmSkenOgled2& frame) {
    // Empty until a toggle has stored a tab; then the viewer stays where it is.
    const QString old = old_active_tab(frame);
    if (!old.isEmpty()) frame.activate_tab(old);
}

// The e-invoice preview inside its tab, made on first use.
TInvoicePreview* invoice_preview(TfrmSkenOgled2& frame) {
    // A preview made earlier is reused, together with its widgets. Null comes back only when the
    // frame has no e-invoice tab to hold one.
    if (auto* p = frame.findChild<TInvoicePreview*>()) return p;
    QWidget* tab = nullptr;
    for (QWidget* w : frame.findChildren<QWidget*>(kEInvoiceTab))
        if (!qobject_cast<TInvoicePreview*>(w)) tab = w;
    if (!tab) return nullptr;
    auto* layout = tab->layout() ? tab->layout() : new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* preview = new TInvoicePreview(tab);
    preview->setObjectName(QStringLiteral("InvoicePreview"));
    layout->addWidget(preview);
    return preview;
}

// The group is recognised by its visible title, so changing that caption in the preview also ends
// the width handling in actMrkERacExecute. Null when no group has it.
QGroupBox* recipient_group(TInvoicePreview& preview) {
    for (QGroupBox* g : preview.findChildren<QGroupBox*>())
        if (g->title() == QLatin1String("Prejemnik")) return g;
    return nullptr;
}

// Right clicks on the page buttons: the last and the first page.
class PageButtonRightClick : public QObject {
public:
    PageButtonRightClick(QAction* action, QObject* parent) : QObject(parent), action_(action) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The right press is consumed even when the action is disabled, so the button itself never
        // sees it. Other events pass on, and the left click keeps the button's own action.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            if (action_->isEnabled()) action_->trigger();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAction* action_;
};

class RevisionLabelClick : public QObject {
public:
    RevisionLabelClick(TfrmSkenOgled2& frame, QObject* parent) : QObject(parent), frame_(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Without revisions the label behaves as usual. Otherwise a press of any mouse button
        // opens the menu.
        if (event->type() != QEvent::MouseButtonPress || frame_.revision_items.isEmpty())
            return QObject::eventFilter(watched, event);
        auto* label = static_cast<QWidget*>(watched);
        QMenu* menu = frame_.findChild<QMenu*>(QStringLiteral("PopupMenuRev"));
        if (!menu) {
            menu = new QMenu(&frame_);
            menu->setObjectName(QStringLiteral("PopupMenuRev"));
        }
        // The menu is kept but refilled at each press, because revision_items may have changed
        // since. Clearing it deletes its old actions and their connections with them.
        menu->clear();
        TfrmSkenOgled2* f = &frame_;
        for (const QString& caption : frame_.revision_items)
            QObject::connect(menu->addAction(caption), &QAction::triggered, menu,
                             [f, caption] { bcx_RevClick(*f, caption); });
        // popup returns at once and the choice arrives later, which is why the handlers hold their
        // own copy of the caption. The point is the label's lower left corner.
        menu->popup(label->mapToGlobal(QPoint(0, label->height())));
        return true;
    }

private:
    TfrmSkenOgled2& frame_;
};

}  // namespace

// The reference points into an object owned by the frame, so it can be read and assigned to, but
// must not be kept beyond the frame's life.
QString& old_active_tab(TfrmSkenOgled2& frame) {
    auto* memory = frame.findChild<TabMemory*>(QStringLiteral("viewerTabMemory"), Qt::FindDirectChildrenOnly);
    if (!memory) memory = new TabMemory(&frame);
    return memory->tab;
}

void actShowOCRExecute(TfrmSkenOgled2& frame) {
    QAction* a = frame.action(QStringLiteral("actShowOCR"));
    if (frame.active_tab_name() == kTextTab) {
        return_to_old_tab(frame);
        a->setToolTip(QStringLiteral("Prikaži OCR tekst oz. vizualizirane podatke eSlog"));
        return;
    }
    // Noted before the switch; afterwards the active tab would be the text tab itself and the way
    // back would be lost. The tooltip names what the next press does.
    old_active_tab(frame) = frame.active_tab_name();
    a->setToolTip(QStringLiteral("Prikaži izvirnik"));
    frame.activate_tab(kTextTab);
}

void actShowTextInTifExecute(TfrmSkenOgled2& frame) {
    if (frame.active_tab_name() == QLatin1String("cxTabStran")) frame.action(QStringLiteral("actFitPage"))->trigger();
    // The frame is given no searched word in this system.
    show_info(QStringLiteral("Iskana OCR beseda ni vpisana!"));
}

void actMrkERacExecute(TfrmSkenOgled2& frame) {
    if (frame.active_tab_name() == kEInvoiceTab) {
        return_to_old_tab(frame);
        return;
    }
    TInvoicePreview* preview = invoice_preview(frame);
    if (!preview) return;
    const memdata::MemDataset& pages = frame.memStrani;
    QString why = QStringLiteral("Ni prikazanega dokumenta.");
    bool filled = false;
    if (pages.active() && pages.current_row()) {
        std::vector<InvoicePage> list;
        // All the document's pages are offered, not just the shown one, so the search can look
        // beyond the current row, whose position goes along.
        for (int i = 0; i < int(pages.rows().size()); ++i) {
            const ShellPage p = shell_page_of_row(pages, i);
            list.push_back({p.file_name, p.content});
        }
        const auto xml = find_e_invoice(list, pages.position(), true, &why);
        filled = xml && preview->FillInvoicePreview(*xml);
        if (xml && !filled) why = QStringLiteral("E-računa dokumenta ni mogoče prebrati.");
    }
    // Otherwise the preview would keep the invoice of a document opened earlier.
    if (!filled) preview->clear_preview();
    // The frame's lines table (the lines' export reads it) follows the preview, empty too.
    frame.mtbPos.close();
    // The old field definitions are dropped as well, so the copy starts from an empty table.
    frame.mtbPos.clear_field_defs();
    frame.mtbPos.copy_from(preview->mtbPos);
    if (!filled) {
        show_info(why);
        return;
    }
    // Reached only with a filled preview: after a failure neither the remembered tab nor the
    // active one has changed.
    old_active_tab(frame) = frame.active_tab_name();
    QGroupBox* recipient = recipient_group(*preview);
    if (recipient) {
        // Lifts the fixed width an earlier run may have set, so that the layout can find the
        // group's natural width again.
        recipient->setMinimumWidth(0);
        recipient->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    frame.activate_tab(kEInvoiceTab);
    if (recipient) {
        // Layouts normally settle later in the event loop. Activating them from the group up to
        // the frame makes the width read below the current one; a narrower group is then fixed at
        // the minimum.
        for (QWidget* w = recipient; w && w != &frame; w = w->parentWidget())
            if (w->layout()) w->layout()->activate();
        if (recipient->width() < kRecipientMinWidth) recipient->setFixedWidth(kRecipientMinWidth);
    }
}

// Reads the number from the first two characters after removing the "&" marks: "&12 x" gives 12,
// "3 x" gives 3, and text that is no number gives 0.
int revision_of_caption(const QString& caption) {
    QString c = caption;
    c.remove(u'&');
    return c.left(2).trimmed().toInt();
}

void bcx_RevClick(TfrmSkenOgled2& frame, const QString& caption) {
    const int revision = revision_of_caption(caption);
    PageRequest request;
    request.barcode = frame.FCrtnaKoda;
    request.revision = revision;
    QString error;
    // When loading fails the shown page and the revision label stay as they were; the label
    // changes only after the new pages are displayed.
    if (!load_document_pages(frame.memStrani, request, nullptr, &error)) {
        show_error(error);
        return;
    }
    frame.Repaginacija();
    frame.CurrentPageID = 0;
    frame.display_current_page(false);
    if (auto* label = frame.findChild<QLabel*>(QStringLiteral("LRev")))
        label->setText(QStringLiteral("R") + QString::number(revision));
}

void wire_view_commands(TfrmSkenOgled2& frame) {
    TfrmSkenOgled2* f = &frame;
    frame.wire_action(QStringLiteral("actShowOCR"), [f] { actShowOCRExecute(*f); });
    frame.wire_action(QStringLiteral("actShowTextInTif"), [f] { actShowTextInTifExecute(*f); });
    frame.wire_action(QStringLiteral("actMrkERac"), [f] { actMrkERacExecute(*f); });
    if (auto* label = frame.findChild<QLabel*>(QStringLiteral("LRev")))
        label->installEventFilter(new RevisionLabelClick(frame, label));
    // The page buttons in the attachment counter's box.
    if (auto* box = frame.findChild<QGroupBox*>(QStringLiteral("gbPriloge"))) {
        const struct {
            const char* name;
            const char* action;
            const char* right;
            const char* glyph;
            int x;
        } buttons[] = {{"btnPrejsnjaStran", "actPrejsnjaStran", "actPrvaStran", "<", 0},
                       {"btnNaslednjaStran", "actNaslednjaStran", "actZadnjaStran", ">", 1}};
        for (const auto& b : buttons) {
            auto* button = new QToolButton(box);
            button->setObjectName(QString::fromLatin1(b.name));
            button->setDefaultAction(frame.action(QString::fromLatin1(b.action)));
            button->setToolButtonStyle(Qt::ToolButtonTextOnly);
            // Set after the default action, which puts its own text on the button.
            button->setText(QString::fromLatin1(b.glyph));
            // In a box 200 wide the buttons start at 166 and 183, one pixel apart. The width is
            // read once, here, so a later resize does not move them.
            button->setGeometry(box->width() - 34 + 17 * b.x, 6, 16, 16);
            button->installEventFilter(new PageButtonRightClick(frame.action(QString::fromLatin1(b.right)), button));
        }
    }
}

}  // namespace zeter::scanning
