// Family codes, the working folder's checks and file moves, and the local-copy start's
// copy, on real folders.
#include "admin/family_codes.h"
#include "admin/firebird_location.h"
#include "admin/firebird_versions.h"
#include "admin/local_copy.h"
#include "admin/program_entry.h"
#include "admin/working_folder.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

namespace zeter {
namespace {

// Checks the helpers a program start leans on, mostly against real files in temporary folders. The
// working folder tests pass a filled input through its checks and then move a company's files. The
// local copy tests go from choosing the target, through refreshing and refusing the copy, to the
// arguments handed on. The Firebird tests turn flags and on-disk structure numbers into version
// codes and names, and look for installed tools. put() supplies the files: it makes the missing
// parent folders and replaces earlier contents, and a failed open ends only put() itself.
void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Numbers without a family give an empty code, negative ones included, and two numbers may share a
// code, as 2 and 26 do.
TEST(FamilyCodes, TableAndOutside) {
    const std::pair<int, const char*> cases[] = {{26, "WYRN"}, {2, "WYRN"},    {27, ""},  {0, ""},   {34, ""},
                                                 {1, ""},      {31, "ZUZADUV"}, {32, "OMU"}, {33, ""}, {22, "QUNTO"},
                                                 {-5, ""},     {13, "YKA"}};
    for (const auto& [n, code] : cases) EXPECT_EQ(program_family_code(n), QString::fromLatin1(code)) << n;
}

class WorkingFolderTest : public ::testing::Test {
protected:
    // exe_dir ends in a slash, while the tests pass the program folder without one, so the
    // comparison has to cope with both forms. The password is stored in upper case and typed in
    // lower case in most rows, which shows that case does not matter.
    void SetUp() override {
        reset_company_state();
        current_company().exe_dir = dir_.path() + "/Merko/";
        ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "TAJNO", RegistryRoot::Default, true));
    }
    void TearDown() override { reset_company_state(); }
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

TEST_F(WorkingFolderTest, ChecksInTheirOrder) {
    struct Case {
        WorkingFolderInput input;
        const char* error;
        WorkingFolderField field;
    };
    const QString program = dir_.path() + "/Merko";
    const QString other = dir_.path() + "/Delo";
    // Only these two folders are made. The company folders 5 and 12 in the table stay missing on
    // purpose, so their rows show which check comes first.
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QDir().mkpath(program + "/delo5"));
    // A row holds the folder, the move flag, the first and last company, the password and the
    // clearing flag, then the expected error and field. The order shows in rows with two faults:
    // /5 is missing yet is refused as a company folder, and /proc/delo is refused as missing
    // before its device matters. The range 20 to 0 is not reversed, because 0 stands for no limit
    // given, so that row gets as far as its wrong password.
    const Case cases[] = {
        {{program, false, 0, 0, "tajno", false},
         "Izbrana mapa je enaka direktoriju programa (exe-dir)!",
         WorkingFolderField::Folder},
        // A folder that is not there is not stored.
        {{dir_.path() + "/ni", false, 0, 0, "tajno", false}, "Izbrana mapa \"", WorkingFolderField::Folder},
        {{"/proc/delo", false, 0, 0, "tajno", false},
         "Izbrana mapa \"/proc/delo/\" ne obstaja!",
         WorkingFolderField::Folder},
        // Another device, said in this system's words.
        {{"/proc", false, 0, 0, "tajno", false},
         "Izbrana mapa mora biti v istem datotečnem sistemu (na isti napravi)",
         WorkingFolderField::Folder},
        {{program + "/5", false, 0, 0, "tajno", false}, "Izbrana mapa je v mapi podjetja", WorkingFolderField::Folder},
        {{program + "/12/delo/", false, 0, 0, "tajno", false},
         "Izbrana mapa je v mapi podjetja",
         WorkingFolderField::Folder},
        {{program + "/delo5", false, 0, 0, "tajno", false}, "", WorkingFolderField::None},
        {{other, true, 20, 10, "tajno", false}, "Prva številka podjetja večja od druge!", WorkingFolderField::To},
        {{other, true, 20, 0, "narobe", false},
         "Vnešeno geslo uporabnika Admin ni pravilno!",
         WorkingFolderField::Password},
        {{other, false, 0, 0, "  ", false}, "Vnesite geslo uporabnika Admin!", WorkingFolderField::Password},
        // Clearing still wants the password; the folder itself is not checked.
        {{program, true, 0, 0, "", true}, "Vnesite geslo uporabnika Admin!", WorkingFolderField::Password},
        {{other, true, 0, 0, " tajno ", false}, "", WorkingFolderField::None},
    };
    // The row is copied because the check rewrites its input, and the table is const.
    for (Case c : cases) {
        const WorkingFolderCheck check = check_working_folder_input(c.input);
        // "pogon" is the word for a drive, which no message may use on this system.
        EXPECT_FALSE(check.error.contains(QString::fromUtf8("pogon"))) << check.error.toStdString();
        // An empty expected text means the input is accepted. Otherwise the start of the message
        // is enough, since some messages go on with a path.
        if (*c.error == 0)
            EXPECT_TRUE(check.error.isEmpty()) << check.error.toStdString();
        else
            EXPECT_TRUE(check.error.startsWith(QString::fromUtf8(c.error))) << check.error.toStdString() << " / " << c.error;
        EXPECT_EQ(check.field, c.field) << c.error;
    }
    // A wrong password where one is set says no more; with none set, the refusal names
    // the setting to make and the settings file that holds it.
    WorkingFolderInput refused{other, false, 0, 0, "narobe", false};
    const QString wrong = check_working_folder_input(refused).error;
    EXPECT_FALSE(wrong.contains("admin_password_1")) << wrong.toStdString();
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "", RegistryRoot::Default, true));
    // The input is filled afresh because the call before may have changed it.
    refused = {other, false, 0, 0, "narobe", false};
    const QString unset = check_working_folder_input(refused).error;
    EXPECT_TRUE(unset.startsWith(QString::fromUtf8("Vnešeno geslo uporabnika Admin ni pravilno!"))) << unset.toStdString();
    EXPECT_TRUE(unset.contains("admin_password_1")) << unset.toStdString();
    EXPECT_TRUE(unset.contains(settings_.file())) << unset.toStdString();
    // The password is set again, since the two accepted inputs below need it.
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "TAJNO", RegistryRoot::Default, true));

    // An accepted input comes back completed: the folder gets its closing slash, and a range of 0
    // to 0 becomes 1 to 5000.
    WorkingFolderInput all{other, true, 0, 0, "tajno", false};
    ASSERT_TRUE(check_working_folder_input(all).error.isEmpty());
    EXPECT_EQ(all.folder, other + "/");
    EXPECT_EQ(all.from, 1);
    EXPECT_EQ(all.to, 5000);
    // Clearing accepts even the program folder, which is refused otherwise, because the folder is
    // not looked at. The check then empties the folder and turns the moving of files off, although
    // the input asked for it.
    WorkingFolderInput clearing{program, true, 3, 4, "TAJNO", true};
    ASSERT_TRUE(check_working_folder_input(clearing).error.isEmpty());
    EXPECT_TRUE(clearing.folder.isEmpty());
    EXPECT_FALSE(clearing.move_files);
}

