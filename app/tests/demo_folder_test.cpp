// The demo data folder as a newcomer uses it: made by zeter-demo-data, archived by
// zeter Arhiv (each archive's backups restored by gbak hold the demo rows), copied by
// zeter K1, and the main form listing the companies with company 1's past year.
#include "admin/main_form.h"
#include "admin/program_globals.h"
#include "backup/auto_archive/archive_rotation.h"
#include "core/memdata/mem_dataset.h"
#include "core/state/company_state.h"
#include "core/text/win1250.h"
#include "schema/companies/demo_data_folder.h"
#include "testsupport/child_process.h"
#include "testsupport/database_rows.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"
#include "testsupport/zip_entries.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <zip.h>

#include <unistd.h>

namespace zeter {
namespace {

struct ProgramRun {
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
    }
    void TearDown() override {
        reset_company_state();
        program_globals() = {};
    }

    ProgramRun run(const QString& program, const std::vector<std::string>& args) {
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

TEST_F(DemoFolderTest, ArhivArchivesEveryCompanyWithItsRowsAndK1MakesTheCopy) {
    ProgramRun r = run(ZETER_DEMO_DATA_PROGRAM, {data_.toStdString(), bin_.toStdString()});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    ASSERT_TRUE(QFile::exists(bin_ + "/kopija.xml"));

    const QString archives = dir_.path() + "/arhivi";
    ASSERT_TRUE(QDir().mkpath(archives));
    r = run(program_, {"Arhiv", archives.toStdString(), "1", "2"});
    ASSERT_EQ(r.status, "exit code 0") << r.output;
    QFile log(data_ + "/AvtoArhiv.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString log_text = from_win1250(log.readAll());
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
    EXPECT_NE(r.output.find("Kopija številka 1 je narejena"), std::string::npos) << r.output;
    const QString root = data_.mid(1) + "/1/";
    EXPECT_EQ(test::zip_names(data_ + "/kopija/demo_kopija.zip"),
              (QStringList{root + "2025_merko.fdb", root + "merko.fdb", root + "merko_dokumenti.fdb",
                           root + "merko_priloge.fdb"}));
}

TEST_F(DemoFolderTest, TheMainFormListsTheCompaniesAndCompanyOnesPastYear) {
    test::RecordingUiGuard ui;
    reset_company_state();
    DemoDataOptions full;
    full.company_data = true;
    const DemoDataResult demo = make_demo_data_folder(data_, full);
    ASSERT_TRUE(demo.ok) << demo.error.toStdString();
    reset_company_state();
    installation_folder() = data_ + "/";
    current_company().exe_dir = data_ + "/";
    // As the program's entry names it: the program whose past years the register lists.
    current_company().RegKeyName = current_company().ime_programa = "ZETER";
    program_globals().arguments = {};
    ASSERT_TRUE(QDir::setCurrent(data_));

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

}  // namespace
}  // namespace zeter
