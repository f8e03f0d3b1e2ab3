// The main form's version commands through their real dialogs: the credentials of F3,
// the proxy settings, and the copy of new versions from a folder.
#include "versions/version_commands.h"
#include "versions/form_verzije_win.h"
#include "versions/kso_client.h"
#include "versions/tests/version_fixtures.h"

#include "admin/program_globals.h"
#include "core/crypto/scramble_text.h"
#include "core/paths/server_names.h"
#include "core/settings/setting_change_log.h"
#include "core/settings/settings.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/recording_ui.h"

#include <QApplication>
#include <QDir>
#include <QRegularExpression>
#include <QTimer>

#include <memory>
#include <QFile>

#include <gtest/gtest.h>

namespace zeter::versions {
namespace {

// An unset name reads as a null string, which equals "", so the comparisons with "" below hold for
// a missing setting as well as for an empty one.
QString setting(const char* name) {
    return read_setting(QString(), QLatin1String(name), QString(), false, RegistryRoot::CurrentUser).toString();
}
// The ASSERT returns from this helper only: a failed write marks the test as failed, yet the
// test's next lines still run.
void put(const char* name, const QVariant& value) {
    ASSERT_TRUE(write_setting(QString(), QLatin1String(name), value, RegistryRoot::CurrentUser));
}

// Points the process-wide state (server list, CA file, program arguments, change logger) at a
// service of the test's own and puts it back afterwards, so that no test sees the addresses of the
// one before it.
class VersionCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_kso_servers();
        set_kso_ca_file(service.ca_file());
        saved_arguments = program_globals().arguments;
        program_globals().arguments = {"x", "URLSERVER=" + service.base()};
        // With result 0 the service refuses the login. A test that needs an accepted one sets its
        // own checkUser answer over this.
        service.set_answer("checkUser", test::check_user_answer(0));
        // The logger keeps a pointer to this fixture, so TearDown has to clear it while log still
        // exists.
        setting_change_logger = [this](const QString&, const QString&, const QString& code, const QString& description,
                                       const QString& description2) {
            // The description comes first in the line; the password check below finds its line by
            // that beginning.
            log << description + " | " + code + " | " + description2;
        };
    }
    void TearDown() override {
        setting_change_logger = nullptr;
        program_globals().arguments = saved_arguments;
        set_kso_ca_file({});
        reset_kso_servers();
    }

    // Members are built in this order and destroyed in reverse, so the settings are there before
    // the service and the notice catcher and outlast both.
    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    test::FakeVersionService service;
    test::NoticeCatcher notices;
    QStringList saved_arguments;
    QStringList log;
};

