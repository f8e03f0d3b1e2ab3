/*
 * Reads the columns of a grid into a table of five text cells per row, lets the user change them
 * there, and writes the table back to the grid on save. The table is the working copy: selecting a
 * row copies it into the editor fields below, F5 copies the fields back, and the other actions
 * insert, delete, swap or reload rows. tr_vrsta ties them together: it is the selected row counted
 * from 1, while the table widget counts from 0. The target, g or gtv, has to be set before
 * FormShow first runs, because the columns are loaded just once.
 */
#include "grids/columns/form_nastavitev_grida.h"

#include "forms/keys/vc_key.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/cx/view_stream.h"
#include "grids/handlers/slot_dialogs.h"
#include "grids/layout/grid_keys.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter::grids {

namespace {
// These words are the visibility state itself, not just display text: rows are written with them
// and compared against them. The empty cell of a newly inserted row matches neither, so it saves
// as not visible but is not removed with the hidden columns.
const QString kViden = QStringLiteral("viden");
const QString kSkrit = QStringLiteral("skrit");
}  // namespace

Tform_nastavitev_grida::Tform_nastavitev_grida(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("form_nastavitev_grida"));
    setWindowTitle(QStringLiteral("Nastavitev grida"));
    auto* layout = new QVBoxLayout(this);
    sgrid = new QTableWidget(0, 5, this);
    sgrid->setObjectName(QStringLiteral("sgrid"));
    sgrid->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("Ime polja v bazi"), QStringLiteral("Legenda"), QStringLiteral("Sirina"),
         QStringLiteral("Viden/skrit")});
    sgrid->setColumnWidth(0, 40);
    sgrid->setColumnWidth(1, 230);
    sgrid->setColumnWidth(2, 230);
    sgrid->verticalHeader()->hide();
    sgrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be typed into, so changes come through the editor fields and the visibility
    // cell holds one of the two known words or nothing.
    sgrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(sgrid, 1);

    auto* editor = new QGridLayout;
    st = new QLineEdit(this);
    st->setObjectName(QStringLiteral("st"));
    st->setReadOnly(true);
    st->setMaximumWidth(50);
    polje = new QComboBox(this);
    polje->setObjectName(QStringLiteral("polje"));
    polje->setMaxVisibleItems(20);
    opis = new QLineEdit(this);
    opis->setObjectName(QStringLiteral("opis"));
    opis->setMaxLength(60);
    sirina = new QLineEdit(this);
    sirina->setObjectName(QStringLiteral("sirina"));
    // Limits typing only. The field can still be left empty, which becomes width 0 on save.
    sirina->setValidator(new QIntValidator(0, 99999, sirina));
    sirina->setMaximumWidth(70);
    viden = new QCheckBox(QStringLiteral("Viden"), this);
    viden->setObjectName(QStringLiteral("viden"));
    filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("filter"));
    filter->setMaxLength(60);
    editor->addWidget(st, 0, 0);
    editor->addWidget(polje, 0, 1);
    editor->addWidget(opis, 0, 2);
    editor->addWidget(sirina, 0, 3);
    editor->addWidget(viden, 0, 4);
    editor->addWidget(new QLabel(QStringLiteral("Filter polj"), this), 1, 0);
    editor->addWidget(filter, 1, 1);
    layout->addLayout(editor);

    auto* buttons = new QHBoxLayout;
    auto button = [&](const QString& name, const QString& text, void (Tform_nastavitev_grida::*slot)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        // In a dialog, Enter in a line edit would otherwise press an auto-default button.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(QStringLiteral("Button2"), QStringLiteral("F5 Potrdi vrstico"), &Tform_nastavitev_grida::Button2Click);
    button(QStringLiteral("Button5"), QStringLiteral("F6 Vrini stolpec"), &Tform_nastavitev_grida::Button5Click);
    button(QStringLiteral("Button1"), QStringLiteral("F7 Briši stolpec"), &Tform_nastavitev_grida::Button1Click);
    button(QStringLiteral("Button6"), QStringLiteral("F8 Privzeta nastavitev"), &Tform_nastavitev_grida::Button6Click);
    button(QStringLiteral("Button4"), QStringLiteral("F9 Shrani nastavitev"), &Tform_nastavitev_grida::Button4Click);
    button(QStringLiteral("Button3"), QStringLiteral("ESC Prekliči nastavitev"), &Tform_nastavitev_grida::Button3Click);
    button(QStringLiteral("BitBtn1"), QStringLiteral("GOR"), &Tform_nastavitev_grida::BitBtn1Click);
    button(QStringLiteral("BitBtn2"), QStringLiteral("DOL"), &Tform_nastavitev_grida::BitBtn2Click);
    button(QStringLiteral("Button7"), QStringLiteral("Briši skrite stolpce"), &Tform_nastavitev_grida::Button7Click);
    layout->addLayout(buttons);

    // Moving between cells of one row does not reload the editors, so unconfirmed input survives.
    // For the same reason, actions that may end on the same row number call sgridSelectCell
    // themselves.
    connect(sgrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previous, int) {
        if (row >= 0 && row != previous)
            sgridSelectCell(row + 1);
    });
    // textEdited fires for typing but not for clear(), so the clearing in obnovi_combobox(1) does
    // not come back here as a filter change.
    connect(filter, &QLineEdit::textEdited, this, [this] { filterChange(); });
    for (int k : {vk::F5, vk::F6, vk::F7, vk::F8, vk::F9, vk::Escape})
        vc_key->bind(k, this, &Tform_nastavitev_grida::key);
    resize(900, 520);
}

