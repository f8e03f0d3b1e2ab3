// Tvf_n_sifrant: the printouts and analyses of the code list (the default printout, the
// user-defined table printout, statistics, the current record, missing codes, the
// traceability reports), the grid-settings commands, help and end.
#include "codelists/sifrant_printouts.h"
#include "codelists/trace/bank_account_report.h"
#include "codelists/trace/code_change_report.h"
#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/paths/oracle_names.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/base/control_kind.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/interfaces/grid_outputs.h"
#include "schema/browse/show_record.h"
#include "schema/code_list_reports.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace zeter {

// Makes the report actions and the two context menus and connects them to their slots. The buttons
// popravi, tiskaj and btn_help, the grid and actTiskaj are used here without being created, so
// they must exist before this is called.
void Tvf_n_sifrant::create_report_actions() {
    // Each action gets an internal name, a visible caption and a category, and is added through
    // the form's bar.
    const auto action = [this](const char* name, const QString& caption, const QString& category) {
        return bar().add_action(QLatin1String(name), caption, category);
    };
    actTiskanjeIzTabele = action("actTiskanjeIzTabele", QStringLiteral("Tiskanje podatkov iz tabele"),
                                 QStringLiteral("Izpisi"));
    actPreglednicaMenu = action("actPreglednicaMenu", QStringLiteral("Menu za nastavljanje"),
                                QStringLiteral("Preglednica"));
    actPreglednicaShrani = action("actPreglednicaShrani", QStringLiteral("Shrani nastavitev"),
                                  QStringLiteral("Preglednica"));
    actSledljivostCelica = action("actSledljivostCelica", QStringLiteral("Sledljivost podatkov celice"),
                                  QStringLiteral("Sledljivost"));
    actSledljivostZapis = action("actSledljivostZapis", QStringLiteral("Sledljivost podatkov zapisa"),
                                 QStringLiteral("Sledljivost"));
    actSledljivostTabela = action("actSledljivostTabela", QStringLiteral("Sledljivost podatkov tabele"),
                                  QStringLiteral("Sledljivost"));
    actSledljivostTRR = action("actSledljivostTRR", QStringLiteral("Sledljivost TRR"), QStringLiteral("Sledljivost"));

    // The form is the parent and so deletes the menu; the items added by text below belong to the
    // menu in turn.
    pu_popravi = new QMenu(this);
    pu_popravi->setObjectName(QStringLiteral("pu_popravi"));
    // These four items are plain menu entries and are not added to the bar, so this menu on
    // popravi is where they are offered.
    Preverimanjkajoeifre1 = pu_popravi->addAction(QString::fromUtf8("Preveri manjkajoče šifre"));
    Preverimanjkajoeifre1->setObjectName(QStringLiteral("Preverimanjkajoeifre1"));
    Statistikapopoljih1 = pu_popravi->addAction(QStringLiteral("Statistika po poljih"));
    Statistikapopoljih1->setObjectName(QStringLiteral("Statistikapopoljih1"));
    Statistikatabele1 = pu_popravi->addAction(QStringLiteral("Statistika tabele"));
    Statistikatabele1->setObjectName(QStringLiteral("Statistikatabele1"));
    Vsebinatrenutnegazapisa1 = pu_popravi->addAction(QStringLiteral("Vsebina trenutnega zapisa"));
    Vsebinatrenutnegazapisa1->setObjectName(QStringLiteral("Vsebinatrenutnegazapisa1"));
    // With this policy a right click emits customContextMenuRequested; under the default policy
    // the connection below would never fire.
    popravi->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives a point relative to the button, while popup expects screen coordinates.
    connect(popravi, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pu_popravi->popup(popravi->mapToGlobal(p)); });

    pu_sledljivost = new QMenu(this);
    pu_sledljivost->setObjectName(QStringLiteral("pu_sledljivost"));
    // The grid's items (Menuzanastavljanje2, Shraninastavitev2, pu_sledljivost_*) are the actions.
    pu_sledljivost->addAction(actPreglednicaMenu);
    // The menu shares the action objects with the bar, so caption, state and slot are the same in
    // both places. Adding an existing action does not pass its ownership to the menu.
    pu_sledljivost->addAction(actPreglednicaShrani);
    pu_sledljivost->addAction(actSledljivostCelica);
    pu_sledljivost->addAction(actSledljivostZapis);
    pu_sledljivost->addAction(actSledljivostTabela);
    grid_dat->setContextMenuPolicy(Qt::CustomContextMenu);
    // A table view is a scroll area and reports the point relative to its viewport. Mapping
    // through the grid itself would shift the menu by the size of the headers.
    connect(grid_dat, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { pu_sledljivost->popup(grid_dat->viewport()->mapToGlobal(p)); });

    // The action and the button run the same slot, which is why the slot checks the state of the
    // button itself.
    connect(actTiskaj, &QAction::triggered, this, &Tvf_n_sifrant::actTiskajExecute);
    connect(tiskaj, &QPushButton::clicked, this, &Tvf_n_sifrant::actTiskajExecute);
    connect(actTiskanjeIzTabele, &QAction::triggered, this, &Tvf_n_sifrant::actTiskanjeIzTabeleExecute);
    connect(actPreglednicaMenu, &QAction::triggered, this, &Tvf_n_sifrant::actPreglednicaMenuExecute);
    connect(actPreglednicaShrani, &QAction::triggered, this, &Tvf_n_sifrant::actPreglednicaShraniExecute);
    connect(actSledljivostCelica, &QAction::triggered, this, &Tvf_n_sifrant::actSledljivostCelicaExecute);
    connect(actSledljivostZapis, &QAction::triggered, this, &Tvf_n_sifrant::actSledljivostZapisExecute);
    connect(actSledljivostTabela, &QAction::triggered, this, &Tvf_n_sifrant::actSledljivostTabelaExecute);
    connect(actSledljivostTRR, &QAction::triggered, this, &Tvf_n_sifrant::actSledljivostTRRExecute);
    connect(Preverimanjkajoeifre1, &QAction::triggered, this, &Tvf_n_sifrant::Preverimanjkajoeifre1Click);
    connect(Statistikapopoljih1, &QAction::triggered, this, &Tvf_n_sifrant::Statistikapopoljih1Click);
    connect(Statistikatabele1, &QAction::triggered, this, &Tvf_n_sifrant::Statistikatabele1Click);
    connect(Vsebinatrenutnegazapisa1, &QAction::triggered, this, &Tvf_n_sifrant::Vsebinatrenutnegazapisa1Click);
    connect(btn_help, &QPushButton::clicked, this, &Tvf_n_sifrant::btn_helpClick);
    // Must stay last: it touches actSledljivostTRR and Vsebinatrenutnegazapisa1, which both have
    // to exist by then.
    update_report_actions();
}

