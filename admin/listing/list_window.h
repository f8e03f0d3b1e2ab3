#pragma once
// A window that lists an in-memory table the administration commands gather (connected
// users, file sizes): a title, the chosen columns in the chosen order with their captions
// and widths in characters, and an optional footer line. The window owns the table.

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QLabel;
class QTableView;

namespace zeter {

class DatasetTableModel;

namespace memdata {
class MemDataset;
}

struct ListColumn {
    QString field;
    QString caption;
    int width = 10;  // characters
    int decimals = -1;  // a floating-point field shown with so many decimals; below 0 its own text
};

class ListWindow : public QDialog {
    Q_OBJECT
public:
    ListWindow(const QString& title, std::unique_ptr<memdata::MemDataset> table, const std::vector<ListColumn>& columns,
               QWidget* parent = nullptr);
    ~ListWindow() override;

    void set_footer(const QString& text);

    memdata::MemDataset& table() const { return *table_; }
    QTableView* grid() const { return grid_; }
    // The captions of the visible columns, left to right.
    QStringList visible_captions() const;
    // The text of a visible column (left to right) in a row of the grid.
    QString cell_text(int row, int visible_column) const;
    int row_count() const;

protected:
    // The window that opened the list takes the keyboard again: a desktop may leave it
    // to no window, so the next key on it would go nowhere until a click.
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<memdata::MemDataset> table_;
    DatasetTableModel* model_ = nullptr;
    QTableView* grid_ = nullptr;
    QLabel* footer_ = nullptr;
};

}  // namespace zeter
