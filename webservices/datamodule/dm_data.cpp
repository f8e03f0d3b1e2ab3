/*
 * Answers remote calls on Firebird databases: query results go out as data packets, changes come
 * in as packets and are applied to tables, and further calls create a database, report on it or
 * move files and logs. A call that touches a database checks its location against configured
 * folders, opens a connection, does its work and closes it. Most share conn_ through
 * OdpriLocalPovezavo, whose returned text is also the status, "OK" or the error. Methods needing
 * other settings open a local connection under a unique name. Failures reach the caller in a
 * result text or as a ServiceFault, depending on the method.
 */
#include "webservices/datamodule/dm_data.h"

#include "core/crypto/dataset_crc.h"
#include "core/crypto/text_scrambler.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/files/folder_access.h"
#include "core/files/private_temp.h"
#include "core/memdata/mem_dataset.h"
#include "core/server/server_info.h"
#include "core/sql/executor.h"
#include "core/sql/identifiers.h"
#include "core/system/clock.h"
#include "core/system/log_file.h"
#include "core/system/synced_save_file.h"
#include "core/text/win1250.h"
#include "webservices/datamodule/data_packet.h"

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>

namespace zeter::webservices {

const QString kWrongSession = QStringLiteral("Napačna identifikacija seje! Naložite novo verzijo aplikacije!");
const QString kBadlyEncoded = QStringLiteral("Neveljavno kodiran ukaz!!!");

namespace {

// The counter is shared by every base name and is atomic, so calls running at once still get
// different names, such as WebLocal_1 and WebBlob_2. Uniqueness matters because execute_sql_ex and
// apply_packet are given the connection's name, not the object.
QString unique_connection_name(const QString& base) {
    static std::atomic<unsigned> counter{0};
    return base + u'_' + QString::number(++counter);
}

// The file part of a location: "host:path" and "host/port:path" lose the server part.
QString location_file(const QString& location) {
    // The colon search below cannot tell a drive's colon from a server's, so it runs only for a
    // path already recognised as having a server.
    if (!db::Connection::path_has_server(location)) return location;
    // The first colon ends the server part: "srv/3050:/data/a.fdb" has it at index 8, and mid(9)
    // gives "/data/a.fdb". Later colons stay, so "srv:C:/data/a.fdb" becomes "C:/data/a.fdb". A
    // network path without a colon is returned whole.
    const qsizetype colon = location.indexOf(u':', location.startsWith(QStringLiteral("\\\\")) ? 2 : 0);
    return colon < 0 ? location : location.mid(colon + 1);
}

// A missing file, or an empty path, reads as empty bytes; only a file that exists but cannot be
// opened raises a fault. GetErrorLog relies on this for logs not yet written or just deleted.
QByteArray read_whole(const QString& path) {
    QFile f(path);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw ServiceFault(QStringLiteral("Datoteke %1 ni mogoče prebrati: %2").arg(path, f.errorString()));
    return f.readAll();
}

// A packet of one blob field and one row per content.
QByteArray blob_packet(const QString& field, const QList<QByteArray>& contents) {
    DataPacket p;
    db::FieldDef d;
    d.name = field;
    d.type = db::FieldType::Blob;
    p.fields.push_back(d);
    for (const QByteArray& c : contents) p.rows.push_back(db::Row{QVariant(c)});
    return write_packet(p);
}

}  // namespace

// Tests whether the decoding gave readable SQL, not whether the statement is valid: one of the
// four words anywhere, in any letter case, is enough. "select 1 from T" passes, while "EXECUTE
// PROCEDURE P" does not.
bool passes_encoding_check(const QString& sql) {
    const QString up = sql.toUpper();
    for (const char* word : {"DELETE", "SELECT", "UPDATE", "INSERT"})
        if (up.contains(QLatin1String(word))) return true;
    return false;
}

// The cipher works on bytes, so the text passes through Windows-1250 on the way in and out. The
// key must be the one the text was encoded with.
QString decode_service_text(const QString& text, std::uint16_t key) {
    return from_win1250(decrypt_text(to_win1250(text), key));
}

QString encode_service_text(const QString& text, std::uint16_t key) {
    return from_win1250(encrypt_text(to_win1250(text), key));
}

// Compares only the file part, so a server prefix does not change the answer, and one matching
// folder is enough. With an empty folder list the result is false, which makes the methods that
// call it refuse every database.
bool location_inside(const QString& location, const QStringList& folders) {
    const QString file = location_file(location.trimmed());
    // A blank location, or one with nothing after its server part, is refused before any folder is
    // compared.
    if (file.isEmpty()) return false;
    for (const QString& folder : folders)
        if (path_inside_folder(file, folder)) return true;
    return false;
}

// Encodes the word with a key made from the time of day, so the same word gives a code tied to
// that second. With a factor of 2 and an offset of 5, 10:00:00 is 36000 seconds, 72005 after the
// sum, and 6469 once only the low 16 bits are kept.
QString delete_code(const QString& word, const QDateTime& time, const ServiceSettings& s) {
    // The clock reading is taken as it stands in the given value, without a change of zone, so
    // both sides must start from the same hour, minute and second.
    const QTime t = time.time();
    const quint32 seconds = static_cast<quint32>(t.hour() * 3600 + t.minute() * 60 + t.second());
    const auto key = static_cast<std::uint16_t>((seconds * s.delete_key_factor + s.delete_key_offset) & 0xFFFF);
    return from_win1250(encrypt_text(to_win1250(word), key));
}

// Callers must allow for an empty result: write_guard_log then drops its line, and GetErrorLog has
// nothing to delete and returns an empty row for this log.
QString guard_log_path() {
    // Kept between runs, so in the user's shared folder; none when that one is not ours.
    const QString folder = user_temp_folder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/MerkoDataGuard.log");
}

// Logging is best effort: when there is no path or the file does not open, the line is dropped and
// the caller is not told.
void write_guard_log(const QString& text) {
    const QString path = guard_log_path();
    QFile f;
    if (path.isEmpty() || !open_log_file(f, path)) return;
    const QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) + QStringLiteral(" - ") + text;
    f.write(to_win1250(line) + "\r\n");
}

