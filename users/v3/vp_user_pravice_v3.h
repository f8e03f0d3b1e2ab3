#pragma once
// Tvf_user_pravice_v3: one user of the V3 scheme edited completely in memory: his data
// and password, the programs he may use with their rights for all companies, the
// companies forbidden to him and his individual rights. Each single right is edited in
// the rights entry form; the form writes nothing to the database.

#include "forms/newgen/vf_n_prazna.h"
#include "users/v3/user_records_v3.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

class QAbstractItemView;
class QAction;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace zeter {

class DatasetTableModel;
namespace memdata {
class MemDataset;
}

// The menus without line breaks, with "; Opombe: " and the notes when there are any.
QString RightsSummary(const TUporabnikFirmaProg& right);
// The caption fitted to `room` pixels of the metrics: padded with blanks or cut with "...".
QString fit_caption(const QString& text, const QFontMetrics& metrics, int room);

class Tvf_user_pravice_v3 : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tvf_user_pravice_v3(QWidget* parent = nullptr);
    ~Tvf_user_pravice_v3() override;

    // Set by the caller before showing.
    RecUporabnik EnUser;
    bool NewUser = false;
    std::map<int, QString> BufFirme;
    std::map<QString, int> UserIndex;
    QStringList BufProgrami;  // position 0: all programs
    int Izhod = -1;

    QTabWidget* PageControl1 = nullptr;
    QLineEdit* edNaziv = nullptr;
    QLineEdit* edIme = nullptr;
    QLineEdit* edPriimek = nullptr;
    QLineEdit* edGSM = nullptr;
    QLineEdit* edEMail = nullptr;
    QCheckBox* cbNeaktiven = nullptr;
    QLineEdit* edWinUser = nullptr;
    QLineEdit* edGeslo = nullptr;
    QLineEdit* edPotrditev = nullptr;
    QCheckBox* cbObvezno = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    std::vector<QCheckBox*> ProgramBoxes;     // position 0: all programs
    std::vector<QPushButton*> ProgramButtons;  // position 0 unused (null)

    memdata::MemDataset* mtPodjetja() const { return mt_companies_.get(); }
    memdata::MemDataset* mtPravice() const { return mt_rights_.get(); }
    QAbstractItemView* grPodjetja() const { return gr_companies_; }
    QAbstractItemView* grPravice() const { return gr_rights_; }
    QAction* action(const QString& name) const;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;

    QString FitButtonCaption(int p, const QString& summary) const;
    void ProgramCheckClick(int p);
    void ProgramButtonClick(int p);
    // The position of the edited right, -1 when the entry form was cancelled.
    int EditProgramRights(const QString& code);
    int EditCompanyRights(int firma, const QString& code);

    void actPotrdiExecute();
    void actPrekiniExecute();
    void actDodajPodjetjeExecute();
    void actDodajPraviceExecute();
    void actBrisiPodjetjeExecute();
    void actBrisiPraviceExecute();

private:
    void build_page1(QWidget* page);
    void build_program_page();
    QString company_name(int firma) const;
    void append_right_row(const TUporabnikFirmaProg& right);
    void fill_right_row(const TUporabnikFirmaProg& right);
    void append_company_row(int firma);
    static void fit(QAbstractItemView* view);
    bool check_on_ = false;
    bool shown_ = false;
    QWidget* program_page_ = nullptr;
    std::unique_ptr<memdata::MemDataset> mt_companies_;
    std::unique_ptr<memdata::MemDataset> mt_rights_;
    DatasetTableModel* ds_companies_ = nullptr;
    DatasetTableModel* ds_rights_ = nullptr;
    QAbstractItemView* gr_companies_ = nullptr;
    QAbstractItemView* gr_rights_ = nullptr;
};

}  // namespace zeter
