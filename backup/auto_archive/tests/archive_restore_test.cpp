// The restore of a company from its safety archives through the parameter dialog: the
// list it offers, the choice it insists on, and the restores that must leave the current
// database as it was (a damaged backup, an entry that leaves the folder, an encrypted
// entry, a database in use).
#include "archive_fixture.h"

#include "admin/batch_operations.h"
#include "admin/main_form.h"
#include "admin/data_folder.h"
#include "admin/moves/company_number_move.h"
#include "backup/auto_archive/archive_restore.h"
#include "backup/auto_archive/archive_rotation.h"
#include "backup/auto_archive/auto_archive.h"
#include "backup/tests/backup_fixture.h"
#include "core/db/connection.h"
#include "core/files/zip_files.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/executor.h"
#include "core/settings/settings.h"
#include "core/startup/company_databases.h"
#include "core/state/table_definitions.h"
#include "core/system/atomic_file.h"
#include "core/system/data_folder_lock.h"
#include "core/text/win1250.h"
#include "paramdialog/testing/ekran_script.h"
#include "schema/companies/register_tables.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace zeter {
namespace {

using test::row_count;
using test::sha256_of;

class SafetyArchiveRestore : public test::ArchiveFixture {
protected:
    void SetUp() override {
        test::ArchiveFixture::SetUp();
        set_wish(1, 1);
        ArchiveRequest r;
        r.from = r.to = 1;
        AutoArchiveRun run;
        run.now = [] { return QDateTime(QDate(2026, 3, 16), QTime(2, 0)); };
        ASSERT_TRUE(auto_archive_companies(r, run).ok);
        // Work after the archive: 50 rows more.
        add_rows(50);
        ASSERT_EQ(row_count(data()), 250);
    }
    QString data() const { return company_folder(1) + "merko.fdb"; }
    void add_rows(int rows) {
        db::Connection c(QStringLiteral("TEST_MORE"));
        CompanyDatabaseRequest req;
        req.company = 1;
        open_company_database(c, req);
        c.open();
        execute_sql_keep_semicolon(QStringLiteral("execute block as declare i integer = 1001; begin while (i <= %1) do "
                                                  "begin insert into T (ID, NAME) values (:i, 'nova'); i = i + 1; end end")
                                       .arg(1000 + rows),
                                   true, c.name());
        c.close();
    }
    // Ticks the entry with that caption and confirms.
    static test::EkranScript::Step choose(const QString& caption) {
        return [caption](test::EkranDriver& d) {
            bool found = false;
            for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
                if (box->text() == caption) {
                    d.set_check(box->objectName(), true);
                    found = true;
                }
            EXPECT_TRUE(found) << caption.toStdString();
            d.f9();
        };
    }
    // A ZIP in the company folder holding the named entries with the given contents.
    void make_zip(const QString& name, const std::vector<std::pair<QString, QByteArray>>& entries,
                  const QString& password = {}) {
        std::vector<ZipEntry> list;
        int i = 0;
        for (const auto& [entry, bytes] : entries) {
            const QString file = folder() + QString("part%1").arg(++i);
            ASSERT_TRUE(write_file_atomically(file, bytes));
            list.push_back({file, entry});
        }
        QString error;
        ASSERT_TRUE(write_zip_archive(list, company_folder(1) + name, password, &error)) << error.toStdString();
    }
    // The database file itself (never replaced by a failed or refused restore): the in-use
    // check attaches to it, which rewrites its header page, so its bytes may change.
    ino_t inode() const {
        struct stat st;
        return ::stat(QFile::encodeName(data()).constData(), &st) == 0 ? st.st_ino : 0;
    }
    QString last_box() { return ui_->messages().empty() ? QString() : ui_->last_message().text; }
};

TEST_F(SafetyArchiveRestore, OffersEveryKindOldestFirstAndRestoresTheChosenOne) {
    // A weekly, two monthly and a manual archive beside the daily one.
    for (auto [name, day] : {std::pair{"mq_01_t2.zip", QDate(2026, 3, 9)}, std::pair{"mq_01_m3.zip", QDate(2026, 3, 2)},
                             std::pair{"mq_01_m2.zip", QDate(2026, 2, 23)}, std::pair{"podw.zip", QDate(2026, 1, 5)}}) {
        ASSERT_TRUE(QFile::copy(company_folder(1) + "mq_01_d2.zip", company_folder(1) + name));
        ASSERT_TRUE(set_file_time(company_folder(1) + name, QDateTime(day, QTime(12, 0))));
    }
    QStringList captions;
    for (const SafetyArchive& a : list_safety_archives(company_folder(1), 1)) captions << safety_archive_caption(a);
    EXPECT_EQ(captions, (QStringList{"Dnevni arhiv  z dne  16.03.2026  (mq_01_d2.zip)",
                                     "Tedenski arhiv  z dne  09.03.2026  (mq_01_t2.zip)",
                                     "Mesečni arhiv  z dne  23.02.2026  (mq_01_m2.zip)",
                                     "Mesečni arhiv  z dne  02.03.2026  (mq_01_m3.zip)",
                                     "Ročni arhiv  z dne  05.01.2026  (podw.zip)"}));

    // The backups the archive cycles keep in the company's folder under the names the
    // archive holds too.
    for (const char* left : {"kopija.mrk", "kopija_priloge.mrk", "kopija_dokumenti.mrk"}) {
        QFile f(company_folder(1) + left);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("star");
    }

    test::EkranScript script;
    // None ticked, then two: refused each time.
    script.then([](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Restavriranje vseh podatkov iz varnostnega arhiva");
        // The two headings stand centred over the dialog.
        for (const char* heading : {"Izberite enega od spodaj ponujenih obstoječih varnostnih arhivov.",
                                    "Če boste obkljukali več kot enega, bom izbral prvega med njimi."}) {
            QLabel* shown = nullptr;
            for (QLabel* l : d.dialog().findChildren<QLabel*>())
                if (l->text() == QString::fromUtf8(heading)) shown = l;
            ASSERT_TRUE(shown) << heading;
            EXPECT_TRUE(shown->alignment() & Qt::AlignHCenter) << heading;
            // Across the rows' width, its text in the middle of it.
            const int rows = shown->parentWidget()->width();
            EXPECT_NEAR(shown->geometry().center().x(), rows / 2, 12) << heading;
            EXPECT_GT(shown->width(), rows * 3 / 4) << heading;
        }
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
            if (box->text().startsWith("Mesečni")) d.set_check(box->objectName(), true);
        d.f9();
    });
    script.then([&](test::EkranDriver& d) {
        for (QCheckBox* box : d.dialog().findChildren<QCheckBox*>())
            if (box->text() != "Tedenski arhiv  z dne  09.03.2026  (mq_01_t2.zip)") d.set_check(box->objectName(), false);
        choose("Tedenski arhiv  z dne  09.03.2026  (mq_01_t2.zip)")(d);
    });
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Restored) << last_box().toStdString();
    EXPECT_EQ(script.played(), 3);
    const QStringList boxes = ui_->take_message_texts();
    EXPECT_EQ(boxes.filter("Izberite (samo) enega od ponujenih varnostnih arhivov.").size(), 2) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes.last().contains("POZOR!!")) << boxes.join("\n").toStdString();
    EXPECT_TRUE(boxes.last().contains("Restavriranje podatkov je končano."));
    EXPECT_EQ(row_count(data()), 200);
    // The unpacked backups are a copy of what the archive keeps: they do not stay, nor a
    // report; the cycles' own backups are left as they were.
    EXPECT_EQ(QDir(company_folder(1)).entryList({"*.rpt", "zeter-restavriranje-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList());
    for (const char* left : {"kopija.mrk", "kopija_priloge.mrk", "kopija_dokumenti.mrk"}) {
        QFile f(company_folder(1) + left);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << left;
        EXPECT_EQ(f.readAll(), "star") << left;
    }
}

TEST_F(SafetyArchiveRestore, NoFolderOrNoArchiveIsSaid) {
    EXPECT_EQ(restore_from_safety_archive(7), SafetyRestore::NothingToRestore);
    EXPECT_TRUE(last_box().contains("trenutno še ni nobenih podatkov")) << last_box().toStdString();
    EXPECT_EQ(restore_from_safety_archive(2), SafetyRestore::NothingToRestore);
    EXPECT_TRUE(last_box().contains("Ne obstaja noben varnostni arhiv za restavriranje podatkov."));
}

TEST_F(SafetyArchiveRestore, BadArchivesLeaveTheCurrentDatabaseAsItWas) {
    const ino_t before = inode();
    // The day's backup, as the archive holds it (the uncompressed one does not stay).
    ASSERT_TRUE(extract(company_folder(1) + "mq_01_d2.zip", "kopija.mrk", folder() + "dobra.mrk"));
    QFile backup_file(folder() + "dobra.mrk");
    ASSERT_TRUE(backup_file.open(QIODevice::ReadOnly));
    const QByteArray good = backup_file.readAll();
    backup_file.close();
    struct Case {
        const char* zip;
        std::vector<std::pair<QString, QByteArray>> entries;
        QString password;
        const char* says;
    };
    const std::vector<Case> cases = {
        // A backup cut in the middle.
        {"mq_01_d3.zip", {{"kopija.mrk", good.left(good.size() / 2)}}, {}, "NI uspelo"},
        {"mq_01_d4.zip", {{"kopija.mrk", good}, {"../x.mrk", "out"}}, {}, "Ne morem odzipati"},
        {"mq_01_d5.zip", {{"kopija.mrk", good}}, "geslo", "Ne morem odzipati"},
    };
    for (const Case& c : cases) {
        make_zip(c.zip, c.entries, c.password);
        const SafetyArchive a{1, c.zip, QDate::currentDate()};
        test::EkranScript script;
        script.then(choose(safety_archive_caption(a)));
        EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Failed) << c.zip;
        EXPECT_TRUE(ui_->take_message_texts().join("\n").contains(c.says)) << c.zip;
        EXPECT_EQ(inode(), before) << c.zip;
        EXPECT_EQ(row_count(data()), 250) << c.zip;
        EXPECT_FALSE(QFileInfo::exists(folder() + "x.mrk"));
        EXPECT_EQ(QDir(company_folder(1)).entryList({"*.mrk", "*.rpt"}, QDir::Files | QDir::Hidden), QStringList())
            << c.zip;
        QFile::remove(company_folder(1) + c.zip);
    }
}

TEST_F(SafetyArchiveRestore, ADatabaseInUseIsNotTouched) {
    const ino_t before = inode();
    db::Connection other(QStringLiteral("TEST_USER"));
    CompanyDatabaseRequest req;
    req.company = 1;
    open_company_database(other, req);
    other.open();
    test::EkranScript script;
    script.then(choose("Dnevni arhiv  z dne  16.03.2026  (mq_01_d2.zip)"));
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Refused);
    EXPECT_TRUE(last_box().contains("Restavriranje ni mogoče")) << last_box().toStdString();
    other.close();
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(row_count(data()), 250);
}