// A folder that takes no new file is refused at the dialog (not for root, whom the
// permission bits do not stop).
TEST_F(WorkingFolderTest, AFolderThatTakesNoFileIsRefused) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into a folder of mode 0555";
    const QString locked = dir_.path() + "/Zaklenjena";
    ASSERT_TRUE(QDir().mkpath(locked));
    // Without the owner's write bit the folder can still be entered and listed, so only the making
    // of a file fails.
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
    WorkingFolderInput input{locked, false, 0, 0, "tajno", false};
    const WorkingFolderCheck check = check_working_folder_input(input);
    // The result is already held in check, so the write permission can be given back before the
    // expectations run.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(check.error,
              QString::fromUtf8("V izbrano mapo \"") + locked + QString::fromUtf8("/\" ni mogoče pisati!"));
    EXPECT_EQ(check.field, WorkingFolderField::Folder);
}

// Databases are told by their extension in either case, .fdb and .GDB alike, and the safety
// archives by their names, also in either case. An ordinary file leaves the company folder only
// when its name is free at the target.
TEST_F(WorkingFolderTest, MovesAllButDatabasesAndSubfolders) {
    const QString company = dir_.path() + "/Merko/7/";
    put(company + "merko.fdb", "db");
    put(company + "STARO.GDB", "db");
    put(company + "izpis.pdf", "pdf");
    put(company + "Arhiv/dnevni.zip", "zip");
    put(company + "zaseden.txt", "novo");
    // The safety archives stay for the restore, which reads them in the company folder.
    put(company + "mq_07_d3.zip", "zip");
    put(company + "MQ_07_M12.ZIP", "zip");
    put(company + "podw.zip", "zip");
    const QString work = dir_.path() + "/Delo/";
    put(work + "7/zaseden.txt", "staro");  // a name taken there: the file stays
    // Nine files lie under the company folder and only izpis.pdf goes. The result counts files
    // really moved, so zaseden.txt, held back by its namesake, is not in it.
    EXPECT_EQ(move_company_files_to_working_folder(7, work), 1);
    EXPECT_TRUE(QFile::exists(work + "7/izpis.pdf"));
    EXPECT_FALSE(QFile::exists(company + "izpis.pdf"));
    for (const char* stays :
         {"merko.fdb", "STARO.GDB", "Arhiv/dnevni.zip", "zaseden.txt", "mq_07_d3.zip", "MQ_07_M12.ZIP", "podw.zip"})
        EXPECT_TRUE(QFile::exists(company + stays)) << stays;
    // The file already in the working folder must keep its own contents; "novo" here would mean
    // that the move had overwritten it.
    QFile kept(work + "7/zaseden.txt");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("staro"));
    // No company folder: nothing; a subfolder that cannot be made: a warning.
    EXPECT_EQ(move_company_files_to_working_folder(8, work), 0);
    // Company 7 still has its folder, so the call gets as far as making the subfolder, which /proc
    // does not allow. The -1 keeps this failure apart from 0, nothing moved.
    EXPECT_EQ(move_company_files_to_working_folder(7, "/proc/ne-gre"), -1);
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Warning);
}

