/*
 * Sets up the register database that the user tests run on and gives them short ways to look into
 * it. The constructor builds the schema; number() and text() then read single values.
 * rights_updates() needs an earlier count_rights_updates(), which creates the table it reads. Two
 * free helpers stand apart from the database: one orders a dialog's inputs, the other checks a
 * rights matrix.
 */
#include "users/tests/users_fixture.h"

#include "core/db/query.h"
#include "schema/companies/register_tables.h"

#include <QWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace zeter::test {

// The order matters: the definitions must be complete before company is made from them, and the
// upgrade comes last.
UsersDatabase::UsersDatabase() : db(3, QString::fromLatin1(kRightsConnection), QStringLiteral("firme.fdb")) {
    defs.ime_programa = QStringLiteral("ZAVIZ");
    define_register_tables(defs);
    company.emplace(db, defs);
    upgrade_register_database_again(defs, db.connection_name());
}

// Released first, while the database and definitions it was built on still exist.
UsersDatabase::~UsersDatabase() { company.reset(); }

qint64 UsersDatabase::number(const QString& sql) { return db.query(sql)->field(0).as_integer(); }

QString UsersDatabase::text(const QString& sql) { return db.query(sql)->field(0).as_string(); }

// The trigger fires for each updated row, so one UPDATE over three rows adds 3, even if it writes
// unchanged values.
void UsersDatabase::count_rights_updates() {
    db.exec("CREATE TABLE T_UPDATES (N INTEGER)");
    db.exec("INSERT INTO T_UPDATES VALUES (0)");
    db.exec("CREATE TRIGGER T_RIGHTS_UPDATE FOR UPORABNIK_PRAVICE AFTER UPDATE AS BEGIN "
            "UPDATE T_UPDATES SET N = N + 1; END");
}

qint64 UsersDatabase::rights_updates() { return number("SELECT N FROM T_UPDATES"); }

QStringList dialog_inputs(QWidget* dialog) {
    std::vector<std::pair<int, QString>> found;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.startsWith(QLatin1String("VNOS_"))) found.emplace_back(name.mid(5).toInt(), name);
    }
    // Sorts by number, so VNOS_10 follows VNOS_2; by name it would come before.
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const auto& f : found) names << f.second;
    return names;
}

// Returns the first mismatch found, or an empty string when the matrix is consistent. Entries
// count from 1, hence the sizes of maximum + 1; users without companies are skipped.
QString matrix_invariant_violation(const RightsMatrix& m) {
    for (int u = 1; u <= m.MaxUsers(); ++u) {
        const RecUporabnikFirmeProgrami& user = m.Users[static_cast<std::size_t>(u)];
        if (user.Firme.empty()) continue;
        const QString who = user.Naziv + QStringLiteral(": ");
        if (static_cast<int>(user.Firme.size()) != m.MaxBufFirme() + 1) return who + "company count";
        for (int f = 1; f <= m.MaxBufFirme(); ++f) {
            const RecUporabnikFirma& firma = user.Firme[static_cast<std::size_t>(f)];
            if (firma.Stevilka != m.BufFirme[static_cast<std::size_t>(f)].Sifra)
                return who + "company " + QString::number(f) + " numbered " + QString::number(firma.Stevilka);
            if (static_cast<int>(firma.Programi.size()) != m.MaxBufProgrami() + 1)
                return who + "program count in company " + QString::number(firma.Stevilka);
            for (int k = 1; k <= m.MaxBufProgrami(); ++k)
                if (firma.Programi[static_cast<std::size_t>(k)].ImeProg != m.BufProgrami[k])
                    return who + "entry " + QString::number(k) + " is " +
                           firma.Programi[static_cast<std::size_t>(k)].ImeProg + ", not " + m.BufProgrami[k];
        }
    }
    return {};
}

}  // namespace zeter::test
