#pragma once
// The tables of the suite's other programs that the scanned-document store reads, in
// their smallest form, for tests on a fresh database.

#include <QStringList>

namespace zeter::test {

class TempDatabase;

// KLASIFIKACIJA_PP, PREJETI_DOK, PREJETI_DOK_DATOTEKA, PREJETI_DOK_POSTAVKA,
// WYR_PREJETA_POSTA, PARTNER, SM, SM2, SM3, QO_ARTIKEL; only those named when a list is given.
void create_other_program_tables(TempDatabase& db, const QStringList& only = {});

}  // namespace zeter::test
