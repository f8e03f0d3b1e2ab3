/*
 * Shows a list in a modal grid, filled row by row from dataset fields or from the caller's
 * variables, with optional totals. Columns are added first, then pripravi sizes the grid,
 * izpisi_vrstico writes one row a call, zakljuci ends the list and ShowModal displays it. Moving
 * the dataset between rows is left to the caller. Keys, buttons and double clicks meet in click,
 * which passes them to the OnClick handler. Grid row 0 holds the captions, and columns and buttons
 * are numbered from 1 while grid columns start at 0.
 */
#include "printing/screenlist/form_izpis_ekran.h"

#include "core/db/dataset.h"
#include "core/text/number_text.h"
#include "forms/base/modal_wait.h"
#include "forms/controls/vctrl_grid.h"
#include "forms/keys/vc_key.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <exception>

namespace zeter {

namespace {

constexpr double kCurrencyScale = 10000.0;

// Sums are kept as whole ten-thousandths, so adding many rows collects no floating-point error.
// For example 12.34567 becomes 123457, which is shown from 12.3457.
qint64 to_currency(double v) { return static_cast<qint64>(std::llround(v * kCurrencyScale)); }

const QColor kRed(255, 0, 0);        // 255
const QColor kSilver(192, 192, 192);  // 12632256
const QColor kBlue(0, 0, 255);        // 16711680

}  // namespace

Tform_izpis_ekran::Tform_izpis_ekran(QWidget* parent) : Tvf_prazna_cel(parent) {
    setObjectName(QStringLiteral("form_izpis_ekran"));
    buf = new TVCtrlGrid(ResizePanel1);
    buf->setObjectName(QStringLiteral("buf"));
    buf->FixedRows = 1;
    buf->DrawFixedRows = false;
    buf->horizontalHeader()->setVisible(false);
    buf->verticalHeader()->setVisible(false);
    buf->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The highlight comes from bufGetCellParams, which follows the current cell, so the grid's own
    // selection is not needed.
    buf->setSelectionMode(QAbstractItemView::NoSelection);
    buf->OnGetCellParams = [this](int col, int row, QFont& font, QColor& background) {
        bufGetCellParams(col, row, font, background);
    };
    bottom_panel = new QWidget(ResizePanel1);
    bottom_panel->setObjectName(QStringLiteral("bottom_panel"));
    bottom_panel->setFixedHeight(34);
    btnKonec = new QPushButton(QStringLiteral("ESC Konec"), bottom_panel);
    btnKonec->setObjectName(QStringLiteral("btnKonec"));
    btnKonec->setGeometry(8, 4, 100, 26);
    btnKonec->setAutoDefault(false);
    stanje = new QLabel(ResizePanel1);
    stanje->setObjectName(QStringLiteral("stanje"));
    stanje->setContentsMargins(8, 2, 8, 0);
    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(buf, 1);
    layout->addWidget(stanje);
    layout->addWidget(bottom_panel);
    resize(800, 600);
    // Element 0 is a placeholder in both vectors, which lets max_stolpec and max_gumb serve
    // directly as the index of the last entry.
    buf_stolpec.resize(1);
    gumb.resize(1);

    connect(btnKonec, &QPushButton::clicked, this, [this] {
        // Cleared here and on Escape before closing; the closings in gumb_click and enter leave it
        // unchanged.
        Upostevaj = false;
        close();
    });
    connect(buf, &QTableWidget::cellDoubleClicked, this, [this](int, int) { click(QString(), 0); });
    connect(buf, &QTableWidget::currentCellChanged, this, [this](int row, int col, int, int old_col) {
        // Only the listed columns can be chosen.
        if (!stolpci_za_select.empty() && row >= 0 && col >= 0 &&
            std::find(stolpci_za_select.begin(), stolpci_za_select.end(), col) == stolpci_za_select.end()) {
            // Returns to the previous column if it is a listed one, otherwise to the first listed.
            // With columns 0 and 2 listed, a move from 0 to 1 ends in 0 again.
            const int back = old_col >= 0 && std::find(stolpci_za_select.begin(), stolpci_za_select.end(), old_col) !=
                                                 stolpci_za_select.end()
                                 ? old_col
                                 : stolpci_za_select.front();
            // Without the block, setting the cell would enter this same handler again.
            QSignalBlocker block(buf);
            buf->setCurrentCell(row, back);
        }
        // The highlight spans the whole row, so both the old and the new row need repainting, not
        // just the two cells.
        buf->viewport()->update();
    });
    // The key codes from F1 on must be consecutive. A function key reaches the handler even when
    // no button was added for it.
    for (int f = 1; f <= 9; ++f)
        vc_key->SetKeyEvent(vk::F1 + f - 1, [this, f](QObject*, quint16& key, Qt::KeyboardModifiers) {
            key = 0;
            click(QStringLiteral("F%1").arg(f), f);
        });
    vc_key->SetKeyEvent(vk::Return, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        enter();
    });
    vc_key->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        Upostevaj = false;
        close();
    });
    vc_key->SetKeyEvent(vk::Home, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        // Row 1 is the first data row, as row 0 holds the captions. A missing current column (-1)
        // becomes 0.
        if (buf->rowCount() > 1) buf->setCurrentCell(1, std::max(buf->currentColumn(), 0));
    });
    vc_key->SetKeyEvent(vk::End, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        // This is the totals row when one is shown.
        if (buf->rowCount() > 0) buf->setCurrentCell(buf->rowCount() - 1, std::max(buf->currentColumn(), 0));
    });
}