// Sets which commands are visible for the present table and user.
void Tvf_n_sifrant::update_report_actions() {
    // Before create_report_actions() has run there is nothing to update. Testing this one pointer
    // is enough, because that method fills all the others before it calls here.
    if (!actSledljivostTRR) return;
    // Bank account tracing is offered for the table PARTNER alone; schema and letter case do not
    // matter.
    actSledljivostTRR->setVisible(strip_schema(table_name_).toUpper() == QLatin1String("PARTNER"));
    const TPodatkiPodjetja& company = current_company();
    // A user_id of -1 sees the command regardless; other users need the marker in menuji_opombe,
    // found in any letter case.
    Vsebinatrenutnegazapisa1->setVisible(
        company.user_id == -1 || company.menuji_opombe.toUpper().contains(QLatin1String("*VSEBINA_TRENUTNEGA_ZAPISA")));
}

// Replaces the printing of the list for this form. Passing an empty function brings the default
// printout back.
void Tvf_n_sifrant::set_print_handler(std::function<void()> handler) { print_handler_ = std::move(handler); }

// The checks on the button apply to the action as well, so a disabled or hidden button also stops
// printing started from the bar. Nothing is printed while the splash is open either.
void Tvf_n_sifrant::actTiskajExecute() {
    if (splash_open() || !tiskaj->isEnabled() || !tiskaj->isVisible()) return;
    if (print_handler_)
        print_handler_();  // the code list prints on its own
    else
        prevzeti_izpis();
    focus_grid();
}

// The default used when no print handler is set. snp_naziv is handed over as the name of the saved
// dialog settings; if it is empty, none are loaded.
void Tvf_n_sifrant::prevzeti_izpis() { default_code_list_printout(table_name_, connection_, snp_naziv); }

void Tvf_n_sifrant::actTiskanjeIzTabeleExecute() {
    // NastaviCalcPolja is switched on only for the duration of the printout. The former value is
    // put back instead of false, so a caller that already had it on keeps it.
    const bool was = NastaviCalcPolja;
    NastaviCalcPolja = true;
    open_table_printout(this, grid_dat, table_name_);
    NastaviCalcPolja = was;
    // The form may no longer be shown when the printout returns; the focus goes to the grid only
    // if it still is.
    if (isVisible()) focus_grid();
}