// The target is the folder from the setting plus the program's own file name. The word
// LocalTempDir, in either case, stands for the temporary folder given as the third argument. No
// value means that no local copy is to be made.
TEST(LocalCopy, TargetOfTheSetting) {
    QTemporaryDir dir;
    const QString program = dir.path() + "/srv/zeter";
    // A blank setting gives no target, even though a temporary folder is supplied.
    EXPECT_EQ(local_copy_target(program, " ", "/tmp/z"), std::nullopt);
    EXPECT_EQ(local_copy_target(program, "LocalTempDir", dir.path() + "/tmp"), dir.path() + "/tmp/zeter");
    EXPECT_EQ(local_copy_target(program, dir.path() + "/lokalno", {}), dir.path() + "/lokalno/zeter");
    // Already running from there, or a network folder: nothing to do.
    EXPECT_EQ(local_copy_target(program, dir.path() + "/srv", {}), std::nullopt);
    EXPECT_EQ(local_copy_target(dir.path() + "/tmp/zeter", "LOCALTEMPDIR", dir.path() + "/tmp"), std::nullopt);
    // A network path is recognised with backslashes and with forward slashes.
    EXPECT_EQ(local_copy_target(program, "\\\\server\\share", {}), std::nullopt);
    EXPECT_EQ(local_copy_target(program, "//server/share", {}), std::nullopt);
}

