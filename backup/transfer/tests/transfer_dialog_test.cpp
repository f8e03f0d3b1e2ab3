// "Prenos podatkov na drug cilj" from the main form on a demo data folder: the folder
// asked and remembered, the question before an overwrite, and a target that survives a
// transfer failing half-way.
#include "backup/transfer/database_transfer.h"
#include "backup/transfer/register_transfer.h"
#include "backup/transfer/transfer_dialog.h"
#include "backup/transfer/transfer_faults.h"
#include "backup_fixture.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "paramdialog/testing/ekran_script.h"
#include "register_fixture.h"
#include "testsupport/loopback_port.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::folder_entries;
using test::row_count;
using test::sha256_of;

class TransferDialogTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        ASSERT_TRUE(QFile::remove(folder() + "1/merko.fdb"));
        test::make_database(folder() + "1/merko.fdb", 700);
        target_folder_ = folder() + "cilj";
        ASSERT_TRUE(QDir().mkpath(target_folder_));
    }
    void TearDown() override {
        set_transfer_fault_hook({});
        RegisterFixture::TearDown();
    }
    // One run of the command with the folder typed into its dialog.
    void run_dialog_with(const QString& typed) {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        ASSERT_TRUE(form.go_to_company(1));
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            shown_folder_ = d.text("VNOS_1");
            d.set_text("VNOS_1", typed);
            d.f9();
        });
        transfer_data_dialog(form);
        EXPECT_EQ(script.played(), 1);
    }
    QString target() const { return target_folder_ + "/merko.fdb"; }
    std::vector<test::RecordedMessage> confirmations() const {
        std::vector<test::RecordedMessage> out;
        for (const test::RecordedMessage& m : ui_->messages())
            if (m.kind == MessageKind::Confirmation) out.push_back(m);
        return out;
    }

    QString target_folder_;
    QString shown_folder_;
};

TEST_F(TransferDialogTest, TheFolderIsRememberedAndAnOverwriteIsAskedWithNoAsDefault) {
    // Typed without a trailing separator: stored with one.
    ui_->answer_next(true);
    run_dialog_with(target_folder_);
    EXPECT_EQ(read_ini_value(ini_file(), "CILJ", "PRENOS_PODATKOV"), target_folder_ + "/");
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_TRUE(confirmations()[0].default_yes);
    EXPECT_TRUE(confirmations()[0].text.contains("Ali zares prenesem podatke (1) Demo d.o.o.?"))
        << confirmations()[0].text.toStdString();
    EXPECT_TRUE(ui_->last_message().text.contains("Prenos podatkov je uspešno končan!"));
    EXPECT_EQ(row_count(target()), 700);

    // The target exists now: the question names it and the default answer keeps it.
    ui_->clear_messages();
    const QByteArray before = sha256_of(target());
    run_dialog_with(target_folder_ + "/");
    EXPECT_EQ(shown_folder_, target_folder_ + "/");
    ASSERT_EQ(confirmations().size(), 1u);
    EXPECT_FALSE(confirmations()[0].default_yes);
    EXPECT_FALSE(confirmations()[0].answer);
    EXPECT_TRUE(confirmations()[0].text.contains(target())) << confirmations()[0].text.toStdString();
    EXPECT_EQ(sha256_of(target()), before);
}

TEST_F(TransferDialogTest, AnEmptyFolderIsRefusedInTheDialog) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    test::EkranScript script;
    bool still_open = false;
    script.then([&](test::EkranDriver& d) {
        d.set_text("VNOS_1", "  ");
        d.f9();
        still_open = d.open();
        d.esc();
    });
    transfer_data_dialog(form);
    EXPECT_TRUE(still_open);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->messages()[0].text.contains("Nastavi cilj prenosa podatkov!"));
    EXPECT_TRUE(confirmations().empty());
    EXPECT_TRUE(folder_entries(target_folder_).isEmpty());
}

// A failure before the new database takes the name keeps the old target, and nothing of the attempt
// is left on either side.
TEST_F(TransferDialogTest, AFailedReplacementBringsTheOldTargetBack) {
    test::make_database(target(), 25);
    const QStringList source_files = folder_entries(folder() + "1");
    set_transfer_fault_hook([](const QString& point) { return point == "database_move"; });
    ui_->answer_next(true);
    run_dialog_with(target_folder_);
    ASSERT_FALSE(confirmations().empty());
    EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
    EXPECT_TRUE(ui_->last_message().text.contains("Podatkov ne morem prenesti na: \"" + target() + "\"!"))
        << ui_->last_message().text.toStdString();
    EXPECT_EQ(row_count(target()), 25);
    EXPECT_EQ(folder_entries(target_folder_), QStringList{"merko.fdb"});
    EXPECT_EQ(folder_entries(folder() + "1"), source_files);

    // Without the fault the old target is replaced and nothing of it stays aside.
    set_transfer_fault_hook({});
    ASSERT_TRUE(transfer_database(folder() + "1/", {}, target(), 1));
    EXPECT_EQ(row_count(target()), 700);
    EXPECT_EQ(folder_entries(target_folder_), QStringList{"merko.fdb"});
    EXPECT_EQ(folder_entries(folder() + "1"), source_files);
}

