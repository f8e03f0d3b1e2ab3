/*
 * Imports a list of post offices from XML into the table MXS_POSTA, in one transaction, so that a
 * refused list leaves nothing behind. A pull parser reads the stream through a byte counter and
 * hands over each row as its element closes; rows therefore reach the table before the rest of the
 * file has been checked. The writer must be called in the order begin, write per row, finish; its
 * state carries the first error, the counters and the open transaction through these calls.
 * Reading and writing meet in a sink, whose finish decides between commit and rollback once the
 * reader's verdict is known.
 */
#include "codelists/postal/postal_import.h"

#include "core/db/query.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/sql/executor.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace zeter {

namespace {

// A table column that the list does not supply; begin turns it into an empty value for the INSERT.
struct Column {
    QString name;
    db::FieldType type;
    int size;
};

// The source read on as the XML reader asks, counted; past the limit it fails, and the
// reader ends with an error.
class CountingReader : public QIODevice {
public:
    CountingReader(QIODevice* source, qint64 limit) : source_(source), limit_(limit) {}
    // QIODevice then does not rely on size() and seek(), which this class does not override.
    bool isSequential() const override { return true; }
    qint64 count() const { return count_; }
    bool over() const { return over_; }

protected:
    // Asks for at most one byte beyond the limit, which tells a source of exactly the limit from a
    // longer one. With a limit of 100 and 100 bytes counted, one more byte is requested: at the
    // end of the source none comes and the read ends normally; if one comes, the count is 101 and
    // over_ is set for good.
    qint64 readData(char* data, qint64 max) override {
        if (over_) return -1;
        const qint64 n = source_->read(data, std::min(max, limit_ + 1 - count_));
        if (n > 0) count_ += n;
        if (count_ > limit_) {
            over_ = true;
            return -1;
        }
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QIODevice* source_;
    qint64 limit_;
    qint64 count_ = 0;
    bool over_ = false;
};

// C1 control characters: what the code pages' undefined bytes decode to; no name has them.
bool has_control_character(QStringView text) {
    // Tab, line feed and carriage return pass, because they occur in ordinary XML text. DEL is
    // refused along with the C1 range: U+009F fails, U+00A0 passes.
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            return true;
    return false;
}

// Whole MiB, rounded down by the integer division.
QString postal_mib(qint64 bytes) { return QString::number(bytes / (1024 * 1024)); }

}  // namespace

// Tracks the nesting depth: 1 is the root, 2 a DataRow, 3 one of its values. Returns false in two
// ways: with a reason in error when the input is refused, or with error untouched when the row
// callback asks to stop. Rows already handed over are not taken back, so the caller has to undo
// them after a failure.
bool read_post_offices(QIODevice* stream, const std::function<bool(const PostOffice&)>& row, QString* error,
                       const std::function<void(qint64)>& progress) {
    const auto fail = [&](const QString& reason) {
        if (error) *error = reason;
        return false;
    };
    if (!stream || !stream->isOpen() || !stream->isReadable()) return fail(QStringLiteral("Datoteke ni mogoče brati."));
    CountingReader counted(stream, kPostalFileLimit);
    // Unbuffered, so that count() follows what the XML reader has taken and not what QIODevice has
    // read ahead.
    counted.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QXmlStreamReader xml(&counted);
    int depth = 0;
    bool root_seen = false;
    bool in_row = false;
    bool in_value = false;  // inside a child element of a DataRow
    PostOffice current;
    QString field, value;
    qint64 tokens = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Tokens are counted only when there is a progress callback, which then runs at every
        // 512th token.
        if (progress && ++tokens % 512 == 0) progress(counted.count());
        switch (token) {
        // A DOCTYPE can declare entities that expand to far more text than the bytes counted, so
        // the list is refused as soon as one appears.
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("Datoteka z DOCTYPE ni dovoljena."));
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("Neznana entiteta v datoteki: ") + xml.name().toString());
        case QXmlStreamReader::StartElement: {
            if (++depth > kPostalDepthLimit)
                return fail(QStringLiteral("Elementi v datoteki so gnezdeni globlje od %1 ravni.").arg(kPostalDepthLimit));
            const QStringView name = xml.name();
            if (depth == 1) {
                // The root name is matched in any case, but DataRow and the value names below must
                // match exactly.
                if (name.compare(QLatin1String("POSTEVSE"), Qt::CaseInsensitive) != 0)
                    return fail(QStringLiteral("Datoteka ni seznam poštnih številk (korenski element ") +
                                name.toString() + QStringLiteral(")."));
                root_seen = true;
            } else if (depth == 2 && name == QLatin1String("DataRow")) {
                in_row = true;
                // Starts from an empty record; otherwise a value absent from this row would keep
                // the text of the previous row.
                current = {};
            } else if (depth == 3 && in_row) {
                in_value = true;
                field = name.toString();
                value.clear();
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // The reader may deliver one value in several pieces, so they are appended and the
            // limit applies to their sum. Text of elements nested inside the value is added too,
            // since in_value stays set until depth 3 closes.
            if (in_value) {
                const QStringView text = xml.text();
                if (value.size() + text.size() > kPostalValueLimit)
                    return fail(QStringLiteral("Vrednost elementa %1 v vrstici %2 je daljša od %3 znakov.")
                                    .arg(field, QString::number(xml.lineNumber()), QString::number(kPostalValueLimit)));
                if (has_control_character(text))
                    return fail(QStringLiteral("Element %1 v vrstici %2 vsebuje znak, ki v kodiranju datoteke ni "
                                               "veljaven.")
                                    .arg(field, QString::number(xml.lineNumber())));
                value += text;
            }
            break;
        case QXmlStreamReader::EndElement:
            // The depth test keeps the end of a nested element from closing the value early.
            // Values with other names are read and dropped; if a name repeats within a row, the
            // last one stays.
            if (in_value && depth == 3) {
                in_value = false;
                if (field == QLatin1String("PostaId"))
                    current.id = value.trimmed();
                else if (field == QLatin1String("NazivPosteKratki"))
                    current.short_name = value.trimmed();
                else if (field == QLatin1String("NazivPosteDolgi"))
                    current.long_name = value.trimmed();
            } else if (depth == 2 && in_row) {
                in_row = false;
                if (!row(current)) return false;
            }
            // Lowered after the tests above, which need the depth of the element that is closing.
            --depth;
            break;
        default:
            break;
        }
    }
    if (progress) progress(counted.count());
    // Tested before hasError: a source cut off at the limit also looks to the XML reader like a
    // broken document, and that message would hide the real reason.
    if (counted.over())
        return fail(QStringLiteral("Datoteka je večja od %1 MiB: takega seznama poštnih številk ne berem.")
                        .arg(postal_mib(kPostalFileLimit)));
    if (xml.hasError()) {
        if (counted.count() == 0) return fail(QStringLiteral("Datoteka je prazna ali neberljiva."));
        return fail(QStringLiteral("Napaka v XML datoteki (vrstica %1, stolpec %2): %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString()));
    }
    if (!root_seen) return fail(QStringLiteral("Datoteka ni seznam poštnih številk."));
    return true;
}

// Collects the whole list in memory. On failure rows ends up empty, so a partial list is never
// returned.
bool read_post_offices(QIODevice* stream, std::vector<PostOffice>& rows, QString* error) {
    rows.clear();
    const bool ok = read_post_offices(
        stream,
        [&rows](const PostOffice& p) {
            rows.push_back(p);
            return true;
        },
        error);
    if (!ok) rows.clear();
    return ok;
}

// What the writer keeps between calls. The connection is looked up, not owned. The widths are
// starting values that begin replaces with the table's own.
struct PostalImportWriter::State {
    QString connection_used;
    db::Connection* connection = nullptr;
    // True from a successful begin until finish; while it is set, the destructor has a transaction
    // to roll back.
    bool started = false;
    int code_width = 10, name_width = 40, large_width = 40;
    bool has_large = false;
    QString update, insert;
    // Values for the INSERT's remaining columns, in the order of its placeholders after the named
    // ones.
    SqlParams empties;
    db::Query update_query, insert_query;
    PostalImportResult result;
    // The first failure. Once set, write refuses further rows and finish reports it in preference
    // to the reader's reason.
    QString error;
};

PostalImportWriter::PostalImportWriter() : s_(std::make_unique<State>()) {}

// Covers a writer dropped without finish, for example on an early return: its rows are rolled
// back.
PostalImportWriter::~PostalImportWriter() {
    if (s_->started) {
        QString ignored;
        rollback_transaction(s_->connection, &ignored);
    }
}

// Builds both statements from the columns the table really has, then starts the transaction. After
// false, finish(false) hands the stored error to the caller.
bool PostalImportWriter::begin(const QString& connection_name) {
    State& s = *s_;
    // The columns and their widths, from the table itself.
    std::unique_ptr<db::Query> meta;
    OdpriQOptions o;
    o.connection_name = connection_name;
    o.show_errors = false;
    // The condition 1 = 0 matches no row: the query is opened just for its field definitions.
    if (!table_exists(kPostalTable, connection_name) ||
        !odpri_q(QStringLiteral("SELECT * FROM MXS_POSTA WHERE 1 = 0"), meta, o)) {
        s.error = QStringLiteral("Tabela MXS_POSTA ne obstaja!");
        return false;
    }
    std::vector<Column> columns;
    for (const db::FieldDef& f : meta->field_defs()) {
        const QString name = f.name.toUpper();
        if (name == QLatin1String("SIFRA"))
            s.code_width = f.size;
        else if (name == QLatin1String("NAZIV"))
            s.name_width = f.size;
        else if (name == QLatin1String("VELIKI_UPORABNIKI")) {
            s.large_width = f.size;
            s.has_large = true;
        } else
            columns.push_back({name, f.type, f.size});
    }
    meta.reset();

    // Updates by code; a code no row has is inserted with the other columns empty.
    s.update = QStringLiteral("UPDATE MXS_POSTA SET NAZIV = ?");
    // The placeholders run name, large-user name if present, code; write must bind in this same
    // order.
    if (s.has_large) s.update += QStringLiteral(", VELIKI_UPORABNIKI = ?");
    s.update += QStringLiteral(" WHERE SIFRA = ?");
    QString insert_columns = QStringLiteral("SIFRA, NAZIV"), insert_values = QStringLiteral("?, ?");
    if (s.has_large) {
        insert_columns += QStringLiteral(", VELIKI_UPORABNIKI");
        insert_values += QStringLiteral(", ?");
    }
    // Text columns other than blobs get an empty string and numeric ones 0. Other types, such as
    // dates, are left out of the INSERT and take the database's default. With one extra text
    // column X and a date column, the list becomes "SIFRA, NAZIV, X" with three placeholders.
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
        s.empties.push_back({{}, empty});
    }
    s.insert =
        QStringLiteral("INSERT INTO MXS_POSTA (") + insert_columns + QStringLiteral(") VALUES (") + insert_values + ")";
    // The resolved name is kept so that the statements run on the connection that holds the
    // transaction.
    s.connection_used = connection_name.isEmpty() ? default_connection_name() : connection_name;
    s.connection = db::find_connection(s.connection_used);
    // Without a transaction every row would be stored alone: a list refused halfway would
    // leave its first rows in the table.
    if (!start_unit_transaction(s.connection, &s.error)) return false;
    s.started = true;
    return true;
}

// Stores one row. False means the import must stop; a rejected row is counted and returns true, so
// that one bad code does not end the whole import. A code that occurs twice updates its row again
// and counts twice as written.
bool PostalImportWriter::write(const PostOffice& p) {
    State& s = *s_;
    if (!s.started || !s.error.isEmpty()) return false;
    // An overlong code is rejected, not cut: a shortened code could match another office's row.
    if (p.id.isEmpty() || p.id.size() > s.code_width) {
        ++s.result.rejected;
        return true;
    }
    // A long name of up to 39 characters is used, a longer one gives way to the short name, and
    // the result is cut to the column. With a width of 30, a 39-character long name is stored as
    // its first 30 characters; a 40-character one is replaced by the short name.
    const QString name = (p.long_name.size() <= 39 ? p.long_name : p.short_name).left(s.name_width);
    SqlParams up{{{}, name}};
    if (s.has_large) up.push_back({{}, p.long_name.left(s.large_width)});
    up.push_back({{}, p.id});
    SqlResult result;
    if (!execute_sql_params(s.update_query, s.update, up, s.connection_used, false, 0, &result)) {
        s.error = result.error;
        return false;
    }
    // No affected row is taken to mean that the table has no such code yet.
    if (result.rows_affected == 0) {
        SqlParams in{{{}, p.id}, {{}, name}};
        if (s.has_large) in.push_back({{}, p.long_name.left(s.large_width)});
        in.insert(in.end(), s.empties.begin(), s.empties.end());
        if (!execute_sql_params(s.insert_query, s.insert, in, s.connection_used, false, 0, &result)) {
            s.error = result.error;
            return false;
        }
    }
    ++s.result.written;
    return true;
}

// Commits only if the caller wants to keep the rows and no error is known; otherwise rolls back. A
// failed result reports 0 written, since nothing was kept, but still carries the rejected count.
PostalImportResult PostalImportWriter::finish(bool keep, const QString& reason) {
    State& s = *s_;
    QString error = s.error.isEmpty() ? reason : s.error;
    if (s.started) {
        // Cleared first, so that the destructor does not end the same transaction again.
        s.started = false;
        if (keep && error.isEmpty()) {
            // A failed commit without a message gets a placeholder text, because an empty error
            // counts as success below.
            if (!commit_transaction(s.connection, false, &error) && error.isEmpty()) error = QStringLiteral("COMMIT");
        } else {
            QString ignored;
            rollback_transaction(s.connection, &ignored);
            if (error.isEmpty()) error = QStringLiteral("Prenos je bil prekinjen.");
        }
    }
    PostalImportResult r = s.result;
    if (!error.isEmpty()) {
        r.error = error;
        r.written = 0;
        r.ok = false;
        return r;
    }
    r.ok = true;
    return r;
}

PostalImportResult import_post_offices(const std::vector<PostOffice>& rows, const QString& connection_name) {
    PostalImportWriter writer;
    if (!writer.begin(connection_name)) return writer.finish(false);
    TSplash splash;
    splash.Init(QStringLiteral("Prenos seznama poštnih številk"));
    int position = 0;
    bool ok = true;
    for (const PostOffice& p : rows) {
        splash.SetProgress(++position, static_cast<double>(rows.size()));
        // The assignment is intended: ok keeps the last write's outcome for finish. An empty list
        // leaves it true and commits with 0 written.
        if (!(ok = writer.write(p))) break;
    }
    PostalImportResult r = writer.finish(ok);
    splash.Done();
    return r;
}

// Calls finish whether or not the reading succeeded, so the sink can settle its transaction. If
// the sink itself stopped the reading, read_error is empty and the sink's own error explains the
// failure.
PostalImportResult read_post_offices_into(QIODevice* stream, PostalRowSink& sink,
                                          const std::function<void(qint64)>& progress) {
    QString read_error;
    const bool read = read_post_offices(
        stream, [&sink](const PostOffice& p) { return sink.write(p); }, &read_error, progress);
    return sink.finish(read, read_error);
}

PostalImportResult import_post_office_stream(QIODevice* stream, const QString& connection_name) {
    PostalImportWriter writer;
    if (!writer.begin(connection_name)) return writer.finish(false);
    TSplash splash;
    splash.Init(QStringLiteral("Prenos seznama poštnih številk"));
    // Counts from the current position, because the reader starts there: 1000 bytes at position
    // 200 give 800. A null or sequential stream gives 0, and no progress is shown.
    const qint64 total = stream && !stream->isSequential() ? stream->size() - stream->pos() : 0;
    PostalImportResult r = read_post_offices_into(stream, writer, [&](qint64 bytes) {
        if (total > 0) splash.SetProgress(static_cast<double>(bytes), static_cast<double>(total));
    });
    splash.Done();
    return r;
}

bool import_postal_file(const QString& file_name) {
    QFile file(file_name);
    const auto refuse = [](const QString& reason) {
        show_error(QStringLiteral("Seznama poštnih številk ni mogoče prebrati. ") + reason +
                   QStringLiteral("\r\nTabela ni spremenjena."));
        return false;
    };
    if (!file.open(QIODevice::ReadOnly)) return refuse(file.errorString());
    // Refuses an oversized file before a transaction is opened; the counting reader applies the
    // same limit while reading.
    if (file.size() > kPostalFileLimit)
        return refuse(QStringLiteral("Datoteka je večja od %1 MiB: takega seznama poštnih številk ne berem.")
                          .arg(postal_mib(kPostalFileLimit)));
    const PostalImportResult r = import_post_office_stream(&file);
    file.close();
    // The message can say that the table is unchanged because finish reports failure without
    // keeping the rows.
    if (!r.ok) {
        show_error(QStringLiteral("Prenos poštnih številk NI uspel: ") + r.error +
                   QStringLiteral("\r\nTabela ni spremenjena."));
        return false;
    }
    QString message = QStringLiteral("Prenos poštnih številk je končan. Prenesenih zapisov: %1.").arg(r.written);
    // Rejected rows do not make the import fail, so they are reported beside the success message.
    if (r.rejected > 0)
        message += QStringLiteral("\r\nZavrnjenih zapisov (predolga ali prazna poštna številka): %1.").arg(r.rejected);
    show_info(message);
    return true;
}

}  // namespace zeter