TEST(LocalCopy, CopiesWhenChangedAndKeepsTheOldCopy) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    const QString program = dir.path() + "/srv/zeter";
    const QString target = dir.path() + "/lokalno/zeter";
    put(program, "verzija 1");
    // put() gives no execute permission, and the check below wants the copy to carry it over from
    // the program.
    ASSERT_TRUE(QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner));
    ASSERT_TRUE(refresh_local_copy(program, target));
    // The copy takes the program's modification time, not the time of copying.
    EXPECT_EQ(QFileInfo(target).lastModified(), QFileInfo(program).lastModified());
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    // A splash is shown when a copy is made, so their number tells whether the next call copied
    // again.
    EXPECT_EQ(ui->splashes().size(), 1u);
    // Unchanged: no copy.
    ASSERT_TRUE(refresh_local_copy(program, target));
    EXPECT_EQ(ui->splashes().size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.path() + "/lokalno/OldLocalzeter"));
    // A newer program: copied again, the previous copy under its OldLocal name.
    {
        // ReadWrite does not cut the file short, but "verzija 2" is as long as "verzija 1" and
        // covers it whole. The size therefore stays 9 bytes, and only the contents and the time
        // differ.
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("verzija 2");
        // The bytes must reach the file before its time is set; a write at closing would replace
        // the time with the present one.
        f.flush();
        ASSERT_TRUE(f.setFileTime(QFileInfo(program).lastModified().addSecs(60), QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(refresh_local_copy(program, target));
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("verzija 2"));
    QFile old(dir.path() + "/lokalno/OldLocalzeter");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("verzija 1"));
    // No temporary files are left behind.
    EXPECT_EQ(QDir(dir.path() + "/lokalno").entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A newer program that cannot be put in place (the previous copy cannot be kept under its
// OldLocal name, or the rename onto the copy fails) is refused with the reason: the copy
// stays under its name as it was and nothing is left beside it.
TEST(LocalCopy, ACopyThatCannotBePutInPlaceIsRefusedAndThePreviousStays) {
    // The first round blocks the keeping of the old copy, the second the rename that puts the new
    // one in place.
    for (const bool old_name_taken : {true, false}) {
        SCOPED_TRACE(old_name_taken);
        test::RecordingUiGuard ui;
        QTemporaryDir dir;
        const QString program = dir.path() + "/srv/zeter";
        const QString target = dir.path() + "/lokalno/zeter";
        put(program, "verzija 1");
        ASSERT_TRUE(refresh_local_copy(program, target));
        // A folder with a file inside takes the OldLocal name. A rename cannot replace a folder
        // that is not empty, so the previous copy has nowhere to go.
        if (old_name_taken) put(dir.path() + "/lokalno/OldLocalzeter/zaseda", "x");
        put(program, "verzija 2");
        QString why;
        {
            // The injected failure lasts only for this block, so the file checks after it work
            // with ordinary calls again.
            test::FailingCalls calls;
            if (!old_name_taken) calls.fail_rename("zeter", EIO);
            EXPECT_FALSE(refresh_local_copy(program, target, &why));
            // With the name taken the refusal comes from the real folder and no injected failure
            // is used; in the other round the one failed rename must have been reached.
            EXPECT_EQ(calls.failures(), old_name_taken ? 0 : 1);
        }
        EXPECT_TRUE(why.contains(old_name_taken ? "OldLocalzeter" : "ni mogoče kopirati")) << why.toStdString();
        QFile copy(target);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
        EXPECT_EQ(copy.readAll(), QByteArray("verzija 1"));
        // The listing comes sorted by name, so the blocking folder stands before zeter.
        QStringList expected = {"zeter"};
        if (old_name_taken) expected.prepend("OldLocalzeter");
        EXPECT_EQ(QDir(dir.path() + "/lokalno").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  expected);
    }
}

// The copy is trusted by its contents only, and only in a folder nobody else can write.
TEST(LocalCopy, ContentsDecideAndAFolderOthersCanWriteIsRefused) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    const QString program = dir.path() + "/srv/zeter";
    const QString target = dir.path() + "/lokalno/zeter";
    put(program, "pravi program");
    ASSERT_TRUE(refresh_local_copy(program, target));
    // Planted: the same size and time stamp, other contents.
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // The 12 new bytes go over the 13 of "pravi program" without cutting the file, so its last
        // letter stays and the size is still 13. With the time stamp set back as well, only a
        // comparison of the contents can tell the files apart.
        f.write("podtaknjeno!");
        f.flush();
        ASSERT_TRUE(f.setFileTime(QFileInfo(program).lastModified(), QFileDevice::FileModificationTime));
    }
    ASSERT_EQ(QFileInfo(target).size(), QFileInfo(program).size());
    ASSERT_TRUE(refresh_local_copy(program, target));
    QFile copy(target);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("pravi program"));
    copy.close();

    struct Case {
        QString folder;
        QFileDevice::Permissions folder_mode;
        QFileDevice::Permissions file_mode;
    };
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    // The first two rows open the folder to others or to the group. In the third the folder is the
    // owner's alone and the file itself is writable by others. An empty file mode leaves the
    // file's permissions as put() made them.
    const Case refused[] = {
        {dir.path() + "/skupna", owner | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther, {}},
        {dir.path() + "/skupina", owner | QFileDevice::WriteGroup | QFileDevice::ExeGroup, {}},
        {dir.path() + "/datoteka", owner, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteOther},
    };
    for (const Case& c : refused) {
        ASSERT_TRUE(QDir().mkpath(c.folder));
        ASSERT_TRUE(QFile::setPermissions(c.folder, c.folder_mode));
        const QString planted = c.folder + "/zeter";
        // The file goes in after the folder's permissions are set, which works because the owner
        // keeps write access in these modes.
        put(planted, "podtaknjeno");
        if (c.file_mode) {
            ASSERT_TRUE(QFile::setPermissions(planted, c.file_mode));
        }
        QString why;
        // A refusal must also give its reason, and the file found there must be neither replaced
        // nor removed.
        EXPECT_FALSE(refresh_local_copy(program, planted, &why)) << c.folder.toStdString();
        EXPECT_FALSE(why.isEmpty());
        QFile p(planted);
        ASSERT_TRUE(p.open(QIODevice::ReadOnly));
        EXPECT_EQ(p.readAll(), QByteArray("podtaknjeno"));  // left alone, and not run
    }
    // A link in place of the folder.
    ASSERT_TRUE(QFile::link(dir.path() + "/lokalno", dir.path() + "/povezava"));
    // The link leads to lokalno, which was accepted above under its own name, so it is the link
    // that is refused.
    EXPECT_FALSE(refresh_local_copy(program, dir.path() + "/povezava/zeter"));
    // A missing folder is made for this user only.
    ASSERT_TRUE(refresh_local_copy(program, dir.path() + "/nova/mapa/zeter"));
    // An empty text means no objection: a folder made by the refresh has to pass the same check
    // that refuses others.
    EXPECT_EQ(local_copy_refusal(dir.path() + "/nova/mapa"), QString());
}

