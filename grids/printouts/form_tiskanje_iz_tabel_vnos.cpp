/*
 * Edits one printout in an in-memory copy of its columns and writes it to the store when the user
 * confirms. FormShow builds two memory tables, m_stolpci with the printout's columns and m_polja
 * with the fields that can be added, and fills the first from the store for an existing printout.
 * Adding, deleting, moving and changing columns touch m_stolpci alone, with ZS as the order.
 * potrdiClick sets preverjam and closes the form, and FormCloseQuery then checks the name, asks
 * and saves. The second form edits the current row of m_stolpci in place, posting it on confirm
 * and cancelling it otherwise.
 */
#include "grids/printouts/form_tiskanje_iz_tabel_vnos.h"

#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/combos/vcombo_box.h"
#include "forms/keys/vc_key.h"
#include "grids/layout/grid_store.h"
#include "grids/printouts/form_tiskanje_iz_tabel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter::grids {

namespace {

// Letters other than I, T and M become VarChar.
db::FieldType type_of_letter(QChar c) {
    switch (c.unicode()) {
    case u'I': return db::FieldType::Integer;
    case u'T': return db::FieldType::Timestamp;
    case u'M': return db::FieldType::TextBlob;
    default: return db::FieldType::VarChar;
    }
}

int int_of(const db::Dataset& d, const char* field) {
    return static_cast<int>(d.field(QString::fromLatin1(field)).as_integer());
}

QPushButton* add_button(QWidget* owner, QBoxLayout* layout, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    // In a dialog Enter would otherwise press an auto-default button.
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}

// A combo box whose value is the one digit its item text starts with, so "2 - Druga vmesna vsota"
// stands for 2. The column form passes these digits to and from m_stolpci as numbers.
TVDBComboBox* digit_list(QWidget* owner, const QString& name, const QStringList& items) {
    auto* c = new TVDBComboBox(owner);
    c->setObjectName(name);
    c->addItems(items);
    c->numbering.number_mode = true;
    c->numbering.digits = 1;
    return c;
}

}  // namespace

// Renumbers the subtotal levels so that the used ones run from 1 without a gap, keeping their
// order. Level 0, no subtotal, is not touched. It is meant for levels 0 to 3, the ones the column
// form offers.
void uredi_vmesne_vsote(std::vector<PrintoutColumn>& columns) {
    auto close_gap = [&](int level) {
        const bool used = std::any_of(columns.begin(), columns.end(),
                                      [&](const PrintoutColumn& c) { return c.vmesna_vsota == level; });
        if (used)
            return;
        // Nobody uses this level, so each level above it moves down by one.
        for (PrintoutColumn& c : columns)
            if (c.vmesna_vsota > level)
                --c.vmesna_vsota;
    };
    // Level 1 is closed twice because level 3 may be the only one: it becomes 2, then 1. With
    // levels 2 and 3 the first call gives 1 and 2, and the others change nothing. With 1 and 3
    // only the last call acts and turns 3 into 2.
    close_gap(1);
    close_gap(1);
    close_gap(2);
}

bool column_settings_conflict(int vmesna_vsota, int izbira_obmocja, int urejenost) {
    // Each comparison adds 0 or 1. (2, 0, 1) gives 2 and conflicts, (0, 3, 0) gives 1 and does
    // not.
    return (vmesna_vsota != 0) + (izbira_obmocja != 0) + (urejenost != 0) > 1;
}

// ---- the editor ------------------------------------------------------------------------