// Two runs of the command: the first gets past two input errors and is then refused by the
// service, the second is accepted. The log collects both, so the search for the password covers
// the refused login too.
TEST_F(VersionCommandsTest, CredentialsAreCheckedStoredAndNeverLogged) {
    // A start value other than N, so that the N expected later can only come from the command.
    put("ZETER_OLD_DOWNLOAD", "D");
    // Held by pointer so that this script can be ended before the second one is created in the
    // same scope.
    auto script = std::make_unique<zeter::test::EkranScript>();
    script
        ->then([](zeter::test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Menjava verzije preko interneta");
            // A password is given here, so the name alone causes the first message.
            d.set_text("VNOS_1", "Janez");
            d.set_text("VNOS_2", "Skrivno1");
            d.f9();
        })
        .then([](zeter::test::EkranDriver& d) {
            // The lower-case name passes the check, and the empty password becomes the reason for
            // the second message.
            d.set_text("VNOS_1", "merko0042");
            d.set_text("VNOS_2", "");
            d.f9();
        })
        .then([](zeter::test::EkranDriver& d) {
            // Only the password is filled in: the name typed in the step before must still be in
            // its field.
            d.set_text("VNOS_2", "Skrivno1");
            d.f9();
        });
    OpenVersionChangeOverInternet(nullptr);
    EXPECT_EQ(script->played(), 3);
    script.reset();
    const QStringList boxes = ui->take_message_texts();
    // The refusal says what a valid user looks like, with an example the dialog takes.
    const QString refusal = QString::fromUtf8(
        "Pravilno vnesi uporabnika!\nUporabnik je MERKO s tri- ali štirimestno številko stranke (na primer MERKO012).");
    EXPECT_TRUE(boxes.contains(refusal)) << boxes.join("|").toStdString();
    // The pattern takes the digits and stops at the closing bracket, so captured(1) is MERKO012.
    // Checking it against the name rule keeps the example in the message from drifting away from
    // that rule.
    const QRegularExpressionMatch example = QRegularExpression("na primer (MERKO\\d+)").match(refusal);
    ASSERT_TRUE(example.hasMatch());
    EXPECT_TRUE(is_company_folder_name(example.captured(1))) << example.captured(1).toStdString();
    EXPECT_TRUE(boxes.contains("Vnesi geslo uporabnika!")) << boxes.join("|").toStdString();
    // The service refused them: nothing is kept.
    EXPECT_EQ(setting("VERZIJE_USER"), "");
    EXPECT_EQ(setting("VERZIJE_GESLO"), "");
    EXPECT_EQ(setting("ZETER_OLD_DOWNLOAD"), "N") << "also after a refused login";
    // ASSERT, because the next lines index the first notice. Exactly one also shows that the two
    // input errors raised message boxes and no notice.
    ASSERT_EQ(notices.notices().size(), 1u);
    EXPECT_EQ(notices.notices()[0].text, "Napaka pri povezovanju. Napačno uporabniško ime in geslo.");
    EXPECT_EQ(notices.notices()[0].caption, "Menjava verzije");
    EXPECT_EQ(notices.notices()[0].seconds, 15);

    // Taken by the service: kept, the password scrambled.
    service.set_answer("checkUser", test::check_user_answer(5));
    // An accepted login goes on to the version window, so the service needs a list to give: one
    // program with a size of 1.
    service.set_answer("getVersions", test::get_versions_answer(1, {test::program_xml("1", "Program", "prog.zip",
                                                                                      service.url("/files/prog.zip"), 1)}));
    zeter::test::EkranScript accepted;
    accepted.then([](zeter::test::EkranDriver& d) {
        EXPECT_EQ(d.text("VNOS_1"), "") << "nothing of the refused login is offered";
        d.set_text("VNOS_1", "merko0042");
        d.set_text("VNOS_2", "Skrivno1");
        d.f9();
    });
    // The version window itself is closed as soon as it shows; the login before it is the
    // script's, however late it shows.
    QTimer closer;
    // The cast gives null while the login dialog is the active modal widget, so such a tick does
    // nothing. The timer repeats because the moment the window appears is not known.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* w = qobject_cast<Tform_verzije_win*>(QApplication::activeModalWidget())) w->close();
    });
    closer.start(20);
    OpenVersionChangeOverInternet(nullptr);
    closer.stop();
    EXPECT_EQ(accepted.played(), 1);
    // Typed as merko0042, kept in upper case.
    EXPECT_EQ(setting("VERZIJE_USER"), "MERKO0042");
    EXPECT_EQ(setting("VERZIJE_GESLO"), scramble_text("Skrivno1", false));
    // Equality with a second scrambling would not show that the stored text can be turned back;
    // this does.
    EXPECT_EQ(unscramble_text(setting("VERZIJE_GESLO"), false), "Skrivno1");

    const QString scrambled = scramble_text("Skrivno1", false);
    // Stays false when no line begins with VERZIJE_GESLO. With several such lines each overwrites
    // the flag, so the last one decides.
    bool password_logged = false;
    for (const QString& line : log) {
        EXPECT_FALSE(line.contains("Skrivno1")) << line.toStdString();
        EXPECT_FALSE(line.contains(scrambled)) << line.toStdString();
        if (line.startsWith("VERZIJE_GESLO")) password_logged = line.contains("changed");
    }
    EXPECT_TRUE(password_logged) << log.join("\n").toStdString();
    EXPECT_TRUE(log.join("\n").contains("MERKO0042")) << "the user's change is logged as it is";
}

