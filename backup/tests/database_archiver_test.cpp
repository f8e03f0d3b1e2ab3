// The backup and restore of a company database as the archive operations call it: the
// database folder from the installation and the company, the engine by the setting
// "Način arhiviranja", the report files, the messages and the error lines.
#include "backup/database_archiver.h"
#include "backup_fixture.h"
#include "core/db/connection.h"
#include "core/settings/settings.h"
#include "core/startup/core_startup.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/qt/qt_splash_view.h"
#include "core/ui/qt/qt_user_interaction.h"
#include "core/ui/splash.h"
#include "testsupport/file_bytes.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::file_bytes;

class DatabaseArchiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        current_company().linux = true;
        current_company().IBInfo.ver_firebird = true;
        current_company().IBInfo.ver_fb_3x = true;
        install_ = dir_.path() + "/merko/";
        company_folder_ = install_ + "7/";
        ASSERT_TRUE(QDir().mkpath(company_folder_));
        QFile ini(install_ + "merko.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[PARAMS]\r\nDBEXT=fdb\r\n");
        ini.close();
        test::make_database(company_folder_ + "podatki.fdb", 1200);
    }
    void TearDown() override { reset_company_state(); }

    DatabaseArchiver archiver() const { return DatabaseArchiver(install_, install_ + "merko.ini"); }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    QString install_;
    QString company_folder_;
};

TEST_F(DatabaseArchiverTest, TheSettingChoosesTheEngine) {
    EXPECT_EQ(archiver().database_folder(7, false), company_folder_);
    EXPECT_EQ(archiver().database_folder(0, false), install_);

    // gbak of a configured tools folder leaves a mark each time it runs.
    const QString tools = dir_.path() + "/orodja";
    QDir().mkpath(tools);
    QFile::link("/usr/bin/gfix", tools + "/gfix");
    QFile gbak(tools + "/gbak");
    ASSERT_TRUE(gbak.open(QIODevice::WriteOnly));
    gbak.write(("#!/bin/sh\necho x >> '" + tools + "/runs'\nexec /usr/bin/gbak \"$@\"\n").toUtf8());
    gbak.close();
    gbak.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(write_setting("Firebird", "MapaOrodij", tools, RegistryRoot::Default, true));

    // The reports asked for, as ARHREPORT and RESREPORT do.
    record_command_switches({"ARHREPORT", "RESREPORT"});
    // No setting: the services API.
    for (int mode : {-1, 0, 1}) {
        SCOPED_TRACE(mode);
        if (mode >= 0) {
            ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), mode));
        }
        DatabaseArchiver a = archiver();
        ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk",
                                      {.show_progress = true, .show_messages = true}))
            << a.SplObvErrSx.join('\n').toStdString();
        EXPECT_TRUE(file_bytes(company_folder_ + "kopija.rpt").contains("closing file, committing, and finishing"));
        EXPECT_TRUE(a.SplObvErrSx.isEmpty());
        EXPECT_FALSE(a.spl_obvestilo.isEmpty());

        ASSERT_TRUE(a.restore_database(company_folder_, "obnova.fdb", 7, "kopija.mrk", {.show_messages = true}))
            << a.SplObvErrSx.join('\n').toStdString();
        EXPECT_EQ(test::row_count(company_folder_ + "obnova.fdb"), 1200);
        EXPECT_TRUE(QFile::exists(company_folder_ + "restavriraj.rpt"));
        EXPECT_TRUE(ui_->messages().empty());
        EXPECT_EQ(file_bytes(tools + "/runs").count('x'), mode == 1 ? 2 : 0);
        QFile::remove(company_folder_ + "obnova.fdb");
    }
}

