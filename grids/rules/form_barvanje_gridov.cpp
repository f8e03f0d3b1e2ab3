/*
 * Lists the colouring rules stored for one grid and runs the commands on them.
 * open_colouring_rules decides which kind of grid it was given, hands it to the form and opens it;
 * FormShow then finds the rule table and the names that the list is filtered by. The commands act
 * on the current row of fdat_, which the grid shows through model_, and the ones that change rules
 * end in refresh, which reads the list again. The entry form edits that same query, so this form
 * has to outlive it. Once the list closes, the settings cache is reloaded.
 */
#include "grids/rules/form_barvanje_gridov.h"

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"
#include "forms/mainmenu/main_menu_services.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"
#include "grids/layout/grid_store.h"
#include "grids/menu/settings_list.h"
#include "grids/rules/colour_rules.h"
#include "grids/rules/form_barvanje_gridov_vnos.h"
#include "grids/rules/rule_painter.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace zeter::grids {

namespace {

// BARVA_TEKSTA and BARVA_PODLAGE are left out on purpose of the list: ListDelegate looks them up
// by name and shows them as colours.
const std::vector<ListField> kColourRuleListColumns{
    {"SIFRA", {}},
    {"NAZIV", {}},
    {"POLJE_POBARVAJ", {}},
    {"POLJE_1", {}},
    {"OPERATOR_1", {}},
    {"POLJE_2", {}},
    {"OPERATOR_2", {}},
    {"POLJE_3", {}},
    {"OPERATOR_3", {}},
    {"POLJE_4", {}},
    {"IME_PROGRAMA", {}},
    {"LASTNIK_UPORABNIK", {}},
    {"LASTNIK_ID_UPORABNIK", {}},
    {"LASTNIK_POSTAJA", {}},
    {"SPR_UPORABNIK", {}},
    {"SPR_ID_UPORABNIK", {}},
    {"SPR_KDAJ", {}},
    {"SPR_POSTAJA", {}},
    {"FORM", {}},
    {"GRID", {}},
    {"OPIS", {}},
};

// State 1 is on and 2 is off for lack of rules; any other value, 0 included, reads as not set.
QString status_text(const QString& head, int state) {
    switch (state) {
    case 1: return head + QStringLiteral("vklopljeno, nastavitve obstajajo ");
    case 2: return head + QStringLiteral("izklopljeno, ker ni nastavitev ");
    default: return head + QStringLiteral("ni nastavljeno ");
    }
}

// The column of the painted field in the rule's own colours.
class ListDelegate : public QStyledItemDelegate {
public:
    ListDelegate(DatasetTableModel& model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

protected:
    // Takes the colours from the row's own BARVA_ fields, so a rule previews itself in its
    // POLJE_POBARVAJ cell. The other columns keep what the base class set.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        db::Dataset* d = model_.dataset();
        const int field = model_.field_of_column(index.column());
        if (!d || field < 0 || d->field_def(field).name != u"POLJE_POBARVAJ")
            return;
        const int row = index.row();
        if (row < 0 || row >= static_cast<int>(d->rows().size()))
            return;
        const db::Row& r = d->rows()[static_cast<std::size_t>(row)];
        const int text = d->field_index(QStringLiteral("BARVA_TEKSTA"));
        const int back = d->field_index(QStringLiteral("BARVA_PODLAGE"));
        // field_index is tested for both fields first, so a list without one of them gets neither
        // colour.
        if (text >= 0 && back >= 0) {
            option->backgroundBrush = colour_from_bgr(r[static_cast<std::size_t>(back)].toInt());
            option->palette.setColor(QPalette::Text, colour_from_bgr(r[static_cast<std::size_t>(text)].toInt()));
        }
    }

private:
    DatasetTableModel& model_;
};

}  // namespace