Tform_nastavitev_grida::~Tform_nastavitev_grida() = default;

// Both targets are held as QPointer: a grid destroyed while the form lives reads as null and its
// branches are skipped. When both are set, g wins throughout.
void Tform_nastavitev_grida::set_db_grid(QTableView* grid) { g = grid; }

void Tform_nastavitev_grida::set_cx_view(CxGridView* view) { gtv = view; }

// Runs the same methods as the buttons, so a key and its button cannot differ. The key code is
// copied first because k, a reference to the caller's value, is set to 0 before the action runs.
void Tform_nastavitev_grida::key(QObject*, quint16& k, Qt::KeyboardModifiers) {
    const int pressed = k;
    k = 0;
    switch (pressed) {
    case vk::F5: Button2Click(); break;
    case vk::F6: Button5Click(); break;
    case vk::F7: Button1Click(); break;
    case vk::F8: Button6Click(); break;
    case vk::F9: Button4Click(); break;
    case vk::Escape: Button3Click(); break;
    default: break;
    }
}

int Tform_nastavitev_grida::row_count() const { return sgrid->rowCount(); }

// The result has five strings even when a cell has no item or r is out of range, so callers can
// index 0 to 4 without a check.
QStringList Tform_nastavitev_grida::row(int r) const {
    QStringList out;
    for (int c = 0; c < 5; ++c) {
        const QTableWidgetItem* item = sgrid->item(r - 1, c);
        out << (item ? item->text() : QString());
    }
    return out;
}

// The row must already exist: this fills cells but adds no row, so callers first use setRowCount
// or insertRow. The table takes ownership of the new items and deletes those they replace.
void Tform_nastavitev_grida::set_row(int r, const QString& number, const QString& field, const QString& caption,
                                     const QString& width, const QString& visibility) {
    const QStringList cells{number, field, caption, width, visibility};
    for (int c = 0; c < 5; ++c)
        sgrid->setItem(r - 1, c, new QTableWidgetItem(cells.at(c)));
}

