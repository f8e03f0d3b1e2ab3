// Giving a company a new number on a demo data folder: the files and databases move as
// one unit, the register and merko.ini follow only after them, and a failure anywhere
// leaves the company whole under its old number.
#include "admin/register/tests/register_fixture.h"

#include "admin/main_form.h"
#include "admin/moves/company_names_copy.h"
#include "admin/moves/company_number_move.h"
#include "admin/files/verified_move.h"
#include "admin/moves/move_recovery.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/data_folder_lock.h"
#include "forms/binding/dataset_table_model.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/faults/failing_calls.h"
#include "testsupport/file_bytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

namespace zeter {
namespace {

using test::file_bytes;

// Hidden entries are listed too and the names come sorted, so comparing with an exact list also
// catches a leftover file or folder. A missing folder gives an empty list.
QStringList entries(const QString& folder) {
    QStringList l = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    return l;
}

// Company 2 gets two databases, a loose file and register rows, and a main form is shown over
// them. The tests move the company through the command or straight through move_company_number(),
// then compare the disk, the register, merko.ini and the form's list.
class CompanyNumberMoveTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        // A fatal failure in the base only returns from the base's own SetUp, so it has to be
        // asked for here before going on.
        if (HasFatalFailure()) return;
        // Three rows, 'račun 1' to 'račun 3', tell later whether the database found under a number
        // is the one company 2 had.
        run_sql("create table RACUNI (ID integer, OPIS varchar(20))", 2);
        for (int i = 1; i <= 3; ++i) run_sql(QStringLiteral("insert into RACUNI values (%1, 'račun %1')").arg(i), 2);
        {
            // Opened once so that the file exists, then closed, so that this connection does not
            // hold the database when the move starts.
            db::Connection c("PRIPRAVA_PRILOGE");
            CompanyDatabaseRequest r;
            r.company = 2;
            r.file_name = "merko_priloge.fdb";
            r.create_if_missing = true;
            open_company_database(c, r);
            c.open();
            c.close();
        }
        // A file that is no database; the summary counts it among the other files.
        QFile notes(folder() + "2/opombe.txt");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("opombe podjetja");
        notes.close();
        run_sql("insert into FIRME_PODATKI (FIRMA) values (2)");
        // The mark shows later that the row found at the new number is the old row renumbered, not
        // one made anew.
        run_sql("update ZAVIZ set GUID='guid-2' where SIFRA=2");
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        // Read only after the form has shown, so that anything the start may write into merko.ini
        // belongs to the state compared against.
        ini_before_ = file_bytes(ini_file());
    }
    void TearDown() override {
        // The form is a member and would outlive the base's clean-up, so it is dropped first.
        form_.reset();
        RegisterFixture::TearDown();
    }
    // The connection's name and the list both come from form_, so a context holds only as long as
    // that form; a test that replaces the form needs a new one.
    CompanyMoveContext context() {
        CompanyMoveContext ctx;
        ctx.firme_connection = form_->baza_firme()->name();
        ctx.companies = &form_->mtFirme();
        ctx.ini_file = ini_file();
        return ctx;
    }
    // Company 2 as the demo made it, with all its files, rows and its list entry.
    void expect_two_intact() {
        // The exact list catches a half-made copy left beside the files, and the folder of number
        // 7 must be gone altogether, even when empty.
        EXPECT_EQ(entries(folder() + "2"), QStringList({"merko.fdb", "merko_priloge.fdb", "opombe.txt"}));
        EXPECT_FALSE(QFileInfo::exists(folder() + "7"));
        // Counting rows opens the database at company 2's place, so it proves that the database
        // can be used again and not just that a file lies there.
        EXPECT_EQ(query_value("select count(*) from RACUNI", 2).toInt(), 3);
        EXPECT_EQ(query_value("select GUID from ZAVIZ where SIFRA=2").toString().trimmed(), "guid-2");
        EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 0);
        EXPECT_EQ(query_value("select count(*) from FIRME_PODATKI where FIRMA=2").toInt(), 1);
        // Compared byte by byte: a list with the right content but a changed layout fails too.
        EXPECT_EQ(file_bytes(ini_file()), ini_before_);
        EXPECT_TRUE(form_->mtFirme().locate("SIFRA", {2}));
        EXPECT_FALSE(form_->mtFirme().locate("SIFRA", {7}));
    }

    std::unique_ptr<Tform_zeti_v2> form_;
    // merko.ini as it was when the company last stood whole under 2. A test that moves the company
    // away and back reads it anew.
    QByteArray ini_before_;
};

