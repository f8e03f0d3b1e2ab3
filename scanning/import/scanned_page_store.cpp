/*
 * Writes a scanned page, with its content, OCR text and word positions, into DOKUMENT_VSEBINA,
 * either under a DOKUMENT row made for it or as the next page of the thread's last document. Both
 * public store functions feed store_page, where StoreMode decides whose transaction is used and
 * how results go back. The header row comes first, then the page row, the delivery-note link and
 * the activity log. Appending needs a last document id, left by an earlier successful call on the
 * same thread or set by hand.
 */
#include "scanning/import/scanned_page_store.h"

#include "core/db/query.h"
#include "core/identity/document_code.h"
#include "core/paths/local_disk.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "scanning/pages/pdf_pages.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace zeter::scanning {

namespace {

// Zero until this thread stores a page or sets an id, and store_page refuses to append while it is
// 0. A worker does not see the document another thread is building.
thread_local int g_last_document_id = 0;
constexpr int kOcrTextLength = 6000;
const QByteArray kPositionsHeader = QByteArrayLiteral("ZETER-OCRPOZICIJE 1\n");

// An exception from the lookup counts as a missing column, so the page insert goes on without that
// optional value instead of breaking off.
bool has_column(const QString& column, const QString& table, const QString& connection) {
    try {
        return field_exists(column, table, connection);
    } catch (...) {
        return false;
    }
}

}  // namespace

int last_document_id() { return g_last_document_id; }
void set_last_document_id(int id) { g_last_document_id = id; }

QString stored_ocr_text(const QString& text) {
    // The cut comes after the conversion, so the limit counts converted characters. The blank test
    // comes last: a text whose first 6,000 characters are blanks is stored as one blank, whatever
    // follows.
    QString t = win1250_text(text).left(kOcrTextLength);
    return t.trimmed().isEmpty() ? QStringLiteral(" ") : t;
}

void build_positions_dataset(const QByteArray& packet, int id_dok, int page, QByteArray& out, bool reduced) {
    out.clear();
    if (packet.isEmpty()) return;
    // Bytes that are not a JSON object give an empty root; the result is then still a packet, with
    // the two ids and an empty words list.
    QJsonObject root = QJsonDocument::fromJson(packet).object();
    QJsonArray words;
    for (const QJsonValue& v : root.value(QStringLiteral("words")).toArray()) {
        QJsonObject w = v.toObject();
        w[QStringLiteral("id_dok")] = id_dok;
        w[QStringLiteral("stran")] = page;
        // The boxes shrink with the page image: x 101 becomes 70.7 and is stored as 70. A missing
        // member reads as 0 and is written as 0.
        if (reduced)
            for (const char* key : {"x", "y", "w", "h"})
                w[QLatin1String(key)] = int(w.value(QLatin1String(key)).toInt() * 0.7);
        words.append(w);
    }
    root[QStringLiteral("id_dok")] = id_dok;
    root[QStringLiteral("stran")] = page;
    root[QStringLiteral("words")] = words;
    out = QJsonDocument(root).toJson(QJsonDocument::Compact);
}

QByteArray stored_positions(const QByteArray& packet) { return packet.isEmpty() ? QByteArray() : kPositionsHeader + packet; }

QByteArray positions_of_stored(const QByteArray& stored) {
    if (!stored.startsWith(kPositionsHeader)) return {};
    return stored.mid(kPositionsHeader.size());
}

