// The advanced search of the browse form: F4 opens the dialog on the default (or a new)
// search, Ctrl + a key on the saved search of that hot key; a confirmed search shows its
// rows in the search-result view, never rows the table's filters hide.
#include "codelists/search/vp_n_sifrant_iskanje.h"
#include "codelists/vp_n_sifrant.h"
#include "core/db/dataset.h"
#include "core/paths/oracle_names.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"

#include <QLabel>
#include <QTableView>
#include <QToolButton>

namespace zeter {

namespace {

// Returns false only when no dialog was shown: the form has no descriptor, or no saved search
// belongs to tipka. A cancelled or fruitless search still returns true, so a hot key counts as
// used once its dialog has been open.
bool run_advanced_search(Tvf_n_sifrant& form, QChar tipka) {
    const Trec_sifrant* d = form.descriptor();
    if (!d) return false;
    Tvf_n_sifrant_iskanje dialog(&form);
    dialog.ime_tabele = form.table_name();
    int position = -1;
    if (find_table_definition(strip_schema(form.table_name()), &position)) dialog.abs_tabela = position;
    dialog.abs_sifrant = form.abs_sifrant;
    if (!dialog.ok_beri_iskanje_tipka_id(tipka, -1)) return false;
    dialog.ShowModal();
    // izhod is 0 only after FormCloseQuery has checked the values and built sql_pogoj and
    // sql_order into eni; with another value those two may be empty or stale.
    if (dialog.izhod != 0) return true;
    const rec_sifrant_iskanje& eni = dialog.eni;
    if (form.shows_search_result()) form.izklopi_qdat_filter();
    QStringList columns;
    if (db::Dataset* shown = form.ds_dat())
        for (const db::FieldDef& f : shown->field_defs()) columns << f.name;
    if (columns.isEmpty()) columns << QStringLiteral("*");
    QString filter = form.table_filter().trimmed();
    // Each part gets its own brackets so that an OR inside one cannot widen the other: "A=1 OR
    // B=2" with "C=3" becomes "(A=1 OR B=2) AND (C=3)".
    if (!form.sifrant_filter().isEmpty())
        filter = filter.isEmpty() ? form.sifrant_filter() : "(" + filter + ") AND (" + form.sifrant_filter() + ")";
    const SifrantSearch s = nastavi_sql_select_order(*d, form.table_name(), columns, QStringLiteral("0"), true, filter,
                                                     true, eni.sql_pogoj, eni.sql_order);
    form.sql_select = s.sql_select;
    form.sql_order = s.sql_order;
    form.pred_sql_order.clear();
    // A statement that could not be built counts as 0 rows and gives the same message; a negative
    // count gives neither the message nor the new label.
    const int rows = s.valid() ? form.show_search_statement(s.statement(QString())) : 0;
    if (rows == 0)
        show_info(QStringLiteral("Napredno iskanje ni obrodilo sadov...\r\nPopravite pogoj in poizkusite ponovno..."));
    if (rows > 0) {
        form.Label1->setText(QStringLiteral("Napredno iskanje"));
        form.grid_dat->setFocus();
    }
    return true;
}

}  // namespace

void Tvf_n_sifrant::napredno_iskanje(QChar tipka) {
    sb4->setChecked(false);
    run_advanced_search(*this, tipka);
}

bool Tvf_n_sifrant::napredno_iskanje_tipka(QChar tipka) {
    const QString table = strip_schema(table_name_);
    if (table == QLatin1String("ZAVIZ") || table == QLatin1String("UPORABNIK_PODATKI")) return false;
    // A null key must stop here, because run_advanced_search would take it as F4 and open the
    // default or a new search.
    if (tipka.isNull() || !saved_searches_available()) return false;
    return run_advanced_search(*this, tipka);
}

}  // namespace zeter
