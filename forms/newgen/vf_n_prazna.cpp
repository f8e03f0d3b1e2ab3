/*
 * Passes a dialog form's create, show, resize and key events to both its base class and its button
 * bar. The constructor makes the bar first, because every later handler goes through bar_. Keys
 * travel by reference, and one set to zero counts as consumed and goes no further.
 */
#include "forms/newgen/vf_n_prazna.h"

#include "core/ui/ui_text_hook.h"
#include "forms/base/form_caption.h"
#include "forms/skin/skin_colors.h"

namespace zeter {

Tvf_n_prazna::Tvf_n_prazna(QWidget* parent, Qt::WindowFlags flags) : Tvf_prazna(parent, flags) {
    setObjectName(QStringLiteral("vf_n_prazna"));
    setWindowTitle(QStringLiteral("vf_n_prazna"));
    bar_ = new VarButtonBar(*this);
    pnlButtons = bar_->pnlButtons;
    pnlButtons->hide();
}

Tvf_n_prazna::~Tvf_n_prazna() = default;

void Tvf_n_prazna::FormCreate() {
    Tvf_prazna::FormCreate();
    setWindowTitle(translate_ui_text(windowTitle(), 0));
    bar_->create();
    if (!bar_->NastavljiviGumbi())
        centriraj_formo();
}

void Tvf_n_prazna::FormShow() {
    Tvf_prazna::FormShow();
    apply_skin_colors(this);
    bar_->shown();
    if (PrevediJezik)
        translate_form_texts(this);
}

void Tvf_n_prazna::FormResize() {
    Tvf_prazna::FormResize();
    if (zoom().switches().lahko_resize)
        bar_->adjust_height();
}

void Tvf_n_prazna::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    if (key == vk::Up || key == vk::Down) {
        vc_key->KeyDownCheck(this, key, shift);
        return;
    }
    // During arrangement the bar alone gets the key, so the base form's own key handling cannot
    // act meanwhile.
    if (bar_->NastavljamGumbe) {
        bar_->key_down(key, shift);
        return;
    }
    Tvf_prazna::FormKeyDown(key, shift);
    if (key)
        bar_->key_down(key, shift);
}

}  // namespace zeter
