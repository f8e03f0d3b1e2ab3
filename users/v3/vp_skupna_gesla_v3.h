#pragma once
// Tvf_skupna_gesla_v3: "Administracija uporabnikov in gesel (V3)". One grid row per user
// with his Windows name, his rights in each program, his individual rights and his
// forbidden companies; every operation writes its result at once through the V3 store
// and puts the record and the grid row back to the stored state when a write fails.

#include "forms/newgen/vf_n_prazna_cel.h"
#include "users/policy/vp_gesla.h"
#include "users/v3/rights_store_v3.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractItemView;
class QAction;
class QPushButton;

namespace zeter {

class DatasetTableModel;
class TSplash;

namespace memdata {
class MemDataset;
}

// The cell texts of one user's grid row.
QString program_cell_text_v3(const RecUporabnik& rec, const QString& code);
QString companies_cell_text_v3(const RecUporabnik& rec);
QString forbidden_cell_text_v3(const RecUporabnik& rec);
// " (Administrator: ...)" for a built-in administrator's id, empty otherwise.
QString administrator_caption_suffix(int user_id);

class Tvf_skupna_gesla_v3 : public Tvf_n_prazna_cel {
    Q_OBJECT

public:
    // The register connection ("BAZA_FIRME_X2") must be registered while the window lives.
    explicit Tvf_skupna_gesla_v3(QWidget* parent = nullptr);
    ~Tvf_skupna_gesla_v3() override;

    int IxIzhod = 0;
    TRecParamGesla ParamGesla;
    TSplash* Progress = nullptr;  // the caller's, may be none
    QStringList NamesceniProgrami;
    QString WorkingFolder;        // the folder of the program files; empty: the current one
    RightsV3Buffers buf;

    static QString connection_name();
    memdata::MemDataset* mt() const { return mt_.get(); }
    QAbstractItemView* grid() const { return grid_; }
    QAction* action(const QString& name) const;
    QPushButton* button(const QString& name) const;
    int column_of(const QString& field) const;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormClose() override;

    // ux 0 or less: the whole table; above 0: that user's row only.
    struct MemTablesFill {
        bool disable_controls = false;  // the controls stay disabled while the tables fill
        bool own_progress = false;      // a progress window of its own
    };
    void KreirajMemTabele(int ux, MemTablesFill how);
    void NapolniCxGride();
    // The grid's current user: his position (0: none, a deleted user's row included).
    int CurrentUser(QString* name = nullptr);
    bool focus_user(int ux);
    // An operation on one user runs only while the focus is not on a button or a tab.
    bool command_allowed() const;

    // Group buttons.
    int grouping_levels() const;
    void collapse_all_groups();
    void expand_all_groups();
    void expand_first_level();
    void expand_first_two_levels();

    // The switch; from_button false reads only (no question, no write).
    void actSkupnaGeslaVklopExecute(bool from_button);
    void PolicySettings();
    void leave();

    // Operations.
    void EditUser(bool new_user);
    void EditUserData();
    void CopyUserRights();
    void DeleteUser();
    void actBrisanjeUporabnikovBrezExecute();
    void actPosljiEmailExecute();
    void actIzpisPravicUsersExecute();
    void actIzpisPravicFirmeExecute();

    // The individual rights form: edits the record and gives true when it was confirmed.
    // Empty: the form is not available and the operation does nothing.
    std::function<bool(RecUporabnik& rec, bool new_user, Tvf_skupna_gesla_v3& admin)> rights_form;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void create_actions();
    void create_memory_table();
    std::vector<QVariant> row_values(int ux) const;
    void reload_grid();
    void fit_columns();
    // The stored state of the user back in his record and row, after a failed write.
    void restore_user(int ux, const QString& name);
    void read_everything(TSplash& progress);

    std::unique_ptr<memdata::MemDataset> mt_;
    DatasetTableModel* ds_ = nullptr;
    QAbstractItemView* grid_ = nullptr;
    QWidget* pnlCommands_ = nullptr;
    bool shown_ = false;
    friend class UserCellDelegateV3;
};

}  // namespace zeter
