/*
 * Creates a fixed set of small tables in a test database, each from one complete CREATE TABLE
 * statement. The statements hold no foreign keys, so a test may ask for a subset without the other
 * tables having to exist.
 */
#include "testsupport/other_program_tables.h"

#include "testsupport/temp_database.h"

#include <utility>
#include <vector>

namespace zeter::test {

void create_other_program_tables(TempDatabase& db, const QStringList& only) {
    // The name beside each statement serves only the filter below. It must equal the name inside
    // the DDL, letter case included, since QStringList::contains is case sensitive by default.
    static const std::vector<std::pair<QString, QString>> tables = {
        {"KLASIFIKACIJA_PP", "CREATE TABLE KLASIFIKACIJA_PP (SIFRA CHAR(8) NOT NULL PRIMARY KEY, NAZIV VARCHAR(60), "
                             "SM INTEGER DEFAULT 0, PARTNER INTEGER DEFAULT 0, DELAVEC INTEGER DEFAULT 0, "
                             "CUQ_DELAVEC INTEGER DEFAULT 0, JQ INTEGER DEFAULT 0)"},
        {"PREJETI_DOK", "CREATE TABLE PREJETI_DOK (ID INTEGER NOT NULL PRIMARY KEY, STEVILKA VARCHAR(30))"},
        {"PREJETI_DOK_DATOTEKA", "CREATE TABLE PREJETI_DOK_DATOTEKA (ID INTEGER NOT NULL, VSEBINA BLOB SUB_TYPE 0)"},
        {"PREJETI_DOK_POSTAVKA", "CREATE TABLE PREJETI_DOK_POSTAVKA (ID INTEGER NOT NULL, POZICIJA INTEGER)"},
        {"WYR_PREJETA_POSTA", "CREATE TABLE WYR_PREJETA_POSTA (TIP INTEGER, PARTNER INTEGER, OPIS VARCHAR(80), "
                              "STEVILKA INTEGER, LETO INTEGER, DATUM_PREJEMA DATE, DATUM_VPISA DATE)"},
        {"PARTNER", "CREATE TABLE PARTNER (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))"},
        {"SM", "CREATE TABLE SM (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))"},
        {"SM2", "CREATE TABLE SM2 (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))"},
        {"SM3", "CREATE TABLE SM3 (SIFRA INTEGER NOT NULL PRIMARY KEY, NAZIV VARCHAR(40))"},
        {"QO_ARTIKEL", "CREATE TABLE QO_ARTIKEL (SIFRA CHAR(15) NOT NULL PRIMARY KEY, NAZIV VARCHAR(60))"},
    };
    // A name in only that the list lacks is passed over silently: SM and SM9 together create just
    // SM.
    for (const auto& [name, ddl] : tables)
        if (only.isEmpty() || only.contains(name)) db.exec(ddl);
}

}  // namespace zeter::test
