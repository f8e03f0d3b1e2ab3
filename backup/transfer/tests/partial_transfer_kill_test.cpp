// The partial transfer run through its form in a process of its own and killed (SIGKILL)
// at its steps, each found from what appears on disk: the target on another file system
// (tmpfs), so that every file is copied and its original stays until the register moved.
// After each kill the program's start finishes or undoes the company by itself: it stands
// whole in one folder, each database with all its rows, its row in that folder's register
// only, and no temporary is left.
#include "admin/main_form.h"
#include "admin/moves/guarded_moves.h"
#include "admin/moves/move_journal_file.h"
#include "admin/program_globals.h"
#include "backup/transfer/partial_transfer_form.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/sql/open_helpers.h"
#include "core/paths/merko_ini.h"
#include "core/state/company_state.h"
#include "register_fixture.h"
#include "testsupport/child_process.h"
#include "testsupport/process_watch.h"
#include "testsupport/program_start/company_folder_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include <signal.h>
#include <unistd.h>

namespace zeter {
namespace {

using test::folder_entries;
using test::row_count;

const char* const kChildFolder = "ZETER_PARTIAL_CHILD";
const char* const kChildHold = "ZETER_PARTIAL_HOLD";
// With it, a held run goes on once a file of this name appears in the data folder.
const char* const kChildRelease = "ZETER_PARTIAL_RELEASE";
constexpr int kDataRows = 300000;
constexpr int kAttachmentRows = 200000;

// Company 2 ticked and moved through the form the data menu opens. With a hold, the run
// stays at that point of its moves (marking it on disk) until it is killed.
TEST(PartialTransferKill, ChildMovesCompanyTwo) {
    const char* folder = std::getenv(kChildFolder);
    if (!folder) GTEST_SKIP() << "runs only as the child of AKilledTransferIsFinishedOrUndoneAtTheNextStart";
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    const QString data = QString::fromLocal8Bit(folder);
    test::start_in_company_folder(data);
    const QString hold = QString::fromLocal8Bit(std::getenv(kChildHold));
    const QString release = qEnvironmentVariable(kChildRelease);
    set_move_kill_hook([hold, release, data](const QString& point) {
        if (point != hold) return;
        QFile mark(data + "zadrzano-" + point);
        if (mark.open(QIODevice::WriteOnly)) mark.close();
        if (release.isEmpty())
            for (;;) ::pause();
        while (!QFileInfo::exists(data + release)) ::usleep(10000);
    });
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    test::when_modal("zeter::Tvf_delni_prenos_drug_cilj", [](QWidget* w) {
        auto* dialog = static_cast<Tvf_delni_prenos_drug_cilj*>(w);
        ASSERT_TRUE(dialog->mt.locate("ZapStev", {2}));
        dialog->grid()->setCurrentIndex(dialog->grid()->model()->index(dialog->mt.position(), 1));
        dialog->toggle_current();
        dialog->actPrenos->trigger();
    });
    partial_transfer_dialog(form);
}

// Every file below the folder by its relative name, with its digest except for databases
// (a database's header changes whenever it is opened).
QStringList company_files_of(const QString& folder) {
    QStringList out;
    for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (e.isDir()) {
            for (const QString& sub : company_files_of(e.absoluteFilePath())) out << e.fileName() + "/" + sub;
        } else {
            out << e.fileName() + (e.suffix() == "fdb" ? QString() : " " + test::sha256_of(e.absoluteFilePath()).left(12));
        }
    }
    return out;
}

// Names beginning with a dot below the folder (a copy's temporary, a journal).
QStringList dot_names_below(const QString& folder) {
    QStringList out;
    for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        // The data folder's lock stays by design.
        if (e.fileName().startsWith('.') && e.fileName() != ".AvtoArhiv.lock") out << e.absoluteFilePath();
        if (e.isDir() && !e.isSymLink()) out << dot_names_below(e.absoluteFilePath());
    }
    return out;
}

bool folder_has_file(const QString& folder, const std::function<bool(const QFileInfo&)>& wanted) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (wanted(f)) return true;
    return false;
}

class PartialTransferKillTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(target_dir_.isValid());
        target_ = target_dir_.path() + "/drugi/";
        ASSERT_TRUE(QDir().mkpath(target_));
        put_ini(ini_text().toUtf8() + "\r\n[PRENOS_PODATKOV]\r\nDELNI_PRENOS=" + target_.toUtf8() + "\r\n");
        // Large enough that each copy lasts a while.
        const QString f = folder() + "2/";
        QDir(f).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(f + "izpisi"));
        test::make_database(f + "merko.fdb", kDataRows);
        test::make_database(f + "merko_priloge.fdb", kAttachmentRows);
        put_file(f + "Dnevni1.zip", "arhiv podjetja 2");
        put_file(f + "izpisi/seznam.txt", "seznam podjetja 2");
        run_sql("delete from ZAVIZ where SIFRA=2");
        run_sql("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH) values (2, 'Podjetje 2 d.o.o.', 0, 0)");
        company_tree_ = company_files_of(f);
    }
    static void put_file(const QString& file, const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QString journal() const { return folder() + ".premik_baz.journal"; }
    // The phase of the journal as the start's reader takes it (a journal that is not whole: none).
    QString phase() const { return read_move_journal(journal()).journal.value("phase").toString(); }
    // Rows of ZAVIZ of company 2 in the target's register; -1 when it does not open.
    int target_rows() {
        if (!QFileInfo::exists(target_ + "firme.fdb")) return 0;
        db::Connection c("TEST_TARGET_ROWS");
        define_connection(u'I', TUporabnik::Sysdba, target_ + "firme.fdb", c);
        try {
            c.open();
        } catch (const std::exception&) {
            return -1;
        }
        std::unique_ptr<db::Query> q;
        const int n = odpri_q("select count(*) from ZAVIZ where SIFRA=2", q, c.name()) ? q->field(0).value().toInt() : -1;
        q.reset();
        c.close();
        return n;
    }
    // The company whole in the one folder, its row in that folder's register only.
    void expect_whole_in(const QString& installation, const QString& other) {
        EXPECT_EQ(company_files_of(installation + "2/"), company_tree_);
        EXPECT_EQ(row_count(installation + "2/merko.fdb"), kDataRows);
        EXPECT_EQ(row_count(installation + "2/merko_priloge.fdb"), kAttachmentRows);
        EXPECT_FALSE(QFileInfo::exists(other + "2")) << other.toStdString();
        const bool here = installation == folder();
        EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=2").toInt(), here ? 1 : 0);
        EXPECT_EQ(target_rows(), here ? 0 : 1);
    }
    // The program's start: the form shown as the program shows it; the message it told first.
    QString start() {
        ui_->clear_messages();
        Tform_zeti_v2 form;
        EXPECT_TRUE(form.run_showing());
        const QStringList shown = ui_->take_message_texts();
        return shown.isEmpty() ? QString() : shown.first();
    }
    test::ChildLaunch launch(const char* hold) {
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=PartialTransferKill.ChildMovesCompanyTwo"};
        child.env_set = {{kChildFolder, folder().toStdString()}, {kChildHold, hold}, {"QT_QPA_PLATFORM", "offscreen"}};
        child.output_file = (dir_.path() + "/otrok_prenos.txt").toStdString();
        return child;
    }

    QTemporaryDir target_dir_{"/dev/shm/zeter-delni-XXXXXX"};
    QString target_;
    QStringList company_tree_;
};

