/*
 * Joins a full-size form to its button bar and adds three traceability actions to it. The
 * constructor makes the bar and the actions, FormCreate completes the bar, and FormShow hides the
 * actions unless SledljivostDokumentov is set. A key is offered in turn to the base, the bar and
 * the button captions until one of them zeroes it.
 */
#include "forms/newgen/vf_n_prazna_cel.h"

#include "forms/buttons/layout_store.h"
#include "forms/keys/caption_keys.h"
#include "forms/skin/skin_colors.h"

#include <QAction>
#include <QMenu>

namespace zeter {

Tvf_n_prazna_cel::Tvf_n_prazna_cel(QWidget* parent, Qt::WindowFlags flags) : Tvf_prazna_cel(parent, flags) {
    setObjectName(QStringLiteral("vf_n_prazna_cel"));
    setWindowTitle(QStringLiteral("vf_n_prazna_cel"));
    bar_ = new VarButtonBar(*this);
    pnlButtons = bar_->pnlButtons;
    pnlButtons->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlButtons, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { puSledDok->popup(pnlButtons->mapToGlobal(at)); });
    const QString category = QStringLiteral("Sledljivost");
    actSledDokCelica = bar_->add_action(QStringLiteral("actSledDokCelica"), QStringLiteral("Sledljivost podatkov celice"), category);
    actSledDokZapis = bar_->add_action(QStringLiteral("actSledDokZapis"), QStringLiteral("Sledljivost podatkov zapisa"), category);
    actSledDokTabela = bar_->add_action(QStringLiteral("actSledDokTabela"), QStringLiteral("Sledljivost podatkov tabele"), category);
    // The lambdas call virtual methods, so a derived form's override runs on trigger, with the
    // action itself as the argument.
    connect(actSledDokCelica, &QAction::triggered, this, [this] { actSledDokCelicaExecute(actSledDokCelica); });
    connect(actSledDokZapis, &QAction::triggered, this, [this] { actSledDokZapisExecute(actSledDokZapis); });
    connect(actSledDokTabela, &QAction::triggered, this, [this] { actSledDokTabelaExecute(actSledDokTabela); });
}

Tvf_n_prazna_cel::~Tvf_n_prazna_cel() = default;

void Tvf_n_prazna_cel::FormCreate() {
    Tvf_prazna_cel::FormCreate();
    // Assigned before create(), so the bar's creation steps already find the connection name in
    // place.
    layout_store_connection() = shared_connection_name();
    bar_->create();
}

void Tvf_n_prazna_cel::FormShow() {
    Tvf_prazna_cel::FormShow();
    apply_skin_colors(this);
    // The flag is read at each show, but this code only hides. A derived form must therefore set
    // it before the first show; setting it later does not bring the actions back.
    if (!SledljivostDokumentov) {
        for (QAction* a : {actSledDokCelica, actSledDokZapis, actSledDokTabela})
            a->setVisible(false);
        if (QMenu* menu = bar_->puVedi->findChild<QMenu*>(QStringLiteral("puVediSledljivost")))
            menu->menuAction()->setVisible(false);
    }
    bar_->shown();
}

void Tvf_n_prazna_cel::FormResize() {
    Tvf_prazna_cel::FormResize();
    bar_->adjust_height();
}

void Tvf_n_prazna_cel::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    if (key == vk::Up || key == vk::Down) {
        vc_key->KeyDownCheck(this, key, shift);
        return;
    }
    if (bar_->NastavljamGumbe) {
        bar_->key_down(key, shift);
        return;
    }
    Tvf_prazna_cel::FormKeyDown(key, shift);
    if (key)
        bar_->key_down(key, shift);
    // A key nothing took: the button whose caption names it.
    if (key && click_button_of_key(this, key, shift))
        key = 0;
}

}  // namespace zeter
