#pragma once
// Tvf_skupna_gesla: "Administracija uporabnikov in gesel", the administration of the
// shared passwords (version 2). One grid row per company and user with one column per
// program, drawn from the rights matrix; every command writes the store and the matrix
// together, in one transaction, and puts both back when a step fails.

#include "forms/newgen/vf_n_prazna_cel.h"
#include "users/matrix/rights_matrix.h"
#include "users/policy/vp_gesla.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAbstractItemView;
class QAction;
class QMenu;
class QPushButton;
class QModelIndex;

namespace zeter {

class DatasetTableModel;
struct TvMultiSifResult;
class TSplash;

namespace paramdialog {
class TForm_ekran;
}

namespace db {
class Connection;
}
namespace memdata {
class MemDataset;
}

namespace users {
// The company choice of the rights dialogs: ZAVIZ's code and name.
inline const QStringList kCompanyFields{QStringLiteral("SIFRA"), QStringLiteral("NAZIV")};
inline const QStringList kCompanyCaptions{QStringLiteral("Podjetje"), QStringLiteral("Naziv podjetja")};
}  // namespace users

// What GetFocusedCell finds under the grid's focus.
struct FocusedCell {
    int user = 0;     // index into Users; 0: the row names no user
    int company = 0;  // index into BufFirme
    int program = 0;  // index into BufProgrami
    QString user_name;
    QString program_code;
    bool program_column = false;
};

class Tvf_skupna_gesla : public Tvf_n_prazna_cel {
    Q_OBJECT

public:
    // The rights connection ("BAZA_FIRME_X2") must be registered while the window lives.
    explicit Tvf_skupna_gesla(QWidget* parent = nullptr);
    ~Tvf_skupna_gesla() override;

    int MemFx = 0;
    int MemUx = 0;
    int IxIzhod = 0;
    int BrisanjePravicIdx = 0;
    TRecParamGesla ParamGesla;
    RightsMatrix m;  // Users, BufFirme, BufProgrami
    QStringList NamesceniProgrami;
    bool NovSistem = false;

    memdata::MemDataset* mt() const { return mt_.get(); }
    QAbstractItemView* grid() const { return grid_; }
    QAction* action(const QString& name) const;
    QPushButton* button(const QString& name) const;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormClose() override;

    struct MemTablesFill {
        bool disable_controls = false;  // the controls stay disabled while the tables fill
        bool own_progress = false;      // a progress window of its own
    };
    void KreirajMemTabele(int MinIx, int MaxIx, int Fx, int Px, MemTablesFill how);
    void NapolniCxGride(int MinIx);
    FocusedCell GetFocusedCell();
    // Puts the grid's focus on the row of the company and user, in the column of the
    // field (empty: the current column); false when there is no such row.
    bool focus_row(int fx, int ux, const QString& field = {});
    // The grid column of a field of mt; -1 when none.
    int column_of(const QString& field) const;

    // Views and group buttons.
    void view_by_companies();
    void view_by_users();
    void collapse_all_groups();
    void expand_all_groups();
    void expand_first_level();
    void expand_first_two_levels();
    int grouping_levels() const;

    // Commands.
    void AddUser();
    void EditUserData();
    bool SavePassword(int user, const QString& name);
    void actPosljiEmailExecute();
    void EditUserRights();
    void AddUserRights();
    void DeleteRights(int mode);
    void RefreshRowCells(int user, int company, int first_program, int last_program, const QString& menus,
                         const QString& notes, bool UserJeSkupina, const QString& SkupinaNaziv, int BrisanjeNacin,
                         bool BrisanjeOpombe);
    void CopyUserRights();
    void CopyCompanyRights();
    void CopyProgramRights();
    void PrintGrid();
    void ExportGrid();
    void PolicySettings();
    void leave();

    // A command acts only while the focus is not on a button or a tab.
    bool command_allowed() const;

    // The export's target: the file name as chosen ("Shrani kot"); tests replace it.
    std::function<QString()> choose_export_file;

    void vc_keyEscape_(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // One unit of work: a transaction on the rights connection and the state of the
    // matrix and the grid rows from before it, put back when a step fails.
    class Change {
    public:
        explicit Change(Tvf_skupna_gesla& form);
        ~Change();
        // Takes a step's result; false once any step failed.
        bool step(bool ok);
        bool ok() const { return ok_; }
        // Commits, or rolls back and restores; true when the change is stored.
        bool finish();

    private:
        Tvf_skupna_gesla& form_;
        std::vector<RecUporabnikFirmeProgrami> users_;
        std::vector<std::vector<QVariant>> rows_;
        bool ok_ = true;
        bool started_ = false;
        bool done_ = false;
    };

    void create_actions();
    void create_memory_table();
    // What the rows of one fill share: each program's grid columns, each company's text and
    // every rights text already made (a few texts repeat over many rows).
    struct RowParts {
        QHash<QString, std::vector<int>> program_columns;  // in column order
        std::vector<QString> companies;
        QHash<QString, QString> cells;
    };
    RowParts row_parts() const;
    std::vector<QVariant> row_values(int ux, int fx, RowParts& parts) const;
    QString cell_text(const RecUporabnikProgram& e) const;
    void reload_grid();
    void fit_columns();
    void apply_view(const QString& group_field);
    // The rights chosen by a company picker, its range of company indexes; false when
    // the range is not valid.
    bool picker_range(TvMultiSifResult& picker, int& first, int& last) const;
    // The trimmed non-empty lines joined with CR LF.
    static QString joined_lines(const QStringList& lines);
    // AddUser's steps: the form, the entry read back from it, its first fault (with the
    // field it is in), and the user with his data, password and rights stored.
    struct NewUser;
    void build_new_user_form(paramdialog::TForm_ekran& d, NewUser& u);
    void read_new_user_entry(NewUser& u);
    QString new_user_error(const NewUser& u, const void*& field) const;
    int store_new_user_record(const NewUser& u, Change& change);
    bool grant_new_user_rights(NewUser& u, int ux, Change& change, TSplash& splash);

    std::unique_ptr<memdata::MemDataset> mt_;
    DatasetTableModel* ds_ = nullptr;
    QAbstractItemView* grid_ = nullptr;
    QWidget* pnlCommands_ = nullptr;
    QMenu* popup_ = nullptr;
    bool grid_built_ = false;
    int hold_grid_ = 0;        // while above 0 the grid does not follow its table
    bool grid_stale_ = false;  // the table changed while the grid was held
    friend class UserCellDelegate;
};

// Opens the window modally on its own connection to the companies database, with the
// program codes of the site (element 0 unused).
void show_user_administration_v2(const QStringList& site_program_codes);

// The administration's own connection "BAZA_FIRME_X2" to "firme.fdb"; an error while
// opening is swallowed (the reads that follow report it).
std::unique_ptr<db::Connection> OpenRegisterConnection();
// The connection "BAZA2_" + the company number in 3 digits to the company's data
// database; false when it did not open (the connection is made in any case).
bool OpenCompanyDatabase(std::unique_ptr<db::Connection>& connection, int company);
void CloseConnection(std::unique_ptr<db::Connection>& connection);

// The text of a grid cell: the menus with CR LF as two blanks, trimmed, cut to 30;
// "--" when empty.
QString rights_cell_text(const QString& menus);

}  // namespace zeter
