/*
 * Builds the read-only list grid and button row of a settings list, works out which grid the list
 * serves, and swaps a freshly read query into the list. The list's model points at a query owned
 * by the form, so show_settings_list detaches the model before it replaces that query. Columns,
 * current row, saved layout and widths are then set in that order.
 */
#include "grids/menu/settings_list.h"

#include "core/db/query.h"
#include "forms/base/form_services.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/binding/header_widths.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/handlers/grid_columns.h"
#include "grids/layout/grid_keys.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPalette>
#include <QPushButton>
#include <QTableView>

namespace zeter::grids {

QTableView* make_settings_list_grid(QWidget* form, QBoxLayout* layout, DatasetTableModel& model,
                                    const std::function<void()>& on_open, bool dark_selection) {
    auto* grid = new QTableView(form);
    grid->setObjectName(QStringLiteral("grid_dat"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (dark_selection) {
        QPalette pal = grid->palette();
        pal.setColor(QPalette::Highlight, QColor(Qt::darkBlue));
        pal.setColor(QPalette::HighlightedText, QColor(Qt::white));
        grid->setPalette(pal);
    }
    model.set_read_only(true);
    grid->setModel(&model);
    // setModel gives the view a new selection model, so the model can follow the selection only
    // after it.
    model.follow_selection(grid->selectionModel());
    QObject::connect(grid, &QAbstractItemView::doubleClicked, form, [on_open] { on_open(); });
    layout->addWidget(grid, 1);
    return grid;
}

void add_list_commands(FormServices& form, QHBoxLayout* row, const std::vector<ListCommand>& commands) {
    QWidget* widget = form.form_widget();
    for (const ListCommand& c : commands) {
        auto* b = new QPushButton(c.caption, widget);
        b->setObjectName(QString::fromLatin1(c.name));
        b->setAutoDefault(false);
        // run is copied into the lambda, because the command list may be gone by the time the
        // button is clicked.
        QObject::connect(b, &QPushButton::clicked, widget, [run = c.run] { run(); });
        row->addWidget(b);
        if (c.key != 0)
            form.vc_key->SetKeyEvent(c.key, [run = c.run](QObject*, quint16& key, Qt::KeyboardModifiers) {
                // The key is cleared before the command runs, which marks it as taken.
                key = 0;
                run();
            });
    }
}

ServedGrid served_grid(QTableView* grid, CxGridView* gtv) {
    ServedGrid g;
    // The cx view wins when both are given.
    QWidget* control = gtv ? static_cast<QWidget*>(gtv) : static_cast<QWidget*>(grid);
    g.forma = form_of(control);
    g.ime_form = strip_copy_suffix(g.forma ? g.forma->objectName() : QString()).left(40).toUpper();
    g.ime_grid = control ? control->objectName().toUpper().left(40) : QString();
    if (gtv) {
        auto* m = gtv->dataset_model();
        g.data_set = m ? m->dataset() : nullptr;
    } else {
        DatasetTableModel* m = dataset_model(grid);
        g.data_set = m ? m->dataset() : nullptr;
    }
    return g;
}

void show_settings_list(FormServices& form, QTableView* list_grid, DatasetTableModel& model,
                        std::unique_ptr<db::Query>& shown, std::unique_ptr<db::Query> fresh,
                        const std::vector<ListField>& columns, int code) {
    // Moving fresh into shown destroys the old query, so the model must let go of it first.
    model.set_dataset(nullptr);
    shown = std::move(fresh);
    if (shown) {
        model.set_dataset(shown.get());
        if (!columns.empty()) {
            std::vector<TableColumn> list;
            // Fields the query does not return are left out.
            for (const ListField& c : columns)
                if (shown->field_index(c.field) >= 0)
                    list.push_back(TableColumn::value(c.field, c.caption.isEmpty() ? c.field : c.caption));
            model.set_columns(list);
        }
        // The last row is the default. With codes 3, 5 and 9, code 5 stops on the second row,
        // while code 7 runs to the end and falls back to 9.
        shown->last();
        const int sifra = shown->field_index(QStringLiteral("SIFRA"));
        if (code > 0 && sifra >= 0)
            for (shown->first(); !shown->eof(); shown->next())
                if (shown->field(QStringLiteral("SIFRA")).as_integer() == code)
                    break;
        if (shown->eof())
            shown->last();
    }
    // The list's columns are the form's again: its saved layout goes back on.
    form.grids().columns_rebuilt(list_grid);
    // Runs after the saved layout, whose widths could be narrower than the captions.
    fit_columns_to_headers(list_grid);
}

}  // namespace zeter::grids
