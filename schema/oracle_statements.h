#pragma once
// The statements an Oracle database gets beside its tables: the rights of the program's
// role on new tables and sequences, and the sequence and trigger that number a table's
// automatic key. Built as text here; the create and upgrade steps run them.

#include <QString>
#include <QStringList>

#include <vector>

namespace zeter {

struct TDatoteke;

struct SchemaStatement {
    QString sql;
    bool keep_semicolon = false;  // a trigger body: its semicolons stay
};

// "MERKO_" + the list's program, "W" added unless it ends in W, upper-cased, then the
// selected company's number when it is above 1.
QString oracle_program_role(const TDatoteke& defs);
// "GRANT right ON schema.object TO role": ALTER, DELETE, INSERT, SELECT and UPDATE for a
// table, ALTER and SELECT for a sequence.
QStringList oracle_grant_statements(const TDatoteke& defs, const QString& object, bool sequence);
// The automatic numbers of `field`: a missing sequence GEN_<table> (with its rights), a
// missing trigger TRIG_<table>, then the sequence's minimum set to the largest number in
// use. All of them run silently.
std::vector<SchemaStatement> oracle_numbering_statements(const TDatoteke& defs, const QString& table,
                                                         const QString& field, bool sequence_exists,
                                                         bool trigger_exists, qint64 largest);

}  // namespace zeter