// The safety archive and the batch runs write the same backups: while another run holds
// the data folder, the restore touches nothing and says why; once it is free it restores.
TEST_F(SafetyArchiveRestore, ARestoreWaitsForTheRunThatHoldsTheDataFolder) {
    const ino_t before = inode();
    RunLock other;
    ASSERT_TRUE(other.acquire(data_folder_lock_path(folder()), 0)) << other.error().toStdString();
    {
        test::EkranScript script;
        script.then(choose("Dnevni arhiv  z dne  16.03.2026  (mq_01_d2.zip)"));
        EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Refused);
    }
    const QString told = QString(last_box()).replace("\r\n", " ").replace('\n', ' ');
    EXPECT_TRUE(told.contains(QString::fromUtf8("že poteka"))) << told.toStdString();
    EXPECT_EQ(inode(), before);
    EXPECT_EQ(row_count(data()), 250);
    other.release();
    test::EkranScript script;
    script.then(choose("Dnevni arhiv  z dne  16.03.2026  (mq_01_d2.zip)"));
    EXPECT_EQ(restore_from_safety_archive(1), SafetyRestore::Restored) << last_box().toStdString();
    EXPECT_NE(inode(), before);
}

// Backups damaged by inverted bytes, some of which gbak restores without an error and
// rows missing: refused each time a row would be lost, the current database untouched and
// the table named; whatever restores has every row.
TEST_F(SafetyArchiveRestore, ADamagedBackupNeverRestoresAsSuccess) {
    QTemporaryDir work;
    const QString source = test::make_backup_of_rows(work.path(), 20000);
    ASSERT_FALSE(source.isEmpty());
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray good = f.readAll();
    f.close();
    int named = 0;
    int i = 0;
    for (const test::InvertedBytes& d : test::backup_damages()) {
        SCOPED_TRACE(testing::Message() << "at " << d.at);
        const QString zip = QString("mq_01_d%1.zip").arg(3 + i++);
        make_zip(zip, {{"kopija.mrk", test::with_inverted_bytes(good, d)}});
        const ino_t before = inode();
        const qint64 rows = row_count(data());
        test::EkranScript script;
        script.then(choose(safety_archive_caption({1, zip, QFileInfo(company_folder(1) + zip).lastModified().date()})));
        const SafetyRestore outcome = restore_from_safety_archive(1);
        const QString boxes = ui_->take_message_texts().join("\n");
        QFile::remove(company_folder(1) + zip);
        if (outcome == SafetyRestore::Restored) {
            EXPECT_EQ(row_count(data()), 20000);
            continue;
        }
        EXPECT_EQ(outcome, SafetyRestore::Failed) << boxes.toStdString();
        EXPECT_TRUE(boxes.contains("NI uspelo")) << boxes.toStdString();
        EXPECT_EQ(inode(), before);
        EXPECT_EQ(row_count(data()), rows);
        if (boxes.contains("tabela T") || boxes.contains("Tabela T")) ++named;
    }
    EXPECT_GT(named, 0);
}

