/*
 * Carries a connection through its life: the definition's parameters become a parameter block,
 * attach() makes the attachment, and close() ends the transactions before detaching. The
 * attachment is held twice, as an interface pointer and as an old-style handle, and the handle
 * alone decides whether the connection counts as open. While an explicit transaction is on,
 * transaction() hands it out instead of the default one; if it is lost, it stays in place until
 * end_explicit(), so that later statements do not slip into the default transaction. Timeout,
 * signal and loss-handler settings are shared by the whole process.
 */
#include "core/db/connection.h"

#include "core/db/client_status.h"
#include "core/db/connection_manager.h"
#include "core/db/database_claims.h"
#include "core/db/engine_lock_folder.h"
#include "core/db/db_error.h"
#include "core/db/dpb.h"
#include "core/db/fb_status.h"
#include "core/db/kept_statements.h"
#include "core/db/transaction.h"
#include "core/system/private_files.h"
#include "core/text/win1250.h"

#include <QDeadlineTimer>

#include <ibase.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zeter::db {

void shutdown_engine() { fb_shutdown(0, fb_shutrsn_app_stopped); }

namespace {
std::atomic<int> g_connect_timeout{30};
}  // namespace

// A negative value is stored as 0, which makes open() leave the timeout out of the parameter
// block.
void set_connect_timeout(int seconds) { g_connect_timeout = seconds < 0 ? 0 : seconds; }
int connect_timeout() { return g_connect_timeout; }

namespace {
// A nonzero answer vetoes the shutdown. Other reasons pass, among them the one shutdown_engine()
// gives.
int refuse_signal_shutdown(const int reason, const int, void*) { return reason == fb_shutrsn_signal ? 1 : 0; }
}  // namespace

bool keep_engine_on_signals() {
    // The static registers the callback once; later calls return the first result, even if that
    // was a refusal.
    static const bool kept = [] {
        ISC_STATUS_ARRAY status = {};
        return fb_shutdown_callback(status, refuse_signal_shutdown, fb_shut_confirmation, nullptr) == 0;
    }();
    return kept;
}

namespace {
ExplicitLossHandler loss_handler = nullptr;
}

void set_explicit_loss_handler(ExplicitLossHandler handler) { loss_handler = handler; }

// ---- definition -------------------------------------------------------------------

namespace {
int param_index(const QStringList& params, const QString& key) {
    // The equals sign belongs to the prefix, so that the key USER does not find USER_NAME=...
    const QString prefix = key + '=';
    for (int i = 0; i < params.size(); ++i)
        if (params[i].startsWith(prefix, Qt::CaseInsensitive)) return i;
    return -1;
}
}  // namespace

QString ConnectionDefinition::param(const QString& key) const {
    const int i = param_index(params, key);
    return i < 0 ? QString() : params[i].mid(key.size() + 1);
}

bool ConnectionDefinition::has_param(const QString& key) const { return param_index(params, key) >= 0; }

// Replaces the first entry with this key in its place, which keeps the definition order, or
// appends a new one. The key is written as given here, so its letter case may change.
void ConnectionDefinition::set_param(const QString& key, const QString& value) {
    const int i = param_index(params, key);
    if (i < 0)
        params << key + '=' + value;
    else
        params[i] = key + '=' + value;
}

// ---- connection -------------------------------------------------------------------

Connection::Connection(const QString& name)
    : name_(name),
      transaction_(std::make_unique<Transaction>(this)),
      own_update_(std::make_unique<Transaction>(this)),
      explicit_(std::make_unique<Transaction>(this)),
      update_transaction_(own_update_.get()) {
    detail::register_connection(this);
}

Connection::~Connection() {
    // This comes before close() so that the loss is reported as Destroyed. close() rolls back
    // again, but finds the reason already set and reports nothing more.
    roll_back_explicit(ExplicitLoss::Destroyed);
    close();
    detail::unregister_connection(this);
}

void Connection::begin_explicit() {
    // Set before the start: if that fails, transaction() keeps returning the lost explicit
    // transaction, and the caller still has to call end_explicit() to get back to the default one.
    in_explicit_ = true;
    explicit_->set_explicit(true);
    try {
        explicit_->start();
    } catch (const DbException& e) {
        explicit_->mark_lost(e.message());
        throw;
    }
}

void Connection::end_explicit(bool commit) {
    if (!in_explicit_) return;
    in_explicit_ = false;
    const QString lost = explicit_->lost_reason();
    explicit_->set_explicit(false);
    // A lost transaction cannot be committed. What remains of it is rolled back, or abandoned if
    // that fails too, and the reason is thrown only to a caller who asked for a commit.
    if (!lost.isEmpty()) {
        try {
            explicit_->rollback();
        } catch (const DbException&) {
            explicit_->abandon();
        }
        if (commit) throw DbException(lost);
        return;
    }
    if (commit)
        explicit_->commit();
    else
        explicit_->rollback();
}

