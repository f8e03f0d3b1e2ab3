#pragma once
// Tvf_n_sifrant_vnos: the base of every code list's entry form. The opener fills the
// public fields, calls nastavi_vrednosti and shows the dialog modally (open_sifrant_vnos
// does it the one way every opener uses); a subclass accepts the record in its close
// query by setting izhod to 0 while preverjam is set. F9 confirms, Esc cancels,
// Ctrl+PgUp/PgDn/Home/End confirm and ask for the previous, next, first or last record.

#include "forms/newgen/vf_n_prazna.h"

#include <QStringList>

class QAction;
class QPushButton;

namespace zeter {

namespace db {
class Dataset;
class Query;
}  // namespace db

class Tvf_n_sifrant_vnos : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tvf_n_sifrant_vnos(QWidget* parent = nullptr);
    ~Tvf_n_sifrant_vnos() override;

    int izhod = -1;
    bool preverjam = false;
    bool nov_vnos = false;
    bool novi_vnos_je_kopiranje = false;
    QString kopiranje_stara_sifra;
    db::Query* fdat = nullptr;       // the code list's table
    db::Dataset* cdfdat = nullptr;   // the browse form's client dataset
    db::Dataset* ds_dat = nullptr;   // the record being edited
    QChar akcija_po_forma_vnos;      // 'u' 'd' 'h' 'e' or none
    QWidget* parent_forma = nullptr;
    bool eMerko = false;
    db::Dataset* eMerkoDS_ZR = nullptr;
    QString table_name;  // the table of fdat, as the browse form knows it

    QWidget* ResizePanel1 = nullptr;  // the subclass's controls go here
    QWidget* ResizePanelBtn = nullptr;
    QPushButton* prekini = nullptr;
    QPushButton* potrdi = nullptr;
    QAction* actPotrdi = nullptr;
    QAction* actPrekini = nullptr;

    virtual void nastavi_vrednosti() {}
    virtual void popravi_vrednosti() {}

    void FormShow() override;

    void actPotrdiExecute();
    void actPrekiniExecute();
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyPgUp(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyPgDn(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyHome(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEnd(QObject*, quint16& key, Qt::KeyboardModifiers shift);

private:
    void potrdi_in_zapri();
    void navigate(QChar letter, quint16& key, Qt::KeyboardModifiers shift);
};

// The items joined by the separator ("," when empty), each an SQL literal when quoted.
void join_list_quoted(const QStringList& list, const QString& separator, bool quote, QString& result);

// Binds every data-aware control of the form to the dataset.
void set_form_data_source(db::Dataset* dataset, QWidget* form);

}  // namespace zeter