TEST(LocalCopy, TheCopysWordsAreTheParents) {
    // The word is taken out wherever it stands after the first argument, in either case and
    // however often; the other arguments keep their order.
    EXPECT_EQ(without_local_start({"Arhiv", "x", "y", "LocalStart=/podatki/"}), QStringList({"Arhiv", "x", "y"}));
    EXPECT_EQ(without_local_start({"K0", "LOCALSTART=/a/", "LocalStart=/b/"}), QStringList({"K0"}));
    // The first argument is the word itself.
    EXPECT_EQ(without_local_start({"LOCALSTART=/a/", "Arhiv"}), QStringList({"LOCALSTART=/a/", "Arhiv"}));
    // When the word is given twice the last one counts, and its folder gets a closing slash: "/b"
    // comes back as "/b/".
    EXPECT_EQ(local_start_argument({"Arhiv", "LocalStart=/a", "LOCALSTART=/b"}), std::optional<QString>("/b/"));
}

TEST(FirebirdVersions, CodesFromFlagsOrTheOnDiskStructureAndTheirNames) {
    struct Case {
        // A pointer to the flag that the row sets; null leaves the flags off, so the code must
        // come from the structure numbers.
        bool TPodatkiIBInfo::*flag;
        int major;
        int minor;
        int code;
    };
    // Structure 11.2 gives 25, while 11.7, a minor number not known, falls back to 20 for its
    // major one; 10.1 gives 0. A flag outweighs the numbers: ver_fb_15x with 12.0 gives 15, where
    // 12.0 alone gives 30.
    const Case cases[] = {
        {nullptr, 12, 0, 30},  {nullptr, 11, 0, 20},  {nullptr, 11, 1, 21},  {nullptr, 11, 2, 25},
        {nullptr, 11, 7, 20},  {nullptr, 13, 0, 40},  {nullptr, 13, 1, 50},  {nullptr, 10, 1, 0},
        {nullptr, 0, 0, 0},    {&TPodatkiIBInfo::ver_firebird, 0, 0, 10},    {&TPodatkiIBInfo::ver_fb_15x, 12, 0, 15},
        {&TPodatkiIBInfo::ver_fb_3x, 13, 1, 30}, {&TPodatkiIBInfo::ver_fb_5x, 0, 0, 50},
    };
    for (const Case& c : cases) {
        TPodatkiIBInfo info;
        if (c.flag) info.*c.flag = true;
        info.major_version = c.major;
        info.minor_version = c.minor;
        EXPECT_EQ(firebird_version_code(info), c.code) << c.major << "." << c.minor;
    }
    // A later flag loses to an earlier one of the list.
    TPodatkiIBInfo both;
    // ver_firebird alone would give 10, so the result shows that the flag for the particular
    // version is asked first.
    both.ver_firebird = both.ver_fb_4x = true;
    EXPECT_EQ(firebird_version_code(both), 40);

    // Codes outside the list, such as 0 and 31, get the placeholder name Firebird-X.Y instead of
    // an empty text.
    const std::pair<int, const char*> names[] = {{5, "Interbase-5.6"}, {6, "Interbase-6.0"}, {10, "Firebird-1.0"},
                                                 {15, "Firebird-1.5"},  {20, "Firebird-2.0"},  {21, "Firebird-2.1"},
                                                 {25, "Firebird-2.5"},  {30, "Firebird-3.0"},  {40, "Firebird-4.0"},
                                                 {50, "Firebird-5.0"},  {0, "Firebird-X.Y"},   {31, "Firebird-X.Y"}};
    for (const auto& [code, name] : names) EXPECT_EQ(firebird_version_name(code), name) << code;
    // The index runs from the newest version, 1 for code 50, to the oldest, 8 for code 10. Code 5
    // has a name but no place in the list, so it gives 0.
    EXPECT_EQ(firebird_version_index(50), 1);
    EXPECT_EQ(firebird_version_index(10), 8);
    EXPECT_EQ(firebird_version_index(5), 0);
    // The two functions must undo each other over the whole list, so a version added to only one
    // of them would fail here.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(firebird_version_index(firebird_version_by_index(i)), i);
    EXPECT_EQ(firebird_version_by_index(9), 0);
    EXPECT_EQ(ods_version_code(12, 0), 30);
    EXPECT_EQ(ods_version_code(13, 1), 50);
    EXPECT_EQ(ods_version_code(14, 0), 0);
}

