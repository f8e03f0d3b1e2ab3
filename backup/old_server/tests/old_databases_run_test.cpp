// "Arhiv-Restore vseh (Embedded / FB-4)" over a demo data folder tree: the databases found
// and their kinds, the old ones carried over by the old server's gbak and the installed
// server with ZIP copies, the new ones only logged, the log, the report mail to a loopback
// SMTP server, and the dialog of the main form.
#include "admin/main_form.h"
#include "admin/register/register_commands.h"
#include "backup/batch/batch_commands.h"
#include "backup/batch/register_batch_archive.h"
#include "backup/old_server/old_databases_command.h"
#include "backup/old_server/old_databases_run.h"
#include "backup/old_server/old_structure_transfer.h"
#include "backup/tests/sink_mail_sender.h"
#include "backup_fixture.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/ini_values.h"
#include "core/paths/merko_ini.h"
#include "core/settings/settings.h"
#include "core/system/data_folder_lock.h"
#include "old_server_fixture.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/file_text.h"
#include "testsupport/qt_print.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/zip_entries.h"
#include "forms/interfaces/mail_compose.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <utility>

namespace zeter {
namespace {

using test::row_count;
using test::sha256_of;

using test::read_text;

// Makes an empty file together with its folders. A failed ASSERT leaves only this helper, not the
// test that called it.
void touch(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

TEST(OldRunDatabases, KindCompanyAndYearByTheFileName) {
    struct Case {
        const char* name;
        char kind;
        int company, year;
    };
    // Only names of the V0012_ form carry a company, and a year is read as in V0007_2021_ or
    // 2023_merko. A plain merko.fdb gives company 0, since only its folder could tell the number.
    // An unknown name such as drugo.fdb keeps a null kind.
    for (const Case& c : {Case{"V0012_PODATKI.FDB", 'V', 12, 0}, Case{"V0007_2021_PRILOGE.FDB", 'P', 7, 2021},
                          Case{"merko.fdb", 'V', 0, 0}, Case{"2023_merko.fdb", 'V', 0, 2023},
                          Case{"merko_priloge.fdb", 'P', 0, 0}, Case{"merko_dokumenti.fdb", 'D', 0, 0},
                          Case{"ZAVIZ.FDB", 'F', 0, 0}, Case{"firme.fdb", 'F', 0, 0}, Case{"skupna.fdb", 'S', 0, 0},
                          Case{"drugo.fdb", 0, 0, 0}, Case{"V0000_PODATKI.FDB", 'V', 0, 0}}) {
        TArhResBaza e;
        e.FileName = c.name;
        classify_database_file(e);
        EXPECT_EQ(e.Katera, QChar(c.kind)) << c.name;
        EXPECT_EQ(e.Firma, c.company) << c.name;
        EXPECT_EQ(e.Leto, c.year) << c.name;
    }
}

class OldDatabasesRunTest : public test::OldServerFixture {
protected:
    QString log_text() const { return read_text(folder() + "ArhResEmbedFb4.txt"); }
    // Default choices mean every company and every kind, which the log shows as "Vsa Podjetja;
    // Vse Baze;".
    OldDatabasesResult run(OldDatabasesChoices c = {}) {
        return archive_restore_old_databases(c, folder(), QString(), nullptr);
    }
    test::SinkMailSender mail_;  // the report mail to the loopback server
};

TEST_F(OldDatabasesRunTest, TheTreeIsTakenByTheRangeAndSortedByCompany) {
    QTemporaryDir server;
    // Empty files are enough, as the list is built from names and folders. The fixture's data
    // folder already holds firme.fdb, skupna.fdb and a merko.fdb for companies 1 and 2. kopija.mrk
    // must not appear in any list.
    for (const char* f : {"5/merko.fdb", "7/merko_priloge.fdb", "3/merko.fdb", "arhiv/drugo.fdb", "5/kopija.mrk"})
        touch(folder() + f);
    for (const char* f : {"V0012_PODATKI.FDB", "V0003_PRILOGE.FDB"}) touch(server.path() + "/" + f);

    // Gives each found entry as company:file in the order returned, so one comparison checks the
    // range, the company taken from the folder and the sorting.
    auto names = [&](int from, int to) {
        QStringList out;
        for (const TArhResBaza& e : collect_old_run_databases(folder(), server.path(), from, to)) {
            out << QString::number(e.Firma) + ":" + e.FileName;
            // SkritaMapa marks the entries found in the server folder. Both sorts of entry must
            // have a Mapa ending in a slash.
            if (e.SkritaMapa) EXPECT_EQ(e.Mapa, server.path() + "/");
            else EXPECT_TRUE(e.Mapa.endsWith('/'));
        }
        return out;
    };
    // 5 to 0 takes the companies from 5 upwards; the companies and shared databases always.
    EXPECT_EQ(names(5, 0), QStringList({"0:firme.fdb", "0:skupna.fdb", "5:merko.fdb", "7:merko_priloge.fdb",
                                        "12:V0012_PODATKI.FDB"}));
    // Both ends of the range belong to it. Company 3 has one database in its own folder and one in
    // the server folder, and they come out side by side.
    EXPECT_EQ(names(2, 3), QStringList({"0:firme.fdb", "0:skupna.fdb", "2:merko.fdb", "3:merko.fdb",
                                        "3:V0003_PRILOGE.FDB"}));
    // The ten are four files touched in the data folder, two in the server folder and four from
    // the fixture.
    EXPECT_EQ(names(0, 0).size(), 10);
    // The folder arhiv is no company number, so drugo.fdb gets company 0. Unlike firme.fdb and
    // skupna.fdb it drops out as soon as a range is given, and only the unlimited list has it.
    EXPECT_TRUE(names(0, 0).contains("0:drugo.fdb"));
}

TEST_F(OldDatabasesRunTest, OldDatabasesAreCarriedOverAndTheNewOnesLogged) {
    install_old_gbak();
    // The three old databases have different structures on purpose: 11.2, 11.1 and 10.1 give codes
    // 25, 21 and 15, which return in the names of the ZIP copies. firme.fdb, skupna.fdb and
    // 2/merko.fdb stay new, which makes the six entries counted below.
    make_old_database(folder() + "1/merko.fdb", 1200);
    make_old_database(folder() + "1/2023_merko.fdb", 10, 11, 1);
    make_old_database(folder() + "2/merko_priloge.fdb", 30, 10, 1);
    test::LoopbackSmtpServer smtp;
    ASSERT_TRUE(write_setting(QString(), "HOST_SMTP", "127.0.0.1"));
    ASSERT_TRUE(write_setting(QString(), "PORT_SMTP", smtp.port()));

    // The ZIP copies are no wider than their databases, whatever the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(folder() + "1/merko.fdb").constData(), 0600), 0);
    // Group write is set here so that the umask has something to remove: 0660 under umask 022
    // leaves 0640 for the ZIP copy, while the 0600 database must give 0600 and not 0644.
    ASSERT_EQ(::chmod(QFile::encodeName(folder() + "2/merko_priloge.fdb").constData(), 0660), 0);
    OldDatabasesChoices c;
    c.report_address = "admin@example.com";
    // The umask belongs to the whole process, so it is put back right after the run, before an
    // assertion can leave the test.
    const mode_t umask_before = ::umask(022);
    const OldDatabasesResult r = run(c);
    ::umask(umask_before);
    ASSERT_TRUE(r.opened);
    EXPECT_TRUE(r.mail_error.isEmpty()) << r.mail_error.toStdString();
    const OldDatabasesCounters& n = r.counters;
    EXPECT_EQ(n.entries, 6);
    EXPECT_EQ(n.processed, 6);
    EXPECT_EQ(n.archived, 3);
    EXPECT_EQ(n.compressed, 3);
    EXPECT_EQ(n.restored, 3);
    EXPECT_EQ(n.new_structure, 3);
    EXPECT_EQ(n.errors, 0);

    const QString f = folder();
    // Element 0 is the text before the first line break, 1 the heading and 2 the chosen settings.
    // The entries start at 4, each followed by an empty line, and the final line break leaves one
    // more empty element.
    const QStringList lines = log_text().split('\n');
    ASSERT_GE(lines.size(), 16) << log_text().toStdString();
    EXPECT_TRUE(lines[1].startsWith("// Arhiv-Restore (FB-Embedded / FB-4.0) (")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "// Nastavitev: Vsa Podjetja;  Vse Baze;  ");
    // Company 0 comes first, and within company 1 the database of the year 2023 stands before the
    // current one. Databases already new are logged in the same order as the restored ones, not in
    // a group of their own.
    EXPECT_EQ(lines.mid(4),
              QStringList({"Baza ZAVIZ (" + f + "firme.fdb) že v novi verziji Firebird-3.0.", "",
                           "Baza SKUPNA (" + f + "skupna.fdb) že v novi verziji Firebird-3.0.", "",
                           "Restavriranje baze podatkov podjetja 1 za leto 2023 (" + f +
                               "1/2023_merko.fdb) je bilo uspešno.",
                           "",
                           "Restavriranje baze podatkov podjetja 1 (" + f + "1/merko.fdb) je bilo uspešno.", "",
                           "Baza podatkov podjetja 2 (" + f + "2/merko.fdb) že v novi verziji Firebird-3.0.", "",
                           "Restavriranje baze prilog podjetja 2 (" + f + "2/merko_priloge.fdb) je bilo uspešno.", "",
                           ""}))
        << log_text().toStdString();

    EXPECT_EQ(row_count(f + "1/merko.fdb"), 1200);
    EXPECT_EQ(row_count(f + "1/2023_merko.fdb"), 10);
    EXPECT_EQ(row_count(f + "2/merko_priloge.fdb"), 30);
    for (const char* db : {"1/merko.fdb", "1/2023_merko.fdb", "2/merko_priloge.fdb"})
        EXPECT_EQ(database_file_version_code(f + db), 30) << db;
    // The ZIP copies by kind, year, company and the old version; their backups are gone.
    EXPECT_EQ(test::zip_names(f + "1/Arh-Merko-001-Fb25.zip"), QStringList{"merko.mrk"});
    // The name is built from the year, the kind, the company in three digits and the old version:
    // company 1 with structure 11.1 gives 001 and Fb21. The backup inside is named after the
    // database, so the year shows there too.
    EXPECT_EQ(test::zip_names(f + "1/Arh-2023-Merko-001-Fb21.zip"), QStringList{"2023_merko.mrk"});
    EXPECT_EQ(test::zip_names(f + "2/Arh-Priloge-002-Fb15.zip"), QStringList{"merko_priloge.mrk"});
    EXPECT_EQ(QDir(f + "1").entryList({"*.mrk"}, QDir::Files), QStringList());
    for (const auto& [zip, mode] : {std::pair<const char*, mode_t>{"1/Arh-Merko-001-Fb25.zip", 0600},
                                    std::pair<const char*, mode_t>{"2/Arh-Priloge-002-Fb15.zip", 0640}}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f + zip).constData(), &st), 0) << zip;
        // The mask drops the file type bits that stat returns in st_mode and keeps the permissions
        // and the special bits.
        EXPECT_EQ(st.st_mode & 07777, mode) << zip;
    }

