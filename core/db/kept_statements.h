#pragma once
// Statements the executor keeps prepared on a connection, by key (their text and how its
// parameters are given), so that
// the same text runs again without being prepared again. A few are kept per connection,
// the least recently used go first. All go when the connection closes and before this
// process changes the schema through it (a prepared statement keeps its tables in use);
// a holder keeps its own until it lets go.

#include <QString>

#include <memory>

namespace zeter::db {

class Connection;
class Query;

constexpr int kMaxKeptStatements = 16;

// The kept query of the key when it is free, else a new one, kept unless the key's one
// is in use further up (a statement run while another one reports). `kind` tells the
// texts apart whose parameters are given differently (by name or by position).
std::shared_ptr<Query> kept_statement(const Connection& c, char kind, const QString& text);
void forget_kept_statements(const Connection& c);
int kept_statement_count(const Connection& c);

}  // namespace zeter::db
