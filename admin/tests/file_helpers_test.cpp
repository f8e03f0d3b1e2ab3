// The file helpers of the main form: progress lines and texts of the archive operations,
// unzipping with a failure count, copying a program file, and the file sizes per company,
// on real files and ZIP archives.
#include "admin/company_register.h"
#include "admin/files/archive_progress.h"
#include "admin/files/company_sizes.h"
#include "admin/files/file_sizes_report.h"
#include "admin/files/program_files.h"
#include "admin/listing/list_window.h"
#include "admin/program_globals.h"
#include "core/files/zip_files.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/ui/splash.h"
#include "testsupport/file_bytes.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <zip.h>

namespace zeter {
namespace {

using memdata::MemDataset;

using test::file_bytes;
using test::put_file;

// Drives the file helpers with real files in temporary folders and compares both the results on
// disk and what the user was shown, which RecordingUiGuard collects instead of real splash windows
// and messages. The first tests follow progress from single lines and percentages up to an archive
// being written. The unzip and copy tests then check that a refused archive or a broken copy
// leaves the target as it was. The size tests start the program state in a temporary company
// folder, fill numbered subfolders with files of known size and follow them from the measured sums
// to the finished report window.
TEST(ProgressLines, ScrollingWindowOfFourLines) {
    ProgressLines lines;
    // The steps run in order on one object. Up to three lines, add returns just the new line; the
    // fourth shows all four, and E pushes A out. The line "stran 20000" takes the place of "stran
    // 10000" instead of scrolling, so B is still there and leaves only when F comes.
    struct Step {
        const char* line;
        const char* shown;
    } steps[] = {
        {"A", "A"},
        {"B", "B"},
        {"C", "C"},
        {"D", "A\r\nB\r\nC\r\nD"},
        {"E", "B\r\nC\r\nD\r\nE"},
        {"stran 10000", "B\r\nC\r\nD\r\nstran 10000"},
        {"stran 20000", "B\r\nC\r\nD\r\nstran 20000"},
        {"F", "C\r\nD\r\nstran 20000\r\nF"},
    };
    for (const Step& s : steps) EXPECT_EQ(lines.add(s.line), s.shown) << s.line;
    EXPECT_EQ(lines.count(), 4);
    // Before four lines are there the counter line is an ordinary one.
    ProgressLines early;
    early.add("0000 A");
    EXPECT_EQ(early.add("0000 B"), "0000 B");
    EXPECT_EQ(early.count(), 2);
}

TEST(ArchiveProgress, TextsAndPercentOfTheZipOperations) {
    EXPECT_EQ(archive_percent(50, 200), 25);
    // An empty total counts as finished, which also keeps the division by zero away.
    EXPECT_EQ(archive_percent(0, 0), 100);
    EXPECT_EQ(archive_percent(3, 3), 100);
    // Declared before the splash, so it is destroyed after it and is still there when the splash
    // goes.
    test::RecordingUiGuard ui;
    TSplash spl;
    ArchiveProgress progress(spl);
    progress.set_zip_file("/p/5/mq_05_d3.zip");
    progress.compress_started("merko.mrk");
    progress.progress(1, 4);
    // Init was never called on the splash: compress_started opened the window itself, and the
    // progress call went into the same one.
    EXPECT_EQ(ui->splashes().size(), 1u);
    EXPECT_EQ(ui->last_splash().text, "Trenutek, arhiviram podatke ... \r\n\r\nDatoteka za arhiv:  /p/5/mq_05_d3.zip");
    EXPECT_EQ(ui->last_splash().text2, "Zipanje podatkov: merko.mrk");
    EXPECT_EQ(ui->last_splash().bar_percent[0], 25);
    progress.extract_started("kopija.mrk");
    EXPECT_EQ(ui->splashes().size(), 1u);  // the same window
    // While extracting, the label is followed by the entry's name and no longer by the path given
    // to set_zip_file.
    EXPECT_EQ(ui->last_splash().text, "Trenutek, restavriram podatke ... \r\n\r\nDatoteka za arhiv:  kopija.mrk");
    EXPECT_EQ(ui->last_splash().text2, "Odzipanje podatkov: kopija.mrk");
    spl.Done();
}

// The writer's progress while a real archive is written: each entry's start once, the
// percentage up to 100, and the window's events run meanwhile.
TEST(ArchiveProgress, AZipBeingWrittenShowsEachEntryAndItsShare) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    std::vector<ZipEntry> entries;
    for (const char* name : {"kopija.mrk", "kopija_priloge.mrk"}) {
        QByteArray bytes;
        quint32 x = 12345;
        // Pseudo-random bytes hardly compress, so writing 3 MB of them takes real work and gives
        // progress to report. The unsigned x wraps at 32 bits by definition, and the top byte is
        // taken because the low bits of such a generator repeat quickly.
        for (int i = 0; i < 3 * 1024 * 1024; ++i) bytes.append(char((x = x * 1103515245u + 12345u) >> 24));
        put_file(dir.path() + "/" + name, bytes);
        entries.push_back({dir.path() + "/" + name, name});
    }
    TSplash spl;
    spl.Init("Trenutek ...");
    ArchiveProgress progress(spl);
    progress.set_zip_file("/p/5/mq_05_d3.zip");
    const QStringList names = {"kopija.mrk", "kopija_priloge.mrk"};
    const int events_before = ui->events_processed();
    // Called once with share 0 before the writing starts. zip_written gets only a share and the
    // names, so it has to work out from these which entry is being written.
    progress.zip_written(0, names);
    QString error;
    ASSERT_TRUE(write_zip_archive(entries, dir.path() + "/a.zip", {}, &error,
                                  [&](double share) { progress.zip_written(share, names); }, 1))
        << error.toStdString();
    spl.Done();
    const test::RecordedSplash& shown = ui->last_splash();
    EXPECT_EQ(shown.text, "Trenutek, arhiviram podatke ... \r\n\r\nDatoteka za arhiv:  /p/5/mq_05_d3.zip");
    // texts2 keeps the texts shown one after another. Each name must appear once and in order,
    // although the callback comes many times per entry.
    EXPECT_EQ(shown.texts2.filter("Zipanje podatkov: ").join("|"),
              "Zipanje podatkov: kopija.mrk|Zipanje podatkov: kopija_priloge.mrk");
    ASSERT_FALSE(shown.bar_positions[0].empty());
    EXPECT_EQ(shown.bar_positions[0].back(), 100);
    // Lower bounds, not exact counts: how often the callback comes is up to the writing of the
    // archive.
    EXPECT_GT(shown.bar_positions[0].size(), 3u);
    EXPECT_GT(ui->events_processed(), events_before + 3);
}

TEST(UnzipArchive, ExtractsOrCountsRefusedEntriesAndWritesNothing) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    put_file(dir.path() + "/v/merko.mrk", "baza");
    put_file(dir.path() + "/v/opis.txt", "opis");
    ASSERT_TRUE(zip_files(dir.path() + "/v/*.*", dir.path() + "/arhiv.zip"));
    // Starts at -1, so the 0 expected below proves that the call set it.
    int failures = -1;
    // The folder cilj does not exist yet; unzip_archive has to create it. Leaving out opis.txt is
    // the mask's work and is not counted as a failure.
    EXPECT_TRUE(
        unzip_archive(dir.path(), dir.path() + "/cilj", "arhiv.zip", "*.mrk", {.show_progress = true}, &failures));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(file_bytes(dir.path() + "/cilj/merko.mrk"), "baza");
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/cilj/opis.txt"));
    EXPECT_EQ(ui->last_splash().text, "TRENUTEK  !!\r\n\r\nKopiranje datoteke: arhiv.zip");
    EXPECT_TRUE(ui->messages().empty());

