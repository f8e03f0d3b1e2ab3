// The restore from a safety archive with the attachments ticked: both databases come from
// the archive and go in place together, and nothing of the staging is left behind.
#include "archive_fixture.h"
#include "core/system/sealed_journal.h"

#include "backup/auto_archive/archive_restore.h"
#include "backup/auto_archive/auto_archive.h"
#include "backup/restore_unit.h"
#include "backup/tests/backup_fixture.h"
#include "core/sql/executor.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/file_mode.h"

#include <QCheckBox>
#include <QDir>

#include <functional>

namespace zeter {
namespace {

// Drives restore_from_safety_archive for company 1 through a scripted dialog, then judges the
// outcome by row counts, inode numbers, recorded windows and the names left in the company folder.
// Both fixtures first build the databases and run auto_archive_companies under a fixed clock, so a
// test body starts after a successful archive run. Different row counts tell where the attachments
// came from: 30 is the fixture's database, 70 is later work, 55 is a staged copy. The last test
// takes the other way in: it plants a staged file and a journal and lets the archive run finish
// them.
class SafetyRestoreTogether : public test::ArchiveFixture {
protected:
    void SetUp() override {
        test::ArchiveFixture::SetUp();
        make_company_database(1, "merko_priloge.fdb", 30);
        set_wish(1, 1);
        ArchiveRequest r;
        r.from = r.to = 1;
        AutoArchiveRun run;
        run.now = [] { return QDateTime(QDate(2026, 3, 16), QTime(2, 0)); };
        // A fatal failure here makes gtest skip the test body, so no test goes on without its
        // archive.
        ASSERT_TRUE(auto_archive_companies(r, run).ok);
    }
};

TEST_F(SafetyRestoreTogether, DataAndAttachmentsComeBackTogether) {
    const QString data = company_folder(1) + "merko.fdb";
    const QString attachments = company_folder(1) + "merko_priloge.fdb";
    const qint64 data_rows = test::row_count(data);
    // Today's work in both, after the archive.
    ASSERT_TRUE(QFile::remove(attachments));
    // 70 rows against the 30 archived: a count of 30 after the restore can only be the archive's
    // copy, while 70 would mean the live file had stayed.
    make_company_database(1, "merko_priloge.fdb", 70);
    ASSERT_EQ(test::row_count(attachments), 70);

    test::EkranScript script;
    // Queued before the restore is called, because the dialog it works on belongs to that call.
    script.then([](test::EkranDriver& d) {
        for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
            if (box->text().startsWith("Dnevni arhiv") || box->text() == "Restavrira se tudi baza Merko-Priloge")
                d.set_check(box->objectName(), true);
        d.f9();
    });
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Restored) << ui_->take_message_texts().join("\n").toStdString();
    EXPECT_EQ(test::row_count(data), data_rows);
    EXPECT_EQ(test::row_count(attachments), 30);
    const QStringList files = test::folder_entries(company_folder(1));
    // filter() matches any part of a name, so an entry containing "merko.fdb.skupaj.restore-1f"
    // would fail both this check and the next.
    EXPECT_TRUE(files.filter(".skupaj").isEmpty()) << files.join(' ').toStdString();
    EXPECT_TRUE(files.filter(".restore-").isEmpty()) << files.join(' ').toStdString();
    EXPECT_TRUE(files.filter(".unzip-").isEmpty()) << files.join(' ').toStdString();
    // Here contains() compares whole entries: the journal has one fixed name, with no random tag.
    EXPECT_FALSE(files.contains(".restavriranje.dnevnik")) << files.join(' ').toStdString();
}

// The restore's window has the bar and the cancel of the other long jobs. A cancel
// confirmed before anything is restored, or while the data are restored, puts nothing in
// place: both databases stay as they were, and nothing of the staging is left.
TEST_F(SafetyRestoreTogether, ACancelConfirmedLeavesBothDatabasesAsTheyWere) {
    const QString data = company_folder(1) + "merko.fdb";
    const QString attachments = company_folder(1) + "merko_priloge.fdb";
    ASSERT_TRUE(QFile::remove(attachments));
    make_company_database(1, "merko_priloge.fdb", 70);
    // Declared ahead of the cases, since the second one holds it by reference and looks for the
    // file each time it is asked.
    const QString staged_data = company_folder(1) + staged_restore_name("merko.fdb");
    struct Case {
        const char* name;
        std::function<bool()> when;
    };
    // The cases run one after the other on the same files with no rebuild between them: the second
    // relies on the first having changed nothing.
    const std::vector<Case> cases = {{"before the restores", [] { return true; }},
                                     {"during the data's restore", [&] { return QFileInfo::exists(staged_data); }}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A restored database is renamed into place and brings its own inode. For merko.fdb the
        // row count could not show a swap, as nothing was added to it since the archive.
        const ino_t data_inode = test::file_inode(data), attachments_inode = test::file_inode(attachments);
        ui_->clear_messages();
        // Windows recorded earlier, also by the previous case, stay in the list; the scan below
        // starts after them.
        const std::size_t seen = ui_->splashes().size();
        ui_->click_cancel_when(k.when);
        test::EkranScript script;
        script.then([](test::EkranDriver& d) {
            for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
                if (box->text().startsWith("Dnevni arhiv") || box->text() == "Restavrira se tudi baza Merko-Priloge")
                    d.set_check(box->objectName(), true);
            d.f9();
        });
        // gtest evaluates the streamed text only when the check fails, so on success the messages
        // are still there for the next check.
        EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Cancelled)
            << ui_->take_message_texts().join("\n").toStdString();
        EXPECT_TRUE(ui_->take_message_texts().join("\n").contains("je bilo prekinjeno"));
        EXPECT_EQ(test::file_inode(data), data_inode);
        EXPECT_EQ(test::file_inode(attachments), attachments_inode);
        EXPECT_EQ(test::row_count(attachments), 70);
        const QStringList files = test::folder_entries(company_folder(1));
        EXPECT_TRUE(files.filter(".skupaj").isEmpty()) << files.join(' ').toStdString();
        EXPECT_TRUE(files.filter(".restore-").isEmpty()) << files.join(' ').toStdString();
        EXPECT_TRUE(files.filter(".unzip-").isEmpty()) << files.join(' ').toStdString();
        EXPECT_FALSE(files.contains(".restavriranje.dnevnik")) << files.join(' ').toStdString();
        // The restore's own window, with its cancel and its bar.
        int windows = 0;
        for (std::size_t i = seen; i < ui_->splashes().size(); ++i) {
            const auto& window = ui_->splashes()[i];
            if (!window->text.startsWith("Restavriranje podatkov iz varnostnega arhiva")) continue;
            ++windows;
            EXPECT_EQ(window->cancel_buttons, 1);
            EXPECT_TRUE(window->bar_visible[0]);
        }
        // Without this count the loop would pass when no window matched; it also holds both
        // restores to a single window.
        EXPECT_EQ(windows, 1);
    }
}

