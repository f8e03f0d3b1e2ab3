/*
 * Shows the stored printouts that match one grid, program, workstation and user, and starts the
 * commands on the current row. open_table_printout sets the grid or cx view, and FormShow derives
 * from it the identity that filter() uses, the dataset and the field bans. Commands that change
 * the printouts end in refresh, which opens a new query and hands it to show_settings_list. When
 * the list is empty on opening, a default printout is made from the grid's visible columns.
 */
#include "grids/printouts/form_tiskanje_iz_tabel.h"

#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_store.h"
#include "grids/menu/settings_list.h"
#include "grids/printouts/form_tiskanje_iz_tabel_vnos.h"
#include "grids/printouts/table_printout_print.h"
#include "grids/rules/form_barvanje_gridov.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QVBoxLayout>

namespace zeter::grids {

namespace {

// The order here is the order of the list's columns.
const std::vector<ListField> kPrintoutListColumns{
    {"SIFRA", "Šifra"},
    {"NAZIV", "Naziv izpisa"},
    {"NASLOV_IZPISA", "Naslov izpisa"},
    {"LASTNIK_UPORABNIK", "Lastnik - uporabnik"},
    {"LASTNIK_POSTAJA", "Lastnik - postaja"},
    {"SPR_UPORABNIK", "Spremenil"},
    {"SPR_KDAJ", "Spremenjeno"},
    {"SPR_POSTAJA", "Postaja spremembe"},
};

}  // namespace

Tform_tiskanje_iz_tabel::Tform_tiskanje_iz_tabel(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("form_tiskanje_iz_tabel"));
    setWindowTitle(QStringLiteral("Tiskanje iz izbrane tabele"));
    auto* layout = new QVBoxLayout(this);
    grid_dat = make_settings_list_grid(this, layout, model_, [this] { popraviClick(); }, false);
    // The custom policy makes Qt emit the signal that the menu below is built on.
    grid_dat->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_dat, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Briši shranjene izbire območja"), this, [this] { brisi_izbire_obmocja_Click(); });
        menu.exec(grid_dat->viewport()->mapToGlobal(at));
    });

    auto* buttons = new QHBoxLayout;
    add_list_commands(*this, buttons, {
        {"popravi", QStringLiteral("ENTER popravi"), vk::Return, [this] { popraviClick(); }},
        {"tiskaj", QStringLiteral("F5 Tiskaj"), vk::F5, [this] { tiskajClick(); }},
        {"brisi", QStringLiteral("F7 briši"), vk::F7, [this] { brisiClick(); }},
        {"konec", QStringLiteral("ESC  konec"), vk::Escape, [this] { konecClick(); }},
        {"nov_vnos", QStringLiteral("F2 Nov vnos"), vk::F2, [this] { nov_vnosClick(); }},
        {"kopiraj", QStringLiteral("Kopiraj"), 0, [this] { kopirajClick(); }},
        {"izdelaj", QStringLiteral("Izdelaj iz preglednice"), 0, [this] { izdelaj_iz_preglednice_Click(); }},
    });
    layout->addLayout(buttons);
    resize(900, 480);
}

// The model is detached from fdat_ while both still exist.
Tform_tiskanje_iz_tabel::~Tform_tiskanje_iz_tabel() { model_.set_dataset(nullptr); }

PrintoutFilter Tform_tiskanje_iz_tabel::filter() const {
    // Reads ime_form and ime_grid, so it is of use only after FormShow has set them. Station and
    // user are cut to 20 characters.
    return {ime_form, ime_grid, grid_program_name(), station_name().left(20), current_company().user.left(20)};
}

std::vector<GridColumnRef> Tform_tiskanje_iz_tabel::visible_columns() const {
    std::vector<GridColumnRef> out;
    if (gtv) {
        QHeaderView* h = gtv->header();
        // Walks the header by visual position, so columns the user has dragged come out in the
        // order seen on screen. If logical column 4 was moved to the front, v = 0 gives c = 4.
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (!h->isSectionHidden(c))
                out.push_back({gtv->column_field(c), gtv->column_caption(c)});
        }
    } else if (grid) {
        for (const def_col_rec& c : grid_columns(grid))
            if (c.d_visible)
                out.push_back({c.d_field, c.d_title});
    }
    return out;
}

// Falls back to the field's own name when no column shows it.
QString Tform_tiskanje_iz_tabel::caption_of_field(const QString& field) const {
    if (gtv) {
        const int c = gtv->column_of_field(field);
        if (c >= 0)
            return gtv->column_caption(c);
    } else if (grid) {
        for (const def_col_rec& c : grid_columns(grid))
            if (c.d_field.compare(field, Qt::CaseInsensitive) == 0)
                return c.d_title;
    }
    return field;
}