// The suffix goes before the cut. A name of 39 characters plus "_12" is 42 long: stripping first
// leaves the 39, while cutting first would leave a trailing "_" with no digits to recognise it by.
QString uredi_ime_forme(const QString& name) { return strip_copy_suffix(name).left(40); }

// Reads no rules yet: the caller sets grid or gtv after construction, and the list depends on
// them.
Tform_barvanje_gridov::Tform_barvanje_gridov(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("form_barvanje_gridov"));
    setWindowTitle(QStringLiteral("Pogojno barvanje podatkov"));
    // Station and user are cut to 20 characters, the length at which the entry form stores them as
    // owner, so the filter compares like with like.
    ime_postaje = station_name().left(20);
    ime_uporabnika = current_company().user.left(20);
    auto* layout = new QVBoxLayout(this);
    l_status_barvanja = new QLabel(this);
    l_status_barvanja->setObjectName(QStringLiteral("l_status_barvanja"));
    l_status_barvanja_cx = new QLabel(this);
    l_status_barvanja_cx->setObjectName(QStringLiteral("l_status_barvanja_cx"));
    // QLabel has no clicked signal, so eventFilter watches both labels instead.
    for (QLabel* l : {l_status_barvanja, l_status_barvanja_cx}) {
        l->installEventFilter(this);
        layout->addWidget(l);
    }
    grid_dat = make_settings_list_grid(this, layout, model_, [this] { popraviClick(); }, true);
    grid_dat->setItemDelegate(new ListDelegate(model_, grid_dat));
    // The highlight follows the dataset's position, which is the row the commands act on, and not
    // the view's selection.
    model_.set_row_style_hook([](const db::Dataset& d, int row) {
        RowStyle s;
        if (row == d.position())
            s.background = QColor(Qt::cyan);
        return s;
    });
    grid_dat->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_dat, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Zamenjaj z zgornjim "), this, [this] { Zamenjajzzgornjim1Click(); });
        // For a scroll area the menu position arrives in viewport coordinates, hence the mapping
        // from the viewport.
        menu.exec(grid_dat->viewport()->mapToGlobal(at));
    });

    auto* buttons = new QHBoxLayout;
    add_list_commands(*this, buttons, {
        {"popravi", QStringLiteral("ENTER popravi"), vk::Return, [this] { popraviClick(); }},
        {"brisi", QStringLiteral("F7 briši"), vk::F7, [this] { brisiClick(); }},
        {"konec", QStringLiteral("ESC  konec"), vk::Escape, [this] { konecClick(); }},
        {"nov_vnos", QStringLiteral("F2 Nov vnos"), vk::F2, [this] { nov_vnosClick(); }},
        {"kopiraj", QStringLiteral("Kopiraj"), 0, [this] { kopirajClick(); }},
        {"brisi_vse", QStringLiteral("Briši vse"), 0, [this] { brisi_vseClick(); }},
    });
    layout->addLayout(buttons);
    resize(980, 520);
}

// Detaches the model while the query still exists. Members are destroyed in reverse order, model_
// and then fdat_, and the child grid goes later still, with the base class.
Tform_barvanje_gridov::~Tform_barvanje_gridov() { model_.set_dataset(nullptr); }

// A mouse release on either label is consumed here; everything else goes on to the base class.
bool Tform_barvanje_gridov::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == l_status_barvanja || watched == l_status_barvanja_cx) &&
        event->type() == QEvent::MouseButtonRelease) {
        l_status_barvanjaClick();
        return true;
    }
    return Tvf_prazna::eventFilter(watched, event);
}

// Station and user are known from the constructor, but form and grid names come from FormShow, so
// a filter built earlier would not describe the grid.
ListFilter Tform_barvanje_gridov::list_filter() const {
    return {ime_form, ime_grid, grid_program_name(), ime_postaje, ime_uporabnika, true};
}