// The engine's reports stay only where the command line asks for them; an earlier report
// goes either way, so a run leaves none it was not asked for.
TEST_F(DatabaseArchiverTest, TheReportsStayOnlyWhereTheCommandLineAsksForThem) {
    struct Case {
        QStringList arguments;
        bool backup_report;
        bool restore_report;
    };
    for (const Case& c : {Case{{}, false, false}, Case{{"arhreport"}, true, false}, Case{{"RESREPORT"}, false, true},
                          Case{{"ARHREPORT", "ResReport"}, true, true}}) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        record_command_switches(c.arguments);
        for (const char* stale : {"kopija.rpt", "restavriraj.rpt"}) {
            QFile f(company_folder_ + stale);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("star\n");
        }
        DatabaseArchiver a = archiver();
        ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", {.show_messages = true}));
        ASSERT_TRUE(a.restore_database(company_folder_, "obnova.fdb", 7, "kopija.mrk", {.show_messages = true}));
        EXPECT_EQ(test::row_count(company_folder_ + "obnova.fdb"), 1200);
        EXPECT_EQ(QFile::exists(company_folder_ + "kopija.rpt"), c.backup_report);
        EXPECT_EQ(QFile::exists(company_folder_ + "restavriraj.rpt"), c.restore_report);
        if (c.backup_report) {
            EXPECT_TRUE(file_bytes(company_folder_ + "kopija.rpt").contains("closing file, committing, and finishing"));
        }
        if (c.restore_report) {
            EXPECT_FALSE(file_bytes(company_folder_ + "restavriraj.rpt").startsWith("star"));
        }
        QFile::remove(company_folder_ + "obnova.fdb");
        QFile::remove(company_folder_ + "kopija.rpt");
        QFile::remove(company_folder_ + "restavriraj.rpt");
    }
}

// A recorder of messages that draws the real progress window.
class DrawingRecorder : public test::RecordingUserInteraction {
public:
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override {
        return create_qt_splash_view(events);
    }
};

// Before a restore the server's flags (which decide the character-set fix) are read afresh
// through the main form's companies connection; a services run enlarges the progress
// window to 560 x 360 over the main form.
TEST_F(DatabaseArchiverTest, ARestoreReadsTheServerAfreshAndAServicesRunEnlargesTheWindow) {
    test::RecordingUiGuard drawing(std::make_unique<DrawingRecorder>());
    QWidget main_window;
    main_window.setGeometry(100, 80, 1000, 800);
    set_main_form(&main_window);
    TSplash spl;
    spl.Init(QStringLiteral("Trenutek..."));
    auto* view = dynamic_cast<QtSplashView*>(spl.view());
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->window(), nullptr);
    ASSERT_LT(view->window()->width(), 560);

    DatabaseArchiver a = archiver();
    a.spl = &spl;
    ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", {}))
        << a.SplObvErrSx.join('\n').toStdString();
    EXPECT_EQ(view->window()->size(), QSize(560, 360));
    // The picture and its texts take the whole window; the texts break into lines within it.
    const QWidget* panel = view->window()->findChild<QWidget*>("LogoPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(5, 0, 550, 355));
    for (const char* name : {"TextLabel", "Text2Label"}) {
        const QLabel* label = panel->findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        EXPECT_TRUE(label->wordWrap()) << name;
        EXPECT_EQ(label->geometry().right() + 1 + label->x(), panel->width()) << name;
    }
    const QRect f = main_window.frameGeometry();
    EXPECT_EQ(view->window()->pos(), QPoint(f.left() + (f.width() - 560) / 2, f.top() + (f.height() - 360) / 2));
    spl.Done();
    set_main_form(nullptr);

    test::make_database(install_ + "firme.fdb", 1);
    db::Connection firme("MERKO_FIRME");
    firme.definition().driver_name = "FB";
    firme.definition().set_param("DATABASE", install_ + "firme.fdb");
    firme.definition().set_param("USER_NAME", "SYSDBA");
    firme.open();
    current_company().IBInfo = {};
    ASSERT_TRUE(a.restore_database(company_folder_, "obnova.fdb", 7, "kopija.mrk", {}))
        << a.SplObvErrSx.join('\n').toStdString();
    EXPECT_TRUE(current_company().IBInfo.ver_firebird);
    EXPECT_EQ(current_company().IBInfo.major_version, 12);
    firme.close();
}

// A services run shows the tool's lines in a window of the last four (after the 12th line
// and then every 10th), oldest first, under the call's own text.
TEST_F(DatabaseArchiverTest, TheProgressWindowShowsTheLastFourLinesOfTheRun) {
    record_command_switches({"ARHREPORT"});
    DatabaseArchiver a = archiver();
    ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", {.show_progress = true}))
        << a.SplObvErrSx.join('\n').toStdString();
    ASSERT_FALSE(ui_->splashes().empty());
    const QStringList shown = ui_->last_splash().texts2;
    const QString head = QStringLiteral("Trenutek, arhiviram podatke ... \r\n\r\nDatoteka za arhiv:  ");
    ASSERT_GE(shown.size(), 5) << "too few lines for a full window";
    QStringList report;
    for (const QString& l : QString::fromLocal8Bit(file_bytes(company_folder_ + "kopija.rpt")).split(u'\n'))
        if (!l.trimmed().isEmpty()) report << l.trimmed();

    QStringList previous;
    for (qsizetype i = 1; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i].toStdString());
        ASSERT_TRUE(shown[i].startsWith(head + company_folder_ + "kopija.mrk\r\n"));
        const QStringList window =
            shown[i].mid(shown[i].indexOf(u'\n', head.size()) + 1).split(QStringLiteral("\r\n"));
        EXPECT_EQ(window.size(), i < 4 ? 1 : 4);
        qsizetype at = -1;
        for (const QString& l : window) {
            const qsizetype found = report.indexOf(l.trimmed(), at + 1);
            EXPECT_GT(found, at) << l.toStdString();
            at = found;
        }
        // The window moves by one line: the newest three of the last window stay, in order.
        if (previous.size() == 4 && window.size() == 4) {
            EXPECT_EQ(window.mid(0, 3), previous.mid(1, 3));
        }
        previous = window;
    }
    // The last window ends within the run's last ten lines.
    EXPECT_GE(report.indexOf(previous.last().trimmed()), report.size() - 10);
}

