/*
 * Builds the data, forms and database setup that the grid tests start from, and reads back what a
 * grid or dialog shows. The two form fixtures fill a dataset, bind it to a table model and place a
 * grid on a named form, since layouts are keyed by form and grid names. LayoutDatabase installs
 * its database and definitions as global state for as long as it lives, so it must outlive
 * whatever uses them.
 */
#include "grids/tests/grid_fixture.h"

#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/layout/grid_store.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>

#include <gtest/gtest.h>

namespace zeter::test {

// SIFRA counts from 1; every other field holds its own name and the row number modulo 3. Rows 0 to
// 3 of NAZIV are NAZIV0, NAZIV1, NAZIV2 and NAZIV0, so more than three rows give repeated values.
std::unique_ptr<memdata::MemDataset> make_dataset(const QStringList& fields, int rows) {
    auto d = std::make_unique<memdata::MemDataset>(QStringLiteral("T"));
    for (const QString& f : fields)
        d->add_field(f, f == QLatin1String("SIFRA") ? db::FieldType::Integer : db::FieldType::VarChar, 40);
    d->open();
    for (int r = 0; r < rows; ++r) {
        d->append();
        for (const QString& f : fields)
            d->set_value(f, f == QLatin1String("SIFRA") ? QVariant(r + 1) : QVariant(f + QString::number(r % 3)));
        d->post();
    }
    return d;
}

DbGridForm::DbGridForm(const QString& form_name, const QStringList& fields, int rows)
    : data(make_dataset(fields, rows)) {
    form.setObjectName(form_name);
    model.set_dataset(data.get());
    grid = new QTableView(&form);
    grid->setObjectName(QStringLiteral("dbGrid"));
    grid->setModel(&model);
}

// Walks the visual positions and maps each to its logical column, so a moved column is listed
// where the user sees it.
QStringList DbGridForm::shown_fields() const {
    QStringList out;
    const QHeaderView* h = grid->horizontalHeader();
    for (int v = 0; v < model.columnCount(); ++v) {
        const int l = h->logicalIndex(v);
        if (!h->isSectionHidden(l))
            out << data->field_def(model.field_of_column(l)).name;
    }
    return out;
}

QStringList DbGridForm::all_fields() const {
    QStringList out;
    const QHeaderView* h = grid->horizontalHeader();
    for (int v = 0; v < model.columnCount(); ++v)
        out << data->field_def(model.field_of_column(h->logicalIndex(v))).name;
    return out;
}

CxGridForm::CxGridForm(const QString& form_name, const QStringList& fields, int rows)
    : data(make_dataset(fields, rows)) {
    form.setObjectName(form_name);
    model.set_dataset(data.get());
    view = new grids::CxGridView(&model, &form);
    view->setObjectName(QStringLiteral("tvPregled"));
}

QStringList CxGridForm::shown_fields() const {
    QStringList out;
    const QHeaderView* h = view->header();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (!h->isSectionHidden(l))
            out << view->column_field(l);
    }
    return out;
}

// The definitions and the connection are set before the grid cache is reloaded, so the reload
// works with this database.
LayoutDatabase::LayoutDatabase() {
    defs.ime_programa = QStringLiteral("TESTPROG");
    defs.ime_baze = db.connection_name();
    set_table_definitions(&defs);
    set_shared_connection(&db.connection());
    grids::reload_grid_cache(0);
}

// The global pointers are cleared while the members they point to still exist; the reload then
// replaces what the cache held from this database.
LayoutDatabase::~LayoutDatabase() {
    set_shared_connection(nullptr);
    set_table_definitions(nullptr);
    grids::reload_grid_cache(0);
}

// Reads the first field of the first row, so the query must return one.
int LayoutDatabase::count(const QString& sql) {
    auto q = db.query(sql);
    return q->field(0).as_integer();
}

QStringList message_texts(const std::vector<RecordedMessage>& messages) {
    QStringList out;
    for (const RecordedMessage& m : messages)
        out << QString(m.text).replace(QStringLiteral("\r\n"), QStringLiteral(" ")).simplified();
    return out;
}

// A label leads to its input by name: LAB_NAZIV gives VNOS_NAZIV. Check boxes and groups carry
// their own caption and return their own name. Without a match the test is marked failed, but it
// goes on with an empty name.
QString field_of(paramdialog::TForm_ekran& dialog, const QString& caption) {
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (!label->objectName().startsWith("LAB_") || label->text().trimmed() != caption.trimmed())
            continue;
        return "VNOS_" + label->objectName().mid(4);
    }
    for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
        if (box->text().trimmed() == caption.trimmed())
            return box->objectName();
    for (QGroupBox* group : dialog.findChildren<QGroupBox*>())
        if (group->title().trimmed() == caption.trimmed())
            return group->objectName();
    ADD_FAILURE() << "no field " << caption.toStdString();
    return {};
}

// Labels named LAB_ belong to input fields; the rest are the dialog's free text.
QStringList dialog_lines(paramdialog::TForm_ekran& dialog) {
    QStringList lines;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->objectName().startsWith("LAB_"))
            lines << label->text();
    return lines;
}

}  // namespace zeter::test
