// The partial transfer of chosen companies into another installation's data folder on
// real embedded databases: what moves, what is refused, and that a failure or a cancel
// half-way loses nothing.
#include "admin/company_register.h"
#include "admin/moves/hidden_folder_move.h"
#include "admin/moves/move_recovery.h"
#include "admin/program_globals.h"
#include "backup/transfer/partial_transfer.h"
#include "backup/transfer/partial_transfer_form.h"
#include "backup/transfer/transfer_faults.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/db/connection_rules.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/system/data_folder_lock.h"
#include "core/state/company_state.h"
#include "register_fixture.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/qt_print.h"
#include "testsupport/small_folder.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace zeter {
namespace {

using memdata::MemDataset;
using test::folder_entries;
using test::row_count;
using test::sha256_of;

void put(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every file below the folder by its relative name, with its digest except for databases
// (a database's header changes whenever it is opened).
QStringList tree_of(const QString& folder) {
    QStringList out;
    QDir d(folder);
    for (const QFileInfo& e : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
        if (e.fileName() == ".AvtoArhiv.lock") continue;  // the data folder's lock, kept by design
        if (e.isDir()) {
            for (const QString& sub : tree_of(e.absoluteFilePath())) out << e.fileName() + "/" + sub;
        } else {
            out << e.fileName() + (e.suffix() == "fdb" ? QString() : " " + sha256_of(e.absoluteFilePath()).left(12));
        }
    }
    return out;
}

class PartialTransferTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        target_ = other_.path() + "/drugi/";
        own_register_ = folder() + "firme.fdb";
        target_register_ = target_ + "firme.fdb";
        own_firme_ = open_firme_connection(false, "_TEST");
    }
    void TearDown() override {
        set_transfer_fault_hook({});
        if (own_firme_) own_firme_->close();
        own_firme_.reset();
        RegisterFixture::TearDown();
    }
    void restore_own_state() {
        test::start_in_company_folder(folder());
        current_company().dbExt = "fdb";
    }
    // Another installation with its own register holding these companies.
    void make_target(const std::vector<int>& companies) {
        own_firme_->close();
        const DemoDataResult demo = make_demo_data_folder(target_);
        ASSERT_TRUE(demo.ok) << demo.error.toStdString();
        restore_own_state();
        target_sql("delete from ZAVIZ");
        QDir(target_ + "1").removeRecursively();
        QDir(target_ + "2").removeRecursively();
        for (int n : companies) {
            target_sql(QStringLiteral("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH) values (%1, 'Tam %1', 0, 0)").arg(n));
            QDir().mkpath(target_ + QString::number(n));
            test::make_database(target_ + QString::number(n) + "/merko.fdb", 5);
        }
        own_firme_->open();
    }
    // A company of the own register with its data database of `rows` rows and more files.
    void add_own_company(int n, const QString& guid, int rows = 40) {
        const QString f = folder() + QString::number(n) + "/";
        QDir(f).removeRecursively();
        QDir().mkpath(f);
        test::make_database(f + "merko.fdb", rows);
        put(f + "Dnevni1.zip", "arhiv " + QByteArray::number(n));
        put(f + "izpisi/seznam.txt", "seznam " + QByteArray::number(n));
        QString error;
        execute_sql_ex(QStringLiteral("delete from ZAVIZ where SIFRA=%1").arg(n), false, own_firme_->name(), false, 0, &error);
        ASSERT_TRUE(execute_sql_params("insert into ZAVIZ (SIFRA, NAZIV, NEAKTIVNA, SINH, DAVCNA, GUID) values "
                                       "(:SIFRA, :NAZIV, 1, 1, :DAVCNA, :GUID)",
                                       {{"SIFRA", n},
                                        {"NAZIV", QStringLiteral("Podjetje %1 d.o.o.").arg(n)},
                                        {"DAVCNA", QStringLiteral("SI%1").arg(n, 8, 10, QChar('0'))},
                                        {"GUID", guid}},
                                       own_firme_->name(), false));
    }
    void target_sql(const QString& sql) {
        db::Connection c("TEST_TARGET");
        define_connection(u'I', TUporabnik::Sysdba, target_ + "firme.fdb", c);
        c.open();
        QString error;
        execute_sql_ex(sql, false, c.name(), false, 0, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        c.close();
    }
    // The row of ZAVIZ at the target (or here) as "NAZIV|NEAKTIVNA|SINH|DAVCNA|GUID"; empty when none.
    QString register_row(int n, bool at_target) {
        db::Connection c("TEST_PEEK_ROW");
        define_connection(u'I', TUporabnik::Sysdba, at_target ? target_register_ : own_register_, c);
        c.open();
        std::unique_ptr<db::Query> q;
        QString out;
        if (odpri_q(QStringLiteral("select NAZIV, NEAKTIVNA, SINH, DAVCNA, GUID from ZAVIZ where SIFRA=%1").arg(n), q,
                    c.name()) &&
            !q->is_empty()) {
            q->first();
            QStringList parts;
            for (int i = 0; i < 5; ++i) parts << q->field(i).as_string().trimmed();
            out = parts.join('|');
        }
        q.reset();
        c.close();
        return out;
    }
    void select(MemDataset& mt, const std::vector<int>& companies, const std::vector<int>& ticked) {
        define_transfer_table(mt);
        for (int n : companies) {
            const bool on = std::find(ticked.begin(), ticked.end(), n) != ticked.end();
            mt.append_record({on, n, QStringLiteral("Podjetje %1").arg(n), folder() + QString::number(n), 1.0, 0.25, 0.0,
                              1.25});
        }
        mt.first();
    }
    bool ticked(MemDataset& mt, int n) {
        EXPECT_TRUE(mt.locate("ZapStev", {n}));
        return mt.field("Prenos").as_boolean();
    }
    PartialTransferOutcome run(MemDataset& mt, const QString& target) {
        return run_partial_transfer({folder(), target, {}, own_firme_->name(), own_firme_->definition().param("DATABASE")},
                                    mt);
    }
    QStringList texts() const {
        QStringList out;
        for (const test::RecordedMessage& m : ui_->messages()) out << m.text;
        return out;
    }
    // The messages without their line breaks: the message box breaks long lines, and a
    // long temporary folder moves the break.
    QStringList unbroken_texts() const {
        QStringList out;
        for (const QString& t : texts()) out << QString(t).remove(u'\r').remove(u'\n');
        return out;
    }

    QTemporaryDir other_;
    QString target_;
    QString own_register_, target_register_;
    std::unique_ptr<db::Connection> own_firme_;
};

TEST_F(PartialTransferTest, MovesACompanyAndRefusesANumberTheTargetHas) {
    add_own_company(2, "{7A1C-0002}", 300);
    add_own_company(3, "{7A1C-0003}");
    make_target({3});
    const QStringList files_of_2 = tree_of(folder() + "2");
    const QStringList files_of_3 = tree_of(folder() + "3");
    const QStringList target_3 = tree_of(target_ + "3");
    const QString row_2 = register_row(2, false);
    const QString row_3 = register_row(3, false);
    const QString target_row_3 = register_row(3, true);

    MemDataset mt;
    select(mt, {1, 2, 3}, {2, 3});
    const PartialTransferOutcome out = run(mt, target_);
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.moved, 1);

