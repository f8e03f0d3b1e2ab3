// The settings file itself: damaged and unreadable files, outside changes, modes, links,
// and two processes writing at the same time.
#include "core/settings/registry_recheck.h"
#include "core/settings/registry_store.h"
#include "core/settings/settings.h"
#include "core/settings/settings_error_box.h"
#include "core/state/company_state.h"
#include "testsupport/file_mode.h"
#include "testsupport/qt_print.h"
#include "testsupport/temp_settings.h"

#include "settings_recorders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <sys/stat.h>

namespace zeter {
namespace {

using test::g_boxes;
using test::g_warnings;
using test::record_box;
using test::record_message;

// Puts the settings file into the states that faults, other programs, other users and other
// processes can leave it in, and checks what reads and writes then do. Each test gets its own
// temporary store, while recorders stand in for the Qt message handler and the error box, so that
// log lines and boxes can be counted. Most checks go through read_setting and write_setting and
// then look at the disk. The SettingsChild tests are bodies for child processes: a fixture test
// starts this same executable again and passes the file and the values in environment variables.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        g_warnings.clear();
        g_boxes.clear();
        // Both hooks are shared by the whole process, so the earlier ones are kept for TearDown;
        // the recorders are emptied first so that nothing from an earlier test is counted.
        previous_handler_ = qInstallMessageHandler(&record_message);
        previous_box_ = set_settings_error_box(&record_box);
    }
    void TearDown() override {
        qInstallMessageHandler(previous_handler_);
        set_settings_error_box(previous_box_);
    }
    // Keeps the messages that contain the file's full path, so that unrelated Qt output does not
    // upset the counts.
    QStringList warnings_about_file() const {
        QStringList out;
        for (const QString& w : g_warnings)
            if (w.contains(store_.file()))
                out << w;
        return out;
    }
    QStringList damaged_copies() const {
        return QDir(store_.folder()).entryList({"registry.ini.damaged-*"}, QDir::Files);
    }

    // A member, so it is there before SetUp runs and outlives TearDown.
    test::TempSettings store_;
    QtMessageHandler previous_handler_ = nullptr;
    SettingsErrorBox previous_box_ = nullptr;
};

// A valid key with one valid value. Cases append their fault to it, so a reader that kept the good
// part would give Times and not the default Arial.
const QByteArray kGoodStart = "[HKEY_CURRENT_USER\\SOFTWARE\\Merko]\nFont Name=sz:Times\n";

TEST_F(SettingsFileTest, DamagedFileGivesDefaultsAndIsKeptAside) {
    struct Case {
        const char* what;
        QByteArray contents;
    };
    // Texts with a zero byte inside need their length given (16 and 9), or the QByteArray would
    // end at that byte. Some faults are one step past the limit: 123456789 has nine hex digits
    // where a dword holds eight, abc is half a byte short, and e8 9a is a three-byte UTF-8 letter
    // without its last byte.
    const Case cases[] = {
        {"random bytes", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"value without type", kGoodStart + "Sirina=12\n"},
        {"value before any key", "Font Name=sz:Times\n" + kGoodStart},
        {"unknown root", kGoodStart + "[HKEY_NIKJER\\SOFTWARE]\n"},
        {"unknown type", kGoodStart + "X=qword:1\n"},
        {"bad number", kGoodStart + "X=dword:12g4\n"},
        {"number too long", kGoodStart + "X=dword:123456789\n"},
        {"odd hex", kGoodStart + "X=hex:abc\n"},
        {"bad escape", kGoodStart + "X=sz:50%\n"},
        {"not UTF-8", kGoodStart + "X=sz:\xe8\x9a\n"},
        {"control character", kGoodStart + QByteArray("X=sz:a\0b\n", 9)},
        {"unterminated key", kGoodStart + "[HKEY_CURRENT_USER\\SOFTWARE\n"},
        {"truncated escape in key", kGoodStart + "[HKEY_CURRENT_USER\\SOFT%4]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy left by the previous case would make the count below 2 instead of 1.
        for (const QString& old : damaged_copies())
            QFile::remove(store_.folder() + "/" + old);
        store_.set_contents(c.contents);
        g_warnings.clear();

        // Reading: defaults (the good line before the fault is not half-used), one log line
        // however often the file is read, and the file is left exactly as it was.
        EXPECT_EQ(read_setting("", "Font Name", QString("Arial")).toString(), "Arial");
        EXPECT_EQ(read_setting("", "Font Name", QString("Arial")).toString(), "Arial");
        EXPECT_FALSE(setting_exists("", "Font Name"));
        EXPECT_EQ(warnings_about_file().size(), 1) << g_warnings.join('\n').toStdString();
        EXPECT_EQ(store_.contents(), c.contents);

        // The first write keeps the damaged file under another name and starts anew.
        ASSERT_TRUE(write_setting("", "Sirina", 80));
        const QStringList copies = damaged_copies();
        ASSERT_EQ(copies.size(), 1);
        QFile copy(store_.folder() + "/" + copies[0]);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), c.contents);
        EXPECT_EQ(read_setting("", "Sirina", 0).toInt(), 80);
        // The new file holds Sirina but not the old Font Name: readable lines of a damaged file
        // are not carried over.
        EXPECT_EQ(read_setting("", "Font Name", QString("Arial")).toString(), "Arial");
        EXPECT_EQ(warnings_about_file().size(), 2);  // the move is logged too
        // Damage goes to the log alone; the user gets no error box for it.
        EXPECT_TRUE(g_boxes.empty());
    }
}

