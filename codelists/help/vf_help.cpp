/*
 * Shows help lines in a modal window with two views of the same text: a searchable grid of codes
 * and descriptions backed by an in-memory dataset, and a rich-text document used for printing.
 * Lines go in through dodaj_vrstice, which feeds both views, and help_line_row decides how a line
 * is split for the grid. FormShow then binds the dataset to the grid and sizes the code column, so
 * lines belong in before the window is shown. Printing reads the document and never the grid,
 * either straight to a QPrinter or through a report object.
 */
#include "codelists/help/vf_help.h"

#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/ui/qt/center_form.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "forms/keys/vc_key.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace zeter {

namespace {

bool is_formula_char(QChar c) {
    static const QString set = QStringLiteral("#,-.0123456789CDEFKMNPSU");
    return set.contains(c);
}

// Longest piece of text, in characters, that print_report puts into one text-mode record.
constexpr int kPrintWidth = 250;

}  // namespace

// Splits one help line into code and description. For "#12,3 - Name" formula is "#12,3",
// formula_org is "#12" and opis is "Name". An empty line gives an empty row, which keeps the
// spacing in the grid; nullopt means the line gets no grid row at all.
std::optional<HelpRow> help_line_row(const QString& line) {
    if (line.isEmpty()) return HelpRow{};
    HelpRow row;
    // Without a leading '#' the whole line is description, and the code cell holds only four
    // spaces.
    if (!line.startsWith(u'#')) {
        row.formula = QStringLiteral("    ");
        row.opis = line;
        return row;
    }
    int i = 0;
    bool org_done = false;
    for (; i < line.size() && is_formula_char(line[i]); ++i) {
        const QChar c = line[i];
        // The first comma, hyphen or dot ends formula_org for good, while formula goes on
        // collecting up to the first character outside the set.
        if (c == u',' || c == u'-' || c == u'.') org_done = true;
        row.formula += c;
        if (!org_done) row.formula_org += c;
    }
    QString rest = line.mid(i).trimmed();
    // Drops a single separating hyphen that was set off from the code by a space; a hyphen
    // directly after the code was already taken by the loop above.
    if (rest.startsWith(u'-')) rest = rest.mid(1).trimmed();
    if (rest.isEmpty()) return std::nullopt;
    // The FORMULA field holds 10 characters, so the cut happens here; formula_org has a wider
    // field and stays whole.
    row.formula = row.formula.left(10);
    row.opis = rest;
    return row;
}