    // An archive whose entries climb out of the target.
    const QByteArray path = QFile::encodeName(dir.path() + "/zlo.zip");
    int error = 0;
    // Built with libzip directly, because the names with "../" have to get into the archive as
    // they stand.
    zip_t* z = zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr);
    for (const char* name : {"../zunaj.txt", "../../tudi.txt", "notri.txt"}) {
        // The last argument 0 tells libzip not to free the buffer. It reads the data only at
        // zip_close, which a string literal easily outlives.
        zip_source_t* s = zip_source_buffer(z, "x", 1, 0);
        ASSERT_GE(zip_file_add(z, name, s, ZIP_FL_OVERWRITE), 0);
    }
    // Nothing is on the disk before zip_close, so the archive must be closed before it is
    // unzipped.
    ASSERT_EQ(zip_close(z), 0);
    EXPECT_FALSE(
        unzip_archive(dir.path(), dir.path() + "/cilj2", "zlo.zip", "*.*", {.restore_paths = true}, &failures));
    // Two of the three names leave the target: from cilj2, "../zunaj.txt" would land directly in
    // the temporary folder. The harmless notri.txt is not a failure, yet it is not written either,
    // because one bad name refuses the whole archive.
    EXPECT_EQ(failures, 2);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/zunaj.txt"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/cilj2/notri.txt"));
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Warning);

    // A damaged archive is one failure with the reason.
    put_file(dir.path() + "/pokvarjen.zip", "ni zip");
    EXPECT_FALSE(unzip_archive(dir.path(), dir.path() + "/cilj3", "pokvarjen.zip", "*.*", {}, &failures));
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(ui->last_message().text.startsWith("Ne morem kopirati datoteke - nekdo je v programu!"));
}