TDM_Data::TDM_Data(ServiceSettings settings) : s_(std::move(settings)) {}

// OdpriLocalPovezavo leaves conn_ open on success, so whatever a caller has not closed is closed
// here.
TDM_Data::~TDM_Data() { close_connection(); }

// An unset session id refuses every call; without the first test an empty session would match an
// empty setting.
bool TDM_Data::session_ok(const QString& session) const {
    return !s_.data_session_id.isEmpty() && session == s_.data_session_id;
}

// An empty folder setting gives an empty path, since QDir would take an empty folder for the
// current directory. Callers have to test for it.
QString TDM_Data::module_file(const QString& name) const {
    return s_.module_folder.isEmpty() ? QString() : QDir(s_.module_folder).filePath(name);
}

// Opens conn_ for the calling method, with user and password already decoded. On "OK" the caller
// owns the duty to call close_connection; on any other text conn_ is null and the text is the
// error to pass on.
QString TDM_Data::OdpriLocalPovezavo(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                                     int dialect) {
    close_connection();
    // The dialect also picks the wording: 3, which ShraniDataSet uses, gives "Error 503: " and the
    // message, while other values add the method name and the kind of error.
    auto fail = [dialect](const QString& message, const QString& kind) {
        return dialect == 3 ? QStringLiteral("Error 503: ") + message
                            : QStringLiteral("Error OdpriLocalPovezavo: ") + message +
                                  QStringLiteral(", vrsta napake: ") + kind;
    };
    // Checked before the connection object exists, so a refused location never reaches the
    // database driver.
    if (!location_inside(lokacija, s_.company_folders))
        return fail(QStringLiteral("Baza %1 ni v nobeni od nastavljenih map podjetij.").arg(lokacija),
                    QStringLiteral("ServiceSettings"));
    conn_ = std::make_unique<db::Connection>(unique_connection_name(QStringLiteral("WebLocal")));
    auto& def = conn_->definition();
    def.driver_name = QStringLiteral("FB");
    def.set_param(QStringLiteral("USER_NAME"), uporabnik);
    def.set_param(QStringLiteral("PASSWORD"), geslo);
    def.set_param(QStringLiteral("DATABASE"), lokacija);
    def.set_param(QStringLiteral("SQLDialect"), QString::number(dialect));
    def.set_param(QStringLiteral("CharacterSet"), QStringLiteral("WIN1250"));
    // The process serves remote callers, so missing or wrong credentials must end as an exception
    // here and not as a question on the server's screen.
    def.login_prompt = false;
    try {
        conn_->open();
    } catch (const db::DbException& e) {
        // Keeps the rule that conn_ is set only after a successful open, so a later
        // close_connection has nothing to do.
        conn_.reset();
        return fail(e.message(), QStringLiteral("DbException"));
    }
    return QStringLiteral("OK");
}

// May be called at any time, also twice or after a failed open, so methods call it at their end
// without asking whether the open succeeded.
void TDM_Data::close_connection() {
    if (!conn_) return;
    conn_->close();  // never throws; ends open cursors' transactions
    conn_.reset();
}

