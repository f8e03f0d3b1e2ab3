// The demo data folder as a newcomer uses it: made by zeter-demo-data, archived by
// zeter Arhiv (each archive's backups restored by gbak hold the demo rows), copied by
// zeter K1, and the main form listing the companies with company 1's past year.
#include "admin/data_folder.h"
#include "admin/listing/list_window.h"
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "backup/copies/copy_header_dialog.h"
#include "backup/transfer/transfer_dialog.h"
#include "core/paths/ini_values.h"
#include "core/ui/qt_translations.h"
#include "paramdialog/testing/ekran_script.h"
#include "backup/auto_archive/archive_rotation.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/database_rows.h"
#include "testsupport/program_start/company_folder_start.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/zip_entries.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTableView>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

namespace zeter {
namespace {

struct DemoDataRun {
    std::string status;
    std::string output;
};

// One entry of a ZIP file written out whole; false when it is missing or does not read.
bool extract(const QString& zip, const QString& entry, const QString& file) {
    int code = 0;
    zip_t* z = zip_open(QFile::encodeName(zip).constData(), ZIP_RDONLY, &code);
    if (!z) return false;
    zip_file_t* f = zip_fopen(z, entry.toUtf8().constData(), 0);
    bool ok = f != nullptr;
    QFile out(file);
    if (ok) ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    char buffer[65536];
    zip_int64_t n = 0;
    while (ok && (n = zip_fread(f, buffer, sizeof buffer)) > 0) ok = out.write(buffer, n) == n;
    if (n < 0) ok = false;
    if (f) zip_fclose(f);
    zip_discard(z);
    return ok;
}

// gbak's own restore; its output when it fails, else empty.
QString gbak_restore(const QString& backup, const QString& database) {
    QProcess p;
    p.setStandardInputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gbak"), {QStringLiteral("-c"), backup, database, QStringLiteral("-user"), QStringLiteral("SYSDBA")});
    // The bound only guards against a restore that never ends.
    if (!p.waitForFinished(120000)) return QStringLiteral("gbak did not end");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return QString::fromLocal8Bit(p.readAll());
    return {};
}

class DemoFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_ = dir_.path() + "/demo";
        bin_ = dir_.path() + "/bin";
        ASSERT_TRUE(QDir().mkpath(bin_));
        // The program in a folder of the test's own, where the demo's kopija.xml goes.
        program_ = bin_ + "/zeter";
        if (::link(ZETER_PROGRAM, QFile::encodeName(program_).constData()) != 0) {
            ASSERT_TRUE(QFile::copy(ZETER_PROGRAM, program_));
        }
        // The main form shown here leaves its files beside that program too.
        program_globals().program_folder = bin_ + "/";
    }
    void TearDown() override {
        reset_company_state();
        program_globals() = {};
    }

    DemoDataRun run(const QString& program, const std::vector<std::string>& args) {
        const std::string output = (dir_.path() + "/output" + QString::number(++runs_) + ".txt").toStdString();
        test::ChildLaunch launch;
        launch.program = program.toStdString();
        launch.args = args;
        launch.env_set = {{"QT_QPA_PLATFORM", "offscreen"},
                          {"MERKO_REGISTRY", settings_.file().toStdString()},
                          {"XDG_RUNTIME_DIR", runtime_.path().toStdString()},
                          {"FIREBIRD_LOCK", dir_.path().toStdString()}};
        launch.env_unset = {"DISPLAY", "WAYLAND_DISPLAY"};
        launch.output_file = output;
        launch.working_folder = QDir(data_).exists() ? data_.toStdString() : dir_.path().toStdString();
        const pid_t pid = test::spawn_child(launch);
        // The bound only guards against a run that never ends.
        const std::optional<int> status = test::wait_child(pid, std::chrono::seconds(180));
        return {status ? test::describe_wait_status(*status) : "still running", test::read_file_tail(output, 20000)};
    }

    test::TempSettings settings_;
    QTemporaryDir dir_;
    QTemporaryDir runtime_;
    QString data_;
    QString bin_;
    QString program_;
    int runs_ = 0;
};

