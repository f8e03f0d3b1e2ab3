#pragma once
// A companies database made by the register upgrade on a temporary embedded database,
// open under the administration's connection name, with the boxes recorded.

#include "core/state/table_definitions.h"
#include "testsupport/company_database.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"
#include "users/matrix/rights_matrix.h"

#include <QString>
#include <QStringList>

class QWidget;

#include <optional>

namespace zeter::test {

class UsersDatabase {
public:
    UsersDatabase();
    ~UsersDatabase();

    TempDatabase db;
    TDatoteke defs;
    std::optional<CompanyDatabaseGuard> company;
    RecordingUiGuard ui;

    QString name() const { return db.connection_name(); }
    qint64 number(const QString& sql);
    QString text(const QString& sql);
    // Counts the updates of UPORABNIK_PRAVICE from now on (a trigger and a table).
    void count_rights_updates();
    qint64 rights_updates();
};

// The input fields of a parameter dialog ("VNOS_n"), in their row order.
QStringList dialog_inputs(QWidget* dialog);

// The first violation of the matrix invariant, empty when it holds.
QString matrix_invariant_violation(const RightsMatrix& m);

}  // namespace zeter::test
