#pragma once
// The extension of the code-list edit: every lookup of TVSifEdit goes through one
// object of a class the code-list subsystem registers at start-up, so the form
// framework knows nothing of code-list forms and databases. Without a registered class
// the edit works as a plain text box that shows its value.
//
// The sixteen slots, in order: the four form-class getters and four setters, Create
// (the constructor), DoExit, Isci, OdpriFormo, IzbiraVnosa, IzbiraVnosa2, PrikaziOpis,
// SifClick. A form class is a QMetaObject of a QWidget subclass.

#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QMetaObject;
class QObject;

namespace zeter {

struct Trec_sifrant;
class TVSifEdit;

using FormClass = const QMetaObject*;

class TSifrantEditExtensionsBase {
public:
    // Stores the edit; Blokada starts false.
    explicit TSifrantEditExtensionsBase(TVSifEdit& instance) : FInstance(instance) {}
    virtual ~TSifrantEditExtensionsBase() = default;
    TSifrantEditExtensionsBase(const TSifrantEditExtensionsBase&) = delete;
    TSifrantEditExtensionsBase& operator=(const TSifrantEditExtensionsBase&) = delete;

    bool GetBlokada() const { return FBlokada; }
    void SetBlokada(bool on) { FBlokada = on; }

    virtual FormClass GetSifrantForma() = 0;
    virtual FormClass GetSifrantVnosForma() = 0;
    virtual FormClass GetnSifrantForma() = 0;
    virtual FormClass GetnSifrantVnosForma() = 0;
    virtual void SetSifrantForma(FormClass form) = 0;
    virtual void SetSifrantVnosForma(FormClass form) = 0;
    virtual void SetnSifrantForma(FormClass form) = 0;
    virtual void SetnSifrantVnosForma(FormClass form) = 0;
    virtual void DoExit() = 0;
    virtual void Isci() = 0;
    virtual void OdpriFormo(const QString& filter) = 0;
    virtual bool IzbiraVnosa(QString& code) = 0;
    virtual bool IzbiraVnosa2(QString& code, QString& code2, bool second_part) = 0;
    virtual void PrikaziOpis(bool code_only) = 0;
    virtual void SifClick(QObject* sender) = 0;

protected:
    // Helpers the extensions share. The descriptor of the edit's code list; an unknown
    // name shows "Nepoznano ime sifranta " + the name and gives none.
    Trec_sifrant* code_list_of_edit();
    // A code as typed (or the code of a shown "(code) name"), checked against the list's longest code; a longer one shows
    // "Šifra je predolga (največ N znakov): " + the code and gives none.
    std::optional<QString> checked_code(const QString& text, const Trec_sifrant& list);

    TVSifEdit& FInstance;

private:
    bool FBlokada = false;
};

// TSifrantEditExtensionsClass: makes the extension of one edit.
using TSifrantEditExtensionsClass = std::function<std::unique_ptr<TSifrantEditExtensionsBase>(TVSifEdit&)>;

}  // namespace zeter
