/*
 * Shows a text in a read-and-search window and can send the report behind it to a printer or PDF
 * again. Buttons and keys lead to the same click methods, and caret moves reported by the viewer
 * come back through fShowStatus, which fills the status panels and also adjusts the search
 * options. The search state lives in the isci_ fields and opcije_iskanja, shared by the search
 * dialog, the next-match step and fShowStatus. Printing works on t, which must be filled before
 * the form is shown, because FormShow decides from t.stream whether printing is offered.
 */
#include "printing/preview/form_izpis_ekran_draft.h"

#include "printing/preview/text_file_preview.h"

#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/ui/messages.h"
#include "forms/base/modal_wait.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/keys/vc_key.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

namespace zeter {

Tform_izpis_ekran_draft::Tform_izpis_ekran_draft(QWidget* parent) : Tvf_prazna_cel(parent) {
    setObjectName(QStringLiteral("form_izpis_ekran_draft"));
    setWindowTitle(QStringLiteral("Pregled izpisa na zaslon"));
    VF = new TVFileViewer(ResizePanel1);
    VF->setObjectName(QStringLiteral("VF"));
    // The viewer reports each caret change through this callback, which is how the panels stay
    // current without polling.
    VF->FOnShowStatus = [this](QObject* sender, int line, int column) { fShowStatus(sender, line, column); };
    b_iskanje = new QPushButton(QStringLiteral("Alt-F3 Iskanje"), ResizePanel1);
    b_iskanje->setObjectName(QStringLiteral("b_iskanje"));
    b_naslednji = new QPushButton(QStringLiteral("F3 Iskanje naslednjega"), ResizePanel1);
    b_naslednji->setObjectName(QStringLiteral("b_naslednji"));
    b_tiskaj = new QPushButton(QStringLiteral("F5 &Tiskaj"), ResizePanel1);
    b_tiskaj->setObjectName(QStringLiteral("b_tiskaj"));
    b_zapri = new QPushButton(QStringLiteral("ESC zapri"), ResizePanel1);
    b_zapri->setObjectName(QStringLiteral("b_zapri"));
    for (QPushButton* b : {b_iskanje, b_naslednji, b_tiskaj, b_zapri}) {
        // The buttons take neither the focus nor the Enter key, so the keyboard stays with the
        // text while they are clicked.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
    }
    StatusBar1 = new QStatusBar(ResizePanel1);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // The loop variable is a reference to the pointer, so it fills the panels array itself. The
    // array has no initial values, and fShowStatus needs all four labels.
    for (QLabel*& panel : panels) {
        panel = new QLabel(StatusBar1);
        StatusBar1->addWidget(panel, 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(b_iskanje);
    buttons->addWidget(b_naslednji);
    buttons->addStretch();
    buttons->addWidget(b_tiskaj);
    buttons->addWidget(b_zapri);
    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addWidget(VF, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(900, 640);

    connect(b_iskanje, &QPushButton::clicked, this, [this] { b_iskanjeClick(); });
    connect(b_naslednji, &QPushButton::clicked, this, [this] { b_naslednjiClick(); });
    connect(b_tiskaj, &QPushButton::clicked, this, [this] { b_tiskajClick(); });
    connect(b_zapri, &QPushButton::clicked, this, [this] { close(); });
    vc_key->bind(vk::F3, this, &Tform_izpis_ekran_draft::vc_keyF3);
    vc_key->bind(vk::F5, this, &Tform_izpis_ekran_draft::vc_keyF5);
    vc_key->bind(vk::Escape, this, &Tform_izpis_ekran_draft::vc_keyEscape);

    QVariant end(false);
    get_program_parameter(QStringLiteral("IZPIS_EKRAN_NA_KONEC"), end);
    // Only remembered here, as no text is loaded yet; FormShow acts on it.
    na_konec = end.toBool();
}

Tform_izpis_ekran_draft::~Tform_izpis_ekran_draft() = default;

void Tform_izpis_ekran_draft::ShowModal() { show_modal_and_wait(*this); }

void Tform_izpis_ekran_draft::FormShow() {
    Tvf_prazna_cel::FormShow();
    if (position().Maksimizirana()) setWindowState(windowState() | Qt::WindowMaximized);
    // Some other text than a report: nothing to print.
    if (!t.stream) {
        b_tiskaj->setVisible(false);
        // Hiding alone would not stop the key: vc_keyF5 asks isEnabled, so the button is disabled
        // as well.
        b_tiskaj->setEnabled(false);
    }
    if (na_konec) {
        // Cleared so that the jump happens once, and showing the form again leaves the caret where
        // the user put it.
        na_konec = false;
        VF->SetCaretPosition(VF->document()->blockCount(), 0);
    }
    VF->setFocus();
    // Called directly so that the panels are filled even if the caret has not moved since opening.
    fShowStatus(VF, VF->CaretLine(), VF->CaretColumn());
}

void Tform_izpis_ekran_draft::FormClose() { Tvf_prazna_cel::FormClose(); }

void Tform_izpis_ekran_draft::fShowStatus(QObject*, int line, int column) {
    const QTextBlock block = VF->document()->findBlockByNumber(line - 1);
    panels[0]->setText(QStringLiteral("Vseh vrstic: %1").arg(VF->document()->blockCount()));
    panels[1]->setText(QStringLiteral("Trenutna vrstica: %1").arg(line));
    panels[2]->setText(QString::fromUtf8("Znakov pred kazalcem: %1").arg(column));
    // A block's length includes its separator: "abc" has length 4 and is shown as 3. A line
    // outside the document shows 0.
    panels[3]->setText(QString::fromUtf8("Dolžina vrstice: %1").arg(block.isValid() ? block.length() - 1 : 0));
    tmp_vrstica = line;
    tmp_stolpec = column;
    // After the last match b_naslednjiClick sets soGlobal to begin again from the top. Moving the
    // caret cancels that, so the next search starts from the caret, unless the user chose to
    // search from the start.
    if (!isci_global) opcije_iskanja.exclude(TSearchOptions::soGlobal);
}

void Tform_izpis_ekran_draft::b_iskanjeClick() {
    std::unique_ptr<TForm_ekran> d = create_param_dialog(QStringLiteral("Iskanje"));
    if (!d) {
        show_error(QStringLiteral("Iskanje ni na voljo."));
        return;
    }
    // The dialog edits local copies. The fields are written only after it is confirmed, so
    // cancelling keeps the previous search.
    QString text = isci_text;
    bool nazaj = isci_nazaj, global = isci_global, velike = razlikovanje;
    d->add_edit(QString::fromUtf8("Kaj naj iščem"), text, isci_text);
    d->add_checkbox(QString::fromUtf8("Išči nazaj po dokumentu"), nazaj, isci_nazaj);
    d->add_checkbox(QString::fromUtf8("Vedno išči od začetka dokumenta"), global, isci_global);
    d->add_checkbox(QString::fromUtf8("Razlikovanje malih in velikih črk"), velike, razlikovanje);
    if (d->ShowModal() == kModalCancel) return;
    isci_text = text;
    isci_nazaj = nazaj;
    isci_global = global;
    razlikovanje = velike;
    opcije_iskanja.set(TSearchOptions::soBackward, isci_nazaj);
    opcije_iskanja.set(TSearchOptions::soGlobal, isci_global);
    opcije_iskanja.set(TSearchOptions::soMatchCase, razlikovanje);
    // A new search has no matches yet. Without the reset, a text that does not occur could be
    // reported as having no more matches.
    VF->FFindCount = 0;
    // Confirming an empty text leads from there back to this dialog, until a text is entered or
    // the dialog is cancelled.
    b_naslednjiClick();
}

void Tform_izpis_ekran_draft::b_naslednjiClick() {
    if (isci_text.isEmpty()) {
        b_iskanjeClick();
        return;
    }
    if (VF->Search(isci_text, opcije_iskanja)) {
        // The search from the top is used up by one match. Otherwise, with isci_global set, each
        // F3 would find the first match again.
        opcije_iskanja.exclude(TSearchOptions::soGlobal);
    } else if (VF->FFindCount > 0) {
        show_info(QString::fromUtf8("Ni več zadetkov za iskani niz \"%1\" v dokumentu!").arg(isci_text));
        // The next F3 then starts over from the beginning of the document.
        opcije_iskanja.include(TSearchOptions::soGlobal);
    } else {
        show_info(QString::fromUtf8("Ne najdem iskanega niza \"%1\" v dokumentu!").arg(isci_text));
    }
}

// Builds one list of targets, text printers first, then graphic output and, if allowed, PDF. The
// chosen index alone tells which it is: with two text printers, 0 and 1 are those, 2 is graphic
// and 3 is PDF. The changes go into t, the form's own copy of the output part.
void Tform_izpis_ekran_draft::b_tiskajClick() {
    if (!t.stream) return;
    QStringList items;
    std::vector<int> text_printers;  // the count of each listed slot
    int named = 0;
    for (int slot = 1; slot <= 9; ++slot) {
        const QString section = QStringLiteral("TISKALNIK%1").arg(slot);
        const QString name = read_setting(section, QStringLiteral("NAZIV"), QString()).toString();
        const int kind = read_setting(section, QStringLiteral("VRATA"), 1).toInt();
        if (name.trimmed().isEmpty()) continue;
        // Named slots are counted even when their kind keeps them off the list. If slots 1 to 3
        // are named with kinds 1, 7 and 2, the list shows the first and third, and text_printers
        // holds 1 and 3.
        ++named;
        if (kind <= 5) {
            items << name;
            text_printers.push_back(named);
        }
    }
    items << QString::fromUtf8("Grafični izpis");
    if (IzbiraIzpisPdf) items << QStringLiteral("Izpis v PDF datoteko");

    std::unique_ptr<TForm_ekran> d = create_param_dialog(QStringLiteral("Izpis na tiskalnik"));
    if (!d) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return;
    }
    int izbira = 0;
    d->add_radiogroup(QString::fromUtf8("Kam pišem"), items, izbira, 0);
    // A choice outside the list is treated like cancelling, which protects the indexing below.
    if (d->ShowModal() == kModalCancel || izbira < 0 || izbira >= items.size()) return;

    if (izbira < static_cast<int>(text_printers.size())) {
        t.target = text_printers[static_cast<std::size_t>(izbira)];
        t.LoadSlot(false);
        if (t.kind < 1) t.kind = 1;  // listed as the first port
        // The result changes only when printing succeeded; ShowPreview hands it on to the report
        // after a modal preview.
        if (t.PrintText()) t.result = 4;
        return;
    }
    // Text printers have already returned above, so a printer that happens to carry this same name
    // cannot be taken for the PDF entry.
    const bool to_pdf = items[izbira] == QLatin1String("Izpis v PDF datoteko");
    t.kind = to_pdf ? 9 : t.landscape ? 7 : 6;
    t.graphic = true;
    t.html = false;
    t.pdf = to_pdf;
    t.target = 99;
    t.code_page = t.code_page_choice = 0;
    t.margin_left = t.margin_right = 7;
    t.margin_top = t.margin_bottom = 16;
    // The user is already in a preview; with this left on, mode '0' would open another one in
    // place of printing.
    t.preview_first = 0;
    const int before = t.result;
    t.result = 4;
    t.graphic_and_pdf = 0;
    if (!t.PrintGraphic(to_pdf ? u'P' : u'0')) t.result = before;  // nothing was printed from the preview
}

void Tform_izpis_ekran_draft::vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    key = 0;
    // Alt+F3 and F3 arrive at this one handler, and only the modifier tells them apart.
    if (shift & Qt::AltModifier) b_iskanjeClick();
    else b_naslednjiClick();
}

void Tform_izpis_ekran_draft::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    if (b_tiskaj->isEnabled()) b_tiskajClick();
}

void Tform_izpis_ekran_draft::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    close();
}

// The file is opened before the form is shown, as FormShow uses the loaded text. t is given no
// report here, so its stream check decides that nothing can be printed.
void show_text_file_preview(const QString& caption, const QString& file_name) {
    Tform_izpis_ekran_draft form;
    form.setWindowTitle(caption);
    form.VF->Open(file_name);
    form.ShowModal();
}

}  // namespace zeter
