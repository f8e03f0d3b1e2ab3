// The replacement run over a temporary installation folder: a running program set aside
// and replaced, programs in use or locked left byte-identical, the report of other
// workstations, and archives and answers that must never be installed.
#include "versions/form_verzije_win.h"
#include "versions/kso_client.h"
#include "versions/register_versions.h"
#include "versions/tests/version_fixtures.h"

#include "admin/batch_operations.h"
#include "admin/program_globals.h"
#include "core/crypto/scramble_text.h"
#include "core/files/file_helpers.h"
#include "core/files/temp_files.h"
#include "core/net/http_request.h"
#include "core/partners/service_credentials.h"
#include "core/settings/settings.h"
#include "core/system/system_error_text.h"
#include "core/ui/batch_user_interaction.h"
#include "core/ui/user_interaction.h"
#include "testsupport/child_process.h"
#include "testsupport/fake_clock.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/raw_answer_server.h"
#include "testsupport/recording_ui.h"
#include "testsupport/zip_bytes.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace zeter::versions {
namespace {

using namespace std::chrono_literals;

// The two contents differ in text and in length (5012 and 7012 bytes), so neither can pass for the
// other. The long runs of one letter give the damage tests a known place to hit.
const QByteArray kOld = QByteArray("old program ") + QByteArray(5000, 'o');
const QByteArray kNew = QByteArray("new program ") + QByteArray(7000, 'n');

// Builds the connection list from nothing: the list is closed before its fields are defined anew.
// append_record gives its values by position, so their order must follow the add_field calls.
void fill_connections(memdata::MemDataset& list, const std::vector<QString>& processes) {
    list.close();
    list.clear_field_defs();
    list.add_field("PostajaIme", db::FieldType::VarChar, 20);
    list.add_field("PostajaIp", db::FieldType::VarChar, 40);
    list.add_field("Process", db::FieldType::VarChar, 80);
    list.add_field("TimeStamp", db::FieldType::VarChar, 20);
    list.open();
    for (const QString& p : processes) list.append_record({"PC1", "10.0.0.5", p, "17.12.2026 08:00"});
}

// Polls every 10 ms for at most 30 seconds of real time and returns false when that runs out. It
// does not run the event loop, so a condition that needs Qt events or timers would not come true
// here.
bool wait_for(const std::function<bool()>& condition) {
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > 30000) return false;
        QThread::msleep(10);
    }
    return true;
}

