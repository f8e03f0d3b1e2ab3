#pragma once
// A report listed for the grid preview on a real embedded database with a code table,
// in a unit of its own (the report's header and the base forms' cannot meet): accounts
// of table KONTI, places, names and two summed amounts, grouped by account and place.

#include "printing/report/grid_preview_hooks.h"
#include "printing/sheets/grid_sheets.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace zeter {
class PForm;
namespace db {
class Connection;
}
}  // namespace zeter

namespace zeter::test {

class GridPreviewFixture {
public:
    GridPreviewFixture();
    ~GridPreviewFixture();
    GridPreviewFixture(const GridPreviewFixture&) = delete;
    GridPreviewFixture& operator=(const GridPreviewFixture&) = delete;

    // The report, listed and finished; its sheets as the preview back-end got them. With
    // during_output set, that runs inside the output, while the report's columns and
    // totals still exist (as the preview runs).
    PForm* report();
    std::function<void(PForm* report)> during_output;
    // The preview itself as the report output opens it (show_grid_preview), with the
    // next-printout answer it gave; rows: how many of the table's rows are listed.
    bool real_preview = false;
    GridPreviewOptions& preview_options();
    bool next_report = false;
    int preview_calls = 0;
    int rows = -1;
    TMtx sheets;
    QStringList boxes() const;
    void clear_boxes();
    // The grand total the report keeps for its column of that caption.
    void set_report_total(const QString& caption, double total);
    QStringList title_lines;  // added to the report after its start
    bool xlsx = false;        // the report's spreadsheet format is XLSX
    QString connection_name() const;
    void exec(const QString& sql);
    db::Connection& connection();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// A sheet made by hand: fields (name, type letter T/I/N/B), labels, rows.
std::shared_ptr<GridSheet> make_sheet(const QString& name, const QStringList& fields, const QString& types,
                                      const std::vector<std::vector<QVariant>>& rows,
                                      std::vector<TMtxPolja> polja = {});

// Shown as the back-end shows it (modal: closing does not free it).
void show_modal(QWidget& form);

}  // namespace zeter::test
