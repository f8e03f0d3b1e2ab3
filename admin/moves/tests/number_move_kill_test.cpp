// A company number move that copies its files (as across file systems) run in a process
// of its own and killed (SIGKILL) at each of its steps, the step found from the files and
// the journal that appear: after the kill and the next start the move is finished or
// undone by itself, every database under its final name opens with all its rows, no
// temporary is left, and the company can be moved again.
#include "admin/register/tests/register_fixture.h"

#include "admin/files/verified_move.h"
#include "admin/main_form.h"
#include "admin/moves/company_number_move.h"
#include "admin/moves/move_journal_file.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "testsupport/child_process.h"
#include "testsupport/file_bytes.h"
#include "testsupport/process_watch.h"
#include "testsupport/program_start/company_folder_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>
#include <functional>

#include <signal.h>

namespace zeter {
namespace {

const char* const kNumberMoveChild = "ZETER_NUMBER_MOVE_CHILD";
constexpr int kDataRows = 200000;
constexpr int kAttachmentRows = 120000;

CompanyMoveContext copying_context(Tform_zeti_v2& form, const QString& ini_file) {
    CompanyMoveContext ctx;
    ctx.firme_connection = form.baza_firme()->name();
    ctx.companies = &form.mtFirme();
    ctx.ini_file = ini_file;
    ctx.ini_keeps_list = true;
    // Every file copied and compared, as across file systems.
    ctx.mover = [](const QString& s, const QString& t, QString* error) {
        return copy_file_verified(s, t, error) ? MoveOutcome::Copied : MoveOutcome::Failed;
    };
    return ctx;
}

// The child of the kill test: company 2 of the data folder given moves to 7, copying.
TEST(NumberMoveKill, ChildMovesTwoToSeven) {
    const char* folder = std::getenv(kNumberMoveChild);
    if (!folder) GTEST_SKIP() << "runs only as the child of AKilledCopyingMoveIsFinishedOrUndoneAtTheNextStart";
    test::TempSettings settings;
    test::RecordingUiGuard ui;
    const QString data = QString::fromLocal8Bit(folder);
    test::start_in_company_folder(data);
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    const NumberMoveResult r = move_company_number(copying_context(form, data + "merko.ini"), 2, 7);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
}

class NumberMoveKillTest : public test::RegisterFixture {
protected:
    void SetUp() override {
        RegisterFixture::SetUp();
        if (HasFatalFailure()) return;
        // Large enough that each copy lasts a while.
        fill(2, "merko.fdb", kDataRows);
        fill(2, "merko_priloge.fdb", kAttachmentRows);
        QFile notes(folder() + "2/opombe.txt");
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("opombe podjetja");
        notes.close();
        QFile archive(folder() + "2/mq_02_d5.zip");
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
        archive.write("arhiv");
    }
    void fill(int company, const char* file, int rows) {
        db::Connection c("PRIPRAVA_VELIKA");
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = QString::fromLatin1(file);
        r.create_if_missing = true;
        open_company_database(c, r);
        c.open();
        c.close();
        run_sql_in(company, file, "CREATE TABLE V (ID INTEGER NOT NULL PRIMARY KEY, B VARCHAR(36))");
        run_sql_in(company, file,
                   QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
                                  "INSERT INTO V VALUES (:I, UUID_TO_CHAR(GEN_UUID())); I = I + 1; END END")
                       .arg(rows));
    }
    static db::ConnectionDefinition definition(int company, const char* file) {
        db::Connection c;
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = QString::fromLatin1(file);
        open_company_database(c, r);
        return c.definition();
    }
    static void run_sql_in(int company, const char* file, const QString& sql) {
        db::Connection c("PRIPRAVA_SQL");
        c.definition() = definition(company, file);
        c.open();
        db::Query q;
        q.set_connection(&c);
        q.set_sql(sql);
        q.exec_sql();
        c.close();
    }
    // Rows of V in a company's database; -1 when it does not open.
    static qint64 rows_of(int company, const char* file) {
        try {
            db::Connection c("PREVERI_VRSTICE");
            c.definition() = definition(company, file);
            c.open();
            db::Query q;
            q.set_connection(&c);
            q.set_sql("select count(*) from V");
            q.open();
            const qint64 n = q.value(0).toLongLong();
            q.close();
            c.close();
            return n;
        } catch (const db::DbException&) {
            return -1;
        }
    }
    QString journal() const { return folder() + ".premik_baz.journal"; }
    // The phase of the journal as the start's reader takes it (a journal that is not whole: none).
    QString phase() const { return read_move_journal(journal()).journal.value("phase").toString(); }
    bool exists(const QString& name) const { return QFileInfo::exists(folder() + name); }
    // Hidden or temporary names in a folder (a copy's partial file, a journal).
    QStringList hidden(const QString& sub) const {
        QStringList out;
        for (const QString& name : QDir(folder() + sub).entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (name.startsWith('.')) out << name;
        return out;
    }
    // The company whole under the number: its files, each database with all its rows.
    void expect_whole_at(int company) {
        const QString n = QString::number(company);
        EXPECT_EQ(QDir(folder() + n).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                  QStringList({"merko.fdb", "merko_priloge.fdb", QString("mq_0%1_d5.zip").arg(company), "opombe.txt"}));
        EXPECT_EQ(rows_of(company, "merko.fdb"), kDataRows);
        EXPECT_EQ(rows_of(company, "merko_priloge.fdb"), kAttachmentRows);
        EXPECT_EQ(query_value(QStringLiteral("select count(*) from ZAVIZ where SIFRA=%1").arg(company)).toInt(), 1);
        const int other = company == 2 ? 7 : 2;
        EXPECT_FALSE(QFileInfo::exists(folder() + QString::number(other))) << other;
        EXPECT_EQ(query_value(QStringLiteral("select count(*) from ZAVIZ where SIFRA=%1").arg(other)).toInt(), 0);
    }
    // The program's start: a form shown as the program shows it; the message it told first.
    QString start() {
        ui_->clear_messages();
        Tform_zeti_v2 form;
        EXPECT_TRUE(form.run_showing());
        const QStringList shown = ui_->take_message_texts();
        return shown.isEmpty() ? QString() : shown.first();
    }
    // Moves in this process, renaming, through the form of a start.
    bool move(int from, int to) {
        Tform_zeti_v2 form;
        if (!form.run_showing()) return false;
        CompanyMoveContext ctx;
        ctx.firme_connection = form.baza_firme()->name();
        ctx.companies = &form.mtFirme();
        ctx.ini_file = ini_file();
        ctx.ini_keeps_list = true;
        const NumberMoveResult r = move_company_number(ctx, from, to);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return r.ok;
    }
};

bool has_file(const QString& folder, const std::function<bool(const QFileInfo&)>& wanted) {
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        if (wanted(f)) return true;
    return false;
}

TEST_F(NumberMoveKillTest, AKilledCopyingMoveIsFinishedOrUndoneAtTheNextStart) {
    struct Point {
        const char* name;
        std::function<bool()> reached;
    };
    const std::vector<Point> points = {
        {"the data database being copied",
         [&] {
             return phase() == "moving" && has_file(folder() + "7", [](const QFileInfo& f) {
                        return f.fileName().startsWith(".merko.fdb.") && f.size() > 0;
                    });
         }},
        // The case that left copies in folder 7 and the number taken.
        {"the data database copied whole, its original still there",
         [&] { return phase() == "moving" && exists("7/merko.fdb") && exists("2/merko.fdb"); }},
        {"every file copied and opened, the register not yet moved", [&] { return phase() == "moved"; }},
        // From here on the kill may also come after the journal went.
        {"the register moved, the originals going",
         [&] { return phase() == "committed" || (!exists(".premik_baz.journal") && exists("7/opombe.txt")); }},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        test::ChildLaunch child;
        child.program = QFile::symLinkTarget("/proc/self/exe").toStdString();
        child.args = {"--gtest_filter=NumberMoveKill.ChildMovesTwoToSeven"};
        child.env_set = {{kNumberMoveChild, folder().toStdString()}};
        child.output_file = (folder() + "otrok_premik.txt").toStdString();
        const pid_t pid = test::spawn_child(child);
        const bool reached = test::wait_until([&] { return point.reached() || test::process_ended(pid); },
                                              std::chrono::seconds(240)) &&
                             point.reached();
        const bool copies_whole = phase() == "moving";
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(test::wait_child(pid, std::chrono::seconds(60)).has_value());
        ASSERT_TRUE(reached) << test::read_file_tail(child.output_file, 8000);
        // While the files move, a copy under its final name is its original's bytes.
        for (const char* file : {"merko.fdb", "merko_priloge.fdb"}) {
            if (copies_whole && exists(QString("2/") + file) && exists(QString("7/") + file)) {
                EXPECT_TRUE(same_file_content(folder() + "2/" + file, folder() + "7/" + file)) << file;
            }
        }

        // The next start finishes or undoes the move by itself.
        const QString told = start();
        const bool finished = told.startsWith("Prekinjeni premik podatkovnih baz je bil dokončan.");
        EXPECT_TRUE(finished || told.startsWith("Prekinjeni premik podatkovnih baz je bil razveljavljen")) << told.toStdString();
        EXPECT_FALSE(exists(".premik_baz.journal"));
        const int at = exists("7") ? 7 : 2;
        expect_whole_at(at);
        EXPECT_EQ(hidden(QString::number(at)), QStringList());
        // A second start has nothing left to do.
        EXPECT_EQ(start(), QString());

        // Moving again works, to 7 and back to 2 for the next kill.
        if (at == 2) {
            ASSERT_TRUE(move(2, 7));
        }
        expect_whole_at(7);
        ASSERT_TRUE(move(7, 2));
        expect_whole_at(2);
    }
}

}  // namespace
}  // namespace zeter
