/*
 * Edits one list of file masks. The list widget is the working copy: the constructor fills it,
 * typed masks and presets are appended to it, F7 takes out the current row, and masks() reads it
 * back after exec(). The buttons for F7, F9 and Esc send their key code through vc_key, so a click
 * and a key press end in the same handler. The widget keeps its edits after a cancel too, so a
 * caller has to look at izhod before it takes masks().
 */
#include "backup/copies/form_katere_datoteke.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeter {

Tform_katere_datoteke::Tform_katere_datoteke(QWidget* parent, bool included, const QStringList& masks)
    : Tvf_prazna(parent), vkljucene(included) {
    setObjectName(QStringLiteral("form_katere_datoteke"));
    lb = new QListWidget;
    lb->setObjectName(QStringLiteral("lb"));
    lb->addItems(masks);
    db_dodaj = new QLineEdit;
    db_dodaj->setObjectName(QStringLiteral("db_dodaj"));
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        // Inside a dialog Qt makes push buttons auto-default, and Enter would then click one of
        // them; Return has to reach its vc_key binding instead.
        b->setAutoDefault(false);
        return b;
    };
    b_dodaj = button("b_dodaj", QStringLiteral("Dodaj"));
    b_vse = button("b_vse", QStringLiteral("Vse datoteke"));
    b_odvecne_dos = button("b_odvecne_dos", QStringLiteral("Odvečne DOS datoteke"));
    b_odvecne_izvrsilne = button("b_odvecne_izvrsilne", QStringLiteral("Odvečne izvršilne dat."));
    b_odvecni_arhiv = button("b_odvecni_arhiv", QStringLiteral("Odvečni arhivi"));
    b_brisi = button("b_brisi", QStringLiteral("F7 briši trenutno"));
    b_izhod = button("b_izhod", QStringLiteral("F9 potrdi"));
    b_prekini = button("b_prekini", QStringLiteral("ESC prekini"));

    auto* entry = new QHBoxLayout;
    entry->addWidget(db_dodaj, 1);
    entry->addWidget(b_dodaj);
    auto* presets = new QVBoxLayout;
    for (QPushButton* b : {b_vse, b_odvecne_dos, b_odvecne_izvrsilne, b_odvecni_arhiv, b_brisi}) presets->addWidget(b);
    presets->addStretch();
    auto* middle = new QHBoxLayout;
    middle->addWidget(lb, 1);
    middle->addLayout(presets);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(b_izhod);
    bottom->addWidget(b_prekini);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(entry);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    resize(420, 320);

    // Included masks take every file at once; the presets of waste are for excluded ones.
    b_vse->setVisible(vkljucene);
    for (QPushButton* b : {b_odvecne_dos, b_odvecne_izvrsilne, b_odvecni_arhiv}) b->setVisible(!vkljucene);

    vc_key->bind(vk::Return, this, &Tform_katere_datoteke::vc_keyReturn);
    vc_key->bind(vk::F7, this, &Tform_katere_datoteke::vc_keyF7);
    vc_key->bind(vk::F9, this, &Tform_katere_datoteke::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tform_katere_datoteke::vc_keyEscape);
    connect(b_dodaj, &QPushButton::clicked, this, [this] { dodaj(); });
    connect(b_vse, &QPushButton::clicked, this, [this] { add_masks({QStringLiteral("*.*")}); });
    connect(b_odvecne_dos, &QPushButton::clicked, this,
            [this] { add_masks({QStringLiteral("$*.*"), QStringLiteral("*.dia"), QStringLiteral("*.msg")}); });
    connect(b_odvecne_izvrsilne, &QPushButton::clicked, this,
            [this] { add_masks({QStringLiteral("*.exe"), QStringLiteral("*.ovr")}); });
    connect(b_odvecni_arhiv, &QPushButton::clicked, this,
            [this] { add_masks({QStringLiteral("*.zip"), QStringLiteral("*.arj")}); });
    connect(b_brisi, &QPushButton::clicked, this, [this] { press(vk::F7); });
    connect(b_izhod, &QPushButton::clicked, this, [this] { press(vk::F9); });
    connect(b_prekini, &QPushButton::clicked, this, [this] { press(vk::Escape); });
    db_dodaj->setFocus();
}

// Reads the rows from top to bottom, so order and duplicates are kept; an empty list gives an
// empty QStringList.
QStringList Tform_katere_datoteke::masks() const {
    QStringList out;
    for (int i = 0; i < lb->count(); ++i) out << lb->item(i)->text();
    return out;
}

void Tform_katere_datoteke::dodaj() {
    if (!db_dodaj->text().isEmpty()) lb->addItem(db_dodaj->text());  // as typed; duplicates are allowed
    // Clearing and refocusing also happen after an empty entry, so the field is ready for the next
    // mask either way.
    db_dodaj->clear();
    db_dodaj->setFocus();
}

// Presets are appended to what is already there: a second click on "Vse datoteke" gives a second
// "*.*" row.
void Tform_katere_datoteke::add_masks(const QStringList& masks) { lb->addItems(masks); }

void Tform_katere_datoteke::press(int code) {
    // The handlers write 0 back through a quint16 reference, so the code goes into a local of that
    // type first.
    quint16 key = static_cast<quint16>(code);
    vc_key->KeyDownCheck(this, key, {});
}

// Enter moves on as in every form; from the mask field it lands on "Dodaj", which adds.
void Tform_katere_datoteke::vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    QWidget* focus = QApplication::focusWidget();
    // Both places add in one step, and dodaj() puts the focus back into the field, so several
    // masks can be entered with Enter alone. With the focus elsewhere the key goes on to the base
    // handler unchanged.
    if (focus == db_dodaj || focus == b_dodaj) {
        key = 0;
        dodaj();
        return;
    }
    FormServices::vc_keyReturn(sender, key, shift);
}

void Tform_katere_datoteke::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // currentRow() is -1 when no row is current. takeItem() gives up the list's ownership of the
    // item, so it must be deleted here.
    if (lb->currentRow() >= 0) delete lb->takeItem(lb->currentRow());
}

void Tform_katere_datoteke::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // Set before accept(), because the caller reads izhod as soon as exec() returns. It starts at
    // -1, so leaving the form without F9 counts as a cancel.
    izhod = 0;
    accept();
}

void Tform_katere_datoteke::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    izhod = -1;
    reject();
}

}  // namespace zeter