// The session is checked first, then the decoded SQL, and only then is the database opened, so a
// text decoded with the wrong key costs no connection. The two unnamed flags have no effect.
void TDM_Data::PrenesiDataSet(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                              const QString& SQLTekst, QByteArray& PodatkiData, QString& Rez,
                              const QString& ASession, bool, bool) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    const QString sql = dec(SQLTekst);
    if (!passes_encoding_check(sql)) {
        Rez = kBadlyEncoded;
        return;
    }
    // Rows always come in the server's order: the packet is built from the query as read.
    Rez = OdpriLocalPovezavo(lokacija, dec(uporabnik), dec(geslo), 1);
    if (Rez == u"OK") {
        // The query lives inside this block so that it is gone before close_connection destroys
        // the connection it points to. PodatkiData is assigned only once the whole result has been
        // read, so a fetch that fails midway leaves it as it was.
        try {
            PacketQuery q;
            q.set_connection(conn_.get());
            q.set_sql(sql);
            q.open();
            PodatkiData = q.take_packet();
            q.close();
        } catch (const db::DbException& e) {
            Rez = QStringLiteral("WebMerko e008 Napaka pri prenosu DataSet-a! ") + kCrLf +
                  QStringLiteral("Opis napake: ") + e.message() + kCrLf + QStringLiteral("SQL: ") + sql;
        }
    }
    close_connection();
}

// Runs several queries over one connection. Unlike PrenesiDataSet, it takes the SQL texts as they
// arrive; only user and password pass through dec.
void TDM_Data::PrenesiArrayOfDataSet(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                                     const QStringList& SQLTekst, QList<QByteArray>& PodatkiData, QString& Rez,
                                     const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = OdpriLocalPovezavo(lokacija, dec(uporabnik), dec(geslo), 1);
    if (Rez == u"OK") {
        // Sized beforehand so that entry i answers statement i. With three texts of which the
        // second is blank, entries 0 and 2 hold packets and entry 1 stays empty.
        PodatkiData = QList<QByteArray>(SQLTekst.size());
        for (qsizetype i = 0; i < SQLTekst.size(); ++i) {
            if (SQLTekst[i].trimmed().isEmpty()) continue;
            try {
                PacketQuery q;
                q.set_connection(conn_.get());
                q.set_sql(SQLTekst[i]);
                q.open();
                PodatkiData[i] = q.take_packet();
            } catch (const db::DbException& e) {
                Rez = QStringLiteral("WebMerko e010 Napaka pri pridobivanju dataset-ov! ") + kCrLf +
                      QStringLiteral("Opis napake: ") + e.message();
                // The first failure ends the run, so Rez describes that statement. Packets already
                // read stay in the list and the later entries are empty.
                break;
            }
        }
    }
    close_connection();
}

// Runs one encoded statement that returns no rows to the caller. Rez keeps the "OK" of the open
// unless the executor fills in an error.
void TDM_Data::Q_TmpWebExecute(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                               const QString& ASql, QString& Rez, const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    const QString sql = dec(ASql);
    Rez = OdpriLocalPovezavo(lokacija, dec(uporabnik), dec(geslo), 1);
    if (Rez == u"OK") {
        // No caller values exist, so the statement runs as written: a CREATE's body keeps
        // its colons.
        QString error;
        // The executor finds the connection by its name and reports failure through `error`, so an
        // empty text afterwards means success.
        execute_sql_ex(sql, false, conn_->name(), false, 0, &error);
        if (!error.isEmpty())
            Rez = QStringLiteral("WebMerko e009 Napaka pri izvajanju SQL ukaza! ") + kCrLf +
                  QStringLiteral("Opis napake: ") + error;
    }
    close_connection();
}

// Differs from Q_TmpWebExecute in one point: the statement is run as received, while user and
// password are still decoded.
void TDM_Data::Q_TmpNoParam(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                            const QString& ASql, QString& Rez, const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = OdpriLocalPovezavo(lokacija, dec(uporabnik), dec(geslo), 1);
    if (Rez == u"OK") {
        QString error;
        execute_sql_ex(ASql, false, conn_->name(), false, 0, &error);
        if (!error.isEmpty())
            Rez = QStringLiteral("WebMerko e009 Napaka pri izvajanju SQL ukaza! ") + kCrLf +
                  QStringLiteral("Opis napake: ") + error;
    }
    close_connection();
}

