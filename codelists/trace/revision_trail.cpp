/*
 * Writes user actions into LOGDAT_REV_SLED and supplies the helpers that the code-change log
 * shares with it. write_revision_trail first asks trace_table_exists, then builds the INSERT and
 * its parameter list side by side, so the two must stay in step. The existence answers sit in one
 * map for the whole process, and forget_trace_tables empties it so that the next write asks the
 * database again.
 */
#include "codelists/trace/revision_trail.h"

#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/text/sql_literals.h"

#include <QDebug>
#include <QMap>

namespace zeter {

namespace {

QMap<QString, bool>& known_tables() {
    static QMap<QString, bool> m;
    return m;
}

// Without table definitions the program name is empty and the row is still written.
QString program_name() {
    const TDatoteke* defs = table_definitions();
    return defs ? defs->ime_programa : QString();
}

}  // namespace

bool trace_table_exists(const QString& table, const QString& connection_name) {
    // Both parts are upper-cased so that spellings differing in case share one answer. For the
    // company database the key is "|LOGDAT_REV_SLED".
    const QString key = connection_name.toUpper() + QLatin1Char('|') + table.toUpper();
    auto it = known_tables().find(key);
    if (it != known_tables().end()) return it.value();
    const bool exists = table_exists(table, connection_name);
    // A "no" is remembered too. It keeps the warning to one line, but a table created later is not
    // noticed until forget_trace_tables runs.
    known_tables().insert(key, exists);
    if (!exists)
        qWarning().noquote() << QStringLiteral("Table %1 is missing on %2: no trace is written.")
                                    .arg(table, connection_name.isEmpty() ? QStringLiteral("the company database")
                                                                          : connection_name);
    return exists;
}

void forget_trace_tables() { known_tables().clear(); }

// Numbers without a case of their own, 10 among them, get the default text.
QString revision_trail_kind(int action) {
    switch (action) {
    case 1: return QStringLiteral("Menu-Izbira");
    case 2: return QStringLiteral("Podatki-Pregled seznama");
    case 3: return QStringLiteral("Podatki-Pregled zapisa");
    case 4: return QString::fromUtf8("Obračun-Vnos");
    case 5: return QString::fromUtf8("Obračun-Izpisi");
    case 6: return QStringLiteral("Izpisi-Obrazci");
    case 7: return QStringLiteral("Izpisi-Seznami");
    case 8: return QStringLiteral("Izpisi-Ostalo");
    case 9: return QStringLiteral("Podatki-Prenos");
    case 11: return QStringLiteral("Podatki-Izbira iz seznama");
    default: return QStringLiteral("Opravila-Ostalo");
    }
}

QString trace_station() { return activity_log_station(station_name(), current_company().ip_povezava); }

bool write_revision_trail(const QString& table, int action, const QString& kind, int code, const QString& name,
                          const QString& extra_text, const QString& text_code, const QString& parent_code) {
    if (table.isEmpty()) return false;
    if (!trace_table_exists(QStringLiteral("LOGDAT_REV_SLED"), {})) return false;
    const TPodatkiPodjetja& c = current_company();
    QString opis = kind.isEmpty() ? revision_trail_kind(action) : kind;
    opis = opis.left(50).left(45);
    QString extra = extra_text.trimmed();
    const QString upper = extra.toUpper();
    // A bare label with no condition behind it counts as no text: "Sql: " is cleared, while "SQL:
    // A=1" is kept.
    if (upper == QLatin1String("SQL:") || upper == QLatin1String("POGOJ:") || upper == QLatin1String("SQL-POGOJ:"))
        extra.clear();
    // Fifteen columns are filled by thirteen parameters and two server date expressions. OPIS2 is
    // named only when there is text for it, so its column, its placeholder and its value must be
    // added under the same test.
    QString sql = QStringLiteral(
        "INSERT INTO LOGDAT_REV_SLED (IME_TABELE, IME_PROGRAMA, UPORABNIK, ID_UPORABNIK, POSTAJA, OPRAVILO, OPIS, "
        "MENU, OPIS_MENU, KDAJ, DATUM, SIFRA, NAZIV, CSIFRA, NADSIFRA");
    if (!extra.isEmpty()) sql += QStringLiteral(", OPIS2");
    sql += QStringLiteral(") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, %1, %2, ?, ?, ?, ?")
               .arg(sql_current_date(QStringLiteral("NOW")), sql_current_date(QStringLiteral("DATE")));
    if (!extra.isEmpty()) sql += QStringLiteral(", ?");
    sql += QLatin1Char(')');
    // The order follows the column list, leaving out KDAJ and DATUM. Texts are cut before binding,
    // and the action is stored as three digits: 4 becomes "004".
    SqlParams p{{{}, table.toUpper().left(40)},
                {{}, program_name().left(10)},
                {{}, c.user.left(20)},
                {{}, c.user_id},
                {{}, trace_station()},
                {{}, QStringLiteral("%1").arg(action, 3, 10, QLatin1Char('0'))},
                {{}, opis},
                {{}, c.izbran_menu.left(10)},
                {{}, c.izbran_menu_naziv.left(45)},
                {{}, code},
                {{}, name.left(50)},
                {{}, text_code},
                {{}, parent_code}};
    if (!extra.isEmpty()) p.push_back({{}, extra});
    return execute_sql_params(sql, p, {}, false, -1);
}

// The text is not trimmed first, so a single blank is quoted as a literal and does not become
// Null.
QString sql_value_or_null(const QString& text) {
    if (text.isEmpty() || text.toUpper() == QLatin1String("NULL")) return QStringLiteral("Null");
    return sql_quote(text);
}

QString normalise_decimal_text(const QString& text) {
    QString t = text.trimmed();
    if (t.isEmpty()) return t;
    const qsizetype comma = t.indexOf(QLatin1Char(',')), point = t.indexOf(QLatin1Char('.'));
    if (comma >= 0 && point >= 0) {
        // With both signs present the later one is the decimal sign. In 1.234,56 the point is at 1
        // and the comma at 5, so points are dropped and the comma becomes a point.
        if (point < comma) {
            t.remove(QLatin1Char('.'));
            t.replace(QLatin1Char(','), QLatin1Char('.'));
        } else {
            t.remove(QLatin1Char(','));
        }
    } else if (comma >= 0) {
        t.replace(QLatin1Char(','), QLatin1Char('.'));
    }
    return t;
}

}  // namespace zeter