// This command and the next one differ only in the argument: 0 for the menu, 1 for saving.
void Tvf_n_sifrant::actPreglednicaMenuExecute() { poklici_nastavitve_grida(0); }

void Tvf_n_sifrant::actPreglednicaShraniExecute() { poklici_nastavitve_grida(1); }

// Traces the changes of one cell. The current column is turned into a dataset field, unsuitable
// fields are refused with a message, and the report gets the table, the field name and the code of
// the record.
void Tvf_n_sifrant::actSledljivostCelicaExecute() {
    const QModelIndex current = grid_dat->currentIndex();
    if (!current.isValid() || !ds_dat_) return;
    const int field = model_->field_of_column(current.column());
    // The order of the tests matters: field_def() is reached only with a field number that is not
    // negative. A column passes when it shows a plain value and its field comes from a real table
    // column; calculated fields have no origin column and are refused.
    const bool data_field = field >= 0 && model_->column_kind(current.column()) == TableColumn::Kind::Value &&
                            !ds_dat_->field_def(field).origin_column.isEmpty();
    if (!data_field) {
        show_info(QString::fromUtf8("Pregled sledljivosti celice možen samo pri podatkovnih poljih!"));
        return;
    }
    // Binary and text blobs are refused with their own message, although they are data fields.
    const db::FieldType type = ds_dat_->field_def(field).type;
    if (type == db::FieldType::Blob || type == db::FieldType::TextBlob) {
        show_info(QString::fromUtf8("Pregled sledljivosti celice pri BLOB in MEMO poljih ni možen!"));
        return;
    }
    code_change_report(table_name_, ds_dat_->field_def(field).name, current_code());
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::actSledljivostZapisExecute() {
    // The empty field name widens the report from one cell to the whole record.
    code_change_report(table_name_, QString(), current_code());
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::actSledljivostTabelaExecute() {
    // With the code empty as well, the report covers the whole table.
    code_change_report(table_name_, QString(), QString());
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::actSledljivostTRRExecute() {
    // The report takes a number: a code that is not a whole number, or an empty one, becomes 0
    // through toInt().
    bank_account_change_report(current_code().toInt());
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::Preverimanjkajoeifre1Click() {
    // The report gets the table name without schema and the database name separately, as does the
    // statistics by fields below.
    missing_codes_report(strip_schema(table_name_), ime_baze);
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::Statistikapopoljih1Click() {
    code_list_statistics_report(strip_schema(table_name_), ime_baze);
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::Statistikatabele1Click() {
    const TDatoteke* defs = table_definitions();
    // The statistics are made only on the connection the table definitions belong to, compared
    // without regard to case. Otherwise the command ends without a message.
    if (!defs || connection_.toUpper() != defs->ime_baze.toUpper()) return;
    if (!table_open()) {
        show_info(QStringLiteral("Tabela ni aktivna!"));
        return;
    }
    const Trec_sifrant* d = descriptor();
    // A list without a descriptor, or one that names no code field, is assumed to keep its codes
    // in SIFRA.
    const QString code_field = d && !d->ime_sifra.isEmpty() ? d->ime_sifra : QStringLiteral("SIFRA");
    // index_fields_ is the order the form uses at this moment, so the index shown is the one
    // matching that order.
    show_table_statistics(table_statistics(table_name_, code_field, index_fields_, connection_));
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::Vsebinatrenutnegazapisa1Click() {
    const Trec_sifrant* d = descriptor();
    // Unlike the table statistics there is no fallback to SIFRA: without a descriptor the command
    // does nothing.
    if (!d) return;
    // The code is written as a quoted literal whatever the type of the code field; Firebird
    // converts it, so '15' also matches an integer column.
    show_record(QStringLiteral("SELECT * FROM ") + table_name_ + QStringLiteral(" WHERE  ") + d->ime_sifra +
                QStringLiteral(" = ") + sql_quote(current_code()));
    if (isVisible()) focus_grid();
}

void Tvf_n_sifrant::btn_helpClick() {
    // The help viewer is an optional hook. When none is installed the button has no effect.
    if (form_hooks().show_help_topic) form_hooks().show_help_topic(help_context(btn_help));
}

void Tvf_n_sifrant::actKonecExecute() { close(); }

}  // namespace zeter