// Leaves in_explicit_ set, so that the owner of the transaction learns of the loss from
// end_explicit(true). Errors of the rollback are swallowed, because close() and the destructor
// must not throw.
void Connection::roll_back_explicit(ExplicitLoss kind) {
    if (!in_explicit_) return;
    if (explicit_->active()) {
        try {
            if (connected()) explicit_->rollback();
        } catch (const DbException&) {
        }
        explicit_->abandon();
    }
    QString text = explicit_->lost_reason();
    const bool fresh = text.isEmpty();
    if (fresh) {
        text = QStringLiteral("Povezava %1 je bila zaprta med odprto transakcijo: transakcija je razveljavljena.")
                   .arg(name_);
        explicit_->mark_lost(text);
    }
    // A loss already known was reported where it was found.
    if (loss_handler && (fresh || kind == ExplicitLoss::Destroyed)) loss_handler(*this, kind, text);
}

void Connection::set_name(const QString& name) {
    // The registry's key is the upper-cased name, so a change of letter case alone keeps the entry
    // valid. Any other change registers anew and may be refused if the name is taken.
    if (registered_ && name.compare(name_, Qt::CaseInsensitive) == 0) {
        name_ = name;
        return;
    }
    detail::unregister_connection(this);
    name_ = name;
    detail::register_connection(this);
}

bool Connection::path_has_server(const QString& path) {
    const QString p = path.trimmed();
    if (p.startsWith("\\\\")) return true;
    const int colon = p.indexOf(':');
    // "C:\..." is a drive, not a host; a host has at least two characters.
    if (colon < 2) return false;
    const QString head = p.left(colon);
    // With srv/3050:data.fdb the head is srv/3050 and its slash is at 3, so it names a server.
    // With /data/a:b the slash is at 0, so it is a local path.
    return !head.contains('\\') && (!head.contains('/') || head.indexOf('/') > 0);
}

void Connection::open() {
    if (connected()) return;
    if (!registered_ && !name_.isEmpty())
        throw DbException(QStringLiteral("Povezava z imenom %1 že obstaja.").arg(name_));
    detail::register_engine_shutdown();
    if (def_.driver_name == "ORA" || def_.driver_name == "STANDARD")
        throw DbException(QStringLiteral("Strežnik vrste %1 na tem sistemu ni podprt.").arg(def_.driver_name));

    const QString path = def_.param("DATABASE");
    if (path.trimmed().isEmpty()) throw DbException(QStringLiteral("Pot do podatkovne baze ni podana."));
    embedded_ = !path_has_server(path);
    if (embedded_ && !embedded_engine_refusal().isEmpty()) throw DbException(embedded_engine_refusal());

    QString charset = def_.param("CharacterSet");
    if (charset.isEmpty()) charset = "WIN1250";
    bool ok_dialect = false;
    dialect_ = def_.param("SQLDialect").toInt(&ok_dialect);
    // Anything but 1 or 3, including a missing or unreadable value, becomes 3.
    if (!ok_dialect || (dialect_ != 1 && dialect_ != 3)) dialect_ = 3;
    const bool create = def_.param("OpenMode").compare("Create", Qt::CaseInsensitive) == 0;

    QString user = def_.param("USER_NAME");
    if (user.isEmpty()) user = "SYSDBA";

    detail::ParamBuffer dpb(isc_dpb_version1);
    dpb.add_string(isc_dpb_user_name, to_win1250(user));
    if (embedded_) {
        // Never try a server for a plain file path.
        dpb.add_string(isc_dpb_config, "Providers=Engine12");
    } else {
        dpb.add_string(isc_dpb_password, to_win1250(def_.param("PASSWORD")));
        if (connect_timeout() > 0) dpb.add_int(isc_dpb_connect_timeout, connect_timeout());
    }
    dpb.add_string(isc_dpb_lc_ctype, charset.toLatin1());
    dpb.add_int(isc_dpb_sql_dialect, dialect_);
    if (create) {
        bool ok = false;
        int page = def_.param("PageSize").toInt(&ok);
        if (!ok || page <= 0) page = 8192;
        dpb.add_int(isc_dpb_page_size, page);
        dpb.add_string(isc_dpb_set_db_charset, charset.toLatin1());
    }

    // File names are in the system code page of the machine that opens them.
    const QByteArray file = path.trimmed().toUtf8();
    // The claim comes before the attach, so a refused file is never opened. If the attach fails,
    // the claim is given back below, since close() returns early without releasing it when nothing
    // is attached.
    if (QString why; embedded_ && !create && !claim_database_file(this, path.trimmed(), &why)) throw DbException(why);
    try {
        attach(file, dpb.data(), static_cast<unsigned>(dpb.size()), create);
    } catch (const DbException&) {
        release_database_file(this);
        throw;
    }
    static unsigned long long attachments = 0;
    // Counting starts at 1, which leaves 0 free to mean closed in attachment_serial().
    serial_ = ++attachments;
    if (create) {
        // The engine makes the file as any other; a database holds more than others may see.
        if (embedded_) restrict_file(QString::fromUtf8(file), new_database_access());
        // A created database is attached; later opens of this definition attach.
        def_.params.removeIf([](const QString& p) { return p.startsWith("OpenMode=", Qt::CaseInsensitive); });
    }

    // The database's own dialect decides how statements are prepared.
    ISC_STATUS_ARRAY status{};
    const char items[] = {isc_info_db_sql_dialect, isc_info_end};
    char res[64] = {};
    if (isc_database_info(status, &handle_, sizeof items, items, sizeof res, res) == 0 &&
        res[0] == isc_info_db_sql_dialect) {
        // The answer holds the item byte, a two-byte length and then the value, hence the offsets
        // 1 and 3. Only a reported dialect 1 overrides the setting; a failed query leaves it as it
        // was.
        const short len = static_cast<short>(isc_vax_integer(res + 1, 2));
        const int db_dialect = static_cast<int>(isc_vax_integer(res + 3, len));
        if (db_dialect == 1) dialect_ = 1;
    }
}

