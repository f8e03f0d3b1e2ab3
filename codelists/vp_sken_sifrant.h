#pragma once
// Tvf_sken_sifrant: the read-only chooser of the code lists known only as plain tables
// (cost centres, companies, users ...). It searches, shows and returns a row like the
// browse form, but has no new, edit or delete command; its caption names the table.

#include "codelists/vp_n_sifrant.h"
#include "codelists/vp_n_sifrant_vnos.h"

namespace zeter {

class Tvf_sken_sifrant : public Tvf_n_sifrant {
    Q_OBJECT

public:
    explicit Tvf_sken_sifrant(QWidget* parent = nullptr);

    void FormShow() override;
    void actNovVnosExecute() override {}
    void actPopraviExecute() override {}
    void actBrisiExecute() override {}
};

class Tvf_sken_sifrant_vnos : public Tvf_n_sifrant_vnos {
    Q_OBJECT

public:
    explicit Tvf_sken_sifrant_vnos(QWidget* parent = nullptr) : Tvf_n_sifrant_vnos(parent) {}
};

// The caption of a table, by its exact name; empty for the others.
QString sken_sifrant_caption(const QString& table);

}  // namespace zeter
