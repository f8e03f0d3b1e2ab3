// The command line of zeter: the help text, the table of words and the dispatch of the
// first argument, with the batch operations of higher libraries filled by fakes.
#include "admin/batch_operations.h"
#include "admin/command_line.h"
#include "admin/command_words.h"
#include "admin/help_text.h"
#include "admin/program_globals.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        batch_operations() = {};
        reset_batch_run_outcome();
        reset_company_state();
        installation_folder() = QStringLiteral("/podatki/merko/");
    }
    void TearDown() override {
        batch_operations() = {};
        reset_batch_run_outcome();
        reset_company_state();
    }
    test::RecordingUiGuard ui_;
};

TEST(HelpText, LinesAsShownWithTheVersionLabel) {
    const QStringList lines = help_text_lines(QStringLiteral("V-1.2.3.4 05.06.2026"));
    ASSERT_EQ(lines.size(), 28);
    EXPECT_EQ(lines[0], QStringLiteral("ZETER (V-1.2.3.4 05.06.2026) - Parametri programa"));
    for (int dash : {1, 8, 17, 20, 22, 25, 27}) EXPECT_EQ(lines[dash], QString(80, u'-')) << dash;
    EXPECT_EQ(lines[2], QStringLiteral("INI - Program podjetja zapiše v Merko.ini (in Firme.fdb)"));
    EXPECT_EQ(lines[15], QStringLiteral("(Primer: Zeter Arhiv C:\\TempArh 11: program bo naredil arhiv v mapo za podjetje 11, "
                                        "če dnevni arhiv še ne obstaja)"));
    EXPECT_EQ(lines[21], QStringLiteral("Prenos x\\ime.fdb c:\\dir\\ime.fdb - Prenos podatkov (x=stevilka podjetja)"));
    const QString text = help_text(QStringLiteral("V-"));
    EXPECT_EQ(text.count(QLatin1String("\r\n")), 27);
    EXPECT_FALSE(text.endsWith(u'\n'));
}

// Every word the help text names is a word of the table, at the place it may stand.
TEST(HelpText, EveryWordOfTheHelpIsInTheTable) {
    QStringList words;
    for (const QString& line : help_text_lines(QStringLiteral("V-"))) {
        if (line.startsWith(u'-') || line.startsWith(QLatin1String("ZETER"))) continue;
        if (line.startsWith(u'(')) {
            // "(... podvezaji: ARHIV_RW, ARHIV_VSE, ARHIV_RW_VSE)" and the examples' words.
            for (const auto& m : QRegularExpression(QStringLiteral("\\b[A-Z][A-Z_]{3,}\\b")).globalMatch(line))
                words << m.captured(0);
            continue;
        }
        words << line.section(u' ', 0, 0);
    }
    ASSERT_GE(words.size(), 17);
    for (QString w : words) {
        if (w == QLatin1String("KX")) w = QStringLiteral("K7");
        if (w == QLatin1String("Zeter")) continue;
        const CommandWord* found = find_command_word(w, 0);
        if (!found && w.compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0) found = find_command_word(w, 1);
        EXPECT_NE(found, nullptr) << w.toStdString();
    }
    EXPECT_TRUE(words.contains(QStringLiteral("ARHIV_RW_VSE")));
    EXPECT_TRUE(words.contains(QStringLiteral("OpenSqlScript")));
}