namespace {

// Applies one packet in a transaction of its own on the connection; the result text.
QString apply_alone(db::Connection& c, const QString& table, const QByteArray& text, QString& error_shrani) {
    // There are three ways out. A refused row gives the database's message, both returned and in
    // error_shrani; an unreadable packet or a failed commit throws; success returns error_shrani
    // untouched. Callers must therefore set it to "OK" beforehand.
    DataPacket p;
    QString error;
    // Read in full before the transaction begins, so a bad packet never starts one.
    if (!read_packet(text, p, error)) throw std::runtime_error(error.toStdString());
    PacketTransaction t(c);
    QString refused;
    if (!apply_packet(p, table, c.name(), refused)) {
        error_shrani = refused;
        // Takes back the changes applied before the refused one: if the third is refused, the
        // first two are undone as well.
        t.rollback();
        return error_shrani;
    }
    QString commit_error;
    if (!t.commit(commit_error)) throw std::runtime_error(commit_error.toStdString());
    return error_shrani;
}

// Wraps the errors that arrive as exceptions, and the folder refusal in ShraniDataSetBLOB. A row
// the database refuses is not wrapped: apply_alone returns its message bare.
QString e016(const QString& message) {
    return QStringLiteral("WebMerko e016 Napaka pri shranjevanju DataSet-a! ") + kCrLf +
           QStringLiteral("Opis napake: ") + message;
}

}  // namespace

// Saves one packet to one table, all of it or nothing. A failed open returns OdpriLocalPovezavo's
// text as it is, without the e016 heading.
void TDM_Data::ShraniDataSet(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                             const QString& imetabele, const QByteArray& PodatkiData, QString& Rez,
                             const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    // On success apply_alone hands this value back as the result, so it must be set anew for each
    // call or an earlier call's error would be reported.
    Error_Shrani = QStringLiteral("OK");
    Rez = OdpriLocalPovezavo(lokacija, dec(uporabnik), dec(geslo), 3);
    if (Rez == u"OK") {
        try {
            Rez = apply_alone(*conn_, imetabele, PodatkiData, Error_Shrani);
        } catch (const std::exception& e) {
            Rez = e016(QString::fromStdString(e.what()));
        }
    }
    close_connection();
}

// Does the same work as ShraniDataSet on a local connection, leaving conn_ alone and setting
// neither dialect nor character set. OdbcDSN is used as the database path.
void TDM_Data::ShraniDataSetBLOB(const QString& OdbcDSN, const QString& uporabnik, const QString& geslo,
                                 const QString& imetabele, const QByteArray& PodatkiData, QString& Rez,
                                 const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Error_Shrani = QStringLiteral("OK");
    // This method does not go through OdpriLocalPovezavo, so it has to make the folder check
    // itself.
    if (!location_inside(OdbcDSN, s_.company_folders)) {
        Rez = e016(QStringLiteral("Baza %1 ni v nobeni od nastavljenih map podjetij.").arg(OdbcDSN));
        return;
    }
    db::Connection c(unique_connection_name(QStringLiteral("WebBlob")));
    c.definition().driver_name = QStringLiteral("FB");
    c.definition().set_param(QStringLiteral("USER_NAME"), dec(uporabnik));
    c.definition().set_param(QStringLiteral("PASSWORD"), dec(geslo));
    c.definition().set_param(QStringLiteral("DATABASE"), OdbcDSN);
    // The open is inside the try block, so a failed login is also reported under e016. As
    // exceptions are turned into text here, the close below is still reached.
    try {
        c.open();
        Rez = apply_alone(c, imetabele, PodatkiData, Error_Shrani);
    } catch (const db::DbException& e) {
        Rez = e016(e.message());
    } catch (const std::exception& e) {
        Rez = e016(QString::fromStdString(e.what()));
    }
    c.close();
}

