// Masking of passwords in statements and in the server's messages about them.
#include "core/sql/secret_masking.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The expected strings are compared whole, so only the secret value may change: delimiters,
// spacing, embedded comments and letter case have to come back as they went in. In q'{taj'no}' the
// inner quote does not end the literal, only }' does, and the result is q'{***}'. Inside a quoted
// EXECUTE STATEMENT the quotes are doubled once more, so ''taj''''no'' is still one value and
// becomes ''***''. An expression such as 'tajno' || '1' is replaced as a unit, without quotes
// around the mask.
TEST(SecretMasking, EverySpellingOfAPasswordIsMasked) {
    // A row whose two strings are equal states that the statement must pass through untouched. In
    // the INSERT rows the value is found by its position in the column list, so a comma inside a
    // literal ('a,b') or inside a call (COALESCE(1, 2)) must not count as a separator; otherwise
    // the mask would land on the wrong value.
    struct Case {
        // Given to mask_secrets as it stands, and printed on failure to identify the row.
        const char* sql;
        // The complete expected text, not a fragment. Any *** in it also switches on the second
        // check in the loop below.
        const char* masked;
    } cases[] = {
        {"CREATE USER U PASSWORD 'tajno'", "CREATE USER U PASSWORD '***'"},
        {"CREATE USER U PASSWORD'tajno'", "CREATE USER U PASSWORD'***'"},
        {"create user u password 'taj''no' firstname 'Ana'", "create user u password '***' firstname 'Ana'"},
        {"ALTER USER U SET PASSWORD q'{taj'no}'", "ALTER USER U SET PASSWORD q'{***}'"},
        {"ALTER USER U PASSWORD Q'!tajno!' ACTIVE", "ALTER USER U PASSWORD Q'!***!' ACTIVE"},
        {"CREATE USER U PASSWORD /* geslo */ 'tajno'", "CREATE USER U PASSWORD /* geslo */ '***'"},
        {"CREATE USER U PASSWORD -- geslo\n'tajno'", "CREATE USER U PASSWORD -- geslo\n'***'"},
        {"CREATE USER U PASSWORD x'7461'", "CREATE USER U PASSWORD x'***'"},
        {"CREATE USER U PASSWORD tajno", "CREATE USER U PASSWORD ***"},
        {"UPDATE UPORABNIKI SET PASSWORD = 'tajno' WHERE ID = 1", "UPDATE UPORABNIKI SET PASSWORD = '***' WHERE ID = 1"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE USER U PASSWORD ''taj''''no'''; END",
         "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'CREATE USER U PASSWORD ''***'''; END"},
        {"EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE' ON EXTERNAL 'db' AS USER 'SYSDBA' PASSWORD 'tajno'",
         "EXECUTE STATEMENT 'SELECT 1 FROM RDB$DATABASE' ON EXTERNAL 'db' AS USER 'SYSDBA' PASSWORD '***'"},
        {"CREATE USER A PASSWORD 'ena'; CREATE USER B PASSWORD 'dva'",
         "CREATE USER A PASSWORD '***'; CREATE USER B PASSWORD '***'"},
        // A column of that name is no secret.
        {"SELECT PASSWORD FROM UPORABNIKI WHERE PASSWORD IS NULL", "SELECT PASSWORD FROM UPORABNIKI WHERE PASSWORD IS NULL"},
        {"SELECT PASSWORD, ID FROM UPORABNIKI", "SELECT PASSWORD, ID FROM UPORABNIKI"},
        {"UPDATE UPORABNIKI SET PASSWORD = :GESLO", "UPDATE UPORABNIKI SET PASSWORD = :GESLO"},
        {"SELECT PASSWORDS FROM T", "SELECT PASSWORDS FROM T"},
        // The schema's password column: its value after "=" is masked, the column name is not.
        {"UPDATE UPORABNIK SET GESLO = 'tajno' WHERE NAZIV = 'ana'",
         "UPDATE UPORABNIK SET GESLO = '***' WHERE NAZIV = 'ana'"},
        {"update uporabnik set geslo='tajno', naziv = 'x'", "update uporabnik set geslo='***', naziv = 'x'"},
        {"SELECT * FROM UPORABNIK WHERE GESLO = 'tajno' AND PASSWORD = 'tajno'",
         "SELECT * FROM UPORABNIK WHERE GESLO = '***' AND PASSWORD = '***'"},
        {"SELECT GESLO, NAZIV FROM UPORABNIK WHERE GESLO IS NULL ORDER BY GESLO",
         "SELECT GESLO, NAZIV FROM UPORABNIK WHERE GESLO IS NULL ORDER BY GESLO"},
        {"SELECT GESLO_STARO FROM T", "SELECT GESLO_STARO FROM T"},
        {"SELECT * FROM UPORABNIK WHERE GESLO <> 'tajno' OR GESLO LIKE 'tajno%'",
         "SELECT * FROM UPORABNIK WHERE GESLO <> '***' OR GESLO LIKE '***'"},
        {"select 1 from uporabnik where geslo starting with 'tajno'",
         "select 1 from uporabnik where geslo starting with '***'"},
        {"UPDATE LOKACIJE SET BAZAUPORABNIK = 'sysdba', BAZAGESLO = 'tajno'",
         "UPDATE LOKACIJE SET BAZAUPORABNIK = 'sysdba', BAZAGESLO = '***'"},
        // A password column's place in an INSERT's column list.
        {"INSERT INTO UPORABNIK (NAZIV, GESLO, WIN_USER) VALUES ('ana', 'tajno', 'ana')",
         "INSERT INTO UPORABNIK (NAZIV, GESLO, WIN_USER) VALUES ('ana', '***', 'ana')"},
        {"insert into uporabnik(geslo,naziv)values('taj''no','ana')",
         "insert into uporabnik(geslo,naziv)values('***','ana')"},
        {"INSERT INTO \"UPORABNIK\" (\"NAZIV\", \"GESLO\") VALUES (UPPER('ana'), 'tajno' || '1')",
         "INSERT INTO \"UPORABNIK\" (\"NAZIV\", \"GESLO\") VALUES (UPPER('ana'), ***)"},
        {"INSERT INTO UPORABNIK (ID, /* skrito */ GESLO) VALUES (COALESCE(1, 2), -- geslo\n 'tajno')",
         "INSERT INTO UPORABNIK (ID, /* skrito */ GESLO) VALUES (COALESCE(1, 2), -- geslo\n '***')"},
        {"UPDATE OR INSERT INTO LOKACIJE (NAZIV, BAZAGESLO) VALUES ('a,b', 'tajno') MATCHING (NAZIV)",
         "UPDATE OR INSERT INTO LOKACIJE (NAZIV, BAZAGESLO) VALUES ('a,b', '***') MATCHING (NAZIV)"},
        {"MERGE INTO UPORABNIK U USING RDB$DATABASE ON 1 = 0 WHEN NOT MATCHED THEN INSERT (U.NAZIV, U.GESLO) "
         "VALUES ('ana', 'tajno')",
         "MERGE INTO UPORABNIK U USING RDB$DATABASE ON 1 = 0 WHEN NOT MATCHED THEN INSERT (U.NAZIV, U.GESLO) "
         "VALUES ('ana', '***')"},
        {"INSERT INTO FIRME (FIRMA, DABL_CERT_PASS) VALUES (1, 'tajno')",
         "INSERT INTO FIRME (FIRMA, DABL_CERT_PASS) VALUES (1, '***')"},
        {"EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES (''ana'', ''tajno'')'; "
         "END",
         "EXECUTE BLOCK AS BEGIN EXECUTE STATEMENT 'INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES (''ana'', ''***'')'; "
         "END"},
        // Parameters, NULL and DEFAULT hold nothing; other columns stay; a list that does
        // not end is left as it is.
        {"INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES (:NAZIV, :GESLO)",
         "INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES (:NAZIV, :GESLO)"},
        {"INSERT INTO UPORABNIK (GESLO, NAZIV) VALUES (NULL, 'tajno ni')",
         "INSERT INTO UPORABNIK (GESLO, NAZIV) VALUES (NULL, 'tajno ni')"},
        {"INSERT INTO UPORABNIK (GESLO_STARO, NAZIV) VALUES ('x', 'y')",
         "INSERT INTO UPORABNIK (GESLO_STARO, NAZIV) VALUES ('x', 'y')"},
        {"INSERT INTO UPORABNIK (NAZIV, GESLO) SELECT NAZIV, GESLO FROM STARI",
         "INSERT INTO UPORABNIK (NAZIV, GESLO) SELECT NAZIV, GESLO FROM STARI"},
        {"INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES ('ana', 'x'", "INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES ('ana', 'x'"},
    };
    // The checks are EXPECT, so one failing spelling does not hide the results of the rows after
    // it.
    for (const Case& c : cases) {
        EXPECT_EQ(mask_secrets(QString::fromUtf8(c.sql)), QString::fromUtf8(c.masked)) << c.sql;
        // Rows that expect no mask are left out because they may rightly keep the word: 'tajno ni'
        // stands in NAZIV, beside a GESLO that is NULL.
        if (QString::fromUtf8(c.masked).contains("***")) {
            // This also guards the table itself: a row whose expected text masks one password but
            // leaves another tajno in clear would pass the comparison above and fail here. It sees
            // only the literal word, so values spelled 'taj''no' or x'7461' rest on the comparison
            // alone.
            EXPECT_FALSE(mask_secrets(QString::fromUtf8(c.sql)).contains("tajno")) << c.sql;
        }
    }
}