TEST(CopyProgramFile, CopiesAndAFailedCopyKeepsTheOldVersion) {
    test::RecordingUiGuard ui;
    QTemporaryDir dir;
    // 200000 bytes make 20 blocks of 10000. Every seventh byte is varied, so that lost or
    // exchanged blocks would not go unnoticed in the comparison.
    QByteArray program(200000, 'p');
    for (int i = 0; i < program.size(); i += 7) program[i] = char(i % 253);
    put_file(dir.path() + "/nova/zeter", program);
    put_file(dir.path() + "/stara/zeter", "stara verzija");
    ASSERT_TRUE(copy_program_file(dir.path() + "/nova", dir.path() + "/stara", "zeter"));
    EXPECT_EQ(file_bytes(dir.path() + "/stara/zeter"), program);
    EXPECT_EQ(ui->last_splash().text, "TRENUTEK  !!\r\n\r\nKopiranje datoteke: ZETER");
    EXPECT_GE(ui->last_splash().bar_positions[0].size(), 10u);  // blocks of 10000 bytes
    EXPECT_EQ(ui->last_splash().bar_positions[0].back(), 100);

    // The target folder cannot take the file.
    EXPECT_FALSE(copy_program_file(dir.path() + "/nova", dir.path() + "/ni", "zeter"));
    EXPECT_EQ(ui->last_message().text.trimmed(), "Ne morem kopirati nove verzije - nekdo je v programu!");

    // The disk fills up half way: the old version stays whole.
    put_file(dir.path() + "/stara/zeter", "stara verzija");
    rlimit old_limit{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    // A limit on the file size plays the full disk. Writing past it raises SIGXFSZ, which by
    // default ends the process, so the signal must be ignored before the limit is set; the write
    // then simply fails.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    // Only the soft limit is lowered, to a quarter of the program's 200000 bytes. The hard limit
    // stays, so the old value can be put back without special rights.
    small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is only kept here and checked after the limit and the handler are restored,
    // because the limit holds for every file this process writes, including a test log.
    const bool copied = copy_program_file(dir.path() + "/nova", dir.path() + "/stara", "zeter");
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(copied);
    EXPECT_EQ(ui->last_message().text.trimmed(), "Ne morem v celoti prekopirati nove verzije - disk je FULL!");
    EXPECT_EQ(file_bytes(dir.path() + "/stara/zeter"), "stara verzija");
    // Hidden files are listed too, so a half-written temporary copy left under a dotted name would
    // be found.
    EXPECT_EQ(QDir(dir.path() + "/stara").entryList(QDir::Files | QDir::Hidden), QStringList{"zeter"});

    // A missing source is told.
    EXPECT_FALSE(copy_program_file(dir.path() + "/ni", dir.path() + "/stara", "zeter"));
    EXPECT_EQ(ui->last_message().kind, MessageKind::Error);

    std::vector<VersionFileEntry> list;
    bool chosen = true;
    // The flag is passed by reference and comes back false once the entry is in the list, so the
    // next file has to be chosen anew.
    add_version_file_entry(chosen, "zeter", "/nova/", "Zeter", list);
    EXPECT_FALSE(chosen);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].folder, "/nova/");
}

class FileSizesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The path ends in a slash because company folders are formed by adding the number
        // straight to the installation folder, as in ".../3".
        test::start_in_company_folder(dir_.path() + "/");
    }
    void TearDown() override { reset_company_state(); }
    QString folder(int n) const { return dir_.path() + "/" + QString::number(n); }
    test::RecordingUiGuard ui_;
    QTemporaryDir dir_;
    // A second temporary folder, for targets that must lie outside the installation: what links
    // point to and the server's database folder.
    QTemporaryDir outside_;
};