// Saves up to four tables in one transaction: either all of them are stored or none. Session and
// save errors go to Opis_napake, while a refused location or a failed open raises a ServiceFault.
void TDM_Data::ShraniPodatke(const QString& ASession, const QString& lokacija, const QString& uporabnik,
                             const QString& geslo, const QString& ATabelaMaster, const QString& ATabelaDetail,
                             const QString& ATabelaProsto1, const QString& ATabelaProsto2,
                             const QByteArray& APodatkiMaster, const QByteArray& APodatkiDetail,
                             const QByteArray& APodatkiProsto1, const QByteArray& APodatkiProsto2, bool& Shranjeno,
                             QString& Opis_napake) {
    // Stays false on every path except a successful commit, so the caller can rely on it whatever
    // the text says.
    Shranjeno = false;
    Error_Shrani = QStringLiteral("OK");
    if (!session_ok(ASession)) {
        Opis_napake = kWrongSession;
        return;
    }
    if (!location_inside(lokacija, s_.company_folders))
        throw ServiceFault(QStringLiteral("Baza %1 ni v nobeni od nastavljenih map podjetij.").arg(lokacija));
    db::Connection c(unique_connection_name(QStringLiteral("WebShrani")));
    auto& def = c.definition();
    def.driver_name = QStringLiteral("FB");
    def.set_param(QStringLiteral("DATABASE"), lokacija);
    def.set_param(QStringLiteral("USER_NAME"), dec(uporabnik));
    def.set_param(QStringLiteral("PASSWORD"), dec(geslo));
    def.set_param(QStringLiteral("SQLDialect"), QStringLiteral("1"));
    def.lock_wait = true;
    try {
        c.open();
    } catch (const db::DbException& e) {
        throw ServiceFault(e.message());
    }
    // The same index pairs a table with its packet, and the order is the order of saving: a row of
    // the second table can refer to one the first table has just inserted in this transaction.
    const QString tables[] = {ATabelaMaster, ATabelaDetail, ATabelaProsto1, ATabelaProsto2};
    const QByteArray* packets[] = {&APodatkiMaster, &APodatkiDetail, &APodatkiProsto1, &APodatkiProsto2};
    bool failed = false;
    try {
        PacketTransaction t(c);
        for (int i = 0; i < 4 && !failed; ++i) {
            const QString table = tables[i].trimmed();
            // A blank name means the slot is unused, and its packet is not even read. With four
            // blank names the commit still runs, and Shranjeno becomes true if it succeeds.
            if (table.isEmpty()) continue;
            DataPacket p;
            QString refused;
            // When the packet cannot be read, the second call is skipped, so `refused` holds
            // either the reading error or the database's message, never a mix.
            if (!read_packet(*packets[i], p, refused) || !apply_packet(p, table, c.name(), refused))
                Error_Shrani = refused;
            if (Error_Shrani != u"OK") {
                Opis_napake = QStringLiteral("Shranjevanje tabele ") + table + QStringLiteral(" ni uspešno!") + kCrLf +
                              QStringLiteral("Opis napake: ") + Error_Shrani;
                failed = true;
            }
        }
        // Decided once after the loop, so a failure in the last table also undoes the tables saved
        // before it.
        if (failed) {
            t.rollback();
        } else {
            QString error;
            if (!t.commit(error)) {
                Opis_napake = QStringLiteral("Napaka ") + error;
            } else {
                Shranjeno = true;
            }
        }
    } catch (const std::exception& e) {
        // The transaction object has already been destroyed on leaving the try block, so it ends
        // before its connection is closed.
        Opis_napake = QStringLiteral("Napaka ") + QString::fromStdString(e.what());
    }
    c.close();
}

// Creates a new database file. The folder comes from ALokalnaPot and AStevBaze, the file from
// ALokacija, and both paths must lie inside database_root; an empty setting turns creation off.
void TDM_Data::KreirajBazo(const QString& ALokalnaPot, const QString& AStevBaze, const QString& ALokacija,
                           const QString& Auporabnik, const QString& AGeslo, QString& ARez) {
    // cleanPath drops a trailing slash, so "D:/baze/" with number "12" gives "D:/baze/12".
    const QString folder = QDir::cleanPath(ALokalnaPot) + u'/' + AStevBaze;
    auto fail = [&](const QString& message) {
        ARez = QStringLiteral("Napaka v proceduri KreirajBazo na imeniku ") + folder + kCrLf +
               QStringLiteral("! Opis napake: ") + message;
    };
    // With digits only, the number can add no separator or ".." that would move the folder
    // elsewhere.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (!digits.match(AStevBaze).hasMatch()) return fail(QStringLiteral("Številka baze sme vsebovati le števke."));
    if (s_.database_root.isEmpty() || !path_inside_folder(ALokalnaPot, s_.database_root))
        return fail(QStringLiteral("Imenik ni v nastavljeni mapi za nove baze."));
    const QString file = location_file(ALokacija.trimmed());
    if (!path_inside_folder(file, s_.database_root))
        return fail(QStringLiteral("Baza %1 ni v nastavljeni mapi za nove baze.").arg(ALokacija));
    if (!QDir().mkpath(folder)) return fail(QStringLiteral("Imenika ni mogoče ustvariti."));
    // Both names are tested because ALokacija may name a file other than merko.fdb in this folder.
    // mkpath also succeeds for a folder that already exists, so only the files tell whether a
    // database is there.
    if (QFileInfo::exists(folder + QStringLiteral("/merko.fdb")) || QFileInfo::exists(file)) {
        ARez = QStringLiteral("Baza merko.fdb že obstaja na imeniku ") + ALokalnaPot;
        return;
    }
    db::Connection c(unique_connection_name(QStringLiteral("IBDBase")));
    auto& def = c.definition();
    def.driver_name = QStringLiteral("FB");
    def.set_param(QStringLiteral("DATABASE"), ALokacija.trimmed());
    def.set_param(QStringLiteral("USER_NAME"), dec(Auporabnik));
    def.set_param(QStringLiteral("PASSWORD"), dec(AGeslo));
    def.set_param(QStringLiteral("SQLDialect"), QStringLiteral("1"));
    def.set_param(QStringLiteral("PageSize"), QStringLiteral("4096"));
    def.set_param(QStringLiteral("CharacterSet"), QStringLiteral("WIN1250"));
    // Makes open() create the file, with the page size, dialect and character set given above. If
    // that fails, the folder made earlier remains.
    def.set_param(QStringLiteral("OpenMode"), QStringLiteral("Create"));
    try {
        c.open();
        ARez = QStringLiteral("OK");
    } catch (const db::DbException& e) {
        fail(e.message());
    }
    c.close();
}