// An argument that starts with "-" is an option, not a folder: the usage on standard
// error, exit code 2, and no folder or work file of that name.
TEST_F(DemoFolderTest, AnOptionGetsTheUsageAndMakesNothing) {
    const std::vector<std::vector<std::string>> lines = {{"--help"}, {"-h"}, {"demo", "--help"}};
    for (const auto& args : lines) {
        SCOPED_TRACE(args.back());
        const DemoDataRun r = run(ZETER_DEMO_DATA_PROGRAM, args);
        EXPECT_EQ(r.status, "exit code 2") << r.output;
        EXPECT_NE(r.output.find("Uporaba: zeter-demo-data MAPA"), std::string::npos) << r.output;
    }
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).filter(
                  QRegularExpression("^(-|demo)")),
              QStringList());
}

TEST_F(DemoFolderTest, ArhivArchivesEveryCompanyWithItsRowsAndK1MakesTheCopy) {
    const mode_t umask_before = ::umask(022);
    DemoDataRun r = run(ZETER_DEMO_DATA_PROGRAM, {data_.toStdString(), bin_.toStdString()});
    ::umask(umask_before);
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    ASSERT_TRUE(QFile::exists(bin_ + "/kopija.xml"));
    // The users' passwords go into these: open to no other account, whatever the umask lets.
    for (const char* db : {"firme.fdb", "skupna.fdb", "1/merko.fdb", "1/merko_priloge.fdb", "1/merko_dokumenti.fdb",
                           "1/2025_merko.fdb", "2/merko.fdb"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(data_ + "/" + db).constData(), &st), 0) << db;
        EXPECT_EQ(st.st_mode & 0007, 0u) << db;
    }

    const QString archives = dir_.path() + "/arhivi";
    ASSERT_TRUE(QDir().mkpath(archives));
    r = run(program_, {"Arhiv", archives.toStdString(), "1", "2"});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    QFile log(data_ + "/AvtoArhiv.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString log_text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(log_text.contains("Arhiv-OK (Merko, Priloge in Dokumenti)")) << log_text.toStdString();
    EXPECT_TRUE(log_text.contains("Arhiv-OK (Merko-Baza)")) << log_text.toStdString();

    const QStringList zips = QDir(archives).entryList({"*.zip"}, QDir::Files);
    ASSERT_EQ(zips.size(), 2) << zips.join(", ").toStdString();
    struct Kind {
        const char* backup;
        const char* database;
    };
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const QStringList own = zips.filter(QRegularExpression("^mq_" + archive_company_code(n) + "_d[1-7]\\.zip$"));
        ASSERT_EQ(own.size(), 1) << zips.join(", ").toStdString();
        const QString zip = archives + "/" + own.front();
        std::vector<Kind> kinds = {{"kopija.mrk", "merko.fdb"}};
        if (n == 1) {
            kinds.push_back({"kopija_priloge.mrk", "merko_priloge.fdb"});
            kinds.push_back({"kopija_dokumenti.mrk", "merko_dokumenti.fdb"});
        }
        QStringList entries;
        for (const Kind& k : kinds) entries << k.backup;
        entries.sort();
        EXPECT_EQ(test::zip_names(zip), entries);
        for (const Kind& k : kinds) {
            SCOPED_TRACE(k.backup);
            const QString backup = dir_.path() + QString("/%1_%2").arg(n).arg(k.backup);
            const QString restored = dir_.path() + QString("/%1_%2").arg(n).arg(k.database);
            ASSERT_TRUE(extract(zip, k.backup, backup));
            const QString failed = gbak_restore(backup, restored);
            ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
            const QMap<QString, QStringList> demo = test::database_rows(data_ + QString("/%1/").arg(n) + k.database);
            EXPECT_FALSE(demo.isEmpty());
            EXPECT_EQ(test::database_rows(restored), demo);
        }
    }

    r = run(program_, {"K1"});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    // One line, the archive after the colon: no empty slot of a line break.
    EXPECT_NE(r.output.find(("Kopija številka 1 je narejena (datotek: 4): " + data_ + "/kopija/demo_kopija.zip").toStdString()),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find(": /  /"), std::string::npos) << r.output;
    const QString root = data_.mid(1) + "/1/";
    EXPECT_EQ(test::zip_names(data_ + "/kopija/demo_kopija.zip"),
              (QStringList{root + "2025_merko.fdb", root + "merko.fdb", root + "merko_dokumenti.fdb",
                           root + "merko_priloge.fdb"}));
}

