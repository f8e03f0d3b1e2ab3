#pragma once
// The data packet the web-service modules and their clients exchange: a JSON object
//   {"format": "zeter.datapacket", "version": 1,
//    "fields":  [{"name": "ID", "type": "integer", "size": 0, "scale": 0, "required": true}, ...],
//    "rows":    [[1, "text", null, ...], ...],
//    "changes": [{"action": "insert", "values": {"ID": 1, ...}},
//                {"action": "update", "original": {"ID": 1, ...}, "values": {"NAZIV": "x"}},
//                {"action": "delete", "original": {"ID": 1, ...}}]}
// Values follow the field's type: numbers (a NUMERIC of more digits than a double keeps as
// its decimal text, "99999999999999.9999", which is read exactly), texts, true/false, dates "yyyy-MM-dd", times
// "HH:mm:ss.zzz", time stamps "yyyy-MM-ddTHH:mm:ss.zzz" (the stored date and clock, also in
// an hour the local zone skips), blobs in base64; null is NULL. A NUMERIC sent as a JSON
// number is read from the digits sent.
// An update or delete finds its row by every field of "original" (NULL by IS NULL).
#include "core/db/dataset.h"
#include "core/db/query.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <map>
#include <vector>

namespace zeter::db {
class Connection;
class Transaction;
}  // namespace zeter::db

namespace zeter::webservices {

// The line break of the service's messages.
inline const QString kCrLf = QStringLiteral("\r\n");

struct RowChange {
    enum class Action { Insert, Update, Delete };
    Action action = Action::Insert;
    std::vector<std::pair<QString, QVariant>> original;  // update, delete
    std::vector<std::pair<QString, QVariant>> values;    // insert, update
};

struct DataPacket {
    std::vector<db::FieldDef> fields;
    std::vector<db::Row> rows;
    std::vector<RowChange> changes;
};

// Fields of one name (a join) travel apart by position in the rows; a change, which names
// its fields, cannot name one of them: write_packet throws std::invalid_argument and
// read_packet refuses such a change, each with the field's name.
QByteArray write_packet(const DataPacket& packet);
// The open dataset's fields and every row (the rest is fetched).
QByteArray packet_from_dataset(db::Dataset& dataset);
// A query read into a packet rowset by rowset: each rowset is written and let go before
// the next is fetched, so that a large result is never held as rows and as text at once.
class PacketQuery : public db::Query {
public:
    PacketQuery();
    // The packet of the open query, read to its end; the query holds no rows afterwards.
    // Throws DbException when a fetch fails.
    QByteArray take_packet();
};

// False with a clear error for text that is not one of our packets (another library's
// packet, a cut-short text, a value that does not fit its field).
bool read_packet(const QByteArray& text, DataPacket& packet, QString& error);

// Applies the packet's changes to the table on the named connection, in order, inside
// the transaction the caller holds. Table and field names must be plain identifiers.
// Stops at the first refused row: false, with the database's message in `refused`.
bool apply_packet(const DataPacket& packet, const QString& table, const QString& connection_name, QString& refused);

// One explicit transaction on a service connection, which has no company behind it
// (core/sql's transaction registry serves the company's connections). While it is open
// the connection's update transaction is parked, so the executor's statements join it.
// Rolled back when it ends without a commit.
class PacketTransaction {
public:
    explicit PacketTransaction(db::Connection& connection);  // throws DbException
    ~PacketTransaction();
    PacketTransaction(const PacketTransaction&) = delete;
    PacketTransaction& operator=(const PacketTransaction&) = delete;
    bool commit(QString& error);
    void rollback();

private:
    db::Connection& c_;
    db::Transaction* parked_;
    bool open_ = true;
};

}  // namespace zeter::webservices