// Being unable to read is kept apart from being damaged: damaged contents may be moved aside, but
// what could not be read may hold good settings, so writes and deletes fail instead.
TEST_F(SettingsFileTest, UnreadableFileIsNeverReplaced) {
    // A folder in the file's place cannot be read, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(store_.file() + "/vsebina"));
    EXPECT_EQ(read_setting("", "x", 1).toInt(), 1);
    EXPECT_EQ(read_setting("", "x", 1).toInt(), 1);
    EXPECT_EQ(warnings_about_file().size(), 1);
    EXPECT_FALSE(write_setting("", "x", 2));
    EXPECT_FALSE(registry_delete_key(RegistryRoot::CurrentUser, "SOFTWARE"));
    // The inner folder is still at its old path, so nothing was renamed or removed to make room
    // for a new file.
    EXPECT_TRUE(QFileInfo(store_.file() + "/vsebina").isDir());
    EXPECT_TRUE(damaged_copies().isEmpty());
}

// The store's interval clock, moved by hand.
qint64 g_ticks = 0;
// The hook takes a plain function, which can carry no state of its own, hence the global counter.
qint64 fake_ticks() { return g_ticks; }
// Puts the former clock back in the destructor, so also when an ASSERT leaves the test early.
struct FakeTicks {
    FakeTicks() { previous = set_registry_ticks(&fake_ticks); }
    ~FakeTicks() { set_registry_ticks(previous); }
    RegistryTicks previous = nullptr;
};

// Takes the text by value because replace changes the array it is called on.
QByteArray with_value(QByteArray text, const char* from, const char* to) { return text.replace(from, to); }

// ReadWrite does not truncate, so the inode stays and, with a text of equal length, the size too.
// A shorter text would leave the old tail in the file.
bool write_in_place(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.write(text) == text.size();
}

// Gives the path a new inode. The file is closed first so that buffered bytes are written before
// the rename, and ::rename is used because QFile::rename does not replace an existing file.
bool replace_by_new_file(const QString& path, const QByteArray& text) {
    QFile f(path + ".nov");
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return false;
    f.close();
    return ::rename(QFile::encodeName(path + ".nov").constData(), QFile::encodeName(path).constData()) == 0;
}