// Points the version window at a fake service and a temporary installation folder. A test puts an
// old program there, publishes an archive, calls run() and then checks the file's hash, the
// folder's contents and the texts kept by the window. The current folder, the program's arguments,
// the CA file and the server list are shared by the process, so SetUp changes them and TearDown
// puts them back or clears them.
class InstallRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install.isValid());
        previous_folder = QDir::currentPath();
        // The window is not told any folder; making the temporary one current is what points the
        // run at it.
        QDir::setCurrent(install.path());
        folder = install.path() + "/";
        // Done at both ends of a test, so that servers known from one test do not reach the next.
        reset_kso_servers();
        set_kso_ca_file(service.ca_file());
        saved_arguments = program_globals().arguments;
        // The URLSERVER argument leads the client to the fake service, whose address differs from
        // test to test.
        program_globals().arguments = {"x", "URLSERVER=" + service.base()};
        service.set_answer("checkUser", test::check_user_answer(5));
    }
    void TearDown() override {
        // Children are killed and waited for before the fixture's folders are destroyed, so none
        // still runs or locks a program inside them.
        for (pid_t pid : children) {
            ::kill(pid, SIGKILL);
            zeter::test::wait_child(pid, 10s);
        }
        // The process leaves the temporary folder before the QTemporaryDir member removes it.
        QDir::setCurrent(previous_folder);
        program_globals().arguments = saved_arguments;
        set_kso_ca_file({});
        reset_kso_servers();
    }

    // The service offers prog.zip with these members.
    void offer(const std::vector<test::ZipMember>& members, qint64 size = -1, const QString& name = "prog.zip",
               const QString& link = {}) {
        // A failed ASSERT returns from this helper alone, and the calling test goes on.
        ASSERT_TRUE(test::make_zip(scratch.filePath("offer.zip"), members));
        QFile f(scratch.filePath("offer.zip"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The bytes are kept in archive so that a test can damage them and call publish() again;
        // the damage reaches the service only through that second call.
        archive = f.readAll();
        offered_name = name;
        publish(size, name, link);
    }
    // A negative size lists the archive's length at the time of the call. An archive cut in half
    // and published again is therefore listed with its halved length, and the run has to find the
    // damage in the archive itself rather than by comparing sizes.
    void publish(qint64 size = -1, const QString& name = "prog.zip", const QString& link = {}) {
        service.set_file("prog.zip", archive);
        // The second program, drugi.zip, is listed but no file is set for it: a run that took more
        // than the marked program would fail on it.
        service.set_answer("getVersions",
                           test::get_versions_answer(1, {test::program_xml("1", "Program", name,
                                                                           link.isEmpty() ? service.url("/files/prog.zip") : link,
                                                                           size < 0 ? archive.size() : size),
                                                         test::program_xml("2", "Drugi", "drugi.zip",
                                                                           service.url("/files/drugi.zip"), 1)}));
    }

    void install_old(bool executable) {
        if (executable) {
            // A copy of a real executable, so that a child can run it from the folder. QFile::copy
            // does not overwrite, so prog.exe must not exist yet; the other branch truncates and
            // can be repeated within one test.
            ASSERT_TRUE(QFile::copy("/bin/sleep", folder + "prog.exe"));
        } else {
            QFile f(folder + "prog.exe");
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(kOld);
        }
        // Taken after the file is closed, so the hash covers what is on disk.
        old_sha = test::sha256_of_file(folder + "prog.exe");
    }

    pid_t run_child(const std::string& program, const std::vector<std::string>& args) {
        zeter::test::ChildLaunch launch;
        launch.program = program;
        launch.args = args;
        const pid_t pid = zeter::test::spawn_child(launch);
        // Recorded at once, so that TearDown ends the child even when the test stops at a failed
        // ASSERT.
        children.push_back(pid);
        return pid;
    }

    // One run of the window as the unattended change drives it.
    // meanwhile: done while the run lists the connections, after it opened the folder.
    std::unique_ptr<Tform_verzije_win> run(const std::vector<QString>& connections, bool with_list = true,
                                           const std::function<void()>& meanwhile = {}) {
        auto w = std::make_unique<Tform_verzije_win>();
        // With with_list false the data set is left unopened, which stands for a list that could
        // not be had. That differs from an opened list without rows: the run may treat a running
        // program differently when it does not know who uses it.
        w->collect_connections = [connections, with_list, meanwhile](memdata::MemDataset& list) {
            if (meanwhile) meanwhile();
            if (with_list) fill_connections(list, connections);
        };
        w->uporabnik = "MERKO0042";
        w->geslo = "Geslo1";
        // The login comes first and must open the way to the form before a program can be marked.
        w->preglej_dostop();
        EXPECT_TRUE(w->OKOdpriFormo);
        // The name is passed in capitals while the service lists it as offered, so marking must
        // ignore case: PROG.ZIP has to find prog.zip.
        w->OznaciProgramZaAvtoZamenjavo(offered_name.toUpper());
        w->show();
        w->AutomaticInstallCloseForm = true;
        w->AutomaticDownload();
        // The caller gets the window after its run, because last_run_replaced, last_failures and
        // last_run_folder are read from it.
        return w;
    }

    // The installation folder emptied (made anew, and the current folder again).
    void fresh_folder() {
        // On Linux removing the current folder leaves the process in a deleted one, even when a
        // new folder takes the same path. That is why setCurrent is called again.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QDir::setCurrent(folder);
    }
    // Everything in the installation folder, hidden files and folders too.
    QStringList folder_files() const {
        // Sorted by name and complete, so a test can compare the whole list and notice a leftover
        // archive, a set-aside program or a stray folder.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The run's private folder is gone (other test processes may have their own).
    static bool run_folder_gone(const Tform_verzije_win& w) {
        // An empty path gives false: a run that recorded no folder must not pass as one that
        // cleaned up.
        return !w.last_run_folder.isEmpty() && !QFileInfo::exists(w.last_run_folder);
    }

    zeter::test::TempSettings settings;
    zeter::test::RecordingUiGuard ui;
    test::FakeVersionService service;
    test::NoticeCatcher notices;
    QTemporaryDir install;
    QTemporaryDir scratch;
    QString previous_folder;
    QString folder;
    QStringList saved_arguments;
    QByteArray archive;
    // The default serves tests that fill archive themselves and call publish() without offer().
    QString offered_name = "prog.zip";
    // The hash as hex text, the form in which sha256_of_file gives it; results of
    // QCryptographicHash need toHex() before they are compared with it.
    QByteArray old_sha;
    std::vector<pid_t> children;
};

TEST_F(InstallRunTest, RunningProgramIsSetAsideAndReplaced) {
    install_old(true);
    run_child((folder + "prog.exe").toStdString(), {"300"});
    // The child needs a moment to start the program. Without the wait the run could meet an idle
    // file and the test would show nothing about a running one.
    ASSERT_TRUE(wait_for([&] { return file_in_use(folder + "prog.exe"); })) << "the child runs the program";
    offer({{"prog.exe", kNew}, {"readme.txt", "ignored"}});
    // The list is there and names only another program, so the run may set the running file aside.
    // Without a list the same situation ends in a refusal, as
    // RunningProgramWithoutConnectionListStaysAsItWas shows.
    const auto w = run({"C:\\Merko\\OTHER.EXE"});
    EXPECT_TRUE(w->last_run_replaced) << w->last_failures.toStdString();
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), QCryptographicHash::hash(kNew, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(folder_files(), QStringList{"prog.exe"}) << "no -rename.exe, no archive, no readme";
    // The new file does not take over the mode of the one set aside, so the run has to make it
    // executable itself.
    EXPECT_TRUE(QFileInfo(folder + "prog.exe").isExecutable());
    EXPECT_TRUE(run_folder_gone(*w)) << w->last_run_folder.toStdString();
    ASSERT_FALSE(notices.notices().empty());
    EXPECT_EQ(notices.notices().back().caption, "Zamenjava verzij je končana!");
    EXPECT_EQ(notices.notices().back().text, "Uspešno posodobljeno: \nAplikacija: Program\n");
    EXPECT_TRUE(notices.notices().back().details.isEmpty());
    // The service's credentials were not sent without a challenge.
    for (const QString& a : service.authorizations()) EXPECT_TRUE(a.isEmpty());
}

// A program set aside for the change and not replaced is put back under its name; when
// that rename fails, the run says where the program stands.
TEST_F(InstallRunTest, AProgramThatCannotBePutBackIsTold) {
    install_old(false);
    offer({{"prog.exe", kNew}});
    // Half an archive makes the change fail after the program was set aside, which is what leads
    // the run to put it back.
    archive.truncate(archive.size() / 2);
    publish();
    std::unique_ptr<Tform_verzije_win> w;
    {
        // The block limits the injected failure to the run; the checks below work with ordinary
        // file calls.
        zeter::test::FailingCalls calls;
        // The failure strikes the rename that ends in the name prog.exe. Setting the program aside
        // ends in prog-rename.exe and still succeeds, so only the way back is blocked.
        calls.fail_rename("prog.exe", EACCES);
        w = run({"C:\\Merko\\OTHER.EXE"});
        EXPECT_GT(calls.failures(), 0);
    }
    EXPECT_FALSE(w->last_run_replaced);
    // The old program survives whole under the other name, and the message below must give the
    // user that full path.
    EXPECT_EQ(folder_files(), QStringList{"prog-rename.exe"});
    EXPECT_EQ(test::sha256_of_file(folder + "prog-rename.exe"), old_sha);
    const QString told = "Program prog.exe ni vrnjen pod svoje ime (" + system_error_text(EACCES) + "): ostaja kot " +
                         folder + "prog-rename.exe.";
    EXPECT_TRUE(w->last_failures.contains(told)) << w->last_failures.toStdString();
    const QStringList boxes = ui->take_message_texts();
    // The box may break its text over several lines, so it is unwrapped before the sentence is
    // looked for.
    EXPECT_TRUE(zeter::test::unwrapped(boxes.join('|')).contains(told)) << boxes.join('|').toStdString();
}

// The programs' folder swapped for a link to another folder once the run has opened it (as
// another user of a shared folder could): the program is set aside and put back in the
// folder the run opened, and the other folder keeps every file as it was.
TEST_F(InstallRunTest, AFolderSwappedForALinkMidRunKeepsTheRenamesInTheFolderOpened) {
    install_old(false);
    offer({{"prog.exe", kNew}});
    archive.truncate(archive.size() / 2);
    publish();
    // cleanPath drops the final slash. With it, adding .moved would name an entry inside the
    // folder instead of a neighbour beside it, and the link could not be made under the folder's
    // own name.
    const QString path = QDir::cleanPath(folder);
    const QString moved = path + ".moved";
    const QString other = scratch.path() + "/other";
    ASSERT_TRUE(QDir().mkpath(other));
    // Gives true only when all the bytes were written and flushed, so the files used as evidence
    // are known to be complete.
    const auto put = [](const QString& file, const QByteArray& bytes) {
        QFile f(file);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
    };
    ASSERT_TRUE(put(other + "/prog.exe", "their program"));
    // The other folder holds both names the run uses. A rename that went by path after the swap
    // would move or overwrite one of these files, and the hashes below would tell.
    ASSERT_TRUE(put(other + "/prog-rename.exe", "their own file"));
    // The callback runs while the window collects connections, when it has already opened the
    // folder but has not yet set the program aside.
    const auto w = run({"C:\\Merko\\OTHER.EXE"}, true, [&] {
        ASSERT_TRUE(QFile::rename(path, moved));
        ASSERT_TRUE(QFile::link(other, path));
    });
    // remove() takes away the link and not the folder it leads to. The real folder then gets its
    // path back, so the checks through folder look at the one the run opened.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(moved, path));
    EXPECT_FALSE(w->last_run_replaced);
    EXPECT_EQ(folder_files(), QStringList{"prog.exe"});
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    // The listing is sorted by name, and the hyphen comes before the full stop in character order,
    // so prog-rename.exe stands first.
    EXPECT_EQ(QDir(other).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"prog-rename.exe", "prog.exe"}));
    EXPECT_EQ(test::sha256_of_file(other + "/prog.exe"),
              QCryptographicHash::hash("their program", QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(test::sha256_of_file(other + "/prog-rename.exe"),
              QCryptographicHash::hash("their own file", QCryptographicHash::Sha256).toHex());
}

TEST_F(InstallRunTest, RunningProgramWithoutConnectionListStaysAsItWas) {
    install_old(true);
    run_child((folder + "prog.exe").toStdString(), {"300"});
    ASSERT_TRUE(wait_for([&] { return file_in_use(folder + "prog.exe"); }));
    offer({{"prog.exe", kNew}});
    // The program runs and there is no list to tell who uses it, so the run must refuse: the file
    // keeps its hash and its name, and nothing is set aside.
    const auto w = run({}, false);
    EXPECT_FALSE(w->last_run_replaced);
    EXPECT_EQ(w->last_failures, "Neuspešno: \n\nAplikacija: Program NI POSODOBLJENA, ker je nekdo v programu!\n");
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    EXPECT_EQ(folder_files(), QStringList{"prog.exe"});
}

TEST_F(InstallRunTest, LockedProgramIsWaitedForFiveRoundsThenReported) {
    install_old(false);
    // The lock's holder is the child itself (the shell becomes sleep, keeping the locked
    // descriptor): the test's end or crash ends it, and no grandchild outlives the test.
    run_child("/bin/sh", {"-c", "exec 9<\"$0\" && /usr/bin/flock 9 && exec /bin/sleep 300",
                          (folder + "prog.exe").toStdString()});
    ASSERT_TRUE(wait_for([&] { return file_in_use(folder + "prog.exe"); })) << "the child holds the lock";
    offer({{"prog.exe", kNew}});
    // Set only now, after the lock was awaited in real time. From here the run's waits are
    // recorded instead of slept through.
    zeter::test::FakeClockGuard clock;
    const auto w = run({}, false);
    EXPECT_EQ(w->last_failures, "Neuspešno: \n\nAplikacija: Program NI POSODOBLJENA, ker je program " + folder +
                                    "prog.exe trenutno v uporabi!\n");
    // Five waits of 1000 ms: the run gives a locked program five seconds of the fake clock before
    // it reports it as in use.
    EXPECT_EQ(clock->waits(), (std::vector<int>{1000, 1000, 1000, 1000, 1000}));
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    EXPECT_EQ(folder_files(), QStringList{"prog.exe"});
    EXPECT_TRUE(run_folder_gone(*w)) << w->last_run_folder.toStdString();
}

TEST_F(InstallRunTest, ProgramOfAnotherWorkstationIsReportedForSixtySeconds) {
    // No old program is installed here, so the report can come only from the connection list and
    // not from a file in use.
    offer({{"prog.exe", kNew}});
    // MYPROG.EXE counts as a use because it ends with PROG.EXE. The per cent sign and the
    // underscore in the next two names must be read as plain characters: as wildcards they would
    // match PROG.EXE and add lines to the report.
    const auto w = run({"C:\\X\\MYPROG.EXE", "C:\\X\\P%G.EXE", "C:\\X\\PRO_.EXE", "C:\\OTHER.EXE"});
    const QString expected = "\nAplikacija Program ni posodobljena, ker je v uporabi pri naslednjih uporabnikih:\n"
                             "Postaja: PC1; Postaja-IP: 10.0.0.5; Program: C:\\X\\MYPROG.EXE; Datum: 17.12.2026 08:00;\n";
    EXPECT_EQ(w->last_failures, expected);
    ASSERT_EQ(notices.notices().size(), 1u);
    EXPECT_EQ(notices.notices()[0].caption, "Zamenjava verzij");
    EXPECT_EQ(notices.notices()[0].seconds, 60);
    EXPECT_EQ(notices.notices()[0].details, expected);
    // The service records an entry for a download even when it carries no credentials, so an empty
    // list means that no file was asked for.
    EXPECT_TRUE(service.authorizations().empty()) << "nothing downloaded";
    EXPECT_TRUE(folder_files().isEmpty());
}

TEST_F(InstallRunTest, ArchivesAndAnswersThatAreNeverInstalled) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* says;
    };
    // Stored without compression, so that the program's bytes stand unchanged in the archive and
    // the CRC case can find them there.
    std::vector<test::ZipMember> good = {{"prog.exe", kNew, false, true}};
    const std::vector<Case> cases = {
        {"truncated",
         [&] {
             // offer() publishes the whole archive first; the second publish() replaces both the
             // file and its listed size with those of the half.
             offer(good);
             archive.truncate(archive.size() / 2);
             publish();
         },
         "nepopoln"},
        {"bad crc",
         [&] {
             offer(good);
             const qsizetype at = archive.indexOf(kNew.mid(100, 50));
             ASSERT_GT(at, 0);
             // Turns one letter n (0x6E) into a semicolon (0x3B). The archive keeps its length and
             // structure, so only the checksum of the member can show the change.
             archive[at] = char(archive[at] ^ 0x55);
             publish();
         },
         "napaka CRC"},
        {"member leaves the folder",
         [&] {
             // Unpacked as named, this member would land in the parent of the folder it is
             // unpacked into.
             offer({{"../prog.exe", kNew}});
         },
         "nedovoljena imena"},
        {"link member",
         [&] {
             // The third value makes the member a symbolic link, and its content is then the
             // link's target.
             offer({{"prog.exe", "/etc/passwd", true}});
         },
         "nedovoljena imena"},
        {"no program member",
         [&] {
             offer({{"other.exe", kNew}});
         },
         "nima datoteke prog.exe"},
        {"size mismatch", [&] { offer(good, 12345); }, "ni 12345"},
        {"not found", [&] { offer(good, -1, "prog.zip", service.url("/files/none.zip")); }, "HTTP 404"},
        {"name with a path", [&] { offer(good, -1, "../prog.zip"); }, "ni veljavno"},
        {"name without .zip", [&] { offer(good, -1, "prog.exe"); }, "ni veljavno"},
        {"http link", [&] { offer(good, -1, "prog.zip", "http://kso.example/prog.zip"); }, "ni naslov https"},
        {"ftp link", [&] { offer(good, -1, "prog.zip", "ftp://kso.example/prog.zip"); }, "ni naslov https"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder, so a leftover from one case is not blamed on the
        // next.
        fresh_folder();
        install_old(false);
        c.prepare();
        const auto w = run({}, false);
        EXPECT_FALSE(w->last_run_replaced);
        EXPECT_FALSE(w->last_failures.isEmpty());
        // The reason is checked as well as the refusal: each archive must be turned down for its
        // own defect and not for some other one.
        EXPECT_TRUE(w->last_failures.contains(QString::fromUtf8(c.says))) << w->last_failures.toStdString();
        EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
        EXPECT_EQ(folder_files(), QStringList{"prog.exe"});
        EXPECT_TRUE(run_folder_gone(*w)) << w->last_run_folder.toStdString();
    }
}

TEST_F(InstallRunTest, AnswersCutOrWithoutALengthNeverReplaceTheProgram) {
    using Delivery = test::FakeVersionService::Delivery;
    // Larger than every buffer on the way, so that a cut falls inside the member's data.
    const QByteArray big = kNew + QByteArray(3 << 20, 'b') + kNew;
    struct Case {
        const char* what;
        Delivery delivery;
        bool installs;
        const char* says;
    } cases[] = {
        {"cut under its length", Delivery::CutUnderLength, false, "Napaka pri prenosu datoteke prog.zip"},
        {"without a length, whole", Delivery::NoLength, true, ""},
        {"without a length, half", Delivery::NoLengthHalf, false, "velikost prenesenega arhiva"},
        {"without a length, past the listed size", Delivery::NoLengthEndless, false, "velikost prenesenega arhiva"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_folder();
        install_old(false);
        // Set before the archive is offered and in force for the whole run, so the download of
        // this case is delivered in this way.
        service.set_delivery(c.delivery);
        offer({{"prog.exe", big}});
        const auto w = run({}, false);
        EXPECT_EQ(w->last_run_replaced, c.installs) << w->last_failures.toStdString();
        EXPECT_TRUE(w->last_failures.contains(QString::fromUtf8(c.says))) << w->last_failures.toStdString();
        // For deliveries that must fail, the file has to match the hash taken by install_old() in
        // this round; otherwise it must match the whole of the new program.
        EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"),
                  c.installs ? QCryptographicHash::hash(big, QCryptographicHash::Sha256).toHex() : old_sha);
        EXPECT_EQ(folder_files(), QStringList{"prog.exe"}) << "no member, folder or archive left";
        EXPECT_TRUE(run_folder_gone(*w)) << w->last_run_folder.toStdString();
        // The listed archive is far smaller than 64 MiB (67108864 bytes). The bound is loose
        // because the server can push some data into the connection's buffers before it notices
        // that the client stopped reading.
        if (c.delivery == Delivery::NoLengthEndless) {
            EXPECT_LT(service.file_bytes_sent(), std::size_t(64) << 20)
                << "the answer is read no further than its size";
        }
    }
    service.set_delivery(Delivery::Whole);
}

// The streamed archive from a server whose status line libcurl reads in its own way:
// the program is replaced by the whole new one exactly when the transfer reads a 2xx
// status, else it stays as it was with the failure said.
TEST_F(InstallRunTest, StatusLinesReadOtherwiseInstallAsTheTransferReadsThem) {
    // Its certificate comes from the fake service's own authority, so the CA file set in SetUp
    // covers this second server too.
    zeter::test::RawAnswerServer raw(service.authority().issue_server("raw", {"localhost", "127.0.0.1"}));
    for (const char* line : {"HTTP/1.1 200 OK", "HTTP/1.1  200 OK", "HTTp/1.0 200 OK", "http/1.1 200 OK",
                             "HTTP/x.0 1200 OK", "HTTP/1.1 404 Not Found"}) {
        SCOPED_TRACE(line);
        fresh_folder();
        install_old(false);
        offer({{"prog.exe", kNew}}, -1, "prog.zip", raw.url("/prog.zip"));
        // The length is that of the real archive, so the status line is the one thing that varies
        // between the rounds.
        raw.set_answer(QByteArray(line) + "\r\nContent-Length: " + QByteArray::number(archive.size()) + "\r\n\r\n" +
                       archive);
        // How the transfer reads the status line decides.
        HttpRequest probe;
        // The same address is first fetched with the plain client. The expected result is taken
        // from how that transfer reads the line, so the test holds no table of its own that could
        // differ from the installed libcurl.
        probe.url = raw.url("/prog.zip");
        probe.ca_file = service.ca_file();
        probe.timeout_seconds = 60;
        const HttpResponse read = http_request(probe);
        // ok tells that the transfer itself went through and success() judges the status, so the
        // 404 round passes here and still counts as a refusal below.
        ASSERT_TRUE(read.ok) << read.error.toStdString();
        const auto w = run({}, false);
        const QByteArray installed = test::sha256_of_file(folder + "prog.exe");
        EXPECT_EQ(w->last_run_replaced, read.success()) << read.status << ": " << w->last_failures.toStdString();
        if (w->last_run_replaced) {
            EXPECT_EQ(installed, QCryptographicHash::hash(kNew, QCryptographicHash::Sha256).toHex());
        } else {
            EXPECT_EQ(installed, old_sha);
            EXPECT_FALSE(w->last_failures.isEmpty());
        }
        EXPECT_EQ(folder_files(), QStringList{"prog.exe"});
    }
}

TEST_F(InstallRunTest, ArchiveTheStreamCannotFollowIsInstalledFromTheWholeFile) {
    // A stored member whose sizes follow its data: only the central directory tells where
    // it ends, so the archive is downloaded whole and unpacked by the ZIP library.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged" : "whole");
        // The first round leaves the new program in place; writing the old one again gives the
        // damaged round its own starting point.
        install_old(false);
        archive = zeter::test::zip_bytes({{"prog.exe", kNew, false, true}});
        // Changes one letter n (0x6E) into N (0x4E) inside the data and leaves the sizes and the
        // central directory correct.
        if (damaged) archive[archive.indexOf(kNew.mid(100, 20)) + 3] ^= 0x20;
        publish();
        const auto w = run({}, false);
        EXPECT_EQ(w->last_run_replaced, !damaged) << w->last_failures.toStdString();
        EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"),
                  damaged ? old_sha : QCryptographicHash::hash(kNew, QCryptographicHash::Sha256).toHex());
        if (damaged) {
            EXPECT_TRUE(w->last_failures.contains("CRC")) << w->last_failures.toStdString();
        }
        EXPECT_EQ(folder_files(), QStringList{"prog.exe"});
        EXPECT_TRUE(run_folder_gone(*w)) << w->last_run_folder.toStdString();
    }
}