// Runs the command through its dialog from start to end: a refused number, the move itself, then
// the places that carry the number.
TEST_F(CompanyNumberMoveTest, TwoBecomesSevenWithItsDatabasesRowsAndSettings) {
    // Users with their passwords and rights, administrators, jobs and the log follow too.
    run_sql("insert into UPORABNIK (FIRMA, NAZIV, WIN_USER, IME_PROGRAMA, GESLO, MENUJI) values (2, 'ana', 'ana', 'MERKO', 'geslo', '+A')");
    run_sql("insert into UPORABNIK_SKRBNIK (FIRMA, NAZIV) values (2, 'ana')");
    run_sql("insert into OPRAVILO (FIRMA, JOB) values (2, 'nocni posel')");
    run_sql("insert into LOGDAT_ARHIV (FIRMA, OPRAVILO) values (2, 'Prej')");
    form_->go_to_company(2);
    test::EkranScript script;
    // A number in use keeps the dialog open; then 7.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Premik podjetja na novo številko");
        d.set_text("VNOS_4", "1");
        d.f9();
    });
    script.then([](test::EkranDriver& d) {
        d.set_text("VNOS_4", "7");
        d.f9();
    });
    move_company_to_new_number(*form_);
    // Two steps played means that the refusal brought the dialog back instead of ending the
    // command.
    EXPECT_EQ(script.played(), 2);
    const QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 2) << shown.join("|").toStdString();
    EXPECT_EQ(shown[0], "Ta številka je že zasedena. Izberi novo številko!");
    EXPECT_TRUE(shown[1].startsWith("Premik iz številke 2 na novo številko 7 je zaključen.")) << shown[1].toStdString();
    // The two are merko.fdb and merko_priloge.fdb; the one other file is opombe.txt.
    EXPECT_TRUE(shown[1].contains("premaknjenih 2 podatkovnih baz")) << shown[1].toStdString();
    EXPECT_TRUE(shown[1].contains("premaknjenih 1 ostalih datotek")) << shown[1].toStdString();

    EXPECT_FALSE(QFileInfo::exists(folder() + "2"));
    EXPECT_EQ(entries(folder() + "7"), QStringList({"merko.fdb", "merko_priloge.fdb", "opombe.txt"}));
    EXPECT_EQ(query_value("select count(*) from RACUNI", 7).toInt(), 3);
    EXPECT_EQ(query_value("select OPIS from RACUNI where ID=2", 7).toString(), "račun 2");
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=2").toInt(), 0);
    // The register row keeps its other columns.
    EXPECT_EQ(query_value("select NAZIV from ZAVIZ where SIFRA=7").toString().trimmed(), "Vzorec s.p.");
    EXPECT_EQ(query_value("select DAVCNA from ZAVIZ where SIFRA=7").toString().trimmed(), "87654326");
    EXPECT_EQ(query_value("select GUID from ZAVIZ where SIFRA=7").toString().trimmed(), "guid-2");
    EXPECT_EQ(query_value("select count(*) from FIRME_PODATKI where FIRMA=7").toInt(), 1);
    EXPECT_EQ(query_value("select count(*) from FIRME_PODATKI where FIRMA=2").toInt(), 0);
    // These tables got one row for company 2 above, so none at 2 and one at 7 means that the row
    // was renumbered, neither copied nor lost.
    for (const char* table : {"UPORABNIK", "UPORABNIK_SKRBNIK", "OPRAVILO", "LOGDAT_ARHIV"}) {
        EXPECT_EQ(query_value(QStringLiteral("select count(*) from %1 where FIRMA=2").arg(table)).toInt(), 0) << table;
        EXPECT_EQ(query_value(QStringLiteral("select count(*) from %1 where FIRMA=7").arg(table)).toInt(), 1) << table;
    }
    EXPECT_EQ(query_value("select GESLO from UPORABNIK where FIRMA=7").toString().trimmed(), "geslo");
    const QString ini = ini_text();
    EXPECT_TRUE(ini.contains("7=Vzorec s.p.")) << ini.toStdString();
    EXPECT_FALSE(ini.contains("2=Vzorec")) << ini.toStdString();
    // The neighbour's line has to survive the rewriting of the list.
    EXPECT_TRUE(ini.contains("1=Demo d.o.o.")) << ini.toStdString();
    EXPECT_EQ(form_->selected_company(), 7);
    EXPECT_FALSE(form_->mtFirme().locate("SIFRA", {2}));
    // The attachments database opens at its new place too.
    db::Connection c("PREVERI_PRILOGE");
    // create_if_missing is left unset here: the open is meant to find the moved file, not to make
    // a new one.
    CompanyDatabaseRequest r;
    r.company = 7;
    r.file_name = "merko_priloge.fdb";
    open_company_database(c, r);
    EXPECT_NO_THROW(c.open());
}

