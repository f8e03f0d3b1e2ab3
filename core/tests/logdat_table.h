#pragma once
// The activity log table as the tests' databases create it.

namespace zeter::test {

inline constexpr const char* kLogdat =
    "CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, KDAJ TIMESTAMP, "
    "OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), POSTAJA VARCHAR(20), "
    "OPIS2 BLOB SUB_TYPE 1)";

}  // namespace zeter::test
