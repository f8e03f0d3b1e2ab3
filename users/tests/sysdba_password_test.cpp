// The SYSDBA password change against a private loopback Firebird server: the old password
// proves the login, the new one works afterwards and the old fails; failures leave the
// program's default login as it was; no password reaches a message, the server's command
// line or its log. The dialog's checks and its initial protocol.
#include "core/db/db_error.h"
#include "core/db/services.h"
#include "core/state/company_state.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/firebird_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "users/shared/sysdba_password.h"
#include "users/tests/users_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Any DbException counts as a refused login, so an unreachable server answers false just as a
// wrong password does. The answer says something about the password only while the loopback server
// runs.
bool logs_in(const QString& server, const QString& password) {
    try {
        db::ServiceManager s(db::ServiceLogin{server, "SYSDBA", password});
        s.attach();
        return true;
    } catch (const db::DbException&) {
        return false;
    }
}

// The kernel separates the arguments in this entry with NUL bytes, so the result stays a
// QByteArray, whose contains() searches past them.
QByteArray cmdline(pid_t pid) {
    QFile f(QString("/proc/%1/cmdline").arg(pid));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SysdbaPassword, ChangeOnALoopbackServer) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    reset_company_state();
    test::LoopbackFirebirdServer server;
    server.start();
    const QString address = "127.0.0.1/" + QString::number(server.port());
    const QString old_password = QString::fromStdString(server.sysdba_password());
    // A value that is neither the server's password nor one of the changes below, so a write to
    // the default login by a failed change would show.
    database_login(TUporabnik::Sysdba) = {"SYSDBA", "program-default"};

    SysdbaChange change{address, 1, "napacno-staro", "Novo-Geslo1"};
    EXPECT_FALSE(apply_sysdba_password_change(change));
    EXPECT_EQ(ui->last_message().text.trimmed(),
              QString::fromUtf8("Spreminjanje gesla SYSDBA uporabnika NI BILO USPEŠNO!\r\nNapaka pri logiranju z "
                                "uporabnikom SYSDBA.\r\nVerjetno je geslo za SYSDBA napačno ali spremenjeno."));
    EXPECT_EQ(database_login(TUporabnik::Sysdba).password, "program-default");
    // The refused change left the server alone as well: its old password still logs in.
    EXPECT_TRUE(logs_in(address, old_password));

    // An unreachable server and the protocols that do not exist here.
    for (const SysdbaChange& c : {SysdbaChange{"127.0.0.1/1", 1, old_password, "x"},
                                  SysdbaChange{address, 2, old_password, "x"},
                                  SysdbaChange{address, 3, old_password, "x"}}) {
        // Each case spoils one thing only, the port or the protocol number, and gives the right
        // old password, so the refusal cannot come from the password. Only the opening words
        // common to the failures are compared.
        EXPECT_FALSE(apply_sysdba_password_change(c));
        EXPECT_TRUE(ui->last_message().text.contains(QString::fromUtf8("Spreminjanje gesla SYSDBA uporabnika NI"))) << ui->last_message().text.toStdString();
        EXPECT_EQ(database_login(TUporabnik::Sysdba).password, "program-default");
    }

    // The same change as at the start with only the old password corrected. The rest of the test
    // depends on its success, hence the ASSERT.
    change.old_password = old_password;
    ASSERT_TRUE(apply_sysdba_password_change(change));
    EXPECT_EQ(ui->last_message().text.trimmed(), QString::fromUtf8("Spreminjanje gesla SYSDBA uporabnika je uspešno končano!"));
    // Success also moves the program's default login to the new password, in the case it was
    // typed.
    EXPECT_EQ(database_login(TUporabnik::Sysdba).password, "Novo-Geslo1");
    EXPECT_TRUE(logs_in(address, "Novo-Geslo1"));
    EXPECT_FALSE(logs_in(address, old_password));

    // The recorder still holds the messages of the failed attempts, so these are searched along
    // with the success message.
    for (const test::RecordedMessage& m : ui->messages()) {
        EXPECT_FALSE(m.text.contains("Novo-Geslo1"));
        EXPECT_FALSE(m.text.contains(old_password));
    }
    // Both processes are looked at: the server and the test itself, in which the change ran.
    EXPECT_FALSE(cmdline(server.pid()).contains("Novo-Geslo1"));
    EXPECT_FALSE(cmdline(getpid()).contains("Novo-Geslo1"));
    EXPECT_FALSE(QString::fromStdString(server.log_text()).contains("Novo-Geslo1"));
}

TEST(SysdbaPassword, DialogStartsWithThePathsProtocolAndChecksTheConfirmation) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    reset_company_state();
    database_login(TUporabnik::Sysdba) = {"SYSDBA", "ostane"};
    struct Case {
        const char* map;
        int protocol;
        const char* server;
    };
    // An empty map gives protocol 0 and "Localhost"; "streznik:/podatki" gives protocol 1 and the
    // part before the colon as the server.
    for (const Case& c : {Case{"", 0, "Localhost"}, Case{"streznik:/podatki", 1, "streznik"}}) {
        current_company().map = c.map;
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
                  // Inputs come in the order of their numbers: server, protocol, old password, new
                  // password, confirmation.
                  const QStringList in = test::dialog_inputs(&d.dialog());
                  EXPECT_EQ(d.choice(in[1]), c.protocol);
                  EXPECT_EQ(d.text(in[0]), c.server);
                  d.f9();  // empty old password
              })
            .then([](test::EkranDriver& d) {
                const QStringList in = test::dialog_inputs(&d.dialog());
                // The refusal of the empty old password put the focus on its field.
                EXPECT_EQ(d.focused(), in[2]);
                d.set_text(in[2], "staro");
                d.set_text(in[3], "Novo");
                d.set_text(in[4], "NOVO");  // differs in case only
                d.f9();
            })
            .then([](test::EkranDriver& d) {
                const QStringList in = test::dialog_inputs(&d.dialog());
                EXPECT_EQ(d.focused(), in[4]);
                d.esc();
            });
        // The steps are queued before this call because it returns only once the dialog has
        // closed.
        SpremembaSysdbaGesla1Click(nullptr);
        EXPECT_EQ(script.played(), 3);
        // Two refusals and an Esc must leave the default login untouched.
        EXPECT_EQ(database_login(TUporabnik::Sysdba).password, "ostane");
    }
}

}  // namespace
}  // namespace zeter