Tform_tiskanje_iz_tabel_vnos::Tform_tiskanje_iz_tabel_vnos(Tform_tiskanje_iz_tabel* parent, bool nov)
    : Tvf_prazna(parent), parent_forma(parent), nov_vnos(nov) {
    // Only the controls are made here. The tables and models are connected in FormShow, because
    // they depend on the parent's dataset and current row.
    setObjectName(QStringLiteral("form_tiskanje_iz_tabel_vnos"));
    setWindowTitle(QStringLiteral("Natavitev tiskanja iz izbrane tabele"));
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    layout->addWidget(pages, 1);

    auto* first = new QWidget(pages);
    auto* form = new QFormLayout(first);
    sifra = new QLineEdit(first);
    sifra->setObjectName(QStringLiteral("sifra"));
    // The code is shown but cannot be typed; pisi_iz_m_stolpci takes it from the saved header.
    sifra->setEnabled(false);
    naziv = new QLineEdit(first);
    naziv->setObjectName(QStringLiteral("naziv"));
    naziv->setMaxLength(80);
    naslov_izpisa = new QLineEdit(first);
    naslov_izpisa->setObjectName(QStringLiteral("naslov_izpisa"));
    naslov_izpisa->setMaxLength(80);
    form->addRow(QStringLiteral("Šifra pregleda"), sifra);
    form->addRow(QStringLiteral("Naziv pregleda"), naziv);
    form->addRow(QStringLiteral("Naslov izpisa"), naslov_izpisa);
    pages->addTab(first, QStringLiteral("Osnovni podatki"));

    auto* second = new QWidget(pages);
    auto* cols = new QVBoxLayout(second);
    cols->addWidget(new QLabel(QStringLiteral("Stolpci izpisa"), second));
    grid_stolpci = new QTableView(second);
    grid_stolpci->setObjectName(QStringLiteral("grid_stolpci"));
    cols->addWidget(grid_stolpci, 2);
    auto* col_buttons = new QHBoxLayout;
    connect(add_button(this, col_buttons, "brisi", "F7 Briši stolpec"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::brisiClick);
    connect(add_button(this, col_buttons, "gor", "GOR"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::gorClick);
    connect(add_button(this, col_buttons, "dol", "DOL"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::dolClick);
    connect(add_button(this, col_buttons, "dodaj", "F2 Dodaj med stolpce"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::dodajClick);
    connect(add_button(this, col_buttons, "spremeni", "Enter - spremeni "), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::spremeniClick);
    cols->addLayout(col_buttons);
    cols->addWidget(new QLabel(QStringLiteral("Obstoječa polja "), second));
    grid_polja = new QTableView(second);
    grid_polja->setObjectName(QStringLiteral("grid_polja"));
    cols->addWidget(grid_polja, 1);
    pages->addTab(second, QStringLiteral("Stolpci izpisa"));

    auto* buttons = new QHBoxLayout;
    connect(add_button(this, buttons, "potrdi", "F9  potrdi"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::potrdiClick);
    connect(add_button(this, buttons, "prekini", "ESC  prekini"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_vnos::prekiniClick);
    layout->addLayout(buttons);

    for (QTableView* g : {grid_stolpci, grid_polja}) {
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        QPalette pal = g->palette();
        pal.setColor(QPalette::Highlight, QColor(Qt::darkBlue));
        pal.setColor(QPalette::HighlightedText, QColor(Qt::white));
        g->setPalette(pal);
    }
    stolpci_model_.set_read_only(true);
    polja_model_.set_read_only(true);
    // Colours a column's row by its role. The hook reads the stored rows directly, since field()
    // would give the values of the current row and not of the one being painted.
    stolpci_model_.set_row_style_hook([](const db::Dataset& d, int row) {
        RowStyle s;
        if (row < 0 || row >= static_cast<int>(d.rows().size()))
            return s;
        const db::Row& r = d.rows()[static_cast<std::size_t>(row)];
        auto value = [&](const char* f) {
            const int i = d.field_index(QString::fromLatin1(f));
            // A field the table does not have counts as 0, so its colour is not used.
            return i < 0 ? 0 : r[static_cast<std::size_t>(i)].toInt();
        };
        // The tests run from weakest to strongest and the last match wins. Cyan for the current
        // row therefore shows only on a column without a role; a current subtotal column keeps its
        // green.
        if (row == d.position())
            s.background = QColor(Qt::cyan);
        if (value("VMESNA_VSOTA") != 0)
            s.background = QColor(0xC0, 0xDC, 0xC0);
        if (value("IZBIRA_OBMOCJA") != 0)
            s.background = QColor(0xA6, 0xCA, 0xF0);
        if (value("UREJENOST") != 0)
            s.background = QColor(0x80, 0x80, 0x00);
        return s;
    });
    connect(grid_stolpci, &QAbstractItemView::doubleClicked, this, [this] { spremeniClick(); });
    for (int k : {vk::F2, vk::F7, vk::F9, vk::Escape})
        vc_key->bind(k, this, &Tform_tiskanje_iz_tabel_vnos::key);
    resize(900, 560);
}

Tform_tiskanje_iz_tabel_vnos::~Tform_tiskanje_iz_tabel_vnos() {
    // The models are taken off the memory tables while the tables still exist.
    stolpci_model_.set_dataset(nullptr);
    polja_model_.set_dataset(nullptr);
}

void Tform_tiskanje_iz_tabel_vnos::key(QObject*, quint16& k, Qt::KeyboardModifiers) {
    // The key is remembered first, because k is set to 0 to mark it as taken before the handlers
    // open their dialogs or close the form.
    const int pressed = k;
    k = 0;
    switch (pressed) {
    case vk::F2: dodajClick(); break;
    case vk::F7: brisiClick(); break;
    case vk::F9: potrdiClick(); break;
    case vk::Escape: prekiniClick(); break;
    default: break;
    }
}

// Builds both memory tables afresh. m_stolpci takes its fields from the stored table's definition,
// in the same order, which pisi_v_m_stolpci relies on. m_polja lists the fields of the grid's
// dataset that may be printed.
void Tform_tiskanje_iz_tabel_vnos::pripravi_mem_table() {
    m_stolpci.clear_field_defs();
    if (const trec_datoteka* def = grid_table_definitions().find(QStringLiteral("IZPISI_TABEL_STOLPCI")))
        for (const trec_polje& f : def->polje)
            m_stolpci.add_field(f.ime, type_of_letter(f.tip), f.tip == u'V' ? f.dolzina : 0);
    // With ZS as the active index the columns are walked in print order, so moving a column only
    // needs a change of ZS.
    m_stolpci.add_index(QStringLiteral("ZS"), QStringLiteral("ZS"));
    m_stolpci.open();
    m_stolpci.set_active_index(QStringLiteral("ZS"));

    m_polja.clear_field_defs();
    m_polja.add_field(QStringLiteral("ZS"), db::FieldType::Integer);
    m_polja.add_field(QStringLiteral("IME_POLJA"), db::FieldType::VarChar, 50);
    m_polja.add_field(QStringLiteral("OPIS_STOLPCA"), db::FieldType::VarChar, 50);
    m_polja.add_field(QStringLiteral("SIRINA"), db::FieldType::Integer);
    m_polja.add_index(QStringLiteral("ZS"), QStringLiteral("ZS"));
    m_polja.open();
    m_polja.set_active_index(QStringLiteral("ZS"));
    db::Dataset* data = parent_forma ? parent_forma->data_set : nullptr;
    // Without the grid's dataset m_polja stays open but empty, and dodajClick then does nothing.
    if (!data)
        return;
    for (int i = 0; i < data->field_count(); ++i) {
        const db::FieldDef& f = data->field_def(i);
        // Fields banned for this grid and secret columns are not offered for printing.
        if (parent_forma->ban.hides(f.name) || is_secret_column(f.name))
            continue;
        // ZS is the field's position in the dataset, so skipped fields leave gaps: with the second
        // of three hidden, the numbers are 1 and 3. Name and caption are cut to the 50 characters
        // their fields hold.
        m_polja.append_record({i + 1, f.name.left(50), parent_forma->caption_of_field(f.name).left(50), f.size});
    }
    m_polja.first();
}

void Tform_tiskanje_iz_tabel_vnos::pisi_v_m_stolpci() {
    // Without a result from the store m_stolpci is left empty.
    auto columns = read_printout_columns(header_.sifra);
    if (!columns)
        return;
    // The values are given by position and must follow the field order of the table definition. A
    // missing width is stored as null and not as 0.
    for (const PrintoutColumn& c : *columns)
        m_stolpci.append_record({header_.sifra, c.zs, c.ime_polja, c.opis_stolpca,
                                 c.sirina ? QVariant(*c.sirina) : QVariant(), c.decimalk, c.sestevek, c.vmesna_vsota,
                                 c.urejenost, c.izbira_obmocja, c.sifrant, c.vrstica, c.izbira_datuma, c.privzeto_od,
                                 c.privzeto_do});
    m_stolpci.first();
}

// Reads the columns back in ZS order, the reverse of pisi_v_m_stolpci. SIFRA is not read, because
// the header carries the code.
std::vector<PrintoutColumn> Tform_tiskanje_iz_tabel_vnos::columns_of_m_stolpci() {
    std::vector<PrintoutColumn> out;
    // The loop moves the cursor, so the table is asked to leave any edit first.
    m_stolpci.check_browse_mode();
    // The position is kept and restored, so the user's current column does not change.
    const int keep = m_stolpci.position();
    for (m_stolpci.first(); !m_stolpci.eof(); m_stolpci.next()) {
        PrintoutColumn c;
        c.zs = int_of(m_stolpci, "ZS");
        c.ime_polja = m_stolpci.field(QStringLiteral("IME_POLJA")).as_string().trimmed();
        c.opis_stolpca = m_stolpci.field(QStringLiteral("OPIS_STOLPCA")).as_string().trimmed();
        // A null width stays "not set", which is different from a width of 0.
        if (!m_stolpci.field(QStringLiteral("SIRINA")).is_null())
            c.sirina = int_of(m_stolpci, "SIRINA");
        c.decimalk = int_of(m_stolpci, "DECIMALK");
        c.sestevek = int_of(m_stolpci, "SESTEVEK");
        c.vmesna_vsota = int_of(m_stolpci, "VMESNA_VSOTA");
        c.urejenost = int_of(m_stolpci, "UREJENOST");
        c.izbira_obmocja = int_of(m_stolpci, "IZBIRA_OBMOCJA");
        c.sifrant = m_stolpci.field(QStringLiteral("SIFRANT")).as_string().trimmed();
        c.vrstica = int_of(m_stolpci, "VRSTICA");
        c.izbira_datuma = int_of(m_stolpci, "IZBIRA_DATUMA");
        c.privzeto_od = m_stolpci.field(QStringLiteral("IZB_OBM_PRIVZETO_OD")).as_string().trimmed();
        c.privzeto_do = m_stolpci.field(QStringLiteral("IZB_OBM_PRIVZETO_DO")).as_string().trimmed();
        out.push_back(c);
    }
    m_stolpci.move_to(keep);
    return out;
}

void Tform_tiskanje_iz_tabel_vnos::FormShow() {
    Tvf_prazna::FormShow();
    // The tables must be built before the columns are loaded into them and before the models are
    // attached.
    pripravi_mem_table();
    // Editing needs a current printout in the parent's list. Without one the form turns into a new
    // entry, and nov_vnos is set so that FormCloseQuery fills in the form, grid and program.
    if (!nov_vnos && parent_forma && parent_forma->fdat() && !parent_forma->fdat()->is_empty()) {
        header_ = header_of(*parent_forma->fdat());
        pisi_v_m_stolpci();
    } else {
        nov_vnos = true;
        header_ = {};
    }
    sifra->setText(header_.sifra > 0 ? QString::number(header_.sifra) : QString());
    naziv->setText(header_.naziv);
    naslov_izpisa->setText(header_.naslov_izpisa);
    stolpci_model_.set_dataset(&m_stolpci);
    std::vector<TableColumn> shown;
    for (const char* f : {"IME_POLJA", "OPIS_STOLPCA", "SIRINA", "DECIMALK", "SESTEVEK", "VMESNA_VSOTA", "UREJENOST",
                          "IZBIRA_OBMOCJA", "SIFRANT", "VRSTICA"})
        shown.push_back(TableColumn::value(QString::fromLatin1(f)));
    stolpci_model_.set_columns(shown);
    grid_stolpci->setModel(&stolpci_model_);
    // Follows the selection only after setModel, which replaces the view's selection model. The
    // current row of m_stolpci then is the selected one, which the buttons work on.
    stolpci_model_.follow_selection(grid_stolpci->selectionModel());
    polja_model_.set_dataset(&m_polja);
    polja_model_.set_columns({TableColumn::value(QStringLiteral("IME_POLJA")),
                              TableColumn::value(QStringLiteral("OPIS_STOLPCA")),
                              TableColumn::value(QStringLiteral("SIRINA"))});
    grid_polja->setModel(&polja_model_);
    polja_model_.follow_selection(grid_polja->selectionModel());
    pages->setCurrentIndex(0);
    naziv->setFocus();
}

// Appends the field selected in m_polja as a new last column. The same field may be added twice if
// the user agrees.
void Tform_tiskanje_iz_tabel_vnos::dodajClick() {
    if (m_polja.is_empty() || m_polja.eof())
        return;
    const QString field = m_polja.field(QStringLiteral("IME_POLJA")).as_string().trimmed();
    int largest = 0;
    bool present = false;
    // Scans the stored rows without moving the cursor, looking for the highest ZS and for a column
    // that already shows this field, whatever its letter case.
    for (const db::Row& r : m_stolpci.rows()) {
        largest = std::max(largest, r[static_cast<std::size_t>(m_stolpci.field_index(QStringLiteral("ZS")))].toInt());
        present = present || r[static_cast<std::size_t>(m_stolpci.field_index(QStringLiteral("IME_POLJA")))]
                                     .toString()
                                     .trimmed()
                                     .compare(field, Qt::CaseInsensitive) == 0;
    }
    if (present && !ask_confirmation(QStringLiteral("Stolpec, v katerm se izpisujejo podatki iz polja ") + field +
                                     QStringLiteral(" Ali ga vseeno dodam ? ")))
        return;
    // Stays null when the dataset, the field or a default width for it is missing.
    QVariant width;
    if (db::Dataset* data = parent_forma ? parent_forma->data_set : nullptr)
        if (const int i = data->field_index(field); i >= 0)
            if (auto w = default_width(data->field_def(i)))
                width = *w;
    m_stolpci.append();
    m_stolpci.set_value(QStringLiteral("SIFRA"), header_.sifra);
    // One above the highest number keeps ZS unique even after deletions: with 1, 2 and 5 left, the
    // new column gets 6.
    m_stolpci.set_value(QStringLiteral("ZS"), largest + 1);
    m_stolpci.set_value(QStringLiteral("IME_POLJA"), field);
    m_stolpci.set_value(QStringLiteral("OPIS_STOLPCA"), m_polja.field(QStringLiteral("OPIS_STOLPCA")).as_string());
    m_stolpci.set_value(QStringLiteral("VRSTICA"), 1);
    m_stolpci.set_value(QStringLiteral("DECIMALK"), 2);
    m_stolpci.set_value(QStringLiteral("SIRINA"), width);
    // Starts the roles and flags at an explicit 0, so the new column is no subtotal, range or sort
    // column.
    for (const char* f : {"SESTEVEK", "VMESNA_VSOTA", "UREJENOST", "IZBIRA_OBMOCJA", "IZBIRA_DATUMA"})
        m_stolpci.set_value(QString::fromLatin1(f), 0);
    if (!m_stolpci.post())
        show_error(m_stolpci.last_error());
}

void Tform_tiskanje_iz_tabel_vnos::brisiClick() {
    if (m_stolpci.is_empty() || !ask_confirmation(QStringLiteral("Ali res pobrišem ? ")))
        return;
    m_stolpci.delete_record();
}

// Swaps the ZS of the current column with that of its nearest neighbour above or below. The
// numbers need not be consecutive.
void Tform_tiskanje_iz_tabel_vnos::move_column(bool up) {
    if (m_stolpci.is_empty() || m_stolpci.eof() || !m_stolpci.check_browse_mode())
        return;
    const int current = int_of(m_stolpci, "ZS");
    std::optional<int> neighbour;
    const int zs_col = m_stolpci.field_index(QStringLiteral("ZS"));
    for (const db::Row& r : m_stolpci.rows()) {
        const int z = r[static_cast<std::size_t>(zs_col)].toInt();
        // Going up it looks for the largest smaller ZS, going down for the smallest larger one.
        // With 1, 4 and 7 and the current column at 4, up finds 1 and down finds 7.
        if (up ? z < current && (!neighbour || z > *neighbour) : z > current && (!neighbour || z < *neighbour))
            neighbour = z;
    }
    // The first column cannot go up, nor the last one down.
    if (!neighbour)
        return;
    const std::vector<db::Dataset*> sets{&m_stolpci};
    const QString update = QStringLiteral("UPDATE M_STOLPCI SET ZS = %1 WHERE ZS = %2");
    // The current number is parked as a negative one, so that the two rows do not share a ZS in
    // between; the last update could not tell them apart then. Moving 4 up past 1 runs 4 to -4, 1
    // to 4 and -4 to 1.
    if (!execute_qx(update.arg(-current).arg(current), sets) ||
        !execute_qx(update.arg(current).arg(*neighbour), sets) ||
        !execute_qx(update.arg(*neighbour).arg(-current), sets))
        return;
    // The moved column now has the neighbour's number, so the cursor goes with it and the button
    // can be pressed again to move it further.
    m_stolpci.locate(QStringLiteral("ZS"), {*neighbour});
}

void Tform_tiskanje_iz_tabel_vnos::gorClick() { move_column(true); }
void Tform_tiskanje_iz_tabel_vnos::dolClick() { move_column(false); }

// The column form works on the current row of m_stolpci itself, so no values are handed over here.
void Tform_tiskanje_iz_tabel_vnos::spremeniClick() {
    if (m_stolpci.is_empty() || m_stolpci.eof())
        return;
    Tform_tiskanje_iz_tabel_knjizba_vnos form(this);
    // Drops the edit that the column form opened, whichever way it was left without confirming.
    if (form.exec() != QDialog::Accepted)
        m_stolpci.cancel();
    stolpci_model_.reload();
}

bool Tform_tiskanje_iz_tabel_vnos::pisi_iz_m_stolpci() {
    std::vector<PrintoutColumn> columns = columns_of_m_stolpci();
    // Levels are renumbered in the copy only. If the save fails, the grid still shows the levels
    // the user chose.
    uredi_vmesne_vsote(columns);
    // Works on a copy, so header_ changes only after a successful save.
    PrintoutHeader h = header_;
    h.naziv = naziv->text().trimmed();
    h.naslov_izpisa = naslov_izpisa->text().trimmed();
    if (!save_printout(h, columns))
        return false;
    header_ = h;
    // The parent list reads this code after the editor closes and selects that printout.
    saved_code_ = h.sifra;
    return true;
}

// Checks and saves when the close comes from potrdiClick. A close without preverjam, such as
// prekiniClick, goes through with nothing stored.
void Tform_tiskanje_iz_tabel_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_prazna::FormCloseQuery(CanClose);
    if (!CanClose || !preverjam)
        return;
    // Cleared at once, so that if the form stays open a later cancel is not checked.
    preverjam = false;
    // An existing printout already has these from its stored header; only a new one takes them
    // from the served grid.
    if (nov_vnos && parent_forma) {
        header_.form = parent_forma->ime_form;
        header_.grid = parent_forma->ime_grid;
        header_.ime_programa = grid_program_name();
    }
    if (naziv->text().trimmed().isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi naziv izpisa"), naziv);
        CanClose = false;
        return;
    }
    // A "no" keeps the form open without saving, and a failed save keeps it open with the entries
    // intact.
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?")) || !pisi_iz_m_stolpci())
        CanClose = false;
}

void Tform_tiskanje_iz_tabel_vnos::potrdiClick() {
    preverjam = true;
    accept();
    // Covers a close that was refused before FormCloseQuery got to clear the flag.
    preverjam = false;
}

void Tform_tiskanje_iz_tabel_vnos::prekiniClick() { reject(); }

// ---- the column form -------------------------------------------------------------------

Tform_tiskanje_iz_tabel_knjizba_vnos::Tform_tiskanje_iz_tabel_knjizba_vnos(Tform_tiskanje_iz_tabel_vnos* parent)
    : Tvf_prazna(parent), parent_forma(parent) {
    setObjectName(QStringLiteral("form_tiskanje_iz_tabel_knjizba_vnos"));
    setWindowTitle(QStringLiteral("Urejanje stolpca nastavljivega izpisa"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ime_polja = new QLineEdit(this);
    ime_polja->setObjectName(QStringLiteral("ime_polja"));
    // The field is fixed once the column exists; another field needs another column.
    ime_polja->setEnabled(false);
    opis_stolpca = new QLineEdit(this);
    opis_stolpca->setObjectName(QStringLiteral("opis_stolpca"));
    opis_stolpca->setMaxLength(50);
    sirina = new QSpinBox(this);
    sirina->setObjectName(QStringLiteral("sirina"));
    sirina->setRange(0, 999);
    decimalk = new QSpinBox(this);
    decimalk->setObjectName(QStringLiteral("decimalk"));
    decimalk->setRange(0, 10);
    // There is no entry for 0 here, unlike in the other digit lists, which is why FormShow raises
    // smaller values to 1.
    vrstica = digit_list(this, QStringLiteral("vrstica"),
                         {QStringLiteral("1 - prva vrstica"), QStringLiteral("2 - druga vrstica"),
                          QStringLiteral("3 - tretja vrstica"), QStringLiteral("4 - četrta vrstica"),
                          QStringLiteral("5 - peta vrstica")});
    vmesna_vsota = digit_list(this, QStringLiteral("vmesna_vsota"),
                              {QStringLiteral("0 - Ni vmesna vsota"), QStringLiteral("1 - Prva vmesna vsota"),
                               QStringLiteral("2 - Druga vmesna vsota"), QStringLiteral("3 - Tretja vmesna vsota")});
    izbira_obmocja = digit_list(
        this, QStringLiteral("izbira_obmocja"),
        {QStringLiteral("0 - Ni izbira območja"), QStringLiteral("1 - Normalna izbira od - do "),
         QStringLiteral("2 - Izbira samo eden "),
         QStringLiteral("3 - Izbira samo eden z obveznim vnosom (upošteva se tudi 0 in prazen niz)")});
    // Not a digit list: the text of the chosen entry is the value stored in SIFRANT.
    sifrant = new TVDBComboBox(this);
    sifrant->setObjectName(QStringLiteral("sifrant"));
    urejenost = digit_list(this, QStringLiteral("urejenost"),
                           {QStringLiteral("0 - Stolpec ni nastavite v za urejenost"),
                            QStringLiteral("1 - Urejenost se upošteva za vmesnimi vsotami"),
                            QStringLiteral("2 - Urejenost se upošteva pred vmesnimi vsotami")});
    izbira_datuma = digit_list(this, QStringLiteral("izbira_datuma"),
                               {QStringLiteral("0 - Datum"), QStringLiteral("1 - Datum in ura"),
                                QStringLiteral("2 - Ura")});
    sestevek = new QCheckBox(QStringLiteral("Seštevek stolpca"), this);
    sestevek->setObjectName(QStringLiteral("sestevek"));
    form->addRow(QStringLiteral("Ime polja v tabeli"), ime_polja);
    form->addRow(QStringLiteral("Legenda - opis stolpca na izpisu"), opis_stolpca);
    form->addRow(QStringLiteral("Širina stolpca v znakih"), sirina);
    form->addRow(QStringLiteral("Decimalnih mest, če je realno število"), decimalk);
    form->addRow(QStringLiteral("Vrstica v katero izpišem"), vrstica);
    form->addRow(QStringLiteral("Vmesna vsota"), vmesna_vsota);
    form->addRow(QStringLiteral("Izbira območja"), izbira_obmocja);
    form->addRow(QStringLiteral("Podatek je šifra v šifrantu"), sifrant);
    form->addRow(QStringLiteral("Urejenost"), urejenost);
    form->addRow(QStringLiteral("Izpisana oblika datuma"), izbira_datuma);
    form->addRow(QString(), sestevek);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    connect(add_button(this, buttons, "potrdi", "F9  potrdi"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_knjizba_vnos::potrdiClick);
    connect(add_button(this, buttons, "prekini", "ESC  prekini"), &QPushButton::clicked, this,
            &Tform_tiskanje_iz_tabel_knjizba_vnos::prekiniClick);
    layout->addLayout(buttons);
    for (int k : {vk::F9, vk::Escape})
        vc_key->bind(k, this, &Tform_tiskanje_iz_tabel_knjizba_vnos::key);
}

void Tform_tiskanje_iz_tabel_knjizba_vnos::key(QObject*, quint16& k, Qt::KeyboardModifiers) {
    // k is cleared before the handlers run, so the pressed key is kept in a copy.
    const int pressed = k;
    k = 0;
    if (pressed == vk::F9)
        potrdiClick();
    else if (pressed == vk::Escape)
        prekiniClick();
}

void Tform_tiskanje_iz_tabel_knjizba_vnos::poisci_sifrante() {
    QStringList names;
    const TSifrant& registry = code_list_registry();
    for (int i = 0; i < registry.count(); ++i)
        names << registry.name(i);
    names.sort(Qt::CaseInsensitive);
    sifrant->clear();
    // The blank entry goes in after sorting and so stays at index 0; it means that the column has
    // no code list.
    sifrant->addItem(QString());
    sifrant->addItems(names);
}

void Tform_tiskanje_iz_tabel_knjizba_vnos::FormShow() {
    Tvf_prazna::FormShow();
    // The names must be in the box before the stored one is looked up below.
    poisci_sifrante();
    memdata::MemDataset& m = parent_forma->m_stolpci;
    ime_polja->setText(m.field(QStringLiteral("IME_POLJA")).as_string().trimmed());
    opis_stolpca->setText(m.field(QStringLiteral("OPIS_STOLPCA")).as_string().trimmed());
    // The box cannot show null, so potrdiClick checks the field again before it writes a 0.
    sirina->setValue(int_of(m, "SIRINA"));
    decimalk->setValue(int_of(m, "DECIMALK"));
    vrstica->set_value(std::max(1, int_of(m, "VRSTICA")));
    vmesna_vsota->set_value(int_of(m, "VMESNA_VSOTA"));
    izbira_obmocja->set_value(int_of(m, "IZBIRA_OBMOCJA"));
    urejenost->set_value(int_of(m, "UREJENOST"));
    izbira_datuma->set_value(int_of(m, "IZBIRA_DATUMA"));
    const QString list = m.field(QStringLiteral("SIFRANT")).as_string().trimmed();
    // Compares the whole text without regard to case, so a stored name with other capitals still
    // finds its entry.
    const int at = sifrant->findText(list, Qt::MatchFixedString);
    if (at < 0 && !list.isEmpty())
        sifrant->addItem(list);  // a list no longer registered stays visible and kept
    sifrant->setCurrentIndex(at >= 0 ? at : (list.isEmpty() ? 0 : sifrant->count() - 1));
    sestevek->setChecked(int_of(m, "SESTEVEK") == 1);
    // Opens the row for editing after the controls are loaded; potrdiClick posts this edit and
    // prekiniClick cancels it.
    m.edit();
    opis_stolpca->setFocus();
}

void Tform_tiskanje_iz_tabel_knjizba_vnos::potrdiClick() {
    const int level = vmesna_vsota->value().toInt();
    const int range = izbira_obmocja->value().toInt();
    const int order = urejenost->value().toInt();
    // Checked before the first set_value, so a refused combination leaves the row untouched.
    if (column_settings_conflict(level, range, order)) {
        show_error_and_focus(QStringLiteral("Lahko je vnešena izbira območja ali vmesna vsota ali pa pokljukana "
                                            "urejenost ne pa več stvari !!! "),
                             vmesna_vsota);
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?")))
        return;
    memdata::MemDataset& m = parent_forma->m_stolpci;
    // Values can be set only on a row being edited, so the edit is opened again if the table has
    // left it.
    if (m.state() == db::EditState::Browse)
        m.edit();
    m.set_value(QStringLiteral("OPIS_STOLPCA"), opis_stolpca->text());
    // Keeps a width that was never set as null when the box still shows 0. Once a width such as 12
    // is stored, setting the box to 0 writes a real 0.
    m.set_value(QStringLiteral("SIRINA"), sirina->value() == 0 && m.field(QStringLiteral("SIRINA")).is_null()
                                              ? QVariant()
                                              : QVariant(sirina->value()));
    m.set_value(QStringLiteral("DECIMALK"), decimalk->value());
    // Without a valid choice the column goes to the first print line.
    m.set_value(QStringLiteral("VRSTICA"), vrstica->value().isValid() ? vrstica->value().toInt() : 1);
    m.set_value(QStringLiteral("VMESNA_VSOTA"), level);
    m.set_value(QStringLiteral("IZBIRA_OBMOCJA"), range);
    m.set_value(QStringLiteral("UREJENOST"), order);
    m.set_value(QStringLiteral("IZBIRA_DATUMA"), izbira_datuma->value().toInt());
    m.set_value(QStringLiteral("SIFRANT"), sifrant->currentText());
    m.set_value(QStringLiteral("SESTEVEK"), sestevek->isChecked() ? 1 : 0);
    // If the row cannot be posted, the form stays open with its entries.
    if (!m.post()) {
        show_error(m.last_error());
        return;
    }
    preverjam = true;
    accept();
}

void Tform_tiskanje_iz_tabel_knjizba_vnos::prekiniClick() {
    // The edit opened in FormShow is dropped before the form closes, so m_stolpci keeps the
    // column's old values.
    parent_forma->m_stolpci.cancel();
    reject();
}

}  // namespace zeter::grids
