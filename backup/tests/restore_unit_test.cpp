// Databases restored together go in place together: a journal written before the first one
// goes in lets the next start finish what a kill or a failed rename left half done, and
// staged databases of a run that never got so far are removed, the current ones untouched.
#include "backup/restore_unit.h"
#include "backup/tests/backup_fixture.h"
#include "core/system/sealed_journal.h"
#include "testsupport/file_mode.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class RestoreUnit : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() + "/1/";
        ASSERT_TRUE(QDir().mkpath(folder_));
        test::make_database(folder_ + "merko.fdb", 10);
        test::make_database(folder_ + "merko_priloge.fdb", 20);
        test::make_database(folder_ + staged_restore_name("merko.fdb"), 110);
        test::make_database(folder_ + staged_restore_name("merko_priloge.fdb"), 120);
    }
    qint64 rows(const QString& name) const { return test::row_count(folder_ + name); }
    QStringList entries() const { return test::folder_entries(folder_); }

    QTemporaryDir dir_;
    QString folder_;
};

TEST_F(RestoreUnit, BothGoInPlaceAndNothingIsLeft) {
    QString why;
    ASSERT_TRUE(put_restored_in_place(folder_, {"merko.fdb", "merko_priloge.fdb"}, &why)) << why.toStdString();
    EXPECT_EQ(rows("merko.fdb"), 110);
    EXPECT_EQ(rows("merko_priloge.fdb"), 120);
    EXPECT_EQ(entries(), (QStringList{"merko.fdb", "merko_priloge.fdb"}));
}

// The second rename fails (a folder stands under its name): the first is in, the journal
// says what is left, and the next start puts the second in too and says so.
TEST_F(RestoreUnit, AHalfDoneUnitIsFinishedByTheNextStart) {
    ASSERT_TRUE(QFile::remove(folder_ + "merko_priloge.fdb"));
    ASSERT_TRUE(QDir().mkpath(folder_ + "merko_priloge.fdb/x"));
    QString why;
    EXPECT_FALSE(put_restored_in_place(folder_, {"merko.fdb", "merko_priloge.fdb"}, &why));
    EXPECT_TRUE(why.contains("merko_priloge.fdb")) << why.toStdString();
    EXPECT_EQ(rows("merko.fdb"), 110);
    EXPECT_TRUE(entries().contains(".restavriranje.dnevnik")) << entries().join(' ').toStdString();
    EXPECT_EQ(test::file_mode(folder_ + ".restavriranje.dnevnik"), mode_t(0600));

    // A start while the obstacle is still there says what stands half restored.
    QStringList told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(QString::fromUtf8(
        "Restavriranje podjetja 1 je le delno končano: iz varnostnega arhiva je merko.fdb, kot pred restavriranjem je "
        "merko_priloge.fdb.")))
        << told.first().toStdString();
    EXPECT_EQ(rows(staged_restore_name("merko_priloge.fdb")), 120);

    ASSERT_TRUE(QDir(folder_ + "merko_priloge.fdb").removeRecursively());
    told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), QString::fromUtf8("Prekinjeno restavriranje podjetja 1 je dokončano: baze merko.fdb, "
                                              "merko_priloge.fdb so zdaj iz varnostnega arhiva."));
    EXPECT_EQ(rows("merko.fdb"), 110);
    EXPECT_EQ(rows("merko_priloge.fdb"), 120);
    EXPECT_EQ(entries(), (QStringList{"merko.fdb", "merko_priloge.fdb"}));
    // Done: a second start has nothing to say.
    EXPECT_TRUE(finish_restore_journals(dir_.path()).isEmpty());
}

