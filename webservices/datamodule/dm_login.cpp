/*
 * Answers the login side's requests: SQL reads and writes against a web database and against
 * company databases, log rows, and values from two ini files. The constructor opens the web
 * database and records the outcome in conn_status_; operations on that database copy this status
 * into Rez and stop unless it is "OK". Company databases are opened per call through the same
 * opening routine, with the credentials of webmerko.ini. Results and failures travel as text in
 * the out parameters, and data parameters are filled only when the work before them succeeded.
 */
#include "webservices/datamodule/dm_login.h"

#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/files/folder_access.h"
#include "core/paths/merko_ini.h"
#include "core/sql/executor.h"
#include "webservices/datamodule/data_packet.h"
#include "webservices/datamodule/dm_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>

namespace zeter::webservices {

TVWSNastavitve VWSNastavitve;
TConnParams ConnParams;

namespace {

// Doubles as a marker: OdpriLocalPovezavo compares the value it read with this text to tell a
// missing file from a database name.
const QString kIniMissing = QStringLiteral("Ni INI datoteke!");

// Gives each connection its own name, since SQL helpers are handed a name rather than the object.
// One counter serves both bases, so the first two names could be ConnWebMerko_1 and ConnFirme_2;
// being atomic, it gives no number twice when modules are made on several threads.
QString next_name(const QString& base) {
    static std::atomic<unsigned> counter{0};
    return base + u'_' + QString::number(++counter);
}

}  // namespace

// A failed opening does not escape as an exception: the module still exists, and its status tells
// each later call why there is no database.
TDMLogin::TDMLogin(ServiceSettings settings) : s_(std::move(settings)) {
    try {
        conn_status_ = OdpriLocalPovezavo({});
    } catch (const std::exception& e) {
        conn_status_ = QStringLiteral("Napaka merko_login.dll, SoapDataModuleCreate ") + QString::fromStdString(e.what());
    }
}

TDMLogin::~TDMLogin() {
    if (web_) web_->close();
    if (firme_) firme_->close();
}

// An unset session id in the settings refuses everyone; without the first test an empty session
// would equal the empty setting.
bool TDMLogin::session_ok(const QString& session) const {
    return !s_.login_session_id.isEmpty() && session == s_.login_session_id;
}

QString TDMLogin::ini_path() const {
    return s_.module_folder.isEmpty() ? QString() : QDir(s_.module_folder).filePath(QStringLiteral("webmerko.ini"));
}

// Value and failure share the one returned string: a missing file gives kIniMissing, an unreadable
// one a text starting "WebMerko e003", and an absent key an empty string. OdpriLocalPovezavo
// recognises the first two by their wording, so change them together.
QString TDMLogin::PreberiIniVrednost(const QString& key) const {
    const QString path = ini_path();
    if (path.isEmpty() || !QFileInfo(path).isFile()) return kIniMissing;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("WebMerko e003 Napaka pri odpiranju INI datoteke: ") + kCrLf +
               QStringLiteral("Opis napake: ") + f.errorString();
    // A file of plain "key=value" lines: read as the body of one section.
    const QString text = QStringLiteral("[webmerko]\n") + decode_ini_bytes(f.readAll());
    return ini_value(text, QStringLiteral("webmerko"), key).value_or(QString());
}

// An empty location selects the web database and fills web_; any other is taken as a company
// database and fills firme_. The checks come before the old connection is touched, so a refused
// location leaves the previous one as it was. Returns "OK" or a text carrying the prefix of the
// branch taken.
QString TDMLogin::OdpriLocalPovezavo(const QString& lokacija) {
    const bool web = lokacija.isEmpty();
    const QString prefix = web ? QStringLiteral("Error merko_login.dll. OdpriLocalPovezavo: ")
                               : QStringLiteral("Error merko_login.dll. OdpriLocalPovezavo firme: ");
    // The file holds the module's database password: used only when no one else can read it.
    const QString path = ini_path();
    if (!path.isEmpty() && QFileInfo(path).isFile()) {
        const QFileDevice::Permissions p = QFile::permissions(path);
        // Any read or write bit for group or others refuses the file: mode 0600 passes, 0640 does
        // not. This stands before the credentials are read.
        if (p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther))
            return prefix + QStringLiteral("datoteko webmerko.ini lahko berejo tudi drugi uporabniki; "
                                           "geslo iz nje ni uporabljeno.");
    }
    const QString database = web ? PreberiIniVrednost(QStringLiteral("webmerko")) : lokacija;
    const QString user = PreberiIniVrednost(QStringLiteral("UserName"));
    const QString password = PreberiIniVrednost(QStringLiteral("Password"));
    if (database == kIniMissing) return prefix + kIniMissing;
    if (database.startsWith(QStringLiteral("WebMerko e003"))) return prefix + database;
    if (!web && !location_inside(lokacija, s_.company_folders))
        return prefix + QStringLiteral("Baza %1 ni v nobeni od nastavljenih map podjetij.").arg(lokacija);
    // A reference to the member itself, so the assignment and the reset below act on web_ or
    // firme_ directly.
    auto& conn = web ? web_ : firme_;
    if (conn) conn->close();
    conn = std::make_unique<db::Connection>(next_name(web ? QStringLiteral("ConnWebMerko") : QStringLiteral("ConnFirme")));
    auto& def = conn->definition();
    def.driver_name = QStringLiteral("FB");
    def.set_param(QStringLiteral("USER_NAME"), user);
    def.set_param(QStringLiteral("PASSWORD"), password);
    def.set_param(QStringLiteral("DATABASE"), database);
    def.set_param(QStringLiteral("SQLDialect"), QStringLiteral("3"));
    def.set_param(QStringLiteral("CharacterSet"), QStringLiteral("WIN1250"));
    try {
        conn->open();
    } catch (const db::DbException& e) {
        // The parameters go into the error text without the password line. They must be gathered
        // before conn.reset(), because def refers into the connection being destroyed; after the
        // reset the member is null, so no half-open connection stays behind.
        QStringList lines;
        for (const QString& line : def.params)
            if (!line.startsWith(QStringLiteral("PASSWORD="), Qt::CaseInsensitive)) lines << line;
        conn.reset();
        return prefix + e.message() + QStringLiteral(", vrsta napake: DbException\r") + lines.join(QStringLiteral("\r\n"));
    }
    return QStringLiteral("OK");
}

