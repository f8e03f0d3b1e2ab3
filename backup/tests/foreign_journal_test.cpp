// A journal a start would obey, forged as a member of the data folder's group could: written
// by another system user, left writable by others, reached through a link, in the unsealed
// form in a folder others may write, or naming a file outside the data folder. Each kind of
// journal (the moves', the restore's, the transfer's, the archive rotation's) is refused with
// its reason and nothing on disk changes; the same journal written by this user is obeyed.
#include "admin/moves/guarded_moves.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/restore_unit.h"
#include "backup/transfer/database_transfer.h"
#include "core/system/sealed_journal.h"
#include "testsupport/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <map>

namespace zeter {
namespace {

constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;

enum class Forgery { None, OtherUser, GroupWritable, Link, UnsealedInSharedFolder, OutsidePath, PathThroughLink };

struct ForgeryCase {
    const char* what;
    Forgery how;
    const char* told;  // part of the reason; empty: obeyed
};

const ForgeryCase kForgeries[] = {
    {"this user's own sealed journal is obeyed", Forgery::None, ""},
    {"written by another system user", Forgery::OtherUser, "je od uporabnika nobody"},
    {"this user's, but the group may write it", Forgery::GroupWritable, "lahko pišejo tudi drugi"},
    {"a link to this user's journal", Forgery::Link, "simbolna povezava"},
    {"unsealed, in a folder the group may write", Forgery::UnsealedInSharedFolder, "prejšnje različice"},
    {"naming a file outside the data folder", Forgery::OutsidePath, "ni v podatkovni mapi"},
    {"naming a file through a link in the data folder", Forgery::PathThroughLink, "ni v podatkovni mapi"},
};

// What a kind's journal acts on, laid out in data (and outside).
struct Scene {
    QString journal;  // its path
    QByteArray body;  // what it says, unsealed
};

struct JournalKindCase {
    const char* name;
    // The files it acts on are kept to the data folder (the restore and rotation name files of
    // their own folder only; a transfer cleans the target folder the user chose, wherever).
    bool confined;
    // stray: the files it acts on named outside the data folder, or through a link in it.
    std::function<Scene(const QString& data, const QString& outside, Forgery stray)> lay;
    std::function<QString(const QString& data)> recover;  // the text told
};

void put(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::write_bytes(path, bytes);
}

const JournalKindCase kKinds[] = {
    {"moves", true,
     [](const QString& data, const QString& outside, Forgery stray) {
         // A finished move: the source's original goes.
         QString source = data + "izvor.txt";
         if (stray == Forgery::OutsidePath) source = outside + "zrtev.txt";
         if (stray == Forgery::PathThroughLink) {
             QFile::link(outside, data + "povezava");
             put(outside + "zrtev.txt", "izvirnik");
             source = data + "povezava/zrtev.txt";
         }
         put(source, "izvirnik");
         put(data + "kopija.txt", "izvirnik");
         const QByteArray body =
             "{\"kind\": \"poskus\", \"phase\": \"committed\", \"extra\": {}, \"moves\": [{\"source\": \"" +
             source.toUtf8() + "\", \"target\": \"" + data.toUtf8() + "kopija.txt\", \"database\": false}]}";
         return Scene{data + ".premik_baz.journal", body};
     },
     [](const QString& data) {
         std::map<QString, JournalKind> kinds;
         kinds[QStringLiteral("poskus")].committed = [](const QJsonObject&, QString*) {
             return std::optional<bool>(true);
         };
         return recover_journal(data + ".premik_baz.journal", kinds, {data}).text;
     }},
    {"restore", false,
     [](const QString& data, const QString&, Forgery) {
         // The restored copy takes the database's name.
         put(data + "1/merko.fdb", "stara baza");
         put(data + "1/merko.fdb.skupaj", "podtaknjena baza");
         return Scene{data + "1/.restavriranje.dnevnik", "merko.fdb\n"};
     },
     [](const QString& data) { return restore_recovery_text(finish_restore_journal(data + "1/"), "podjetja 1"); }},
    {"transfer", false,
     [](const QString& data, const QString& outside, Forgery) {
         // The run's own files go from every folder it names.
         put(outside + "zeter-prenos-zrtev.fdb", "tuja datoteka");
         return Scene{data + ".prenos_podatkov.journal", "{\"folders\": [\"" + outside.toUtf8() + "\"]}"};
     },
     [](const QString& data) {
         QString told;
         recover_interrupted_transfers(data, &told);
         return told;
     }},
    {"rotation", false,
     [](const QString& data, const QString&, Forgery) {
         // Stopped before the new daily archive was in place: the weekly one goes back.
         put(data + "arhiv/mq_01_t1.zip", "tedenski arhiv");
         put(data + "arhiv/.mq_01_new.zip", "nov arhiv");
         return Scene{data + "arhiv/.mq_01_rotation", "mq_01_d1.zip\tmq_01_t1.zip\n"};
     },
     [](const QString& data) { return recover_interrupted_archive(data + "arhiv/", 1); }},
};

// Everything under a folder as lstat shows it, with the bytes of files and links' targets.
std::map<QString, QString> snapshot(const QString& root) {
    std::map<QString, QString> out;
    const std::function<void(const QString&)> walk = [&](const QString& folder) {
        for (const QString& name :
             QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString path = folder + "/" + name;
            struct stat st {};
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0) continue;
            if (name == QLatin1String(".AvtoArhiv.lock")) continue;  // the recovery's own lock
            QString what = QStringLiteral("%1 %2 ").arg(st.st_mode, 0, 8).arg(st.st_uid);
            if (S_ISLNK(st.st_mode))
                what += QFile::symLinkTarget(path);
            else if (S_ISREG(st.st_mode))
                what += QString::fromLatin1(test::file_bytes(path).toHex());
            out[path] = what;
            if (S_ISDIR(st.st_mode)) walk(path);
        }
    };
    walk(root);
    return out;
}

// Writes bytes as name in the folder as the other user, in a child that takes its ids.
bool write_as_other_user(const QString& folder, const QString& name, const QByteArray& bytes) {
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::fchown(dir, 0, kOtherGroup) != 0 || ::fchmod(dir, 02770) != 0) return false;
    const QByteArray file = QFile::encodeName(name);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 ||
            ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            ::_exit(2);
        const int fd = ::openat(dir, file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size() || ::close(fd) != 0)
            ::_exit(3);
        ::_exit(0);
    }
    ::close(dir);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void chmod_folder(const QString& folder, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
}