TEST_F(PartialTransferKillTest, AKilledTransferIsFinishedOrUndoneAtTheNextStart) {
    const QString own = folder() + "2/";
    const QString there = target_ + "2/";
    const auto copying = [](const QString& in, const QString& name) {
        return folder_has_file(in, [&](const QFileInfo& f) { return f.fileName().startsWith("." + name + ".") && f.size() > 0; });
    };
    struct Point {
        const char* name;
        const char* hold;  // where the child stays, else it runs on
        std::function<bool()> reached;
        bool finished;  // the start finishes the company, else undoes it
    };
    const std::vector<Point> points = {
        {"the data database being copied", "", [&] { return phase() == "moving" && copying(there, "merko.fdb"); }, false},
        {"the data database copied whole, its original still there", "",
         [&] {
             return phase() == "moving" && QFileInfo::exists(there + "merko.fdb") && QFileInfo::exists(own + "merko.fdb") &&
                    copying(there, "merko_priloge.fdb");
         },
         false},
        {"every file copied, the register not yet written", "moved",
         [&] { return QFileInfo::exists(folder() + "zadrzano-moved"); }, false},
        {"both registers written, the originals still there", "commit",
         [&] { return QFileInfo::exists(folder() + "zadrzano-commit"); }, true},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        const test::ChildLaunch child = launch(point.hold);
        const pid_t pid = test::spawn_child(child);
        const bool reached = test::wait_until([&] { return point.reached() || test::process_ended(pid); },
                                              std::chrono::seconds(240)) &&
                             point.reached();
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(test::wait_child(pid, std::chrono::seconds(60)).has_value());
        ASSERT_TRUE(reached) << test::read_file_tail(child.output_file, 8000);
        QFile::remove(folder() + "zadrzano-" + point.hold);

        // The next start finishes or undoes the company by itself.
        const QString told = start();
        EXPECT_TRUE(told.startsWith(point.finished ? "Prekinjeni premik podatkovnih baz je bil dokončan."
                                                   : "Prekinjeni premik podatkovnih baz je bil razveljavljen"))
            << told.toStdString();
        EXPECT_FALSE(QFileInfo::exists(journal()));
        if (point.finished)
            expect_whole_in(target_, folder());
        else
            expect_whole_in(folder(), target_);
        EXPECT_EQ(dot_names_below(folder()), QStringList());
        EXPECT_EQ(dot_names_below(target_), QStringList());
        for (const QString& entry : folder_entries(folder()) + folder_entries(target_))
            EXPECT_FALSE(entry.startsWith("zeter-prenos-")) << entry.toStdString();
        // A second start has nothing left to do.
        EXPECT_EQ(start(), QString());
        if (HasFailure()) return;
    }
}

// Held once its last database stood in the target: a second start leaves the run's journal
// and files alone and says which operation runs, a second operation refuses, and the run,
// let go on, ends whole with the company in the target only.
TEST_F(PartialTransferKillTest, AHeldTransferIsLeftAloneByASecondStartAndEndsWhole) {
    test::ChildLaunch child = launch("moved");
    child.env_set.emplace_back(kChildRelease, "pusti");
    const pid_t pid = test::spawn_child(child);
    const bool held = test::wait_until([&] { return QFileInfo::exists(folder() + "zadrzano-moved") || test::process_ended(pid); },
                                       std::chrono::seconds(240));
    ASSERT_TRUE(held && QFileInfo::exists(folder() + "zadrzano-moved")) << test::read_file_tail(child.output_file, 8000);
    ASSERT_EQ(phase(), "moved");

    const QString told = test::unwrapped(start());
    EXPECT_TRUE(told.contains("že poteka v drugem programu delni prenos podatkov v " + target_ + " (proces " +
                              QString::number(pid) + ")"))
        << told.toStdString();
    EXPECT_EQ(phase(), "moved");
    EXPECT_TRUE(QFileInfo::exists(target_ + "2/merko.fdb"));
    EXPECT_TRUE(QFileInfo::exists(target_ + "2/merko_priloge.fdb"));
    {
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        ui_->clear_messages();
        test::when_modal("zeter::Tvf_delni_prenos_drug_cilj", [](QWidget* w) {
            auto* dialog = static_cast<Tvf_delni_prenos_drug_cilj*>(w);
            ASSERT_TRUE(dialog->mt.locate("ZapStev", {2}));
            dialog->grid()->setCurrentIndex(dialog->grid()->model()->index(dialog->mt.position(), 1));
            dialog->toggle_current();
            dialog->actPrenos->trigger();
            // Refused, the run never began: the form stays open until closed.
            dialog->reject();
        });
        partial_transfer_dialog(form);
        const QString second = test::unwrapped(ui_->take_message_texts().join('\n'));
        EXPECT_TRUE(second.contains("že poteka v drugem programu delni prenos")) << second.toStdString();
    }
    EXPECT_EQ(phase(), "moved");

    put_file(folder() + "pusti", "");
    const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(240));
    if (!status) ::kill(pid, SIGKILL);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << test::read_file_tail(child.output_file, 8000);
    EXPECT_FALSE(QFileInfo::exists(journal()));
    expect_whole_in(target_, folder());
    EXPECT_EQ(dot_names_below(target_), QStringList());
    EXPECT_EQ(start(), QString());
}