// The mover stands in for the real moving of one file. Its first call moves for real and its
// second reports a failure, so one file already lies in the new folder and has to go back.
TEST_F(CompanyNumberMoveTest, AFaultInTheSecondFileMoveLeavesTwoWhole) {
    CompanyMoveContext ctx = context();
    int calls = 0;
    ctx.mover = [&calls](const QString& s, const QString& t, QString* error) {
        if (++calls == 2) {
            *error = "vbrizgana napaka";
            return MoveOutcome::Failed;
        }
        return rename_or_copy(s, t, error);
    };
    const NumberMoveResult r = move_company_number(ctx, 2, 7);
    EXPECT_FALSE(r.ok);
    // Still 2 after the undoing: no further file was tried, and the put-back does not pass through
    // the mover.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(r.error.contains("podjetje ostaja pod številko 2")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("vbrizgana napaka")) << r.error.toStdString();
    expect_two_intact();
}

// Without the register's table definitions no transaction opens, and the register's rows
// would move one by one past any later failure: the files go back, nothing moves.
TEST_F(CompanyNumberMoveTest, AMoveThatGetsNoTransactionLeavesTwoWhole) {
    TDatoteke* const defs = table_definitions();
    ASSERT_NE(defs, nullptr);
    set_table_definitions(nullptr);
    const NumberMoveResult r = move_company_number(context(), 2, 7);
    // Restored before the first expectation, because the definitions are shared by the whole
    // process and the checks below must not run without them.
    set_table_definitions(defs);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8("ni mogoče začeti"))) << r.error.toStdString();
    expect_two_intact();
}

// A put-back that fails is told with the file that stays and where it lies; the
// message never says that the company stayed whole.
TEST_F(CompanyNumberMoveTest, AFailedPutBackIsToldWithWhereTheFileIs) {
    CompanyMoveContext ctx = context();
    int calls = 0;
    QString first_source, first_target;
    ctx.mover = [&](const QString& s, const QString& t, QString* error) {
        // The first call remembers both paths, so that the second can block the way back with a
        // folder where the file used to lie.
        if (++calls == 1) {
            first_source = s;
            first_target = t;
            return rename_or_copy(s, t, error);
        }
        // Something takes the first file's old place before it can go back.
        QDir().mkpath(first_source);
        *error = "vbrizgana napaka";
        return MoveOutcome::Failed;
    };
    const NumberMoveResult r = move_company_number(ctx, 2, 7);
    EXPECT_FALSE(r.ok);
    // With two calls made, first_target is filled. Were it empty, the search for it in the message
    // below would succeed on any text.
    ASSERT_EQ(calls, 2);
    EXPECT_FALSE(r.error.contains("podjetje ostaja pod številko 2")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("ni bilo mogoče v celoti razveljaviti")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(first_target)) << r.error.toStdString();
    EXPECT_TRUE(QFileInfo(first_target).isFile());
    // The register keeps the old number although a file stayed behind in the new folder.
    EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=2").toInt(), 1);
}