QStringList Tform_nastavitev_grida::all_fields() const {
    QStringList names;
    if (g) {
        names = dataset_field_names(g);
    } else if (gtv) {
        // Several columns may be bound to one field, so repeated names are dropped here; columns
        // without a field are left out.
        for (int c = 0; c < gtv->proxy()->columnCount(); ++c)
            if (const QString f = gtv->column_field(c); !f.isEmpty() && !names.contains(f))
                names << f;
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

void Tform_nastavitev_grida::FormShow() {
    Tvf_prazna::FormShow();
    // Showing the form again keeps the rows as edited instead of reading the grid anew.
    if (shown_once_)
        return;
    shown_once_ = true;
    std::vector<def_col_rec> columns;
    if (g) {
        columns = grid_columns(g);
    } else if (gtv) {
        // In the order the view shows them.
        const ViewState s = capture_view(*gtv);
        for (const ViewColumnState& c : s.columns)
            columns.push_back({c.visible, c.caption, c.field, c.width});
        // Each column is paired with its position and sorted by it. Captured columns A, B, C at
        // positions 2, 0, 1 give the rows B, C, A; the stable sort keeps the captured order where
        // positions are equal.
        std::vector<std::pair<int, def_col_rec>> by_position;
        for (std::size_t i = 0; i < s.columns.size(); ++i)
            by_position.emplace_back(s.columns[i].position, columns[i]);
        std::stable_sort(by_position.begin(), by_position.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        columns.clear();
        for (const auto& p : by_position)
            columns.push_back(p.second);
    }
    sgrid->setRowCount(static_cast<int>(columns.size()));
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const def_col_rec& c = columns[static_cast<std::size_t>(i)];
        set_row(i + 1, QString::number(i), c.d_field, c.d_title, QString::number(c.d_width),
                c.d_visible ? kViden : kSkrit);
    }
    // Matters for a grid without columns: no row is selected below, and the field list would stay
    // empty for a row added with F6.
    obnovi_combobox(1);
    tr_vrsta = 1;
    if (sgrid->rowCount() > 0) {
        sgrid->setCurrentCell(0, 1);
        sgridSelectCell(1);
    }
}

// Rebuilding the list selects its first name, so after typing a filter the first match is what F5
// would write, unless the user picks another.
void Tform_nastavitev_grida::obnovi_combobox(int mode) {
    if (mode == 1)
        filter->clear();
    const QString text = filter->text().toUpper();
    QStringList names;
    for (const QString& f : all_fields())
        if (text.isEmpty() || f.toUpper().contains(text))
            names << f;
    names.sort(Qt::CaseInsensitive);
    polje->clear();
    polje->addItems(names);
    if (!names.isEmpty())
        polje->setCurrentIndex(0);
}

// Loads row r into the editors and makes it the target of the next action. A row out of range,
// such as 0 after the last row is deleted, clears the editors instead. The filter is reset first,
// since a filtered list might lack the row's field.
void Tform_nastavitev_grida::sgridSelectCell(int r) {
    obnovi_combobox(1);
    tr_vrsta = r;
    if (r < 1 || r > sgrid->rowCount()) {
        st->clear();
        opis->clear();
        sirina->clear();
        viden->setChecked(false);
        return;
    }
    const QStringList cells = row(r);
    st->setText(cells.at(0));
    // Matches the whole name without regard to case. A name that is not in the list gives -1,
    // which leaves the box with nothing selected.
    polje->setCurrentIndex(polje->findText(cells.at(1), Qt::MatchFixedString));
    opis->setText(cells.at(2));
    sirina->setText(cells.at(3));
    viden->setChecked(cells.at(4) == kViden);
}

void Tform_nastavitev_grida::delete_row(int r) {
    if (r < 1 || r > sgrid->rowCount())
        return;
    // The rows below move up, renumbered.
    sgrid->removeRow(r - 1);
    // After the removal, r is the row that stood below. Deleting row 2 of four, numbered 0 to 3,
    // gives the rows now at 2 and 3 the numbers 1 and 2.
    for (int i = r; i <= sgrid->rowCount(); ++i)
        sgrid->setItem(i - 1, 0, new QTableWidgetItem(QString::number(i - 1)));
}

// Confirms the editors into the selected row and keeps one row per field: other rows with the same
// field, compared without case, are deleted.
void Tform_nastavitev_grida::Button2Click() {
    const int r = tr_vrsta;
    if (r < 1 || r > sgrid->rowCount())
        return;
    const QString field = polje->currentText();
    set_row(r, row(r).at(0), field, opis->text(), sirina->text(), viden->isChecked() ? kViden : kSkrit);
    int current = r;
    // Goes from the bottom up so that a deletion does not shift rows still to be checked. A
    // deletion above the confirmed row moves it up: confirming row 4 when row 2 holds the same
    // field leaves current at 3.
    for (int i = sgrid->rowCount(); i >= 1; --i) {
        if (i == current || row(i).at(1).compare(field, Qt::CaseInsensitive) != 0)
            continue;
        delete_row(i);
        if (i < current)
            --current;
    }
    tr_vrsta = current;
    sgrid->setCurrentCell(current - 1, 1);
}

// The new row takes the place of the selected one, which moves down. Without a valid selection it
// goes to the end, which also covers an empty table.
void Tform_nastavitev_grida::Button5Click() {
    int r = tr_vrsta;
    if (r < 1 || r > sgrid->rowCount())
        r = sgrid->rowCount() + 1;
    // The number is copied from the row above and the rows below are not renumbered, so inserting
    // at row 2 of 0, 1, 2 gives 0, 0, 1, 2. The first row gets no number.
    const QString number = r > 1 ? row(r - 1).at(0) : QString();
    sgrid->insertRow(r - 1);
    set_row(r, number, {}, {}, {}, {});
    tr_vrsta = r;
    sgrid->setCurrentCell(r - 1, 1);
    sgridSelectCell(r);
}

void Tform_nastavitev_grida::Button1Click() {
    // Kept in a local because removing the current row can move the table's current cell, and the
    // connected slot then changes tr_vrsta.
    const int r = tr_vrsta;
    if (r < 1 || r > sgrid->rowCount())
        return;
    delete_row(r);
    // The row that moved up is selected, or the new last row when the last was deleted: row 3 of 3
    // gives 2. Deleting the sole row gives 0, and sgridSelectCell(0) empties the editors.
    const int next = std::min(r, sgrid->rowCount());
    tr_vrsta = next;
    if (next >= 1)
        sgrid->setCurrentCell(next - 1, 1);
    sgridSelectCell(next);
}

// The numbers stay with their places; field, caption, width and visibility change over. Both rows
// are read before either is written.
void Tform_nastavitev_grida::swap_rows(int a, int b) {
    const QStringList ra = row(a);
    const QStringList rb = row(b);
    set_row(a, ra.at(0), rb.at(1), rb.at(2), rb.at(3), rb.at(4));
    set_row(b, rb.at(0), ra.at(1), ra.at(2), ra.at(3), ra.at(4));
}

void Tform_nastavitev_grida::BitBtn1Click() {
    const int r = tr_vrsta;
    if (r < 2 || r > sgrid->rowCount())
        return;
    swap_rows(r, r - 1);
    // The selection follows the moved column. Its new row is r - 1 counted from 1, so r - 2 for
    // the widget.
    sgrid->setCurrentCell(r - 2, 1);
    sgridSelectCell(r - 1);
}

void Tform_nastavitev_grida::BitBtn2Click() {
    const int r = tr_vrsta;
    if (r < 1 || r >= sgrid->rowCount())
        return;
    swap_rows(r, r + 1);
    sgrid->setCurrentCell(r, 1);
    sgridSelectCell(r + 1);
}

// Replaces all rows with those of def_col. The grid itself is unchanged until F9, so Esc still
// drops the defaults.
void Tform_nastavitev_grida::nastavi_default() {
    sgrid->setRowCount(static_cast<int>(def_col.size()));
    for (int i = 0; i < static_cast<int>(def_col.size()); ++i) {
        const def_col_rec& c = def_col[static_cast<std::size_t>(i)];
        set_row(i + 1, QString::number(i), c.d_field, c.d_title, QString::number(c.d_width),
                c.d_visible ? kViden : kSkrit);
    }
    if (sgrid->rowCount() > 0) {
        sgrid->setCurrentCell(0, 1);
        // Called directly because the current cell may already be in the first row, and then no
        // row change would reload the editors.
        sgridSelectCell(1);
    }
}

void Tform_nastavitev_grida::Button7Click() {
    // The remaining rows keep their numbers.
    for (int i = sgrid->rowCount(); i >= 1; --i)
        if (row(i).at(4) == kSkrit)
            sgrid->removeRow(i - 1);
    // 0 stands for no row: the actions on a row return early for it, and F6 appends.
    tr_vrsta = sgrid->rowCount() > 0 ? 1 : 0;
    if (tr_vrsta)
        sgrid->setCurrentCell(0, 1);
    sgridSelectCell(tr_vrsta);
}

void Tform_nastavitev_grida::Button3Click() {
    nastavi = 0;
    reject();
}

// Applies the table to the grid first and asks for the slot afterwards. Esc in that question gives
// nastavi 0, but the columns stay applied and the form still closes as accepted.
void Tform_nastavitev_grida::Button4Click() {
    std::vector<def_col_rec> list;
    for (int r = 1; r <= sgrid->rowCount(); ++r) {
        const QStringList cells = row(r);
        bool ok = false;
        const int w = cells.at(3).trimmed().toInt(&ok);
        // A field that must be hidden is saved as hidden even when its row says viden.
        const bool visible = cells.at(4) == kViden &&
                             !field_must_hide(cells.at(1), PrepovedanaPolja, SplosnaPrepovedNabavnihPolj);
        // Rows without a field or a caption are dropped, such as an inserted row that was never
        // filled in.
        if (cells.at(1).isEmpty() || cells.at(2).isEmpty())
            continue;
        list.push_back({visible, cells.at(2), cells.at(1), ok ? w : 0});
    }
    if (g) {
        apply_grid_columns(g, list);
    } else if (gtv) {
        // Captured afresh so that what the state holds besides its columns goes back as it was;
        // only the column list is replaced.
        ViewState s = capture_view(*gtv);
        s.columns.clear();
        QHash<QString, int> seen;
        for (int i = 0; i < static_cast<int>(list.size()); ++i) {
            const def_col_rec& c = list[static_cast<std::size_t>(i)];
            // The row order becomes the position, and the last value numbers the columns of one
            // field. Rows Cena, Ime, CENA get positions 0, 1, 2 and occurrences 1, 1, 2.
            s.columns.push_back({c.d_field, c.d_title, c.d_width, c.d_visible, i, ++seen[c.d_field.toUpper()]});
        }
        apply_view(*gtv, s, [this](const QString& f) {
            return field_must_hide(f, PrepovedanaPolja, SplosnaPrepovedNabavnihPolj);
        });
    }
    nastavi = IzberiKam();
    accept();
}

// A cx view is offered 12 slots, a database grid 8. Slots count from 1, so ime_gridov[0] is not
// used, and in both cases the first four are labelled as local to the computer.
int Tform_nastavitev_grida::IzberiKam() {
    QStringList items;
    QStringList lines;
    if (gtv && !g) {
        lines = {QStringLiteral("Izberite, kam boste shranili nastavitev preglednice."), QStringLiteral(" ")};
        for (int n = 1; n <= 12; ++n)
            items << ime_gridov[static_cast<std::size_t>(n)] + (n <= 4 ? QStringLiteral(" (Samo za ta računalnik)")
                                                                       : QString());
    } else {
        lines = {QStringLiteral("Izberite, kam boste shranili nastavitev preglednice."),
                 QStringLiteral("Prve štiri nastavitve se shranjujejo v lokalni register računalnika,"),
                 QStringLiteral("ostale štiri nastavitve pa se shranjujejo v podatkovno bazo programa."),
                 QStringLiteral(" ")};
        for (int n = 1; n <= 8; ++n)
            items << ime_gridov[static_cast<std::size_t>(n)] +
                         (n <= 4 ? QStringLiteral(" (lokalni register)") : QStringLiteral(" (podatkovna baza)"));
    }
    return ask_save_place(this, lines, items, trenutna_nastavitev);
}

}  // namespace zeter::grids
