#pragma once
// Tvf_help: the modal window that shows a text its caller composes line by line (a
// help text, an advanced search's condition, an SQL error report). Each line is a row
// of a two-column grid; lines that begin with "#" are formula lines whose code and
// description go to separate columns. The grid has a find panel (it searches, it does
// not filter), Ctrl+C copies the focused cell, and "&Tiskaj" prints the whole text.

#include "core/sql/sql_error_report.h"
#include "forms/base/vf_prazna.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QPushButton;
class QTableView;
class QTabWidget;
class QTextEdit;

namespace zeter {

namespace memdata {
class MemDataset;
}
class DatasetTableModel;

// One row of the window's table.
struct HelpRow {
    QString formula;      // the code (at most 10 characters), four blanks for a plain line
    QString opis;         // the description, or the whole plain line
    QString formula_org;  // the code up to its first ",", "-" or "."
    bool operator==(const HelpRow&) const = default;
};

// The row of one line: an empty line gives an empty row, a formula line without a
// description none.
std::optional<HelpRow> help_line_row(const QString& line);

class Tvf_help : public Tvf_prazna {
    Q_OBJECT

public:
    explicit Tvf_help(QWidget* parent = nullptr);
    ~Tvf_help() override;

    QTabWidget* pc = nullptr;
    QTableView* grid_dat = nullptr;
    QLineEdit* find_edit = nullptr;
    QTextEdit* re = nullptr;
    QPushButton *tiskaj = nullptr, *konec = nullptr, *prenesi = nullptr;
    QCheckBox* samo_vsebina = nullptr;
    QLabel* lab_dokument = nullptr;
    QLineEdit* dokument = nullptr;

    void dodaj_vrstice(const QStringList& stx);
    // The size (0: the main form's) and style (1 bold, 2 italic, 3 both, 4 underlined,
    // 5 bold underlined, 6 italic underlined, 7 all three) of the text added afterwards.
    void velikost(int Num, int TipPisave);
    int ShowModal();

    memdata::MemDataset& mem() const { return *mem_; }
    DatasetTableModel* model() const { return model_; }

    void tiskajClick();
    // The whole text on the printer, titled "Navodila".
    void print_to(QPrinter& printer);
    void kopiraj_celico();
    // Moves to the next row (from the one after the current) whose text holds the
    // find text; false when none does.
    bool najdi_naprej();

    void FormShow() override;

private:
    void print_report(int slot);

    std::unique_ptr<memdata::MemDataset> mem_;
    DatasetTableModel* model_ = nullptr;
};

// The help-text window of the SQL error report.
void show_help_text_window(const QString& caption, const std::vector<HelpTextLine>& lines);

}  // namespace zeter