// The move undone after merko.ini took the new number (the lock lost before the commit),
// and merko.ini cannot be written back (its rename refused): the message names the file
// and what it shows, never that the company stayed whole, and the journal stays, so the
// next start puts merko.ini back.
TEST_F(CompanyNumberMoveTest, AnUndoThatCannotWriteMerkoIniBackSaysSoAndTheNextStartDoes) {
    CompanyMoveContext ctx = context();
    // With this set the move writes the list into merko.ini itself, so its undoing has that file
    // to write back as well.
    ctx.ini_keeps_list = true;
    const QString lock = data_folder_lock_path(folder());
    // Removing the lock file while the files move lets the move go on; the loss is noticed only
    // later, after merko.ini has been written. On the second call there is nothing left to remove,
    // which does no harm.
    ctx.mover = [lock](const QString& source, const QString& target, QString* error) {
        QFile::remove(lock);
        return rename_or_copy(source, target, error);
    };
    NumberMoveResult r;
    {
        // The failing calls last only for this block, so the recovery further down works with real
        // renames.
        test::FailingCalls calls;
        // The move's own write of the list runs; the write back fails.
        calls.fail_rename("merko.ini", ENOSPC, 1);
        r = move_company_number(ctx, 2, 7);
        // Makes sure that the refused rename was really reached; otherwise the test would prove
        // nothing about the write back.
        EXPECT_GE(calls.failures(), 1);
    }
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QString::fromUtf8(kLockLost))) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains("ni bilo mogoče v celoti razveljaviti")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(ini_file() + " (ni vrnjena v prejšnje stanje; seznam podjetij v njej kaže številko 7"))
        << r.error.toStdString();
    EXPECT_FALSE(r.error.contains("podjetje ostaja pod številko 2")) << r.error.toStdString();
    // The file still differs here, so the final check can pass only if the recovery has put it
    // back.
    EXPECT_NE(file_bytes(ini_file()), ini_before_);
    ASSERT_TRUE(QFileInfo::exists(move_journal_path()));
    const JournalRecovery next = recover_interrupted_moves();
    EXPECT_TRUE(next.ok) << next.text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(move_journal_path()));
    expect_two_intact();
}

