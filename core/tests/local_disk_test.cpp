/*
 * Checks how a path is judged to lie on a fixed disk of this computer, from a bare file system
 * number up to the warning the user sees. The tests climb in layers: the type number, a path, the
 * configured data location, then program folder and server path together. The upper layers take
 * their settings from the shared company record, so each case sets its fields before the call.
 */
#include "core/paths/local_disk.h"
#include "core/state/company_state.h"
#include "testsupport/recording_ui.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class LocalDiskTest : public ::testing::Test {
protected:
    // The company record outlives a test, so it is reset on both sides: fields set here must not
    // reach a later test, nor earlier ones this test.
    void SetUp() override { reset_company_state(); }
    void TearDown() override { reset_company_state(); }
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
};

TEST_F(LocalDiskTest, FileSystemKinds) {
    const struct {
        // The casts keep the braces valid where long has 32 bits: 0x9123683E is above 0x7FFFFFFF
        // and would be a narrowing error.
        long type;
        bool fixed;
    } cases[] = {
        {0xEF53, true},                          // ext2/3/4
        {0x58465342, true},                      // xfs
        {static_cast<long>(0x9123683E), true},   // btrfs
        {0x01021994, true},                      // tmpfs
        {0x6969, false},                         // nfs
        {static_cast<long>(0xFF534D42), false},  // cifs
        {static_cast<long>(0xFE534D42), false},  // smb2
        {0x65735546, false},                     // fuse
        {0x9660, false},                         // iso9660
    };
    for (const auto& c : cases) EXPECT_EQ(file_system_is_fixed_disk(c.type), c.fixed) << std::hex << c.type;
}

TEST_F(LocalDiskTest, PathsOnThisComputer) {
    EXPECT_TRUE(is_on_fixed_disk(dir_.path()));
    EXPECT_TRUE(is_on_fixed_disk(dir_.path() + "/not/yet/made"));  // judged by its parent
    EXPECT_FALSE(is_on_fixed_disk(""));
    EXPECT_FALSE(is_on_fixed_disk("relative/folder"));
    EXPECT_FALSE(is_on_fixed_disk("D:\\MerkoDB"));
}

TEST_F(LocalDiskTest, DataOnLocalDisk) {
    EXPECT_TRUE(data_on_local_disk("relative"));  // no map: nothing to check
    // The map reads host:folder. A foreign host fails even though the folder exists here.
    current_company().map = "OTHER-HOST-XYZ:" + dir_.path();
    EXPECT_FALSE(data_on_local_disk(dir_.path()));
    current_company().map = computer_name().toLower() + ":" + dir_.path();
    EXPECT_TRUE(data_on_local_disk(dir_.path()));
    EXPECT_FALSE(data_on_local_disk("D:\\Merko"));
    // The same call failed just above; setting DBPath alone turns it true. In
    // check_local_installation DBPath works the other way and switches the checks on.
    current_company().DBPath = "x";
    EXPECT_TRUE(data_on_local_disk("D:\\Merko"));
}

TEST_F(LocalDiskTest, LocalInstallationMessages) {
    // No hidden data folder: true even from a network drive.
    EXPECT_TRUE(check_local_installation("D:\\Merko", "Premik", true));
    current_company().DBPath = "DB";

    const QString program = dir_.path();
    const struct {
        QString server_path;
        QString program;
        bool ok;
        QString message;
    } cases[] = {
        {dir_.path(), "D:\\Merko", false, "Premik: Zeter mora biti zagnan na lokalnem disku!"},
        {dir_.path(), program, true, ""},
        {"localhost:" + dir_.path(), program, true, ""},
        {"127.0.0.1/3055:" + dir_.path(), program, true, ""},
        {computer_name().toLower() + ":" + dir_.path(), program, true, ""},
        {"192.168.1.5/3055:D:\\MerkoDB", program, false,
         QString::fromUtf8("Premik: Podatki morajo biti na lokalnem računalniku!\r\n\r\n"
                           "(Pri DBPATH zamenjajte IP (192.168.1.5) z imenom lokalnega računalnika)")},
        {"OTHER-HOST-XYZ:D:\\MerkoDB", program, false, QString::fromUtf8("Premik: Podatki morajo biti na lokalnem računalniku!")},
        {"localhost:D:\\MerkoDB", program, false, QString::fromUtf8("Premik: Podatki morajo biti na lokalnem disku računalnika!")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server_path.toStdString());
        current_company().ServerPath = c.server_path;
        ui_->clear_messages();
        EXPECT_EQ(check_local_installation(c.program, "Premik", true), c.ok);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(ui_->messages().empty());
        } else {
            ASSERT_EQ(ui_->messages().size(), 1u);
            EXPECT_EQ(ui_->last_message().kind, MessageKind::Warning);
            EXPECT_TRUE(ui_->last_message().text.contains(c.message)) << ui_->last_message().text.toStdString();
        }
        // The warning from the first call is cleared, so the silent call must give the same
        // verdict and leave the list empty.
        ui_->clear_messages();
        EXPECT_EQ(check_local_installation(c.program, "Premik", false), c.ok);
        EXPECT_TRUE(ui_->messages().empty());
    }
}

}  // namespace
}  // namespace zeter
