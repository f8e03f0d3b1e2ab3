#pragma once
// The tables, generators and triggers of the document store, for databases that lack
// them (demo data, test fixtures): what exists is left as it is.

#include <QString>
#include <QStringList>

namespace zeter::scanning {

// The statements that create the whole store in an empty database.
QStringList document_store_ddl();
// Creates the missing tables (with their indexes), indexes, generators and triggers on the
// connection. False with the reason in *error; what was created before a failure stays.
bool create_document_store(const QString& connection_name, QString* error = nullptr);
// The store's tables.
QStringList document_store_tables();

}  // namespace zeter::scanning
