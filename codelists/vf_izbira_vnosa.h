#pragma once
// Tvf_izbira_vnosa: the modal list of the rows of a statement (or of a caller's dataset,
// copied into memory) in a read-only grid; Enter or a double click picks the current row
// and the caller gets the values of up to five named fields. choose_row takes every
// option in one record; pick_from_query_int / _str are the two-value short forms. A
// statement that does not open is a result (error) the caller shows; nothing escapes.

#include "forms/base/vf_prazna.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace zeter {

namespace db {
class Dataset;
class Query;
}  // namespace db
namespace memdata {
class MemDataset;
}
class DatasetTableModel;
class Tvf_izbira_vnosa;

// Called by Enter with the dialog and the current row's five values; the dialog stays open.
using TProcIzbiraVnosaIzberi = std::function<void(Tvf_izbira_vnosa& Sender, const QVariant& v1, const QVariant& v2,
                                                  const QVariant& v3, const QVariant& v4, const QVariant& v5)>;
// The print routine of F5.
using proc_izpisi_izbiro = std::function<void(const QVariant& v1, const QVariant& v2, const QVariant& v3,
                                              const QVariant& v4, const QVariant& v5)>;

struct ChooseRowOptions {
    QString NewCaption;  // upper-cased; empty keeps "IZBIRA VNOSA"
    QString SqlStr;      // not used with DataSet
    // In: the values to position on; out (on Enter): the chosen row's values.
    QVariant vrni_v1, vrni_v2, vrni_v3, vrni_v4, vrni_v5;
    QString ime_v1, ime_v2, ime_v3, ime_v4, ime_v5;  // an empty name returns nothing
    QStringList nazivi_stolpcev;                      // captions by field position
    std::vector<int> sirine_stolpcev;                 // widths by field position; <= 0 hides
    int sirina = 0, visina = 0;                       // 0 keeps the designed size
    QString c_opis, c_potrdi, c_izpisi, c_izhod;
    proc_izpisi_izbiro proc_izp;                      // none: no print button
    Qt::WindowState win_state = Qt::WindowNoState;
    QString ime_baze;                                 // connection of the statement
    bool obvestilo_ni_zapisov = false;
    bool brez_izbire = false;
    int stevilo_decimalnih_mest = 2;                  // 0 to 4
    bool na_prvi_zapis = false;                       // unpositioned: first row, else last
    db::Dataset* DataSet = nullptr;                   // rows shown instead of the statement's
    QString DodatniOpisForme;                         // given: the grid layout is saved
    TProcIzbiraVnosaIzberi OnIzberi;
    bool PotrdiZapiranje = false;
    bool ALocateV2 = false;
};

struct ChooseRowResult {
    bool ok = false;  // closed with Enter: the values are written back
    QString error;    // the data could not be read (nothing was shown)
    explicit operator bool() const { return ok; }
};

class Tvf_izbira_vnosa : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tvf_izbira_vnosa(QWidget* parent = nullptr);
    ~Tvf_izbira_vnosa() override;

    // The set-up; false with error() when the data cannot be read.
    bool InitIzbira(const ChooseRowOptions& o);
    const QString& error() const { return error_; }
    db::Dataset* data() const { return data_; }
    int row_count() const;
    // The current row's value of a field; invalid for an empty name.
    QVariant value_of(const QString& field) const;

    QLabel* la_opis = nullptr;
    QTableView* DBGrid1 = nullptr;
    QPushButton *btnPotrdi = nullptr, *btnDodaj = nullptr, *btnPopravi = nullptr, *btnIzpisi = nullptr,
                *btnIzhod = nullptr;
    DatasetTableModel* model() const { return model_; }

    TProcIzbiraVnosaIzberi ProcIzberi;
    bool BrezPotrdiIzbiro = false;
    bool PotrdiIzhod = false;
    int fsirina = 0, fvisina = 0;
    QString polje_v1, polje_v2, polje_v3, polje_v4, polje_v5;
    QString cpt_opis, cpt_potrdi, cpt_izpisi, cpt_izhod;
    proc_izpisi_izbiro ProcIzpisi;
    bool OkApplyBestFit = true;

    void FormShow() override;
    void FormClose() override;
    void btnPotrdiClick();
    void btnIzpisiClick();
    void btnIzhodClick();

private:
    void vc_keyReturnIzbira(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF5(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    std::array<QVariant, 5> current_values() const;
    bool locate(const QStringList& fields, const QVariantList& values, bool partial);
    void show_row(int row);

    std::unique_ptr<db::Query> qdat_;
    std::unique_ptr<memdata::MemDataset> memdat_;
    db::Dataset* data_ = nullptr;
    DatasetTableModel* model_ = nullptr;
    QString error_;
};

ChooseRowResult choose_row(ChooseRowOptions& options);
ChooseRowResult choose_row_default_widths(ChooseRowOptions& options);

// The two-value short forms: two decimals, no widths, v3 to v5 unused. Only on a choice
// are the values written back (a value whose field name is empty keeps what it held).
struct PickFromQueryOptions {
    QString NewCaption, SqlStr;
    QString ime_v1, ime_v2;
    QStringList nazivi_stolpcev;
    int sirina = 0, visina = 0;
    QString c_opis, c_potrdi, c_izpisi, c_izhod;
    proc_izpisi_izbiro proc_izp;
    Qt::WindowState win_state = Qt::WindowNoState;
    QString ime_baze;
    bool obvestilo_ni_zapisov = false;
    bool brez_izbire = false;
    bool na_prvi_zapis = false;
    db::Dataset* DataSet = nullptr;
    QString DodatniOpisForme;
    TProcIzbiraVnosaIzberi OnIzberi;
    bool PotrdiZapiranje = false;
    bool ALocateV2 = false;
};
ChooseRowResult pick_from_query_int(const PickFromQueryOptions& options, int& v1, int& v2);
ChooseRowResult pick_from_query_str(const PickFromQueryOptions& options, QString& v1, QString& v2);

}  // namespace zeter