// "Restore nazivov" in a folder without the common archive: the box says what the
// archive holds and that this program does not make it; the company list stays.
TEST_F(SafetyArchiveRestore, WithoutTheCommonArchiveTheCompanyNamesSayWhatMakesIt) {
    Tform_zeti_v2 form;
    ASSERT_TRUE(write_setting(QString(), "arhiv_pot", folder()));
    test::EkranScript script;
    script.then([&](test::EkranDriver& d) {
        EXPECT_EQ(d.dialog().windowTitle(), "Restore nazivov podjetij iz skupnega varnostega arhiva");
        d.f9();
    });
    ui_->clear_messages();
    restore_company_names_from_archive(form);
    EXPECT_EQ(script.played(), 1);
    const QStringList boxes = ui_->take_message_texts();
    ASSERT_EQ(boxes.size(), 1) << boxes.join("|").toStdString();
    EXPECT_TRUE(boxes[0].startsWith("Datoteka \"" + folder() + "mq_arhiv.zip\" ne obstaja!")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].contains("firme.mrk"));
    EXPECT_TRUE(boxes[0].contains("Ta program ga ne izdeluje"));
}

TEST(CompanyNamesFromArchive, EachLineWithANumberAboveZeroIsACompany) {
    memdata::MemDataset companies;
    ASSERT_TRUE(companies.add_field("SIFRA", db::FieldType::Integer));
    ASSERT_TRUE(companies.add_field("NAZIV", db::FieldType::VarChar, 60));
    ASSERT_TRUE(companies.open());
    ASSERT_TRUE(companies.append_record({99, "staro"}));
    const QByteArray text = "12;Dvanajst d.o.o.;\r\n"
                            " 3 ;Tri; in pol;\n"
                            "brez podpičja\n"
                            "0;Nič;\n"
                            "-4;Minus;\n"
                            "x;Ni številka;\n"
                            "7;Brez konca";
    EXPECT_EQ(read_company_names(text, companies), 3);
    std::vector<std::pair<int, QString>> rows;
    for (companies.first(); !companies.eof(); companies.next())
        rows.emplace_back(companies.field("SIFRA").as_integer(), companies.field("NAZIV").as_string());
    EXPECT_EQ(rows, (std::vector<std::pair<int, QString>>{{12, "Dvanajst d.o.o."}, {3, "Tri in pol;"}, {7, "Brez konca"}}));
}