// A kill half-way leaves the journal; the next start finishes the move when the register
// had committed, else puts every file back, and brings the databases online where they
// lie. Renames and copies (another file system) alike.
TEST_F(CompanyNumberMoveTest, AMoveAKillCutShortIsFinishedOrUndoneAtTheNextStart) {
    // Thrown out of the hook to leave the move at a chosen point, with its journal still on the
    // disk.
    struct Killed {};
    struct Case {
        const char* what;
        // The name of the point and which passing of it stops the move: "move" with 2 lets the
        // first file through and stops after the second.
        const char* point;
        int nth;
        bool copies;
        // Follows from the register: once it has committed, the next start has to go forward;
        // before that it has to go back.
        bool finished;
    };
    const Case cases[] = {
        {"after the second file, renames", "move", 2, false, false},
        {"after the second file, copies", "move", 2, true, false},
        // The copies have opened (their headers rewritten), the register not yet moved.
        {"after every copy opened, before the register", "moved", 1, true, false},
        {"after the register committed, renames", "commit", 1, false, true},
        {"after the register committed, copies", "commit", 1, true, true},
    };
    const QString journal = folder() + ".premik_baz.journal";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompanyMoveContext ctx = context();
        ctx.ini_keeps_list = true;
        if (c.copies)
            ctx.mover = [](const QString& s, const QString& t, QString* error) {
                // Reporting a verified copy as Copied makes the move behave as between two file
                // systems, although the test's folders lie in one.
                return copy_file_verified(s, t, error) ? MoveOutcome::Copied : MoveOutcome::Failed;
            };
        int seen = 0;
        set_move_kill_hook([&](const QString& point) {
            // The name is compared first, so only passings of the wanted point are counted: with
            // "move" and 2, a "moved" in between would not raise the count.
            if (point == QLatin1String(c.point) && ++seen == c.nth) throw Killed{};
        });
        EXPECT_THROW(move_company_number(ctx, 2, 7), Killed);
        // The hook refers to this round's variables and would also stop the move back to 2 below,
        // so it must not stay set.
        set_move_kill_hook({});
        ASSERT_TRUE(QFileInfo(journal).isFile());
        // The journal stays on the disk between two starts, so it must not carry a password entry.
        EXPECT_FALSE(file_bytes(journal).contains("PASSWORD"));
        if (!c.finished) {
            EXPECT_TRUE(QFileInfo(folder() + "7").isDir());
        }

        // The next start.
        form_.reset();
        ui_->clear_messages();
        // The old form is dropped first, because a plain assignment would build the new one while
        // the old was still alive. Showing the new form is what runs the recovery.
        form_ = std::make_unique<Tform_zeti_v2>();
        ASSERT_TRUE(form_->run_showing());
        const QStringList shown = ui_->take_message_texts();
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown[0].startsWith(c.finished ? "Prekinjeni premik podatkovnih baz je bil dokončan."
                                                   : "Prekinjeni premik podatkovnih baz je bil razveljavljen"))
            << shown[0].toStdString();
        EXPECT_FALSE(QFileInfo::exists(journal));
        if (c.finished) {
            EXPECT_FALSE(QFileInfo::exists(folder() + "2"));
            EXPECT_EQ(entries(folder() + "7"), QStringList({"merko.fdb", "merko_priloge.fdb", "opombe.txt"}));
            EXPECT_EQ(query_value("select count(*) from RACUNI", 7).toInt(), 3);
            EXPECT_EQ(query_value("select count(*) from ZAVIZ where SIFRA=7").toInt(), 1);
            EXPECT_TRUE(ini_text().contains("7=Vzorec s.p.")) << ini_text().toStdString();
            // The new form's list can show 7 only if the recovery ended before the list was read.
            EXPECT_TRUE(form_->mtFirme().locate("SIFRA", {7}));
            // Back to 2 for the next case, by the command itself.
            CompanyMoveContext back = context();
            back.ini_keeps_list = true;
            const NumberMoveResult r = move_company_number(back, 7, 2);
            ASSERT_TRUE(r.ok) << r.error.toStdString();
            form_->model()->reload();
            // merko.ini has been rewritten on the way to 7 and back, so its bytes may differ from
            // the first state; the check below compares with the file as it is now.
            ini_before_ = file_bytes(ini_file());
        }
        // Also the starting condition of the next case, which again moves company 2 to 7.
        expect_two_intact();
    }
}

