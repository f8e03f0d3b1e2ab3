/*
 * Reads version, structure and usage facts of a Firebird or InterBase database and turns them into
 * flags and display text. read_server_info opens its own short-lived connection, reads the facts
 * through isc_database_info and derives the version flags; if opening fails, it tries to learn the
 * version from the error message instead. read_database_info_items asks for a longer list of items
 * over a connection the caller already holds open. Both walk the reply buffer in the same way,
 * item by item.
 */
#include "core/server/server_info.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"

#include <ibase.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace zeter {

namespace {

// The initial values stand for whatever the reply leaves out; the dialect is then 1.
struct DatabaseFacts {
    QString version;
    int base_level = 0;
    int ods_major = 0;
    int ods_minor = 0;
    bool forced_writes = false;
    int sweep_interval = 0;
    int dialect = 1;
    int user_names = 0;
};

// The client library's numbers are stored low byte first: the bytes 2C 01 give 300.
int info_int(const char* p, int len) { return static_cast<int>(isc_vax_integer(p, static_cast<short>(len))); }

DatabaseFacts read_facts(db::Connection& c) {
    static const char items[] = {isc_info_version,       isc_info_base_level,      isc_info_ods_version,
                                 isc_info_ods_minor_version, isc_info_forced_writes, isc_info_sweep_interval,
                                 isc_info_db_sql_dialect, isc_info_user_names,     isc_info_end};
    std::vector<char> buf(64 * 1024);
    ISC_STATUS_ARRAY status{};
    // A nonzero return means the call failed; the caller handles the exception like a failed open.
    if (isc_database_info(status, c.native_handle_ptr(), static_cast<short>(sizeof items), items,
                          static_cast<short>(buf.size() - 1), buf.data()) != 0)
        throw db::DbException(QStringLiteral("isc_database_info failed"));
    DatabaseFacts f;
    const char* p = buf.data();
    const char* end = buf.data() + buf.size();
    // Each entry is one type byte, a two-byte length and that many bytes of data. A truncated
    // reply just ends the loop here, keeping what was read so far.
    while (p < end && *p != isc_info_end && *p != isc_info_truncated) {
        const char item = *p++;
        if (p + 2 > end) break;
        const int len = info_int(p, 2);
        p += 2;
        // Checked before the data is touched, so a wrong length cannot lead past the buffer.
        if (len < 0 || p + len > end) break;
        switch (item) {
        case isc_info_version:
            // count, then length-prefixed strings; the first names the server
            if (len >= 2) {
                const int n = static_cast<unsigned char>(p[1]);
                // With the bytes 1, 3, A, B, C the count is skipped, n is 3 and the version is
                // ABC.
                if (2 + n <= len) f.version = QString::fromLatin1(p + 2, n);
            }
            break;
        case isc_info_base_level:
            // The first byte is a count and the second the level itself: 1, 6 means level 6.
            if (len >= 2) f.base_level = static_cast<unsigned char>(p[1]);
            break;
        case isc_info_ods_version: f.ods_major = info_int(p, len); break;
        case isc_info_ods_minor_version: f.ods_minor = info_int(p, len); break;
        case isc_info_forced_writes: f.forced_writes = info_int(p, len) != 0; break;
        case isc_info_sweep_interval: f.sweep_interval = info_int(p, len); break;
        case isc_info_db_sql_dialect: f.dialect = info_int(p, len); break;
        // The server sends one such entry per attachment, so counting entries counts attachments,
        // also when one user has several.
        case isc_info_user_names: ++f.user_names; break;
        default: break;
        }
        // Unknown items are stepped over by their length too, which keeps the walk aligned with
        // the next type byte.
        p += len;
    }
    return f;
}

// Resets only these five fields. The others keep the caller's earlier values until a successful
// read overwrites them.
void clear_info(TPodatkiIBInfo& info) {
    info.Version.clear();
    info.ErrMsg.clear();
    info.major_version = 0;
    info.minor_version = 0;
    info.DBSQLDialect = 1;
}

}  // namespace