TEST_F(InstallRunTest, CredentialsGoOnlyToTheLinkHostsOwnChallenge) {
    install_old(false);
    service.set_require_auth(true);
    offer({{"prog.exe", kNew}});
    auto w = run({}, false);
    EXPECT_TRUE(w->last_run_replaced) << w->last_failures.toStdString();
    const std::vector<QString> seen = service.authorizations();
    // Two requests for one file: the first without credentials, which the server answers with a
    // challenge, and the second with them.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].isEmpty()) << "nothing before the challenge";
    // The user name sent is the number alone: MERKO0042 becomes 42, without the letters and the
    // leading zeros.
    EXPECT_EQ(seen[1], "Basic " + QByteArray("42:Geslo1").toBase64());

    // A redirect to another host that asks for credentials gets none.
    install_old(false);
    // The listed link is on the service itself, but it redirects to another host, so the challenge
    // no longer comes from the host the credentials are for.
    offer({{"prog.exe", kNew}}, -1, "prog.zip", service.url("/away/prog.zip"));
    w = run({}, false);
    EXPECT_FALSE(w->last_run_replaced);
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    const std::vector<QString> after = service.authorizations();
    // Starts after the entries of the first download, one of which rightly carries credentials.
    for (std::size_t i = seen.size(); i < after.size(); ++i) EXPECT_TRUE(after[i].isEmpty());
}