// A process killed while its engine made the database's lock table leaves the table
// unusable until the last process that maps it has gone (a tool dying with it): the
// embedded engine then reports a lock manager error, which passes within moments.
void Connection::attach(const QByteArray& file, const char* dpb, unsigned dpb_size, bool create) {
    const auto* params = reinterpret_cast<const unsigned char*>(dpb);
    const QDeadlineTimer lock_wait(kLockTableWaitMs);
    detail::ClientStatus status;
    // The pauses double up to a ceiling: 50, 100, 200, 400 and then 500 ms each.
    for (int pause_ms = 50;; pause_ms = std::min(pause_ms * 2, 500)) {
        Firebird::IProvider* provider = detail::client_dispatcher();
        attachment_ = create ? provider->createDatabase(status.get(), file.constData(), dpb_size, params)
                             : provider->attachDatabase(status.get(), file.constData(), dpb_size, params);
        if (!status.failed()) break;
        attachment_ = nullptr;
        // A create is never tried again: a second one would meet the file the first made.
        if (!embedded_ || create || status.code() != isc_lockmanerr || lock_wait.hasExpired()) status.check();
        // Reached only for a lock manager error of an embedded attach with time left; for any
        // other failure check() above has thrown.
        status.clear();
        // The sleep is cut to the time left, so the last try comes at about the deadline and not
        // half a second after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(pause_ms, lock_wait.remainingTime())));
    }
    // The old interface's calls (information, blobs, cancel) reach the same attachment by
    // its handle; detaching by the handle releases the attachment.
    ISC_STATUS_ARRAY handle_status{};
    handle_ = 0;
    if (fb_get_database_handle(handle_status, &handle_, attachment_) != 0) {
        // Without a handle connected() stays false and close() would never detach, so the
        // attachment must be released here.
        attachment_->detach(status.get());
        attachment_ = nullptr;
        handle_ = 0;
        detail::throw_status(handle_status);
    }
}

void Connection::close() {
    forget_kept_statements(*this);
    roll_back_explicit(ExplicitLoss::Closed);
    if (!connected()) {
        // With no attachment there is nothing to commit or roll back against, so the transactions
        // are only abandoned.
        transaction_->abandon();
        own_update_->abandon();
        explicit_->abandon();
        return;
    }
    // The explicit transaction is absent here, because roll_back_explicit() has dealt with it
    // above.
    for (Transaction* t : {transaction_.get(), own_update_.get()}) {
        if (!t->active()) continue;
        try {
            t->commit();
        } catch (const DbException&) {
            // A failed commit must not stop the others or the detach.
            t->abandon();
        }
    }
    ISC_STATUS_ARRAY status{};
    isc_detach_database(status, &handle_);
    // Cleared whatever the detach reported, so that a second close() takes the short path above.
    handle_ = 0;
    attachment_ = nullptr;
    release_database_file(this);
    open_datasets_.clear();
}

void Connection::drop_database() {
    forget_kept_statements(*this);
    // Dropping works through an attachment, so a closed connection is opened first, and the errors
    // of open() reach the caller.
    if (!connected()) open();
    // Open transactions are rolled back, not committed, as their changes would go with the
    // database.
    for (Transaction* t : {transaction_.get(), own_update_.get(), explicit_.get()})
        if (t->active()) t->rollback();
    ISC_STATUS_ARRAY status{};
    isc_drop_database(status, &handle_);
    // Thrown before the members are cleared, so after a refused drop the connection still counts
    // as open and keeps its claim.
    if (status[0] == 1 && status[1]) detail::throw_status(status);
    handle_ = 0;
    attachment_ = nullptr;
    release_database_file(this);
}

}  // namespace zeter::db
