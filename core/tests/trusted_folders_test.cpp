// Folders reached only through folders nobody else may write: every part from / judged
// without following a link; a sticky folder counts for entries of this user or root.
#include "core/system/trusted_folders.h"
#include "testsupport/shared_folder_users.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

// Each case lays out its own folders below one temporary folder, under letters no other case uses,
// so a mode or owner set for one leaves the rest as they were. The second part uses what the link
// case left behind.
TEST(TrustedFolders, EveryFolderOnTheWayIsJudged) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's folders need root";
    QTemporaryDir dir("/tmp/zeter-poti-XXXXXX");
    ASSERT_TRUE(dir.isValid());
    const QString top = dir.path();
    // QTemporaryDir makes its folder for the owner alone; 0755 lets others read but not write, so
    // the top is itself a folder that passes and each refusal comes from what a case adds below
    // it.
    ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), 0755), 0);
    const auto mode = [](const QString& path, mode_t m) {
        return ::chmod(QFile::encodeName(path).constData(), m) == 0;
    };
    // lchown changes a link itself, never what it points to. The group becomes the shared one
    // along with the owner, which gives the group bits of a mode such as 02770 someone to apply
    // to.
    const auto owner = [](const QString& path, uid_t uid) {
        return ::lchown(QFile::encodeName(path).constData(), uid, test::kSharedGroup) == 0;
    };
    struct Case {
        const char* name;
        std::function<bool()> lay_out;
        const char* path;  // below top
        const char* told;  // empty: trusted
    };
    const std::vector<Case> cases = {
        {"root's folders", [&] { return QDir().mkpath(top + "/a/b"); }, "/a/b", ""},
        {"a link on the way", [&] { return QDir().mkpath(top + "/c") && QFile::link(top + "/c", top + "/l"); }, "/l",
         "je povezava"},
        {"a folder the group may write on the way",
         [&] { return QDir().mkpath(top + "/g/d") && owner(top + "/g", 0) && mode(top + "/g", 02770); }, "/g/d",
         "lahko pišejo tudi drugi"},
        {"the folder itself open to the group", [&] { return QDir().mkpath(top + "/h") && mode(top + "/h", 0775); },
         "/h", "lahko pišejo tudi drugi"},
        {"a member's folder on the way",
         [&] { return QDir().mkpath(top + "/m/d") && owner(top + "/m", test::kMemberB); }, "/m/d", "je od uporabnika"},
        {"root's folder in a sticky folder", [&] { return QDir().mkpath(top + "/s/d") && mode(top + "/s", 01777); },
         "/s/d", ""},
        {"a member's folder in a sticky folder",
         [&] { return QDir().mkpath(top + "/t/d") && mode(top + "/t", 01777) && owner(top + "/t/d", test::kMemberB); },
         "/t/d", "lahko pišejo tudi drugi"},
        {"a \"..\" part", [] { return true; }, "/a/../a", "ima del"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.lay_out());
        QString why;
        const int fd = open_trusted_folder(top + c.path, false, &why);
        if (fd >= 0) ::close(fd);
        // An empty text is told by its first character, the closing zero.
        if (*c.told == 0) {
            EXPECT_GE(fd, 0) << why.toStdString();
        } else {
            EXPECT_EQ(fd, -1);
            EXPECT_TRUE(why.contains(QString::fromUtf8(c.told))) << why.toStdString();
        }
    }
    // Made when missing: this user's, 0755 whatever the umask; never below a link.
    const mode_t old_mask = ::umask(0);
    QString why;
    const int made = open_trusted_folder(top + "/nova/mapa", true, &why);
    ::umask(old_mask);
    // The umask is restored before this check: a failed ASSERT leaves the test at once, and the
    // mask of 0 would stay for the whole process.
    ASSERT_GE(made, 0) << why.toStdString();
    ::close(made);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(top + "/nova/mapa").constData(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits, so an extra
    // one of these fails too.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // /l still points to /c from the second case, so a followed link would show up as /c/nova.
    EXPECT_EQ(open_trusted_folder(top + "/l/nova", true, &why), -1);
    EXPECT_FALSE(QFileInfo::exists(top + "/c/nova"));
}

}  // namespace
}  // namespace zeter