// Without any service address nothing is asked or kept, and the box says what is missing.
TEST_F(VersionCommandsTest, WithoutAServiceAddressNothingIsAskedOrKept) {
    // Takes away the URLSERVER argument set in SetUp; the service itself keeps running, so a stray
    // call would still be recorded.
    program_globals().arguments = {"x"};
    // No step: a dialog shown would fail the test.
    zeter::test::EkranScript script;
    OpenVersionChangeOverInternet(nullptr);
    const QStringList boxes = ui->take_message_texts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].contains("ni nastavljen") && boxes[0].contains("KSOX2") && boxes[0].contains("URLSERVER="))
        << boxes[0].toStdString();
    EXPECT_FALSE(boxes[0].contains("https.")) << "no address is no https address";
    EXPECT_EQ(setting("VERZIJE_USER"), "");
    // Only POSTs to /soap leave a body, so this proves that no SOAP call was made; a fetch of the
    // WSDL would not show here.
    EXPECT_TRUE(service.bodies().empty());
    // A setting of its own is an address.
    put("KSOX3", service.base());
    // The arguments still hold no address, so the setting alone must be enough.
    EXPECT_TRUE(version_service_address_known());
}

// The stored user name is offered again but the stored password is not, and after the run no
// password is left in the settings.
TEST_F(VersionCommandsTest, DefaultServiceUserLogsInButItsPasswordIsNotKept) {
    put("VERZIJE_USER", "IGJYQ257");
    // An old password is stored first, so that the empty value at the end shows a removal and not
    // just a setting that never existed.
    put("VERZIJE_GESLO", scramble_text("Staro", false));
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        EXPECT_EQ(d.text("VNOS_1"), "IGJYQ257");
        EXPECT_EQ(d.text("VNOS_2"), "") << "the default user's password is not offered";
        d.set_text("VNOS_2", "Tajno");
        d.f9();
    });
    OpenVersionChangeOverInternet(nullptr);
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(setting("VERZIJE_GESLO"), "");
    ASSERT_FALSE(service.bodies().empty());
    // The request carries 1 as its User and not the name from the dialog. The text is matched with
    // its ns prefix, so a change of prefix in the request would fail here too.
    EXPECT_TRUE(service.bodies().front().contains("<ns:User>1</ns:User>")) << service.bodies().front().toStdString();
}

// Three rounds on the same settings: cancelled, stored, and opened again to empty the password.
// Each has its own block so that its script is gone before the next one is made.
TEST_F(VersionCommandsTest, ProxySettingsAreStoredOnlyOnOk) {
    put("ZETER_OLD_DOWNLOAD", "D");
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            d.set_text("VNOS_1", "proxy.example");
            d.esc();
        });
        edit_proxy_settings();
    }
    EXPECT_EQ(setting("PROXY_SERVER"), "");
    // Cancelling must leave this switch alone too, not only the proxy fields.
    EXPECT_EQ(setting("ZETER_OLD_DOWNLOAD"), "D");
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Nastavitve PROXY-ja");
            d.set_text("VNOS_1", "proxy.example");
            d.set_text("VNOS_2", "3128");
            d.set_text("VNOS_3", "pu");
            d.set_text("VNOS_4", "ProxyPw");
            d.f9();
        });
        edit_proxy_settings();
    }
    EXPECT_EQ(setting("PROXY_SERVER"), "proxy.example");
    // Read with 0 as the default, so a port that was not stored shows up as 0 instead of 3128.
    EXPECT_EQ(read_setting(QString(), "PROXY_PORT", 0, false, RegistryRoot::CurrentUser).toInt(), 3128);
    EXPECT_EQ(setting("PROXY_USER"), "pu");
    // The password needs the secret reader; setting() would return the stored form.
    EXPECT_EQ(read_secret_setting("PROXY_PWD"), "ProxyPw");
    EXPECT_EQ(setting("ZETER_OLD_DOWNLOAD"), "N");
    for (const QString& line : log) EXPECT_FALSE(line.contains("ProxyPw") || line.contains(scramble_text("ProxyPw", false)));
    {
        zeter::test::EkranScript script;
        script.then([](zeter::test::EkranDriver& d) {
            // Unlike the default service user's password, the proxy password is offered again when
            // the dialog opens.
            EXPECT_EQ(d.text("VNOS_4"), "ProxyPw");
            d.set_text("VNOS_4", "");
            d.f9();
        });
        edit_proxy_settings();
    }
    // Read in its raw form: an emptied password must leave an empty value, not the scrambled form
    // of an empty text.
    EXPECT_EQ(setting("PROXY_PWD"), "");
}

