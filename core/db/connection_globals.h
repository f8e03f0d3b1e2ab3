#pragma once
// The shared connections of a program: the main one (reconnected after a lost network
// link), the installation's shared database and the company's attachments database.

namespace zeter::db {
class Connection;
}

namespace zeter {

db::Connection* main_connection();
void set_main_connection(db::Connection* c);
db::Connection* shared_connection();
void set_shared_connection(db::Connection* c);
db::Connection* attachments_connection();
void set_attachments_connection(db::Connection* c);

}  // namespace zeter