TEST(CommandWords, MatchedUpperCasedAtTheirPlace) {
    struct Case {
        const char* argument;
        int position;
        std::optional<WordAction> action;
    };
    const Case cases[] = {
        {"arhiv_rw_vse", 0, WordAction::AutoArchive}, {"Arhiv", 1, std::nullopt},
        {"Public", 1, WordAction::PublicUser},        {"fbuser", 3, WordAction::MerkoUserFb},
        {"K12", 0, WordAction::BackupCopy},           {"kopija", 0, WordAction::BackupCopy},
        {"K12", 1, std::nullopt},                     {"?", 0, WordAction::Help},
        {"?", 1, std::nullopt},                       {"ini", 0, WordAction::CompanyListWrite},
        {"ini", 1, WordAction::CompanyListRead},      {"ini", 2, std::nullopt},
        {"x-urlserver=http://a", 2, WordAction::InformationService},
        {"localstart=/tmp/A", 4, WordAction::LocalStart},
        {"GotoId=3", 1, WordAction::GotoCompany},     {"skuser=ana", 0, WordAction::SharedUser},
        {"ArhResFb4", 0, WordAction::EmbeddedArchive}, {"menjavaverzije", 0, WordAction::VersionChange},
        {"preimenuj_fdb", 0, WordAction::RenameDatabases}, {"ARHIVX", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandWord* w = find_command_word(QString::fromUtf8(c.argument), c.position);
        ASSERT_EQ(w != nullptr, c.action.has_value()) << c.argument << " at " << c.position;
        if (w) {
            EXPECT_EQ(static_cast<int>(w->action), static_cast<int>(*c.action)) << c.argument;
        }
    }
    const CommandWord* rw = find_command_word(QStringLiteral("ArhivRw"), 0);
    EXPECT_TRUE(rw->rewrite);
    EXPECT_FALSE(rw->all_companies);
}

TEST(ArchiveArguments, FolderAndRange) {
    struct Case {
        QStringList args;
        std::optional<ArchiveArguments> expected;
    };
    const Case cases[] = {
        {{"Arhiv"}, ArchiveArguments{"", 0, 0}},
        {{"Arhiv", "11"}, ArchiveArguments{"", 11, 0}},
        {{"Arhiv", "11", "20"}, ArchiveArguments{"", 11, 20}},
        {{"ArhivRw", "/Tmp/Arh", "11", "20"}, ArchiveArguments{"/Tmp/Arh", 11, 20}},
        {{"Arhiv", "/Tmp/Arh"}, ArchiveArguments{"/Tmp/Arh", 0, 0}},
        // A second argument that is not a number of at least 1 is the folder.
        {{"Arhiv", "0", "20"}, ArchiveArguments{"0", 20, 0}},
        {{"Arhiv", "x", "y"}, std::nullopt},
        {{"Arhiv", "x", "1", "z"}, std::nullopt},
        {{"Arhiv", "5", "z"}, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ArchiveArguments> got = archive_arguments(c.args);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.args.join(' ').toStdString();
        if (!got) continue;
        EXPECT_EQ(got->folder, c.expected->folder) << c.args.join(' ').toStdString();
        EXPECT_EQ(got->from, c.expected->from) << c.args.join(' ').toStdString();
        EXPECT_EQ(got->to, c.expected->to) << c.args.join(' ').toStdString();
    }
}

TEST_F(CommandLineTest, WordsOfOperationsNotBuiltEndWithExitCodeTwo) {
    const QStringList lines[] = {{"K1"},       {"Arhiv"},          {"arhivrwvse", "/tmp", "1", "3"},
                                 {"ST_ARHIV"}, {"ArhResFb4", "a", "b"}, {"Prenos", "1/merko.fdb", "/t/1/merko.fdb"},
                                 {"MenjajVerzijo", "zeter"}, {"PREIMENUJ_FDB"}};
    for (const QStringList& args : lines) {
        const CommandOutcome out = dispatch_first_word(args);
        EXPECT_TRUE(out.ends) << args.join(' ').toStdString();
        EXPECT_EQ(out.exit_code, kExitUsage) << args.join(' ').toStdString();
        EXPECT_TRUE(runs_unattended(args) || args[0] == QLatin1String("ST_ARHIV")) << args.join(' ').toStdString();
    }
}

TEST_F(CommandLineTest, UsageErrorsRunNothing) {
    int calls = 0;
    BatchOperations& ops = batch_operations();
    ops.backup_copy = [&](int) { return ++calls, true; };
    ops.auto_archive = [&](const ArchiveRequest&) { return ++calls, true; };
    ops.transfer = [&](const TransferRequest&) { return ++calls, true; };
    ops.embedded_archive_restore = [&](const QString&, const QString&) { return ++calls, true; };
    ops.version_change = [&](const QString&, const QString&) { return ++calls, true; };
    const QStringList lines[] = {{"KOPIJA"},
                                 {"K0"},
                                 {"Arhiv", "x", "y"},
                                 {"Arhiv", "20", "11"},
                                 {"ArhResFb4", "stara.fdb"},
                                 {"MenjajVerzijo"},
                                 {"SKUSER="},
                                 {"Prenos"},
                                 {"Prenos", "x/merko.fdb", "/t/merko.fdb"},
                                 {"Prenos", "1/merko.txt", "/t/merko.fdb"},
                                 {"Prenos", "1/merko.fdb", "/t/merko.txt"},
                                 {"Prenos", "1x/merko.fdb", "/t/merko.fdb"}};
    for (const QStringList& args : lines) {
        const CommandOutcome out = dispatch_first_word(args);
        EXPECT_TRUE(out.ends) << args.join(' ').toStdString();
        EXPECT_EQ(out.exit_code, kExitUsage) << args.join(' ').toStdString();
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(CommandLineTest, BatchWordsReachTheirOperation) {
    std::vector<int> copies;
    std::vector<ArchiveRequest> archives;
    std::vector<TransferRequest> transfers;
    BatchOperations& ops = batch_operations();
    ops.backup_copy = [&](int n) { return copies.push_back(n), n != 5; };
    ops.auto_archive = [&](const ArchiveRequest& r) { return archives.push_back(r), true; };
    ops.transfer = [&](const TransferRequest& r) { return transfers.push_back(r), true; };

    EXPECT_EQ(dispatch_first_word({"k12"}).exit_code, kExitSuccess);
    EXPECT_EQ(dispatch_first_word({"K1234"}).exit_code, kExitSuccess);  // three characters are read
    EXPECT_EQ(dispatch_first_word({"K5"}).exit_code, kExitFailure);
    EXPECT_EQ(copies, (std::vector<int>{12, 123, 5}));

    EXPECT_EQ(dispatch_first_word({"Arhiv_Rw", "/Arhivi/Dnevni", "11", "20"}).exit_code, kExitSuccess);
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(archives[0].folder, QStringLiteral("/Arhivi/Dnevni"));
    EXPECT_TRUE(archives[0].rewrite);
    EXPECT_FALSE(archives[0].all_companies);
    EXPECT_EQ(archives[0].from, 11);
    EXPECT_EQ(archives[0].to, 20);

    // A failure noted during the run makes the exit code 1, even when the operation says yes.
    ops.auto_archive = [](const ArchiveRequest&) { return note_batch_failure(), true; };
    EXPECT_EQ(dispatch_first_word({"ArhivVse"}).exit_code, kExitFailure);

    reset_batch_run_outcome();
    EXPECT_EQ(dispatch_first_word({"prenos", "12\\Merko.fdb", "/Cilj/12/merko.fdb"}).exit_code, kExitSuccess);
    EXPECT_EQ(dispatch_first_word({"prenos", "12/Merko.fdb", "/Cilj/12/merko.fdb"}).exit_code, kExitSuccess);
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[1].source_folder, QStringLiteral("/podatki/merko/12/"));
    EXPECT_EQ(transfers[1].file_name, QStringLiteral("Merko.fdb"));
    EXPECT_EQ(transfers[1].target, QStringLiteral("/Cilj/12/merko.fdb"));
    EXPECT_EQ(transfers[1].company, 12);

    // The paths of ArhResFb4 as typed: this file system tells their case apart.
    QStringList embedded;
    ops.embedded_archive_restore = [&](const QString& old_path, const QString& new_path) {
        return embedded << old_path << new_path, true;
    };
    EXPECT_EQ(dispatch_first_word({"arhresfb4", "/Podatki/stara.fdb", "nova.fdb"}).exit_code, kExitSuccess);
    EXPECT_EQ(embedded, QStringList({"/Podatki/stara.fdb", "nova.fdb"}));
}

TEST_F(CommandLineTest, WordsThatLetTheProgramGoOn) {
    EXPECT_FALSE(dispatch_first_word({"skuser=  jože novak "}).ends);
    EXPECT_TRUE(current_company().skupna_baza_uporabnikov);
    EXPECT_EQ(current_company().user, QStringLiteral("JOŽE NOVAK"));
    for (const QStringList& args : std::vector<QStringList>{{}, {"ArhResFb4"}, {"INI"}, {"GOTOID=3"}, {"Public", "Arhiv"}}) {
        EXPECT_FALSE(dispatch_first_word(args).ends) << args.join(' ').toStdString();
        EXPECT_FALSE(runs_unattended(args) && args.value(0) != QLatin1String("Public")) << args.join(' ').toStdString();
    }
    EXPECT_EQ(goto_company_argument({"x", "gotoid=12"}), 12);
    EXPECT_EQ(goto_company_argument({"GOTOID=dva", "GOTOID=3"}), -1);
    EXPECT_EQ(goto_company_argument({}), -1);
}

}  // namespace
}  // namespace zeter
