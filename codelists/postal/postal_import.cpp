#include "codelists/postal/postal_import.h"

#include "core/db/query.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/xml_stream_to_text.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QFile>
#include <QXmlStreamReader>

namespace zeter {

namespace {

struct Column {
    QString name;
    db::FieldType type;
    int size;
};

}  // namespace

bool read_post_offices(QIODevice* stream, std::vector<PostOffice>& rows, QString* error) {
    rows.clear();
    const auto fail = [&](const QString& reason) {
        rows.clear();
        if (error) *error = reason;
        return false;
    };
    if (!stream) return fail(QStringLiteral("Datoteke ni mogoče brati."));
    const QString text = xml_stream_to_text(stream);
    if (text.isEmpty()) return fail(QStringLiteral("Datoteka je prazna ali neberljiva."));
    QXmlStreamReader xml(text);
    int depth = 0;
    bool root_seen = false;
    PostOffice current;
    bool in_row = false;
    QString child;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) return fail(QStringLiteral("Datoteka z DOCTYPE ni dovoljena."));
        if (token == QXmlStreamReader::EntityReference)
            return fail(QStringLiteral("Neznana entiteta v datoteki: ") + xml.name().toString());
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString();
            if (depth == 1) {
                if (name.compare(QLatin1String("POSTEVSE"), Qt::CaseInsensitive) != 0)
                    return fail(QStringLiteral("Datoteka ni seznam poštnih številk (korenski element ") + name +
                                QStringLiteral(")."));
                root_seen = true;
            } else if (depth == 2 && name == QLatin1String("DataRow")) {
                in_row = true;
                current = {};
            } else if (depth == 3 && in_row) {
                child = name;
                const QString value = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                --depth;
                if (child == QLatin1String("PostaId"))
                    current.id = value;
                else if (child == QLatin1String("NazivPosteKratki"))
                    current.short_name = value;
                else if (child == QLatin1String("NazivPosteDolgi"))
                    current.long_name = value;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2 && in_row) {
                rows.push_back(current);
                in_row = false;
            }
            --depth;
        }
    }
    if (xml.hasError())
        return fail(QStringLiteral("Napaka v XML datoteki (vrstica %1, stolpec %2): %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
    if (!root_seen) return fail(QStringLiteral("Datoteka ni seznam poštnih številk."));
    return true;
}

PostalImportResult import_post_offices(const std::vector<PostOffice>& rows, const QString& connection_name) {
    PostalImportResult r;
    // The columns and their widths, from the table itself.
    std::unique_ptr<db::Query> meta;
    OdpriQOptions o;
    o.connection_name = connection_name;
    o.show_errors = false;
    if (!table_exists(kPostalTable, connection_name) ||
        !odpri_q(QStringLiteral("SELECT * FROM MXS_POSTA WHERE 1 = 0"), meta, o)) {
        r.error = QStringLiteral("Tabela MXS_POSTA ne obstaja!");
        return r;
    }
    std::vector<Column> columns;
    int code_width = 10, name_width = 40, large_width = 40;
    bool has_large = false;
    for (const db::FieldDef& f : meta->field_defs()) {
        const QString name = f.name.toUpper();
        if (name == QLatin1String("SIFRA"))
            code_width = f.size;
        else if (name == QLatin1String("NAZIV"))
            name_width = f.size;
        else if (name == QLatin1String("VELIKI_UPORABNIKI")) {
            large_width = f.size;
            has_large = true;
        } else
            columns.push_back({name, f.type, f.size});
    }
    meta.reset();

    // Updates by code; a code no row has is inserted with the other columns empty.
    QString update = QStringLiteral("UPDATE MXS_POSTA SET NAZIV = ?");
    if (has_large) update += QStringLiteral(", VELIKI_UPORABNIKI = ?");
    update += QStringLiteral(" WHERE SIFRA = ?");
    QString insert_columns = QStringLiteral("SIFRA, NAZIV"), insert_values = QStringLiteral("?, ?");
    if (has_large) {
        insert_columns += QStringLiteral(", VELIKI_UPORABNIKI");
        insert_values += QStringLiteral(", ?");
    }
    SqlParams empties;
    for (const Column& c : columns) {
        QVariant empty;
        if (db::is_text_type(c.type) && c.type != db::FieldType::TextBlob)
            empty = QString();
        else if (db::is_integer_type(c.type) || db::is_float_type(c.type))
            empty = 0;
        else
            continue;
        insert_columns += QStringLiteral(", ") + c.name;
        insert_values += QStringLiteral(", ?");
        empties.push_back({{}, empty});
    }
    const QString insert =
        QStringLiteral("INSERT INTO MXS_POSTA (") + insert_columns + QStringLiteral(") VALUES (") + insert_values + ")";

    const QString connection_used = connection_name.isEmpty() ? default_connection_name() : connection_name;
    db::Connection* connection = db::find_connection(connection_used);
    TSplash splash;
    splash.Init(QStringLiteral("Prenos seznama poštnih številk"));
    start_transaction(connection);
    db::Query update_query, insert_query;
    QString error;
    int position = 0;
    for (const PostOffice& p : rows) {
        splash.SetProgress(++position, static_cast<double>(rows.size()));
        if (p.id.isEmpty() || p.id.size() > code_width) {
            ++r.rejected;
            continue;
        }
        const QString name = (p.long_name.size() <= 39 ? p.long_name : p.short_name).left(name_width);
        SqlParams up{{{}, name}};
        if (has_large) up.push_back({{}, p.long_name.left(large_width)});
        up.push_back({{}, p.id});
        SqlResult result;
        if (!execute_sql_params(update_query, update, up, connection_used, false, 0, &result)) {
            error = result.error;
            break;
        }
        if (result.rows_affected == 0) {
            SqlParams in{{{}, p.id}, {{}, name}};
            if (has_large) in.push_back({{}, p.long_name.left(large_width)});
            in.insert(in.end(), empties.begin(), empties.end());
            if (!execute_sql_params(insert_query, insert, in, connection_used, false, 0, &result)) {
                error = result.error;
                break;
            }
        }
        ++r.written;
    }
    if (error.isEmpty()) {
        if (!commit_transaction(connection, false, &error) && error.isEmpty()) error = QStringLiteral("COMMIT");
    } else {
        QString ignored;
        rollback_transaction(connection, &ignored);
    }
    splash.Done();
    if (!error.isEmpty()) {
        r.error = error;
        r.written = 0;
        return r;
    }
    r.ok = true;
    return r;
}

bool import_postal_file(const QString& file_name) {
    QFile file(file_name);
    std::vector<PostOffice> rows;
    QString error;
    if (!file.open(QIODevice::ReadOnly) || !read_post_offices(&file, rows, &error)) {
        show_error(QStringLiteral("Seznama poštnih številk ni mogoče prebrati. ") +
                   (error.isEmpty() ? file.errorString() : error) + QStringLiteral("\r\nTabela ni spremenjena."));
        return false;
    }
    file.close();
    const PostalImportResult r = import_post_offices(rows);
    if (!r.ok) {
        show_error(QStringLiteral("Prenos poštnih številk NI uspel: ") + r.error +
                   QStringLiteral("\r\nTabela ni spremenjena."));
        return false;
    }
    QString message = QStringLiteral("Prenos poštnih številk je končan. Prenesenih zapisov: %1.").arg(r.written);
    if (r.rejected > 0)
        message += QStringLiteral("\r\nZavrnjenih zapisov (predolga ali prazna poštna številka): %1.").arg(r.rejected);
    show_info(message);
    return true;
}

}  // namespace zeter
