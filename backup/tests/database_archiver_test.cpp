// The backup and restore of a company database as the archive operations call it: the
// database folder from the installation and the company, the engine by the setting
// "Način arhiviranja", the report files, the messages and the error lines.
#include "backup/database_archiver.h"
#include "backup_fixture.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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

    // No setting: the services API.
    for (int mode : {-1, 0, 1}) {
        SCOPED_TRACE(mode);
        if (mode >= 0) {
            ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), mode));
        }
        DatabaseArchiver a = archiver();
        ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", true, true, false, false))
            << a.SplObvErrSx.join('\n').toStdString();
        EXPECT_TRUE(read_file(company_folder_ + "kopija.rpt").contains("closing file, committing, and finishing"));
        EXPECT_TRUE(a.SplObvErrSx.isEmpty());
        EXPECT_FALSE(a.spl_obvestilo.isEmpty());

        ASSERT_TRUE(a.restore_database(company_folder_, "obnova.fdb", 7, "kopija.mrk", false, false, true, false))
            << a.SplObvErrSx.join('\n').toStdString();
        EXPECT_EQ(test::row_count(company_folder_ + "obnova.fdb"), 1200);
        EXPECT_TRUE(QFile::exists(company_folder_ + "restavriraj.rpt"));
        EXPECT_TRUE(ui_->messages().empty());
        EXPECT_EQ(read_file(tools + "/runs").count('x'), mode == 1 ? 2 : 0);
        QFile::remove(company_folder_ + "obnova.fdb");
    }
}

TEST_F(DatabaseArchiverTest, FailuresGiveTheToolsTextAndTheErrorLines) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(write_setting(QString(), QString::fromUtf8("Način arhiviranja"), mode));
        DatabaseArchiver a = archiver();
        ASSERT_TRUE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", false, false, false, false));
        const QByteArray good = read_file(company_folder_ + "kopija.mrk");

        // A backup of a missing database: the box names the failure, the old backup stays.
        ui_->clear_messages();
        EXPECT_FALSE(a.backup_database(company_folder_, "ni.fdb", 7, "", "kopija.mrk", false, true, false, false));
        EXPECT_EQ(read_file(company_folder_ + "kopija.mrk"), good);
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
        EXPECT_FALSE(a.restore_database(company_folder_, "podatki.fdb", 7, "slaba.mrk", false, false, true, false));
        EXPECT_EQ(test::sha256_of(company_folder_ + "podatki.fdb"), before);
        EXPECT_FALSE(a.SplObvErrSx.isEmpty());
        ASSERT_FALSE(ui_->messages().empty());
        EXPECT_TRUE(ui_->last_message().text.contains(QString::fromUtf8("Med restavriranjem je prišlo do napake!")));
        // Without show_messages no box at all.
        ui_->clear_messages();
        EXPECT_FALSE(a.restore_database(company_folder_, "podatki.fdb", 7, "slaba.mrk", false, false, false, false));
        EXPECT_TRUE(ui_->messages().empty());
    }
}

TEST_F(DatabaseArchiverTest, OnlyFirebirdDatabasesAndAFoundGbak) {
    current_company().driver = 'O';
    DatabaseArchiver a = archiver();
    EXPECT_FALSE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", false, true, false, false));
    EXPECT_EQ(ui_->last_message().text, QString::fromUtf8("Kopiranje ni mogoče (ni IB baza)!"));
    EXPECT_FALSE(a.restore_database(company_folder_, "podatki.fdb", 7, "kopija.mrk", false, false, true, false));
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
    EXPECT_FALSE(a.backup_database(company_folder_, "podatki.fdb", 7, "", "kopija.mrk", false, true, false, false));
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("Napaka pri zagonu programa")) << ui_->last_message().text.toStdString();
    EXPECT_FALSE(QFile::exists(company_folder_ + "kopija.mrk"));
}

}  // namespace
}  // namespace zeter
