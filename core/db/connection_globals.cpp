/*
 * Keeps three process-wide pointers, null until set. The setters only store the pointer and take
 * no ownership, so whoever destroys a connection must first reset its pointer here.
 */
#include "core/db/connection_globals.h"

namespace zeter {

namespace {
db::Connection* g_main = nullptr;
db::Connection* g_shared = nullptr;
db::Connection* g_attachments = nullptr;
}  // namespace

db::Connection* main_connection() { return g_main; }
void set_main_connection(db::Connection* c) { g_main = c; }
db::Connection* shared_connection() { return g_shared; }
void set_shared_connection(db::Connection* c) { g_shared = c; }
db::Connection* attachments_connection() { return g_attachments; }
void set_attachments_connection(db::Connection* c) { g_attachments = c; }

}  // namespace zeter