// The safety archives carry the company's number: they take the new one and stay on offer
// for its restore; other ZIP files keep their names.
TEST_F(CompanyNumberMoveTest, SafetyArchivesTakeTheNewNumber) {
    // The first two belong to number 2, in different letter case. The third has 020, which is not
    // 02, and the last carries no number, so these two keep their names.
    for (const char* name : {"mq_02_d5.zip", "MQ_02_t1.ZIP", "mq_020_d1.zip", "Arh-Merko-Fb30.zip"}) {
        QFile f(folder() + "2/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each file holds its own old name, so the content tells afterwards which file a new name
        // came from.
        f.write(name);
    }
    const NumberMoveResult r = move_company_number(context(), 2, 7);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // mq_02_d5.zip becomes mq_07_d5.zip. MQ_02_t1.ZIP becomes mq_07_t1.ZIP: the beginning turns
    // lower-case while the ending keeps its letters.
    EXPECT_EQ(entries(folder() + "7"), QStringList({"Arh-Merko-Fb30.zip", "merko.fdb", "merko_priloge.fdb", "mq_020_d1.zip",
                                                    "mq_07_d5.zip", "mq_07_t1.ZIP", "opombe.txt"}));
    EXPECT_EQ(file_bytes(folder() + "7/mq_07_d5.zip"), "mq_02_d5.zip");
}

// A put-back that fails at the start is named, and the journal stays for the next one.
TEST_F(CompanyNumberMoveTest, AStartThatCannotPutAFileBackNamesItAndKeepsTheJournal) {
    struct Killed {};
    QString first_source, first_target;
    CompanyMoveContext ctx = context();
    // Only records the paths around the real move; since the hook stops at the first "move", they
    // are those of the one file that went.
    ctx.mover = [&](const QString& s, const QString& t, QString* error) {
        first_source = s;
        first_target = t;
        return rename_or_copy(s, t, error);
    };
    set_move_kill_hook([](const QString& point) {
        if (point == QLatin1String("move")) throw Killed{};
    });
    EXPECT_THROW(move_company_number(ctx, 2, 7), Killed);
    set_move_kill_hook({});
    // Something took the first file's old place.
    ASSERT_TRUE(QDir().mkpath(first_source));
    form_.reset();
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    QStringList shown = ui_->take_message_texts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].contains("ni bilo mogoče v celoti razveljaviti")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(first_target)) << shown[0].toStdString();
    EXPECT_TRUE(QFileInfo(first_target).isFile());
    // Without the journal the next start would not know that a file still lies in the wrong place.
    EXPECT_TRUE(QFileInfo::exists(folder() + ".premik_baz.journal"));

    // Clears the way for the second start. The folder can be removed only while empty, so this
    // also shows that the failed put-back left nothing in it.
    ASSERT_TRUE(QDir().rmdir(first_source));
    form_.reset();
    form_ = std::make_unique<Tform_zeti_v2>();
    ASSERT_TRUE(form_->run_showing());
    shown = ui_->take_message_texts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].startsWith("Prekinjeni premik podatkovnih baz je bil razveljavljen")) << shown[0].toStdString();
    expect_two_intact();
}