// Killed before the journal: the staged copies and the partial restores go, the databases
// stay as they were, and the start says so; a partial restore of another name stays.
TEST_F(RestoreUnit, StagedCopiesWithoutAJournalAreRemoved) {
    for (const char* name : {".merko_priloge.fdb.skupaj.restore-3fa9", ".merko.fdb.restore-77", ".drugo.fdb.restore-1"}) {
        QFile f(folder_ + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir().mkpath(folder_ + ".unzip-k2Pq/x"));
    QStringList told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Prekinjeno restavriranje podjetja 1 ni zamenjalo nobene baze")) << told.first().toStdString();
    for (const char* name : {"merko.fdb.skupaj", ".merko_priloge.fdb.skupaj.restore-3fa9", ".merko.fdb.restore-77"})
        EXPECT_TRUE(told.first().contains(name)) << name;
    ASSERT_TRUE(QFile::remove(folder_ + ".drugo.fdb.restore-1"));
    // The unpack folder holds a folder, which is not the extraction's: it stays.
    ASSERT_TRUE(QDir(folder_ + ".unzip-k2Pq/x").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder_ + ".unzip-k2Pq"));
    told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("razpakiranja podjetja 1: .unzip-k2Pq")) << told.first().toStdString();
    EXPECT_TRUE(finish_restore_journals(dir_.path()).isEmpty());
    EXPECT_EQ(entries(), (QStringList{"merko.fdb", "merko_priloge.fdb"}));
    EXPECT_EQ(rows("merko.fdb"), 10);
    EXPECT_EQ(rows("merko_priloge.fdb"), 20);
}

// A whole journal that names a path outside the folder moves nothing; one that is not
// whole (written without its end line, too long) neither.
TEST_F(RestoreUnit, AJournalOfOtherNamesMovesNothing) {
    const struct {
        QByteArray text;
        const char* told;
    } cases[] = {{sealed_journal("../merko.fdb\n"), "ni pravilen"},
                 {sealed_journal("/etc/passwd\n"), "ni pravilen"},
                 {QByteArray("../merko.fdb\n"), "ni cel"},
                 {sealed_journal(QByteArray(8192, 'a')), "ni cel"}};
    for (const auto& c : cases) {
        QFile j(folder_ + ".restavriranje.dnevnik");
        ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
        j.write(c.text);
        j.close();
        const QStringList told = finish_restore_journals(dir_.path());
        ASSERT_EQ(told.size(), 1);
        EXPECT_TRUE(told.first().contains(c.told)) << told.first().toStdString();
        EXPECT_EQ(rows("merko.fdb"), 10);
        EXPECT_EQ(rows(staged_restore_name("merko.fdb")), 110);
    }
}

// The journal of a unit that had put its first database in place, cut at every length or
// with any byte changed (and the journal an earlier version wrote without its end line):
// the start applies none of it, removes nothing, and says which database stands as before
// and of which the folder cannot tell. Whole, it is finished.
TEST_F(RestoreUnit, AJournalThatIsNotWholeIsAppliedInNoPart) {
    ASSERT_TRUE(QFile::remove(folder_ + "merko.fdb"));
    ASSERT_TRUE(QFile::rename(folder_ + staged_restore_name("merko.fdb"), folder_ + "merko.fdb"));
    ASSERT_TRUE(QFile(folder_ + ".merko_priloge.fdb.skupaj.restore-3fa9").open(QIODevice::WriteOnly));
    const QByteArray body = "merko.fdb\nmerko_priloge.fdb\n";
    const QByteArray whole = sealed_journal(body);
    const QStringList before = entries();
    const auto inode = [this](const QString& name) { return test::file_inode(folder_ + name); };
    const ino_t data = inode("merko.fdb"), staged = inode(staged_restore_name("merko_priloge.fdb"));
    const auto start_with = [&](const QByteArray& bytes, const std::string& what) {
        SCOPED_TRACE(what);
        QFile j(folder_ + ".restavriranje.dnevnik");
        ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
        j.write(bytes);
        j.close();
        const QStringList told = finish_restore_journals(dir_.path());
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first(),
                  QString::fromUtf8("Dnevnik restavriranja podjetja 1 (") + folder_ +
                      QString::fromUtf8(".restavriranje.dnevnik) ni cel (prekinjen ali poškodovan zapis), zato ga program "
                                        "ne uporabi in ne spremeni ničesar. Stanje: baza merko_priloge.fdb je kot pred "
                                        "restavriranjem (restavrirana baza čaka v merko_priloge.fdb.skupaj); za bazo "
                                        "merko.fdb ni znano, ali je iz varnostnega arhiva (restavrirana baza ne čaka "
                                        "več). Dnevnik in datoteke ostanejo, kot so: preverite baze, pobrišite dnevnik "
                                        "in ponovite restavriranje."));
        QStringList now = entries();
        EXPECT_EQ(now.removeAll(".restavriranje.dnevnik"), 1);
        EXPECT_EQ(now, before);
        EXPECT_EQ(inode("merko.fdb"), data);
        EXPECT_EQ(inode(staged_restore_name("merko_priloge.fdb")), staged);
        EXPECT_TRUE(restore_journal_left(folder_));
    };
    start_with(body, "without its end line");
    for (qsizetype length = 0; length < whole.size(); ++length) start_with(whole.left(length), "cut to " + std::to_string(length));
    for (qsizetype at = 0; at < whole.size(); ++at) {
        QByteArray changed = whole;
        changed[at] = char(changed[at] ^ 0x02);
        start_with(changed, "byte " + std::to_string(at) + " changed");
    }
    if (HasFailure()) return;
    start_with(whole.left(whole.size() / 2), "cut to half");
    QFile j(folder_ + ".restavriranje.dnevnik");
    ASSERT_TRUE(j.open(QIODevice::WriteOnly | QIODevice::Truncate));
    j.write(whole);
    j.close();
    const QStringList told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith("Prekinjeno restavriranje podjetja 1 je dokončano")) << told.first().toStdString();
    EXPECT_EQ(rows("merko.fdb"), 110);
    EXPECT_EQ(rows("merko_priloge.fdb"), 120);
    EXPECT_EQ(entries(), (QStringList{"merko.fdb", "merko_priloge.fdb"}));
}

