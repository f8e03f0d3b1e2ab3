#pragma once
// The contact persons of one partner (KONTAKTNA_OSEBA): the list with a name search,
// entry, change, delete, a printout and the choice of one contact. pick_partner_contact
// is the entry point (the mail compose form's "F4 Kontakti" takes the chosen contact's
// e-mail address).

#include "forms/base/vf_prazna_cel.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace zeter {

namespace db {
class Query;
}

class DatasetTableModel;

// Shows the partner's contacts modally; the chosen contact's SIFRA, -1 for none (Esc, the
// close box, or a partner code without a PARTNER row: then nothing is shown).
// allowed_types: type codes joined by ","; empty = every type.
int pick_partner_contact(int partner, const QString& allowed_types = {});

// The contact chosen in the last list window (-1 for none).
extern int chosen_contact_code;

class Tform_kontaktne_osebe : public Tvf_prazna_cel {
    Q_OBJECT

public:
    explicit Tform_kontaktne_osebe(QWidget* parent = nullptr);
    ~Tform_kontaktne_osebe() override;

    int partner = 0;
    QString dovoljeni_tipi;
    int rezultat = -1;

    QLabel* Label1 = nullptr;
    QLineEdit* filter_tekst = nullptr;
    QTableView* g_kont = nullptr;
    QPushButton *izberi = nullptr, *nov = nullptr, *popravi = nullptr, *brisi = nullptr, *tiskaj = nullptr,
                *konec = nullptr;

    // The list's query (updates by AUTO_ID) on the company database.
    db::Query* kont() const { return kont_.get(); }
    DatasetTableModel* model() const { return model_; }

    // Opens the partner's contacts; false (reported) when the query fails.
    bool open_list();
    // Applies the search text to the list.
    void filtritaj_kontaktne();
    // The row filter in use (the condition, with the search when one matched).
    const QString& filter() const { return filter_; }

    void izberi_kontakt();
    void nov_vnos();
    void popravi_kontakt();
    void brisi_kontakt();
    void tiskaj_kontakte();
    void konec_seznama();
    // Shows the window modally until it closes.
    void ShowModal();

    void FormShow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    bool reopen(const QString& filter, qint64 auto_id);
    void refresh_list();
    qint64 current_auto_id() const;
    void focus_grid();

    std::unique_ptr<db::Query> kont_;
    DatasetTableModel* model_ = nullptr;
    QString order_;
    QString filter_;
    bool trail_written_ = false;
};

}  // namespace zeter
