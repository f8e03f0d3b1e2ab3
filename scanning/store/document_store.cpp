/*
 * Hands out document identifiers, writes the activity log and recomputes how a document is
 * classified, through SQL run by store_query and store_exec. The name of the documents connection,
 * the running order and the last page count are process-wide values kept here; a call without a
 * connection name is resolved from that shared name. Classification joins two lookups, the mail
 * folder and the barcode links, and writes their result to DOKUMENT within one StoreTransaction.
 * The lookups can also be called alone, and with count_only they change nothing.
 */
#include "scanning/store/document_store.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "core/system/workstation.h"
#include "scanning/pages/file_kinds.h"
#include "scanning/store/store_sql.h"

#include <QDateTime>
#include <QFileInfo>

namespace zeter::scanning {

namespace {
QString g_documents_connection;
int g_running_order = 0;
int g_last_page_count = 0;

const QString kMaxId = QStringLiteral("MAX_ID");
}  // namespace

const QString& documents_connection() { return g_documents_connection; }
// The name set here holds only until the next refresh finds an open attachments connection, and
// store_connection refreshes whenever it is called without a name.
void set_documents_connection(const QString& name) { g_documents_connection = name; }

void refresh_documents_connection_name() {
    // The name is not cleared when the attachments connection closes, so the last one taken stays
    // in force.
    if (db::Connection* c = attachments_connection(); c && c->connected()) g_documents_connection = c->name();
}

void documents_connection_name(QString& name) {
    if (db::Connection* c = attachments_connection(); c && c->connected()) name = c->name();
}

int running_order_counter() { return g_running_order; }
void set_running_order_counter(int value) { g_running_order = value; }
int last_document_page_count() { return g_last_page_count; }
void set_last_document_page_count(int count) { g_last_page_count = count; }

qint64 max_field_value(const QString& table, const QString& column, const QString& connection_name,
                       const QString& where, QString* error) {
    QString sql = "select max(" + column + ") as MAX_NUM from " + table;
    // The condition must bring its own WHERE keyword; only the blank before it is added here.
    if (!where.trimmed().isEmpty()) sql += " " + where.trimmed();
    auto q = store_query(sql, {}, connection_name, error);
    if (!q) return -1;
    return q->field(QStringLiteral("MAX_NUM")).as_integer();
}

namespace {

// The generator's value max_id against the candidate: used when at most ten ahead, else
// the generator is set to the candidate.
int settle_document_id(int candidate, qint64 max_id, const QString& connection_name, QString* error) {
    // With candidate 101, generator values 101 to 111 are used as they are. A value of 90 lags
    // behind the table and 112 is too far ahead, so both set the generator to 101 and return 101;
    // the next step then yields 102. The sum is done in 64 bits so that it cannot overflow near
    // the int limit.
    if (candidate <= max_id && max_id <= qint64(candidate) + 10) return int(max_id);
    if (!store_exec("SET GENERATOR GEN_DOKUMENT_ID_DOK TO " + QString::number(candidate), {}, connection_name, error))
        return 0;
    return candidate;
}

}  // namespace

int next_document_id(int candidate, const QString& connection_name, QString* error) {
    // RDB$DATABASE holds exactly one row, so the generator moves by one step. Generators stand
    // outside transactions: a number drawn here is not given back by a rollback, and gaps are
    // normal.
    auto q = store_query(QStringLiteral("select GEN_ID (GEN_DOKUMENT_ID_DOK, 1) as MAX_ID from RDB$DATABASE"), {},
                         connection_name, error);
    if (!q) return 0;
    const qint64 max_id = q->field(kMaxId).as_integer();
    // Releases the query before SET GENERATOR may run on the same connection.
    q.reset();
    return settle_document_id(candidate, max_id, connection_name, error);
}

int new_document_id(const QString& connection_name, QString* error) {
    // The table's maximum and the generator's step in one statement.
    auto q = store_query(QStringLiteral("select (select max(ID_DOK) from DOKUMENT) as MAX_NUM, "
                                        "GEN_ID (GEN_DOKUMENT_ID_DOK, 1) as MAX_ID from RDB$DATABASE"),
                         {}, connection_name, error);
    if (!q) return 0;
    const qint64 max = q->field(QStringLiteral("MAX_NUM")).as_integer();
    const qint64 max_id = q->field(kMaxId).as_integer();
    q.reset();
    // An empty table has a null maximum, read as 0, which makes the candidate 1. With a maximum of
    // 500 the candidate is 501.
    return settle_document_id(int(max + 1), max_id, connection_name, error);
}

int document_content_count(int id_dok, const QString& connection_name) {
    if (id_dok == 0) return 0;
    auto q = store_query(QStringLiteral("select count(*) as STRANI from DOKUMENT_VSEBINA where ID_DOK=?"),
                         {{{}, id_dok}}, connection_name);
    // A failed query also gives 0 and its reason is not passed on, so 0 does not prove that the
    // document has no pages.
    return q ? int(q->field(QStringLiteral("STRANI")).as_integer()) : 0;
}

QString current_program_code() {
    const TPodatkiPodjetja& cc = current_company();
    return cc.ime_programa;
}

QString store_user() { return win1250_text(current_company().user.left(20)); }
QString store_station() { return win1250_text(station_name().left(20)); }

QString document_file_name(const QString& name) {
    if (name.size() <= 80) return name;
    const QString suffix = QFileInfo(name).suffix();
    // A name of 100 characters ending in ".pdf" becomes 75 characters plus ".pdf", 79 in total.
    // The suffix is the text after the last dot, so the file kind can still be told from the
    // shortened name.
    return name.left(75) + (suffix.isEmpty() ? QString() : "." + suffix);
}

bool write_scan_log(const QString& program, const QString& note, int saved_documents, int saved_pages,
                    const QString& task, const QString& sub_task, int id_dok, const QString& barcode, int folder,
                    const QString& long_text, QString* error, const QString& connection_name) {
    const TPodatkiPodjetja& cc = current_company();
    QString prog = program;
    if (prog.isEmpty()) prog = cc.DatotekeImeProg;
    if (prog.isEmpty()) prog = cc.ime_programa;
    QString opis2 = long_text;
    // OPOMBA takes only 250 characters. A note of 300 is cut there but kept whole in OPIS2,
    // provided the caller gave no long text of its own.
    if (opis2.isEmpty() && note.size() > 80) opis2 = note;
    opis2 = opis2.left(30000);
    const QString sub = sub_task.isEmpty() ? cc.izbran_menu : sub_task;
    // The values are bound by position, so their order must match the column list. Texts are cut
    // before binding because the server rejects a string longer than its column. The time is the
    // workstation's clock, and an empty long text is stored as null.
    return store_exec(
        QStringLiteral("insert into SKEN_LOGDAT (IME_PROGRAMA, KDAJ, UPORABNIK, POSTAJA, SHRANJENO_DOK, "
                       "SHRANJENO_STRANI, OPOMBA, OPRAVILO, PODOPRAVILO, ID_DOK, CRTNA_KODA, MAPA, OPIS2) "
                       "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {{{}, win1250_text(prog.left(10))},
         {{}, QDateTime::currentDateTime()},
         {{}, store_user()},
         {{}, store_station()},
         {{}, saved_documents},
         {{}, saved_pages},
         {{}, win1250_text(note.left(250))},
         {{}, task.left(3)},
         {{}, win1250_text(sub.left(20))},
         {{}, id_dok},
         {{}, win1250_text(barcode.toUpper().left(30))},
         {{}, folder},
         {{}, opis2.isEmpty() ? QVariant() : QVariant(win1250_text(opis2))}},
        connection_name, error);
}

QString scan_mail_folder_name(int id_dok, bool count_only, const QString& connection_name, QString* error) {
    auto q = store_query(QStringLiteral("select MAPA from SKEN_POSTA where ID_DOK=?"), {{{}, id_dok}},
                         connection_name, error);
    if (!q || q->is_empty()) return {};
    if (count_only) return QString::number(q->record_count());
    // Only the first row decides the folder, even when the document has several.
    const qint64 folder = q->field(QStringLiteral("MAPA")).as_integer();
    q.reset();
    QString text;
    if (folder != 0) {
        auto n = store_query(QStringLiteral("select NAZIV from SKEN_MAPA where SIFRA=?"), {{{}, folder}},
                             connection_name, error);
        if (n && !n->is_empty()) text = n->field(QStringLiteral("NAZIV")).as_string().trimmed();
    }
    // Covers folder 0, which is not looked up, and a folder without a name: 0 gives "00", 7 gives
    // "07" and 123 stays "123". If the name lookup fails, the code is still returned but *error is
    // set, so a caller has to check both.
    if (text.isEmpty()) text = QStringLiteral("%1").arg(folder, 2, 10, QLatin1Char('0'));
    return text.left(20);
}

QString relink_barcode_links(int id_dok, const QString& barcode, bool count_only, const QString& connection_name,
                             QString* error) {
    const QString code = barcode.trimmed().toUpper();
    std::unique_ptr<db::Query> q;
    // The barcode takes precedence and id_dok is then only the target of the move. Without a
    // barcode the links are looked up by ID and nothing is changed; with neither, the result is
    // empty.
    if (!code.isEmpty()) {
        q = store_query(QStringLiteral("select ID_DOK, IME_PROGRAMA from DOKUMENT_VEZA where CRTNA_KODA=?"),
                        {{{}, win1250_text(code)}}, connection_name, error);
    } else if (id_dok > 0) {
        q = store_query(QStringLiteral("select ID_DOK, IME_PROGRAMA from DOKUMENT_VEZA where ID_DOK=?"),
                        {{{}, id_dok}}, connection_name, error);
    }
    if (!q || q->is_empty()) return {};
    const int count = q->record_count();
    if (count_only) return QString::number(count);
    q->first();
    // Read before the statements below, which may delete the very row it comes from.
    const QString program = q->field(QStringLiteral("IME_PROGRAMA")).as_string().trimmed();
    q.reset();
    if (!code.isEmpty()) {
        // If documents 10 and 15 share the code and id_dok is 15, the link of 10 is deleted and
        // that of 15 stays. A single link is exempt from the deletion, so that the update can move
        // it to id_dok.
        if (count > 1 && !store_exec(QStringLiteral("delete from DOKUMENT_VEZA where ID_DOK<? and CRTNA_KODA=?"),
                                     {{{}, id_dok}, {{}, win1250_text(code)}}, connection_name, error))
            return {};
        if (!store_exec(QStringLiteral("UPDATE DOKUMENT_VEZA set ID_DOK=? where CRTNA_KODA=?"),
                        {{{}, id_dok}, {{}, win1250_text(code)}}, connection_name, error))
            return {};
    }
    return program.left(20);
}

int update_document_classification_ex(int id_dok, const QString& barcode, QString* link_text, QString* folder_text,
                                      QString* error) {
    StoreTransaction tr;
    QString e;
    const QString folder = scan_mail_folder_name(id_dok, false, tr.connection_name(), &e);
    // An empty result can mean either no row or a failure, so the error text is what tells them
    // apart. Once the transaction has failed, the links are not touched.
    if (!e.isEmpty()) tr.fail(e);
    const QString link = tr.ok() ? relink_barcode_links(id_dok, barcode, false, tr.connection_name(), &e) : QString();
    if (!e.isEmpty()) tr.fail(e);
    const bool in_folder = !folder.isEmpty();
    const bool linked = !link.isEmpty();
    const QString text = in_folder ? folder : link;
    // The folder wins over the link in VEZA_MAPA. A document in folder "07" that is also linked
    // gets RAZPOREJEN 1, SHRANJEN 1 and VEZA_MAPA "07", and the result is 1 + 2 = 3.
    tr.exec(QStringLiteral("UPDATE DOKUMENT SET RAZPOREJEN=?, SHRANJEN=?, VEZA_MAPA=? WHERE ID_DOK=?"),
            {{{}, (in_folder || linked) ? 1 : 0}, {{}, linked ? 1 : 0}, {{}, win1250_text(text)}, {{}, id_dok}});
    // The result of exec needs no check, since a failed statement makes finish() false. The output
    // texts are written only after this point, so on -1 they keep the caller's values.
    if (!tr.finish()) {
        if (error) *error = tr.error();
        return -1;
    }
    if (link_text) *link_text = link;
    if (folder_text) *folder_text = folder;
    return (in_folder ? 1 : 0) + (linked ? 2 : 0);
}

int update_document_classification(int id_dok, const QString& barcode, QString* error) {
    return update_document_classification_ex(id_dok, barcode, nullptr, nullptr, error);
}

int classify_document(int id_dok, const QString& barcode, QString* error) {
    return update_document_classification_ex(id_dok, barcode, nullptr, nullptr, error);
}

bool is_pdf_file(const QString& file_name) { return document_file_kind(file_name) == 9; }

bool personnel_menu_selected() { return current_company().izbran_menu.startsWith(u'K'); }

}  // namespace zeter::scanning