TEST_F(InstallRunTest, UnattendedChangeThroughTheRegistrationPoint) {
    register_versions();
    // Calling an empty std::function throws, so the test stops here if the registration did not
    // fill the hook.
    ASSERT_TRUE(batch_operations().version_change);
    write_setting(QString(), "VERZIJE_USER", "MERKO0042", RegistryRoot::CurrentUser);
    // The password is stored scrambled, and the unattended change has to turn it back before it
    // logs in.
    write_setting(QString(), "VERZIJE_GESLO", scramble_text("Geslo1", false), RegistryRoot::CurrentUser);
    install_old(false);
    offer({{"prog.exe", kNew}});
    // The command is given the program's name in capitals and has to find the listed archive
    // prog.zip from it.
    EXPECT_TRUE(batch_operations().version_change("PROG.EXE", {}));
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), QCryptographicHash::hash(kNew, QCryptographicHash::Sha256).toHex());

    install_old(false);
    offer({{"prog.exe", kNew}});
    // In an archive without a comment the last 30 bytes hold the 22-byte end record and 8 bytes of
    // the central directory. The member's own data stays whole, yet the archive must still be
    // refused.
    archive.truncate(archive.size() - 30);
    publish();
    EXPECT_FALSE(batch_operations().version_change("PROG.EXE", {})) << "a bad archive";
    EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    EXPECT_FALSE(batch_operations().version_change("../PROG.EXE", {}));
    // The hook belongs to the process and not to the fixture, so it is emptied before other tests
    // run.
    batch_operations().version_change = nullptr;
}

