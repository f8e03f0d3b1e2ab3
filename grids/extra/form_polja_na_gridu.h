#pragma once
// Tform_polja_na_gridu ("Nastavitev dodatnih polj na gridu"): the extra-column
// definitions of one grid, of every owner; Tform_polja_na_gridu_vnos ("Vnos dodatnega
// polja na gridu") edits one: owner, decimals, switched off, the SQL, which is checked on
// the grid's dataset before it is kept (a faulty one only as inactive), and the fields of
// the table under the cursor. open_extra_columns is the entry point.

#include "forms/base/vf_prazna.h"
#include "forms/binding/dataset_table_model.h"
#include "grids/rules/settings_tables.h"

#include <QPointer>
#include <QTableView>

#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace zeter::db {
class Query;
}

namespace zeter::grids {

class CxGridView;

QString strip_form_suffix(const QString& name);

// The word of the text at the cursor as the field help takes it: back to a blank (or the
// start), then on to a blank, 41 characters or the end; trimmed.
QString word_at_cursor(const QString& text, int cursor);

class Tform_polja_na_gridu : public Tvf_prazna {
    Q_OBJECT
public:
    explicit Tform_polja_na_gridu(QWidget* parent = nullptr);
    ~Tform_polja_na_gridu() override;

    QPointer<QTableView> grid;
    QPointer<CxGridView> gtv;
    QString ime_form;
    QString ime_grid;
    db::Dataset* data_set = nullptr;
    QString ime_postaje;     // 20 characters
    QString ime_uporabnika;  // 20 characters

    db::Query* fdat() const { return fdat_.get(); }
    const SettingsTable& table() const { return table_; }
    ListFilter list_filter() const;
    QTableView* grid_dat = nullptr;
    QLabel* l_izklopljeno = nullptr;

    void FormShow() override;
    void nov_vnosClick() { EditEntry(true); }
    void popraviClick();
    void brisiClick();
    void konecClick() { reject(); }
    void EditEntry(bool nov);
    int next_extra_column_code() const;
    void refresh(int code = -1);
    int current_code() const;

private:
    SettingsTable table_;
    std::unique_ptr<db::Query> fdat_;
    DatasetTableModel model_;
};

class Tform_polja_na_gridu_vnos : public Tvf_prazna {
    Q_OBJECT
public:
    Tform_polja_na_gridu_vnos(Tform_polja_na_gridu* parent_forma, bool nov_vnos);
    ~Tform_polja_na_gridu_vnos() override;

    Tform_polja_na_gridu* parent_forma;
    bool nov_vnos;
    bool shrani_vnos = false;

    QLineEdit* sifra = nullptr;
    QLineEdit* naziv = nullptr;
    std::array<QRadioButton*, 3> lastnik{};
    QComboBox* st_decimalk = nullptr;
    QCheckBox* neaktiven = nullptr;
    QPlainTextEdit* sql = nullptr;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void shraniClick();
    void prekiniClick();
    void polja_tabeleClick();
    void prikazi_polja(const QString& table);
    bool owner_record_exists() const;
    int owner() const;

private:
    void key(QObject*, quint16& k, Qt::KeyboardModifiers);
    bool shown_ = false;
};

// "Napačen tip objekta za dodatna polja!" for anything but a database grid or a cx view.
void open_extra_columns(QWidget* component);

}  // namespace zeter::grids
