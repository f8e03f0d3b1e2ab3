#pragma once
// TfIzbiraVecZapisov: the multi-record picker. The rows of a statement (or of a code
// list) are copied into a memory table `dat` whose first field IZBRAN mirrors the marks;
// the user marks records and gets back the selection text (selection_text.h) that names
// them. choose_many_from_query builds, shows and frees it; open_multi_select_for_code_list
// only builds it for a code list, and its caller shows it (and may show it again after
// OsveziData). A statement that does not open, or lacks the key field, is a result the
// caller shows.

#include "codelists/selection_text.h"
#include "forms/newgen/vf_n_prazna_cel.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QTimer;
class QToolButton;

namespace zeter {

namespace db {
class Dataset;
class Query;
}  // namespace db
namespace memdata {
class MemDataset;
}
class DatasetTableModel;
class PickerFilterModel;

class TfIzbiraVecZapisov : public Tvf_n_prazna_cel {
    Q_OBJECT
public:
    explicit TfIzbiraVecZapisov(QWidget* parent = nullptr);
    ~TfIzbiraVecZapisov() override;

    // Components.
    QLineEdit* teIskalniNiz = nullptr;
    QLabel* lblIskanje = nullptr;
    QToolButton *btnF1 = nullptr, *btnF3 = nullptr, *btnF8 = nullptr;
    QTableView* gDat = nullptr;
    QLabel* footer = nullptr;  // the number of marked records
    QPlainTextEdit* m_koda = nullptr;
    QCheckBox* db_nastej_vse = nullptr;
    QPushButton *btnIzberi = nullptr, *btnIzberiVse = nullptr, *btnPocisti = nullptr, *btnObrni = nullptr,
                *btnPotrdi = nullptr, *btnPrekini = nullptr;
    // The filter row: one box per grid column.
    std::vector<QLineEdit*> filter_row;
    QTimer* SearchTimer = nullptr;
    QTimer* FilterTimer = nullptr;

    // State.
    int fSifraColumnIndex = -1, fSifra2ColumnIndex = -1, fIzbiraColumnIndex = -1;
    int fIzbranRecordIndex = -1;
    QMap<QString, Qt::SortOrder> fSortMap;
    QString fIzbira;
    bool PreverjamOperatorje = true;
    QStringList Captions, BooleanPolja;
    int izhod = 1;
    bool preverjam = false;
    QString Polje, Polje2;
    QString ImeTabele;
    int stevilo_izbranih = 0;
    bool NoSplash = false;
    // Options every caller of this system leaves off; kept as given.
    QString SumPolje, SumCaption;
    std::array<bool, 5> Moznosti{};
    bool BestFit = false, FocusLast = false;

    memdata::MemDataset* dat() const { return dat_.get(); }
    const SelectionMarks& marks() const { return marks_; }
    DatasetTableModel* model() const { return model_; }
    QSortFilterProxyModel* proxy() const;

    // Loads the source's rows (the query is kept for OsveziData); false with error().
    bool NaloziData(std::unique_ptr<db::Query> source);
    void NastaviStolpce();
    void NastaviIzbiro(const QString& text, bool remove_blanks);
    void preracunaj();
    void OsveziData(const QString& Koda);
    // The visible column of the field (any case); -1 for none.
    int GetColumnIndex(const QString& field) const;
    QString GetSifraZapisa(int record) const;
    const QString& error() const { return error_; }

    // Commands.
    void Izberi();
    void IzberiVse();
    void PocistiIzbiro();
    void ObrniIzbiro();
    // False (with the message) when a marked key cannot be named in a text.
    bool Potrdi();
    void Prekini();
    void Sortiraj(const QString& field);
    void IskanjePoNazivu();
    void IskanjePoSifri();
    void IskanjeKjerkoli();
    void apply_search_text(bool sort);
    // Flips one record (a click on its IZBRAN cell).
    void flip_record(int record);

    void ShowModal();
    void FormShow() override;
    void FormClose() override;
    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_ui();
    // The records shown by the grid (source rows), all when nothing is hidden.
    std::vector<int> shown_records() const;
    std::vector<int> selected_records() const;
    void set_marks(const std::vector<int>& records, int mode);  // 0 clear, 1 mark, 2 flip
    // Writes the marks into dat's IZBRAN field and shows them (OsveziOznake).
    void OsveziOznake();
    void sort_by_key();
    void run_marking(const std::vector<int>& records, int mode, const QString& progress_text);
    void place_filter_row();
    void keep_fixed_columns();

    std::unique_ptr<db::Query> qSource;
    std::unique_ptr<memdata::MemDataset> dat_;
    SelectionMarks marks_;
    std::vector<int> record_of_mark_;  // dat row -> index into marks_
    DatasetTableModel* model_ = nullptr;
    PickerFilterModel* proxy_ = nullptr;
    QButtonGroup* search_group_ = nullptr;
    QString error_;
    bool moving_columns_ = false;
};

// Section and values of the picker's saved size.
inline constexpr const char* kPickerSettings = "TfIzbiraVecZapisov";

// unique_form_name: the name + "_" + table when no window of the application bears it,
// else the name, "_", the first free number, "_" and the table.
QString unique_form_name(const QString& name, const QString& table);

// The parameter dialog's text helpers (split_to_list_upper and join_list of core).
void split_text_to_list(const QString& text, QStringList& list, QChar separator, bool allow_duplicates = false,
                        bool clear_first = true);
QString join_list_to_text(const QStringList& list, QChar separator, bool quote);

struct ChooseManyOptions {
    QString Sql;
    bool NastejVse = false;
    QString Polje;
    QString ImeBaze;
    bool PreverjamOperatorje = true;
    QString SumPolje, SumCaption;
    QString Caption;
    QString BooleanPolja;  // separated by "," or ";"
    std::array<bool, 5> Moznosti{};
    QString ImeKomponente;
    bool BestFit = false;
    bool FocusLast = false;
    bool OdstraniPresledke = true;
};
struct ChooseManyResult {
    int result = 0;  // 1: confirmed, izbira holds the new text
    QString error;   // the data could not be read (nothing was shown)
};
ChooseManyResult choose_many_from_query(QString& izbira, const ChooseManyOptions& options);

struct MultiSelectForCodeListOptions {
    QString ImeSifranta;
    QString Koda;  // the current selection text
    QStringList Polja, Captions, BoolPolja;
    QString DodatniPogoj;  // a caller's SQL condition, never a user's
    bool NastejVse = false;
    QString Polje;    // empty: the code list's code field
    QString ImeBaze;
    bool PreverjamOperatorje = true;
    QString SumPolje, SumCaption;
    QString Caption;
    std::array<bool, 5> Moznosti{};
    QString ImeKomponente;
};
// The window for the code list, built and loaded but not shown; picker stays as it was
// for an unknown list (after the message). error: the data could not be read (the
// window then holds no data).
void open_multi_select_for_code_list(const MultiSelectForCodeListOptions& options,
                                     std::unique_ptr<TfIzbiraVecZapisov>& picker, QString* error = nullptr);

}  // namespace zeter
