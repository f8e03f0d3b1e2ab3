#include "backup/copies/backup_copy_maker.h"
#include "core/files/temp_files.h"
#include "core/files/zip_files.h"
#include "core/system/data_folder_lock.h"
#include "testsupport/recording_ui.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>
#include <zip.h>

#include <map>

namespace zeter {
namespace {

// The entries of an archive with their contents; every entry is read to its end, so a
// damaged archive gives an empty map.
std::map<QString, QByteArray> zip_contents(const QString& path) {
    std::map<QString, QByteArray> out;
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!z) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(z, zip_uint64_t(i), 0, &st);
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        QByteArray data(qsizetype(st.size), '\0');
        const bool ok = f && zip_fread(f, data.data(), st.size) == zip_int64_t(st.size);
        if (f) zip_fclose(f);
        if (!ok) {
            zip_discard(z);
            return {};
        }
        out[QString::fromUtf8(st.name)] = data;
    }
    zip_discard(z);
    return out;
}

QByteArray bytes_of(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class BackupCopyMakerTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = dir_.path() + "/R&D podatki";
        for (const char* file : {"a/x.dbf", "a/y.TXT", "a/z.exe", "a/.skrita.txt", "b/b1.txt", "b/b2.exe",
                                 "b/sub1/s1.txt", "b/sub1/s2.exe", "b/sub1/deep/d.txt", "b/.skrita/h.txt"})
            put(root_ + "/" + file, QByteArray("vsebina ") + file);
        ASSERT_TRUE(QFile::link(root_ + "/a", root_ + "/b/povezava"));
        QDir().mkpath(dir_.path() + "/cilj");
        archive_ = dir_.path() + "/cilj/" + QFileInfo(dir_.path()).fileName() + ".zip";
    }
    void put(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Copy 1 of folder a (its database and text files); copy 2 of a's database files
    // and b with its direct subfolders, without programs; copy 3 elsewhere.
    rec_kopije list(int temp, const QString& archive) const {
        return {{},
                {1, 0, "Prva", dir_.path() + "/prva.zip", root_ + "/a", "*.dbf;*.txt;", "", "NE"},
                {2, temp, "Druga", archive, root_ + "/a", "*.dbf;", "", "NE"},
                {3, 0, "Tretja", dir_.path() + "/tretja.zip", root_, "", "", "NE"},
                {2, 1 - temp, "ne šteje", "/ne/šteje.zip", root_ + "/b", "", "*.exe;", "DA"}};
    }
    QString name_of(const QString& file) const { return (root_ + "/" + file).mid(1); }

    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    QString root_;
    QString archive_;
};

TEST_F(BackupCopyMakerTest, PacksTheChosenFilesOfTheFoldersAndTheirDirectSubfolders) {
    for (const int temp : {0, 1}) {
        put(archive_, "stari arhiv");
        const BackupCopyResult r = make_backup_copy(list(temp, archive_), 2);
        ASSERT_TRUE(r.ok) << temp << ": " << r.error.toStdString();
        EXPECT_EQ(r.archive, archive_);
        // b's own files and those of its direct subfolder; not the deeper folder, the hidden
        // ones, or the link to a folder (not a plain folder).
        std::map<QString, QByteArray> expected;
        for (const char* file : {"a/x.dbf", "b/b1.txt", "b/sub1/s1.txt"})
            expected[name_of(file)] = QByteArray("vsebina ") + file;
        EXPECT_EQ(r.files, 3) << temp;
        EXPECT_EQ(zip_contents(archive_), expected) << temp;
        // Nothing is left behind: no hidden work file beside the archive, none in the temporary folder.
        EXPECT_EQ(QDir(dir_.path() + "/cilj").entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QFileInfo(archive_).fileName()});
        EXPECT_TRUE(QDir(temp_folder()).entryList({QFileInfo(archive_).fileName()}, QDir::Files).isEmpty());
        ASSERT_EQ(ui_->splashes().size(), std::size_t(temp + 1));
        EXPECT_EQ(ui_->last_splash().text, "Kopiram...");
        EXPECT_FALSE(ui_->last_splash().open);
        EXPECT_TRUE(ui_->last_splash().texts2.contains(root_ + "/a Kopija:2/4")) << ui_->last_splash().texts2.join("|").toStdString();
        EXPECT_TRUE(ui_->messages().empty());
    }
}

