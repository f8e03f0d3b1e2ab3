/*
 * Runs the entry dialog of one code-list record, with a field panel above a row of buttons. On
 * show it decides what can be typed and which field gets the focus. Confirming by button, F9 or
 * Ctrl with a paging key goes through potrdi_in_zapri, which accepts the dialog, while cancelling
 * rejects it. A paging key first leaves a letter in akcija_po_forma_vnos, so the wish to move on
 * is already there when the dialog closes. Two free helpers join a list into one text and bind a
 * form's data controls to a dataset.
 */
#include "codelists/vp_n_sifrant_vnos.h"

#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/text/sql_literals.h"
#include "forms/combos/vcombo_box.h"
#include "forms/controls/stevilka_edit.h"
#include "forms/controls/vdb_check_box.h"
#include "forms/controls/vdb_edit.h"
#include "forms/lookup/vsif_edit.h"
#include "forms/richtext/vdb_rich_edit.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The first control the Tab key reaches among the record's fields (the panel above the
// buttons), after `after` when given.
QWidget* first_tab_control(QWidget* form, QWidget* panel, QWidget* after = nullptr) {
    // The focus chain is a ring, so coming back to the form means that nothing is left; the guard
    // ends the walk if the chain never returns there. Hidden controls are skipped, so nothing is
    // found before the form is shown, nor on tab pages that are not current.
    QWidget* w = (after ? after : form)->nextInFocusChain();
    for (int guard = 0; w && w != form && guard < 10000; ++guard, w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible() && panel->isAncestorOf(w))
            return w;
    return nullptr;
}

// The tab bar takes the focus on its own, so it is traced back to the tab widget that is its
// parent. Fields on a page give null.
QTabWidget* page_control_of(QWidget* w) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
    if (qobject_cast<QTabBar*>(w)) return qobject_cast<QTabWidget*>(w->parentWidget());
    return nullptr;
}

}  // namespace

Tvf_n_sifrant_vnos::Tvf_n_sifrant_vnos(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("vf_n_sifrant_vnos"));
    setWindowTitle(QStringLiteral("vf_n_sifrant_vnos"));

    ResizePanel1 = new QWidget(this);
    ResizePanel1->setObjectName(QStringLiteral("ResizePanel1"));
    ResizePanelBtn = new QWidget(this);
    ResizePanelBtn->setObjectName(QStringLiteral("ResizePanelBtn"));
    actPotrdi = bar().add_action(QStringLiteral("actPotrdi"), QStringLiteral("F9 Potrdi"), QStringLiteral("Vnosi"));
    actPrekini =
        bar().add_action(QStringLiteral("actPrekini"), QStringLiteral("Esc Prekini"), QStringLiteral("Vnosi"));
    // The buttons copy the action texts once, here, so a later change of an action's text does not
    // reach them.
    prekini = new QPushButton(actPrekini->text(), ResizePanelBtn);
    prekini->setObjectName(QStringLiteral("prekini"));
    potrdi = new QPushButton(actPotrdi->text(), ResizePanelBtn);
    potrdi->setObjectName(QStringLiteral("potrdi"));
    auto* buttons = new QHBoxLayout(ResizePanelBtn);
    buttons->addWidget(prekini);
    buttons->addStretch();
    buttons->addWidget(potrdi);
    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives spare height to the field panel; the button rows keep theirs.
    layout->addWidget(ResizePanel1, 1);
    layout->addWidget(ResizePanelBtn);
    layout->addWidget(pnlButtons);

    connect(actPotrdi, &QAction::triggered, this, &Tvf_n_sifrant_vnos::actPotrdiExecute);
    connect(actPrekini, &QAction::triggered, this, &Tvf_n_sifrant_vnos::actPrekiniExecute);
    connect(potrdi, &QPushButton::clicked, this, &Tvf_n_sifrant_vnos::actPotrdiExecute);
    connect(prekini, &QPushButton::clicked, this, &Tvf_n_sifrant_vnos::actPrekiniExecute);
    vc_key->bind(vk::Escape, this, &Tvf_n_sifrant_vnos::vc_keyEscape);
    vc_key->bind(vk::F9, this, &Tvf_n_sifrant_vnos::vc_keyF9);
    vc_key->bind(vk::PgUp, this, &Tvf_n_sifrant_vnos::vc_keyPgUp);
    vc_key->bind(vk::PgDn, this, &Tvf_n_sifrant_vnos::vc_keyPgDn);
    vc_key->bind(vk::Home, this, &Tvf_n_sifrant_vnos::vc_keyHome);
    vc_key->bind(vk::End, this, &Tvf_n_sifrant_vnos::vc_keyEnd);
}

Tvf_n_sifrant_vnos::~Tvf_n_sifrant_vnos() = default;