// The words that take a company number, on companies the register does not hold: each
// says which company or database is missing, the archive words also in their log, exit
// code 1, and nothing is made. An unknown word gets the usage, exit code 2.
TEST_F(DemoFolderTest, CompanyWordsOnACompanyThatDoesNotExistSaySoAndEndWithOne) {
    DemoDataRun r = run(ZETER_DEMO_DATA_PROGRAM, {data_.toStdString(), bin_.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    const QString archives = dir_.path() + "/arhivi";
    ASSERT_TRUE(QDir().mkpath(archives));
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case archive_cases[] = {
        {{"Arhiv", "99"}, "Podjetje 99 ne obstaja."},
        {{"ArhivRw", archives.toStdString(), "99"}, "Podjetje 99 ne obstaja."},
        {{"Arhiv_Vse", "50", "60"}, "Podjetij s številkami od 50 do 60 ni."},
    };
    for (const Case& c : archive_cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        QFile::remove(data_ + "/AvtoArhiv.log");
        r = run(program_, c.args);
        EXPECT_EQ(r.status, "exit code 1") << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        QFile log(data_ + "/AvtoArhiv.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QString::fromUtf8(c.says)));
    }
    EXPECT_EQ(QDir(archives).entryList(QDir::Files), QStringList());

    const QString target = dir_.path() + "/prenos/merko.fdb";
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/prenos"));
    r = run(program_, {"Prenos", "9/merko.fdb", target.toStdString()});
    EXPECT_EQ(r.status, "exit code 1") << r.output;
    EXPECT_NE(r.output.find(("izvorna podatkovna baza " + data_ + "/9/merko.fdb (podjetje 9) ne obstaja").toStdString()),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("No such file"), std::string::npos) << r.output;
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(data_ + "/9"));

    for (const std::vector<std::string>& args : {std::vector<std::string>{"Nesmisel"}, {"Arhv", "1"}}) {
        SCOPED_TRACE(args.front());
        r = run(program_, args);
        EXPECT_EQ(r.status, "exit code 2") << r.output;
        EXPECT_NE(r.output.find("neznan parameter \"" + args.front() + "\""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Parametri programa"), std::string::npos) << r.output;
    }
}

// One program serving two demo folders: the demo copy in the program's kopija.xml (also
// one an earlier make wrote with the first folder's paths) copies the company of the
// folder in use into that folder. Definitions of the program's own are kept, and a copy
// of a folder outside the data folder in use says so in its result line.
TEST_F(DemoFolderTest, OneProgramServesTwoDemoFoldersEachCopyingItsOwnCompany) {
    const QString first = data_;
    DemoDataRun r = run(ZETER_DEMO_DATA_PROGRAM, {first.toStdString(), bin_.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    // The definition as an earlier make wrote it, with the first folder's own paths.
    const QByteArray older = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<KOPIJA>\r\n<ZAPOREDNA>1</ZAPOREDNA>\r\n"
                             "<IME_KOPIJE>Demo podjetje 1</IME_KOPIJE>\r\n<ZIP_DATOTEKA>" +
                             (first + "/kopija/demo_kopija.zip").toUtf8() +
                             "</ZIP_DATOTEKA>\r\n<V_ZACASEN_DIR>0</V_ZACASEN_DIR>\r\n<DIREKTORIJ>" + (first + "/1").toUtf8() +
                             "</DIREKTORIJ>\r\n<PODDIREKTORIJ>NE</PODDIREKTORIJ>\r\n<VKLJUCENE>*.fdb;</VKLJUCENE>\r\n"
                             "<IZKLJUCENE></IZKLJUCENE>\r\n</KOPIJA>\r\n";
    {
        QFile f(bin_ + "/kopija.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(older), older.size());
    }
    const QString second = dir_.path() + "/demo2";
    r = run(ZETER_DEMO_DATA_PROGRAM, {second.toStdString(), bin_.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;

    data_ = second;  // the runs below start in the second folder
    r = run(program_, {"K1"});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    EXPECT_NE(r.output.find("Kopija številka 1 je narejena"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("ni v podatkovni mapi"), std::string::npos) << r.output;
    const QString root = second.mid(1) + "/1/";
    EXPECT_EQ(test::zip_names(second + "/kopija/demo_kopija.zip"),
              (QStringList{root + "2025_merko.fdb", root + "merko.fdb", root + "merko_dokumenti.fdb",
                           root + "merko_priloge.fdb"}));
    EXPECT_FALSE(QFileInfo::exists(first + "/kopija/demo_kopija.zip"));

    // The program's own definition of the first folder's company is kept by the maker; made
    // in the second folder, its result line names the folder from outside.
    const QByteArray own = QByteArray(older).replace("Demo podjetje 1", "Moja kopija");
    {
        QFile f(bin_ + "/kopija.xml");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(own), own.size());
    }
    r = run(ZETER_DEMO_DATA_PROGRAM, {second.toStdString(), bin_.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    QFile kept(bin_ + "/kopija.xml");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), own);
    r = run(program_, {"K1"});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    const std::string foreign = ("Mapa " + first + "/1 ni v podatkovni mapi v uporabi.").toStdString();
    EXPECT_NE(r.output.find(foreign), std::string::npos) << r.output;
    data_ = first;
}

// The command-line lines of the README's "Try it", each run as it stands (a folder under
// /tmp of the line's own becomes one of the test's), each checked for what its comment
// promises; a new such line fails here until it is checked too.
TEST_F(DemoFolderTest, TheCommandLineLinesOfTryItDoWhatTheySay) {
    QFile readme(ZETER_README);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly)) << ZETER_README;
    const QString text = QString::fromUtf8(readme.readAll());
    const qsizetype start = text.indexOf("## Try it");
    ASSERT_GE(start, 0);
    const qsizetype open = text.indexOf("```", start), close = text.indexOf("```", open + 3);
    ASSERT_TRUE(open > 0 && close > open);
    struct Line {
        QStringList words;
        QString comment;
    };
    std::vector<Line> lines;
    const QRegularExpression run_line(R"(scripts/run((?: +[^ #]+)*) +#(.*)$)");
    for (const QString& line : text.mid(open + 3, close - open - 3).split(u'\n')) {
        const QRegularExpressionMatch m = run_line.match(line);
        if (!m.hasMatch()) continue;
        QStringList words = m.captured(1).split(u' ', Qt::SkipEmptyParts);
        // Lines that open windows (no words, or only the service's address) are tried by hand.
        if (words.isEmpty() || words.front().startsWith("URLSERVER=")) continue;
        for (QString& w : words) {
            w.replace("/tmp/", dir_.path() + "/tmp/");
            // A word the shell gets in single quotes reaches the program without them.
            if (w.size() >= 2 && w.startsWith(u'\'') && w.endsWith(u'\'')) w = w.mid(1, w.size() - 2);
        }
        lines.push_back({words, m.captured(2)});
    }
    ASSERT_GE(lines.size(), 4u);

    DemoDataRun r = run(ZETER_DEMO_DATA_PROGRAM, {data_.toStdString(), bin_.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    ASSERT_TRUE(QDir().mkpath(dir_.path() + "/tmp/prenos"));
    ASSERT_TRUE(QDir().mkpath(data_ + "/prenos"));  // the transfer line's own "mkdir -p demo/prenos"
    for (const Line& line : lines) {
        SCOPED_TRACE(line.words.join(u' ').toStdString());
        std::vector<std::string> args;
        for (const QString& w : line.words) args.push_back(w.toStdString());
        r = run(program_, args);
        EXPECT_EQ(r.status, "exit code 0") << r.output;
        const QString word = line.words.front().toUpper();
        if (word == "ARHIV") {
            EXPECT_EQ(line.words.size(), 3) << "archives into the company folders, where the restore looks";
            for (const QString& company : {QStringLiteral("1"), QStringLiteral("2")}) {
                const QStringList zips = QDir(data_ + "/" + company)
                                             .entryList({"mq_" + archive_company_code(company.toInt()) + "_d?.zip"});
                EXPECT_EQ(zips.size(), 1) << company.toStdString();
            }
            QFile log(data_ + "/AvtoArhiv.log");
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("Arhiv-OK (Merko, Priloge in Dokumenti)"));
            EXPECT_TRUE(line.comment.contains("Arhiv-OK (Merko, Priloge in Dokumenti)"));
        } else if (word == "K1") {
            EXPECT_TRUE(QFile::exists(data_ + "/kopija/demo_kopija.zip"));
        } else if (word == "PRENOS") {
            ASSERT_EQ(line.words.size(), 3);
            // The program runs in the data folder: a relative target lies there.
            const QString target = QDir(data_).absoluteFilePath(line.words[2]);
            EXPECT_FALSE(test::database_rows(target).isEmpty());
            EXPECT_EQ(test::database_rows(target), test::database_rows(data_ + "/" + line.words[1]));
        } else if (word == "?") {
            EXPECT_NE(r.output.find("Parametri programa"), std::string::npos) << r.output;
        } else {
            ADD_FAILURE() << "a command-line line of \"Try it\" that this test does not check";
        }
    }
}

TEST_F(DemoFolderTest, TheMainFormListsTheCompaniesAndCompanyOnesPastYear) {
    test::RecordingUiGuard ui;
    reset_company_state();
    DemoDataOptions full;
    full.company_data = true;
    const DemoDataResult demo = make_demo_data_folder(data_, full);
    ASSERT_TRUE(demo.ok) << demo.error.toStdString();
    // As the program's entry names it: the program whose past years the register lists.
    ASSERT_TRUE(test::start_in_company_folder(data_ + "/", {"ZETER", true}));

    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    memdata::MemDataset& t = form.mtFirme();
    ASSERT_EQ(t.record_count(), 2);
    ASSERT_TRUE(form.go_to_company(1));
    EXPECT_EQ(t.field("NAZIV").value().toString().trimmed(), "Demo d.o.o.");
    ASSERT_TRUE(form.go_to_company(2));
    EXPECT_EQ(t.field("NAZIV").value().toString().trimmed(), "Vzorec s.p.");

    QPushButton* past_years = form.command_button("past_years_view");
    ASSERT_NE(past_years, nullptr);
    past_years->click();
    ASSERT_TRUE(form.go_to_company(1));
    EXPECT_EQ(t.field("PRETEKLA_LETA").value().toString(), "2025");
    ASSERT_TRUE(form.go_to_company(2));
    EXPECT_EQ(t.field("PRETEKLA_LETA").value().toString(), "");
    QDir::setCurrent(QDir::tempPath());
}

// A window's picture in the test's folder (and in ZETER_SCREENSHOT_DIR when set).
void screenshot(QWidget* w, const QString& name) {
    const QPixmap picture = w->grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    picture.save(qEnvironmentVariable("ZETER_TEST_TMP", QDir::tempPath()) + "/" + name + ".png");
    const QString extra = qEnvironmentVariable("ZETER_SCREENSHOT_DIR");
    if (!extra.isEmpty() && QDir().mkpath(extra)) picture.save(extra + "/" + name + ".png");
}

QStringList grid_headers(QTableView* grid) {
    QStringList out;
    const QHeaderView* header = grid->horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!grid->isColumnHidden(logical))
            out << grid->model()->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return out;
}

// The captions of the visible columns that start narrower than their header's text.
QStringList cut_headers(QWidget* window) {
    QStringList cut;
    for (QTableView* grid : window->findChildren<QTableView*>()) {
        QHeaderView* header = grid->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            if (!grid->isColumnHidden(c) && grid->columnWidth(c) < header->sectionSizeHint(c))
                cut << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    return cut;
}

// Qt's own English words that must not show where its Slovenian texts are installed.
bool has_english(const QStringList& texts) {
    for (const QString& t : texts)
        for (const char* word : {"Name", "Size", "Type", "Date Modified", "Cancel", "Open", "Directories"})
            if (QString(t).remove(u'&') == QLatin1String(word)) return true;
    return false;
}

// Waits, events running, until the condition holds; the bound only guards against a hang.
template <class Condition>
bool wait_for(Condition condition) {
    QElapsedTimer bound;
    bound.start();
    while (!condition() && bound.elapsed() < 60000) QTest::qWait(5);
    return condition();
}

// The first screens of a newcomer on the demo folder, by keys only: the main form, its F6
// menu, who is connected, the copy definition with its folder picker and the transfer
// dialog; each one checked for Slovenian texts, controls inside the window and the focus.
TEST_F(DemoFolderTest, TheFirstScreensSpeakSlovenianFitAndTakeTheKeyboard) {
    test::RecordingUiGuard ui;
    ASSERT_TRUE(install_qt_translations()) << "Qt's Slovenian catalogue (qt6-translations-l10n) is missing";
    reset_company_state();
    DemoDataOptions full;
    full.company_data = true;
    ASSERT_TRUE(make_demo_data_folder(data_, full).ok);
    ASSERT_TRUE(test::start_in_company_folder(data_ + "/", {"ZETER", true}));

    Tform_zeti_v2 form;
    ASSERT_TRUE(form.run_showing());
    form.show();
    QApplication::setActiveWindow(&form);
    form.activateWindow();
    ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() == &form; }));
    ASSERT_TRUE(form.go_to_company(1));
    form.grid()->setFocus();
    QCoreApplication::processEvents();

    // The main form.
    EXPECT_TRUE(test::controls_outside(&form).isEmpty()) << test::controls_outside(&form).join("; ").toStdString();
    const QStringList main_headers = grid_headers(form.grid());
    EXPECT_TRUE(main_headers.contains("Naziv") || main_headers.contains("Naziv podjetja")) << main_headers.join("|").toStdString();
    EXPECT_FALSE(has_english(main_headers));
    EXPECT_EQ(QApplication::focusWidget(), form.grid());
    EXPECT_TRUE(cut_headers(&form).isEmpty()) << cut_headers(&form).join("|").toStdString();
    screenshot(&form, "glavna_forma");

    // F6: the data menu pops up over the form and has the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
    ASSERT_TRUE(wait_for([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList items;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) items << a->text();
    EXPECT_TRUE(items.contains("Kdo je v programih (&Skupna.fdb)")) << items.join("|").toStdString();
    EXPECT_TRUE(items.contains("Prenos podatkov na drug cilj"));
    EXPECT_FALSE(has_english(items));
    screenshot(menu, "meni_f6");

    // Its "Skupna.fdb" item by its letter: the list of connections takes the keyboard.
    QTest::keyClick(menu, Qt::Key_S);
    ASSERT_TRUE(wait_for([] { return qobject_cast<ListWindow*>(QApplication::activeWindow()) != nullptr; }))
        << "messages: " << ui->messages().size();
    auto* list = qobject_cast<ListWindow*>(QApplication::activeWindow());
    EXPECT_EQ(list->visible_captions(),
              QStringList({"Attach-Id", "Stat-Id", "State", "Fb-User", "IP-Address", "Postaja", "TimeStamp",
                           "Remote-Process", "Attach-Name"}));
    EXPECT_GE(list->row_count(), 1) << "the form's own attachment to the companies database";
    EXPECT_EQ(QApplication::focusWidget(), list->grid());
    EXPECT_TRUE(test::controls_outside(list).isEmpty()) << test::controls_outside(list).join("; ").toStdString();
    screenshot(list, "kdo_je_v_programih");
    // Esc closes the list only: no question from the form behind it.
    const std::size_t before = ui->messages().size();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() != list || !list->isVisible(); }));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ui->messages().size(), before);

    // Each window of the data menu, opened by keys, takes the keyboard, shows its grids' headers
    // whole, and Esc closes it alone. Modal ones run their own loop: the checks run inside it.
    for (const char* id : {"connected_users_shared", "file_sizes", "working_folder", "database_online_shutdown"}) {
        SCOPED_TRACE(id);
        QAction* action = form.command_action(QLatin1String(id));
        ASSERT_NE(action, nullptr);
        // The offscreen platform gives no window the activation back when one closes.
        form.activateWindow();
        ASSERT_TRUE(wait_for([&] { return QApplication::activeWindow() == &form; }));
        form.grid()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6);
        ASSERT_TRUE(wait_for([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; }));
        auto* data_menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        for (qsizetype i = 0; i < data_menu->actions().size() && data_menu->activeAction() != action; ++i)
            QTest::keyClick(data_menu, Qt::Key_Down);
        ASSERT_EQ(data_menu->activeAction(), action);
        const std::size_t messages_before = ui->messages().size();
        QPointer<QWidget> opened;
        bool checked = false, focus_inside = false;
        QStringList cut;
        QTimer::singleShot(0, &form, [&] {
            wait_for([&] {
                QWidget* w = QApplication::activeWindow();
                return w && w != &form && w->isVisible();
            });
            opened = QApplication::activeWindow();
            checked = true;
            if (!opened || opened == &form) return;
            QWidget* focus = QApplication::focusWidget();
            focus_inside = focus && focus->window() == opened;
            cut = cut_headers(opened);
            screenshot(opened, id);
            QTest::keyClick(focus_inside ? focus : opened.data(), Qt::Key_Escape);
        });
        QTest::keyClick(data_menu, Qt::Key_Return);
        ASSERT_TRUE(wait_for([&] { return checked && (!opened || !opened->isVisible()); }));
        EXPECT_TRUE(focus_inside) << "the window's first control has the focus";
        EXPECT_TRUE(cut.isEmpty()) << cut.join("|").toStdString();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ui->messages().size(), messages_before) << "no message, and no quit question from the form";
        if (ui->messages().size() > messages_before) std::cerr << ui->last_message().text.toStdString() << "\n";
    }

    // The copy definition: its folder picker comes and goes, and F9 works at once after it.
    {
        test::EkranScript script;
        QStringList picker_headers;
        bool picker_seen = false;
        script.then([&](test::EkranDriver& d) {
            EXPECT_EQ(d.focused(), "VNOS_1") << "the first control has the focus";
            screenshot(&d.dialog(), "kopija_vnos");
            d.focus("VNOS_2");
            QTimer::singleShot(0, qApp, [&] {
                ASSERT_TRUE(wait_for([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); }));
                auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                picker_seen = true;
                if (auto* view = picker->findChild<QTreeView*>("treeView"))
                    for (int i = 0; i < view->header()->count(); ++i)
                        picker_headers << view->model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString();
                screenshot(picker, "kopija_izbira_mape");
                QTest::keyClick(picker, Qt::Key_Escape);
                if (picker->isVisible()) picker->reject();
            });
            // The folder button by the keyboard: Space on the focused button.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
            QCoreApplication::processEvents();
            EXPECT_TRUE(picker_seen);
            EXPECT_EQ(QApplication::activeWindow(), &d.dialog()) << "the dialog is active again";
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            EXPECT_EQ(QApplication::focusWidget()->window(), &d.dialog());
            const QString path = d.field("VNOS_2")->toolTip();
            EXPECT_FALSE(path.isEmpty()) << "the whole path as the button's tooltip";
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_F9);
        });
        CopyHeader header{"Dnevna", data_ + "/kopija", "dnevna.zip", true};
        QDir().mkpath(header.folder);
        EXPECT_TRUE(ask_copy_header(&form, header));
        EXPECT_EQ(script.played(), 1);
        EXPECT_EQ(picker_headers, QStringList({"Ime", "Velikost", "Vrsta", "Datum spremembe"}));
    }

    // "Prenos podatkov na drug cilj" with a long target folder: the path fits its button.
    {
        const QString deep = data_ + "/" + QString("prenos-podatkov-na-drug-cilj/").repeated(10);
        ASSERT_TRUE(QDir().mkpath(deep));
        QString kept;
        ini_value_read_write(settings_ini_path(), kIniWrite, "CILJ", kept, "PRENOS_PODATKOV", deep);
        test::EkranScript script;
        script.then([&](test::EkranDriver& d) {
            EXPECT_EQ(d.focused(), "VNOS_1");
            QLineEdit* edit = qobject_cast<QLineEdit*>(d.field("VNOS_1"));
            ASSERT_NE(edit, nullptr);
            auto* browse = qobject_cast<QPushButton*>(d.field("VNOS2_1"));
            ASSERT_NE(browse, nullptr);
            EXPECT_EQ(QDir::cleanPath(browse->toolTip()), QDir::cleanPath(deep)) << "the whole path as its tooltip";
            EXPECT_TRUE(browse->text().contains(QChar(0x2026))) << browse->text().toStdString();
            EXPECT_LE(browse->fontMetrics().horizontalAdvance(browse->text()), browse->width());
            screenshot(&d.dialog(), "prenos_podatkov");
            d.esc();
        });
        // The data menu's item, as backup's registration fills it.
        transfer_data_dialog(form);
        EXPECT_EQ(script.played(), 1);
    }
    QDir::setCurrent(QDir::tempPath());
}

}  // namespace
}  // namespace zeter