// The table and the served grid's names must be set before refresh, which opens table_ with
// list_filter(). data_set is kept for the entry form, which offers its fields as choices.
void Tform_barvanje_gridov::FormShow() {
    Tvf_prazna::FormShow();
    const bool cx = gtv != nullptr;
    table_ = colour_rule_table(cx);
    const ServedGrid served = served_grid(grid, gtv);
    forma = served.forma;
    ime_form = served.ime_form;
    ime_grid = served.ime_grid;
    data_set = served.data_set;
    refresh();
    show_status();
}

void Tform_barvanje_gridov::show_status() {
    l_status_barvanja->setText(
        status_text(QStringLiteral("Status barvanja stari gridi - "), current_company().barvanje_gridov));
    l_status_barvanja_cx->setText(
        status_text(QStringLiteral("Status barvanja novi gridi - "), current_company().barvanje_gridov_cx));
}

// Returns 0 when there is no current row: no query, an empty list or a position past the end.
int Tform_barvanje_gridov::current_code() const {
    if (!fdat_ || fdat_->is_empty() || fdat_->eof())
        return 0;
    return static_cast<int>(fdat_->field(QStringLiteral("SIFRA")).as_integer());
}

void Tform_barvanje_gridov::refresh(int code) {
    show_settings_list(*this, grid_dat, model_, fdat_, open_settings_list(table_, list_filter()), kColourRuleListColumns,
                       code);
}

// The entry form works directly in fdat_, so the code is read before it opens, while the position
// is still that of the chosen rule.
void Tform_barvanje_gridov::open_entry(bool new_rule) {
    if (!fdat_)
        return;
    const int code = current_code();
    int shown = code;
    {
        Tform_barvanje_gridov_vnos entry(this, new_rule);
        entry.exec();
        // A new rule's code appears in the entry's SIFRA box during saving. If the entry was
        // cancelled before that, the empty box converts to 0.
        if (new_rule)
            shown = entry.sifra ? entry.sifra->text().toInt() : 0;
    }
    // Runs after the inner block, when the entry is already destroyed and no longer uses the query
    // that is about to be read again.
    refresh(shown);
}

void Tform_barvanje_gridov::nov_vnosClick() { open_entry(true); }

void Tform_barvanje_gridov::popraviClick() {
    if (fdat_ && !fdat_->is_empty())
        open_entry(false);
}

void Tform_barvanje_gridov::brisiClick() {
    // The tests run from left to right, so the question appears only when there is a row to
    // delete.
    if (!fdat_ || fdat_->is_empty() || !ask_confirmation(QStringLiteral("Ali res pobrišem zapis ??? ")))
        return;
    const QString form = fdat_->field(QStringLiteral("FORM")).as_string().trimmed();
    const QString text =
        QStringLiteral("Brisanje barvanje grida ") + fdat_->field(QStringLiteral("POLJE_POBARVAJ")).as_string().trimmed();
    delete_settings_rows(table_, {current_code()}, {form}, {text});
    refresh();
}

// Deletes the rows the list was opened with, not the whole table: the codes are collected from the
// filtered query. The three vectors run in parallel, one entry per rule, and must stay equally
// long.
void Tform_barvanje_gridov::brisi_vseClick() {
    if (!fdat_ || fdat_->is_empty() || !ask_confirmation(QStringLiteral("Ali res pobrišem vse zapise ??? ")))
        return;
    std::vector<int> codes;
    std::vector<QString> forms;
    std::vector<QString> texts;
    for (fdat_->first(); !fdat_->eof(); fdat_->next()) {
        codes.push_back(current_code());
        forms.push_back(fdat_->field(QStringLiteral("FORM")).as_string().trimmed());
        texts.push_back(QStringLiteral("Brisanje barvanje grida ") +
                        fdat_->field(QStringLiteral("POLJE_POBARVAJ")).as_string().trimmed());
    }
    delete_settings_rows(table_, codes, forms, texts);
    refresh();
}