TEST_F(SettingsFileTest, OutsideChangesAreSeenAfterTheRecheckInterval) {
    FakeTicks ticks;
    struct Case {
        const char* what;
        // Gets the path and the present contents, and returns false if the change could not be
        // made, which ends the test.
        std::function<bool(const QString&, const QByteArray&)> change;
        QString expected;  // what a read gives after the interval
        int warnings;
    };
    // A deleted file is an ordinary state and gives defaults without a warning; an unreadable or
    // damaged one gives the same defaults and one warning.
    const Case cases[] = {
        {"same size, same inode",
         [](const QString& f, const QByteArray& t) { return write_in_place(f, with_value(t, "sz:prva", "sz:drug")); },
         "drug", 0},
        {"replaced by a new file",
         [](const QString& f, const QByteArray& t) {
             // tretja is two bytes longer than prva, so here the size changes along with the
             // inode.
             return replace_by_new_file(f, with_value(t, "sz:prva", "sz:tretja"));
         },
         "tretja", 0},
        {"deleted", [](const QString& f, const QByteArray&) { return QFile::remove(f); }, "privzeto", 0},
        {"made unreadable",
         [](const QString& f, const QByteArray&) { return QFile::remove(f) && QDir().mkpath(f + "/vsebina"); },
         "privzeto", 1},
        {"damaged",
         [](const QString& f, const QByteArray& t) { return replace_by_new_file(f, t + "Sirina=12\n"); }, "privzeto",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left a folder or a file at this path; each of the two calls
        // clears one kind.
        QDir(store_.file()).removeRecursively();
        QFile::remove(store_.file());
        g_warnings.clear();
        // The clock runs on from case to case and is not set back, as a real interval clock would
        // behave.
        g_ticks += 10'000;
        // This process's own change is seen at once.
        ASSERT_TRUE(write_setting("", "Vrednost", QString("prva")));
        EXPECT_EQ(read_setting("", "Vrednost", QString("privzeto")).toString(), "prva");
        ASSERT_TRUE(c.change(store_.file(), store_.contents()));
        // Within the interval the copy in the process answers: the file is not touched.
        g_ticks += kRegistryRecheckMs - 1;
        // If the file was last looked at on tick T, this read comes at T + kRegistryRecheckMs - 1
        // and the next one at T + kRegistryRecheckMs exactly, so the file is due again as soon as
        // the full interval has passed.
        EXPECT_EQ(read_setting("", "Vrednost", QString("privzeto")).toString(), "prva");
        // After it the change is seen, and from then on the defaults of a lost file.
        g_ticks += 1;
        EXPECT_EQ(read_setting("", "Vrednost", QString("privzeto")).toString(), c.expected);
        // A further read later on must give the same answer and must not log the same fault again.
        g_ticks += 1000;
        EXPECT_EQ(read_setting("", "Vrednost", QString("privzeto")).toString(), c.expected);
        EXPECT_EQ(warnings_about_file().size(), c.warnings) << g_warnings.join('\n').toStdString();
    }
    QDir(store_.file()).removeRecursively();
}

TEST_F(SettingsFileTest, OwnChangeKeepsAnOutsideChangeOfTheSameInterval) {
    FakeTicks ticks;
    ASSERT_TRUE(write_setting("", "Vrednost", QString("prva")));
    EXPECT_EQ(read_setting("", "Vrednost", QString()).toString(), "prva");
    // The fake clock stands still in this test, so a read alone would go on answering prva; it is
    // the write below that has to pick up drug.
    ASSERT_TRUE(write_in_place(store_.file(), with_value(store_.contents(), "sz:prva", "sz:drug")));
    // A change writes over what the file holds now, not over the copy in the process, and
    // what it wrote is read back at once.
    ASSERT_TRUE(write_setting("", "Drugo", 1));
    EXPECT_EQ(read_setting("", "Vrednost", QString()).toString(), "drug");
    EXPECT_EQ(read_setting("", "Drugo", 0).toInt(), 1);
}

// Run by SecondProcessChangeIsSeenByARunningStore in a child process.
TEST(SettingsChild, DISABLED_WriteOneValue) {
    // Without a fixture this test has no store of its own and writes to the file the parent names
    // in MERKO_REGISTRY. An empty value means that nobody started it as a child, and it skips
    // itself.
    const QString value = qEnvironmentVariable("ZETER_SETTINGS_VALUE");
    if (value.isEmpty())
        GTEST_SKIP() << "only run as a child";
    ASSERT_TRUE(write_setting("", "Vrednost", value));
}

// Waits, with a generous bound, until a read gives the value.
bool read_becomes(const QString& expected) {
    // 2000 rounds of 5 ms give at least 10 seconds. One read would not do: the real clock runs
    // here, and the old copy may answer until the recheck interval is over.
    for (int i = 0; i < 2000; ++i) {
        if (read_setting("", "Vrednost", QString()).toString() == expected)
            return true;
        QThread::msleep(5);
    }
    return false;
}

TEST_F(SettingsFileTest, SecondProcessChangeIsSeenByARunningStore) {
    ASSERT_TRUE(write_setting("", "Vrednost", QString("prva")));
    // This read leaves prva in the running process, so the child's change has to displace a value
    // already known here.
    EXPECT_EQ(read_setting("", "Vrednost", QString()).toString(), "prva");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MERKO_REGISTRY", store_.file());
    env.insert("ZETER_SETTINGS_VALUE", "od drugega procesa");
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    // The running test program is started again with a filter for one test; the second option is
    // needed because gtest leaves out names beginning with DISABLED_.
    p.start(QCoreApplication::applicationFilePath(),
            {"--gtest_filter=SettingsChild.DISABLED_WriteOneValue", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(p.waitForFinished(240'000));
    // A skipped test also ends with code 0, so this shows only that the child did not fail; the
    // read below proves that it wrote.
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    EXPECT_TRUE(read_becomes("od drugega procesa"));

    // The same size in place, right after the last change (the same coarse time stamp).
    ASSERT_TRUE(write_in_place(store_.file(), with_value(store_.contents(), "sz:od drugega", "sz:od DRUGEGA")));
    EXPECT_TRUE(read_becomes("od DRUGEGA procesa"));
    EXPECT_TRUE(warnings_about_file().isEmpty()) << g_warnings.join('\n').toStdString();
}

// The store holds keys and password hashes: private after every write, also when an
// older file others could read (one they could write is refused, below).
TEST_F(SettingsFileTest, FileIsPrivateAfterEveryWrite) {
    // Neither cfg nor Merko exists yet, so the write has to make the folders as well as the file.
    const QString nested = store_.folder() + "/cfg/Merko/registry.ini";
    qputenv("MERKO_REGISTRY", QFile::encodeName(nested));
    ASSERT_TRUE(write_setting("", "x", 1));
    EXPECT_EQ(test::file_mode(nested), 0600u);
    EXPECT_EQ(test::file_mode(store_.folder() + "/cfg/Merko"), 0700u);

    int value = 2;
    // These modes add reading for others but no writing, so the file is still accepted and the
    // next write has to bring it back to 0600. The value grows each time, so each write is a real
    // change.
    for (const mode_t wider : {mode_t(0640), mode_t(0644)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(nested).constData(), wider), 0);
        ASSERT_TRUE(write_setting("", "x", value++));
        EXPECT_EQ(test::file_mode(nested), 0600u) << std::oct << wider;
    }
    // Hidden files are listed too: apart from the lock file, nothing used while writing may be
    // left in the folder.
    EXPECT_EQ(QDir(store_.folder() + "/cfg/Merko").entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"registry.ini", "registry.ini.lock"}));
}

// A settings file this user may not trust (it names the version service, the mail server
// and the passwords' cipher key) is neither read nor written, with its reason: another
// user's, one its group or others may write, one in a folder someone else may change, a
// link to a link. A sticky folder keeps others off this user's entries: its file is used.
TEST_F(SettingsFileTest, AFileThisUserMayNotTrustIsNeitherReadNorWritten) {
    // The usual number of the user nobody on Linux. The expected reasons contain that name, so the
    // system's user list must know it.
    constexpr uid_t kOther = 65534;
    struct Case {
        const char* name;
        mode_t folder_mode;
        mode_t file_mode;
        bool foreign_folder;  // the folder another user's (needs root)
        bool foreign_file;    // the file another user's (needs root)
        bool link_to_link;
        const char* reason;  // empty: used
    };
    const Case cases[] = {
        {"another user's file", 0700, 0600, false, true, false, "je od uporabnika nobody, program pa teče kot"},
        {"a file its group may write", 0700, 0660, false, false, false, "lahko pišejo tudi drugi uporabniki"},
        {"a file everybody may write", 0700, 0606, false, false, false, "lahko pišejo tudi drugi uporabniki"},
        {"a folder its group may write", 0770, 0600, false, false, false, "jo lahko pišejo tudi drugi uporabniki"},
        {"a folder of another user", 0755, 0600, true, false, false, "je od uporabnika nobody"},
        {"a link to a link", 0700, 0600, false, false, true, "je povezava na povezavo"},
        {"a sticky folder everybody may write", 01777, 0600, false, false, false, ""},
    };
    // The store writes the contents itself and each case gets a copy of them, so a refusal can
    // only come from owner, mode or links and not from a damaged text.
    ASSERT_TRUE(write_setting("", "x", 7));
    const QByteArray stored = store_.contents();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Run as an ordinary user, the test passes over the two cases with a foreign owner and
        // still checks the others.
        if ((c.foreign_file || c.foreign_folder) && ::geteuid() != 0) continue;  // chown needs root
        const QString folder = store_.folder() + "/f" + QString::number(++n);
        const QString file = folder + "/registry.ini";
        ASSERT_TRUE(QDir().mkpath(folder));
        // In the link case registry.ini points to vmesna.ini and that to prava.ini, which is the
        // real file and gets the mode set below.
        QFile out(c.link_to_link ? folder + "/prava.ini" : file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(stored) == stored.size());
        out.close();
        if (c.link_to_link) {
            ASSERT_TRUE(QFile::link(folder + "/prava.ini", folder + "/vmesna.ini"));
            ASSERT_TRUE(QFile::link(folder + "/vmesna.ini", file));
        }
        // Set explicitly because the umask would take bits such as the write for others in 0606
        // away from a newly made file.
        ASSERT_EQ(::chmod(QFile::encodeName(out.fileName()).constData(), c.file_mode), 0);
        if (c.foreign_file) {
            ASSERT_EQ(::chown(QFile::encodeName(file).constData(), kOther, kOther), 0);
        }
        if (c.foreign_folder) {
            ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), kOther, kOther), 0);
        }
        // The folder's owner and mode are set last, when everything inside it is in place.
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder_mode), 0);
        qputenv("MERKO_REGISTRY", QFile::encodeName(file));
        // The path has just changed, so the store is told to look now and the case does not hang
        // on the recheck interval.
        registry_check_file_now();
        g_warnings.clear();
        if (!*c.reason) {
            EXPECT_TRUE(settings_file_refusal().isEmpty()) << settings_file_refusal().toStdString();
            EXPECT_EQ(read_setting("", "x", 0).toInt(), 7);
            EXPECT_TRUE(write_setting("", "x", 8));
            EXPECT_EQ(read_setting("", "x", 0).toInt(), 8);
            continue;
        }
        const QString reason = settings_file_refusal();
        // The text must give the cause and also name the folder, so that the user can tell which
        // place is meant.
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason)) && reason.contains(folder)) << reason.toStdString();
        // The file holds 7, so the default 0 shows that its contents were not used.
        EXPECT_EQ(read_setting("", "x", 0).toInt(), 0);
        EXPECT_FALSE(write_setting("", "x", 8));
        EXPECT_FALSE(registry_delete_key(RegistryRoot::CurrentUser, "SOFTWARE"));
        EXPECT_TRUE(g_warnings.join('\n').contains(QString::fromUtf8(c.reason))) << g_warnings.join('\n').toStdString();
        // Nothing of the folder changed: the file, its mode, no lock file beside it.
        EXPECT_EQ(test::file_mode(out.fileName()), c.file_mode);
        // Compares the real file byte for byte: neither the refused write nor the refused delete
        // may have altered it.
        QFile in(out.fileName());
        EXPECT_TRUE(in.open(QIODevice::ReadOnly) && in.readAll() == stored);
        EXPECT_FALSE(QFileInfo::exists(file + ".lock"));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        // Hands the folder back to root; a case with a foreign folder gets this far only when the
        // test runs as root.
        if (c.foreign_folder) ::chown(QFile::encodeName(folder).constData(), 0, 0);
    }
    // One not made yet, in a folder of this user's own, is made private.
    const QString fresh = store_.folder() + "/nova/registry.ini";
    qputenv("MERKO_REGISTRY", QFile::encodeName(fresh));
    // A file that does not exist yet is no reason for refusal, as long as its folder can be
    // trusted.
    EXPECT_TRUE(settings_file_refusal().isEmpty());
    EXPECT_TRUE(write_setting("", "x", 9));
    EXPECT_EQ(test::file_mode(fresh), 0600u);
    EXPECT_EQ(read_setting("", "x", 0).toInt(), 9);
}

