#pragma once
// Tform_zeti_v2_vnos "Vnos novega podjetja": the number, name and tax number of a new
// company, with proposals of free numbers and the checks before it closes. It writes
// nothing; the main form appends the row to its working copy of the register.

#include "forms/newgen/vf_n_prazna.h"

#include <QString>

class QAction;
class QLineEdit;
class QPushButton;

namespace zeter {

class TVNumericEdit;

namespace memdata {
class MemDataset;
}

// The first free number after `after` (after + 1, after + 2 ...) up to 4999; 0 when none.
int first_free_company_number(memdata::MemDataset& companies, int after);
// The highest number + 1 when it is below 5000, else 0; 1 for an empty register.
int company_number_at_end(memdata::MemDataset& companies);

class Tform_zeti_v2_vnos : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tform_zeti_v2_vnos(QWidget* parent = nullptr);
    ~Tform_zeti_v2_vnos() override;

    TVNumericEdit* edSifra = nullptr;
    QLineEdit* edNaziv = nullptr;
    QLineEdit* edDavcna = nullptr;
    QPushButton* btnNovaSifra = nullptr;
    QPushButton* btnNovaNaKoncu = nullptr;
    QPushButton* btnPotrdi = nullptr;
    QPushButton* btnPrekini = nullptr;
    QAction* actNovaSifra = nullptr;
    QAction* actNovaNaKoncu = nullptr;
    QAction* actPotrdi = nullptr;
    QAction* actPrekini = nullptr;

    // The register's working copy (SIFRA, NAZIV, DAVCNA), the caller's.
    memdata::MemDataset* qxFirme = nullptr;
    // The company selected in the main form.
    int TmpFirma = 0;
    bool Preverjam = false;
    // -1 cancelled, 0 confirmed with valid entries.
    int Izhod = -1;

    // The number as typed; 0 when it is no whole number.
    int number() const;

    void actNovaSifraExecute();
    void actNovaNaKoncuExecute();
    void actPotrdiExecute();
    void actPrekiniExecute();

    void FormCloseQuery(bool& CanClose) override;

private:
    void vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    // The first failed check's message and field; none when all pass.
    QString check_entries(QWidget** field) const;
};

}  // namespace zeter
