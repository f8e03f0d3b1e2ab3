/*
 * Lists a real report from a small database and hands its sheets to the tests. The constructor
 * fills the tables and installs its own table definitions, which stay in force until the
 * destructor. report() lists the rows and then finishes the report with temporary back ends: these
 * catch the sheets and either run during_output or open the real preview. Once sheets have been
 * caught, later calls return the same finished report, so title lines, row limit, format and
 * callbacks must be set before the first one.
 */
#include "printing/tests/grid_preview_fixture.h"

#include "core/db/query.h"
#include "core/state/table_definitions.h"
#include "printing/gridpreview/report_access.h"
#include "printing/report/print_report.h"
#include "printing/tests/report_fixture.h"
#include "testsupport/temp_database.h"

#include <QWidget>

namespace zeter::test {

// Members are destroyed from the last to the first: the query goes before the report, and the
// database that both read goes last.
struct GridPreviewFixture::Impl {
    TempDatabase db{3, "DEFAULT_PRINT"};
    TDatoteke defs;
    TDatoteke* previous = nullptr;
    ReportFixture f;
    PrintReport r;
    std::unique_ptr<db::Query> promet;
};

GridPreviewFixture::GridPreviewFixture() : d_(std::make_unique<Impl>()) {
    d_->defs.ime_programa = "ZAVIZ";
    d_->defs.ime_baze = d_->db.connection_name();
    d_->previous = table_definitions();
    set_table_definitions(&d_->defs);
    d_->db.exec("CREATE TABLE KONTI (ST INTEGER, IME VARCHAR(40))");
    d_->db.exec("INSERT INTO KONTI VALUES (1200, 'Kupci doma')");
    d_->db.exec("INSERT INTO KONTI VALUES (1300, 'Kupci tujina')");
    d_->db.exec("CREATE TABLE PROMET (KONTO INTEGER, KRAJ VARCHAR(10), NAZIV VARCHAR(30), DEBET DOUBLE PRECISION, "
                "ZNESEK DOUBLE PRECISION)");
    // The ZNESEK sums that tests rely on: account 1200 gives 10.5 + 2 = 12.5, account 1300 gives 1
    // + 6.5 = 7.5, together 20.
    d_->db.exec("INSERT INTO PROMET VALUES (1200, 'MB', 'Ana', -5, 10.5)");
    d_->db.exec("INSERT INTO PROMET VALUES (1200, 'LJ', 'Bojan', 3, 2)");
    d_->db.exec("INSERT INTO PROMET VALUES (1300, 'MB', 'ANA d.o.o.', 0, 1)");
    d_->db.exec("INSERT INTO PROMET VALUES (1300, 'KP', 'Cene', 1, 6.5)");
}

// Runs before d_ is freed, so the global pointer no longer leads to the definitions inside it.
GridPreviewFixture::~GridPreviewFixture() { set_table_definitions(d_->previous); }

PForm* GridPreviewFixture::report() {
    if (!sheets.empty())
        return &d_->r;
    PrintReport& r = d_->r;
    // Sorted by the two grouping columns, so that the records of a group arrive next to each
    // other.
    d_->promet = d_->db.query("SELECT * FROM PROMET ORDER BY KONTO, KRAJ");
    db::Query* q = d_->promet.get();
    r.Init(-100, false, "Promet po kontih", {}, 1, 0, 12, false);
    for (const QString& line : title_lines)
        r.AddTitleLine(line);
    r.output_flags[1] = xlsx;
    r.AddIntegerLookupColumn(1, "Konto", 6, nullptr, nullptr, 1, q, "KONTO", {}, {}, 0, {}, "KONTI", "ST", "IME");
    r.AddTextColumn(1, "Kraj", 10, nullptr, 2, q, "KRAJ");
    r.AddTextColumn(1, "Naziv", 30, nullptr, 0, q, "NAZIV");
    r.AddNumberColumn(1, "Debet", 10, 2, nullptr, true, q, "DEBET");
    r.AddNumberColumn(1, "Znesek", 10, 2, nullptr, true, q, "ZNESEK");
    int listed = 0;
    // A negative rows lists the whole table; with rows = 1 only Bojan's record, the first in the
    // sorted order, is printed.
    for (q->first(); !q->eof() && (rows < 0 || listed < rows); q->next(), ++listed)
        r.PrintRecord();
    r.EndListing();
    ReportBackEnd previous, previous_grid;
    if (real_preview) {
        previous = set_report_back_end(kScreenBackEnd, {});
        previous_grid = set_report_back_end(kGridPreviewBackEnd, [this](OTiskal& o) {
            ++preview_calls;
            sheets = o.sheets;
            const bool shown = show_grid_preview(o);
            next_report = o.next_report;
            return shown;
        });
    } else {
        previous = set_report_back_end(kScreenBackEnd, [this](OTiskal& o) {
            // Stored before the callback runs, because callbacks build their form from the
            // fixture's sheets.
            sheets = o.sheets;
            if (during_output)
                during_output(&d_->r);
            return true;
        });
    }
    r.Finish();
    set_report_back_end(kScreenBackEnd, std::move(previous));
    // Only the real preview replaced this back end. Restoring without the condition would
    // overwrite it with an empty one.
    if (real_preview)
        set_report_back_end(kGridPreviewBackEnd, std::move(previous_grid));
    return &r;
}

GridPreviewOptions& GridPreviewFixture::preview_options() { return d_->r.grid_preview; }

QStringList GridPreviewFixture::boxes() const { return d_->f.boxes(); }
void GridPreviewFixture::clear_boxes() { d_->f.ui->clear_messages(); }
QString GridPreviewFixture::connection_name() const { return d_->db.connection_name(); }

void GridPreviewFixture::set_report_total(const QString& caption, double total) {
    // Sets both places where the column keeps its total, so that they agree. A caption that
    // matches no column changes nothing.
    for (const auto& c : d_->r.columns())
        if (c->caption.trimmed() == caption) {
            c->sums[0] = total;
            c->printed_grand_total = total;
        }
}

void GridPreviewFixture::exec(const QString& sql) { d_->db.exec(sql); }
db::Connection& GridPreviewFixture::connection() { return d_->db.connection(); }

std::shared_ptr<GridSheet> make_sheet(const QString& name, const QStringList& fields, const QString& types,
                                      const std::vector<std::vector<QVariant>>& rows, std::vector<TMtxPolja> polja) {
    std::vector<db::FieldDef> defs;
    // Field i takes letter i of types, so types must be at least as long as fields. "ITN" makes an
    // integer, a 40-character text and a double; a letter other than I, N or B falls back to text.
    for (int i = 0; i < fields.size(); ++i) {
        db::FieldDef d;
        d.name = fields[i];
        const QChar t = types.at(i);
        d.type = t == u'I' ? db::FieldType::Integer : t == u'N' ? db::FieldType::Double
                 : t == u'B' ? db::FieldType::Blob : db::FieldType::VarChar;
        d.size = t == u'T' ? 40 : 0;
        defs.push_back(d);
    }
    auto s = std::make_shared<GridSheet>();
    s->mt = std::make_shared<SheetRowStore>(defs);
    for (const QString& f : fields)
        s->mt->labels << f;
    s->mt->hidden.assign(defs.size(), false);
    for (const auto& r : rows)
        s->mt->append(db::Row(r.begin(), r.end()));
    s->SheetName = name;
    s->Polja = std::move(polja);
    return s;
}

void show_modal(QWidget& form) {
    // Modality must be set while the window is hidden, or Qt does not apply it. show() returns at
    // once, so the test can go on driving the form.
    form.setWindowModality(Qt::ApplicationModal);
    form.show();
}

}  // namespace zeter::test