    // The report once at the end (the interval has not passed), with the log attached.
    const std::vector<test::ReceivedMail> mails = smtp.messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].rcpt_tos, QStringList{"admin@example.com"});
    EXPECT_EQ(mails[0].subject, "Arhiv-Restore (FB-Embedded / FB-4.0) (100%)");
    const QString rule(60, '-');
    // The body uses CRLF line ends. The totals agree with the counters above: 3 restored and 3
    // already new make the 6 databases.
    EXPECT_EQ(mails[0].body.trimmed(),
              QStringList({"Arhiv-Restore (FB-Embedded / FB-4.0) je končan.", "", rule, "Vseh podatkovnih baz: 6.", rule,
                           "Uspešno arhiviranih: 3,", "Uspešno kompresiranih: 3,", "Uspešno restavriranih: 3.", rule,
                           "Baze v novi strukturi: 3,", "Napake pri Arhiv-Restore: 0."})
                  .join("\r\n"))
        << mails[0].body.toStdString();
    ASSERT_EQ(mails[0].attachments.size(), 1u);
    EXPECT_EQ(mails[0].attachments[0].name, "ArhResEmbedFb4.txt");
    // Compared before the second run, which appends to the same log; afterwards the attachment
    // would no longer equal the file.
    EXPECT_EQ(mails[0].attachments[0].data, log_text().toUtf8());

    // Now every database is new: only logged, nothing archived; the log is appended to.
    const OldDatabasesResult again = run();
    // The three databases restored above now count as new too, so 3 and 3 make 6.
    EXPECT_EQ(again.counters.new_structure, 6);
    EXPECT_EQ(again.counters.archived, 0);
    // Two headings in one file show that the second run kept the text of the first.
    EXPECT_EQ(log_text().count("// Arhiv-Restore (FB-Embedded / FB-4.0) ("), 2);
    EXPECT_EQ(row_count(f + "1/merko.fdb"), 1200);
}

