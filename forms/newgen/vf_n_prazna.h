#pragma once
// Tvf_n_prazna: the new-generation base form of dialogs and entry forms, a Tvf_prazna
// with the bar of variable buttons (see VarButtonBar). The bar is hidden until the
// derived form shows pnlButtons in its constructor; derived forms declare default
// buttons in DefaultButtons and append their actions with bar().add_action.

#include "forms/base/vf_prazna.h"
#include "forms/newgen/new_gen_form.h"
#include "forms/newgen/var_button_bar.h"

namespace zeter {

class Tvf_n_prazna : public Tvf_prazna, public NewGenForm {
    Q_OBJECT

public:
    explicit Tvf_n_prazna(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~Tvf_n_prazna() override;

    VarButtonBar& bar() override { return *bar_; }
    FormServices& services() override { return *this; }
    QWidget* widget() override { return this; }
    bool new_generation() const override { return true; }

    // The bar's parts by their design names.
    QWidget* pnlButtons = nullptr;
    TVarButtons& VarButtons() { return bar_->VarButtons; }
    TDefVarButtons& DefVarButtons() { return bar_->DefVarButtons; }

    void NaloziNastavitevGumbov(int ASifra, bool ShranimIzbiro) override {
        bar_->NaloziNastavitevGumbov(ASifra, ShranimIzbiro);
    }
    void ReleaseObject(QObject* object) { bar_->ReleaseObject(object); }

    void FormCreate() override;
    void FormShow() override;
    void FormResize() override;
    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;

private:
    VarButtonBar* bar_;
};

}  // namespace zeter