    // Company 2: its row with every shared column (GUID too) there, gone here, its files there.
    EXPECT_EQ(register_row(2, true), row_2);
    EXPECT_TRUE(row_2.endsWith("{7A1C-0002}")) << row_2.toStdString();
    EXPECT_EQ(register_row(2, false), "");
    EXPECT_FALSE(QFileInfo::exists(folder() + "2"));
    EXPECT_EQ(tree_of(target_ + "2"), files_of_2);
    EXPECT_EQ(row_count(target_ + "2/merko.fdb"), 300);
    EXPECT_FALSE(ticked(mt, 2));

    // Company 3 is refused clearly; both sides keep theirs.
    EXPECT_TRUE(unbroken_texts().filter("Podjetja 3 ne prenesem").filter("že obstaja").size() == 1) << texts().join("\n").toStdString();
    EXPECT_EQ(register_row(3, false), row_3);
    EXPECT_EQ(register_row(3, true), target_row_3);
    EXPECT_EQ(row_count(folder() + "3/merko.fdb"), 40);
    EXPECT_EQ(row_count(target_ + "3/merko.fdb"), 5);
    EXPECT_EQ(tree_of(folder() + "3"), files_of_3);
    EXPECT_EQ(tree_of(target_ + "3"), target_3);
    EXPECT_TRUE(ticked(mt, 3));
    EXPECT_NE(register_row(1, false), "");
    EXPECT_TRUE(ui_->last_message().text.contains("Delni prenos podatkov na drug cilj je končan.\r\n\r\n"
                                                  "Skupaj preneseno: 1 podjetij\r\nv skupni velikosti: =1,25 MB."))
        << ui_->last_message().text.toStdString();
}

