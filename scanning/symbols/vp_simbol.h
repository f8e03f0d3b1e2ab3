#pragma once
// The posting symbols (table SIMBOL): the browse window "Simboli", the entry window
// with its check, and the symbols listing.

#include "codelists/vp_n_sifrant.h"
#include "codelists/vp_n_sifrant_vnos.h"

namespace zeter {

class TVDBEdit;

namespace scanning {

// The entry check of a symbol: empty when the entry may be saved, else the message;
// *code_field tells whether the message belongs to the code (else the name).
QString symbol_entry_error(bool new_row, qint64 code, const QString& name, bool code_exists, bool* code_field);

}  // namespace scanning

class Tform_simbol : public Tvf_n_sifrant {
    Q_OBJECT

public:
    explicit Tform_simbol(QWidget* parent = nullptr);
    // The symbols listing with its own dialog (no command of the window starts it).
    void tiskajClick(QObject* sender = nullptr);
};

class Tform_simbol_vnos : public Tvf_n_sifrant_vnos {
    Q_OBJECT

public:
    explicit Tform_simbol_vnos(QWidget* parent = nullptr);
    void FormCloseQuery(bool& CanClose) override;

    TVDBEdit* db_sifra = nullptr;
    TVDBEdit* db_naziv = nullptr;
};

}  // namespace zeter
