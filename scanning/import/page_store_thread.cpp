/*
 * Stores scanned pages away from the UI thread over a second attachment, and falls back to the
 * ordinary store_scanned_page where that is not possible. The constructor only registers the
 * connection; the first store() opens it, and the destructor closes it off the UI thread. Counters
 * and messages that belong to the UI thread are carried across by value: the last document id goes
 * in with the call, and the new state comes back and is applied after it.
 */
#include "scanning/import/page_store_thread.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/sql_error_report.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "core/ui/off_ui_thread.h"
#include "scanning/import/scanned_page_store.h"
#include "scanning/store/document_store.h"
#include "scanning/store/store_sql.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace zeter::scanning {

namespace {

// A free name for the thread's attachment.
QString thread_connection_name() {
    // Counts up across all instances, giving THREAD_UVOZ_1, THREAD_UVOZ_2 and so on; a name
    // already registered is passed over.
    static std::atomic<int> serial{0};
    for (;;) {
        const QString name = QStringLiteral("THREAD_UVOZ_%1").arg(++serial);
        if (!db::find_connection(name)) return name;
    }
}

}  // namespace

PageStoreThread::PageStoreThread(const QString& connection_name) : connection_name_(connection_name) {
    QCoreApplication* app = QCoreApplication::instance();
    // Each early return in this constructor leaves connection_ null, and store() then takes the
    // ordinary way.
    if (!app || QThread::currentThread() != app->thread()) return;
    const TDatoteke* defs = table_definitions();
    if (!defs || defs->driver != 'I') return;  // statements without explicit transactions
    db::Connection* source = store_connection_object(connection_name);
    // While the source is inside an explicit transaction the pages stay on its own connection,
    // since a separate attachment would not be part of that transaction.
    if (!source || !source->connected() || source->in_explicit()) return;
    if (const TransactionRegistryEntry* entry = find_transaction_entry(source->name()); entry && entry->stevec > 0)
        return;
    // Registered here, on the UI thread; opened on the thread of the first page.
    auto connection = std::make_unique<db::Connection>(thread_connection_name());
    // Without a successful registration the object is dropped and connection_ stays null.
    if (!connection->registered()) return;
    connection->definition() = source->definition();
    connection_ = std::move(connection);
}

PageStoreThread::~PageStoreThread() {
    if (!connection_) return;
    // Closed off the UI thread, as it was opened, and before the object is freed.
    if (opened_) run_off_ui_thread([this] { connection_->close(); });
    connection_.reset();  // unregistered on the thread that registered it
}

int PageStoreThread::store(const QString& file, const QString& ocr_text, const QString& barcode, bool new_document,
                           const QDateTime& when, const QByteArray& positions, bool reduced,
                           const QString& source_name, const QString& tmp_flag, QString* error) {
    if (connection_) {
        const int last = last_document_id();
        int last_after = last;
        int result = 0;
        bool attached = true;
        QString why;
        QStringList said;
        StoredPageState state;
        // The lambda fills the locals above by reference and they are read right after it, so this
        // call has to return only when the work is done.
        run_off_ui_thread([&] {
            // The attachment is opened once and then kept for the following pages.
            if (!opened_) {
                try {
                    connection_->open();
                    opened_ = true;
                } catch (const db::DbException&) {
                    attached = false;
                    return;
                }
            }
            // Messages of the statements are kept here and shown on the UI thread.
            GatheredMessages gathered;
            set_last_document_id(last);
            result = store_scanned_page_on_thread(file, ocr_text, barcode, new_document, when, positions, reduced,
                                                  source_name, connection_->name(), tmp_flag, &why, &state);
            last_after = last_document_id();
            said = gathered.texts();
        });
        if (attached) {
            // Shown whether or not the page was stored, since a statement can report something in
            // either case.
            for (const QString& text : said) show_error(text);
            // As a failed commit of the UI thread's transaction tells it.
            if (!state.commit_failure.isEmpty())
                show_sql_error(QString(), QStringLiteral("COMMIT"), state.commit_failure, QString());
            set_last_document_id(last_after);
            // Negative values mean that the call set nothing, and the UI thread's counters then
            // stay as they are.
            if (state.order >= 0) set_running_order_counter(state.order);
            if (state.page_count >= 0) set_last_document_page_count(state.page_count);
            // The reason goes to the caller if it passed error, otherwise it is shown here, so a
            // failure does not pass in silence.
            if (result != 1) {
                if (error) *error = why;
                else show_error(why);
            } else if (error) {
                error->clear();
            }
            return result;
        }
        // No second attachment (a server's limit, a login): the pages go the UI thread's way.
        connection_.reset();
    }
    // Also the way of later pages once opening has failed, because connection_ is null from then
    // on and no new attempt is made. The page that met the failed opening is stored here too, so
    // it is not lost.
    return store_scanned_page(file, ocr_text, barcode, new_document, when, positions, reduced, source_name,
                              connection_name_, tmp_flag, error);
}

}  // namespace zeter::scanning