void Tform_barvanje_gridov::kopirajClick() {
    if (!fdat_ || fdat_->is_empty())
        return;
    const QString name = fdat_->field(QStringLiteral("NAZIV")).as_string().trimmed();
    if (!ask_confirmation(QStringLiteral("Ali res kopiram nastavitev za barvanje ") + name + QStringLiteral(" ? ")))
        return;
    // A code of 0 or less means no copy is made. After a successful copy the list moves to the new
    // rule.
    const int n = next_settings_code(table_);
    if (n > 0 && copy_settings_row(table_, current_code(), n))
        refresh(n);
}

void Tform_barvanje_gridov::Zamenjajzzgornjim1Click() {
    if (!fdat_ || fdat_->record_count() < 2)
        return;
    // With code 4 above code 7 and the cursor on 7, b is 7 and c becomes 4; the list then goes to
    // 4, the code that stood above. On the top row prior() is skipped, c stays equal to b and the
    // list returns to b.
    const int b = current_code();
    int c = b;
    if (fdat_->position() > 0) {
        fdat_->prior();
        c = current_code();
    }
    swap_rule_codes(table_, b, c);
    refresh(c > 0 && c != b ? c : b);
}

// Reacts only for a negative user_id; other users can read the status but not change it.
void Tform_barvanje_gridov::l_status_barvanjaClick() {
    if (current_company().user_id >= 0)
        return;
    // The order matters: an item's index is the state number itself, 0, 1 or 2, as in status_text.
    const QStringList items{QStringLiteral("ni nastavljeno "), QStringLiteral("vklopljeno, nastavitve obstajajo "),
                            QStringLiteral("izklopljeno, ker ni nastavitev ")};
    int old_grids = current_company().barvanje_gridov;
    int new_grids = current_company().barvanje_gridov_cx;
    paramdialog::TForm_ekran dialog(this, QStringLiteral("Spreminajnje statusa - do izhoda iz progama"));
    dialog.dodaj_text(QString());
    dialog.add_combobox(QStringLiteral("Status barvanja za stare gride "), items, old_grids, old_grids, false, false,
                        true, {}, true);
    dialog.add_combobox(QStringLiteral("Status barvanja za nove gride "), items, new_grids, new_grids, false, false,
                        true, {}, true);
    if (dialog.ShowModal() == paramdialog::kPrekini)
        return;
    // Reached only when the dialog was not cancelled. The new states go into the shared company
    // state, and nothing here stores them, in line with the dialog's caption.
    current_company().barvanje_gridov = old_grids;
    current_company().barvanje_gridov_cx = new_grids;
    show_status();
}

void Tform_barvanje_gridov::konecClick() {
    // A reference, so the assignment below changes the company state for the kind of grid being
    // served.
    int& state = gtv ? current_company().barvanje_gridov_cx : current_company().barvanje_gridov;
    // State 2 means off because there were no rules. Once the list holds some, it becomes 1; a
    // state of 0 is left alone.
    if (fdat_ && !fdat_->is_empty() && state == 2)
        state = 1;
    reject();
}

// A cx view is tried first, then a table, which must also have a dataset model. A null component
// fails both casts and ends in the error message.
void open_colouring_rules(QWidget* component) {
    auto* view = qobject_cast<CxGridView*>(component);
    auto* table = view ? nullptr : qobject_cast<QTableView*>(component);
    if (!view && (!table || !dataset_model(table))) {
        show_error(QStringLiteral("Napačen tip objekta za barvanje!"));
        return;
    }
    {
        // The block destroys the form before the caches are reloaded, so the active window checked
        // below is no longer this dialog.
        Tform_barvanje_gridov form(component ? component->window() : nullptr);
        form.grid = table;
        form.gtv = view;
        form.exec();
    }
    if (is_main_menu_form(QApplication::activeWindow()))
        reload_settings_cache(QApplication::activeWindow(), view ? 6 : 2);
    reload_grid_settings_cache(view ? 6 : 2);
}

}  // namespace zeter::grids