bool read_database_info_items(db::Connection& c, DatabaseInfoItems& out, QString* error) {
    // Cleared before the first check, so no values of an earlier call survive a failure.
    out = DatabaseInfoItems{};
    if (!c.connected()) {
        if (error) *error = QStringLiteral("Povezava z bazo ni odprta.");
        return false;
    }
    static const char items[] = {
        isc_info_allocation,   isc_info_base_level,      isc_info_db_id,         isc_info_implementation,
        isc_info_no_reserve,   isc_info_ods_minor_version, isc_info_ods_version, isc_info_page_size,
        isc_info_version,      isc_info_current_memory,  isc_info_forced_writes, isc_info_max_memory,
        isc_info_num_buffers,  isc_info_sweep_interval,  isc_info_user_names,    isc_info_fetches,
        isc_info_marks,        isc_info_reads,           isc_info_writes,        isc_info_backout_count,
        isc_info_delete_count, isc_info_expunge_count,   isc_info_insert_count,  isc_info_purge_count,
        isc_info_read_idx_count, isc_info_read_seq_count, isc_info_update_count, isc_info_db_sql_dialect,
        isc_info_db_read_only, isc_info_end};
    std::vector<char> buf(256 * 1024);
    ISC_STATUS_ARRAY status{};
    // The length parameter is a short, so no more than 32767 bytes of the buffer are offered.
    if (isc_database_info(status, c.native_handle_ptr(), static_cast<short>(sizeof items), items,
                          static_cast<short>(std::min<std::size_t>(buf.size() - 1, 32767)), buf.data()) != 0) {
        if (error) *error = QStringLiteral("Podatkov o bazi ni mogoče prebrati (isc_database_info).");
        return false;
    }
    const char* p = buf.data();
    const char* end = buf.data() + buf.size();
    // Per-table counters come as records of six bytes, a two-byte table number and a four-byte
    // count: 80 00 05 00 00 00 becomes 128=5. An incomplete record at the end is ignored.
    auto counts = [](const char* q, int len) {
        QStringList lines;
        for (int i = 0; i + 6 <= len; i += 6)
            lines << QString::number(info_int(q + i, 2)) + u'=' + QString::number(info_int(q + i + 2, 4));
        return lines;
    };
    // The argument first is the position of the first length byte: 1 behind a count byte, 0 where
    // there is none. The bytes 2, 2, A, B, 1, C read from 1 give AB and C; a text reaching past
    // len ends the list.
    auto strings = [](const char* q, int len, int first) {  // count byte, then length-prefixed texts
        QStringList texts;
        int at = first;
        while (at < len) {
            const int n = static_cast<unsigned char>(q[at]);
            if (at + 1 + n > len) break;
            texts << QString::fromLocal8Bit(q + at + 1, n);
            at += 1 + n;
        }
        return texts;
    };
    while (p < end && *p != isc_info_end) {
        // Unlike read_facts, this reports a truncated reply as a failure; out then holds the items
        // read before that point.
        if (*p == isc_info_truncated) {
            if (error) *error = QStringLiteral("Podatki o bazi so predolgi.");
            return false;
        }
        const char item = *p++;
        if (p + 2 > end) break;
        const int len = info_int(p, 2);
        p += 2;
        if (len < 0 || p + len > end) break;
        // Only lengths of 1 to 4 are read as a number, others give 0. Items holding texts or
        // counters are decoded from p in their own cases.
        const int value = len > 0 && len <= 4 ? info_int(p, len) : 0;
        switch (item) {
        case isc_info_allocation: out.Allocation = value; break;
        case isc_info_base_level:
            if (len >= 2) out.BaseLevel = static_cast<unsigned char>(p[1]);
            break;
        case isc_info_db_id: {
            // The file name comes first and the site name second; value(1) yields an empty string
            // when the second is missing.
            const QStringList t = strings(p, len, 1);
            if (!t.isEmpty()) out.DBFileName = t.value(0);
            out.DBSiteName = t.value(1);
            break;
        }
        case isc_info_implementation:
            if (len >= 3) {
                out.DBImplementationNo = static_cast<unsigned char>(p[1]);
                out.DBImplementationClass = static_cast<unsigned char>(p[2]);
            }
            break;
        case isc_info_no_reserve: out.NoReserve = value; break;
        case isc_info_ods_minor_version: out.ODSMinorVersion = value; break;
        case isc_info_ods_version: out.ODSMajorVersion = value; break;
        case isc_info_page_size: out.PageSize = value; break;
        case isc_info_version: out.Version = strings(p, len, 1).value(0); break;
        case isc_info_current_memory: out.CurrentMemory = value; break;
        case isc_info_forced_writes: out.ForcedWrites = value; break;
        case isc_info_max_memory: out.MaxMemory = value; break;
        case isc_info_num_buffers: out.NumBuffers = value; break;
        case isc_info_sweep_interval: out.SweepInterval = value; break;
        // Each user arrives as a separate entry without a count byte, hence the start at 0 and the
        // appending.
        case isc_info_user_names: out.UserNames << strings(p, len, 0).value(0); break;
        case isc_info_fetches: out.Fetches = value; break;
        case isc_info_marks: out.Marks = value; break;
        case isc_info_reads: out.Reads = value; break;
        case isc_info_writes: out.Writes = value; break;
        case isc_info_backout_count: out.BackoutCount = counts(p, len); break;
        case isc_info_delete_count: out.DeleteCount = counts(p, len); break;
        case isc_info_expunge_count: out.ExpungeCount = counts(p, len); break;
        case isc_info_insert_count: out.InsertCount = counts(p, len); break;
        case isc_info_purge_count: out.PurgeCount = counts(p, len); break;
        case isc_info_read_idx_count: out.ReadIdxCount = counts(p, len); break;
        case isc_info_read_seq_count: out.ReadSeqCount = counts(p, len); break;
        case isc_info_update_count: out.UpdateCount = counts(p, len); break;
        case isc_info_db_sql_dialect: out.DBSQLDialect = value; break;
        case isc_info_db_read_only: out.ReadOnly = value; break;
        default: break;
        }
        p += len;
    }
    // Major 11 and minor 2 give 11.2.
    out.FullODS = out.ODSMajorVersion + out.ODSMinorVersion / 10.0;
    return true;
}