Tform_izpis_ekran::~Tform_izpis_ekran() = default;

void Tform_izpis_ekran::dodaj_field(int sirina, QChar tip_polja, const QString& legenda, const QString& naziv_polja) {
    ++max_stolpec;
    Stolpec s;
    s.tip = 2;
    // Upper case, because the later comparisons of the field letter use capitals only.
    s.tip_polja = tip_polja.toUpper();
    s.sirina = sirina;
    s.naziv_polja = naziv_polja;
    buf_stolpec.push_back(s);
    if (buf->columnCount() < max_stolpec) buf->setColumnCount(max_stolpec);
    if (buf->rowCount() < 1) buf->setRowCount(1);
    set_cell(0, max_stolpec - 1, legenda);
}

// The number decides both the caption and what gumb_click does: 1 to 9 are function keys, -1 is
// Enter passed to the handler, -2 the double click, -3 Enter that closes the form. Others show the
// plain caption and close the form.
void Tform_izpis_ekran::dodaj_gumb(const QString& naslov, int tipka) {
    QString caption;
    if (tipka >= 1 && tipka <= 9) caption = QStringLiteral("F%1  %2").arg(tipka).arg(naslov);
    else if (tipka == -1 || tipka == -3) caption = QStringLiteral("ENTER  ") + naslov;
    else if (tipka == -2) caption = QStringLiteral("DVOJNI-KLIK  ") + naslov;
    else caption = naslov;
    auto* b = new QPushButton(caption, bottom_panel);
    b->setObjectName(QStringLiteral("gumb%1").arg(max_gumb + 1));
    b->setAutoDefault(false);
    // The first button starts clear of btnKonec, which ends at 108. QRect::right() is the last
    // pixel inside, hence the 1: a button at 120 of width 90 has right() 209, and the next starts
    // at 290.
    const int left = max_gumb == 0 ? 120 : gumb[static_cast<std::size_t>(max_gumb)].b->geometry().right() + 1 + 80;
    int width = b->fontMetrics().horizontalAdvance(caption) + 16;
    if (caption.size() > 5 && width < 40) width = 50;
    b->setGeometry(left, btnKonec->y(), width, btnKonec->height());
    ++max_gumb;
    gumb.push_back({tipka, b});
    connect(b, &QPushButton::clicked, this, [this, b] { gumb_click(b); });
}

void Tform_izpis_ekran::pripravi(db::Dataset* dataset, const QString& naziv_izpisa) {
    setWindowTitle(naziv_izpisa);
    fq = dataset;
    const int records = dataset ? dataset->record_count() : 0;
    buf->setColumnCount(max_stolpec);
    // One row for the captions and one for the totals besides the records. The count is only a
    // first size, since set_cell adds rows when more are written.
    buf->setRowCount(records + 2);
    const QFontMetrics fm(buf->font());
    for (int c = 1; c <= max_stolpec; ++c) {
        const Stolpec& s = buf_stolpec[static_cast<std::size_t>(c)];
        int width = fm.horizontalAdvance(QString(std::max(s.sirina, 0), u'8'));
        QChar type = u'A';
        if (s.tip == 1 || s.tip == 2) {
            width = fm.horizontalAdvance(QString(std::max(s.sirina, 0), u'X'));
            if (s.tip == 1 || s.tip_polja == u'C') type = u'C';
            // The width of a date column comes from the pattern and ignores sirina.
            if (s.tip == 2 && s.tip_polja == u'D') width = fm.horizontalAdvance(QStringLiteral("88.88.888888"));
            // The pattern leaves room for separators by taking two characters more than sirina: 10
            // gives "77,777.777.7". It has 18 characters, so the column stops growing at sirina
            // 16.
            if (s.tip == 2 && s.tip_polja == u'R')
                width = fm.horizontalAdvance(QStringLiteral("77,777.777.777.777").left(std::max(s.sirina, 0) + 2));
        }
        if (c - 1 < TVCtrlGrid::kTypedColumns) buf->setColTypes(c - 1, type);
        buf->setColumnWidth(c - 1, width + 8);
    }
}