Tvf_help::Tvf_help(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("vf_help"));
    setWindowTitle(QStringLiteral("Pomoč"));
    resize(1029, 616);

    // dodaj_vrstice appends its values by position, so the order of these fields must match the
    // list it passes.
    mem_ = std::make_unique<memdata::MemDataset>(QStringLiteral("mem"));
    mem_->add_field(QStringLiteral("FORMULA"), db::FieldType::VarChar, 10);
    mem_->add_field(QStringLiteral("OPIS"), db::FieldType::TextBlob);
    mem_->add_field(QStringLiteral("VREDNOST"), db::FieldType::VarChar, 100);
    mem_->add_field(QStringLiteral("FORMULA_ORG"), db::FieldType::VarChar, 100);
    mem_->open();

    pc = new QTabWidget(this);
    pc->setObjectName(QStringLiteral("pc"));
    auto* page = new QWidget(pc);
    page->setObjectName(QStringLiteral("ts_pomoc"));
    find_edit = new QLineEdit(page);
    find_edit->setObjectName(QStringLiteral("find_edit"));
    find_edit->setPlaceholderText(QStringLiteral("Iskanje ..."));
    grid_dat = new QTableView(page);
    grid_dat->setObjectName(QStringLiteral("grid_dat"));
    grid_dat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_dat->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid_dat->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_dat->setSortingEnabled(false);
    grid_dat->setWordWrap(true);
    grid_dat->verticalHeader()->hide();
    grid_dat->verticalHeader()->setMinimumSectionSize(grid_dat->fontMetrics().height() + 6);
    grid_dat->verticalHeader()->setDefaultSectionSize(grid_dat->fontMetrics().height() + 6);
    grid_dat->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The model starts without a dataset; FormShow attaches mem_ once the rows are in.
    model_ = new DatasetTableModel(nullptr, this);
    model_->set_read_only(true);
    grid_dat->setModel(model_);
    auto* page_layout = new QVBoxLayout(page);
    page_layout->addWidget(find_edit);
    page_layout->addWidget(grid_dat, 1);
    pc->addTab(page, QStringLiteral("Pomoč"));
    re = new QTextEdit(pc);
    re->setObjectName(QStringLiteral("re"));
    re->setReadOnly(true);
    QFont f = main_form() ? main_form()->font() : QApplication::font();
    // pointSize() is -1 for a font sized in pixels, and such a font is left as it is.
    if (f.pointSize() > 0) f.setPointSize(f.pointSize() + 1);
    re->setFont(f);
    re->document()->setDefaultFont(f);
    pc->addTab(re, QStringLiteral("Stara pomoč"));
    pc->tabBar()->hide();

    auto* copy = new QAction(QStringLiteral("Kopiraj vsebino celice"), grid_dat);
    copy->setObjectName(QStringLiteral("actKopiraj"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // Limits Ctrl+C to the grid having focus, so the search box keeps its own copy shortcut.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    grid_dat->addAction(copy);
    grid_dat->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(copy, &QAction::triggered, this, &Tvf_help::kopiraj_celico);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnl_gumbi"));
    tiskaj = new QPushButton(QStringLiteral("&Tiskaj"), bottom);
    tiskaj->setObjectName(QStringLiteral("tiskaj"));
    konec = new QPushButton(QStringLiteral("&Konec"), bottom);
    konec->setObjectName(QStringLiteral("konec"));
    prenesi = new QPushButton(QStringLiteral("F9 Prenesi v obliko"), bottom);
    prenesi->setObjectName(QStringLiteral("prenesi"));
    prenesi->setEnabled(false);
    samo_vsebina = new QCheckBox(QStringLiteral("Prikaži samo vrstice, ki imajo vsebino "), bottom);
    samo_vsebina->setObjectName(QStringLiteral("samo_vsebina"));
    lab_dokument = new QLabel(QStringLiteral("Vsebina iz izbranega dokumenta F1 "), bottom);
    dokument = new QLineEdit(bottom);
    dokument->setObjectName(QStringLiteral("dokument"));
    auto* bl = new QHBoxLayout(bottom);
    bl->addWidget(tiskaj);
    bl->addWidget(prenesi);
    bl->addWidget(samo_vsebina);
    bl->addWidget(lab_dokument);
    bl->addWidget(dokument);
    bl->addStretch(1);
    bl->addWidget(konec);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pc, 1);
    layout->addWidget(bottom);

    connect(tiskaj, &QPushButton::clicked, this, &Tvf_help::tiskajClick);
    connect(konec, &QPushButton::clicked, this, &QDialog::reject);
    connect(find_edit, &QLineEdit::textEdited, this, [this] {
        // Dropping the selection makes each edit of the search text start again from the first
        // row, while Return continues after the current match.
        grid_dat->selectionModel()->clear();
        najdi_naprej();
    });
    connect(find_edit, &QLineEdit::returnPressed, this, &Tvf_help::najdi_naprej);
    vc_key->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        reject();
    });
    vc_key->SetKeyEvent(vk::F1, [](QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; });
}

// The model is a child object and outlives mem_, which goes with the members before the QObject
// base deletes its children. Detaching first keeps the model from holding a dangling pointer.
Tvf_help::~Tvf_help() {
    if (model_) model_->set_dataset(nullptr);
}

void Tvf_help::dodaj_vrstice(const QStringList& stx) {
    QTextCursor c(re->document());
    for (const QString& line : stx) {
        c.movePosition(QTextCursor::End);
        // The first text goes into the block an empty document already has. An empty line at the
        // very start therefore adds a row to the grid but no block to the document.
        if (!re->document()->isEmpty()) c.insertBlock();
        c.insertText(line);
        const std::optional<HelpRow> row = help_line_row(line);
        // A code without a description stays in the printed text but is left out of the grid.
        if (!row) continue;
        mem_->append_record({row->formula, row->opis, QString(), row->formula_org});
    }
}