TEST_F(SettingsFileTest, LinkedFileStaysALink) {
    const QString target = store_.folder() + "/prava.ini";
    // The target does not exist yet, so the link dangles and the write has to create the file
    // behind it. Renaming a new file over the link's own path would turn the link into a plain
    // file and leave the target missing.
    ASSERT_TRUE(QFile::link(target, store_.file()));
    ASSERT_TRUE(write_setting("", "x", 5));
    EXPECT_TRUE(QFileInfo(store_.file()).isSymLink());
    EXPECT_TRUE(QFileInfo(target).isFile());
    EXPECT_EQ(read_setting("", "x", 0).toInt(), 5);
}

TEST_F(SettingsFileTest, DefaultLocationIsTheUsersConfigFolder) {
    const QByteArray previous_config = qgetenv("XDG_CONFIG_HOME");
    // Kept separately because an unset variable and an empty one both give empty bytes, and the
    // end of the test must restore the right one of the two.
    const bool had_config = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qunsetenv("MERKO_REGISTRY");
    // Must come before the first write: with MERKO_REGISTRY gone, the write would otherwise reach
    // the real settings of whoever runs the test.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(store_.folder() + "/config"));
    EXPECT_EQ(settings_file_path(), store_.folder() + "/config/Merko/registry.ini");
    EXPECT_TRUE(write_setting("", "x", 1));
    EXPECT_TRUE(QFileInfo::exists(store_.folder() + "/config/Merko/registry.ini"));
    // The checks above are EXPECT and not ASSERT, so the variable is restored even when one of
    // them fails.
    if (had_config)
        qputenv("XDG_CONFIG_HOME", previous_config);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// Run by ConcurrentProcessesLoseNothing in child processes.
TEST(SettingsChild, DISABLED_WriteKeys) {
    const QString id = qEnvironmentVariable("ZETER_SETTINGS_CHILD");
    const int count = qEnvironmentVariableIntValue("ZETER_SETTINGS_COUNT");
    if (id.isEmpty() || count <= 0)
        GTEST_SKIP() << "only run as a child";
    // Wait for the other child, so that the two really write at the same time.
    const QString go = qEnvironmentVariable("ZETER_SETTINGS_GO");
    // Opening creates an empty file as this child's sign, go.a or go.b, and the temporary closes
    // it at the end of the statement.
    QFile(go + "." + id).open(QIODevice::WriteOnly);
    // The loop has no time limit of its own; if the other child never comes, the parent's wait
    // runs out and destroying its QProcess ends this process.
    while (!QFile::exists(go + ".a") || !QFile::exists(go + ".b"))
        QThread::msleep(1);
    for (int i = 0; i < count; ++i) {
        // The two children write different names, a_0 and b_0 and so on, into the same key, so an
        // update lost between them shows up later as a missing name.
        const QString name = QString("%1_%2").arg(id).arg(i);
        ASSERT_TRUE(write_setting("Vzporedno", name, i, RegistryRoot::Default, true));
        ASSERT_TRUE(write_setting("Vzporedno\\" + id, "zadnji", QString("Čž %1").arg(i), RegistryRoot::Default, true));
        // Each value is read back at once, while the other child may be changing the file.
        ASSERT_EQ(read_setting("Vzporedno", name, -1, false, RegistryRoot::Default, true).toInt(), i);
    }
}

// Each child makes 2 * 150 writes, so 600 go to one file. If a child wrote back contents it had
// read before the other's last change, that change would vanish.
TEST_F(SettingsFileTest, ConcurrentProcessesLoseNothing) {
    constexpr int kCount = 150;
    const QString go = store_.folder() + "/go";
    std::vector<std::unique_ptr<QProcess>> children;
    for (const char* id : {"a", "b"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MERKO_REGISTRY", store_.file());
        env.insert("ZETER_SETTINGS_CHILD", id);
        env.insert("ZETER_SETTINGS_COUNT", QString::number(kCount));
        env.insert("ZETER_SETTINGS_GO", go);
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_filter=SettingsChild.DISABLED_WriteKeys", "--gtest_also_run_disabled_tests"});
        // Both children are started before either is waited for. Waiting for the end inside this
        // loop would hang, because the first child stands still until the second has given its
        // sign.
        ASSERT_TRUE(p->waitForStarted());
        children.push_back(std::move(p));
    }
    for (auto& p : children) {
        ASSERT_TRUE(p->waitForFinished(240'000));
        const QByteArray out = p->readAll();
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << out.toStdString();
        // The exit code is 0 for a skipped test too, so the output must say that the one test
        // really passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
    for (const char* id : {"a", "b"}) {
        for (int i = 0; i < kCount; ++i) {
            const QString name = QString("%1_%2").arg(id).arg(i);
            // The default -1 is no value a child writes, so a lost entry cannot pass for a stored
            // one. ASSERT stops at the first loss instead of printing up to 300 of them.
            ASSERT_EQ(read_setting("Vzporedno", name, -1, false, RegistryRoot::Default, true).toInt(), i) << name.toStdString();
        }
        // This name was overwritten in each round, so the last round must have won: Čž 149 for a
        // count of 150.
        EXPECT_EQ(read_setting(QString("Vzporedno\\") + id, "zadnji", QString(), false, RegistryRoot::Default, true)
                      .toString(),
                  QString("Čž %1").arg(kCount - 1));
    }
    // Reading the file after 600 competing writes must give no complaint about damage.
    EXPECT_TRUE(warnings_about_file().isEmpty()) << g_warnings.join('\n').toStdString();
}

}  // namespace
}  // namespace zeter
