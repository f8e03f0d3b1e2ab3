/*
 * Edits one item of a copy: its folder, the subfolder flag and two lists of masks. The masks are
 * split from their stored text in the constructor, kept as string lists while the form is open and
 * joined again only when F9 accepts. Each mask button opens Tform_katere_datoteke on one of the
 * lists and takes the result over if that form was confirmed. The caller reads direktorij,
 * cb_poddir and the two joined strings after exec(), provided izhod is 0.
 */
#include "backup/copies/form_kopija_postavka_vnos.h"

#include "backup/copies/backup_copy_maker.h"
#include "backup/copies/copy_header_dialog.h"
#include "backup/copies/form_katere_datoteke.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "forms/dialogs/folder_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The masks "*.exe" and "*.ovr" become "*.exe;*.ovr;", and an empty list becomes an empty text.
QString stored_masks(const QStringList& masks) {
    QString text;
    for (const QString& m : masks) text += m + u';';
    return text;
}

}  // namespace

Tform_kopija_postavka_vnos::Tform_kopija_postavka_vnos(QWidget* parent, bool new_item, const QString& folder,
                                                       bool subfolders, const QString& included,
                                                       const QString& excluded)
    : Tvf_prazna(parent), nov_vnos(new_item) {
    setObjectName(QStringLiteral("form_kopija_postavka_vnos"));
    setWindowTitle(QStringLiteral("Vnos postavke"));
    direktorij = new_item ? copy_data_folder() : folder;
    // A new item ignores the folder, flag and masks passed in and starts with both lists empty.
    if (!new_item) {
        vkljucene = split_masks(included);
        izkljucene = split_masks(excluded);
    }
    l_direktorij = new QLabel(napis_dir + direktorij);
    l_direktorij->setObjectName(QStringLiteral("l_direktorij"));
    auto button = [](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    Button1 = button("Button1", QStringLiteral("Izberi direktorij"));
    cb_poddir = new QCheckBox(QStringLiteral("Vključi poddirektorije"));
    cb_poddir->setObjectName(QStringLiteral("cb_poddir"));
    cb_poddir->setChecked(!new_item && subfolders);
    Button2 = button("Button2", QStringLiteral("V arhiv vključene datoteke"));
    Button3 = button("Button3", QStringLiteral("Iz arhiva izključene datoteke"));
    b_potrdi = button("b_potrdi", QStringLiteral("F9 potrdi"));
    b_prekini = button("b_prekini", QStringLiteral("ESC prekini"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(l_direktorij);
    layout->addWidget(Button1);
    layout->addWidget(cb_poddir);
    layout->addWidget(Button2);
    layout->addWidget(Button3);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(b_potrdi);
    bottom->addWidget(b_prekini);
    layout->addLayout(bottom);

    vc_key->bind(vk::F9, this, &Tform_kopija_postavka_vnos::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tform_kopija_postavka_vnos::vc_keyEscape);
    connect(Button1, &QPushButton::clicked, this, [this] { choose_folder(); });
    connect(Button2, &QPushButton::clicked, this, [this] { edit_masks(Button2, true); });
    connect(Button3, &QPushButton::clicked, this, [this] { edit_masks(Button3, false); });
    connect(b_potrdi, &QPushButton::clicked, this, [this] { press(vk::F9); });
    connect(b_prekini, &QPushButton::clicked, this, [this] { press(vk::Escape); });
}

// Only the label gets the quoted text; direktorij keeps the folder as given, since F9 checks it
// and the caller stores it.
void Tform_kopija_postavka_vnos::set_direktorij(const QString& folder) {
    direktorij = folder;
    l_direktorij->setText(napis_dir + sql_quote(folder));
}

void Tform_kopija_postavka_vnos::choose_folder() {
    // The dialog works on a local copy, so direktorij and its label change together and only when
    // a folder was chosen.
    QString folder = direktorij;
    if (select_folder(this, QStringLiteral("Izberi direktorij"), folder)) set_direktorij(folder);
}

void Tform_kopija_postavka_vnos::edit_masks(QPushButton* button, bool included) {
    // A reference to the member, so the assignment after exec() changes this form's own list. The
    // dialog holds the masks in its widget, and a cancel there leaves the list untouched.
    QStringList& masks = included ? vkljucene : izkljucene;
    Tform_katere_datoteke form(this, included, masks);
    form.setWindowTitle(button->text());
    form.exec();
    if (form.izhod == 0) masks = form.masks();
}

void Tform_kopija_postavka_vnos::press(int code) {
    // KeyDownCheck takes the key by reference and the handlers set it to 0, hence the local.
    quint16 key = static_cast<quint16>(code);
    vc_key->KeyDownCheck(this, key, {});
}

void Tform_kopija_postavka_vnos::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // The root with its subfolders is refused at once: no question could make it right.
    if (const QString refusal = copy_source_refusal(direktorij, cb_poddir->isChecked()); !refusal.isEmpty()) {
        show_error(refusal);
        // The form stays open and izhod stays -1, so the folder or the check box can be changed
        // and F9 pressed again.
        return;
    }
    // The joined strings are filled only on this path, before accept() lets the caller go on;
    // after a cancel they are still empty.
    vkljucene_str = stored_masks(vkljucene);
    izkljucene_str = stored_masks(izkljucene);
    izhod = 0;
    accept();
}

void Tform_kopija_postavka_vnos::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    izhod = -1;
    reject();
}

}  // namespace zeter