// The unattended change as a batch word runs it: the batch log is the user interaction,
// and any modal dialog that opens, a notice included, is counted and closed.
class UnattendedBatchRun {
public:
    // Installs the batch log as the user interaction and keeps the one it replaces. The log's
    // callback points at this object, so the object must stay where it is until its destructor
    // puts the old interaction back.
    UnattendedBatchRun()
        : previous_(set_user_interaction(
              std::make_unique<BatchUserInteraction>([this](const QString& line) { lines_ << line; }))) {
        watch_.setInterval(20);
        // The timer also fires inside a dialog's own event loop. A dialog opened by mistake is
        // therefore closed and counted, instead of holding the test for ever.
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            // A notice window counts too: an unattended run logs its notices.
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++dialogs_;
                dialog->reject();
            }
        });
        watch_.start();
    }
    // Restored while lines_ still exists, because the batch interaction writes its lines there.
    ~UnattendedBatchRun() { set_user_interaction(std::move(previous_)); }
    QString log() const { return lines_.join(u'\n'); }
    int dialogs() const { return dialogs_; }

private:
    std::unique_ptr<UserInteraction> previous_;
    QStringList lines_;
    QTimer watch_;
    int dialogs_ = 0;
};

TEST_F(InstallRunTest, UnattendedChangeWithoutAStoredLoginEndsWithAReasonAndNoDialog) {
    register_versions();
    install_old(false);
    offer({{"prog.exe", kNew}});
    struct Case {
        const char* what;
        QString user, password;
    } cases[] = {
        {"nothing stored", {}, {}},
        {"user without password", "MERKO0042", {}},
        {"the default user's password is never used", default_service_user(), "Geslo1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written in every round, empty values too, so that a login stored by the previous round
        // does not remain.
        write_setting(QString(), "VERZIJE_USER", c.user, RegistryRoot::CurrentUser);
        // An empty password is stored as empty text and not scrambled, so that it reads as not
        // set.
        write_setting(QString(), "VERZIJE_GESLO", c.password.isEmpty() ? QString() : scramble_text(c.password, false),
                      RegistryRoot::CurrentUser);
        // Made inside the loop: each case has its own log and its own count of dialogs.
        UnattendedBatchRun batch;
        EXPECT_FALSE(batch_operations().version_change("PROG.EXE", {}));
        EXPECT_EQ(batch.dialogs(), 0);
        EXPECT_TRUE(batch.log().contains("Menjava verzije programa PROG.EXE ni mogoča")) << batch.log().toStdString();
        EXPECT_TRUE(batch.log().contains("prijava v storitev za menjavo verzij ni shranjena")) << batch.log().toStdString();
        // The run must stop before the download: not even a request without credentials may reach
        // the files.
        EXPECT_TRUE(service.authorizations().empty());
        EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    }
    batch_operations().version_change = nullptr;
}

TEST_F(InstallRunTest, UnattendedChangeLogsItsFailureSummaryAndADamagedArchiveSaysSo) {
    register_versions();
    write_setting(QString(), "VERZIJE_USER", "MERKO0042", RegistryRoot::CurrentUser);
    write_setting(QString(), "VERZIJE_GESLO", scramble_text("Geslo1", false), RegistryRoot::CurrentUser);
    // The first data byte of the member: right after its local header, name and extra field.
    auto data_start = [](const QByteArray& zip) {
        // ZIP numbers are little-endian. The bytes go through uchar because a plain char of 0x80
        // or more could be negative and spoil the sum.
        auto u16 = [&](int at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
        // The local header has 30 fixed bytes, with the length of the name at offset 26 and that
        // of the extra field at 28. For prog.exe without an extra field the data begins at 30 + 8
        // + 0 = 38.
        return 30 + u16(26) + u16(28);
    };
    struct Case {
        const char* what;
        bool store;
    } cases[] = {{"stored member with a wrong CRC", true}, {"deflated member that cannot be inflated", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_old(false);
        offer({{"prog.exe", kNew, false, c.store}});
        const int at = data_start(archive);
        ASSERT_LT(at, archive.size());
        if (c.store) {
            // Confirms that the offset is right: a stored member must begin with the 12 bytes of
            // "new program ".
            ASSERT_EQ(archive.mid(at, 12), kNew.left(12));
            // Byte 200 lies within the run of n letters, so the member still reads to its full
            // length and fails only at the checksum.
            archive[at + 200] = char(archive[at + 200] ^ 0x55);
        } else {
            // The three lowest bits of 0x07 are all set: one marks the final block and the other
            // two give the reserved type. Inflating therefore stops at the first byte, before
            // there is any output to check.
            archive[at] = char(0x07);  // a final block of the reserved type
        }
        publish();
        UnattendedBatchRun batch;
        EXPECT_FALSE(batch_operations().version_change("PROG.EXE", {}));
        EXPECT_EQ(batch.dialogs(), 0);
        const QString log = batch.log();
        EXPECT_TRUE(log.contains("Napaka: Menjava verzije programa PROG.EXE ni uspela")) << log.toStdString();
        EXPECT_TRUE(log.contains("Napaka pri razširjanju arhiva")) << log.toStdString();
        EXPECT_TRUE(log.contains("poškodovan")) << log.toStdString();
        // The log is for Slovenian users, so the English wording of the ZIP and zlib libraries
        // must not come through, here or in the summary line.
        EXPECT_FALSE(log.contains("Zlib error")) << log.toStdString();
        // The run's summary notice is a log line, its failure line in Slovenian.
        EXPECT_TRUE(log.contains("Zamenjava verzij je končana!: Uspešno posodobljeno: / Neuspešno: / prog.zip Napaka ZIP: "))
            << log.toStdString();
        EXPECT_FALSE(log.contains("ZIP error")) << log.toStdString();
        EXPECT_EQ(test::sha256_of_file(folder + "prog.exe"), old_sha);
    }
    batch_operations().version_change = nullptr;
}

}  // namespace
}  // namespace zeter::versions