#if defined(ZETER_RENAME_HOLD)
// The partial transfer into a folder without settings, killed just before the target's
// merko.ini takes its name: the target has no settings, never a part of them; the next run
// writes them whole and moves the company.
class PartialTransferSettingsKillTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        if (HasFatalFailure()) return;
        target_ = target_dir_.path() + "/drugi/";
        ASSERT_TRUE(QDir().mkpath(target_));
        put_ini(ini_text().toUtf8() + "\r\n[PRENOS_PODATKOV]\r\nDELNI_PRENOS=" + target_.toUtf8() + "\r\n");
        const QString f = folder() + "2/";
        QDir(f).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(f));
        test::make_database(f + "merko.fdb", 50);
        run_sql("delete from ZAVIZ where SIFRA=2");
        run_sql("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH) values (2, 'Podjetje 2 d.o.o.', 0, 0)");
    }
    // held: before which rename onto a "merko.ini" the child stays (0: it runs on).
    test::ChildLaunch launch(int held) const {
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=PartialTransferKill.ChildMovesCompanyTwo"};
        child.env_set = {{kChildFolder, folder().toStdString()}, {kChildHold, ""}, {"QT_QPA_PLATFORM", "offscreen"}};
        if (held) {
            child.env_set.emplace_back("LD_PRELOAD", ZETER_RENAME_HOLD);
#if defined(__SANITIZE_ADDRESS__)
            const char* asan = std::getenv("ASAN_OPTIONS");
            child.env_set.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
#endif
            child.env_set.emplace_back("ZETER_HOLD_MARK", mark().toStdString());
            child.env_set.emplace_back("ZETER_HOLD_RENAME_TO", "merko.ini");
            child.env_set.emplace_back("ZETER_HOLD_RENAME_NTH", std::to_string(held));
        }
        child.output_file = (dir_.path() + "/otrok" + QString::number(held) + ".txt").toStdString();
        return child;
    }
    QString mark() const { return dir_.path() + "/zadrzano"; }

    QTemporaryDir target_dir_;
    QString target_;
};

// Held before the first rename onto a merko.ini (the target's settings, written whole): the
// target has no settings. Then held before the second (or run to its end): the target's
// settings stand whole, never their first key alone. The next run moves the company.
TEST_F(PartialTransferSettingsKillTest, KilledAroundTheTargetsSettingsItHasNoneOrAll) {
    const auto held_at = [&](int nth, bool must_hold) {
        QFile::remove(mark());
        const test::ChildLaunch held = launch(nth);
        const pid_t pid = test::spawn_child(held);
        test::wait_until([&] { return QFileInfo::exists(mark()) || test::process_ended(pid); }, std::chrono::seconds(240));
        const QStringList at_kill = folder_entries(target_);
        ::kill(pid, SIGKILL);
        EXPECT_TRUE(test::wait_child(pid, std::chrono::seconds(60)).has_value());
        EXPECT_TRUE(QFileInfo::exists(mark()) || !must_hold) << test::read_file_tail(held.output_file, 8000);
        return at_kill;
    };
    const QStringList first = held_at(1, true);
    EXPECT_EQ(first.filter(QRegularExpression("^\\.merko\\.ini\\.")).size(), 1) << first.join(' ').toStdString();
    EXPECT_FALSE(first.contains("merko.ini")) << first.join(' ').toStdString();
    EXPECT_FALSE(QFileInfo::exists(target_ + "merko.ini"));

    const QStringList second = held_at(2, false);
    EXPECT_TRUE(second.contains("merko.ini")) << second.join(' ').toStdString();
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DBEXT"), read_ini_value(ini_file(), "DBEXT"));
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DRIVERNAME"), read_ini_value(ini_file(), "DRIVERNAME"));
    EXPECT_FALSE(read_ini_value(target_ + "merko.ini", "DRIVERNAME").isEmpty());

    // Held only once the company had moved (the own settings' write after it), or not held
    // at all: it stands at the target. Else the next run moves it.
    if (!QFileInfo::exists(target_ + "2/merko.fdb")) {
        const test::ChildLaunch again = launch(0);
        const pid_t pid = test::spawn_child(again);
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(240));
        if (!status) ::kill(pid, SIGKILL);
        ASSERT_TRUE(status.has_value()) << test::read_file_tail(again.output_file, 8000);
        EXPECT_EQ(test::describe_wait_status(*status), "exit code 0") << test::read_file_tail(again.output_file, 8000);
    }
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DRIVERNAME"), read_ini_value(ini_file(), "DRIVERNAME"));
    EXPECT_EQ(row_count(target_ + "2/merko.fdb"), 50);
    EXPECT_TRUE(folder_entries(target_).filter(QRegularExpression("^\\.merko\\.ini\\.")).isEmpty())
        << folder_entries(target_).join(' ').toStdString();
}
#endif

}  // namespace
}  // namespace zeter
