/*
 * Builds the Oracle statements as text and runs none of them. The numbering statements use the
 * grant statements for a new sequence, and those name the grantee through the role. The order of
 * the returned list matters: the sequence has to be created before the rights on it, the trigger
 * that draws from it and the change of its minimum.
 */
#include "schema/oracle_statements.h"

#include "core/paths/oracle_names.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"

namespace zeter {

QString oracle_program_role(const TDatoteke& defs) {
    QString role = QStringLiteral("MERKO_") + defs.ime_programa;
    if (!role.endsWith(u'W', Qt::CaseInsensitive)) role += u'W';
    role = role.toUpper();
    // A program named Blag gives MERKO_BLAGW, and with company 3 selected MERKO_BLAGW3; company 1
    // and anything below it share the name without a number.
    const int company = current_company().izbrano_podjetje;
    if (company > 1) role += QString::number(company);
    return role;
}

QStringList oracle_grant_statements(const TDatoteke& defs, const QString& object, bool sequence) {
    static const QStringList table_rights{"ALTER", "DELETE", "INSERT", "SELECT", "UPDATE"};
    static const QStringList sequence_rights{"ALTER", "SELECT"};
    const QString target = " ON " + oracle_schema(0) + "." + object + " TO " + oracle_program_role(defs);
    QStringList out;
    for (const QString& right : sequence ? sequence_rights : table_rights) out << "GRANT " + right + target;
    return out;
}

std::vector<SchemaStatement> oracle_numbering_statements(const TDatoteke& defs, const QString& table,
                                                         const QString& field, bool sequence_exists,
                                                         bool trigger_exists, qint64 largest) {
    const QString generator = "GEN_" + table;
    std::vector<SchemaStatement> out;
    if (!sequence_exists) {
        out.push_back({"CREATE SEQUENCE " + generator});
        for (const QString& grant : oracle_grant_statements(defs, generator, true)) out.push_back({grant});
    }
    if (!trigger_exists)
        out.push_back({"CREATE TRIGGER TRIG_" + table + " BEFORE INSERT ON " + table + " FOR EACH ROW BEGIN" +
                           " SELECT " + generator + ".NEXTVAL INTO :NEW." + field + " FROM DUAL; END;",
                       true});
    // Added on each call, also when the sequence and the trigger are both there; the list is then
    // this one statement.
    out.push_back({"ALTER SEQUENCE " + generator + " MINVALUE " + QString::number(largest) + ";"});
    return out;
}

}  // namespace zeter
