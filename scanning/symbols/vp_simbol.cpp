/*
 * Lists, prints and checks the rows of SIMBOL. On closing, the entry window gathers the typed code
 * and name, asks the database whether a new code is taken, and hands these facts to
 * symbol_entry_error, which touches neither window nor connection; the flag it sets picks the
 * field that gets the focus. The listing is a separate path: a parameter dialog, one query built
 * from its answers, then one printed record per row. Both paths read through store_query on the
 * default connection.
 */
#include "scanning/symbols/vp_simbol.h"

#include "core/db/query.h"
#include "core/sql/conditions.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/controls/vdb_edit.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "scanning/store/store_sql.h"

#include <QGridLayout>
#include <QLabel>

namespace zeter {

namespace scanning {

// Stops at the first failed check, so *code_field is set ahead of each group: true while the code
// is judged, false from the name on, which is also what a valid entry leaves. Only a new row has
// its code checked, and 1 to 99999999 passes the range. A name of blanks counts as empty for new
// and old rows alike.
QString symbol_entry_error(bool new_row, qint64 code, const QString& name, bool code_exists, bool* code_field) {
    if (code_field) *code_field = true;
    if (new_row) {
        if (code <= 0) return QStringLiteral("Vnesi šifro simbola!");
        if (code >= 100000000) return QStringLiteral("Napačna šifra simbola!");
        if (code_exists) return QStringLiteral("Simbol  že obstaja!");
    }
    if (code_field) *code_field = false;
    if (name.trimmed().isEmpty()) return QStringLiteral("Vnesi naziv simbola!");
    return {};
}

}  // namespace scanning

Tform_simbol::Tform_simbol(QWidget* parent) : Tvf_n_sifrant(parent, QStringLiteral("SIMBOL"), QStringLiteral("form_simbol")) {
    setWindowTitle(QStringLiteral("Simboli"));
}

void Tform_simbol::tiskajClick(QObject*) {
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Šifrant simbolov"));
    if (!dialog) {
        show_error(QStringLiteral("Okno s parametri ni na voljo."));
        return;
    }
    // The dialog's answers land in these variables, so they are read only after ShowModal has
    // returned without a cancel.
    int from = 0, to = 0, order = 0, output = -1;
    dialog->add_sifrant_i(QStringLiteral("Od šifre"), QStringLiteral("SIMBOL"), from, 0);
    dialog->add_sifrant_i(QStringLiteral("Do šifre"), QStringLiteral("SIMBOL"), to, 0);
    dialog->add_radiogroup(QStringLiteral("Urejenost"), {QStringLiteral("Po šifri"), QStringLiteral("Po abecedi")}, order, 0);
    dialog->add_izhod(QStringLiteral("Izhod"), &output);
    if (dialog->ShowModal() == kModalCancel) return;
    QString where;
    dodaj_pogoj(u'I', QStringLiteral("SIFRA >= #"), from, where);
    dodaj_pogoj(u'I', QStringLiteral("SIFRA <= #"), to, where);
    const QString sql = "SELECT * FROM SIMBOL " + where + (order == 1 ? " ORDER BY NAZIV" : " ORDER BY SIFRA");
    QString error;
    auto q = scanning::store_query(sql, {}, default_connection_name(), &error);
    // No query object means the statement failed and error holds the reason; an open query without
    // rows gets its own message instead.
    if (!q || q->is_empty()) {
        show_error(q ? QStringLiteral("Noben zapis ne ustreza pogojem !!!") : error);
        return;
    }
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Izpis ni na voljo."));
        return;
    }
    if (!report->Init(output, 0, QStringLiteral("Izpis šifranta simbolov"), {}, false)) return;
    // The columns get the raw query pointer and PrintRecord takes no row, so q must stay alive and
    // positioned on the row to print until the listing is finished.
    report->AddIntegerColumnSimple(1, QStringLiteral("Šifra"), 8, nullptr, 0, q.get(), QStringLiteral("SIFRA"));
    report->AddTextColumn(1, QStringLiteral("Naziv"), 30, nullptr, 0, q.get(), QStringLiteral("NAZIV"));
    for (q->first(); !q->eof(); q->next()) report->PrintRecord();
    report->EndListing();
    report->Finish();
}

Tform_simbol_vnos::Tform_simbol_vnos(QWidget* parent) : Tvf_n_sifrant_vnos(parent) {
    setObjectName(QStringLiteral("form_simbol_vnos"));
    setWindowTitle(QStringLiteral("Vnos simbola"));
    db_sifra = new TVDBEdit(ResizePanel1);
    db_sifra->setObjectName(QStringLiteral("db_sifra"));
    db_sifra->setDataField(QStringLiteral("SIFRA"));
    db_naziv = new TVDBEdit(ResizePanel1);
    db_naziv->setObjectName(QStringLiteral("db_naziv"));
    db_naziv->setDataField(QStringLiteral("NAZIV"));
    // The labels are made without a parent; the layout set on ResizePanel1 hands them to the
    // panel, which then deletes them.
    auto* grid = new QGridLayout(ResizePanel1);
    grid->addWidget(new QLabel(QStringLiteral("Šifra")), 0, 0);
    grid->addWidget(db_sifra, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Naziv")), 1, 0);
    grid->addWidget(db_naziv, 1, 1);
}

void Tform_simbol_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_sifrant_vnos::FormCloseQuery(CanClose);
    if (!preverjam) return;
    // Refused until every check has passed, so each early return below leaves the window open.
    // Clearing preverjam makes this check run once per request: a later close without the flag
    // keeps the base class's answer.
    CanClose = false;
    preverjam = false;
    db_sifra->link().update_record();
    db_naziv->link().update_record();
    // Text that is no number, or is too large for 64 bits, reads as 0, and a new row with 0 is
    // told to enter a code.
    const qint64 code = db_sifra->text().trimmed().toLongLong();
    bool exists = false;
    // The lookup runs just for codes the range check would accept; 100000000 is refused without a
    // query.
    if (nov_vnos && code > 0 && code < 100000000) {
        auto q = scanning::store_query(QStringLiteral("select SIFRA from SIMBOL where SIFRA=?"), {{{}, code}},
                                       default_connection_name());
        exists = q && !q->is_empty();
    }
    bool code_field = false;
    const QString error = scanning::symbol_entry_error(nov_vnos, code, db_naziv->text(), exists, &code_field);
    if (!error.isEmpty()) {
        show_error_and_focus(error, code_field ? db_sifra : db_naziv);
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) return;
    CanClose = true;
    izhod = 0;
}

}  // namespace zeter