// A fault after the first of company 2's files moved: everything goes back, the company
// stays in the own register and nothing of it is left at the target.
TEST_F(PartialTransferTest, AFaultInTheMiddleOfACompanyLeavesItHere) {
    add_own_company(2, "{7A1C-0002}");
    make_target({});
    const QStringList files_of_2 = tree_of(folder() + "2");
    const QString row_2 = register_row(2, false);
    int calls = 0;
    set_transfer_fault_hook([&](const QString& point) { return point == "company_file:2" && ++calls == 2; });

    MemDataset mt;
    select(mt, {2}, {2});
    const PartialTransferOutcome out = run(mt, target_);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(out.moved, 0);
    EXPECT_EQ(register_row(2, false), row_2);
    EXPECT_EQ(register_row(2, true), "");
    EXPECT_EQ(tree_of(folder() + "2"), files_of_2);
    EXPECT_EQ(row_count(folder() + "2/merko.fdb"), 40);
    EXPECT_FALSE(QFileInfo::exists(target_ + "2"));
    EXPECT_TRUE(ticked(mt, 2));
    EXPECT_FALSE(texts().filter("Napaka pri premikanju datoteke").isEmpty()) << texts().join("\n").toStdString();
}

// The target's disk is too small for company 2's database: the move's own lines stay, the
// full disk is named beside them, and the company stays here whole.
TEST_F(PartialTransferTest, AFullTargetDiskIsNamedAndTheCompanyStaysHere) {
    add_own_company(2, "{7A1C-0002}", 3000);
    make_target({});
    const QStringList files_of_2 = tree_of(folder() + "2");
    const QString row_2 = register_row(2, false);
    const test::SmallFolder small(target_ + "2", 64 * 1024);
    if (!small.mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
    MemDataset mt;
    select(mt, {2}, {2});
    const PartialTransferOutcome out = run(mt, target_);
    EXPECT_EQ(out.moved, 0);
    EXPECT_EQ(register_row(2, false), row_2);
    EXPECT_EQ(register_row(2, true), "");
    EXPECT_EQ(tree_of(folder() + "2"), files_of_2);
    EXPECT_EQ(row_count(folder() + "2/merko.fdb"), 3000);
    EXPECT_EQ(unbroken_texts()
                  .filter("Napaka pri premikanju datoteke")
                  .filter("Disk mape " + QDir::cleanPath(target_ + "2") + " je poln: prostih je ")
                  .size(),
              1)
        << texts().join("\n").toStdString();
}

// A data folder's lock lost while company 2 moves (its file removed, as a second program
// would take the folder): before each register write and before the end the run sees it,
// the company goes back whole into the own register only, and no further company begins.
TEST_F(PartialTransferTest, ALockLostDuringACompanyPutsItBackIntoTheOwnRegisterOnly) {
    const char* stages[] = {"target_row", "own_row", "commit"};
    for (const bool own_lock : {true, false}) {
        for (const char* stage : stages) {
            SCOPED_TRACE(std::string(own_lock ? "own lock, " : "target's lock, ") + stage);
            add_own_company(2, "{7A1C-0002}");
            add_own_company(3, "{7A1C-0003}");
            make_target({});
            const QStringList files_of_2 = tree_of(folder() + "2");
            const QString row_2 = register_row(2, false), row_3 = register_row(3, false);
            const QString lock = data_folder_lock_path(own_lock ? folder() : target_);
            const QString point = QStringLiteral("locks:2:") + stage;
            bool removed = false;
            set_transfer_fault_hook([&](const QString& at) {
                if (at == point) removed = QFile::remove(lock);
                return false;
            });
            ui_->clear_messages();
            MemDataset mt;
            select(mt, {2, 3}, {2, 3});
            const PartialTransferOutcome out = run(mt, target_);
            set_transfer_fault_hook({});
            EXPECT_TRUE(removed);
            EXPECT_EQ(out.moved, 0);
            EXPECT_EQ(register_row(2, false), row_2);
            EXPECT_EQ(register_row(2, true), "");
            EXPECT_EQ(tree_of(folder() + "2"), files_of_2);
            EXPECT_EQ(row_count(folder() + "2/merko.fdb"), 40);
            EXPECT_FALSE(QFileInfo::exists(target_ + "2"));
            EXPECT_TRUE(ticked(mt, 2));
            // Company 3 stays where it is.
            EXPECT_EQ(register_row(3, false), row_3);
            EXPECT_EQ(register_row(3, true), "");
            EXPECT_TRUE(QFileInfo::exists(folder() + "3/merko.fdb"));
            EXPECT_EQ(unbroken_texts()
                          .filter("Podjetja 2 ne prenesem: zaklep podatkovne mape je med prenosom izginil")
                          .size(),
                      1)
                << texts().join("\n").toStdString();
            EXPECT_FALSE(QFileInfo::exists(move_journal_path()));
        }
    }
}

// The own lock lost at each of the run's three checks while a second start takes the folder
// and, by the journal, undoes the move (no row at the target yet) or finishes it: the run
// then finds a journal no longer its own and changes nothing, so the company stands whole
// in exactly one register with its files, on one file system and across two.
TEST_F(PartialTransferTest, ASecondStartThatTookTheMoveOverIsLeftAsItStands) {
    struct Case {
        const char* stage;
        bool finished;  // the second start finishes (the target's row is there), else undoes
    };
    const Case cases[] = {{"target_row", false}, {"own_row", true}, {"commit", true}};
    for (const bool across : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(across ? "across file systems, " : "one file system, ") + c.stage);
            add_own_company(2, "{7A1C-0002}");
            add_own_company(3, "{7A1C-0003}");
            make_target({});
            std::optional<test::SmallFolder> small;
            if (across) {
                small.emplace(target_ + "2", 16 * 1024 * 1024);
                if (!small->mounted()) GTEST_SKIP() << "no file system of our own can be mounted here";
            }
            const QStringList files_of_2 = tree_of(folder() + "2");
            const QString row_2 = register_row(2, false), row_3 = register_row(3, false);
            const QString point = QStringLiteral("locks:2:") + c.stage;
            JournalRecovery second;
            set_transfer_fault_hook([&](const QString& at) {
                if (at != point) return false;
                // The second start: the lock file gone, it takes the folder and reads the journal.
                QFile::remove(data_folder_lock_path(folder()));
                DataFolderLock taken;
                EXPECT_EQ(taken.take(folder(), "zagon"), "");
                second = recover_interrupted_moves();
                return false;
            });
            ui_->clear_messages();
            MemDataset mt;
            select(mt, {2, 3}, {2, 3});
            const PartialTransferOutcome out = run(mt, target_);
            set_transfer_fault_hook({});
            ASSERT_TRUE(second.found);
            EXPECT_TRUE(second.ok) << second.text.toStdString();
            EXPECT_EQ(second.finished, c.finished);
            EXPECT_EQ(out.moved, 0);
            const QString here = folder() + "2", there = target_ + "2";
            EXPECT_EQ(register_row(2, false), c.finished ? "" : row_2);
            EXPECT_EQ(register_row(2, true), c.finished ? row_2 : "");
            EXPECT_EQ(tree_of(c.finished ? there : here), files_of_2);
            EXPECT_EQ(tree_of(c.finished ? here : there), QStringList());
            EXPECT_EQ(row_count((c.finished ? there : here) + "/merko.fdb"), 40);
            EXPECT_FALSE(QFileInfo::exists(move_journal_path()));
            const QStringList told = unbroken_texts().filter("Podjetja 2 ne prenesem: zaklep podatkovne mape");
            ASSERT_EQ(told.size(), 1) << texts().join("\n").toStdString();
            EXPECT_TRUE(told[0].contains("ni več dnevnik tega prenosa")) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(c.finished ? "Podjetje 2 zdaj ni v bazi podjetij "
                                                    : "Podjetje 2 zdaj je v bazi podjetij "))
                << told[0].toStdString();
            EXPECT_FALSE(told[0].contains("vrnjeno, kot je bilo")) << told[0].toStdString();
            // No further company begins.
            EXPECT_EQ(register_row(3, false), row_3);
            EXPECT_EQ(register_row(3, true), "");
            EXPECT_TRUE(QFileInfo::exists(folder() + "3/merko.fdb"));
        }
    }
}

