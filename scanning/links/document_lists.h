#pragma once
// The document lists of the viewer: the SQL of each list set on the caller's query and
// opened. Excluded documents are given as identifiers, never as SQL text.

#include <QList>
#include <QString>

namespace zeter::db {
class Query;
}

namespace zeter::scanning {

// False with the reason in *error when the query could not be opened.
bool query_folder_documents(db::Query& query, int filter, const QList<int>& excluded, QString* error = nullptr);
bool query_folder_documents_all(db::Query& query, const QList<int>& excluded, QString* error = nullptr);
bool query_partner_post_documents(db::Query& query, int partner, int TIP, bool all, QString* error = nullptr);
bool query_asset_documents(db::Query& query, const QList<int>& excluded, QString* error = nullptr);
bool query_worker_documents(db::Query& query, int worker, int excluded_folder, QString* error = nullptr);

// The SQL of the last folder list.
const QString& last_document_list_sql();

// The program kind of a program code for the folder lists: TQ 1, WYR 2, JQ 3,
// QUNTO or CUQ 4/5, WY 6, NIR 7, QO 8, else 0.
int document_list_program_kind(const QString& program);

}  // namespace zeter::scanning