void TDMLogin::PrenesiDataSet(const QString& SQLTekst, QByteArray& PodatkiData, QString& Rez,
                              const QString& ASession) {
    // Text scrambled under another key will hardly decode to one of the expected SQL words, so it
    // ends as kBadlyEncoded before the session is looked at.
    const QString sql = decode_service_text(SQLTekst, s_.text_key);
    if (!passes_encoding_check(sql)) {
        Rez = kBadlyEncoded;
        return;
    }
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    // "OK" here also means web_ is set and open, which is what makes the dereferences below valid.
    Rez = conn_status_;
    if (Rez != u"OK") return;
    try {
        PacketQuery q;
        q.set_connection(web_.get());
        q.set_sql(sql);
        q.open();
        PodatkiData = q.take_packet();
    } catch (const db::DbException& e) {
        Rez = QStringLiteral("WebMerko e015 Napaka pri prenosu DataSet-a! ") + kCrLf + QStringLiteral("Opis napake: ") +
              e.message() + u' ' + sql;
    }
}

// Does not depend on conn_status_: a company database can be read even when the web one failed to
// open. The user and password arguments are ignored.
void TDMLogin::PrenesiDataSetFirme(const QString& Lokacija, const QString& SQLTekst, QByteArray& PodatkiData,
                                   QString& Rez, const QString&, const QString&, const QString& ASession) {
    const QString sql = decode_service_text(SQLTekst, s_.text_key);
    if (!passes_encoding_check(sql)) {
        Rez = kBadlyEncoded;
        return;
    }
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = OdpriLocalPovezavo(Lokacija);
    if (Rez != u"OK") return;
    try {
        PacketQuery q;
        q.set_connection(firme_.get());
        q.set_sql(sql);
        q.open();
        PodatkiData = q.take_packet();
    } catch (const db::DbException& e) {
        Rez = QStringLiteral("WebMerko e018 Napaka pri nalaganju dataset-a firm!") + kCrLf +
              QStringLiteral("Opis napake: ") + e.message();
    }
    // Reached after a good read and after a database error alike, so the company database is not
    // held open between calls. The object stays in firme_ until the next call replaces it.
    firme_->close();
}

void TDMLogin::WriteToLog(int ID, int zolt_sifra, const QString&, const QString& zolt_davcna, const QString& IP,
                          const QString& Uporabnisko_Ime, const QDateTime& Datum, QString& Rez) {
    Rez = conn_status_;
    if (Rez != u"OK") return;
    // The password given is never stored.
    const QString sql = QStringLiteral("INSERT INTO Log VALUES (:P0, :P1, :P2, :P3, :P4, :P5, :P6)");
    const SqlParams params{{QStringLiteral("P0"), ID},
                           {QStringLiteral("P1"), zolt_sifra},
                           {QStringLiteral("P2"), QString()},
                           {QStringLiteral("P3"), zolt_davcna},
                           {QStringLiteral("P4"), Datum.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))},
                           {QStringLiteral("P5"), Uporabnisko_Ime},
                           {QStringLiteral("P6"), IP}};
    SqlResult r;
    if (!execute_sql_params(sql, params, web_->name(), false, 0, &r))
        Rez = QStringLiteral("WebMerko e017 Napaka pri vstravljanju v LOG! ") + kCrLf + QStringLiteral("Opis napake: ") +
              r.error + QStringLiteral("\rSQL: ") + sql;
}