// Into a folder that is no installation yet: it gets the settings, a companies database
// with the register's tables and the shared database (by backup and restore). A cancel
// during the third of five companies ends after the third.
TEST_F(PartialTransferTest, ANewTargetIsPreparedAndACancelEndsBetweenCompanies) {
    for (int n = 1; n <= 5; ++n) add_own_company(n, QStringLiteral("{G-%1}").arg(n));
    ASSERT_TRUE(QDir().mkpath(target_));
    QStringList rows;
    for (int n = 1; n <= 5; ++n) rows << register_row(n, false);
    set_transfer_fault_hook([&](const QString& point) {
        if (point == "company:3") ui_->click_cancel_on_events(true);
        return false;
    });
    MemDataset mt;
    select(mt, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5});
    const PartialTransferOutcome out = run(mt, target_);
    EXPECT_TRUE(out.interrupted);
    EXPECT_EQ(out.moved, 3);
    for (int n : {1, 2, 3}) {
        EXPECT_EQ(register_row(n, true), rows[n - 1]);
        EXPECT_TRUE(rows[n - 1].endsWith(QStringLiteral("{G-%1}").arg(n)));
        EXPECT_EQ(register_row(n, false), "");
        EXPECT_FALSE(ticked(mt, n));
    }
    for (int n : {4, 5}) {
        EXPECT_NE(register_row(n, false), "");
        EXPECT_EQ(register_row(n, true), "");
        EXPECT_TRUE(ticked(mt, n));
        EXPECT_TRUE(QFileInfo::exists(folder() + QString::number(n) + "/merko.fdb"));
    }
    EXPECT_TRUE(ui_->last_message().text.startsWith("Delni prenos podatkov na drug cilj je bil prekinjen."))
        << ui_->last_message().text.toStdString();
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DBEXT"), "fdb");
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DRIVERNAME"), "FIREBIRD");
    // The shared database is a restored copy that opens, not the own file's bytes.
    EXPECT_NE(sha256_of(target_ + "skupna.fdb"), sha256_of(folder() + "skupna.fdb"));
    db::Connection shared("TEST_SHARED");
    define_connection(u'I', TUporabnik::Sysdba, target_ + "skupna.fdb", shared);
    ASSERT_NO_THROW(shared.open());
    EXPECT_TRUE(table_exists("SK_PARAM", shared.name()));
    shared.close();
    EXPECT_TRUE(folder_entries(folder()).filter(".mrk").isEmpty());
    EXPECT_TRUE(folder_entries(folder()).filter(QRegularExpression("^Q.*\\.rpt$")).isEmpty()) << folder_entries(folder()).join(' ').toStdString();
}