// Opens no transaction of its own: if the update fails after the insert, the link row is left for
// the caller to roll back. *error is what tells a plain no from a failed statement.
bool link_delivery_note(int id_dok, const QString& barcode, int link_type, const QString& file, int program_folder,
                        const QString& connection_name, const QString& tmp_flag, QString* error) {
    if (error) error->clear();
    const QString code = barcode.trimmed().toUpper();
    if (!is_valid_d_document_code(code)) return false;
    const QString connection = store_connection(connection_name);
    if (!table_exists(QStringLiteral("QO_DOBAVNICA"), connection)) return false;
    // D24123457 gives year 2024 and number 12345: two digits after the letter, then the rest
    // without the last character.
    const int year = 2000 + code.mid(1, 2).toInt();
    const QString number = code.mid(3, code.size() - 4);
    // Year digits 00, or ones that do not read as a number, end up as 2000 and are refused.
    if (year <= 2000 || number.isEmpty()) return false;
    QString e;
    // The note is looked up by the number as an integer, so leading zeros do not matter here,
    // while the link row keeps the digits as text in CSTEVILKA and a fixed 0 in STEVILKA.
    auto q = store_query(QStringLiteral("select count(*) as N from QO_DOBAVNICA where LETO=? and STEVILKA=?"),
                         {{{}, year}, {{}, number.toLongLong()}}, connection, &e);
    if (!q) {
        if (error) *error = e;
        return false;
    }
    if (q->field(QStringLiteral("N")).as_integer() <= 0) return false;
    const QString name = win1250_text(document_file_name(QFileInfo(file).fileName()));
    // One statement each: temporary texts on the right of || give GCC 12 a false
    // -Wmaybe-uninitialized in QString's destructor.
    const auto failed = [&] {
        if (error) *error = e;
        return false;
    };
    if (!store_exec(QStringLiteral("insert into DOKUMENT_VEZA (ID_DOK, CRTNA_KODA, OPIS, DATOTEKA, IME_PROGRAMA, TIP, "
                                   "LETO, STEVILKA, STEVILKA2, CSTEVILKA, UPORABNIK, POSTAJA, TMP_FLAG, PROG_MAPA) "
                                   "values (?, ?, ?, ?, 'QO', ?, ?, 0, 1, ?, ?, ?, ?, ?)"),
                    {{{}, id_dok}, {{}, code}, {{}, name}, {{}, name}, {{}, link_type}, {{}, year}, {{}, number},
                     {{}, store_user()}, {{}, store_station()}, {{}, tmp_flag}, {{}, program_folder}},
                    connection, &e))
        return failed();
    if (!store_exec(QStringLiteral("update DOKUMENT set RAZPOREJEN=1 where ID_DOK=?"), {{{}, id_dok}}, connection, &e))
        return failed();
    return true;
}