void TDMLogin::IzvediLoginSQL(const QString& sqltekst, QString& Rez, const QString& ASession) {
    const QString sql = decode_service_text(sqltekst, s_.text_key);
    if (!passes_encoding_check(sql)) {
        Rez = kBadlyEncoded;
        return;
    }
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = conn_status_;
    if (Rez != u"OK") return;
    QString error;
    // Success is judged by the error text alone; the "OK" from conn_status_ stands when it stays
    // empty.
    execute_sql_ex(sql, false, web_->name(), false, 0, &error);
    if (!error.isEmpty())
        Rez = QStringLiteral("WebMerko e019 Napaka pri izvajanju login exec sql-a!") + kCrLf +
              QStringLiteral("Opis napake: ") + error + QStringLiteral("\rSQL: ") + sql;
}

// Reads the ini file only, so it answers even when the web database could not be opened.
void TDMLogin::PridobiDefaultUporabnikGeslo(QString& Uporabnik, QString& Geslo, QString& Rez,
                                            const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = QStringLiteral("OK");
    Uporabnik = PreberiIniVrednost(QStringLiteral("UserName"));
    Geslo = PreberiIniVrednost(QStringLiteral("Password"));
}

void TDMLogin::ShraniDataSet(const QString& imetabele, const QByteArray& PodatkiData, QString& Rez,
                             const QString& ASession) {
    if (!session_ok(ASession)) {
        Rez = kWrongSession;
        return;
    }
    Rez = conn_status_;
    if (Rez != u"OK") return;
    auto e016 = [](const QString& m) {
        return QStringLiteral("WebMerko e016 Napaka pri shranjevanju DataSet-a! ") + kCrLf +
               QStringLiteral("Opis napake: ") + m;
    };
    DataPacket p;
    QString error;
    // The packet is parsed before a transaction starts, so a malformed one never reaches the
    // database.
    if (!read_packet(PodatkiData, p, error)) {
        Rez = e016(error);
        return;
    }
    try {
        PacketTransaction t(*web_);
        QString refused;
        // One refused row undoes the whole packet: either all its rows are committed or none.
        if (!apply_packet(p, imetabele, web_->name(), refused)) {
            t.rollback();
            Rez = refused;  // refused rows are reported, as the data module does
            return;
        }
        if (!t.commit(error)) Rez = e016(error);
    } catch (const db::DbException& e) {
        Rez = e016(e.message());
    }
}

void TDMLogin::PreberiMapDir(const QString& MerkoDir, QString& MapDir, QString& Rez) {
    Rez = QStringLiteral("OK");
    // Plain joining, so MerkoDir must end with a separator: "/a/b/" gives "/a/b/merko.ini", while
    // "/a/b" gives "/a/bmerko.ini".
    const QString file = MerkoDir + QStringLiteral("merko.ini");
    // One matching company folder is enough, and with none configured every path is refused. A
    // path outside the folders gets the same answer as a missing file.
    bool inside = false;
    for (const QString& folder : s_.company_folders) inside = inside || path_inside_folder(file, folder);
    if (!inside || !QFileInfo(file).isFile()) {
        Rez = QStringLiteral("Datoteka ") + MerkoDir + QStringLiteral("merko.ini ne obstaja!");
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        Rez = QStringLiteral("WebMerko e029 Napaka v pridobivanju MapDir poti!") + kCrLf +
              QStringLiteral("Opis napake: ") + f.errorString();
        return;
    }
    // A missing "Map" key leaves MapDir empty while Rez stays "OK".
    MapDir = ini_value(decode_ini_bytes(f.readAll()), QStringLiteral("Params"), QStringLiteral("Map")).value_or(QString());
}

// The version is the modification time of merko_login.dll in the module folder; with no folder set
// or no such file the answer is "Ni podatka!".
void TDMLogin::GetDLLVersion(QString& datumverzije) {
    const QFileInfo fi(s_.module_folder.isEmpty() ? QString()
                                                  : QDir(s_.module_folder).filePath(QStringLiteral("merko_login.dll")));
    datumverzije = !fi.filePath().isEmpty() && fi.isFile()
                       ? fi.lastModified().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))
                       : QStringLiteral("Ni podatka!");
}

void TDMLogin::GetRealDllVersion(double& Version) { Version = 2.0; }

}  // namespace zeter::webservices