// The open is the whole test: no statement is run, and Rez is OdpriLocalPovezavo's own answer.
void TDM_Data::TestirajKonekcijo(const QString& lokacija, const QString& uporabnik, const QString& geslo,
                                 QString& Rez, const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = OdpriLocalPovezavo(lokacija, dec(uporabnik), dec(geslo), 1);
    close_connection();
}

// The version is the module file's time of last change, not a number read from inside it. An unset
// folder or a missing file gives the "Ni podatka!" text.
void TDM_Data::GetDLLVersion(QString& datumverzije) {
    const QFileInfo fi(module_file(QStringLiteral("merko_data.dll")));
    datumverzije = !fi.filePath().isEmpty() && fi.isFile()
                       ? fi.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                       : QStringLiteral("Ni podatka!");
}

// Tells whether a table's contents differ from what the caller last saw, by comparing checksums.
// ALocal brings the old one and takes the new one back, ready for the next call. When ANapaka is
// not "OK", ARez and ALocal are left as they came.
void TDM_Data::SifrantSpremenjen(const QString& ALokacija, const QString& AUporabnik, const QString& AGeslo,
                                 int& ALocal, const QString& AIme_Sifranta, const QString& ASifra,
                                 const QString& ANaziv, bool& ARez, QString& ANapaka) {
    ANapaka = QStringLiteral("OK");
    const QString naziv = ANaziv.trimmed();
    // Table and field names cannot be bound as parameters and go into the SQL text itself, so they
    // must be plain names. ANaziv may be blank; the checksum then covers ASifra alone.
    if (!is_sql_table_name(AIme_Sifranta) || !is_sql_identifier(ASifra) || (!naziv.isEmpty() && !is_sql_identifier(naziv))) {
        ANapaka = QStringLiteral("Neveljavno ime šifranta ali polja: %1, %2, %3").arg(AIme_Sifranta, ASifra, ANaziv);
        return;
    }
    ANapaka = OdpriLocalPovezavo(ALokacija, dec(AUporabnik), dec(AGeslo), 1);
    if (ANapaka != u"OK") return;
    QStringList fields{ASifra};
    if (!naziv.isEmpty()) fields << naziv;
    std::uint32_t crc = 0;
    try {
        db::Query q;
        q.set_connection(conn_.get());
        // For SIFRA and NAZIV of table T this gives "SELECT SIFRA,NAZIV FROM T ORDER BY
        // SIFRA,NAZIV". Without the fixed order, the same rows read in another sequence could give
        // another checksum.
        q.set_sql(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(fields.join(u','), AIme_Sifranta));
        q.open();
        crc = dataset_crc32(q, fields);
        q.close();
    } catch (const db::DbException& e) {
        // The throw skips the close below, so the connection has to be closed here first.
        close_connection();
        throw ServiceFault(e.message());
    }
    close_connection();
    // The caller keeps the checksum as a signed number, so the same 32 bits are compared as int:
    // 0xFFFFFFFF is -1 on both sides.
    const int checksum = static_cast<int>(crc);
    ARez = checksum != ALocal;
    ALocal = checksum;
}