// Each flag from ver_fb_15x on means this release or a later one, found by ruling out the older
// names step by step. FIREBIRD 2.5 sets the flags up to ver_fb_25 and stops at ver_fb_3x, while a
// name not listed here sets them all. The comparison is case-sensitive, so Version must already be
// in upper case.
void set_server_version_flags(TPodatkiIBInfo& i) {
    const QString& v = i.Version;
    auto has = [&](const char* s) { return v.contains(QLatin1String(s)); };
    i.ver_firebird = has("FIREBIRD");
    i.ver_novell_nw = has("NW-V5.6.");
    const bool fb = i.ver_firebird;
    i.ver_fb_15x = fb && !has("FIREBIRD 1.0");
    i.ver_fb_20 = i.ver_fb_15x && !has("FIREBIRD 1.5");
    i.ver_fb_21 = i.ver_fb_20 && !has("FIREBIRD 2.0");
    i.ver_fb_25 = i.ver_fb_21 && !has("FIREBIRD 2.1");
    i.ver_fb_3x = i.ver_fb_25 && !has("FIREBIRD 2.5");
    i.ver_fb_4x = i.ver_fb_3x && !has("FIREBIRD 3.0");
    i.ver_fb_5x = i.ver_fb_4x && !has("FIREBIRD 4.0");
    // The release numbers of 1.5 (6.3.0 ... 6.3.3) only matter below 2.0.
    i.ver_fb_152 = i.ver_fb_20 || (i.ver_fb_15x && !has("6.3.0") && !has("6.3.1"));
    // A 1.5 server with 6.3.2 in its version has ver_fb_152 set but not this flag, and therefore
    // not the next one either.
    i.ver_fb_153 = i.ver_fb_20 || (i.ver_fb_152 && !has("6.3.2"));
    i.ver_fb_154 = i.ver_fb_20 || (i.ver_fb_153 && !has("6.3.3"));
}