TEST_F(FileSizesTest, KindsOfFilesWithoutFollowingLinks) {
    const int mb = 1048576;
    put_file(folder(3) + "/merko.fdb", QByteArray(2 * mb, 'd'));
    // Written in capitals on purpose: the kind of a file is recognised whatever the case of its
    // name.
    put_file(folder(3) + "/MERKO_PRILOGE.FDB", QByteArray(mb / 2, 'p'));
    put_file(folder(3) + "/merko_dokumenti.fdb", QByteArray(mb / 4, 'k'));
    // A year before the name makes it a database of a past year, counted apart from the current
    // one.
    put_file(folder(3) + "/2023_merko.fdb", QByteArray(mb, 'o'));
    put_file(folder(3) + "/2023_merko_priloge.fdb", QByteArray(mb / 8, 'o'));
    put_file(folder(3) + "/mq_03_d1.zip", QByteArray(3 * mb, 'z'));
    put_file(folder(3) + "/opombe.txt", QByteArray(mb / 16, 't'));
    put_file(folder(3) + "/izpisi/a/b.txt", QByteArray(mb, 's'));
    // Links count nothing and lead nowhere, even to a big folder or file outside.
    put_file(outside_.path() + "/velika/x.bin", QByteArray(5 * mb, 'x'));
    ASSERT_TRUE(QFile::link(outside_.path() + "/velika", folder(3) + "/povezava"));
    // The link is named like an archive: if it were followed, its 5 MB would appear under zip.
    ASSERT_TRUE(QFile::link(outside_.path() + "/velika/x.bin", folder(3) + "/merko_link.zip"));
    ASSERT_TRUE(QFile::link(outside_.path() + "/velika", folder(3) + "/izpisi/povezava"));
    // The target does not exist. A dead link must neither stop the walk through the folder nor add
    // anything.
    ASSERT_TRUE(QFile::link(outside_.path() + "/ni", folder(3) + "/izpisi/mrtva"));

    const DatabaseSizes s = company_database_sizes(installation_folder(), 3, {}, mb);
    EXPECT_DOUBLE_EQ(s.data, 2.0);
    // Attachments and documents are one sum: 0.5 + 0.25.
    EXPECT_DOUBLE_EQ(s.attachments, 0.75);
    EXPECT_DOUBLE_EQ(s.past_data, 1.0);
    EXPECT_DOUBLE_EQ(s.past_attachments, 0.13);  // 0.125 rounded to two decimals
    EXPECT_DOUBLE_EQ(s.zip, 3.0);
    EXPECT_DOUBLE_EQ(s.subfolders, 1.0);
    // 65536 bytes are 0.0625 MB, rounded to 0.06.
    EXPECT_DOUBLE_EQ(s.other, 0.06);
    // Comes to 7.94. Following just one link to the 5 MB file would already show here.
    EXPECT_DOUBLE_EQ(s.total, 2.0 + 0.75 + 1.0 + 0.13 + 3.0 + 1.0 + 0.06);
    // folder_size answers in bytes and goes down through subfolders: the only real file lies two
    // levels deep, in a.
    EXPECT_DOUBLE_EQ(folder_size(folder(3) + "/izpisi"), double(mb));
    // Bytes without a unit; a missing folder is all zero.
    EXPECT_DOUBLE_EQ(company_database_sizes(installation_folder(), 3, {}, 0).other, double(mb / 16));
    EXPECT_DOUBLE_EQ(company_database_sizes(installation_folder(), 99, {}, mb).total, 0.0);
}

TEST_F(FileSizesTest, ServerFolderLayoutReadsTheServersFiles) {
    current_company().DBPath = outside_.path() + "/baze/";
    const int mb = 1048576;
    // In this layout the files of all companies share one folder. The company is the four-digit
    // number after V, and a past year stands between the number and the kind.
    put_file(outside_.path() + "/baze/V0003_PODATKI.FDB", QByteArray(mb, 'd'));
    put_file(outside_.path() + "/baze/V0003_PRILOGE.FDB", QByteArray(mb, 'p'));
    put_file(outside_.path() + "/baze/V0003_DOKUMENTI.FDB", QByteArray(mb, 'k'));
    put_file(outside_.path() + "/baze/V0003_2022_PODATKI.FDB", QByteArray(2 * mb, 'o'));
    put_file(outside_.path() + "/baze/V0003_2022_PRILOGE.FDB", QByteArray(mb, 'o'));
    // Company 30 must not be taken for company 3. With its file the data would be 2 and the total
    // 7.
    put_file(outside_.path() + "/baze/V0030_PODATKI.FDB", QByteArray(mb, 'n'));
    const DatabaseSizes s = company_database_sizes(installation_folder(), 3, outside_.path() + "/baze", mb);
    EXPECT_DOUBLE_EQ(s.data, 1.0);
    EXPECT_DOUBLE_EQ(s.attachments, 2.0);
    EXPECT_DOUBLE_EQ(s.past_data, 2.0);
    EXPECT_DOUBLE_EQ(s.past_attachments, 1.0);
    EXPECT_DOUBLE_EQ(s.total, 6.0);
}