TEST(ForeignJournal, EveryKindIsObeyedOnlyWhenThisUserWroteItForFilesOfTheDataFolder) {
    for (const JournalKindCase& kind : kKinds) {
        for (const ForgeryCase& c : kForgeries) {
            SCOPED_TRACE(std::string(kind.name) + ": " + c.what);
            if (c.how == Forgery::OtherUser && ::geteuid() != 0) {
                std::cout << "[ skipped  ] " << kind.name << ": " << c.what
                          << " (making a file of another user needs root)\n";
                continue;
            }
            const bool stray = c.how == Forgery::OutsidePath || c.how == Forgery::PathThroughLink;
            if (stray && !kind.confined) continue;
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const QString data = dir.path() + "/podatki/";
            const QString outside = dir.path() + "/drugje/";
            ASSERT_TRUE(QDir().mkpath(data) && QDir().mkpath(outside));
            const Scene scene = kind.lay(data, outside, c.how);
            const QString folder = QFileInfo(scene.journal).absolutePath();
            const QString name = QFileInfo(scene.journal).fileName();
            const bool sealed_form = c.how != Forgery::UnsealedInSharedFolder;
            // The moves' and the transfer's journals of this version name their format.
            const QByteArray body = scene.body.startsWith('{') && sealed_form
                                        ? QByteArray(scene.body).insert(1, " \"format\": 2,")
                                        : scene.body;
            const QByteArray bytes = sealed_form ? sealed_journal(body) : body;
            switch (c.how) {
            case Forgery::OtherUser: ASSERT_TRUE(write_as_other_user(folder, name, bytes)); break;
            case Forgery::Link:
                put(outside + "dnevnik", bytes);
                ASSERT_EQ(::chmod(QFile::encodeName(outside + "dnevnik").constData(), 0600), 0);
                ASSERT_TRUE(QFile::link(outside + "dnevnik", scene.journal));
                break;
            default:
                put(scene.journal, bytes);
                ASSERT_EQ(::chmod(QFile::encodeName(scene.journal).constData(),
                                  c.how == Forgery::GroupWritable ? 0660 : 0600),
                          0);
            }
            if (c.how == Forgery::UnsealedInSharedFolder) chmod_folder(folder, 02770);
            const auto before = snapshot(dir.path());

            const QString told = kind.recover(data);
            if (*c.told) {
                EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
                EXPECT_TRUE(told.contains(scene.journal)) << told.toStdString();
                EXPECT_EQ(snapshot(dir.path()), before);
            } else {
                EXPECT_NE(snapshot(dir.path()), before) << told.toStdString();
                EXPECT_FALSE(QFileInfo::exists(scene.journal)) << told.toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace zeter