void Tvf_n_sifrant_vnos::FormShow() {
    Tvf_n_prazna::FormShow();
    // The enabled state of potrdi doubles as the read-only mark, so it must be set before the form
    // is shown.
    if (!potrdi->isEnabled()) {
        // Read-only: nothing of the record can be typed.
        const auto widgets = findChildren<QWidget*>();
        for (QWidget* w : widgets)
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) ||
                qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<TVDBRichEdit*>(w))
                w->setEnabled(false);
    } else if (!nov_vnos) {
        QWidget* first = first_tab_control(this, ResizePanel1);
        if (QTabWidget* tabs = first ? page_control_of(first) : nullptr) {
            // The first page must be current before the search goes on, because fields of the
            // other pages are not visible and would be passed over.
            tabs->setCurrentIndex(0);
            // Past the page control (its tab bar too) to the first field of its page.
            while (first && page_control_of(first)) first = first_tab_control(this, ResizePanel1, first);
        }
        if (first) {
            // This relies on the key being first in the tab order. Once disabled it is skipped by
            // the search at the end of this method, so the focus lands on the second field.
            first->setFocus();
            // The key of an existing record stays as it is.
            if (qobject_cast<TVDBEdit*>(first) || qobject_cast<TStevilka*>(first)) first->setEnabled(false);
        }
    }
    const Trec_sifrant* d = table_name.isEmpty() ? nullptr : find_code_list(strip_schema(table_name));
    if (d && d->tip_sifre == u'I') {
        const auto edits = findChildren<TVDBEdit*>();
        for (TVDBEdit* e : edits) {
            if (e->DataField().compare(d->ime_sifra, Qt::CaseInsensitive) != 0) continue;
            // Nine digits always fit a 32-bit int (999999999 is below 2147483647), ten may not. A
            // limit of 5 stays, one of 20 becomes 9.
            if (e->maxLength() < 1 || e->maxLength() > 9) e->setMaxLength(9);
            break;
        }
    }
    QWidget* first = first_tab_control(this, ResizePanel1);
    while (first && page_control_of(first) && isVisible()) first = first_tab_control(this, ResizePanel1, first);
    if (first) first->setFocus();
}

void Tvf_n_sifrant_vnos::potrdi_in_zapri() {
    // F9 and the paging keys get here without the button, so its disabled state has to be checked
    // again.
    if (!potrdi->isEnabled()) return;
    preverjam = true;
    // Moving the focus makes the field being typed in lose it, so its focus-out handling runs
    // before accept.
    potrdi->setFocus();
    accept();
    // A refused close leaves the dialog open; the request ends with it.
    preverjam = false;
}

void Tvf_n_sifrant_vnos::actPotrdiExecute() {
    // Drops a letter left by an earlier paging key whose close was refused; otherwise a plain
    // confirm would carry it along.
    akcija_po_forma_vnos = QChar();
    potrdi_in_zapri();
}

void Tvf_n_sifrant_vnos::actPrekiniExecute() { reject(); }

void Tvf_n_sifrant_vnos::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actPotrdiExecute();
}

void Tvf_n_sifrant_vnos::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // Goes through the button, so Escape does nothing while prekini is disabled.
    prekini->click();
}

// Acts only when Ctrl is the sole modifier; otherwise the key keeps its value and the dialog stays
// open. Ctrl+PgDn, for example, sets key to 0, stores 'd' and confirms.
void Tvf_n_sifrant_vnos::navigate(QChar letter, quint16& key, Qt::KeyboardModifiers shift) {
    akcija_po_forma_vnos = QChar();
    if (shift_state(shift) != Qt::ControlModifier) return;
    key = 0;
    akcija_po_forma_vnos = letter;
    potrdi_in_zapri();
}

void Tvf_n_sifrant_vnos::vc_keyPgUp(QObject*, quint16& key, Qt::KeyboardModifiers shift) { navigate(u'u', key, shift); }
void Tvf_n_sifrant_vnos::vc_keyPgDn(QObject*, quint16& key, Qt::KeyboardModifiers shift) { navigate(u'd', key, shift); }
void Tvf_n_sifrant_vnos::vc_keyHome(QObject*, quint16& key, Qt::KeyboardModifiers shift) { navigate(u'h', key, shift); }
void Tvf_n_sifrant_vnos::vc_keyEnd(QObject*, quint16& key, Qt::KeyboardModifiers shift) { navigate(u'e', key, shift); }

// Builds the text in result, replacing what it held, so an empty list gives an empty text. Empty
// entries keep their place: A, an empty one and B with ";" unquoted give "A;;B".
void join_list_quoted(const QStringList& list, const QString& separator, bool quote, QString& result) {
    result.clear();
    const QString sep = separator.isEmpty() ? QStringLiteral(",") : separator;
    for (int i = 0; i < list.size(); ++i) {
        if (i > 0) result += sep;
        result += quote ? quote_sql_text(list[i]) : list[i];
    }
}

// The search goes through all levels below the form, so fields on tab pages are bound too.
void set_form_data_source(db::Dataset* dataset, QWidget* form) {
    for (TVDBEdit* e : form->findChildren<TVDBEdit*>()) e->setDataSource(dataset);
    for (TVSifEdit* e : form->findChildren<TVSifEdit*>()) e->setDataSource(dataset);
    for (TStevilka* e : form->findChildren<TStevilka*>()) e->setDataSource(dataset);
    for (TVDBComboBox* e : form->findChildren<TVDBComboBox*>()) e->setDataSource(dataset);
    for (TVDBCheckBox* e : form->findChildren<TVDBCheckBox*>()) e->setDataSource(dataset);
    for (TVDBRichEdit* e : form->findChildren<TVDBRichEdit*>()) e->setDataSource(dataset);
    // A TVComboBox can also work without data, so only those that already have a source are
    // switched to the new dataset.
    for (TVComboBox* e : form->findChildren<TVComboBox*>())
        if (e->has_data_source()) e->setDataSource(dataset);
}

}  // namespace zeter