// A safety restore killed while it unpacked leaves its backups only in a folder of its own
// name, which the next start removes; the backups the archive cycles keep stay.
TEST_F(RestoreUnit, UnpackedBackupsOfAKilledRestoreGoByTheirFolderName) {
    for (const char* name : {"kopija.mrk", "kopija_priloge.mrk"}) ASSERT_TRUE(QFile(folder_ + name).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::remove(folder_ + staged_restore_name("merko.fdb")));
    ASSERT_TRUE(QFile::remove(folder_ + staged_restore_name("merko_priloge.fdb")));
    const QString unpacked = make_unpacked_backups_folder(folder_);
    ASSERT_FALSE(unpacked.isEmpty());
    EXPECT_EQ(test::file_mode(unpacked), mode_t(0700));
    for (const char* name : {"kopija.mrk", "kopija_priloge.mrk", "kopija_dokumenti.mrk"})
        ASSERT_TRUE(QFile(unpacked + name).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QDir().mkpath(unpacked + ".unzip-x1"));
    ASSERT_TRUE(QFile(unpacked + ".unzip-x1/kopija.mrk").open(QIODevice::WriteOnly));
    const QStringList told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().contains("razpakiranja podjetja 1: " + QDir(unpacked).dirName())) << told.first().toStdString();
    EXPECT_EQ(entries(), (QStringList{"kopija.mrk", "kopija_priloge.mrk", "merko.fdb", "merko_priloge.fdb"}));
}

// A restore through a server of another computer replaces one database after the other: a
// kill between them leaves its mark, and the next start says what may stand half restored, once.
TEST_F(RestoreUnit, AKilledRestoreThroughAServerIsToldAtTheNextStart) {
    ASSERT_TRUE(QFile::remove(folder_ + staged_restore_name("merko.fdb")));
    ASSERT_TRUE(QFile::remove(folder_ + staged_restore_name("merko_priloge.fdb")));
    QString why;
    ASSERT_TRUE(mark_server_restore(folder_, {"srv:/data/V0001_PODATKI.FDB", "srv:/data/V0001_PRILOGE.FDB"}, &why))
        << why.toStdString();
    const QStringList told = finish_restore_journals(dir_.path());
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first(), QString::fromUtf8("Restavriranje podjetja 1 na strežniku je bilo prekinjeno: baze "
                                              "srv:/data/V0001_PODATKI.FDB, srv:/data/V0001_PRILOGE.FDB so morda le "
                                              "delno restavrirane. Ponovite restavriranje."));
    EXPECT_TRUE(finish_restore_journals(dir_.path()).isEmpty());
    // A run that ended clears its mark: nothing to say.
    ASSERT_TRUE(mark_server_restore(folder_, {"srv:/data/V0001_PODATKI.FDB"}, &why));
    clear_server_restore_mark(folder_);
    EXPECT_TRUE(finish_restore_journals(dir_.path()).isEmpty());
}

}  // namespace
}  // namespace zeter