// Learns the version from the message of a failed open, which names the structure found in the
// file and the one the engine supports. Any other message, or none, leaves info as it is.
void read_unsupported_structure(TPodatkiIBInfo& i) {
    const QString& m = i.ErrMsg;
    if (!m.contains(QLatin1String("unsupported")) || !m.contains(QLatin1String("structure"))) return;
    auto has = [&](const char* s) { return m.contains(QLatin1String(s)); };
    QString name;
    if (has("found 11.") && (has("support 12.") || has("support 13."))) {
        i.major_version = 11;
        // Found 11.2 with support 13. gives version 11.2 and the name Firebird 2.5; a minor number
        // other than 1 or 2 counts as 0.
        i.minor_version = has("found 11.1") ? 1 : has("found 11.2") ? 2 : 0;
        name = i.minor_version == 1 ? "Firebird 2.1" : i.minor_version == 2 ? "Firebird 2.5" : "Firebird 2.0";
        i.BaseLevel = 6;
    } else if (has("found 12.") && has("support 11.")) {
        i.major_version = 12;
        i.minor_version = 0;
        // Another 12.x sets the numbers but no name, and Version then stays unchanged.
        if (has("found 12.0")) name = QStringLiteral("Firebird 3.0");
        i.BaseLevel = 6;
    } else if (has("found 13.") && (has("support 11.") || has("support 12."))) {
        i.major_version = 13;
        i.minor_version = has("found 13.1") ? 1 : has("found 13.2") ? 2 : 0;
        name = i.minor_version == 1 ? "Firebird 5.0" : i.minor_version == 2 ? "Firebird 5.x" : "Firebird 4.0";
        i.BaseLevel = 6;
    }
    if (!name.isEmpty())
        i.Version = name + " (unsupported on disk structure " + QString::number(i.major_version) + "." +
                    QString::number(i.minor_version) + ")";
}

namespace {

// The in-process engine shares a database with the program's other processes, whose
// attachments the engine's own list of users leaves out: the monitoring table counts
// them all. 0 for a server's database, whose list holds every attachment.
int embedded_attachments(db::Connection& reader) {
    if (!reader.embedded()) return 0;
    try {
        db::Query q;
        q.set_connection(&reader);
        q.set_sql(QStringLiteral("select count(*) from MON$ATTACHMENTS"));
        q.open();
        return q.value(0).toInt();
    } catch (const db::DbException&) {
        // A failed query counts as 0, so the larger value taken by the caller is the one from the
        // engine's own list.
        return 0;
    }
}

}  // namespace