void Tform_tiskanje_iz_tabel::FormShow() {
    Tvf_prazna::FormShow();
    // The identity must be in place before refresh, because filter() is built from it.
    const ServedGrid served = served_grid(grid, gtv);
    forma = served.forma;
    ime_form = served.ime_form;
    ime_grid = served.ime_grid;
    data_set = served.data_set;
    QWidget* control = gtv ? static_cast<QWidget*>(gtv.data()) : static_cast<QWidget*>(grid.data());
    // The bans are read from the grid's properties before prvi_izpis and the editor use them.
    if (control) {
        ban.forbidden = control->property(kForbiddenFieldsProperty).toString();
        ban.purchase = control->property(kPurchaseBanProperty).toBool();
    }
    refresh();
    // A list that could not be opened (no fdat_) is not taken for an empty one, so no default
    // printout is made then.
    if (fdat_ && fdat_->is_empty()) {
        prvi_izpis();
        refresh();
    }
}

void Tform_tiskanje_iz_tabel::prvi_izpis() {
    std::vector<GridColumnRef> columns;
    // Banned fields are left out even when the grid has a visible column for them.
    for (const GridColumnRef& c : visible_columns())
        if (!ban.hides(c.field))
            columns.push_back(c);
    const int code =
        create_default_printout(filter(), forma ? forma->windowTitle() : QString(), columns, data_set);
    if (code > 0)
        refresh(code);
}

// 0 stands for "no current row"; refresh then goes to the last row.
int Tform_tiskanje_iz_tabel::current_code() const {
    if (!fdat_ || fdat_->is_empty() || fdat_->eof())
        return 0;
    return static_cast<int>(fdat_->field(QStringLiteral("SIFRA")).as_integer());
}

void Tform_tiskanje_iz_tabel::refresh(int code) {
    // The new query is opened before show_settings_list releases the old one.
    show_settings_list(*this, grid_dat, model_, fdat_, open_printout_list(filter()), kPrintoutListColumns, code);
}

void Tform_tiskanje_iz_tabel::open_editor(bool new_printout) {
    if (!fdat_)
        return;
    int shown = current_code();
    {
        // The block ends the editor's life before refresh replaces fdat_, which the editor reads
        // through its parent.
        Tform_tiskanje_iz_tabel_vnos editor(this, new_printout);
        editor.exec();
        // After a save the list goes to the saved printout, which for a new one differs from the
        // row shown before. After a cancel it returns to that row.
        if (editor.saved_code() > 0)
            shown = editor.saved_code();
    }
    refresh(shown);
}

void Tform_tiskanje_iz_tabel::nov_vnosClick() { open_editor(true); }

void Tform_tiskanje_iz_tabel::popraviClick() {
    if (fdat_ && !fdat_->is_empty())
        open_editor(false);
}

void Tform_tiskanje_iz_tabel::brisiClick() {
    // The question comes last, so an empty list asks nothing.
    if (!fdat_ || fdat_->is_empty() || !ask_confirmation(QStringLiteral("Ali res pobrišem ? ")))
        return;
    delete_printout(current_code());
    refresh();
}

void Tform_tiskanje_iz_tabel::kopirajClick() {
    if (!fdat_ || fdat_->is_empty())
        return;
    const QString name = fdat_->field(QStringLiteral("NAZIV")).as_string().trimmed();
    if (!ask_confirmation(QStringLiteral("Ali res kopiram nastavitev izpisa ") + name + QStringLiteral(" v drugo ? ")))
        return;
    // Without a new code the list and its current row stay as they are.
    if (const int n = copy_printout(current_code()); n > 0)
        refresh(n);
}

void Tform_tiskanje_iz_tabel::tiskajClick() {
    if (fdat_ && !fdat_->is_empty())
        tiskanje_tabele_na_tisklnik(*this, header_of(*fdat_));
}

void Tform_tiskanje_iz_tabel::izdelaj_iz_preglednice_Click() {
    if (ask_confirmation(QStringLiteral("Ali res naredim izpis po specifikaciji iz prejšnje preglednice ? ")))
        prvi_izpis();
}

void Tform_tiskanje_iz_tabel::brisi_izbire_obmocja_Click() {
    if (fdat_ && !fdat_->is_empty())
        clear_range_defaults(current_code());
}

void Tform_tiskanje_iz_tabel::konecClick() { reject(); }

void open_table_printout(QWidget* component, const QString& tekst1, const QString& tekst2) {
    // qobject_cast gives null for a null or unrelated component, so both end in the error message.
    // A QTableView is accepted only with a dataset model behind it.
    auto* view = qobject_cast<CxGridView*>(component);
    auto* table = view ? nullptr : qobject_cast<QTableView*>(component);
    if (!view && (!table || !dataset_model(table))) {
        show_error(QStringLiteral("Napačen tip objekta za tiskanje iz tabele!"));
        return;
    }
    Tform_tiskanje_iz_tabel form(component->window());
    // One of the two is null here. They are set before exec because FormShow reads them.
    form.grid = table;
    form.gtv = view;
    form.tekst1 = tekst1;
    form.tekst2 = tekst2;
    form.exec();
}

}  // namespace zeter::grids