TEST_F(OldDatabasesRunTest, WithoutTheOldServerAnOldDatabaseIsAnErrorAndStaysAsItWas) {
    make_old_database(folder() + "1/merko.fdb", 20);
    const QByteArray before = sha256_of(folder() + "1/merko.fdb");
    OldDatabasesChoices c;
    // The range takes in company 1 alone, yet firme.fdb and skupna.fdb are still part of the run.
    // Being new they cause no error, so the single error belongs to 1/merko.fdb.
    c.from = 1;
    c.to = 1;
    c.clear_log = true;
    OldDatabasesResult r = run(c);
    EXPECT_EQ(r.counters.errors, 1);
    EXPECT_EQ(r.counters.archived, 0);
    EXPECT_EQ(sha256_of(folder() + "1/merko.fdb"), before);
    const QString log = log_text();
    EXPECT_TRUE(log.contains("// Nastavitev: Podjetja: 1-1;  Vse Baze;  ")) << log.toStdString();
    EXPECT_TRUE(log.contains("Arhiviranje baze podatkov podjetja 1 (" + folder() +
                             "1/merko.fdb) NI uspelo!\nBaza je v strukturi zapisa Firebird-2.5"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("MapaOrodij_2_5")) << log.toStdString();

    // With the old server and without ZIP copies the backup stays beside the database.
    install_old_gbak();
    // The same old database is used again, which works only because the failed run left it whole.
    // The log is not cleared this time, so the two headings counted at the end are one from each
    // run.
    c.zip = false;
    c.clear_log = false;
    r = run(c);
    EXPECT_EQ(r.counters.errors, 0);
    EXPECT_EQ(r.counters.restored, 1);
    EXPECT_EQ(r.counters.compressed, 0);
    EXPECT_EQ(row_count(folder() + "1/merko.fdb"), 20);
    // With ZIP copies the .mrk file is removed once packed; without them it is the only copy of
    // the old data, so it has to stay.
    EXPECT_TRUE(QFile::exists(folder() + "1/merko.mrk"));
    EXPECT_EQ(QDir(folder() + "1").entryList({"*.zip"}, QDir::Files), QStringList());
    EXPECT_EQ(log_text().count("// Arhiv-Restore"), 2);
}

// The archives and batch runs of the data folder write the same folders: while another run
// holds the data folder, this run touches nothing and says why.
TEST_F(OldDatabasesRunTest, TheRunWaitsForTheRunThatHoldsTheDataFolder) {
    install_old_gbak();
    make_old_database(folder() + "1/merko.fdb", 20);
    const QByteArray before = sha256_of(folder() + "1/merko.fdb");
    OldDatabasesChoices c;
    c.from = 1;
    c.to = 1;
    c.clear_log = true;
    RunLock other;
    // The test takes the lock under the path that the run derives from the same folder. Another
    // path would let the run through and the test would prove nothing.
    ASSERT_TRUE(other.acquire(data_folder_lock_path(folder()), 0)) << other.error().toStdString();
    OldDatabasesResult r = run(c);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.counters.restored, 0);
    ASSERT_FALSE(ui_->messages().empty());
    // The message may be wrapped at any space, so line breaks become spaces before the two words
    // are looked for.
    const QString told = QString(ui_->last_message().text).replace("\r\n", " ").replace('\n', ' ');
    EXPECT_TRUE(told.contains(QString::fromUtf8("že poteka"))) << told.toStdString();
    EXPECT_EQ(sha256_of(folder() + "1/merko.fdb"), before);
    // The choices ask for the log to be cleared, yet no log exists, so the lock is checked before
    // the log file is opened.
    EXPECT_FALSE(QFile::exists(folder() + "ArhResEmbedFb4.txt"));
    // The same choices succeed once the lock is free, which shows that nothing else caused the
    // refusal.
    other.release();
    r = run(c);
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.counters.restored, 1) << log_text().toStdString();
    EXPECT_EQ(row_count(folder() + "1/merko.fdb"), 20);
}

