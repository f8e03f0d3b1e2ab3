// What creating and upgrading sends to an Oracle database, checked as text: there is no
// Oracle server here, so the statements are built from the definitions and the answers
// the catalogue would give, and compared with the expected ones.
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "schema/create_tables.h"
#include "schema/oracle_statements.h"
#include "testsupport/qt_print.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

class OracleStatements : public ::testing::Test {
protected:
    OracleStatements() : saved_company_(current_company().izbrano_podjetje) {
        defs_.driver = 'O';
        defs_.ime_programa = "Zaviz";
        defs_.dodaj("T_ORA", false,
                    {"ID:A", "SIFRA:IN", "NAZIV:C30", "OPIS:M2000", "CENA:R", "DATUM:D", "KOLICINA:N", "VRSTA:B",
                     "KODA:V40", "SLIKA:L", "CAS:T", "STEVEC:A"},
                    {"ID", "#NAZIV", "SIFRA,NAZIV"});
        set_table_definitions(&defs_);
        current_company().izbrano_podjetje = 3;
    }
    ~OracleStatements() override {
        set_table_definitions(nullptr);
        current_company().izbrano_podjetje = saved_company_;
    }
    const trec_datoteka& table() { return *defs_.find("T_ORA"); }
    std::vector<const trec_polje*> fields(const QStringList& names = {}) {
        std::vector<const trec_polje*> out;
        for (const trec_polje& f : table().polje)
            if (names.isEmpty() || names.contains(f.ime)) out.push_back(&f);
        return out;
    }

    TDatoteke defs_;
    int saved_company_;
};

TEST_F(OracleStatements, NewAndExistingTables) {
    EXPECT_EQ(table_statement(defs_, table(), false, false, fields(), false),
              "CREATE TABLE T_ORA (ID NUMBER(10),SIFRA NUMBER(10) NOT NULL,NAZIV CHAR(30),OPIS VARCHAR2(2000),"
              "CENA DOUBLE PRECISION,DATUM DATE,KOLICINA NUMBER(18) NOT NULL,VRSTA NUMBER(10),KODA VARCHAR2(40),"
              "SLIKA VARCHAR2(4000),CAS TIMESTAMP,STEVEC NUMBER(10));");
    // Missing columns of an existing table: one ADD with the columns in parentheses.
    EXPECT_EQ(table_statement(defs_, table(), true, false, fields({"NAZIV", "KODA"}), false),
              "ALTER TABLE T_ORA ADD (NAZIV CHAR(30),KODA VARCHAR2(40));");
    EXPECT_EQ(table_statement(defs_, table(), true, false, {}, false), "");

    // The same fields on Firebird: ADD before each column and the collation of texts.
    defs_.driver = 'I';
    EXPECT_EQ(table_statement(defs_, table(), true, false, fields({"NAZIV", "KODA"}), false),
              "ALTER TABLE T_ORA ADD NAZIV CHAR(30) CHARACTER SET WIN1250 COLLATE PXW_SLOV,"
              "ADD KODA VARCHAR(40) CHARACTER SET WIN1250 COLLATE PXW_SLOV;");
}

TEST_F(OracleStatements, RightsOfTheProgramsRole) {
    EXPECT_EQ(oracle_program_role(defs_), "MERKO_ZAVIZW3");
    EXPECT_EQ(oracle_grant_statements(defs_, "T_ORA", false),
              (QStringList{"GRANT ALTER ON MERKO3.T_ORA TO MERKO_ZAVIZW3", "GRANT DELETE ON MERKO3.T_ORA TO MERKO_ZAVIZW3",
                           "GRANT INSERT ON MERKO3.T_ORA TO MERKO_ZAVIZW3", "GRANT SELECT ON MERKO3.T_ORA TO MERKO_ZAVIZW3",
                           "GRANT UPDATE ON MERKO3.T_ORA TO MERKO_ZAVIZW3"}));
    // A program ending in W gets no second W; company 1 has no number and the schema MERKO.
    defs_.ime_programa = "tqw";
    current_company().izbrano_podjetje = 1;
    EXPECT_EQ(oracle_grant_statements(defs_, "GEN_T_ORA", true),
              (QStringList{"GRANT ALTER ON MERKO.GEN_T_ORA TO MERKO_TQW", "GRANT SELECT ON MERKO.GEN_T_ORA TO MERKO_TQW"}));
}

TEST_F(OracleStatements, AutomaticNumbersBySequenceAndTrigger) {
    auto sql = [](const std::vector<SchemaStatement>& list) {
        QStringList out;
        for (const SchemaStatement& s : list) out << (s.keep_semicolon ? "keep: " : "") + s.sql;
        return out;
    };
    EXPECT_EQ(sql(oracle_numbering_statements(defs_, "T_ORA", "ID", false, false, 41)),
              (QStringList{"CREATE SEQUENCE GEN_T_ORA", "GRANT ALTER ON MERKO3.GEN_T_ORA TO MERKO_ZAVIZW3",
                           "GRANT SELECT ON MERKO3.GEN_T_ORA TO MERKO_ZAVIZW3",
                           "keep: CREATE TRIGGER TRIG_T_ORA BEFORE INSERT ON T_ORA FOR EACH ROW BEGIN SELECT "
                           "GEN_T_ORA.NEXTVAL INTO :NEW.ID FROM DUAL; END;",
                           "ALTER SEQUENCE GEN_T_ORA MINVALUE 41;"}));
    // Both there: only the minimum follows the largest number.
    EXPECT_EQ(sql(oracle_numbering_statements(defs_, "T_ORA", "ID", true, true, 0)),
              QStringList{"ALTER SEQUENCE GEN_T_ORA MINVALUE 0;"});
}

}  // namespace
}  // namespace zeter