// Makes a temporary installation folder the current directory and fills it with small files whose
// contents tell old from new, so a test sees by reading a file whether it was replaced.
class CopyFromFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous = QDir::currentPath();
        QDir::setCurrent(install.path());
        write("qox.exe", "old qox");
        write("TQV.exe", "old tqv");
        write("zeter.exe", "main");
        write("other.exe", "other");
    }
    // Leaves the folder before the member destructors remove it; some platforms do not delete a
    // directory that is still current.
    void TearDown() override { QDir::setCurrent(previous); }
    // Without a folder the file goes to the installation; the tests pass source.path() to lay out
    // new versions.
    void write(const QString& name, const QByteArray& data, const QString& folder = {}) {
        QFile f(QDir(folder.isEmpty() ? install.path() : folder).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A missing file reads as empty, just like an empty one, so the tests compare with contents
    // that are not empty.
    QByteArray read(const QString& name) const {
        QFile f(QDir(install.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Ticks both programs and names the source folder.
    void choose(zeter::test::EkranScript& script, const QString& from) {
        // The folder is captured by value, because the step runs after choose has returned.
        script.then([from](zeter::test::EkranDriver& d) {
            EXPECT_EQ(d.dialog().windowTitle(), "Kopiranje nove verzije programa");
            d.set_check("VNOS_1", true);
            d.set_check("VNOS_2", true);
            d.field("VNOS_5")->setProperty("folder", from);  // what the folder chooser leaves
            d.f9();
        });
    }

    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    QTemporaryDir install;
    QTemporaryDir source;
    QString previous;
};

// QOX comes both as a ZIP and as a bare exe, TQV only as an exe, so one run covers the preference
// and the fallback.
TEST_F(CopyFromFolderTest, ZipWinsOverExeAndEveryProgramMemberIsTaken) {
    // The program and its helpers under their bare names; an installed helper keeps its
    // spelling; what is no program stays in the ZIP.
    ASSERT_TRUE(test::make_zip(
        source.filePath("QOX.zip"),
        {{"QOX.EXE", "new qox"}, {"bin/pomoc.exe", "new helper"}, {"Other.EXE", "new other"}, {"readme.txt", "x"}}));
    // Its content differs from the ZIP's member, so reading qox.exe afterwards tells which source
    // was used.
    write("qox.exe", "stale qox", source.path());
    write("TQV.exe", "new tqv", source.path());
    zeter::test::EkranScript script;
    choose(script, source.path());
    CopyNewVersionFromFolder(nullptr);
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(read("qox.exe"), "new qox");
    EXPECT_EQ(read("pomoc.exe"), "new helper");
    EXPECT_EQ(read("other.exe"), "new other");
    EXPECT_EQ(read("TQV.exe"), "new tqv");
    // Hidden entries are listed too, so a temporary file left by the copy would break the
    // comparison, as would an unpacked readme.txt or a bin folder.
    QStringList installed = QDir(install.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    installed.sort();
    // The sort is case-sensitive, which puts TQV.exe before the lower-case names. QOX.EXE and
    // Other.EXE from the ZIP must appear under the spelling already installed.
    EXPECT_EQ(installed, (QStringList{"TQV.exe", "other.exe", "pomoc.exe", "qox.exe", "zeter.exe"}));
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Kopiranje programa zaključeno."});
    // Full success asks the program to quit once; the failing cases below expect no request.
    EXPECT_EQ(ui->quit_requests(), 1);
    EXPECT_EQ(read_setting(QString(), "Kopiram_verzijo_dir", QString(), false, RegistryRoot::CurrentUser).toString(),
              source.path());
    EXPECT_EQ(QDir::currentPath(), QDir(install.path()).absolutePath());
}

// Both archives hold a good qox.exe beside one bad member, and that member must keep the good one
// from being installed.
TEST_F(CopyFromFolderTest, AHelperNotInPlaceIsAFailure) {
    struct Case {
        const char* name;
        std::vector<test::ZipMember> members;
    };
    const Case cases[] = {
        // A member that would leave the folder refuses the whole ZIP.
        {"a member outside", {{"qox.exe", "new qox"}, {"../evil.exe", "x"}}},
        // A helper whose name in the installation folder takes no file.
        {"a helper that cannot be written", {{"qox.exe", "new qox"}, {"zaseden.exe", "new"}}},
    };
    // A directory with the helper's name blocks the writing of a file there. It stands during both
    // cases, but only the second has a member of that name.
    ASSERT_TRUE(QDir(install.path()).mkdir("zaseden.exe"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::make_zip(source.filePath("QOX.zip"), c.members));
        zeter::test::EkranScript script;
        choose(script, source.path());
        CopyNewVersionFromFolder(nullptr);
        EXPECT_EQ(read("qox.exe"), "old qox");  // the program is put in place last
        // This path is beside the installation folder, where the member would land if its name
        // were simply appended.
        EXPECT_FALSE(QFile::exists(QDir(install.path()).filePath("../evil.exe")));
        EXPECT_EQ(ui->quit_requests(), 0);
        const QString texts = ui->take_message_texts().join("|");
        EXPECT_TRUE(texts.contains("Pri kopiranju nove verzije je prišlo do napake!")) << texts.toStdString();
        EXPECT_FALSE(texts.contains("Kopiranje programa zaključeno.")) << texts.toStdString();
    }
}

// The QOX archive opens but holds no program, while TQV is in order. One failure is enough to hold
// back the quit and the closing message, even though TQV has been replaced.
TEST_F(CopyFromFolderTest, AFailedProgramIsNamedAndTheProgramGoesOn) {
    ASSERT_TRUE(test::make_zip(source.filePath("QOX.zip"), {{"readme.txt", "no program"}}));
    write("TQV.exe", "new tqv", source.path());
    zeter::test::EkranScript script;
    choose(script, source.path());
    CopyNewVersionFromFolder(nullptr);
    EXPECT_EQ(read("qox.exe"), "old qox");
    EXPECT_EQ(read("TQV.exe"), "new tqv");
    EXPECT_EQ(ui->quit_requests(), 0);
    const QString texts = ui->take_message_texts().join("|");
    EXPECT_TRUE(texts.contains("Pri kopiranju nove verzije je prišlo do napake!")) << texts.toStdString();
    EXPECT_TRUE(texts.contains("Fakturiranje (QOX)")) << texts.toStdString();
    EXPECT_FALSE(texts.contains("Kopiranje programa zaključeno."));
}

// First the installation folder is named as its own source, then the command runs with neither QOX
// nor TQV installed.
TEST_F(CopyFromFolderTest, InstallationFolderIsNoSourceAndUnknownProgramsAreNotOffered) {
    zeter::test::EkranScript script;
    script
        .then([&](zeter::test::EkranDriver& d) {
            // zeter.exe and other.exe lie in the folder as well but must not get a checkbox.
            EXPECT_EQ(d.dialog().findChild<QWidget*>("VNOS_3"), nullptr) << "only QOX and TQV are offered";
            d.set_check("VNOS_1", true);
            d.field("VNOS_5")->setProperty("folder", install.path());
            d.f9();
        })
        .then([](zeter::test::EkranDriver& d) { d.esc(); });
    CopyNewVersionFromFolder(nullptr);
    // The second step could only play because the dialog stayed open after the refusal.
    EXPECT_EQ(script.played(), 2);
    EXPECT_TRUE(ui->take_message_texts().join("|").contains("instalacijske mape"));
    EXPECT_EQ(read("qox.exe"), "old qox");
    EXPECT_EQ(ui->quit_requests(), 0);

    // Builds the folder anew at the same path with zeter.exe alone, so that there is nothing to
    // offer.
    QDir(install.path()).removeRecursively();
    QDir().mkpath(install.path());
    write("zeter.exe", "main");
    CopyNewVersionFromFolder(nullptr);
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Ne najdem nobenega instaliranega programa\nza kopiranje nove verzije!"});
}

}  // namespace
}  // namespace zeter::versions