// Without the engine that reads the older structures the run says so and asks nothing.
TEST_F(OldDatabasesRunTest, WithoutTheOldEngineTheRunStopsBeforeItsDialog) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    test::EkranScript script;  // no step: a dialog shown would fail the test
    ui_->clear_messages();
    archive_restore_all_old_databases(form);
    EXPECT_EQ(script.played(), 0);
    ASSERT_FALSE(ui_->messages().empty());
    // install_old_gbak was not called in this test, so no tools folder is configured; the message
    // must name the setting that is needed.
    EXPECT_TRUE(ui_->last_message().text.startsWith("Instalacija Firebird-Embedded ni bila uspešna.")) << ui_->last_message().text.toStdString();
    EXPECT_TRUE(ui_->last_message().text.contains("MapaOrodij_2_5"));
}

// A company list that cannot be read (the register's working copy lacks a column the
// query names): the commands that read it say so through the query and end, touching
// nothing, instead of reading a list that is not there.
TEST_F(OldDatabasesRunTest, ACompanyListThatCannotBeReadEndsTheCommands) {
    // The old tools are installed so that the command gets past its check for the engine and
    // reaches the company list.
    install_old_gbak();
    register_batch_archive();
    ASSERT_TRUE(write_setting("Gesla", "admin_password_4", "Cetrto-geslo", RegistryRoot::Default, true));
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    memdata::MemDataset& list = form.mtFirme();
    // Rebuilds the list with SIFRA as its only column and one row. The list is open and not empty,
    // so the missing DAVCNA is what stops the query, and the message has to name it.
    list.clear_field_defs();
    ASSERT_TRUE(list.add_field("SIFRA", db::FieldType::Integer));
    ASSERT_TRUE(list.open());
    ASSERT_TRUE(list.append_record({1}));
    // Names of the files directly in the data folder; compared at the end to show that neither
    // command created, renamed or removed one there.
    const QStringList before = QDir(folder()).entryList(QDir::Files, QDir::Name);

    ui_->clear_messages();
    // The operation is a slot that can be empty, and calling an empty one would break the test
    // itself, so it is checked first.
    ASSERT_TRUE(main_form_operations().rename_fdb);
    main_form_operations().rename_fdb(form);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("DAVCNA")) << ui_->last_message().text.toStdString();

    ui_->clear_messages();
    {
        test::EkranScript none;  // no dialog: the list is read before it
        archive_restore_all_old_databases(form);
    }
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("DAVCNA")) << ui_->last_message().text.toStdString();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name), before);
}

