/*
 * Dumps a Firebird database into comparable text: the user tables are listed first, then each is
 * read whole, each value is turned into text and the rows are sorted. The queries live in inner
 * blocks, so they are gone before the connection closes.
 */
#include "testsupport/database_rows.h"

#include "core/db/connection.h"
#include "core/db/query.h"

#include <QDateTime>

#include <memory>

namespace zeter::test {

namespace {

QString value_text(const QVariant& v) {
    if (!v.isValid() || v.isNull()) return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::QByteArray: return QStringLiteral("0x") + QString::fromLatin1(v.toByteArray().toHex());
    // Hex keeps bytes that are not printable comparable: the bytes 01 AF become "0x01af".
    case QMetaType::Double: return QString::number(v.toDouble(), 'g', 17);
    // 17 significant digits tell any two different doubles apart; 0.1 comes out as
    // 0.10000000000000001.
    case QMetaType::QDateTime: return v.toDateTime().toString(Qt::ISODateWithMs);
    default: return v.toString();
    }
}

}  // namespace

QMap<QString, QStringList> database_rows(const QString& path) {
    db::Connection c(QStringLiteral("TEST_DATABASE_ROWS"));
    c.definition().driver_name = QStringLiteral("FB");
    c.definition().set_param(QStringLiteral("DATABASE"), path);
    c.definition().set_param(QStringLiteral("USER_NAME"), QStringLiteral("SYSDBA"));
    c.definition().set_param(QStringLiteral("CharacterSet"), QStringLiteral("WIN1250"));
    c.open();
    QStringList tables;
    {
        db::Query q;
        q.set_connection(&c);
        // The system flag leaves out Firebird's own tables, and trim removes the blanks that pad
        // the name column.
        q.set_sql(QStringLiteral("select trim(RDB$RELATION_NAME) from RDB$RELATIONS where RDB$SYSTEM_FLAG = 0 "
                                 "order by RDB$RELATION_NAME"));
        q.open();
        for (q.first(); !q.eof(); q.next()) tables << q.field(0).as_string();
    }
    QMap<QString, QStringList> result;
    for (const QString& table : tables) {
        db::Query q;
        q.set_connection(&c);
        q.set_sql(QStringLiteral("select * from ") + table);
        q.open();
        QStringList lines;
        for (q.first(); !q.eof(); q.next()) {
            QStringList values;
            for (int i = 0; i < q.field_count(); ++i) values << value_text(q.value(i));
            lines << values.join(u'|');
        }
        // The select has no order of its own, so sorting keeps equal contents equal whatever order
        // the rows are stored in.
        lines.sort();
        // An empty table still gets an entry, with no lines, so it differs from a missing one.
        result.insert(table, lines);
    }
    c.close();
    return result;
}

}  // namespace zeter::test