TEST_F(CompanyNumberMoveTest, BadInputChangesNothing) {
    struct Case {
        const char* what;
        // 0 and 5001 are the values just outside 1 to 5000 and get the same refusal; 1 is a valid
        // number but belongs to the other company.
        int target;
        // Left empty where the number alone is wrong; the loop asks before calling, because
        // calling an empty std::function throws.
        std::function<void(CompanyMoveContext&)> prepare;
        const char* error;  // in the refusal
    };
    const QString data = folder();
    const Case cases[] = {
        {"number in use", 1, {}, "Ta številka je že zasedena"},
        {"no number", 0, {}, "Izberi novo številko podjetja!"},
        {"beyond the register", 5001, {}, "Izberi novo številko podjetja!"},
        {"data database at the target", 8,
         [data](CompanyMoveContext&) {
             QDir().mkpath(data + "8");
             QFile f(data + "8/merko.fdb");
             f.open(QIODevice::WriteOnly);
         },
         "Ta številka je že zasedena"},
        // The write's own reason, not a guess.
        {"settings file in a missing folder", 7, [data](CompanyMoveContext& c) { c.ini_file = data + "ni/merko.ini"; },
         "Ne morem zapisati parametrov v \"%1ni/merko.ini\"!\r\n%1ni: mapa ali datoteka ne obstaja"},
        // Found out only once the files have moved: all of it goes back.
        {"settings file that cannot be replaced", 7,
         [data](CompanyMoveContext& c) {
             // A folder under the settings file's name can be neither read nor replaced as a file,
             // so the write fails although the path exists.
             QDir().mkpath(data + "mapa.ini");
             c.ini_file = data + "mapa.ini";
             c.ini_keeps_list = true;
         },
         "Ne morem zapisati parametrov v \"%1mapa.ini\"!\r\nDatoteke %1mapa.ini ni mogoče prebrati."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompanyMoveContext ctx = context();
        if (c.prepare) c.prepare(ctx);
        const NumberMoveResult r = move_company_number(ctx, 2, c.target);
        EXPECT_FALSE(r.ok);
        // The place-holder in the expected text stands for the data folder, which is known only at
        // run time; replace() fills in each occurrence.
        EXPECT_TRUE(r.error.contains(QString::fromUtf8(c.error).replace("%1", data))) << r.error.toStdString();
        // Looks at the real merko.ini, not at the file a case has put into the context, and
        // assures the next case of a whole company 2.
        expect_two_intact();
    }
}

// A number past what the field holds, typed and confirmed at once: one box naming the
// limit, the dialog at its size with the number kept for the correction, nothing moved.
TEST_F(CompanyNumberMoveTest, ANumberPastTheLimitGivesOneBoxAndTheDialogStaysAsItWas) {
    form_->go_to_company(2);
    test::EkranScript script;
    QSize before, after;
    QString kept;
    script.then([&](test::EkranDriver& d) {
        before = d.dialog().size();
        // Ten nines are more than 2147483647, the largest value of a signed 32-bit integer, so the
        // text cannot become a number.
        d.type("VNOS_4", "9999999999");
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        // Taken at the second showing, after the box, so a dialog that grew or lost the typed text
        // is noticed.
        after = d.dialog().size();
        kept = d.text("VNOS_4");
        d.esc();
    });
    move_company_to_new_number(*form_);
    EXPECT_EQ(script.played(), 2);
    const QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_TRUE(shown[0].contains("9999999999") && shown[0].contains("2147483647")) << shown[0].toStdString();
    EXPECT_EQ(after, before);
    EXPECT_EQ(kept.trimmed(), "9999999999");
    expect_two_intact();
}

TEST_F(CompanyNumberMoveTest, DataOfAnotherComputerAreNotMoved) {
    // The host and port before the drive path mark the data as another computer's. The refusal
    // names only the host, without the port.
    current_company().DBPath = "192.168.1.5/3055:D:\\MerkoDB";
    current_company().ServerPath = "192.168.1.5/3055:D:\\MerkoDB\\";
    form_->go_to_company(2);
    test::EkranScript script;
    move_company_to_new_number(*form_);
    // The script is empty and nothing was played: the refusal comes before the dialog is shown.
    EXPECT_EQ(script.played(), 0);
    const QStringList shown = ui_->take_message_texts();
    ASSERT_EQ(shown.size(), 1) << shown.join("|").toStdString();
    EXPECT_EQ(shown[0], "Premik na novo številko: Podatki morajo biti na lokalnem računalniku!\r\n\r\n"
                        "(Pri DBPATH zamenjajte IP (192.168.1.5) z imenom lokalnega računalnika)");
    // Emptied before the check, because the company's databases are looked up through these shared
    // paths.
    current_company().DBPath.clear();
    current_company().ServerPath.clear();
    expect_two_intact();
}

// In a hidden folder the databases lie side by side and carry the number in their names with four
// digits, so company 2 has V0002 and 7 gets V0007. The move renames them there as one set.
TEST_F(CompanyNumberMoveTest, HiddenDataFolderDatabasesAreRenamedOrNothingIs) {
    const QString hidden = folder() + "skrita/";
    ASSERT_TRUE(QDir().mkpath(hidden));
    current_company().DBPath = hidden;
    for (const char* name : {"V0002_PODATKI.FDB", "V0002_PRILOGE.FDB", "V0002_2023_PODATKI.FDB"}) {
        db::Connection c("PRIPRAVA_SKRITA");
        CompanyDatabaseRequest r;
        r.company = 2;
        r.file_name = name;
        r.create_if_missing = true;
        open_company_database(c, r);
        // Without this the database could be created outside the hidden folder and the test would
        // not notice.
        ASSERT_EQ(c.definition().param("DATABASE"), hidden + name);
        c.open();
        c.close();
    }
    // A database of the new number in the way: nothing is renamed.
    QFile(hidden + "V0007_PRILOGE.FDB").open(QIODevice::WriteOnly);
    NumberMoveResult r = move_company_number(context(), 2, 7);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "Datoteke \"V0002_PRILOGE.FDB\" ne morem preimenovati, ker nova datoteka \"V0007_PRILOGE.FDB\" že obstaja!");
    // Nothing stood in the way of V0002_PODATKI.FDB itself, yet it keeps its name because another
    // file of the set was blocked.
    EXPECT_TRUE(QFileInfo::exists(hidden + "V0002_PODATKI.FDB"));
    EXPECT_FALSE(QFileInfo::exists(hidden + "V0007_PODATKI.FDB"));
    EXPECT_TRUE(QFileInfo::exists(folder() + "2/merko.fdb"));

    QFile::remove(hidden + "V0007_PRILOGE.FDB");
    // The same call now goes through, so the blocking file was the only obstacle and the refusal
    // left nothing behind.
    r = move_company_number(context(), 2, 7);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.hidden_renamed, 3);
    EXPECT_EQ(entries(hidden), QStringList({"V0007_2023_PODATKI.FDB", "V0007_PODATKI.FDB", "V0007_PRILOGE.FDB"}));
    db::Connection c("PREVERI_SKRITA");
    CompanyDatabaseRequest req;
    req.company = 7;
    // No file name is given, so the request means the company's data database; with the hidden
    // folder set, that is V0007_PODATKI.FDB for number 7.
    open_company_database(c, req);
    EXPECT_EQ(c.definition().param("DATABASE"), hidden + "V0007_PODATKI.FDB");
    EXPECT_NO_THROW(c.open());
    c.close();
    EXPECT_TRUE(number_move_summary(r, 2, 7).contains("V skriti mapi je bilo preimenovanih 3 podatkovnih baz."));
}