// A target whose settings a killed run left with their first key only gets them whole, in
// one write, with the keys it had kept; the files that run left beside the target's and
// the own shared database go by their names.
TEST_F(PartialTransferTest, SettingsAKilledRunLeftArePutRightWhole) {
    add_own_company(2, "{7A1C-0002}");
    ASSERT_TRUE(QDir().mkpath(target_));
    put(target_ + "merko.ini", "[PARAMS]\r\nDBEXT=fdb\r\n");
    put(target_ + "zeter-prenos-QK9.fdb", QByteArray(4096, 'x'));
    put(folder() + "zeter-prenos-QK9.mrk", QByteArray(4096, 'x'));
    MemDataset mt;
    select(mt, {2}, {2});
    const PartialTransferOutcome out = run(mt, target_);
    EXPECT_EQ(out.moved, 1) << texts().join("\n").toStdString();
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DBEXT"), "fdb");
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DRIVERNAME"), "FIREBIRD");
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DBPATH"), "");
    EXPECT_NE(register_row(2, true), "");
    EXPECT_TRUE(folder_entries(target_).filter("zeter-prenos").isEmpty()) << folder_entries(target_).join(' ').toStdString();
    EXPECT_TRUE(folder_entries(folder()).filter("zeter-prenos").isEmpty()) << folder_entries(folder()).join(' ').toStdString();
}

