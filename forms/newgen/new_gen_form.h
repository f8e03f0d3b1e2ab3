#pragma once
// What the two new-generation base forms (Tvf_n_prazna, Tvf_n_prazna_cel) have in
// common for their bar of variable buttons: the bar itself and the virtuals a derived
// form overrides.

class QWidget;

namespace zeter {

class FormServices;
class VarButtonBar;

class NewGenForm {
public:
    virtual ~NewGenForm() = default;

    // Declares the form's default buttons (add_default_button on DefVarButtons); may
    // also set BtnNum, the button sizes and FiksniMerkoMenu. Called once at creation.
    virtual void DefaultButtons() {}
    // -1 puts the default buttons on the bar; any other code empties it. The start
    // menu's "[Privzeto]" and actIzberiNastavitev come here.
    virtual void NaloziNastavitevGumbov(int ASifra, bool ShranimIzbiro) = 0;

    virtual VarButtonBar& bar() = 0;
    virtual FormServices& services() = 0;
    virtual QWidget* widget() = 0;
};

// The new-generation form a widget is, none for others.
NewGenForm* new_gen_form(QWidget* form);

}  // namespace zeter
