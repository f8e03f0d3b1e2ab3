#pragma once
// TVCtrlGrid: a string grid with a type letter per column ("A" right-aligned text, "B"
// yes/no, "C" text, "D" date, "I" integer, "R" amount with ColDecimalk decimals) that
// decides how cells are aligned and typed. A hook colours each cell; the current row is
// repainted whole when it changes, so that a form can highlight it. It declares itself a
// typed grid (GridKind::Ctrl) for the base forms.

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QTableWidget>

#include <array>
#include <functional>

namespace zeter {

class TVCtrlGrid : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kTypedColumns = 100;

    explicit TVCtrlGrid(QWidget* parent = nullptr);

    // A blank outside the columns and from column 100 on. Writing an index not below the
    // column count throws std::out_of_range("Grid index out of range"); from 100 on it
    // is ignored.
    QChar ColTypes(int index) const;
    void setColTypes(int index, QChar type);
    int ColDecimalk(int index) const;
    void setColDecimalk(int index, int decimals);

    QString BoolStrVal(bool value) const { return value ? BoolCharTrue : BoolCharFalse; }

    // 0 as the platform leaves it, 1 at the end of the text, 2 at the start.
    int EditSelectType = 0;
    bool DrawFixedCols = false;
    bool DrawFixedRows = false;
    QString BoolCharTrue = QStringLiteral("1");
    QString BoolCharFalse = QStringLiteral("0");
    QPixmap BoolImageFalse;  // image 0
    QPixmap BoolImageTrue;   // image 1
    bool ShowBoolImage = false;
    bool AlignFixedRow = false;
    int FixedRows = 0;
    int FixedCols = 0;

    using GetCellParams = std::function<void(int col, int row, QFont& font, QColor& background)>;
    GetCellParams OnGetCellParams;

    bool is_fixed(int row, int col) const { return row < FixedRows || col < FixedCols; }
    // Where the editor's caret goes after a keyboard move (EditSelectType), once.
    int take_pending_caret_rule();
    void note_keyboard_move() { moved_by_key_ = true; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void current_changed(int row, int col, int old_row, int old_col);

    std::array<QChar, kTypedColumns> types_{};
    std::array<unsigned char, kTypedColumns> decimals_{};
    bool moved_by_key_ = false;
};

}  // namespace zeter
