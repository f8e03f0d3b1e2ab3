// The check of users' SQL text by its words (conditions and whole selects) and against
// the catalogue of the database.
#include "core/sql/user_sql_check.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "testsupport/temp_database.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

TEST(UserSqlCheck, WordsOutsideLiteralsAndComments) {
    struct Case {
        const char* text;
        UserSqlKind kind;
        bool refused;
    };
    const std::vector<Case> cases = {
        // A select may hold comments: the words in them are no call, the words around them are.
        {"SELECT 1 FROM RDB$DATABASE -- GEN_ID(G, 1)", UserSqlKind::Select, false},
        {"SELECT 1 /* NEXT VALUE FOR G */ FROM RDB$DATABASE", UserSqlKind::Select, false},
        {"SELECT GEN_ID/**/(G, 1) FROM RDB$DATABASE", UserSqlKind::Select, true},
        {"SELECT NEXT /* x */ VALUE FOR G FROM RDB$DATABASE", UserSqlKind::Select, true},
        {"SELECT 'a' || Q'{'}' || GEN_ID(G, 1) FROM RDB$DATABASE", UserSqlKind::Select, true},
        {"SELECT Q'(GEN_ID(G, 1))' FROM RDB$DATABASE", UserSqlKind::Select, false},
        {"SELECT \"RDB$SET_CONTEXT\"('USER_SESSION', 'A', 'B') FROM RDB$DATABASE", UserSqlKind::Select, true},
        {"EXECUTE BLOCK RETURNS (X INTEGER) AS BEGIN SUSPEND; END", UserSqlKind::Select, true},
        // Data words are a condition's concern only: a select's own words stay its own.
        {"SELECT SET_NAME FROM T WHERE UPDATED = 1", UserSqlKind::Select, false},
        {"UPDATED = 1", UserSqlKind::Condition, false},
        {"X = 1 -- GEN_ID", UserSqlKind::Condition, true},
        {"NAZIV = 'it''s GEN_ID'", UserSqlKind::Condition, false},
        {"NAZIV = 'open", UserSqlKind::Select, true},
        {"", UserSqlKind::Select, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!user_sql_text_error(QString::fromUtf8(c.text), c.kind).isEmpty(), c.refused) << c.text;
}

TEST(UserSqlCheck, ProceduresAndPsqlFunctionsOfTheCatalogue) {
    reset_company_state();
    test::TempDatabase db;
    TDatoteke defs;
    defs.ime_baze = db.connection_name();
    set_table_definitions(&defs);
    db.exec("CREATE SEQUENCE G_CHECK");
    db.exec("CREATE PROCEDURE P_CHECK RETURNS (X INTEGER) AS BEGIN X = GEN_ID(G_CHECK, 1); SUSPEND; END");
    db.exec("CREATE FUNCTION F_CHECK RETURNS INTEGER AS BEGIN RETURN GEN_ID(G_CHECK, 1); END");
    const QString c = db.connection_name();
    EXPECT_NE(user_sql_error("SELECT X FROM P_CHECK", UserSqlKind::Select, c), QString());
    EXPECT_NE(user_sql_error("SELECT X FROM p_check", UserSqlKind::Select, c), QString());
    EXPECT_NE(user_sql_error("F_CHECK() > 0", UserSqlKind::Condition, c), QString());
    EXPECT_EQ(user_sql_error("SELECT 'P_CHECK' FROM RDB$DATABASE", UserSqlKind::Select, c), QString());
    EXPECT_EQ(user_sql_error("SELECT RDB$RELATION_ID FROM RDB$DATABASE", UserSqlKind::Select, c), QString());
    // The default connection is the program's database.
    EXPECT_NE(user_sql_error("SELECT X FROM P_CHECK", UserSqlKind::Select), QString());
    set_table_definitions(nullptr);
}

}  // namespace
}  // namespace zeter