void Tform_izpis_ekran::set_cell(int row, int col, const QString& text) {
    if (row >= buf->rowCount()) buf->setRowCount(row + 1);
    if (col >= buf->columnCount()) buf->setColumnCount(col + 1);
    // The table takes ownership of the item and deletes the one it replaces, so a cell may be
    // written again. The flags leave out editing.
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    buf->setItem(row, col, item);
}

// Reads the variables through their pointers at the moment of the call, so the caller sets them
// before each row and keeps them alive. The type behind vrednost must match tip: QString for 1,
// double for 3, int for 4, QDateTime for 5.
void Tform_izpis_ekran::izpisi_vrstico() {
    ++rec;
    for (int c = 1; c <= max_stolpec; ++c) {
        Stolpec& s = buf_stolpec[static_cast<std::size_t>(c)];
        QString text;
        switch (s.tip) {
        case 1:
            if (s.vrednost) text = *static_cast<const QString*>(s.vrednost);
            break;
        case 2: {
            if (!fq) break;
            const db::Field f = fq->field(s.naziv_polja);
            // Leaves only the switch, so a missing field still writes an empty cell.
            if (!f.exists()) break;
            if (s.tip_polja == u'C' || s.tip_polja == u'D' || s.tip_polja == u'I') {
                text = f.as_string();
            } else if (s.tip_polja == u'R') {
                // Rounded to four decimals once, and the same value goes into the text and the
                // sum.
                const qint64 value = to_currency(f.as_double());
                text = format_amount(s.sirina, static_cast<double>(value) / kCurrencyScale);
                s.sum += value;
            } else {
                // Continues the column loop, so an unknown field letter writes no cell at all.
                continue;
            }
            break;
        }
        case 3:
            if (s.vrednost) {
                const double v = *static_cast<const double*>(s.vrednost);
                // Shown with two decimals in Slovenian form, 1234.5 as "1.234,50", while the sum
                // keeps four.
                text = QLocale(QLocale::Slovenian).toString(v, 'f', 2);
                s.sum += to_currency(v);
            }
            break;
        case 4:
            if (s.vrednost) text = QString::number(*static_cast<const int*>(s.vrednost));
            break;
        case 5:
            if (s.vrednost) text = static_cast<const QDateTime*>(s.vrednost)->toString(QStringLiteral("dd.MM.yyyy"));
            break;
        default: break;
        }
        set_cell(rec, c - 1, text);
    }
}

void Tform_izpis_ekran::zakljuci() {
    if (!koncni_sestevek) {
        stanje->setText(QStringLiteral("Vseh vrstic %1").arg(rec));
        totals_shown_ = false;
        return;
    }
    // The totals take the row after the last record. With rec at 3 they go to row 4, the grid is
    // cut to 5 rows and the label counts 5 - 2 = 3 records.
    ++rec;
    if (max_stolpec >= 1) {
        const Stolpec& first = buf_stolpec[1];
        // An R field in the first column needs the cell for its own total. For tip 3 the loop
        // below replaces the word with the total.
        if (!(first.tip == 2 && first.tip_polja == u'R')) set_cell(rec, 0, QStringLiteral("SKUPAJ"));
    }
    for (int c = 1; c <= max_stolpec; ++c) {
        const Stolpec& s = buf_stolpec[static_cast<std::size_t>(c)];
        if ((s.tip == 2 && s.tip_polja == u'R') || s.tip == 3)
            set_cell(rec, c - 1, format_amount(s.sirina, static_cast<double>(s.sum) / kCurrencyScale));
    }
    // Drops unused rows from pripravi. The totals must end up last, because bufGetCellParams
    // recognises them by being the last row.
    buf->setRowCount(rec + 1);
    stanje->setText(QStringLiteral("Vseh zapisov %1").arg(buf->rowCount() - 2));
    totals_shown_ = true;
}