// The names file of the suite's older programs is Windows-1250, a newer one UTF-8: both
// restore whole.
TEST(CompanyNamesFromArchive, WindowsAndUtf8NamesFilesRestoreWhole) {
    const QString names[] = {QString::fromUtf8("Čebelar d.o.o."), QString::fromUtf8("Šumi in žage s.p."),
                             QString::fromUtf8("Ćevapi Đuro €")};
    const std::pair<const char*, QByteArray> files[] = {
        {"Windows-1250",
         "3;" + to_win1250(names[0]) + ";\r\n4;" + to_win1250(names[1]) + ";\r\n5;" + to_win1250(names[2]) + ";\r\n"},
        {"UTF-8", "3;" + names[0].toUtf8() + ";\n4;" + names[1].toUtf8() + ";\n5;" + names[2].toUtf8() + ";\n"},
    };
    for (const auto& [kind, text] : files) {
        SCOPED_TRACE(kind);
        memdata::MemDataset companies;
        ASSERT_TRUE(companies.add_field("SIFRA", db::FieldType::Integer));
        ASSERT_TRUE(companies.add_field("NAZIV", db::FieldType::VarChar, 60));
        ASSERT_TRUE(companies.open());
        ASSERT_EQ(read_company_names(text, companies), 3);
        int i = 0;
        for (companies.first(); !companies.eof(); companies.next(), ++i) {
            EXPECT_EQ(companies.field("SIFRA").as_integer(), 3 + i);
            EXPECT_EQ(companies.field("NAZIV").as_string(), names[i]);
            bool fits = false;
            to_win1250(companies.field("NAZIV").as_string(), &fits);
            EXPECT_TRUE(fits) << "a name the register's character set holds";
        }
    }
}