TEST_F(DatabaseArchiverTest, FailuresGiveTheToolsTextAndTheErrorLines) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), mode));
        DatabaseArchiver a = archiver();
        ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", {}));
        const QByteArray good = file_bytes(company_folder_ + "kopija.mrk");

        // A backup of a missing database: the box names the failure, the old backup stays.
        ui_->clear_messages();
        EXPECT_FALSE(a.backup_database(company_folder_, "ni.fdb", 7, "", "kopija.mrk", {.show_messages = true}));
        EXPECT_EQ(file_bytes(company_folder_ + "kopija.mrk"), good);
        ASSERT_FALSE(a.SplObvErrSx.isEmpty());
        ASSERT_FALSE(ui_->messages().empty());
        EXPECT_EQ(ui_->last_message().kind, MessageKind::Error);
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("Med kopiranje je prišlo do napake!")));
        EXPECT_TRUE(ui_->last_message().text.contains("ni.fdb")) << ui_->last_message().text.toStdString();

        // A truncated backup: the restore fails, the database is untouched.
        QFile::remove(company_folder_ + "slaba.mrk");
        QFile bad(company_folder_ + "slaba.mrk");
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write(good.left(good.size() / 2));
        bad.close();
        const QByteArray before = test::sha256_of(company_folder_ + "podatki.fdb");
        ui_->clear_messages();
        EXPECT_FALSE(a.restore_database(company_folder_, "podatki.fdb", 7, "slaba.mrk", {.show_messages = true}));
        EXPECT_EQ(test::sha256_of(company_folder_ + "podatki.fdb"), before);
        EXPECT_FALSE(a.SplObvErrSx.isEmpty());
        ASSERT_FALSE(ui_->messages().empty());
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("Med restavriranjem je prišlo do napake!")));
        // Without show_messages no box at all.
        ui_->clear_messages();
        EXPECT_FALSE(a.restore_database(company_folder_, "podatki.fdb", 7, "slaba.mrk", {}));
        EXPECT_TRUE(ui_->messages().empty());
    }
}

TEST_F(DatabaseArchiverTest, OnlyFirebirdDatabasesAndAFoundGbak) {
    current_company().driver = 'O';
    DatabaseArchiver a = archiver();
    EXPECT_FALSE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", {.show_messages = true}));
    EXPECT_EQ(ui_->last_message().text, QString::fromUtf8("Kopiranje ni mogoče (ni IB baza)!"));
    EXPECT_FALSE(a.restore_database(company_folder_, "podatki.fdb", 7, "kopija.mrk", {.show_messages = true}));
    EXPECT_EQ(ui_->last_message().text, QString::fromUtf8("Restavriranje ni mogoče (ni IB baza)"));

    // A configured tools folder whose gbak cannot run.
    current_company().driver = 'I';
    const QString tools = dir_.path() + "/orodja";
    QDir().mkpath(tools);
    QFile::link("/usr/bin/gfix", tools + "/gfix");
    QFile gbak(tools + "/gbak");
    ASSERT_TRUE(gbak.open(QIODevice::WriteOnly));
    gbak.close();
    ASSERT_TRUE(write_setting("Firebird", "MapaOrodij", tools, RegistryRoot::Default, true));
    ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), 1));
    ui_->clear_messages();
    EXPECT_FALSE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", {.show_messages = true}));
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("Napaka pri zagonu programa")) << ui_->last_message().text.toStdString();
    EXPECT_FALSE(QFile::exists(company_folder_ + "kopija.mrk"));
}

}  // namespace
}  // namespace zeter