namespace {

// Own: the caller's thread and the registry's transaction; Callers: inside the save
// thread's transaction, without the log and the shared counters; Thread: a store
// thread's own transaction on its own connection, the shared counters handed back.
enum class StoreMode { Own, Callers, Thread };

// A failure does not return at once: it is kept in tr, the later blocks are skipped through
// tr.ok(), and finish() closes the unit of work before the function leaves.
int store_page(const QString& file, const QString& ocr_text, const QString& barcode, bool new_document,
               const QDateTime& when, const QByteArray& positions, bool reduced, const QString& source_name,
               const QString& connection_name, const QString& tmp_flag, QString* error, StoreMode mode,
               StoredPageState* state) {
    const bool background = mode == StoreMode::Callers;
    if (mode == StoreMode::Own) refresh_documents_connection_name();
    const QString code = win1250_text(barcode.trimmed().toUpper());
    const QString program = win1250_text(current_program_code());
    const QString file_only = QFileInfo(file).fileName();
    QByteArray bytes;
    QString failure;
    if (!file.isEmpty()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) failure = "Datoteke ni mogoče brati: " + f.errorString();
        else bytes = f.readAll();
    }
    std::unique_ptr<StoreTransaction> own =
        mode == StoreMode::Callers   ? std::make_unique<StoreTransaction>(connection_name, StoreTransaction::CallersTransaction{})
        : mode == StoreMode::Thread ? std::make_unique<StoreTransaction>(connection_name, StoreTransaction::ThreadsConnection{})
                                    : std::make_unique<StoreTransaction>(connection_name);
    StoreTransaction& tr = *own;
    const QString connection = tr.connection_name();
    if (!failure.isEmpty()) tr.fail(failure);
    int id = last_document_id();
    int page = 1;
    if (tr.ok() && new_document) {
        int order = 0, revision = 1;
        // The running order counts on from the highest among documents with SHRANJEN = 0: 7 gives
        // 8. The revision below does the same per code, and a document without a code stays at
        // revision 1.
        if (auto q = tr.query(QStringLiteral("select max(ZAPOREDNA) as Z from DOKUMENT where SHRANJEN = 0")))
            order = int(q->field(QStringLiteral("Z")).as_integer()) + 1;
        if (tr.ok() && !code.isEmpty())
            if (auto q = tr.query(QStringLiteral("select max(REVIZIJA) as R from DOKUMENT where CRTNA_KODA=?"), {{{}, code}}))
                revision = int(q->field(QStringLiteral("R")).as_integer()) + 1;
        const QString station = win1250_text(computer_name().left(20));
        bool posted = false;
        QString e;
        // Two tries with a fresh id each, so an insert refused for one id gets a second chance.
        // store_exec reports to e rather than to tr, which lets the loop go on after the first
        // refusal.
        for (int attempt = 0; attempt < 2 && tr.ok() && !posted; ++attempt) {
            id = new_document_id(connection, &e);
            if (id <= 0) break;
            posted = store_exec(
                QStringLiteral("insert into DOKUMENT (ID_DOK, CRTNA_KODA, DATUM_URA, REVIZIJA, UPORABNIK, POSTAJA, "
                               "STEVILO_STRANI, TMP_FLAG, IME_PROGRAMA, ZAPOREDNA) values (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"),
                {{{}, id}, {{}, code}, {{}, when}, {{}, revision}, {{}, store_user()}, {{}, station},
                 {{}, tmp_flag.isEmpty() ? QVariant() : QVariant(tmp_flag)}, {{}, program}, {{}, order}},
                connection, &e);
        }
        if (!posted) tr.fail(e);
        if (tr.ok() && mode == StoreMode::Own) set_running_order_counter(order);
        if (tr.ok() && mode == StoreMode::Thread && state) state->order = order;
    } else if (tr.ok()) {
        // The next page number comes from the count of stored pages: 3 stored gives page 4.
        // Without a document from an earlier call the id is 0 and the store fails.
        page = document_content_count(id, connection) + 1;
        if (id <= 0) tr.fail(QStringLiteral("Ni dokumenta, ki bi mu dodal stran."));
    }
    if (tr.ok()) {
        const QString name = file.isEmpty() ? QStringLiteral("SKEN.TIF") : win1250_text(document_file_name(file_only));
        // columns, marks and params grow together, one entry each per optional column; adding to
        // one without the others shifts or breaks the bound values. AUTO_ID is the literal 1 and
        // has no parameter.
        QString columns = QStringLiteral("AUTO_ID, ID_DOK, STRAN, NAZIV_DATOTEKE, VSEBINA, PDF_STRANI, OCRTEKST");
        QString marks = QStringLiteral("1, ?, ?, ?, ?, ?, ?");
        SqlParams params{{{}, id},
                         {{}, page},
                         {{}, name},
                         {{}, bytes},
                         {{}, is_pdf_file(file) ? pdf_page_count(file) : 0},
                         {{}, stored_ocr_text(ocr_text)}};
        // The page's own code where the table has the column (older stores do not).
        if (has_column(QStringLiteral("CRTNA_KODA"), QStringLiteral("DOKUMENT_VSEBINA"), connection)) {
            columns += QStringLiteral(", CRTNA_KODA");
            marks += QStringLiteral(", ?");
            params.push_back({{}, code});
        }
        if (has_column(QStringLiteral("NAZIV_IZVORNE_DATOTEKE"), QStringLiteral("DOKUMENT_VSEBINA"), connection)) {
            columns += QStringLiteral(", NAZIV_IZVORNE_DATOTEKE");
            marks += QStringLiteral(", ?");
            params.push_back({{}, win1250_text(source_name.left(250))});
        }
        // Built here and not by the caller, because the words carry the document id and page
        // number, which are known only now.
        if (!positions.isEmpty() && has_column(QStringLiteral("OCRPOZICIJE"), QStringLiteral("DOKUMENT_VSEBINA"), connection)) {
            QByteArray packet;
            build_positions_dataset(positions, id, page, packet, reduced);
            if (!packet.isEmpty()) {
                columns += QStringLiteral(", OCRPOZICIJE");
                marks += QStringLiteral(", ?");
                params.push_back({{}, stored_positions(packet)});
            }
        }
        tr.exec("insert into DOKUMENT_VSEBINA (" + columns + ") values (" + marks + ")", params);
        if (page > 1) tr.exec(QStringLiteral("update DOKUMENT set STEVILO_STRANI=? where ID_DOK=?"), {{{}, page}, {{}, id}});
        // A code without a matching note leaves the page stored and unlinked; a failed statement
        // fails the whole store.
        if (tr.ok() && new_document && is_valid_d_document_code(code)) {
            QString e;
            if (!link_delivery_note(id, code, 5, file, 5, connection, tmp_flag, &e) && !e.isEmpty()) tr.fail(e);
        }
        // The activity log outlives a rollback: it is written once the page is in.
        if (tr.ok() && new_document && !background) {
            QString e;
            const QString note = QStringLiteral("Vnos priloge-Skeniranje") +
                                 (file_only.isEmpty() ? QString() : ": " + win1250_text(file_only));
            // The UI thread's log goes to the documents connection; a store thread's to its own.
            const QString log_connection = mode == StoreMode::Thread ? connection : QString();
            // The result leaves the lambda through logged and e, so a log entry that could not be
            // written fails the store before finish() is reached.
            bool logged = true;
            tr.beside([&] {
                logged = write_scan_log(program, note, 0, 0, QStringLiteral("001"), {}, id, code, 0, {}, &e, log_connection);
            });
            if (!logged) tr.fail(e);
        }
    }
    if (!tr.finish()) {
        if (mode == StoreMode::Thread && state) state->commit_failure = tr.commit_failure();
        const QString message = "Napaka pri zapisovanju skena " + file + " v bazo!\r\nOpis napake: " + tr.error();
        if (error) *error = message;
        else if (mode != StoreMode::Thread) show_error(message);
        return 0;
    }
    // Set after finish() has succeeded, so a failed new document leaves the former one as the
    // target for appended pages.
    set_last_document_id(id);
    if (mode == StoreMode::Own) set_last_document_page_count(page);
    if (mode == StoreMode::Thread && state) state->page_count = page;
    if (error) error->clear();
    return 1;
}

}  // namespace

int store_scanned_page(const QString& file, const QString& ocr_text, const QString& barcode, bool new_document,
                       const QDateTime& when, const QByteArray& positions, bool reduced, const QString& source_name,
                       const QString& connection_name, const QString& tmp_flag, QString* error, bool background) {
    return store_page(file, ocr_text, barcode, new_document, when, positions, reduced, source_name, connection_name,
                      tmp_flag, error, background ? StoreMode::Callers : StoreMode::Own, nullptr);
}

int store_scanned_page_on_thread(const QString& file, const QString& ocr_text, const QString& barcode,
                                 bool new_document, const QDateTime& when, const QByteArray& positions, bool reduced,
                                 const QString& source_name, const QString& connection_name, const QString& tmp_flag,
                                 QString* error, StoredPageState* state) {
    // Reset first, so a state object used again does not show the numbers of an earlier page after
    // a failure.
    if (state) *state = StoredPageState{};
    return store_page(file, ocr_text, barcode, new_document, when, positions, reduced, source_name, connection_name,
                      tmp_flag, error, StoreMode::Thread, state);
}

}  // namespace zeter::scanning