// Reads the database's figures over a local connection and returns them as XML. AXML is written
// only on success; otherwise ARez holds the reason.
void TDM_Data::PridobiIBInfo(const QString& Alokacija, const QString& Auporabnik, const QString& Ageslo,
                             QString& AXML, QString& ARez) {
    ARez = QStringLiteral("OK");
    auto fail = [&](const QString& message) {
        ARez = QStringLiteral("Napaka pri klicu PridobiIBInfo. Tehnični opis: ") + message;
    };
    if (!location_inside(Alokacija, s_.company_folders))
        return fail(QStringLiteral("Baza %1 ni v nobeni od nastavljenih map podjetij.").arg(Alokacija));
    db::Connection c(unique_connection_name(QStringLiteral("IBbaza")));
    auto& def = c.definition();
    def.driver_name = QStringLiteral("FB");
    def.set_param(QStringLiteral("DATABASE"), Alokacija);
    def.set_param(QStringLiteral("USER_NAME"), dec(Auporabnik));
    def.set_param(QStringLiteral("PASSWORD"), dec(Ageslo));
    def.set_param(QStringLiteral("SQLDialect"), QStringLiteral("1"));
    DatabaseInfoItems info;
    try {
        c.open();
        QString error;
        // Failure can come as false with a text or as an exception, and both ways close the
        // connection before they return.
        if (!read_database_info_items(c, info, &error)) {
            c.close();
            return fail(error);
        }
    } catch (const db::DbException& e) {
        c.close();
        return fail(e.message());
    }
    c.close();
    AXML = database_info_xml(info);
}

// Writes each item as a child of data/TVIBInfo. Integers are written even when zero, while empty
// texts and a zero FullODS are left out, so a reader must take a missing element for the empty
// value.
QString database_info_xml(const DatabaseInfoItems& i) {
    pugi::xml_document doc;
    pugi::xml_node data = doc.append_child("data");
    data.append_attribute("PropFormat") = "node";
    pugi::xml_node n = data.append_child("TVIBInfo");
    auto integer = [&](const char* name, int v) { n.append_child(name).text() = v; };
    auto text = [&](const char* name, const QString& v) {
        if (!v.isEmpty()) n.append_child(name).text() = v.toUtf8().constData();
    };
    // Count holds the full number of lines and each element's name holds its index, so blank lines
    // can be left out: "a", "", "c" gives Count 3 with l0 and l2.
    auto list = [&](const char* name, const QStringList& lines) {
        pugi::xml_node l = n.append_child(name);
        l.append_attribute("Count") = static_cast<int>(lines.size());
        for (qsizetype k = 0; k < lines.size(); ++k)
            if (!lines[k].isEmpty())
                l.append_child(("l" + std::to_string(k)).c_str()).text() = lines[k].toUtf8().constData();
    };
    integer("Allocation", i.Allocation);
    integer("BaseLevel", i.BaseLevel);
    text("DBFileName", i.DBFileName);
    text("DBSiteName", i.DBSiteName);
    integer("DBImplementationNo", i.DBImplementationNo);
    integer("DBImplementationClass", i.DBImplementationClass);
    integer("NoReserve", i.NoReserve);
    integer("ODSMinorVersion", i.ODSMinorVersion);
    integer("ODSMajorVersion", i.ODSMajorVersion);
    if (i.FullODS != 0) n.append_child("FullODS").text() = QString::number(i.FullODS).toUtf8().constData();
    integer("PageSize", i.PageSize);
    text("Version", i.Version);
    integer("CurrentMemory", i.CurrentMemory);
    integer("ForcedWrites", i.ForcedWrites);
    integer("MaxMemory", i.MaxMemory);
    integer("NumBuffers", i.NumBuffers);
    integer("SweepInterval", i.SweepInterval);
    list("UserNames", i.UserNames);
    integer("Fetches", i.Fetches);
    integer("Marks", i.Marks);
    integer("Reads", i.Reads);
    integer("Writes", i.Writes);
    list("BackoutCount", i.BackoutCount);
    list("DeleteCount", i.DeleteCount);
    list("ExpungeCount", i.ExpungeCount);
    list("InsertCount", i.InsertCount);
    list("PurgeCount", i.PurgeCount);
    list("ReadIdxCount", i.ReadIdxCount);
    list("ReadSeqCount", i.ReadSeqCount);
    list("UpdateCount", i.UpdateCount);
    integer("DBSQLDialect", i.DBSQLDialect);
    integer("ReadOnly", i.ReadOnly);
    std::ostringstream out;
    // pugixml saves as UTF-8 by default, which is what fromStdString expects.
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration);
    return QString::fromStdString(out.str());
}