// The version comes from the name of the security database, since the files put here are empty:
// security5.fdb gives 5.0. A folder counts only when it also has the tools.
TEST(FirebirdLocation, InstallationsNewestFirstAndTheChoiceKept) {
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    put(dir.path() + "/fb3/security3.fdb", "");
    put(dir.path() + "/fb3/bin/gbak", "");
    put(dir.path() + "/fb5/security5.fdb", "");
    put(dir.path() + "/fb5/bin/gbak", "");
    put(dir.path() + "/brez/security4.fdb", "");  // no tools: no installation
    // The older installation is passed first, so the expected order must come from sorting by
    // version. The last folder does not exist and is passed over.
    const std::vector<FirebirdInstallation> found =
        find_firebird_installations({dir.path() + "/fb3", dir.path() + "/fb5", dir.path() + "/brez", dir.path() + "/ni"});
    // This has to stop the test when it fails, because the lines below index both entries.
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].version, "5.0");
    EXPECT_EQ(found[0].tools_folder, dir.path() + "/fb5/bin/");
    EXPECT_EQ(found[1].version, "3.0");
    bool changed = false;
    ASSERT_TRUE(write_firebird_location(found[0].tools_folder, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(read_setting("Firebird", "MapaOrodij", QString(), true, RegistryRoot::Default, true).toString(),
              found[0].tools_folder);
    // The same choice again, or none, writes nothing.
    ASSERT_TRUE(write_firebird_location(found[0].tools_folder, &changed));
    EXPECT_FALSE(changed);
    ASSERT_TRUE(write_firebird_location(" ", &changed));
    EXPECT_FALSE(changed);
}

}  // namespace
}  // namespace zeter
