/*
 * Lets the user pick a folder by clicking in a tree or typing a path, and keeps the two in step: a
 * new current item in the tree fills the edit, and leaving the edit or pressing Enter in it moves
 * the tree. The tree holds the result; typed text counts only once the tree has accepted it. The
 * start folder and the lock are applied when the dialog is shown, so init_dir has to be set before
 * that. Of the ways to end the dialog, konec alone sets Err to false.
 */
#include "forms/dialogs/form_direktorij.h"

#include "core/files/folder_access.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "forms/dialogs/folder_tree.h"
#include "forms/keys/key_preview.h"
#include "forms/keys/vc_key.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace zeter {

Tform_direktorij::Tform_direktorij(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("form_direktorij"));
    setWindowTitle(QStringLiteral("Direktorij"));
    shelltree = new FolderTreeView(this);
    shelltree->setObjectName(QStringLiteral("shelltree"));
    Label1 = new QLabel(QStringLiteral("Pot do imenika"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    imenik = new QLineEdit(this);
    imenik->setObjectName(QStringLiteral("imenik"));
    Label1->setBuddy(imenik);
    sb_root = new QPushButton(QStringLiteral("Prikaži celotno omrežje"), this);
    sb_root->setObjectName(QStringLiteral("sb_root"));
    sb_root->setVisible(false);
    konec = new QPushButton(QStringLiteral("&Konec, potrdi"), this);
    konec->setObjectName(QStringLiteral("konec"));
    prekini = new QPushButton(QStringLiteral("ESC prekini"), this);
    prekini->setObjectName(QStringLiteral("prekini"));
    // Without auto-default no button answers Enter, which keyPressEvent uses for the typed path.
    for (QPushButton* b : {sb_root, konec, prekini})
        b->setAutoDefault(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sb_root);
    buttons->addStretch();
    buttons->addWidget(konec);
    buttons->addWidget(prekini);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(shelltree, 1);
    layout->addWidget(Label1);
    layout->addWidget(imenik);
    layout->addLayout(buttons);
    resize(420, 460);

    vc_key1 = new Tvc_key(this);
    vc_key1->setObjectName(QStringLiteral("vc_key1"));
    vc_key1->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        reject();  // Err stays as it is
    });
    new KeyPreview(this, [this](quint16& key, Qt::KeyboardModifiers shift) { vc_key1->KeyDownCheck(this, key, shift); });

    // The selection model belongs to the model set in the tree's constructor; a later setModel
    // would replace it and silently drop this connection.
    connect(shelltree->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { imenik->setText(shelltree->path()); });
    imenik->installEventFilter(this);
    connect(konec, &QPushButton::clicked, this, [this] {
        Err = false;
        accept();
    });
    connect(prekini, &QPushButton::clicked, this, [this] {
        Err = true;
        reject();
    });
    center_form(this, true, true);
}

Tform_direktorij::~Tform_direktorij() { imenik->clear(); }

void Tform_direktorij::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as on restoring a minimized window, and
    // must not reset the folder picked so far.
    if (event->spontaneous())
        return;
    center_form(this, true, false);
    if (folder_block_on()) {
        const QString data = current_company().direktorij;
        sb_root->setVisible(false);
        if (!path_inside_folder(init_dir, data))
            init_dir = data;
        // Set before set_path below, which tests the start folder against the tree's root.
        shelltree->set_root(data);
    }
    if (!init_dir.isEmpty()) {
        shelltree->set_path(init_dir);  // a folder the tree cannot show is ignored
        shelltree->setFocus();
    }
    imenik->setText(shelltree->path());
}

bool Tform_direktorij::eventFilter(QObject* watched, QEvent* event) {
    // When a click on konec takes the focus, this runs before the button's clicked signal, so a
    // valid typed path is in the tree before accept().
    if (watched == imenik && event->type() == QEvent::FocusOut)
        imenik_exit();
    return QDialog::eventFilter(watched, event);
}

// A path the tree refuses is overwritten with the tree's own folder, so the edit does not keep
// showing a folder that would not be returned.
void Tform_direktorij::imenik_exit() {
    if (shelltree->set_path(imenik->text()))
        return;
    imenik->setText(shelltree->path());
    imenik->setFocus();
}

void Tform_direktorij::keyPressEvent(QKeyEvent* event) {
    // Enter in the path takes the typed folder; it never closes the picker.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (imenik->hasFocus())
            imenik_exit();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zeter