// AKaj 1 writes the file from the packet in ADatoteka; any other value reads it into ADatoteka. A
// wrong session or an unacceptable name returns without an error, leaving ADatoteka as it came.
void TDM_Data::PreberiShraniDatoteko(const QString& AImeDatoteke, QByteArray& ADatoteka, int AKaj,
                                     const QString& ASession) {
    if (!session_ok(ASession)) return;
    const QString& name = AImeDatoteke;
    // Only a bare file name is accepted: separators, a drive colon, ".." or a null character could
    // make the path mean something other than a file directly in the module folder.
    if (s_.module_folder.isEmpty() || name.isEmpty() || name.contains(u'/') || name.contains(u'\\') ||
        name.contains(u':') || name.contains(QStringLiteral("..")) || name.contains(QChar(0)))
        return;
    const QString path = module_file(name);
    if (!path_inside_folder(path, s_.module_folder)) return;  // a link that leads out
    if (AKaj == 1) {
        DataPacket p;
        QString error;
        if (!read_packet(ADatoteka, p, error)) throw ServiceFault(error);
        // -1 stands for not found. The field is matched in any letter case, and of several matches
        // the last one counts.
        int col = -1;
        for (int i = 0; i < static_cast<int>(p.fields.size()); ++i)
            if (p.fields[static_cast<std::size_t>(i)].name.compare(u"DATOTEKA", Qt::CaseInsensitive) == 0) col = i;
        // The same message also covers a packet that has the field but no row; without this test
        // front() would be called on an empty list. Rows after the first are ignored.
        if (col < 0 || p.rows.empty()) throw ServiceFault(QStringLiteral("V paketu ni polja DATOTEKA."));
        const QByteArray bytes = p.rows.front()[static_cast<std::size_t>(col)].toByteArray();
        SyncedSaveFile f(path);
        // Without the fallback, open fails where no temporary file can be made beside the target,
        // instead of overwriting the existing file in place.
        f.setDirectWriteFallback(false);
        if (!f.open(QIODevice::WriteOnly))
            throw ServiceFault(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(path, f.errorString()));
        // A write the disk cut short is told by the commit, which then keeps the earlier file.
        f.write(bytes);
        if (QString reason; !commit_synced(f, &reason))
            throw ServiceFault(QStringLiteral("Datoteke %1 ni mogoče zapisati: %2").arg(path, reason));
    } else {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw ServiceFault(QStringLiteral("Datoteke %1 ni mogoče prebrati: %2").arg(path, f.errorString()));
        // The answer has the same shape that the writing branch accepts, one row with a DATOTEKA
        // field, so a file read here can be sent back unchanged.
        ADatoteka = blob_packet(QStringLiteral("DATOTEKA"), {f.readAll()});
    }
}

// Returns both logs, after deleting those whose code was given. A refused delete is noted in the
// guard log and ends the call with Data untouched; without a code nothing is deleted.
void TDM_Data::GetErrorLog(QByteArray& Data, const QString& BrisiCode, const QDateTime& BrisiTime) {
    const QString module_log = module_file(QStringLiteral("Guard.log"));
    if (!BrisiCode.isEmpty()) {
        const QDateTime now = clock().local_now();
        // The difference counts in both directions: a time 2 seconds before or after the server's
        // is accepted, 3 seconds is late.
        const bool late = std::abs(now.secsTo(BrisiTime)) > 2;
        // The word that yields the code chooses which log is deleted. An empty word in the
        // settings switches off deleting that log.
        const bool module_code =
            !s_.delete_word_module.isEmpty() && BrisiCode == delete_code(s_.delete_word_module, BrisiTime, s_);
        const bool guard_code =
            !s_.delete_word_guard.isEmpty() && BrisiCode == delete_code(s_.delete_word_guard, BrisiTime, s_);
        if (late || (!module_code && !guard_code)) {
            write_guard_log(late ? QStringLiteral("DeleteLog Timeout!") : QStringLiteral("DeleteLog wrong code!"));
            return;
        }
        if (module_code && !module_log.isEmpty()) QFile::remove(module_log);
        if (guard_code && !guard_log_path().isEmpty()) QFile::remove(guard_log_path());
    }
    // There are always two rows, the module log first and the guard log second, and only their
    // position tells them apart. A log just deleted comes back as an empty row.
    Data = blob_packet(QStringLiteral("DAT"),
                       {module_log.isEmpty() ? QByteArray() : read_whole(module_log), read_whole(guard_log_path())});
}

void TDM_Data::RestartIIS(const QString&, const QDateTime&, QString&) {}
void TDM_Data::UpdateDlls(const QString&, const QDateTime&, QString&) {}
// Gives the server's local time, the kind of value GetErrorLog expects beside a delete code.
void TDM_Data::GetCodeTime(QDateTime& CodeTime) { CodeTime = QDateTime::currentDateTime(); }
void TDM_Data::GetRealDllVersion(double& Version) { Version = 2.0; }

}  // namespace zeter::webservices
