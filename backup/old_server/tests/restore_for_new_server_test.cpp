// A companies database of Firebird 2.x on this newer server: the main form moves it (and
// the shared database) aside, makes a new one and runs the restore of every company for
// the new server, which brings both back from the old server's archives Arh-Firme-Fb25.zip
// and Arh-Skupna-Fb25.zip.
#include "admin/batch_operations.h"
#include "backup/backup_engine.h"
#include "backup/batch/register_batch_archive.h"
#include "backup/old_server/old_structure_transfer.h"
#include "core/files/zip_files.h"
#include "core/settings/settings.h"
#include "old_server_fixture.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/file_text.h"
#include "testsupport/qt_print.h"

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::read_text;

class RestoreForNewServerTest : public test::OldServerFixture {
protected:
    void TearDown() override {
        batch_operations() = {};
        OldServerFixture::TearDown();
    }
    // The old server's archive of a database of the data folder: its backup as the batch
    // archive names it, zipped under the name the restore looks for.
    void archive_as_old_server(const QString& database, const QString& backup_name, const QString& zip_name) {
        const QString backup = aside_.path() + "/" + backup_name;
        BackupJob job;
        job.database = {QString(), folder() + database, folder() + database};
        job.backup_file = backup;
        job.password = "masterkey";
        const BackupOutcome out = run_backup(job);
        ASSERT_TRUE(out.ok) << out.error_text.toStdString();
        ASSERT_TRUE(zip_files(backup, folder() + zip_name));
    }
};

TEST_F(RestoreForNewServerTest, BothRegisterDatabasesComeBackFromTheOldServersArchives) {
    ASSERT_TRUE(write_setting("Gesla", "admin_password_1", "Skrito", RegistryRoot::Default, true));
    run_sql("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (9, 'Iz arhiva')");
    archive_as_old_server("firme.fdb", "kopija_firme.mrk", "Arh-Firme-Fb25.zip");
    archive_as_old_server("skupna.fdb", "kopija_skupna.mrk", "Arh-Skupna-Fb25.zip");
    test::set_structure(folder() + "firme.fdb", 11, 2);
    test::set_structure(folder() + "skupna.fdb", 11, 2);
    register_batch_archive();

    QStringList boxes_on;
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        // Only the two register databases are chosen, and they cannot be left out of the run.
        for (QCheckBox* b : d.dialog().findChildren<QCheckBox*>())
            if (b->isChecked()) boxes_on << b->text();
        for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
            if (e->echoMode() == QLineEdit::Password) d.set_text(e->objectName(), "skrito");
        d.f9();
    });
    bool viewed = false;
    test::when_modal("zeter::Tform_file_view", [&](QWidget* w) {
        viewed = true;
        w->close();
    });
    {
        Tform_zeti_v2 form;
        EXPECT_FALSE(form.run_showing());
    }
    EXPECT_EQ(script.played(), 1);
    EXPECT_TRUE(viewed);
    EXPECT_TRUE(boxes_on.contains("Restavriranje tudi baza ZAVIZ")) << boxes_on.join('|').toStdString();
    EXPECT_TRUE(boxes_on.contains("Restavriranje tudi baza SKUPNA")) << boxes_on.join('|').toStdString();
    EXPECT_FALSE(boxes_on.contains("Restavriranje baze MERKO")) << boxes_on.join('|').toStdString();

    const QString log = read_text(folder() + "NapakeArhRes.txt");
    EXPECT_TRUE(log.contains("// Restavriranje vseh podjetij (nov FB) (")) << log.toStdString();
    EXPECT_TRUE(log.contains("Restavriranje baze SKUPNA je bilo uspešno.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Restavriranje baze ZAVIZ je bilo uspešno.")) << log.toStdString();
    EXPECT_TRUE(log.contains("Pri Restavriranju (nov FB) ni bilo javljenih napak.")) << log.toStdString();
    EXPECT_EQ(database_file_version_code(folder() + "firme.fdb"), 30);
    EXPECT_EQ(database_file_version_code(folder() + "skupna.fdb"), 30);
    EXPECT_EQ(query_value("SELECT NAZIV FROM ZAVIZ WHERE SIFRA = 9").toString().trimmed(), "Iz arhiva");
    // The old files stay under their new names.
    EXPECT_EQ(QDir(folder()).entryList({"firme-fb25-*.fdb"}).size(), 1);
    EXPECT_EQ(QDir(folder()).entryList({"skupna-fb25-*.fdb"}).size(), 1);
}

}  // namespace
}  // namespace zeter
