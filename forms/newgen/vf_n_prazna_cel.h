#pragma once
// Tvf_n_prazna_cel: the new-generation full-size base form of list and browse windows,
// a Tvf_prazna_cel with the bar of variable buttons (see VarButtonBar) visible below
// ResizePanel1, and the traceability actions of the start menu.

#include "forms/base/vf_prazna_cel.h"
#include "forms/newgen/new_gen_form.h"
#include "forms/newgen/var_button_bar.h"

namespace zeter {

class Tvf_n_prazna_cel : public Tvf_prazna_cel, public NewGenForm {
    Q_OBJECT

public:
    explicit Tvf_n_prazna_cel(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);
    ~Tvf_n_prazna_cel() override;

    VarButtonBar& bar() override { return *bar_; }
    FormServices& services() override { return *this; }
    QWidget* widget() override { return this; }
    bool new_generation() const override { return true; }

    QWidget* pnlButtons = nullptr;
    QAction* actSledDokCelica = nullptr;
    QAction* actSledDokZapis = nullptr;
    QAction* actSledDokTabela = nullptr;
    // Traceability of data: shown only when a derived form switches it on.
    bool SledljivostDokumentov = false;

    TVarButtons& VarButtons() { return bar_->VarButtons; }
    TDefVarButtons& DefVarButtons() { return bar_->DefVarButtons; }
    void NaloziNastavitevGumbov(int ASifra, bool ShranimIzbiro) override {
        bar_->NaloziNastavitevGumbov(ASifra, ShranimIzbiro);
    }
    void ReleaseObject(QObject* object) { bar_->ReleaseObject(object); }

    virtual void actSledDokCelicaExecute(QObject*) {}
    virtual void actSledDokZapisExecute(QObject*) {}
    virtual void actSledDokTabelaExecute(QObject*) {}

    void FormCreate() override;
    void FormShow() override;
    void FormResize() override;
    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;

private:
    VarButtonBar* bar_;
};

}  // namespace zeter