// The server may repeat a password with no keyword beside it, so the message alone does not show
// what is secret. The statement is passed along for that reason: its secrets are collected first
// and then looked for in the message.
TEST(SecretMasking, TheServersMessageLosesTheStatementsSecrets) {
    // The password is unquoted here and starts at column 24, the position that the message below
    // reports.
    const QString sql = "CREATE USER U PASSWORD hunter2";
    EXPECT_EQ(secrets_of(sql), QStringList{"hunter2"});
    // Only the repeated word is replaced; the line and column stay readable for whoever looks for
    // the error.
    EXPECT_EQ(mask_secret_message("Token unknown - line 1, column 24\nhunter2", sql),
              "Token unknown - line 1, column 24\n***");
    // GESLO is second in the column list, so the second value is the secret and 'ana' is not
    // returned. The value comes back without its quotes.
    EXPECT_EQ(secrets_of("INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES ('ana', 'hunter2')"), QStringList{"hunter2"});
    // The message holds the bare value while the statement holds it quoted, so the match works
    // only because the quotes are not part of the secret.
    EXPECT_EQ(mask_secret_message("string right truncation: hunter2",
                                  "INSERT INTO UPORABNIK (NAZIV, GESLO) VALUES ('ana', 'hunter2')"),
              "string right truncation: ***");
    // Only whole words: a short secret does not eat other text.
    EXPECT_EQ(mask_secret_message("column 1 near x1 at x", "ALTER USER U PASSWORD x"), "column 1 near x1 at ***");
    // A message that quotes the statement is masked as the statement is.
    EXPECT_EQ(mask_secret_message("failed: CREATE USER U PASSWORD 'geslo'", "SELECT 1 FROM RDB$DATABASE"),
              "failed: CREATE USER U PASSWORD '***'");
}

// The whole column name decides, not a part of it: DABL_CERT_PASS is secret while DABL_CERT is
// not. A new password column under another name therefore needs its own entry in both the code and
// these lists.
TEST(SecretMasking, PasswordAndKeyColumnsAreKnownInEverySpelling) {
    // Blanks around the name, a table qualifier and double quotes are all looked past, also
    // together, as in L."BAZAGESLO". Case is ignored only for unquoted names, in line with SQL,
    // where a quoted identifier keeps its exact case.
    for (const char* name : {"GESLO", "geslo", "BAZAGESLO", "DABL_CERT_PASS", "Password", "U.GESLO", " \"GESLO\" ",
                             "L.\"BAZAGESLO\""})
        EXPECT_TRUE(is_secret_column(QString::fromLatin1(name))) << name;
    // Names that only hold the word, and a quoted name in another case, are ordinary columns.
    for (const char* name : {"", "NAZIV", "GESLO1", "OBV_SPR_GESLA", "DAT_SPR_GESLA", "DABL_CERT", "BAZAUPORABNIK",
                             "\"geslo\"", "PASSWORD_HINT"})
        EXPECT_FALSE(is_secret_column(QString::fromLatin1(name))) << name;
}

}  // namespace
}  // namespace zeter
