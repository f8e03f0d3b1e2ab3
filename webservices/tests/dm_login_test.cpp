/*
 * Exercises the login module against a temporary web database, then the registry that maps
 * interfaces to SOAP actions. The fixture creates the tables and settings, and tests that need a
 * connection write webmerko.ini before constructing TDMLogin, whose status depends on that file.
 * Operations report through a rez out-parameter, either "OK" or an error text, which most checks
 * compare. Queries must be encoded with the key, and calls must carry the session id, that the
 * settings hold.
 */
#include "webservices/datamodule/data_packet.h"
#include "webservices/datamodule/dm_data.h"
#include "webservices/datamodule/dm_login.h"
#include "webservices/soap/invocation_registry.h"

#include "core/db/connection.h"
#include "core/db/query.h"
#include "testsupport/temp_database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zeter::webservices {
namespace {

const QString kLoginSession = QStringLiteral("{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
constexpr std::uint16_t kLoginKey = 999;

class LoginModule : public ::testing::Test {
protected:
    void SetUp() override {
        web_.exec("CREATE TABLE LOG (ID INTEGER, SIFRA INTEGER, GESLO VARCHAR(40), DAVCNA VARCHAR(20), "
                  "DATUM VARCHAR(30), UPORABNIK VARCHAR(40), IP VARCHAR(40))");
        web_.exec("CREATE TABLE UPORABNIK (ID_UPORABNIK INTEGER NOT NULL PRIMARY KEY, IME VARCHAR(40))");
        web_.exec("INSERT INTO UPORABNIK VALUES (1, 'ana')");
        // Closed so that the fixture holds no connection while the module opens the same database.
        web_.connection().close();
        settings_.login_session_id = kLoginSession;
        settings_.text_key = kLoginKey;
        settings_.module_folder = module_.path();
        // The only company folder listed; PrenesiDataSetFirme is tried below with a database
        // inside it and one outside.
        settings_.company_folders = {web_.folder()};
    }
    // WriteOnly truncates, so a second call replaces the whole file. A failed ASSERT returns from
    // this helper only, and the calling test carries on.
    void write_ini(const QByteArray& text, QFileDevice::Permissions perms = QFileDevice::ReadOwner |
                                                                               QFileDevice::WriteOwner) {
        QFile f(module_.path() + "/webmerko.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        ASSERT_TRUE(f.setPermissions(perms));
    }
    QByteArray good_ini() const {
        return "webmerko=" + web_.path().toUtf8() + "\r\nUserName=SYSDBA\r\nPassword=skrivno\r\n";
    }
    qint64 count(const QString& sql) {
        web_.connection().open();
        const qint64 n = web_.query(sql)->field(0).as_integer();
        web_.connection().close();
        return n;
    }
    QString enc(const QString& s) const { return encode_service_text(s, kLoginKey); }

    test::TempDatabase web_{3};
    // QTemporaryDir fills in the XXXXXX and removes the folder with the fixture, so each test
    // starts without webmerko.ini.
    QTemporaryDir module_{test::private_temp_root() + "/login-XXXXXX"};
    ServiceSettings settings_;
};

TEST_F(LoginModule, IniFileRules) {
    {
        TDMLogin m(settings_);
        EXPECT_EQ(m.PreberiIniVrednost("webmerko"), "Ni INI datoteke!");
        EXPECT_EQ(m.ConnStatus(), "Error merko_login.dll. OdpriLocalPovezavo: Ni INI datoteke!");
    }
    // Keys match regardless of case and the first occurrence wins, even an empty one: "webmerko"
    // finds WEBMERKO=prva before druga, and the empty UserName hides drugi. A missing key also
    // reads as empty, so the two cases look alike to the caller.
    write_ini("UserName=\r\nusername=drugi\r\nWEBMERKO=prva\r\nwebmerko=druga\r\n");
    TDMLogin m(settings_);
    EXPECT_EQ(m.PreberiIniVrednost("UserName"), "");
    EXPECT_EQ(m.PreberiIniVrednost("webmerko"), "prva");
    EXPECT_EQ(m.PreberiIniVrednost("Manjka"), "");

    // The content is valid here; read permission for other users is what makes the module refuse
    // it. WriteToLog then hands back the same status text.
    write_ini(good_ini(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    TDMLogin open_to_all(settings_);
    EXPECT_TRUE(open_to_all.ConnStatus().contains("drugi uporabniki")) << open_to_all.ConnStatus().toStdString();
    QString rez;
    open_to_all.WriteToLog(1, 2, "geslo", "123", "1.2.3.4", "ana", QDateTime::currentDateTime(), rez);
    EXPECT_EQ(rez, open_to_all.ConnStatus());
}

TEST_F(LoginModule, ConnectionErrorLeavesThePasswordOut) {
    // The folder exists but the database file does not, so the failure comes from connecting and
    // not from the INI checks.
    write_ini("webmerko=" + web_.folder().toUtf8() + "/nikjer.fdb\r\nUserName=SYSDBA\r\nPassword=skrivno\r\n");
    TDMLogin m(settings_);
    const QString s = m.ConnStatus();
    EXPECT_TRUE(s.startsWith("Error merko_login.dll. OdpriLocalPovezavo: ")) << s.toStdString();
    EXPECT_TRUE(s.contains("USER_NAME=SYSDBA"));
    EXPECT_FALSE(s.contains("skrivno"));
    QByteArray packet;
    QString rez;
    m.PrenesiDataSet(enc("SELECT * FROM UPORABNIK"), packet, rez, kLoginSession);
    EXPECT_EQ(rez, s);
}

TEST_F(LoginModule, OperationsOnTheWebDatabase) {
    write_ini(good_ini());
    TDMLogin m(settings_);
    ASSERT_EQ(m.ConnStatus(), "OK");
    QString rez;
    // The quotes in the password and user arguments must arrive as data: LOG still exists
    // afterwards with exactly one row, and o'brien reads back unchanged. GESLO comes back empty
    // although a password was passed.
    m.WriteToLog(5, 7, "geslo'); DROP TABLE LOG; --", "SI123", "10.0.0.1", "o'brien",
                 QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5)), rez);
    ASSERT_EQ(rez, "OK");
    QByteArray packet;
    m.PrenesiDataSet(enc("SELECT ID, SIFRA, GESLO, DAVCNA, DATUM, UPORABNIK, IP FROM LOG"), packet, rez, kLoginSession);
    ASSERT_EQ(rez, "OK");
    DataPacket p;
    QString error;
    ASSERT_TRUE(read_packet(packet, p, error));
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(p.rows[0][2].toString(), "");
    // DATUM is a text column, so this pins the module's own format: day.month.year with leading
    // zeros, then 24-hour time.
    EXPECT_EQ(p.rows[0][4].toString(), "05.03.2024 13:04:05");
    EXPECT_EQ(p.rows[0][5].toString(), "o'brien");

    // Encoded with the right key, yet a statement that is not a query still gets the kBadlyEncoded
    // answer.
    m.PrenesiDataSet(enc("EXECUTE PROCEDURE X"), packet, rez, kLoginSession);
    EXPECT_EQ(rez, kBadlyEncoded);
    m.PrenesiDataSet(enc("SELECT * FROM LOG"), packet, rez, "{napak}");
    EXPECT_EQ(rez, kWrongSession);
    // Changes only IME, so key 1 stays taken for the duplicate insert further down.
    m.IzvediLoginSQL(enc("UPDATE UPORABNIK SET IME = 'bor'"), rez, kLoginSession);
    EXPECT_EQ(rez, "OK");
    m.IzvediLoginSQL(enc("UPDATE NIKJER SET X = 1"), rez, kLoginSession);
    EXPECT_TRUE(rez.startsWith("WebMerko e019 Napaka pri izvajanju login exec sql-a!\r\nOpis napake: "));

    QString user, password;
    // These are the credentials from webmerko.ini, not a row of the UPORABNIK table.
    m.PridobiDefaultUporabnikGeslo(user, password, rez, kLoginSession);
    EXPECT_EQ(user, "SYSDBA");
    EXPECT_EQ(password, "skrivno");

    // A refused row is reported, and nothing of the packet stays.
    DataPacket change;
    for (const char* n : {"ID_UPORABNIK", "IME"}) {
        db::FieldDef f;
        f.name = n;
        // Wrapped in QByteArray to compare the text; n == "IME" would compare pointers.
        f.type = QByteArray(n) == "IME" ? db::FieldType::VarChar : db::FieldType::Integer;
        change.fields.push_back(f);
    }
    change.changes.push_back({RowChange::Action::Insert, {}, {{"ID_UPORABNIK", 2}, {"IME", "cene"}}});
    // Key 1 already belongs to the row from SetUp, while the insert before it is acceptable by
    // itself.
    change.changes.push_back({RowChange::Action::Insert, {}, {{"ID_UPORABNIK", 1}, {"IME", "dvojnik"}}});
    m.ShraniDataSet("UPORABNIK", write_packet(change), rez, kLoginSession);
    EXPECT_NE(rez, "OK");
    EXPECT_FALSE(rez.isEmpty());
    // Sending key 2 alone proves the rollback: had the first attempt left that row behind, the
    // primary key would refuse it now.
    change.changes.pop_back();
    m.ShraniDataSet("UPORABNIK", write_packet(change), rez, kLoginSession);
    EXPECT_EQ(rez, "OK");
    m.ShraniDataSet("UPORABNIK X", write_packet(change), rez, kLoginSession);
    EXPECT_TRUE(rez.startsWith("Neveljavno ime tabele"));

    m.PrenesiDataSetFirme(web_.path(), enc("SELECT COUNT(*) FROM UPORABNIK"), packet, rez, "x", "y", kLoginSession);
    ASSERT_EQ(rez, "OK");
    ASSERT_TRUE(read_packet(packet, p, error));
    // Two rows: the one from SetUp and key 2 from the successful save.
    EXPECT_EQ(p.rows[0][0].toLongLong(), 2);
    m.PrenesiDataSetFirme("/tmp/drugje.fdb", enc("SELECT 1 FROM RDB$DATABASE"), packet, rez, "x", "y", kLoginSession);
    EXPECT_TRUE(rez.startsWith("Error merko_login.dll. OdpriLocalPovezavo firme: "));
}

TEST_F(LoginModule, PreberiMapDir) {
    // No webmerko.ini is written in this test, so PreberiMapDir has to work without a database
    // connection.
    TDMLogin m(settings_);
    const QString dir = web_.folder() + "/";
    QString map = "poslano", rez;
    // The folder is passed with its trailing slash because the file name is appended directly. On
    // failure map keeps the caller's value.
    m.PreberiMapDir(dir, map, rez);
    EXPECT_EQ(rez, "Datoteka " + dir + "merko.ini ne obstaja!");
    EXPECT_EQ(map, "poslano");
    QFile f(dir + "merko.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Params]\r\nMap=/data/0001\r\n");
    f.close();
    m.PreberiMapDir(dir, map, rez);
    EXPECT_EQ(rez, "OK");
    EXPECT_EQ(map, "/data/0001");
    // Not among the company folders; the answer reads the same as for a missing file.
    m.PreberiMapDir("/etc/", map, rez);
    EXPECT_EQ(rez, "Datoteka /etc/merko.ini ne obstaja!");
}

TEST(InvocationRegistry, ModulesInterfacesAndActions) {
    InvocationRegistry r;
    ASSERT_TRUE(register_service_modules(r));
    EXPECT_FALSE(register_service_modules(r));
    EXPECT_EQ(r.interface_names(), QStringList({"IDM_Data", "IDMLogin"}));
    // Only the count and the two end operations are pinned: adding one means updating the number,
    // while a reordering in between goes unnoticed.
    struct Case {
        QString name, ns;
        std::size_t operations;
        QString first, last;
    };
    const Case cases[] = {
        {"IDM_Data", "urn:pas_DM_Data-IDM_Data", 18, "PrenesiDataSet", "GetRealDllVersion"},
        {"IDMLogin", "urn:pas_DMLogin-IDMLogin", 9, "PrenesiDataSet", "GetRealDllVersion"},
    };
    for (const Case& c : cases) {
        const InterfaceDescriptor* d = r.find_interface(c.name);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(interface_namespace(*d), c.ns);
        ASSERT_EQ(d->operations.size(), c.operations);
        EXPECT_EQ(d->operations.front().name, c.first);
        EXPECT_EQ(d->operations.back().name, c.last);
        QString action, error;
        ASSERT_TRUE(r.soap_action(c.name, c.first, action, error));
        // Without a template of its own, an interface gets namespace, "#" and operation, such as
        // urn:pas_DMLogin-IDMLogin#PrenesiDataSet.
        EXPECT_EQ(action, c.ns + "#" + c.first);
    }
    EXPECT_TRUE(r.has_class("TDM_Data"));
    EXPECT_TRUE(r.has_class("TDMLogin"));
    QString action, error;
    EXPECT_FALSE(r.soap_action("INiVmesnika", "X", action, error));
    EXPECT_EQ(error, "Vmesnik INiVmesnika ni registriran.");
    EXPECT_FALSE(r.soap_action("IDM_Data", "Nikakor", action, error));
    EXPECT_EQ(error, "Vmesnik IDM_Data nima operacije Nikakor.");

    InterfaceDescriptor custom;
    custom.name = "IX";
    custom.module = "m";
    // The placeholder is replaced by the operation name, so this template takes precedence over
    // the namespace form and the action ends in /Pozdrav.
    custom.soap_action = "http://x/%operationName%";
    custom.operations.push_back(OperationDescriptor{.name = "Pozdrav"});
    ASSERT_TRUE(r.register_interface(custom));
    EXPECT_FALSE(r.register_interface(custom));
    ASSERT_TRUE(r.soap_action("IX", "Pozdrav", action, error));
    EXPECT_EQ(action, "http://x/Pozdrav");
}

}  // namespace
}  // namespace zeter::webservices