// The copy reads the databases of its data folder: while another operation holds the
// folder (a restore replaces them) it waits a while, then makes nothing and says which.
TEST_F(BackupCopyMakerTest, WhileAnotherOperationHoldsTheDataFolderNoCopyIsMade) {
    {
        DataFolderLock restore;
        ASSERT_EQ(restore.take(root_, "restavriranje podjetja 1", 0), QString());
        const BackupCopyResult r = make_backup_copy(list(0, archive_), 2, root_);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("že poteka v drugem programu restavriranje podjetja 1")) << r.error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(archive_));
    }
    const BackupCopyResult r = make_backup_copy(list(0, archive_), 2, root_);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(archive_));
}

// A copy killed half-way leaves its partial archive beside the final one (the writer's and
// the ZIP library's temporaries): the next copy of that archive removes them, unless another
// copy works in that folder (it holds the folder shared), whose files it leaves alone.
TEST_F(BackupCopyMakerTest, TheNextCopyRemovesWhatAKilledOneLeft) {
    const QString name = QFileInfo(archive_).fileName();
    const QString cilj = dir_.path() + "/cilj/";
    const QStringList left{"." + name + ".aB3dE5", "." + name + ".aB3dE5.Xy12Zq"};
    for (const QString& l : left) put(cilj + l, "del arhiva");
    put(cilj + "." + name + ".drugo", "tuja datoteka");
    {
        // Another copy at work there: nothing of it is touched.
        const int other = ::open(QFile::encodeName(cilj).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_SH), 0);
        ASSERT_TRUE(make_backup_copy(list(0, archive_), 2).ok);
        for (const QString& l : left) EXPECT_TRUE(QFileInfo::exists(cilj + l)) << l.toStdString();
        ::close(other);
    }
    ASSERT_TRUE(make_backup_copy(list(0, archive_), 2).ok);
    EXPECT_EQ(QDir(cilj).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              (QStringList{"." + name + ".drugo", name}));
}