// Returns the number of attachments besides the one opened here, or -1 when the database could not
// be read. The given or main connection supplies path, login and character set; an explicit
// database_path takes precedence over its path.
int read_server_info(TPodatkiIBInfo& info, db::Connection* connection, const QString& database_path,
                     bool count_attachments) {
    clear_info(info);
    int result = -1;
    if (current_company().driver != u'I') return result;

    db::Connection* c = connection ? connection : main_connection();
    QString path = database_path;
    QString user, password;
    if (c) {
        user = c->definition().param("USER_NAME");
        password = c->definition().param("PASSWORD");
        if (path.isEmpty()) path = c->definition().param("DATABASE");
    } else {
        // Without any connection the login comes from database_login, and the path must be given
        // by the caller.
        const DatabaseLogin& login = database_login(TUporabnik::Merko);
        user = login.user;
        password = login.password;
    }
    // The result is still -1 here and info is cleared, without an error text.
    if (path.trimmed().isEmpty()) return result;

    db::Connection reader;  // unnamed: not registered
    auto& def = reader.definition();
    def.driver_name = QStringLiteral("FB");
    def.set_param("DATABASE", path);
    def.set_param("USER_NAME", user);
    def.set_param("PASSWORD", password);
    def.set_param("SQLDialect", "1");
    def.set_param("CharacterSet", c && !c->definition().param("CharacterSet").isEmpty()
                                      ? c->definition().param("CharacterSet")
                                      : QStringLiteral("WIN1250"));
    try {
        reader.open();
        const DatabaseFacts f = read_facts(reader);
        // The reader itself is among those counted, hence the 1 taken off. A server list of 3
        // gives 2; an embedded database with 1 in the list and 4 in the monitoring table gives 3.
        result = std::max(f.user_names, embedded_attachments(reader)) - 1;
        info.ServerName = path;
        info.UserName = user;
        // Upper case is what set_server_version_flags compares with, so this has to come before
        // that call.
        info.Version = f.version.toUpper();
        info.BaseLevel = f.base_level;
        info.major_version = f.ods_major;
        info.minor_version = f.ods_minor;
        // The flag is the opposite of forced writes: set when the server may hold back writes.
        info.zapis_v_cash = !f.forced_writes;
        info.SweepInterval = f.sweep_interval;
        set_server_version_flags(info);
        info.DBSQLDialect = f.dialect;
        reader.close();
    } catch (const db::DbException& e) {
        // The message is kept because read_unsupported_structure takes the version from it after
        // the reader is closed.
        info.ErrMsg = e.message();
        reader.close();
        result = -1;
    }
    // Also runs after a successful read, where ErrMsg is empty and nothing happens.
    read_unsupported_structure(info);

    // Second look when the reader saw nobody else: the monitoring table is read through the
    // caller's own named connection. The reader is closed by now, so the row count is used without
    // taking 1 off.
    if (result == 0 && count_attachments && c && !c->name().isEmpty() && c->connected() &&
        table_exists(QStringLiteral("MON$ATTACHMENTS"), c->name())) {
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.connection_name = c->name();
        o.show_errors = false;
        if (odpri_q(QStringLiteral("select MON$USER from MON$ATTACHMENTS order by MON$ATTACHMENT_ID"), q, o)) {
            // If counting fails, the result stays 0.
            try {
                result = q->record_count();
            } catch (const db::DbException&) {
            }
        }
    }

    // Needs a version text starting with WI, so a failed open, which leaves it empty or starting
    // with Firebird, does not bring up the message.
    if (info.BaseLevel < 6 && info.Version.startsWith(QLatin1String("WI")))
        show_info("POZOR!\r\nKer imate še podatkovno bazo InterBase-V5, bom naredil restavriranje po starem (gbak).\r\n"
                  "Obvestite podjetje Merko, da imate InterBase verzijo " +
                  info.Version + "\r\nin da vam ob priliki zamenjamo na novejšo podatkovno bazo Firebird.");
    return result;
}

// Updates the company's shared record in place and drops the attachment count.
void refresh_company_server_info(db::Connection* connection, bool count_attachments) {
    read_server_info(current_company().IBInfo, connection, QString(), count_attachments);
}

// Opens a second connection with the settings of the given one; when that fails, the answer is 1,
// the value set by clear_info.
int connection_sql_dialect(db::Connection& connection) {
    TPodatkiIBInfo info;
    read_server_info(info, &connection, QString(), false);
    return info.DBSQLDialect;
}

QString server_version_text(const TPodatkiIBInfo& info, bool with_numbers, bool in_parentheses) {
    QString name;
    switch (info.major_version) {
    case 9: name = QStringLiteral("Interbase-5"); break;
    case 10:
        if (info.minor_version == 0) name = QStringLiteral("Firebird-1.0");
        else if (info.minor_version == 1) name = QStringLiteral("Firebird-1.5");
        break;
    case 11:
        if (info.minor_version == 0) name = QStringLiteral("Firebird-2.0");
        else if (info.minor_version == 1) name = QStringLiteral("Firebird-2.1");
        else if (info.minor_version == 2) name = QStringLiteral("Firebird-2.5");
        break;
    case 12: name = QStringLiteral("Firebird-3.0"); break;
    case 13:
        if (info.minor_version == 0) name = QStringLiteral("Firebird-4.0");
        else if (info.minor_version == 1) name = QStringLiteral("Firebird-5.0");
        break;
    case 14: name = QStringLiteral("Firebird-6x"); break;
    case 15: name = QStringLiteral("Interbase-XE"); break;
    default: break;
    }
    // Version 11.2 with both options gives 11.2 (Firebird-2.5). An unknown version has no name and
    // gets no parentheses, leaving the bare numbers or an empty text.
    QString text = in_parentheses && !name.isEmpty() ? " (" + name + ")" : name;
    if (with_numbers) text = QString::number(info.major_version) + "." + QString::number(info.minor_version) + text;
    return text;
}

}  // namespace zeter
