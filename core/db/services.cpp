/*
 * Runs Firebird services over one attachment handle. The user, backup, restore and property
 * operations encode a request in a StartBuffer and hand it to start(), which attaches on demand
 * and waits out an earlier service. Reading the output to its end is then how a call waits for its
 * own service and learns of its errors; server_version() only queries and starts nothing. An empty
 * server name selects the in-process engine, which changes the attach items and makes backup()
 * claim the database file first.
 */
#include "core/db/services.h"

#include "core/db/connection.h"
#include "core/db/database_claims.h"
#include "core/db/engine_lock_folder.h"
#include "core/db/db_error.h"
#include "core/db/dpb.h"
#include "core/db/fb_status.h"

#include <ibase.h>

#include <QDeadlineTimer>

#include <chrono>
#include <string>
#include <thread>

namespace zeter::db {

namespace {

// Items of a service start request: strings with 2-byte lengths, numbers of 4 bytes.
class StartBuffer {
public:
    // The action code has to be the first byte of a request; the items appended after it are its
    // arguments.
    explicit StartBuffer(char action) { buf_.push_back(action); }
    // Tag, length with the low byte first, then the bytes without a terminator: "abc" becomes tag,
    // 3, 0, 'a', 'b', 'c'.
    void add_string(char tag, const QByteArray& s) {
        buf_.push_back(tag);
        const auto n = static_cast<unsigned short>(s.size());
        buf_.push_back(static_cast<char>(n & 0xFF));
        buf_.push_back(static_cast<char>(n >> 8));
        buf_.append(s.constData(), n);
    }
    // Shifting gives low byte first whatever the host's byte order: 1000 (0x3E8) becomes E8 03 00
    // 00.
    void add_int(char tag, unsigned int v) {
        buf_.push_back(tag);
        for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    void add_flag(char tag) { buf_.push_back(tag); }
    // For items whose value is a single byte. The server knows each value's width from its tag, so
    // a four-byte number here would make it read the extra bytes as further items.
    void add_byte(char tag, unsigned char v) {
        buf_.push_back(tag);
        buf_.push_back(static_cast<char>(v));
    }
    const std::string& str() const { return buf_; }

private:
    std::string buf_;
};

// The services manager reads and writes its texts in the server's system code page,
// UTF-8 on Linux.
QByteArray text(const QString& s) { return s.toUtf8(); }
// n counts bytes, not characters; the reply's texts have no terminating zero, so the length must
// come from the reply.
QString from_service(const char* p, int n) { return QString::fromUtf8(p, n); }

}  // namespace

// Keeps the login only; the attachment is made by the first operation that needs it.
ServiceManager::ServiceManager(ServiceLogin login) : login_(std::move(login)) {}

// May block for about ten seconds while a service is still running, because detach() waits for it.
ServiceManager::~ServiceManager() { detach(); }

void ServiceManager::attach() {
    // A second call does nothing, so each operation can attach without asking first.
    if (attached()) return;
    detail::register_engine_shutdown();
    const bool local = login_.server.trimmed().isEmpty();
    // For the in-process engine a refusal text, when there is one, becomes the exception's message
    // before any attach is tried.
    if (local && !embedded_engine_refusal().isEmpty()) throw DbException(embedded_engine_refusal());
    // "host/3051" gives "host/3051:service_mgr"; without a host the bare name stays in this
    // process.
    const QByteArray name = local ? QByteArray("service_mgr") : text(login_.server.trimmed() + ":service_mgr");
    // Attach items are those of a database's parameter buffer, after a two-byte version.
    detail::ParamBuffer spb(isc_spb_version);
    spb.add_flag(isc_spb_current_version);
    spb.add_string(isc_spb_user_name, text(login_.user.isEmpty() ? QStringLiteral("SYSDBA") : login_.user));
    if (local) {
        // Only the embedded provider may answer, so the client library does not look for a server
        // over the network. No password is sent on this path.
        spb.add_string(isc_spb_config, "Providers=Engine12");
    } else {
        spb.add_string(isc_spb_password, text(login_.password));
        // A timeout of zero or less is left out, and the client library's own setting applies.
        if (const int seconds = connect_timeout(); seconds > 0) spb.add_int(isc_spb_connect_timeout, seconds);
    }
    ISC_STATUS_ARRAY status{};
    // A name length of 0 tells the library that the name ends with a zero byte.
    isc_service_attach(status, 0, name.constData(), &handle_, static_cast<unsigned short>(spb.size()), spb.data());
    // A status vector holds an error when it starts with 1 and a code other than zero follows; a
    // warning alone does not end the attach.
    if (status[0] == 1 && status[1]) {
        // Cleared before the throw, so that attached() stays false and a later call can try again.
        handle_ = 0;
        detail::throw_status(status);
    }
}

void ServiceManager::detach() {
    if (!attached()) return;
    // When the bound runs out the detach goes ahead, even with the service still running.
    wait_until_idle(QDeadlineTimer(10000));
    ISC_STATUS_ARRAY status{};
    isc_service_detach(status, &handle_);
    // The handle counts as gone whatever the detach reported; the next operation attaches afresh.
    handle_ = 0;
}

QString ServiceManager::server_version() {
    attach();
    const char items[] = {isc_info_svc_server_version};
    char res[512] = {};
    ISC_STATUS_ARRAY status{};
    // A plain information query: no service is started, so there is no output to read afterwards.
    isc_service_query(status, &handle_, nullptr, 0, nullptr, sizeof items, items, sizeof res, res);
    detail::check(status);
    if (res[0] != isc_info_svc_server_version) return {};
    // The reply is the item's tag, a two-byte length with the low byte first, then the text from
    // the fourth byte on.
    const auto len = static_cast<unsigned short>(isc_vax_integer(res + 1, 2));
    return from_service(res + 3, len);
}

// The output of a service can be read to its end while the service still finishes; a
// start before it has is refused as busy, and a detach leaves its thread running in an
// embedded engine that may be unloaded under it.
void ServiceManager::wait_until_idle(const QDeadlineTimer& bound) {
    const char running[] = {isc_info_svc_running};
    // Counts errors in a row: an answered query sets it back to zero, so two errors with a good
    // answer between them do not end the wait.
    for (int errors = 0;;) {
        char res[16] = {};
        ISC_STATUS_ARRAY query{};
        isc_service_query(query, &handle_, nullptr, 0, nullptr, sizeof running, running, sizeof res, res);
        // An error here is the earlier service's own outcome, already told to its caller and
        // given once, while that service may still be ending; a second one in a row is a lost
        // attachment, which the start below reports.
        if (query[0] == 1 && query[1] != 0) {
            if (++errors > 1 || bound.hasExpired()) break;
            continue;
        }
        errors = 0;
        // The answer is the tag and a four-byte number, 0 once nothing runs. An answer of another
        // kind ends the wait too, and start() then finds out by trying.
        if (res[0] != isc_info_svc_running || isc_vax_integer(res + 1, 4) == 0 || bound.hasExpired()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ServiceManager::start(const std::string& spb) {
    attach();
    // One deadline of 60 seconds covers both the wait for an earlier service and the retries
    // below; it does not start again between them.
    const QDeadlineTimer bound(60000);
    wait_until_idle(bound);
    for (;;) {
        ISC_STATUS_ARRAY status{};
        isc_service_start(status, &handle_, nullptr, static_cast<unsigned short>(spb.size()), spb.data());
        // A refused request can still be ending after its error was read: busy until then.
        if (status[0] == 1 && status[1] == isc_svc_in_use && !bound.hasExpired()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        // A busy answer after the deadline also comes here and is reported like other errors.
        detail::check(status);
        return;
    }
}

// Returns when the service has ended. Errors that arise while it works come out of these queries
// and not out of start(), so callers that want no lines still have to call it.
void ServiceManager::read_lines(const ServiceLineSink& lines) {
    const char items[] = {isc_info_svc_line};
    std::string res(16384, '\0');
    for (;;) {
        ISC_STATUS_ARRAY status{};
        isc_service_query(status, &handle_, nullptr, 0, nullptr, sizeof items, items,
                          static_cast<unsigned short>(res.size()), res.data());
        detail::check(status);
        if (res[0] != isc_info_svc_line) break;
        const auto len = static_cast<unsigned short>(isc_vax_integer(res.data() + 1, 2));
        if (len == 0) break;  // the service has ended
        if (lines) lines(from_service(res.data() + 3, len));
    }
}

// The users come as tagged items in one binary reply, not as lines, so this reads them itself
// instead of calling read_lines().
QList<ServerUser> ServiceManager::users() {
    StartBuffer spb(isc_action_svc_display_user);
    start(spb.str());
    const char items[] = {isc_info_svc_get_users};
    // The largest reply size that the call's two-byte length can express.
    std::string res(65535, '\0');
    ISC_STATUS_ARRAY status{};
    isc_service_query(status, &handle_, nullptr, 0, nullptr, sizeof items, items,
                      static_cast<unsigned short>(res.size()), res.data());
    detail::check(status);
    QList<ServerUser> out;
    const char* p = res.data();
    if (*p != isc_info_svc_get_users) return out;
    p += 3;  // item and total length
    const char* end = res.data() + res.size();
    // Points into the list's last element. An append may move the elements, so it is set again
    // after each one.
    ServerUser* cur = nullptr;
    while (p < end && *p != isc_info_end) {
        const char tag = *p++;
        auto read_text = [&p]() {
            const auto n = static_cast<unsigned short>(isc_vax_integer(p, 2));
            QString s = from_service(p + 2, n);
            p += 2 + n;
            return s;
        };
        auto read_int = [&p]() {
            const int v = static_cast<int>(isc_vax_integer(p, 4));
            p += 4;
            return v;
        };
        switch (tag) {
        // A user name opens a new record and the items after it belong to that user: username,
        // firstname, username gives two users, the second without a first name.
        case isc_spb_sec_username:
            out.append(ServerUser{});
            cur = &out.last();
            cur->user_name = read_text();
            break;
        case isc_spb_sec_firstname:
            // An item before the first user name is still read, though dropped, so that p stands
            // at the next tag.
            if (cur) cur->first_name = read_text(); else read_text();
            break;
        case isc_spb_sec_middlename:
            if (cur) cur->middle_name = read_text(); else read_text();
            break;
        case isc_spb_sec_lastname:
            if (cur) cur->last_name = read_text(); else read_text();
            break;
        case isc_spb_sec_userid:
            if (cur) cur->user_id = read_int(); else read_int();
            break;
        case isc_spb_sec_groupid:
            if (cur) cur->group_id = read_int(); else read_int();
            break;
        case isc_spb_sec_admin:
            if (cur) cur->admin = read_int() != 0; else read_int();
            break;
        default:
            p = end;  // unknown item: stop rather than misread
        }
    }
    return out;
}

// Shared by adding and modifying. Empty texts and an admin flag that is false are not sent, so a
// modification says nothing about them.
void ServiceManager::user_action(char action, const ServerUser& user, const QString& password) {
    StartBuffer spb(action);
    spb.add_string(isc_spb_sec_username, text(user.user_name));
    if (!password.isEmpty()) spb.add_string(isc_spb_sec_password, text(password));
    if (!user.first_name.isEmpty()) spb.add_string(isc_spb_sec_firstname, text(user.first_name));
    if (!user.middle_name.isEmpty()) spb.add_string(isc_spb_sec_middlename, text(user.middle_name));
    if (!user.last_name.isEmpty()) spb.add_string(isc_spb_sec_lastname, text(user.last_name));
    if (user.admin) spb.add_int(isc_spb_sec_admin, 1);
    start(spb.str());
    // Without a sink the lines are dropped; the call is here to wait for the end and to raise the
    // service's errors.
    read_lines({});
}

void ServiceManager::add_user(const ServerUser& user, const QString& password) {
    // Checked before anything is sent, so no attachment is made for it.
    if (password.isEmpty()) throw DbException(QStringLiteral("Geslo uporabnika strežnika ni podano."));
    user_action(isc_action_svc_add_user, user, password);
}

void ServiceManager::modify_user(const ServerUser& user, const QString& password) {
    user_action(isc_action_svc_modify_user, user, password);
}

void ServiceManager::delete_user(const QString& user_name) {
    StartBuffer spb(isc_action_svc_delete_user);
    spb.add_string(isc_spb_sec_username, text(user_name));
    start(spb.str());
    read_lines({});
}

void ServiceManager::backup(const QString& database, const QString& backup_file, const BackupOptions& options,
                            const ServiceLineSink& lines) {
    StartBuffer spb(isc_action_svc_backup);
    spb.add_string(isc_spb_dbname, text(database));
    spb.add_string(isc_spb_bkp_file, text(backup_file));
    // The options are bits of one number: each chosen one is added with OR and all travel in a
    // single item.
    unsigned int opts = 0;
    if (options.ignore_checksums) opts |= isc_spb_bkp_ignore_checksums;
    if (options.no_garbage_collection) opts |= isc_spb_bkp_no_garbage_collect;
    if (options.ignore_limbo) opts |= isc_spb_bkp_ignore_limbo;
    spb.add_int(isc_spb_options, opts);
    if (options.verbose) spb.add_flag(isc_spb_verbose);
    // The in-process engine's backup claims the file as a connection does (shared_engine.h).
    QString why;
    // The claim comes before the guard below exists, so a refused claim throws without releasing
    // anything.
    if (login_.server.trimmed().isEmpty() && !claim_database_file(this, database, &why)) throw DbException(why);
    // Gives the claim back on return and also when start() or read_lines() throws. The manager
    // itself is the owner key, the same pointer the claim was made with.
    const struct Release {
        const void* owner;
        ~Release() { release_database_file(owner); }
    } release{this};
    start(spb.str());
    read_lines(lines);
}

void ServiceManager::restore(const QString& backup_file, const QString& database, const RestoreOptions& options,
                             const ServiceLineSink& lines) {
    StartBuffer spb(isc_action_svc_restore);
    spb.add_string(isc_spb_bkp_file, text(backup_file));
    spb.add_string(isc_spb_dbname, text(database));
    // Exactly one of the two is sent: create refuses a database file that already exists, replace
    // overwrites it.
    unsigned int opts = options.replace ? isc_spb_res_replace : isc_spb_res_create;
    if (options.one_relation_at_a_time) opts |= isc_spb_res_one_at_a_time;
    spb.add_int(isc_spb_options, opts);
    if (options.page_size > 0) spb.add_int(isc_spb_res_page_size, static_cast<unsigned int>(options.page_size));
    // One character set serves for both the stored data and the metadata texts; when it is empty
    // neither fix is asked for.
    if (!options.fix_fss_charset.isEmpty()) {
        spb.add_string(isc_spb_res_fix_fss_data, text(options.fix_fss_charset));
        spb.add_string(isc_spb_res_fix_fss_metadata, text(options.fix_fss_charset));
    }
    if (options.verbose) spb.add_flag(isc_spb_verbose);
    start(spb.str());
    read_lines(lines);
}

void ServiceManager::shutdown_database(const QString& database, int force_after_seconds) {
    StartBuffer spb(isc_action_svc_properties);
    spb.add_string(isc_spb_dbname, text(database));
    // The mode is a one-byte item and the timeout after it a four-byte one; swapping the two calls
    // would garble the request.
    spb.add_byte(isc_spb_prp_shutdown_mode, isc_spb_prp_sm_full);
    spb.add_int(isc_spb_prp_force_shutdown, static_cast<unsigned int>(force_after_seconds));
    start(spb.str());
    read_lines({});
}

void ServiceManager::bring_database_online(const QString& database) {
    StartBuffer spb(isc_action_svc_properties);
    spb.add_string(isc_spb_dbname, text(database));
    // Undoes the shutdown through the same properties action, with the online mode in place of the
    // shutdown mode.
    spb.add_byte(isc_spb_prp_online_mode, isc_spb_prp_sm_normal);
    start(spb.str());
    read_lines({});
}

}  // namespace zeter::db