TEST_F(CompanyNumberMoveTest, NamesComeFromEachCompanysParametersOverTheWholeRange) {
    // Only company 1 gets the table, so one run covers both a company with parameters and one
    // without.
    run_sql("create table PARAM (IME_PROGRAMA varchar(10), OPIS varchar(40), TIP varchar(2), VREDNOST varchar(150))", 1);
    run_sql("insert into PARAM values ('SKUPNI', 'NAZIV_PODJETJA_ZA_IZPISE', 'C', 'Demo za izpise')", 1);
    run_sql("insert into PARAM values ('SKUPNI', 'DAVCNA_STEVILKA', 'C', '11111111')", 1);
    // Company 2's database has no parameters: its row stays as it is.
    test::EkranScript script;
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Prepis nazivov podjetij iz parametrov programa (v firme.fdb)");
        d.f9();  // 0 to 0: companies 1 to 5000
    });
    copy_company_names_from_parameters(*form_);
    EXPECT_EQ(script.played(), 1);
    ASSERT_TRUE(form_->go_to_company(1));
    EXPECT_EQ(form_->mtFirme().field("NAZIV").as_string(), "Demo za izpise");
    EXPECT_EQ(form_->mtFirme().field("DAVCNA").as_string(), "11111111");
    ASSERT_TRUE(form_->go_to_company(2));
    EXPECT_EQ(form_->mtFirme().field("NAZIV").as_string().trimmed(), "Vzorec s.p.");
    // The new names stand in the form's list as changes not yet saved.
    EXPECT_TRUE(form_->modified());
    // The command ends with its result.
    ASSERT_FALSE(ui_->messages().empty());
    const QString said = ui_->last_message().text;
    EXPECT_TRUE(said.startsWith(QString::fromUtf8("Prepis nazivov podjetij je končan."))) << said.toStdString();
    // One company copied and one left as it was: the numbers up to 5000 that have no company
    // appear in neither count.
    EXPECT_TRUE(said.contains("Prepisanih nazivov podjetij: 1")) << said.toStdString();
    EXPECT_TRUE(said.contains("Podjetij brez parametrov programa (naziv ostane): 1")) << said.toStdString();
}

}  // namespace
}  // namespace zeter