TEST_F(FileSizesTest, ReportListsNamedCompaniesWithTheirShares) {
    const int mb = 1048576;
    put_file(folder(1) + "/merko.fdb", QByteArray(3 * mb, 'd'));
    put_file(folder(2) + "/merko.fdb", QByteArray(mb, 'd'));
    put_file(folder(4) + "/merko.fdb", QByteArray(mb, 'd'));
    MemDataset companies("mtFirme");
    define_company_table(companies);
    // Added out of order, so that the first row being company 1 proves the report sorts by number.
    companies.append_record({2, "Drugo"});
    companies.append_record({1, "Prvo"});
    companies.append_record({4, "  "});  // no name: neither measured nor listed
    ListWindow* window = nullptr;
    EXPECT_EQ(report_file_sizes(companies, nullptr, &window), 2);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Velikost datotek po podjetjih (v MB)");
    EXPECT_EQ(window->visible_captions(),
              QStringList({"Podjetje", "Naziv podjetja", "Baza MERKO", "Baza PRILOGE", "ZIP arhivi", "Pretekla leta",
                           "Pretekle priloge", "Poddirektoriji", "Ostalo", "Skupaj podjetje", "Delež v celoti (%)"}));
    MemDataset& t = window->table();
    t.first();
    EXPECT_EQ(t.field("ZapSt").as_integer(), 1);
    EXPECT_EQ(t.field("Direktorij").as_string(), installation_folder() + "1");
    // 3 MB of 4 MB. Had the unnamed company's 1 MB been counted, the share would be 60.
    EXPECT_DOUBLE_EQ(t.field("Delez").as_double(), 75.0);
    t.next();
    EXPECT_EQ(t.field("Podjetje").as_string(), "Drugo");
    EXPECT_DOUBLE_EQ(t.field("Delez").as_double(), 25.0);
    EXPECT_EQ(ui_->last_splash().texts2.back(), "Priprava izpisa...");

    // Two decimals; every caption whole at the header's font, bold as a selected row makes it;
    // the window inside the screen.
    EXPECT_EQ(window->cell_text(0, 10), "75,00");
    EXPECT_EQ(window->cell_text(0, 2), "3,00");
    window->show();
    // Column widths and the window's frame are only settled once the window is really on the
    // screen, so the measuring waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QHeaderView* header = window->grid()->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (int c = 0; c < header->count(); ++c) {
        // A hidden column, such as the one for Direktorij, reports width 0 and would fail the
        // comparison.
        if (window->grid()->isColumnHidden(c)) continue;
        const QString caption = window->grid()->model()->headerData(c, Qt::Horizontal).toString();
        EXPECT_GT(header->sectionSize(c), metrics.horizontalAdvance(caption)) << caption.toStdString();
    }
    const QRect area = window->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->frameGeometry().x() << "," << window->width();
    // A window as wide as the screen has to start at its left edge; only a narrower one can be
    // expected to stand away from it.
    if (window->frameGeometry().width() < area.width()) {
        EXPECT_GT(window->frameGeometry().left(), area.left());
    }
    delete window;

    // Nothing measured: every share stays 0.
    MemDataset empty("mtFirme");
    define_company_table(empty);
    empty.append_record({7, "Brez mape"});
    // Company 7 has a name but no folder, so it is still listed, with zero sizes. The total is 0
    // as well, and the share must not become 0 divided by 0.
    ASSERT_EQ(report_file_sizes(empty, nullptr, &window), 1);
    window->table().first();
    EXPECT_DOUBLE_EQ(window->table().field("Delez").as_double(), 0.0);
    delete window;
}

}  // namespace
}  // namespace zeter
