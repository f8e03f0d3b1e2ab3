#pragma once
// The columns SYNC_HASH and SYNC_HASH_DATE of the company's code-list tables and the
// triggers TRG_<table>_EV_SYNC_B that keep them current: Firebird's HASH over a fixed list
// of fields, kept as decimal text, and the time of the change. The suite's programs and
// the platform compare these hashes, so the expression text must not change.

#include <QString>
#include <QStringList>

namespace zeter::cloud {

// The HASH expression over the fields, each as COALESCE(new.<field>, ''); '' for none.
QString sync_hash_expression(const QStringList& fields);
// The trigger statement of a table.
QString sync_hash_trigger_sql(const QString& trigger, const QString& table, const QStringList& fields);

// The trigger of that name exists (name trimmed and upper-cased; an empty one: false).
bool trigger_exists(const QString& name, const QString& connection = {});

// Adds the missing columns and (re)creates the triggers of the flagged tables on the
// company database (or the connection named). KONTO, PARTNER, SM, SM2 and SM3 are taken to
// exist; the others are handled only when they do. A failing statement is reported by the
// executor and raises CloudError with its text; statements already run stay done.
void prepare_sync_hash_tables(bool konto, bool partner, bool sm, bool sm2, bool sm3, bool vrsta_knjige,
                              bool delitev, bool tip_pf, bool simbol, const QString& connection = {});

}  // namespace zeter::cloud
