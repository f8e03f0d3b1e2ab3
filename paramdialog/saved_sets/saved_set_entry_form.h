#pragma once
// TfNastavitvePregledovVnos: the form in which the user names a new saved parameter set,
// sees its view and chooses the users who may use it. It edits the one row the dialog
// prepared and the users list; the dialog stores the set after it closes.

#include "forms/newgen/vf_n_prazna.h"

#include <QString>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;

namespace zeter {

class FieldLink;
class TVDBEdit;

namespace memdata {
class MemDataset;
}

class TfNastavitvePregledovVnos : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit TfNastavitvePregledovVnos(QWidget* parent = nullptr);
    ~TfNastavitvePregledovVnos() override;

    // Binds the data-aware controls to the prepared row (SIFRA, NAZIV, PREGLED,
    // SHRANJEVANJE_GRIDA, UPORABNIKI); not owned.
    void set_data_source(memdata::MemDataset* dataset);

    memdata::MemDataset* mtN = nullptr;
    // The head and value tables searched for a set of the same name, on ImeBaze (empty:
    // the default connection); by default those of the table definitions' program.
    QString ImeTabele;
    QString ImeTabelePos;
    QString ImeBaze;
    // The program whose users are listed.
    QString ImePrograma;
    bool nov_vnos = false;
    int izhod = 1;  // 0 once the user confirmed
    bool preverjam = false;
    QStringList slUporabniki;  // the chosen users, sorted
    bool PrivzetiFilter = false;
    // The set of the same name the user chose to overwrite; the caller deletes it once the
    // new set is stored (in the same transaction).
    int prepisana_sifra = 0;

    TVDBEdit* db_sifra = nullptr;
    TVDBEdit* db_naziv = nullptr;
    TVDBEdit* db_pregled = nullptr;
    QCheckBox* db_shranjevanje_grida = nullptr;
    QCheckBox* cb_privzeti_filter = nullptr;
    QGroupBox* gbUporabniki = nullptr;
    QListWidget* clbUporabniki = nullptr;
    QPushButton* btnIzberiVse = nullptr;
    QPushButton* btnIzberiNic = nullptr;
    QPushButton* btnShrani = nullptr;
    QPushButton* btnPrekini = nullptr;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormResize() override {}

    void napolni_uporabnike();
    void shrani_uporabnike();
    void btnIzberiVseClick();
    void btnIzberiNicClick();
    void btnShraniClick();
    void btnPrekiniClick();

    void vc_keyF4(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF7(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF9(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);

private:
    // The checks of "Shrani"; true when the form may close as confirmed.
    bool entries_confirmed();
    void list_users(const QString& sql, const QStringList& params, const QString& private_connection);

    FieldLink* grid_link_ = nullptr;
};

// Whether the logged-in user may give a set to other users: menu rights "+P", or "*SNP"
// in the rights' notes.
bool may_share_saved_sets();

}  // namespace zeter