void Tform_izpis_ekran::lahko_select(const std::vector<int>& columns) {
    stolpci_za_select = columns;
    // Keeps the current row but never the caption row. An empty list lifts the restriction on
    // columns.
    if (!columns.empty() && buf->rowCount() > 1) buf->setCurrentCell(std::max(buf->currentRow(), 1), columns.front());
}

void Tform_izpis_ekran::nastavi_sestevek(int stolpec, double vrednost) {
    // Replaces the running sum instead of adding to it, so it belongs after the last
    // izpisi_vrstico and before zakljuci. Column numbers out of range are ignored.
    if (stolpec >= 1 && stolpec <= max_stolpec) buf_stolpec[static_cast<std::size_t>(stolpec)].sum = to_currency(vrednost);
}

void Tform_izpis_ekran::bufGetCellParams(int col, int row, QFont& font, QColor& background) const {
    // Tested first, so the totals row keeps its colour even when it is the current row.
    if (totals_shown_ && row == buf->rowCount() - 1) {
        background = kRed;
        font.setBold(true);
        return;
    }
    if (row == buf->currentRow()) background = col == buf->currentColumn() ? kBlue : kSilver;
    else background = Qt::white;
}

void Tform_izpis_ekran::click(const QString& key, int extra) {
    if (!OnClick) return;
    // A failing handler must not take the list down; its error goes to the log.
    try {
        OnClick(buf, key, extra);
    } catch (const std::exception& e) {
        qWarning().noquote() << QStringLiteral("Napaka v obdelavi izbire %1 (%2): %3")
                                    .arg(windowTitle(), key.isEmpty() ? QStringLiteral("dvojni klik") : key,
                                         QString::fromUtf8(e.what()));
    } catch (...) {
        qWarning().noquote() << QStringLiteral("Napaka v obdelavi izbire %1 (%2)")
                                    .arg(windowTitle(), key.isEmpty() ? QStringLiteral("dvojni klik") : key);
    }
}

void Tform_izpis_ekran::enter() {
    QPushButton* button = nullptr;
    // The first button marked -1 or -3 stands for Enter; without one the key goes straight to the
    // handler.
    for (int i = 1; i <= max_gumb && !button; ++i)
        if (gumb[static_cast<std::size_t>(i)].tipka == -1 || gumb[static_cast<std::size_t>(i)].tipka == -3)
            button = gumb[static_cast<std::size_t>(i)].b;
    if (button) {
        gumb_click(button);
    } else {
        click(QStringLiteral("ENTER"), 0);
    }
    // The button or the handler may have closed the form already, so it is closed only while still
    // visible.
    if (ZapriFormo && isVisible()) close();
}

void Tform_izpis_ekran::gumb_click(QPushButton* sender) {
    int index = 0;
    for (int i = 1; i <= max_gumb; ++i)
        if (gumb[static_cast<std::size_t>(i)].b == sender) index = i;
    const int tipka = index > 0 ? gumb[static_cast<std::size_t>(index)].tipka : 0;
    // Set before the handler runs or the form closes, so both the handler and the caller can read
    // which button was pressed.
    gumb_klik = index;
    // These close the form without calling OnClick. A sender not found among the buttons counts as
    // 0 and closes it too.
    if (tipka == -3 || tipka == 0 || tipka < -3 || tipka > 9) {
        close();
        return;
    }
    if (tipka == -2) click(QString(), 0);
    else if (tipka == -1) click(QStringLiteral("ENTER"), 0);
    else click(QStringLiteral("F%1").arg(tipka), tipka);
    // The click moved the focus to the button; the grid needs it back for moving with the arrow
    // keys.
    buf->setFocus();
}

void Tform_izpis_ekran::ShowModal() { show_modal_and_wait(*this); }

void Tform_izpis_ekran::FormShow() {
    Tvf_prazna_cel::FormShow();
    if (position().Maksimizirana()) setWindowState(windowState() | Qt::WindowMaximized);
    // Starts on the first data row, in a column that may be chosen, unless a data row is already
    // current.
    if (buf->rowCount() > 1 && buf->currentRow() < 1)
        buf->setCurrentCell(1, stolpci_za_select.empty() ? 0 : stolpci_za_select.front());
    buf->setFocus();
}

void Tform_izpis_ekran::FormClose() { Tvf_prazna_cel::FormClose(); }

}  // namespace zeter
