#pragma once
// The database side of the grid layouts: the tables GRID (slots 5-8 of database and typed
// grids, on the default connection) and CXGRID (cx layouts, on the shared connection),
// their definitions (a missing table is created at the first write), and the caches the
// handlers read them through: cache 1 (GRID) and caches 4 and 5 (CXGRID, the forced rows),
// filled with this program's rows while the connection is open and reloaded after writes.

#include "core/sql/executor.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {
struct TDatoteke;
}

namespace zeter::grids {

// GRID and CXGRID; BARVANJE_GRIDA, DODATNA_POLJA_NA_GRIDU and their cx twins.
TDatoteke& grid_table_definitions();

// IME_PROGRAMA of the rows: the running program's name.
QString grid_program_name();

// The connection GRID lives on (the default connection) and CXGRID's (the shared one);
// empty when it is not open.
QString grid_connection_name();
QString cx_connection_name();

// Creates the table on the connection when it is missing; false (reported) when it
// cannot be made.
bool ensure_grid_table(const QString& table, const QString& connection_name);

struct GridRow {
    QString formgrid;
    int slot = 0;    // ST_GRIDA
    int column = 0;  // ST_STOLPCA, -1 the slot's name
    QString value;   // VREDNOST
};

struct CxGridRow {
    int id = 0;
    QString formgrid;
    int slot = 0;
    QString name;     // OPIS
    QString station;  // POSTAJA, empty: shared
    int forced = 0;   // FORSIRAJ
    QByteArray gdata;
    QByteArray cdata;
};

// Cache 1, ordered by FORMGRID, ST_GRIDA, ST_STOLPCA (case-insensitive); none while the
// default connection is not open.
const std::vector<GridRow>* grid_cache();
// Cache 4, ordered by FORMGRID, POSTAJA, ST_GRIDA, ID_GRID; none without the shared
// connection. Cache 5 is its rows with ST_GRIDA above 4 and FORSIRAJ set.
const std::vector<CxGridRow>* cx_cache();
// 1 GRID, 4 or 5 CXGRID, 0 all: read again at the next use.
void reload_grid_cache(int number);

// Statements run as one transaction on the connection; false (rolled back, reported)
// when one fails.
struct GridStatement {
    QString sql;
    SqlParams params;
};
bool run_in_transaction(const QString& connection_name, const std::vector<GridStatement>& statements);

// The statements that replace slot n (above 4) of a key in GRID: its rows of the program
// deleted (under the base key too, when one is given), then the name row (ST_STOLPCA -1)
// and one row per value (a column entry or a width) inserted.
std::vector<GridStatement> grid_slot_statements(const QString& program, const QString& layout_key,
                                                const QString& base_key, int slot, const QString& name,
                                                const QStringList& values);

// The CXGRID row of a stored cx layout; an empty station shares it.
struct CxLayoutRow {
    QString program;
    QString layout_key;
    int slot = 0;
    QString name;
    QString station;
    bool forced = false;
    QByteArray gdata;
    QString cdata;
};
GridStatement cx_layout_insert(const CxLayoutRow& row);

// Who changed a stored setting last, and when (the SPR_ columns).
struct ChangeStamp {
    QString user;
    int user_id = 0;
    QDateTime when;
    QString station;
};
// The logged-in user on this workstation, now.
ChangeStamp current_change_stamp();

}  // namespace zeter::grids

namespace zeter::grids {
// An explicit save without the database connection.
QString cannot_store_text();
// The auto-save at close without it; take_auto_save_notice() is true the first time in
// the program's run (reset_auto_save_notice starts the count again).
QString cannot_auto_save_text();
bool take_auto_save_notice();
void reset_auto_save_notice();
}  // namespace zeter::grids
