/*
 * Lets the user take a stored rich-text snippet of a form, or store the text in besedilo as one.
 * The caller sets shrani, program_ime, form_ime and, for saving, besedilo before the dialog is
 * shown, because showing it fills the list. Line n of lb and entry n of auto_id describe the same
 * snippet, and napolni_seznam rebuilds both together. After an accepted take the result is read
 * from besedilo, izhod and dodaj.
 */
#include "forms/richtext/vf_rtf_text.h"

#include "core/registration/registration_points.h"
#include "core/snippets/rtf_snippets.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/richtext/safe_text_document.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zeter {

namespace {
const QString kNewEntry = QStringLiteral("Nov vnos");
}

Tvf_rtf_text::Tvf_rtf_text(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("vf_rtf_text"));
    setWindowTitle(QStringLiteral("Shrani besedilo"));
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    lb = new QListWidget(this);
    lb->setObjectName(QStringLiteral("lb"));
    layout->addWidget(lb, 1);
    auto* buttons = new QHBoxLayout;
    b_konec = new QPushButton(QStringLiteral("&Prekini"), this);
    b_shrani = new QPushButton(QStringLiteral("&Shrani"), this);
    b_brisi = new QPushButton(QStringLiteral("Briši"), this);
    b_dodaj = new QPushButton(QStringLiteral("&Dodaj k tekstu"), this);
    b_dodaj->setToolTip(QStringLiteral("K obstoječemu tekstu doda to besedilo (samo kot tekst brez oblikovanja)"));
    for (QPushButton* b : {b_shrani, b_dodaj, b_brisi, b_konec}) {
        // Push buttons in a QDialog are auto-default, so without this Enter in the list could
        // press one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    rt = new QTextEdit(this);
    // The document has rt as its parent and is deleted with it.
    rt->setDocument(new SafeTextDocument(rt));
    rt->hide();
    connect(b_konec, &QPushButton::clicked, this, &QDialog::reject);
    connect(b_shrani, &QPushButton::clicked, this, &Tvf_rtf_text::b_shraniClick);
    connect(b_brisi, &QPushButton::clicked, this, &Tvf_rtf_text::b_brisiClick);
    connect(b_dodaj, &QPushButton::clicked, this, &Tvf_rtf_text::b_dodajClick);
    connect(lb, &QListWidget::itemClicked, this, [this] { enable_buttons(true); });
    resize(420, 320);
    center_form(this, true, true);
}

void Tvf_rtf_text::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    napolni_seznam();
}

void Tvf_rtf_text::enable_buttons(bool on) {
    b_shrani->setEnabled(on);
    b_brisi->setEnabled(on);
    b_dodaj->setEnabled(on);
}

void Tvf_rtf_text::napolni_seznam() {
    lb->clear();
    auto_id.clear();
    if (shrani) {
        lb->addItem(kNewEntry);
        auto_id << 0;
    }
    // A failed query adds no snippets, yet the new entry and the button states are still set.
    if (const auto snippets = list_rtf_snippets(program_ime, form_ime)) {
        for (const RtfSnippet& s : *snippets) {
            lb->addItem(s.name);
            auto_id << s.auto_id;
        }
    }
    if (lb->count() > 0)
        lb->setCurrentRow(0);
    enable_buttons(lb->count() > 0);
    if (shrani)
        b_dodaj->hide();
    b_shrani->setText(shrani ? QStringLiteral("&Shrani") : QStringLiteral("&Odpri"));
}

// Row 0 is the new entry only when saving; when opening it is an ordinary snippet.
bool Tvf_rtf_text::new_entry_selected() const { return shrani && lb->currentRow() == 0; }

// One button serves both modes: it takes the snippet when opening, and when saving adds a new one
// or overwrites the selected one after a question.
void Tvf_rtf_text::b_shraniClick() {
    const int row = lb->currentRow();
    // currentRow() is -1 without a selection, which must not reach auto_id.at().
    if (row < 0 || row >= auto_id.size())
        return;
    if (!shrani) {
        take(false);
        return;
    }
    if (new_entry_selected()) {
        save_new();
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali zares shranim?")))
        return;
    // The dialog closes only once the snippet is replaced; after a failure the user can try again.
    if (replace_rtf_snippet(auto_id.at(row), program_ime, form_ime, lb->item(row)->text(), besedilo))
        accept();
}

// Asks for a name until it has a visible character, and leaves without saving when the user
// cancels.
void Tvf_rtf_text::save_new() {
    QString name;
    for (;;) {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Shrani kot..."));
        if (!dialog) {
            show_error(point_unavailable("param_dialog"));
            return;
        }
        dialog->add_text(QStringLiteral("Ime besedila"), &name, 60);
        if (dialog->ShowModal() == kModalCancel)
            return;
        if (!name.trimmed().isEmpty())
            break;
        show_error(QStringLiteral("Vnesi ime, pod katerim naj shranim besedilo."));
    }
    if (!ask_confirmation(QStringLiteral("Ali za res shranim?")))
        return;
    lb->item(0)->setText(name);
    if (const auto id = add_rtf_snippet(program_ime, form_ime, name, besedilo)) {
        // The new id takes the place of the 0, so the renamed line and its id agree.
        auto_id[0] = *id;
        accept();
    }
}

// Stays open, with izhod and besedilo untouched, when no snippet is selected or it can't be read.
void Tvf_rtf_text::take(bool append) {
    const int row = lb->currentRow();
    if (row < 0 || row >= auto_id.size() || new_entry_selected())
        return;
    const auto text = read_rtf_snippet(auto_id.at(row));
    if (!text)
        return;
    besedilo = *text;
    izhod = 0;
    if (append)
        dodaj = 1;
    accept();
}

void Tvf_rtf_text::b_dodajClick() {
    if (!shrani)
        take(true);
}

void Tvf_rtf_text::b_brisiClick() {
    const int row = lb->currentRow();
    if (row < 0 || row >= auto_id.size() || new_entry_selected())
        return;
    if (!ask_confirmation(shrani ? QStringLiteral("Ali za res zbrišem?") : QStringLiteral("Ali zares zbrišem?")))
        return;
    // Refilling after a deletion keeps rows and ids in step and puts the selection back on the
    // first line.
    if (delete_rtf_snippet(auto_id.at(row)))
        napolni_seznam();
}

}  // namespace zeter