// A company given a new number takes its safety archives along under the new number, and
// the restore of the new number offers them and restores from them.
TEST_F(SafetyArchiveRestore, TheArchivesOfAMovedCompanyAreOfferedUnderItsNewNumber) {
    db::Connection firme(QStringLiteral("TEST_FIRME"));
    CompanyDatabaseRequest req;
    req.file_name = QStringLiteral("firme.fdb");
    open_company_database(firme, req);
    firme.open();
    // The register's table definitions, as the main window sets them: the move stores the
    // register's rows in one transaction, which opens only with them.
    TDatoteke defs;
    define_register_tables(defs);
    set_table_definitions(&defs);
    struct Unset {
        ~Unset() { set_table_definitions(nullptr); }
    } unset;
    CompanyMoveContext ctx;
    ctx.firme_connection = firme.name();
    ctx.ini_file = settings_ini_path();
    const NumberMoveResult moved = move_company_number(ctx, 1, 9);
    ASSERT_TRUE(moved.ok) << moved.error.toStdString();
    firme.close();
    EXPECT_FALSE(QFileInfo::exists(company_folder(1)));

    QStringList offered;
    for (const SafetyArchive& a : list_safety_archives(company_folder(9), 9)) offered << safety_archive_caption(a);
    EXPECT_EQ(offered, QStringList{"Dnevni arhiv  z dne  16.03.2026  (mq_09_d2.zip)"});
    test::EkranScript script;
    script.then(choose("Dnevni arhiv  z dne  16.03.2026  (mq_09_d2.zip)"));
    EXPECT_EQ(restore_from_safety_archive(9), SafetyRestore::Restored) << last_box().toStdString();
    EXPECT_EQ(script.played(), 1);
    // The archive's rows, in the moved company's database.
    EXPECT_EQ(row_count(company_folder(9) + "merko.fdb"), 200);
}

}  // namespace
}  // namespace zeter