// One window with a bar and a cancel for the transfer's steps; a cancel confirmed during
// the backup, during the restore, or in the swap before the new database takes the name
// begins no further step (the bar stays within the step's third): the old target stays as
// it was and nothing of the transfer is left.
TEST_F(TransferDialogTest, ACancelConfirmedLeavesTheTargetAsItWas) {
    test::make_database(target(), 25);
    const QStringList source_files = folder_entries(folder() + "1");
    struct Case {
        const char* name;
        QString folder;   // where the step's file shows
        QString pattern;  // the step's file
        int bar_most;     // the bar's end of the step
    };
    const std::vector<Case> cases = {{"during the backup", folder() + "1", "*zeter-prenos-*.mrk*", 33},
                                     {"during the restore", folder() + "1", "*zeter-prenos-*.fdb*", 67},
                                     {"before the swap", target_folder_, "zeter-prenos-*.fdb", 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = sha256_of(target());
        const std::size_t seen = ui_->splashes().size();
        ui_->clear_messages();
        // Played once the step's file is there.
        ui_->click_cancel_when(
            [&] { return !QDir(c.folder).entryList({c.pattern}, QDir::Files | QDir::Hidden).isEmpty(); });
        EXPECT_FALSE(transfer_database(folder() + "1/", {}, target(), 1));
        EXPECT_TRUE(ui_->take_message_texts().join("\n").contains("je bil prekinjen"));
        EXPECT_EQ(sha256_of(target()), before);
        EXPECT_EQ(folder_entries(target_folder_), QStringList{"merko.fdb"});
        EXPECT_EQ(folder_entries(folder() + "1"), source_files);
        int windows = 0;
        for (std::size_t i = seen; i < ui_->splashes().size(); ++i) {
            if (!ui_->splashes()[i]->text.startsWith("Prenos podatkov na drug cilj: ")) continue;
            ++windows;
            EXPECT_EQ(ui_->splashes()[i]->cancel_buttons, 1);
            EXPECT_TRUE(ui_->splashes()[i]->bar_visible[0]);
            const std::vector<int>& bar = ui_->splashes()[i]->bar_positions[0];
            ASSERT_FALSE(bar.empty());
            EXPECT_LE(*std::max_element(bar.begin(), bar.end()), c.bar_most) << testing::PrintToString(bar);
        }
        EXPECT_EQ(windows, 1);
    }
}

// A cancel confirmed once the new database has taken the target's name: the swap is whole,
// the run succeeds, and the cancel is told as too late with what stands where.
TEST_F(TransferDialogTest, ACancelAfterTheSwapBeganIsToldAsTooLate) {
    test::make_database(target(), 25);
    const QStringList source_files = folder_entries(folder() + "1");
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t old_target = inode(target());
    ui_->click_cancel_when([&] { return inode(target()) != old_target; });
    EXPECT_TRUE(transfer_database(folder() + "1/", {}, target(), 1));
    const QString told = test::unwrapped(ui_->take_message_texts().join("\n"));
    EXPECT_TRUE(told.contains("Prekinitev je prišla prepozno")) << told.toStdString();
    EXPECT_TRUE(told.contains("Na \"" + target() + "\" je zdaj nova baza")) << told.toStdString();
    EXPECT_EQ(row_count(target()), 700);
    EXPECT_EQ(folder_entries(target_folder_), QStringList{"merko.fdb"});
    EXPECT_EQ(folder_entries(folder() + "1"), source_files);
}

// The server of MAP stopped (nobody at its port): the transfer's own lines, then which file at
// which address and that this machine's server does not run, in our words; the target is
// not touched.
TEST_F(TransferDialogTest, AStoppedServerIsToldInOurWordsAfterOurLines) {
    const int port = test::closed_loopback_port();
    ASSERT_GT(port, 0);
    write_ini_value(ini_file(), "PARAMS", "MAP", QString("127.0.0.1/%1:").arg(port));
    ui_->clear_messages();
    EXPECT_FALSE(transfer_database(folder() + "1/", {}, target(), 1));
    EXPECT_FALSE(QFileInfo::exists(target()));
    const QString told = test::unwrapped(ui_->take_message_texts().join("\n"));
    const qsizetype own = told.indexOf("Prenos podatkov na drug cilj NI uspel!");
    const qsizetype server =
        told.indexOf(QString("Podatkovni strežnik na naslovu 127.0.0.1 (vrata %1) se ne odziva, zato baze merko.fdb "
                             "ni mogoče odpreti.")
                         .arg(port));
    ASSERT_GE(own, 0) << told.toStdString();
    EXPECT_GT(server, own) << told.toStdString();
    EXPECT_TRUE(told.contains("je na tem računalniku nameščen, a ne teče")) << told.toStdString();
}

// The bar moves within the backup and within the restore as they write their tables:
// shares strictly inside each step's third appear, and it never goes back.
TEST_F(TransferDialogTest, TheBarMovesWithTheTablesOfEachStep) {
    test::add_tables(folder() + "1/merko.fdb", 5, 30);
    const std::size_t seen = ui_->splashes().size();
    ASSERT_TRUE(transfer_database(folder() + "1/", {}, target(), 1));
    EXPECT_EQ(row_count(target()), 700);
    const test::RecordedSplash* window = nullptr;
    for (std::size_t i = seen; i < ui_->splashes().size(); ++i)
        if (ui_->splashes()[i]->text.startsWith("Prenos podatkov na drug cilj: ")) window = ui_->splashes()[i].get();
    ASSERT_NE(window, nullptr);
    const std::vector<int>& bar = window->bar_positions[0];
    int in_backup = 0;
    int in_restore = 0;
    for (std::size_t i = 0; i < bar.size(); ++i) {
        if (i > 0) {
            EXPECT_GE(bar[i], bar[i - 1]) << testing::PrintToString(bar);
        }
        in_backup += bar[i] > 0 && bar[i] < 33;
        in_restore += bar[i] > 34 && bar[i] < 66;
    }
    EXPECT_GE(in_backup, 3) << testing::PrintToString(bar);
    EXPECT_GE(in_restore, 3) << testing::PrintToString(bar);
}

// The backup damaged between the backup and the restore (a bad disk sector): gbak
// restores some such backups without an error, rows missing. Prenos refuses whenever a row
// would be lost, names the table, and leaves the old target byte for byte.
TEST_F(TransferDialogTest, ADamagedBackupNeverReplacesTheTarget) {
    ASSERT_TRUE(QFile::remove(folder() + "1/merko.fdb"));
    test::make_database(folder() + "1/merko.fdb", 20000);
    test::make_database(target(), 25);
    const QString company = folder() + "1/";
    int named = 0;
    for (const test::InvertedBytes& d : test::backup_damages()) {
        SCOPED_TRACE(testing::Message() << "at " << d.at);
        // The hook damages the transfer's own backup (the one zeter-prenos-*.mrk in the company folder).
        set_transfer_fault_hook([&](const QString& point) {
            if (point != "backup_made") return false;
            const QStringList backups = QDir(company).entryList({"zeter-prenos-*.mrk"}, QDir::Files | QDir::Hidden);
            EXPECT_EQ(backups.size(), 1);
            if (backups.isEmpty()) return false;
            QFile f(company + backups.first());
            if (!f.open(QIODevice::ReadWrite)) return false;
            const QByteArray damaged = test::with_inverted_bytes(f.readAll(), d);
            f.seek(0);
            f.write(damaged);
            f.close();
            return false;
        });
        ui_->clear_messages();
        // Counted first: an attach rewrites the header page.
        const qint64 rows = row_count(target());
        const QByteArray before = sha256_of(target());
        if (transfer_database(company, {}, target(), 1)) {
            EXPECT_EQ(row_count(target()), 20000);
            continue;
        }
        EXPECT_EQ(sha256_of(target()), before);
        EXPECT_EQ(row_count(target()), rows);
        QStringList texts;
        for (const test::RecordedMessage& m : ui_->messages()) texts << m.text;
        const QString all = texts.join("\n");
        if (all.contains("tabela T") || all.contains("Tabela T")) ++named;
        EXPECT_EQ(folder_entries(target_folder_), QStringList{"merko.fdb"});
        EXPECT_TRUE(QDir(company).entryList({"zeter-prenos-*", ".zeter-prenos-*"}, QDir::Files | QDir::Hidden).isEmpty());
    }
    EXPECT_GT(named, 0);
    set_transfer_fault_hook({});
    ASSERT_TRUE(transfer_database(company, {}, target(), 1));
    EXPECT_EQ(row_count(target()), 20000);
}

// The program's start clears what a killed transfer left in the folders its journal names,
// and only files of the transfer's own naming.
TEST_F(TransferDialogTest, TheStartRemovesWhatAKilledTransferLeft) {
    test::make_database(target(), 25);
    const QStringList left_behind = {folder() + "1/zeter-prenos-QK1.mrk", folder() + "1/zeter-prenos-QK1.rpt",
                                     folder() + "1/.zeter-prenos-QK1.fdb.restore-ab", folder() + "1/.restavriraj.rpt.Xy12Ab",
                                     target_folder_ + "/zeter-prenos-QK2.fdb",
                                     target_folder_ + "/.zeter-prenos-QK2.fdb.a1B2c3"};
    for (const QString& path : left_behind + QStringList{target_folder_ + "/prenos.txt"}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    QFile journal(folder() + ".prenos_podatkov.journal");
    ASSERT_TRUE(journal.open(QIODevice::WriteOnly));
    journal.write(("{\"folders\": [\"" + folder() + "1/\", \"" + target_folder_ + "/\"]}").toUtf8());
    journal.close();
    register_transfer();
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
    }
    for (const QString& path : left_behind) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(journal.exists());
    EXPECT_EQ(folder_entries(target_folder_), QStringList({"merko.fdb", "prenos.txt"}));
    EXPECT_EQ(row_count(target()), 25);
    EXPECT_EQ(row_count(folder() + "1/merko.fdb"), 700);
}

}  // namespace
}  // namespace zeter