// Num 0 stands for the main form's font size, or the application's without a main form; one point
// is added in either case, so 10 gives 11. TipPisave combines 1 for bold, 2 for italic and 4 for
// underline: 5 is bold and underlined, and values outside 0 to 7 set none of them.
void Tvf_help::velikost(int Num, int TipPisave) {
    QFont base = main_form() ? main_form()->font() : QApplication::font();
    const int size = (Num == 0 ? std::max(base.pointSize(), 1) : Num) + 1;
    QTextCharFormat fmt;
    fmt.setFontPointSize(size);
    const bool bold = TipPisave == 1 || TipPisave == 3 || TipPisave == 5 || TipPisave == 7;
    const bool italic = TipPisave == 2 || TipPisave == 3 || TipPisave == 6 || TipPisave == 7;
    const bool underline = TipPisave >= 4 && TipPisave <= 7;
    fmt.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    fmt.setFontItalic(italic);
    fmt.setFontUnderline(underline);
    QTextCursor c(re->document());
    c.movePosition(QTextCursor::End);
    c.setCharFormat(fmt);
    re->setTextCursor(c);
    re->setCurrentCharFormat(fmt);
    // The next lines take the format from the block end.
    QTextCursor end(re->document());
    end.movePosition(QTextCursor::End);
    end.mergeCharFormat(fmt);
    end.mergeBlockCharFormat(fmt);
}

void Tvf_help::FormShow() {
    Tvf_prazna::FormShow();
    re->moveCursor(QTextCursor::Start);
    model_->set_dataset(mem_.get());
    model_->set_columns({TableColumn::value(QStringLiteral("FORMULA"), QStringLiteral("Oznaka")),
                         TableColumn::value(QStringLiteral("OPIS"), QStringLiteral("Podatek za izpis")),
                         TableColumn::value(QStringLiteral("VREDNOST"), QStringLiteral("Vsebina iz izbranega dokumenta"))});
    // No value source in this system: the value column stays hidden.
    grid_dat->setColumnHidden(2, true);
    // The code column fits its widest code (the view may not be laid out yet).
    const QFontMetrics fm(grid_dat->font());
    // The heading sets the minimum width. With a heading of 40 pixels and a widest code of 70,
    // code_width ends at 82 and the column at 102.
    int code_width = fm.horizontalAdvance(QStringLiteral("Oznaka")) + 12;
    for (int r = 0; r < mem_->record_count(); ++r)
        code_width = std::max(code_width, fm.horizontalAdvance(model_->index(r, 0).data().toString()) + 12);
    grid_dat->setColumnWidth(0, code_width + 20);
    grid_dat->setColumnWidth(1, 1000);
    grid_dat->resizeRowsToContents();
    // Starts on the description cell, so copying at once takes the description and not the code.
    if (mem_->record_count() > 0) grid_dat->setCurrentIndex(model_->index(0, 1));
    grid_dat->setFocus();
    for (QWidget* w : std::initializer_list<QWidget*>{prenesi, samo_vsebina, lab_dokument, dokument}) w->setVisible(false);
}

int Tvf_help::ShowModal() {
    setWindowState(windowState() | Qt::WindowMaximized);
    return exec();
}

// Finds the next row containing the text in its code or description, ignoring case, and wraps
// around. With 5 rows and row 3 selected it tries 4, 0, 1, 2 and finally 3 itself. Without a
// match, or with an empty text, it returns false and leaves the selection alone.
bool Tvf_help::najdi_naprej() {
    const QString text = find_edit->text().trimmed();
    if (text.isEmpty()) return false;
    const int rows = model_->rowCount();
    const QModelIndex current = grid_dat->currentIndex();
    const int start = grid_dat->selectionModel()->hasSelection() && current.isValid() ? current.row() + 1 : 0;
    for (int n = 0; n < rows; ++n) {
        // The modulo also covers a start just past the last row; with no rows the loop body never
        // runs, so there is no division by zero.
        const int r = (start + n) % rows;
        for (int col : {0, 1}) {
            if (model_->index(r, col).data().toString().contains(text, Qt::CaseInsensitive)) {
                const QModelIndex at = model_->index(r, col);
                grid_dat->selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
                // Scrolls to the code cell, not the match, so a hit in the wide description column
                // does not push the codes out of view.
                grid_dat->scrollTo(model_->index(r, 0));
                return true;
            }
        }
    }
    return false;
}

