#pragma once
// The database behaviour of every code-list edit (TVSifEdit) and the messages of the
// document-number edit (TStevilka): the classes register_codelists() registers before any
// form exists. The edit's code list is the registered one named by Ime_sifranta; a typed
// text is normalised into a code, looked up, offered for a quick choice among matching
// records or in the list's browse form, and written into the bound field.

#include "forms/controls/stevilka_edit.h"
#include "forms/lookup/sif_edit_extensions.h"

namespace zeter {

class Tvf_n_sifrant;

class TSifrantEditExtensions : public TSifrantEditExtensionsBase {
public:
    explicit TSifrantEditExtensions(TVSifEdit& instance);
    ~TSifrantEditExtensions() override;

    FormClass GetSifrantForma() override { return FSifrantForma; }
    FormClass GetSifrantVnosForma() override { return FSifrantVnosForma; }
    FormClass GetnSifrantForma() override { return FnSifrantForma; }
    FormClass GetnSifrantVnosForma() override { return FnSifrantVnosForma; }
    // Nothing sets the form classes: the setters store nothing.
    void SetSifrantForma(FormClass) override {}
    void SetSifrantVnosForma(FormClass) override {}
    void SetnSifrantForma(FormClass) override {}
    void SetnSifrantVnosForma(FormClass) override {}

    void DoExit() override;
    void Isci() override {}
    void OdpriFormo(const QString&) override {}
    bool IzbiraVnosa(QString& sifra) override;
    bool IzbiraVnosa2(QString& sifra, QString& sifra2, bool izbira_sifra2) override;
    void PrikaziOpis(bool samo_sifro) override;
    void SifClick(QObject* sender) override;

    int sifrant_index() const { return FSifrantIndex; }

private:
    Trec_sifrant* find_list();
    // The description of the code ("???" when it does not exist); sets sifra_obstaja.
    QString description(const Trec_sifrant& d, const QString& code);
    // The browse form of the list, prepared for a choice; none when it cannot be made.
    std::unique_ptr<Tvf_n_sifrant> browse_form(const Trec_sifrant& d, const QString& table);
    void remember(Trec_sifrant& d, const QString& code);

    int FSifrantIndex = -1;
    bool FOnExitFromSifClick = false;
    bool FSifraIzSifranta = false;
    FormClass FSifrantForma = nullptr, FSifrantVnosForma = nullptr;
    FormClass FnSifrantForma = nullptr, FnSifrantVnosForma = nullptr;
    QString reported_name_;
    QString kept_text_;  // a typed name shown again when the focus comes back  // an unknown list is reported once per edit and name
};

class TStevilkaExtensions : public IStevilkaExtensions {
public:
    explicit TStevilkaExtensions(TStevilka* instance) : instance_(instance) {}
    void OnError(const QString& message, const QString& title) override;

private:
    TStevilka* instance_;
};

}  // namespace zeter