// A copy is no wider than the files it holds, whatever the umask and the mode of the copy
// it replaces.
TEST_F(BackupCopyMakerTest, ACopyIsNoWiderThanItsFiles) {
    auto mode_of = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    const mode_t previous = ::umask(022);
    for (const int temp : {0, 1}) {
        put(archive_, "stari arhiv");
        ASSERT_EQ(::chmod(QFile::encodeName(archive_).constData(), 0644), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/a/x.dbf").constData(), 0660), 0);
        for (const char* file : {"/b/b1.txt", "/b/sub1/s1.txt"})
            ASSERT_EQ(::chmod(QFile::encodeName(root_ + file).constData(), 0644), 0);
        ASSERT_TRUE(make_backup_copy(list(temp, archive_), 2).ok);
        EXPECT_EQ(mode_of(archive_), 0640u) << temp;
        ASSERT_EQ(::chmod(QFile::encodeName(root_ + "/b/b1.txt").constData(), 0600), 0);
        ASSERT_TRUE(make_backup_copy(list(temp, archive_), 2).ok);
        EXPECT_EQ(mode_of(archive_), 0600u) << temp;
    }
    ::umask(previous);
}

TEST_F(BackupCopyMakerTest, MaskLists) {
    const struct {
        const char* masks;
        const char* absolute;
    } cases[] = {
        {"*.dbf;*.txt;", "/d/*.dbf;/d/*.txt;"},
        {"*.dbf", ""},  // text after the last ";" is no mask
        {"*.dbf;ostanek", "/d/*.dbf;"},
        {"", ""},
        {"R&D *.txt;", "/d/R&D *.txt;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mask_list_for_folder("/d", c.masks), c.absolute) << c.masks;
        EXPECT_EQ(mask_list_for_folder("/d/", c.masks), c.absolute) << c.masks;
    }
    EXPECT_EQ(split_masks("$*.*;*.dia;*.msg;"), QStringList({"$*.*", "*.dia", "*.msg"}));
    EXPECT_EQ(split_masks("*.exe;*.ovr"), QStringList{"*.exe"});

    // "*.dbf" without its ";" selects nothing; with it the database file.
    rec_kopije l = list(0, archive_);
    l[1].vkljucene = "*.dbf";
    EXPECT_FALSE(make_backup_copy(l, 1).ok);
    EXPECT_FALSE(QFile::exists(l[1].zip_datoteka));
    l[1].vkljucene = "*.DBF;";
    ASSERT_TRUE(make_backup_copy(l, 1).ok);
    EXPECT_EQ(zip_contents(l[1].zip_datoteka).size(), 1u);
    // An empty list packs every plain file of the folder.
    l[1].vkljucene = "";
    l[1].izkljucene = "*.exe;*.txt";  // the second mask has no ";"
    ASSERT_TRUE(make_backup_copy(l, 1).ok);
    std::map<QString, QByteArray> got = zip_contents(l[1].zip_datoteka);
    EXPECT_EQ(got.size(), 2u);
    EXPECT_TRUE(got.count(name_of("a/y.TXT")));
}

// Every failure says why, and the old archive stays as it was.
TEST_F(BackupCopyMakerTest, AFailedCopyKeepsTheOldArchive) {
    const QString blocker = dir_.path() + "/datoteka";
    put(blocker, "ni mapa");
    const struct {
        const char* name;
        int temp;
        QString archive;
        QString folder;  // item 2's folder
        int copy;
        const char* says;
    } cases[] = {
        {"no such copy", 0, archive_, root_ + "/a", 9, "Kopija številka 9 ne obstaja."},
        {"missing item folder", 0, archive_, root_ + "/ni_je", 2, "ne obstaja"},
        {"unwritable target", 0, blocker + "/arhiv.zip", root_ + "/a", 2, "ni mogoče zapisati"},
        {"old archive cannot be replaced", 0, dir_.path() + "/cilj/mapa.zip", root_ + "/a", 2, "ni mogoče zamenjati"},
        {"old archive cannot be replaced, temp", 1, dir_.path() + "/cilj/mapa.zip", root_ + "/a", 2, "Nova kopija je v"},
    };
    put(dir_.path() + "/cilj/mapa.zip/notri.txt", "stari arhiv je mapa");
    for (const auto& c : cases) {
        put(archive_, "stari arhiv");
        rec_kopije l = list(c.temp, c.archive);
        l[2].direktorij = c.folder;
        ui_->clear_messages();
        const BackupCopyResult r = make_backup_copy(l, c.copy);
        EXPECT_FALSE(r.ok) << c.name;
        ASSERT_EQ(ui_->messages().size(), 1u) << c.name;
        EXPECT_EQ(ui_->last_message().kind, MessageKind::Error) << c.name;
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8(c.says))) << c.name << ": "
                                                                                  << ui_->last_message().text.toStdString();
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.says))) << c.name;
        EXPECT_EQ(bytes_of(archive_), "stari arhiv") << c.name;
        EXPECT_EQ(bytes_of(dir_.path() + "/cilj/mapa.zip/notri.txt"), "stari arhiv je mapa") << c.name;
        EXPECT_EQ(QDir(dir_.path() + "/cilj").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2)
            << c.name << ": no work file is left beside the archive";
        for (const auto& s : ui_->splashes()) EXPECT_FALSE(s->open) << c.name;
    }
    // The new copy that could not be put in place is kept, and is whole.
    const QString text = ui_->last_message().text;
    const QString kept = text.mid(text.indexOf("Nova kopija je v ") + 17).section(u'\r', 0, 0).trimmed().chopped(1);
    EXPECT_EQ(zip_contents(kept).size(), 3u) << kept.toStdString();
    QFile::remove(kept);
    QDir().rmdir(QFileInfo(kept).absolutePath());
}

}  // namespace
}  // namespace zeter