// The bar moves within each restore as it restores the tables: shares strictly inside the
// data's quarter appear, and it never goes back.
class SafetyRestoreOfTables : public test::ArchiveFixture {
protected:
    void SetUp() override {
        test::ArchiveFixture::SetUp();
        // Added before the archive is made, so that the data's restore has several tables to
        // report progress on.
        test::add_tables(company_folder(1) + "merko.fdb", 5, 30);
        make_company_database(1, "merko_priloge.fdb", 30);
        set_wish(1, 1);
        ArchiveRequest r;
        r.from = r.to = 1;
        AutoArchiveRun run;
        run.now = [] { return QDateTime(QDate(2026, 3, 16), QTime(2, 0)); };
        ASSERT_TRUE(auto_archive_companies(r, run).ok);
    }
};

TEST_F(SafetyRestoreOfTables, TheBarMovesWithTheTablesOfEachRestore) {
    const std::size_t seen = ui_->splashes().size();
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
            if (box->text().startsWith("Dnevni arhiv") || box->text() == "Restavrira se tudi baza Merko-Priloge")
                d.set_check(box->objectName(), true);
        d.f9();
    });
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Restored)
        << ui_->take_message_texts().join("\n").toStdString();
    const test::RecordedSplash* window = nullptr;
    for (std::size_t i = seen; i < ui_->splashes().size(); ++i)
        if (ui_->splashes()[i]->text.startsWith("Restavriranje podatkov iz varnostnega arhiva"))
            window = ui_->splashes()[i].get();
    ASSERT_NE(window, nullptr);
    // Position 0 is the window's first bar, the same one whose visibility the cancel test checks.
    const std::vector<int>& bar = window->bar_positions[0];
    int in_data = 0;
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(bar[i], bar[i - 1]) << testing::PrintToString(bar);
        }
        // Adds 1 for a position strictly between 25 and 50. For 0, 25, 31, 38, 44, 50 the sum is
        // 3, as both ends of the quarter are left out.
        in_data += bar[i] > 25 && bar[i] < 50;
    }
    EXPECT_GE(in_data, 3) << testing::PrintToString(bar);
}

// A restore killed after its journal, then the night's archive: the restore is finished
// before the company is archived, and the log says so.
TEST_F(SafetyRestoreTogether, TheArchiveRunFinishesAHalfDoneRestoreFirst) {
    // Only the attachments are staged, though the journal names both databases: this is the state
    // after merko.fdb has taken its place and before the attachments have.
    test::make_database(company_folder(1) + staged_restore_name("merko_priloge.fdb"), 55);
    QFile journal(company_folder(1) + ".restavriranje.dnevnik");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(sealed_journal("merko.fdb\nmerko_priloge.fdb\n"));
    // Closing flushes the buffered text, so the archive run reads a complete journal.
    journal.close();
    ArchiveRequest r;
    r.from = r.to = 1;
    AutoArchiveRun run;
    run.now = [] { return QDateTime(QDate(2026, 3, 17), QTime(2, 0)); };
    const AutoArchiveResult result = auto_archive_companies(r, run);
    EXPECT_TRUE(result.ok) << result.log_text.toStdString();
    EXPECT_TRUE(result.log_text.contains(QString::fromUtf8(
        "Prekinjeno restavriranje podjetja 1 je dokončano: baze merko.fdb, merko_priloge.fdb so zdaj iz varnostnega arhiva.")))
        << result.log_text.toStdString();
    // 55 rows exist only in the staged copy; 30 would mean the fixture's attachments had stayed in
    // place.
    EXPECT_EQ(test::row_count(company_folder(1) + "merko_priloge.fdb"), 55);
    const QStringList files = test::folder_entries(company_folder(1));
    EXPECT_FALSE(files.contains(".restavriranje.dnevnik")) << files.join(' ').toStdString();
    EXPECT_TRUE(files.filter(".skupaj").isEmpty()) << files.join(' ').toStdString();
}

}  // namespace
}  // namespace zeter