// The batch reindex reads the list after its dialog: one that cannot be read ends it there.
TEST_F(OldDatabasesRunTest, ACompanyListThatCannotBeReadEndsTheBatchReindex) {
    Tform_zeti_v2 form;
    memdata::MemDataset& list = form.mtFirme();
    list.clear_field_defs();
    ASSERT_TRUE(list.add_field("SIFRA", db::FieldType::Integer));
    ASSERT_TRUE(list.open());
    ASSERT_TRUE(list.append_record({1}));
    const QStringList before = QDir(folder()).entryList(QDir::Files, QDir::Name);
    ui_->clear_messages();
    test::EkranScript script;
    // The one step accepts the dialog with F9, since this command reads the list only afterwards.
    // The count of one step played proves that the dialog came up before the failure.
    script.then([](test::EkranDriver& d) { d.f9(); });
    EXPECT_FALSE(reindex_archive_restore_companies(form, BatchMode::ReindexAll));
    EXPECT_EQ(script.played(), 1);
    ASSERT_FALSE(ui_->messages().empty());
    EXPECT_TRUE(ui_->last_message().text.contains("DAVCNA")) << ui_->last_message().text.toStdString();
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files, QDir::Name), before);
}

TEST_F(OldDatabasesRunTest, TheDialogChecksTheAdminPasswordAndKeepsTheReportAddress) {
    install_old_gbak();
    int mail_settings_shown = 0;
    // The setter hands back the form that was set before. The new one refers to a local counter,
    // so it must not stay in place after the test.
    MailSettingsForm previous = set_mail_settings_form([&] { ++mail_settings_shown; });
    // Puts the earlier form back in its destructor, so this also happens when an ASSERT leaves the
    // test early.
    struct Restore {
        MailSettingsForm& previous;
        ~Restore() { set_mail_settings_form(std::move(previous)); }
    } restore{previous};
    ASSERT_TRUE(write_setting("Gesla", "admin_password_4", "Cetrto-geslo", RegistryRoot::Default, true));
    // The address is stored only under AVTOMATSKI_ARHIV. The dialog has to offer it from there as
    // long as its own section ARHIV_RESTORE_FB4 has none.
    write_ini_value(ini_file(), "AVTOMATSKI_ARHIV", "EMAIL_ARHIV", "arhiv@example.com");
    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());

    // Finds the password box by its echo mode, so the test does not depend on the box's generated
    // name. The result is empty if the dialog has none.
    auto password_field = [](test::EkranDriver& d) {
        for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
            if (e->echoMode() == QLineEdit::Password) return e->objectName();
        return QString();
    };
    QString shown_address;
    QStringList refusals;
    test::EkranScript script;
    script
        .then([&](test::EkranDriver& d) {
            // The address is recognised by its "@", and it must be read in the first step, before
            // anything is typed.
            for (QLineEdit* e : d.dialog().findChildren<QLineEdit*>())
                if (e->text().contains('@')) shown_address = e->text();
            // The dialog's own button opens the mail settings.
            for (QPushButton* b : d.dialog().findChildren<QPushButton*>())
                if (b->text().remove('&') == QString::fromUtf8("Nastavitev pošte") && b->isVisible()) b->click();
            // The wrong password has to keep the dialog open; the second step can play only if it
            // does.
            d.set_text(password_field(d), "napak");
            d.f9();
        })
        .then([&](test::EkranDriver& d) {
            // The refusal appears after the F9 of the first step, so it can be read only here.
            refusals << ui_->last_message().text;
            // Differs from the stored "Cetrto-geslo" in case and by a leading space and must still
            // be accepted.
            d.set_text(password_field(d), " cetrto-GESLO");
            d.f9();
        });
    bool viewed = false;
    // The log viewer opens as a modal window at the end of the run and would hold up the command,
    // so the handler that closes it is set beforehand.
    test::when_modal("zeter::Tform_file_view", [&](QWidget* w) {
        viewed = true;
        w->close();
    });
    archive_restore_all_old_databases(form);
    EXPECT_EQ(script.played(), 2);
    EXPECT_EQ(mail_settings_shown, 1);
    EXPECT_EQ(shown_address, "arhiv@example.com");
    EXPECT_EQ(refusals, QStringList{"Vnešeno geslo uporabnika Admin ni pravilno!"});
    EXPECT_TRUE(viewed);
    // The address is the run's own from now on.
    EXPECT_EQ(read_ini_value(ini_file(), "EMAIL_ARHIV", "ARHIV_RESTORE_FB4"), "arhiv@example.com");
    EXPECT_TRUE(log_text().contains(QString::fromUtf8("Baza ZAVIZ (") + folder() + "firme.fdb) že v novi verziji"))
        << log_text().toStdString();
}

}  // namespace
}  // namespace zeter