void Tvf_help::kopiraj_celico() {
    const QModelIndex at = grid_dat->currentIndex();
    if (!at.isValid()) return;
    QApplication::clipboard()->setText(at.data().toString());
}

void Tvf_help::print_to(QPrinter& printer) {
    printer.setDocName(QStringLiteral("Navodila"));
    re->document()->print(&printer);
}

// Slot 0 prints directly through Qt, on the system's default printer if no current one is set;
// other slots go through the report dialog.
void Tvf_help::tiskajClick() {
    const int slot = printer_slot_for_port(6);
    if (slot == 0) {
        QPrinter printer(QPrinter::HighResolution);
        if (!current_printer().isEmpty()) printer.setPrinterName(current_printer());
        print_to(printer);
        return;
    }
    print_report(slot);
}

// Stops without output if the dialog or report object cannot be created, the user cancels, or Init
// fails. The slot is the initial choice in izhod, which is then handed to Init.
void Tvf_help::print_report(int slot) {
    std::unique_ptr<TForm_ekran> f = create_param_dialog(QStringLiteral("Navodila-Izpis"));
    if (!f) return;
    int izhod = slot;
    f->add_izhod(QStringLiteral("Kam izpis"), izhod, {}, {}, slot);
    if (f->ShowModal() == kModalCancel) return;
    std::unique_ptr<PForm> p = create_report_object();
    if (!p) return;
    const QStringList lines = re->toPlainText().split(u'\n');
    if (!p->Init(izhod, 12, QStringLiteral("Navodila"), QString(), false)) return;
    if (p->GraphicOutput()) {
        p->SetPageLayout();
        p->PrintMemoText(re->toPlainText(), u'L', 15.0, 10.0, 185, 0, 0);
    } else {
        QString cell;
        // The column keeps the address of cell, which is refilled before each PrintRecord, so cell
        // must live until printing ends. The first line goes into the column definition, which is
        // why the loop starts at 1.
        p->AddTextColumn(1, lines.value(0), -kPrintWidth, &cell, 0, nullptr, QString());
        for (int i = 1; i < lines.size(); ++i) {
            const QString& line = lines[i];
            // A line of 600 characters prints as pieces of 250, 250 and 100; an empty line still
            // gives one piece, so blank lines survive.
            const int pieces = static_cast<int>(line.size()) / kPrintWidth + 1;
            for (int k = 0; k < pieces; ++k) {
                cell = line.mid(k * kPrintWidth, kPrintWidth);
                p->PrintRecord();
            }
        }
    }
    p->EndListing();
    p->Finish();
}

// Builds the window from the given lines and blocks until it is closed. Sizes above 10 count as
// main text, all others, including 0 for the base size, as details.
void show_help_text_window(const QString& caption, const std::vector<HelpTextLine>& lines) {
    Tvf_help w(main_form());
    if (!caption.isEmpty()) w.setWindowTitle(caption);
    // The main text framed by empty lines; the details after it, each further text after
    // an empty line.
    int size = -1;
    // Sizes 12, 10, 10 add an empty line, the main text, an empty line, the first detail, an empty
    // line and the second detail. The first detail adds no empty line of its own because the main
    // text already ends with one.
    bool first_small = true;
    for (const HelpTextLine& l : lines) {
        if (l.font_size != size) {
            size = l.font_size;
            w.velikost(size, 0);
        }
        if (l.font_size > 10) {
            w.dodaj_vrstice({QString(), l.text, QString()});
        } else if (first_small) {
            first_small = false;
            w.dodaj_vrstice({l.text});
        } else {
            w.dodaj_vrstice({QString(), l.text});
        }
    }
    w.ShowModal();
}

}  // namespace zeter