TEST_F(PartialTransferTest, BadTargetsAndSelectionsTouchNothing) {
    add_own_company(2, "{7A1C-0002}");
    // A company folder whose row the register does not have.
    QDir().mkpath(folder() + "7");
    test::make_database(folder() + "7/merko.fdb", 3);
    ASSERT_TRUE(QDir().mkpath(folder() + "podmapa"));
    make_target({});
    const QStringList own_before = tree_of(folder());
    const QStringList target_before = tree_of(target_);
    struct Case {
        QString target;
        std::vector<int> ticked;
        const char* says;
    };
    const Case cases[] = {
        {"", {2}, "Mapa za prenos podatkov ni nastavljena!"},
        {dir_.path() + "/ni_je", {2}, "Izbrana mapa za prenos ("},
        {folder(), {2}, ") je enaka"},
        {folder() + "podmapa", {2}, "je znotraj začetne mape podatkov"},
        {target_, {}, "Ni nastavljenih podjetij za prenos podatkov!"},
        {target_, {7}, "Podjetja 7 ne prenesem: ni ga v registru podjetij (ZAVIZ)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ui_->clear_messages();
        MemDataset mt;
        select(mt, {2, 7}, c.ticked);
        const PartialTransferOutcome out = run(mt, c.target);
        EXPECT_EQ(out.moved, 0);
        EXPECT_FALSE(unbroken_texts().filter(QString::fromUtf8(c.says)).isEmpty()) << texts().join("\n").toStdString();
        EXPECT_EQ(tree_of(folder()), own_before);
    }
    EXPECT_EQ(tree_of(target_), target_before);
    EXPECT_NE(register_row(2, false), "");
}

// The data menu's command: the form lists the companies, the ticked one moves, the main
// form's list follows and the folder is remembered.
TEST_F(PartialTransferTest, TheFormMovesTheTickedCompanyAndTheRegisterFollows) {
    add_own_company(2, "{7A1C-0002}");
    const QString row_2 = register_row(2, false);
    own_firme_->close();
    ASSERT_TRUE(QDir().mkpath(target_));
    put_ini(ini_text().toUtf8() + "\r\n[PRENOS_PODATKOV]\r\nDELNI_PRENOS=" + target_.toUtf8() + "\r\n");
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    QStringList listed;
    test::when_modal("zeter::Tvf_delni_prenos_drug_cilj", [&](QWidget* w) {
        auto* dialog = static_cast<Tvf_delni_prenos_drug_cilj*>(w);
        for (dialog->mt.first(); !dialog->mt.eof(); dialog->mt.next())
            listed << dialog->mt.field("ZapStev").as_string() + " " + dialog->mt.field("Podjetje").as_string();
        EXPECT_TRUE(dialog->laMapa->text().endsWith(target_)) << dialog->laMapa->text().toStdString();
        ASSERT_TRUE(dialog->mt.locate("ZapStev", {2}));
        dialog->grid()->setCurrentIndex(dialog->grid()->model()->index(dialog->mt.position(), 1));
        dialog->toggle_current();
        dialog->actPrenos->trigger();
    });
    partial_transfer_dialog(form);
    EXPECT_EQ(listed, (QStringList{"1 Demo d.o.o.", "2 Podjetje 2 d.o.o."}));
    EXPECT_FALSE(form.go_to_company(2));
    EXPECT_TRUE(form.go_to_company(1));
    EXPECT_EQ(register_row(2, true), row_2);
    EXPECT_EQ(read_ini_value(ini_file(), "DELNI_PRENOS", "PRENOS_PODATKOV"), target_);
    own_firme_->open();
}

// Both installations keep their databases in a hidden data folder (DBPath), found through
// SHAREDBPATH: a company's V0002_* files move from the own hidden folder into the target's.
class HiddenPartialTransferTest : public PartialTransferTest {
protected:
    void SetUp() override {
        PartialTransferTest::SetUp();
        own_hidden_ = hidden_dir_.path() + "/MerkoDB/";
        target_hidden_ = other_.path() + "/drugiDB/";
    }
    // The installation's databases into its hidden folder, named in SHAREDBPATH when asked.
    static void move_to_hidden(const QString& ini, const QString& hidden, const QList<int>& companies, bool share) {
        ASSERT_TRUE(QDir().mkpath(hidden));
        HiddenMoveRequest r;
        r.hidden_folder = hidden;
        r.companies = companies;
        r.ini_file = ini;
        const HiddenMoveResult moved = move_databases_to_hidden_folder(r);
        ASSERT_TRUE(moved.ok) << moved.error.toStdString();
        if (share) write_ini_value(ini, "PARAMS", "SHAREDBPATH", hidden);
    }
    void use_own_settings() {
        restore_own_state();
        read_ini_settings(ini_file());
    }
    void make_own_hidden(const QList<int>& companies, bool share = true) {
        own_firme_->close();
        own_firme_.reset();
        move_to_hidden(ini_file(), own_hidden_, companies, share);
        use_own_settings();
        own_register_ = own_hidden_ + "FIRME.FDB";
        own_firme_ = open_firme_connection(false, "_TEST");
        ASSERT_EQ(own_firme_->definition().param("DATABASE"), own_register_);
    }
    // Another installation whose register holds these companies, in its hidden folder.
    void make_hidden_target(const std::vector<int>& companies) {
        make_target(companies);
        reset_company_state();
        installation_folder() = target_;
        read_ini_settings(target_ + "merko.ini");
        move_to_hidden(target_ + "merko.ini", target_hidden_, QList<int>(companies.begin(), companies.end()), true);
        target_register_ = target_hidden_ + "FIRME.FDB";
        use_own_settings();
    }
    PartialTransferOutcome run_hidden(MemDataset& mt) {
        return run_partial_transfer(
            {folder(), target_, own_hidden_, own_firme_->name(), own_firme_->definition().param("DATABASE")}, mt);
    }
    static QStringList hidden_files(const QString& folder, const QString& prefix) {
        return QDir(folder).entryList({prefix + "*"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir hidden_dir_;
    QString own_hidden_, target_hidden_;
};

TEST_F(HiddenPartialTransferTest, MovesACompanysHiddenDatabasesAndRefusesANumberTheTargetHas) {
    add_own_company(2, "{7A1C-0002}", 300);
    test::make_database(folder() + "2/merko_priloge.fdb", 7);
    test::make_database(folder() + "2/2023_merko.fdb", 9);
    add_own_company(3, "{7A1C-0003}");
    make_own_hidden({1, 2, 3});
    make_hidden_target({3});
    ASSERT_EQ(hidden_files(own_hidden_, "V0002_"),
              QStringList({"V0002_2023_PODATKI.FDB", "V0002_PODATKI.FDB", "V0002_PRILOGE.FDB"}));
    const QStringList folder_of_2 = tree_of(folder() + "2");
    const QString row_2 = register_row(2, false);
    const QString row_3 = register_row(3, false);
    const QString target_row_3 = register_row(3, true);
    ASSERT_NE(target_row_3, "");

    MemDataset mt;
    select(mt, {1, 2, 3}, {2, 3});
    const PartialTransferOutcome out = run_hidden(mt);
    EXPECT_TRUE(out.ran);
    EXPECT_EQ(out.moved, 1) << texts().join("\n").toStdString();

    // Company 2: its databases in the target's hidden folder, its folder and its row there.
    EXPECT_EQ(hidden_files(target_hidden_, "V0002_"),
              QStringList({"V0002_2023_PODATKI.FDB", "V0002_PODATKI.FDB", "V0002_PRILOGE.FDB"}));
    EXPECT_EQ(hidden_files(own_hidden_, "V0002_"), QStringList());
    EXPECT_EQ(row_count(target_hidden_ + "V0002_PODATKI.FDB"), 300);
    EXPECT_EQ(row_count(target_hidden_ + "V0002_PRILOGE.FDB"), 7);
    EXPECT_EQ(row_count(target_hidden_ + "V0002_2023_PODATKI.FDB"), 9);
    EXPECT_EQ(tree_of(target_ + "2"), folder_of_2);
    EXPECT_FALSE(QFileInfo::exists(folder() + "2"));
    EXPECT_EQ(register_row(2, true), row_2);
    EXPECT_TRUE(row_2.endsWith("{7A1C-0002}")) << row_2.toStdString();
    EXPECT_EQ(register_row(2, false), "");
    // The target's own files stay as they were: no companies database or shared one beside.
    EXPECT_FALSE(QFileInfo::exists(target_ + "firme.fdb"));
    EXPECT_FALSE(QFileInfo::exists(target_ + "skupna.fdb"));

    // Company 3 is refused; both hidden folders keep theirs.
    EXPECT_EQ(unbroken_texts().filter("Podjetja 3 ne prenesem").filter("že obstaja").size(), 1) << texts().join("\n").toStdString();
    EXPECT_EQ(register_row(3, false), row_3);
    EXPECT_EQ(register_row(3, true), target_row_3);
    EXPECT_EQ(row_count(own_hidden_ + "V0003_PODATKI.FDB"), 40);
    EXPECT_EQ(row_count(target_hidden_ + "V0003_PODATKI.FDB"), 5);
    EXPECT_TRUE(ticked(mt, 3));
    EXPECT_FALSE(ticked(mt, 2));
}

// A fault after the first of company 2's hidden files moved puts every file back; the
// company stays in the own register.
TEST_F(HiddenPartialTransferTest, AFaultInTheMiddleOfACompanyLeavesItHere) {
    add_own_company(2, "{7A1C-0002}");
    test::make_database(folder() + "2/merko_priloge.fdb", 7);
    make_own_hidden({1, 2});
    make_hidden_target({});
    const QStringList hidden_2 = hidden_files(own_hidden_, "V0002_");
    const QStringList folder_of_2 = tree_of(folder() + "2");
    const QString row_2 = register_row(2, false);
    int calls = 0;
    set_transfer_fault_hook([&](const QString& point) { return point == "company_file:2" && ++calls == 2; });

    MemDataset mt;
    select(mt, {2}, {2});
    const PartialTransferOutcome out = run_hidden(mt);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(out.moved, 0);
    EXPECT_EQ(hidden_files(own_hidden_, "V0002_"), hidden_2);
    EXPECT_EQ(hidden_files(target_hidden_, "V0002_"), QStringList());
    EXPECT_EQ(row_count(own_hidden_ + "V0002_PODATKI.FDB"), 40);
    EXPECT_EQ(tree_of(folder() + "2"), folder_of_2);
    EXPECT_FALSE(QFileInfo::exists(target_ + "2"));
    EXPECT_EQ(register_row(2, false), row_2);
    EXPECT_EQ(register_row(2, true), "");
    EXPECT_TRUE(ticked(mt, 2));
}

// Targets whose hidden folder cannot be told, or is the own one: the warning or the
// error, and no company moves.
TEST_F(HiddenPartialTransferTest, ATargetWithoutItsOwnHiddenFolderIsRefused) {
    add_own_company(2, "{7A1C-0002}");
    make_own_hidden({1, 2});
    make_hidden_target({});
    const QString target_ini = target_ + "merko.ini";
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* says;
    };
    const Case cases[] = {
        {"no SHAREDBPATH", [&] { delete_ini_value(target_ini, "PARAMS", "SHAREDBPATH"); },
         "brez nastavitve (Merko.ini) parametra \"ShareDbPath\" ni možen!"},
        {"no DBPATH", [&] { delete_ini_value(target_ini, "PARAMS", "DBPATH"); }, "ni možen!"},
        {"the own hidden folder", [&] { write_ini_value(target_ini, "PARAMS", "SHAREDBPATH", own_hidden_); },
         "je enaka skriti podatkovni mapi"},
    };
    const QByteArray ini_before = [&] {
        QFile f(target_ini);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QStringList own_before = hidden_files(own_hidden_, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(target_ini, ini_before);
        c.prepare();
        ui_->clear_messages();
        MemDataset mt;
        select(mt, {2}, {2});
        const PartialTransferOutcome out = run_hidden(mt);
        EXPECT_FALSE(out.ran);
        EXPECT_FALSE(unbroken_texts().filter(QString::fromUtf8(c.says)).isEmpty()) << texts().join("\n").toStdString();
        EXPECT_EQ(hidden_files(own_hidden_, ""), own_before);
        EXPECT_NE(register_row(2, false), "");
    }
    EXPECT_EQ(hidden_files(target_hidden_, "V0002_"), QStringList());
}

// A target without merko.ini gets the own settings with DBPATH moved to its own hidden
// folder (the target folder and "DB"), which is made; never the own hidden folder.
TEST_F(HiddenPartialTransferTest, ANewTargetGetsAHiddenFolderOfItsOwn) {
    add_own_company(2, "{7A1C-0002}");
    make_own_hidden({1, 2});
    // The server form of the settings: the refused port makes the database work fail at once.
    write_ini_value(ini_file(), "PARAMS", "MAP", "127.0.0.1/1:");
    write_ini_value(ini_file(), "PARAMS", "DBPATH", "127.0.0.1/1:" + own_hidden_);
    ASSERT_TRUE(QDir().mkpath(target_));
    MemDataset mt;
    select(mt, {2}, {2});
    // The own shared database is backed up by the in-process engine where this program
    // reads, never to the server's form of the path (relative here: the working folder).
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString old_dir = QDir::currentPath();
    QDir::setCurrent(work.path());
    const PartialTransferOutcome out = run_hidden(mt);
    QDir::setCurrent(old_dir);
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList());
    EXPECT_EQ(out.moved, 0);
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "MAP"), "127.0.0.1/1:");
    EXPECT_EQ(read_ini_value(target_ + "merko.ini", "DBPATH"), "127.0.0.1/1:" + other_.path() + "/drugiDB");
    EXPECT_TRUE(QFileInfo(target_hidden_).isDir());
    EXPECT_EQ(hidden_files(own_hidden_, "V0002_"), QStringList({"V0002_PODATKI.FDB"}));
    EXPECT_NE(register_row(2, false), "");
}

// The data menu's command finds the own hidden folder through SHAREDBPATH; one without
// the companies database gives the warning and no form.
TEST_F(HiddenPartialTransferTest, TheCommandNeedsTheHiddenFolderOfTheCompaniesDatabase) {
    make_own_hidden({1, 2}, false);
    own_firme_->close();
    for (const bool found : {false, true}) {
        SCOPED_TRACE(found);
        write_ini_value(ini_file(), "PARAMS", "SHAREDBPATH", found ? own_hidden_ : hidden_dir_.path() + "/");
        use_own_settings();
        ui_->clear_messages();
        Tform_zeti_v2 form;
        ASSERT_TRUE(form.run_showing());
        bool opened = false;
        QString data_folder;
        // Whatever opens is closed again, so that a form that should not open cannot hang the test.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<Tvf_delni_prenos_drug_cilj*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            opened = true;
            data_folder = dialog->ShareDbPath;
            dialog->actPrekini->trigger();
        });
        closer.start(10);
        partial_transfer_dialog(form);
        closer.stop();
        EXPECT_EQ(opened, found);
        if (found) {
            EXPECT_EQ(data_folder, own_hidden_);
        } else {
            EXPECT_EQ(texts(), QStringList({hidden_folder_transfer_warning()}));
        }
    }
    own_firme_->open();
}

}  // namespace
}  // namespace zeter
