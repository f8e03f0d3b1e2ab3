#pragma once
// Tvf_n_sifrant_iskanje: the advanced-search dialog of a browse form. It edits one
// search (eni): up to three conditions with their values and operators, the joins
// between them and three sort fields; it loads, saves and deletes saved searches of
// NaprednoIskanje and hands the confirmed search back as sql_pogoj / sql_order.
// izhod is -1 until a confirming close sets 0.

#include "codelists/search/advanced_search.h"
#include "forms/newgen/vf_n_prazna.h"

#include <QMap>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zeter {

class Tvf_n_sifrant_iskanje : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tvf_n_sifrant_iskanje(QWidget* parent = nullptr);

    QLineEdit *naziv_iskanja = nullptr, *hitra_tipka = nullptr;
    QCheckBox* privzeto_iskanje = nullptr;
    QComboBox *polje1 = nullptr, *polje2 = nullptr, *polje3 = nullptr;
    QLineEdit *polje1_vr1 = nullptr, *polje1_vr2 = nullptr, *polje2_vr1 = nullptr, *polje2_vr2 = nullptr,
              *polje3_vr1 = nullptr, *polje3_vr2 = nullptr;
    QComboBox *operator_p1 = nullptr, *operator_p2 = nullptr, *operator_p3 = nullptr;
    QButtonGroup *operator_p1_p2 = nullptr, *operator_p2_p3 = nullptr;
    QComboBox *sort1 = nullptr, *sort2 = nullptr, *sort3 = nullptr;
    QComboBox *sort_nacin1 = nullptr, *sort_nacin2 = nullptr, *sort_nacin3 = nullptr;
    QPushButton *sb_f1 = nullptr, *sb_f2 = nullptr, *sb_f4 = nullptr, *sb_f5 = nullptr, *sb_f7 = nullptr,
                *sb_f8 = nullptr, *sb_f9 = nullptr, *sb_esc = nullptr, *sb_pomoc = nullptr, *sb_pogoj = nullptr,
                *sb_isci = nullptr;

    rec_sifrant_iskanje eni;
    QString ime_tabele;
    int abs_tabela = -1;
    int abs_sifrant = -1;
    int izhod = -1;

    // Loads the saved search (id >= 0: by number, else tipka: by hot key, else the
    // default, the highest or a new one) and shows it; false when none was found.
    bool ok_beri_iskanje_tipka_id(QChar tipka, int id);
    void nastavi_novo_iskanje();
    void prikazi_iskanje();
    void beri_iskanje_iz_forme();
    // False (with the error on its field) when the search cannot be used or saved.
    bool preveri_vnos_iskanja(bool shranjujem);
    int ShowModal();

    void sb_f1Click();
    void sb_f2Click();
    void sb_f4Click();
    void sb_f5Click();
    void sb_f7Click();
    void sb_f8Click();
    void sb_f9Click();
    void sb_escClick();
    void sb_pogojClick();
    void sb_pomocClick();

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;

    // The help window's lines of "Po&moč".
    static QStringList help_lines();

private:
    void fill_field_lists();
    QChar field_type(const QString& field) const;
    void set_caption();
    QLineEdit* value_edit(int condition, int value) const;
    QString program() const;
    QString code_list() const;
    QString code_field() const;
    bool save_current(bool as_new);

    QMap<QString, QChar> types_;  // field -> type letter
    QStringList fields_;
    bool lists_filled_ = false;
    bool saving_ = false;
};

}  // namespace zeter
