// The command line of zeter: the help text, the table of words and the dispatch of the
// first argument, with the batch operations of higher libraries filled by fakes.
#include "admin/batch_operations.h"
#include "admin/command_line.h"
#include "admin/command_words.h"
#include "admin/help_text.h"
#include "admin/program_globals.h"
#include "admin/secret_input.h"
#include "core/settings/settings.h"
#include "core/startup/server_logins.h"
#include "core/startup/service_passwords.h"
#include "core/state/company_state.h"
#include "core/ui/batch_run.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zeter {
namespace {

// Batch operations, the outcome of a batch run and the company state are global to the process, so
// they are emptied before each test and again after it. A test fills in just the operations it
// needs, with fakes that often hold references to its own locals; TearDown removes them before the
// next test can call them.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        batch_operations() = {};
        reset_batch_run_outcome();
        reset_company_state();
        // Source paths of a transfer are taken relative to this folder: "12/Merko.fdb" is expected
        // to come from "/podatki/merko/12/".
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
    // Fatal, so that the fixed indexes below exist.
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("ZETER (V-1.2.3.4 05.06.2026) - Parametri programa"));
    // Groups of lines between rules of 80 dashes: a rule under the title and at the end, no
    // two together, no empty line.
    const QString rule(80, u'-');
    EXPECT_EQ(lines[1], rule);
    EXPECT_EQ(lines.back(), rule);
    // Starts behind the title, which is checked in full above.
    for (int i = 1; i < lines.size(); ++i) {
        EXPECT_FALSE(lines[i].trimmed().isEmpty()) << i;
        // A dash at the start of a line is kept for rules: an entry beginning with one, or a rule
        // of another length, fails here.
        if (lines[i].startsWith(u'-')) {
            EXPECT_EQ(lines[i], rule) << i;
        }
        if (lines[i] == rule && i + 1 < lines.size()) {
            EXPECT_NE(lines[i + 1], rule) << i;
        }
    }
    for (const QString& line :
         {QStringLiteral("INI - Program podjetja zapiše v Merko.ini (in Firme.fdb)"),
          QStringLiteral("(Primer: Zeter Arhiv C:\\TempArh 11: program bo naredil arhiv v mapo za podjetje 11, "
                         "če dnevni arhiv še ne obstaja)"),
          QStringLiteral("Prenos x\\ime.fdb c:\\dir\\ime.fdb - Prenos podatkov (x=stevilka podjetja)"),
          QString::fromUtf8("Servisno_Geslo N - Servisno geslo N (1-4) s standardnega vhoda, shranjeno kot "
                            "zgoščena vrednost")})
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    // The line breaks stand between the lines and not behind the last: n lines give n - 1 of them.
    // The label here is shorter than the one above, and the number of lines must not depend on it.
    const QString text = help_text(QStringLiteral("V-"));
    EXPECT_EQ(text.count(QLatin1String("\r\n")), lines.size() - 1);
    EXPECT_EQ(text.split(QStringLiteral("\r\n")).size(), lines.size());
    EXPECT_FALSE(text.endsWith(u'\n'));
}

// Every word the help text names is a word of the table, at the place it may stand.
TEST(HelpText, EveryWordOfTheHelpIsInTheTable) {
    // Gathers the words in two ways. A line in brackets gives its runs of at least four capitals
    // or underscores, so ARHIV_RW is taken and "Primer" is not; any other line gives the text up
    // to its first blank. Rules and the title name no word and are passed over.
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
    // Without a lower bound, a change in the layout of the help could leave the list nearly empty
    // and the loop below would pass without checking much.
    ASSERT_GE(words.size(), 17);
    for (QString w : words) {
        // The help writes KX for K with a number, so a digit takes the place of the X before the
        // table is asked.
        if (w == QLatin1String("KX")) w = QStringLiteral("K7");
        // The name of the program, as it stands in a call, is no word of the table.
        if (w == QLatin1String("Zeter")) continue;
        const CommandWord* found = find_command_word(w, 0);
        // INI has a meaning at the second place too, so it is looked up there if the first place
        // does not know it.
        if (!found && w.compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0) found = find_command_word(w, 1);
        EXPECT_NE(found, nullptr) << w.toStdString();
    }
    EXPECT_TRUE(words.contains(QStringLiteral("ARHIV_RW_VSE")));
    // In mixed case this one can come only from a line's first word, so it shows that this way of
    // gathering works.
    EXPECT_TRUE(words.contains(QStringLiteral("OpenSqlScript")));
}

TEST(CommandWords, MatchedUpperCasedAtTheirPlace) {
    // The position counts from 0 for the first argument. No action means that the table must not
    // know the argument at that place.
    struct Case {
        const char* argument;
        int position;
        std::optional<WordAction> action;
    };
    // The place decides as much as the word: "ini" writes the company list at 0, reads it at 1 and
    // is unknown at 2. Words that carry a value, such as "GotoId=3", are found with the value
    // attached, while "ARHIVX" shows that a plain word must match to its end.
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
        {"servisno_geslo", 0, WordAction::ServicePassword}, {"SERVISNO_GESLO", 1, std::nullopt},
    };
    for (const Case& c : cases) {
        const CommandWord* w = find_command_word(QString::fromUtf8(c.argument), c.position);
        // Found and expected must agree before anything is read: behind this line a word that was
        // found also has an expected action.
        ASSERT_EQ(w != nullptr, c.action.has_value()) << c.argument << " at " << c.position;
        if (w) {
            EXPECT_EQ(static_cast<int>(w->action), static_cast<int>(*c.action)) << c.argument;
        }
    }
    // The entry carries the options of its spelling: ArhivRw asks for rewriting, but not for all
    // companies.
    const CommandWord* rw = find_command_word(QStringLiteral("ArhivRw"), 0);
    EXPECT_TRUE(rw->rewrite);
    EXPECT_FALSE(rw->all_companies);
}

TEST(ArchiveArguments, FolderAndRange) {
    // No expected value means that the arguments are refused as a whole.
    struct Case {
        QStringList args;
        std::optional<ArchiveArguments> expected;
    };
    // A bound that is not given comes back as 0, so "Arhiv 11" gives 11 and 0 with an empty
    // folder. With a folder in front the numbers move one place on: "ArhivRw /Tmp/Arh 11 20" gives
    // the same range as "Arhiv 11 20". By the same rule the 0 in "Arhiv 0 20" is taken as the
    // folder and 20 as the start of the range. A word where a number belongs gives no result.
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
        // Both sides are empty here, so there are no fields to compare.
        if (!got) continue;
        EXPECT_EQ(got->folder, c.expected->folder) << c.args.join(' ').toStdString();
        EXPECT_EQ(got->from, c.expected->from) << c.args.join(' ').toStdString();
        EXPECT_EQ(got->to, c.expected->to) << c.args.join(' ').toStdString();
    }
}

TEST_F(CommandLineTest, WordsOfOperationsNotBuiltEndWithExitCodeTwo) {
    // The arguments of these lines are in order; they fail because the fixture installs no
    // operation that could run them.
    const QStringList lines[] = {{"K1"},       {"Arhiv"},          {"arhivrwvse", "/tmp", "1", "3"},
                                 {"ST_ARHIV"}, {"ArhResFb4", "a", "b"}, {"Prenos", "1/merko.fdb", "/t/1/merko.fdb"},
                                 {"MenjajVerzijo", "zeter"}, {"PREIMENUJ_FDB"}};
    for (const QStringList& args : lines) {
        const CommandOutcome out = dispatch_first_word(args);
        EXPECT_TRUE(out.ends) << args.join(' ').toStdString();
        EXPECT_EQ(out.exit_code, kExitUsage) << args.join(' ').toStdString();
        // ST_ARHIV ends the start like the others, but this test does not require it to count as
        // unattended.
        EXPECT_TRUE(runs_unattended(args) || args[0] == QLatin1String("ST_ARHIV")) << args.join(' ').toStdString();
    }
}

TEST_F(CommandLineTest, UsageErrorsRunNothing) {
    // Each fake counts its call and then answers yes, so an operation that was reached by mistake
    // would show both in the counter and in the exit code.
    int calls = 0;
    BatchOperations& ops = batch_operations();
    ops.backup_copy = [&](int) { return ++calls, true; };
    ops.auto_archive = [&](const ArchiveRequest&) { return ++calls, true; };
    ops.transfer = [&](const TransferRequest&) { return ++calls, true; };
    ops.embedded_archive_restore = [&](const QString&, const QString&) { return ++calls, true; };
    ops.version_change = [&](const QString&, const QString&) { return ++calls, true; };
    // Known words with arguments that do not fit. K0 and KOPIJA give no usable copy number, "Arhiv
    // 20 11" has a range that runs backwards, and SKUSER= names nobody. A transfer needs a whole
    // number as the source's folder, which "x" and "1x" are not, and a name ending in .fdb on both
    // sides.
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
    // The exit code alone would not tell whether an operation had run before the error was
    // reported.
    EXPECT_EQ(calls, 0);
}

TEST_F(CommandLineTest, BatchWordsReachTheirOperation) {
    std::vector<int> copies;
    std::vector<ArchiveRequest> archives;
    std::vector<TransferRequest> transfers;
    BatchOperations& ops = batch_operations();
    // The fake notes the number and says no to 5 alone, so K5 below shows an operation's "no"
    // turning into kExitFailure.
    ops.backup_copy = [&](int n) { return copies.push_back(n), n != 5; };
    ops.auto_archive = [&](const ArchiveRequest& r) { return archives.push_back(r), true; };
    ops.transfer = [&](const TransferRequest& r) { return transfers.push_back(r), true; };

    EXPECT_EQ(dispatch_first_word({"k12"}).exit_code, kExitSuccess);
    EXPECT_EQ(dispatch_first_word({"K1234"}).exit_code, kExitSuccess);  // three characters are read
    EXPECT_EQ(dispatch_first_word({"K5"}).exit_code, kExitFailure);
    // The numbers arrive in the order of the calls: "k12" gives 12, "K1234" gives 123 because the
    // 4 is no longer read, and "K5" gives 5.
    EXPECT_EQ(copies, (std::vector<int>{12, 123, 5}));

    // The word is matched whatever its case, but the folder has to arrive exactly as typed.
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

    // Clears the failure noted just above, so that it cannot count against the transfers that
    // follow.
    reset_batch_run_outcome();
    // The source may be written with either slash. Its first part is both the company and the
    // folder below the installation folder: "12/Merko.fdb" becomes company 12, the folder
    // "/podatki/merko/12/" and the file "Merko.fdb", with the capital kept.
    EXPECT_EQ(dispatch_first_word({"prenos", "12\\Merko.fdb", "/Cilj/12/merko.fdb"}).exit_code, kExitSuccess);
    EXPECT_EQ(dispatch_first_word({"prenos", "12/Merko.fdb", "/Cilj/12/merko.fdb"}).exit_code, kExitSuccess);
    ASSERT_EQ(transfers.size(), 2u);
    EXPECT_EQ(transfers[1].source_folder, QStringLiteral("/podatki/merko/12/"));
    EXPECT_EQ(transfers[1].file_name, QStringLiteral("Merko.fdb"));
    EXPECT_EQ(transfers[1].target, QStringLiteral("/Cilj/12/merko.fdb"));
    EXPECT_EQ(transfers[1].company, 12);

    // The paths of ArhResFb4 as typed: this file system tells their case apart.
    QStringList embedded;
    // Notes the old path before the new one, so swapped arguments would show as well as a changed
    // case.
    ops.embedded_archive_restore = [&](const QString& old_path, const QString& new_path) {
        return embedded << old_path << new_path, true;
    };
    EXPECT_EQ(dispatch_first_word({"arhresfb4", "/Podatki/stara.fdb", "nova.fdb"}).exit_code, kExitSuccess);
    EXPECT_EQ(embedded, QStringList({"/Podatki/stara.fdb", "nova.fdb"}));
}

TEST_F(CommandLineTest, WordsThatLetTheProgramGoOn) {
    // The user's name is trimmed and put in capitals, letters beyond ASCII included: "  jože novak
    // " becomes "JOŽE NOVAK". The word also switches the shared user base on.
    EXPECT_FALSE(dispatch_first_word({"skuser=  jože novak "}).ends);
    EXPECT_TRUE(current_company().skupna_baza_uporabnikov);
    EXPECT_EQ(current_company().user, QStringLiteral("JOŽE NOVAK"));
    // ArhResFb4 goes on only when it stands alone: with one path it is a usage error, and with two
    // it runs and ends the start.
    for (const QStringList& args : std::vector<QStringList>{{}, {"ArhResFb4"}, {"INI"}, {"GOTOID=3"}, {"Public", "Arhiv"}}) {
        EXPECT_FALSE(dispatch_first_word(args).ends) << args.join(' ').toStdString();
        // The line that begins with Public is let off this check; the test leaves open whether it
        // counts as unattended.
        EXPECT_FALSE(runs_unattended(args) && args.value(0) != QLatin1String("Public")) << args.join(' ').toStdString();
    }
    // The word is found at any place, here the second.
    EXPECT_EQ(goto_company_argument({"x", "gotoid=12"}), 12);
    // The first GOTOID decides: "dva" is no number, so the result is -1, though a good value
    // follows.
    EXPECT_EQ(goto_company_argument({"GOTOID=dva", "GOTOID=3"}), -1);
    EXPECT_EQ(goto_company_argument({}), -1);
}

// The first argument must be a word of the program; any word at the first place goes
// on (a batch word decides its own arguments), anything else is refused with the usage.
TEST_F(CommandLineTest, AnUnknownFirstWordIsAUsageError) {
    // No arguments and an empty first argument both count as a plain start, not as an unknown
    // word.
    for (const QStringList& args : std::vector<QStringList>{{},
                                                            {""},
                                                            {"K1"},
                                                            {"arhiv", "99"},
                                                            {"?"},
                                                            {"INI", "INI"},
                                                            {"SKUSER=ANA"},
                                                            {"GotoId=3"},
                                                            {"URLSERVER=https://127.0.0.1:8443"},
                                                            {"LocalStart=/podatki"},
                                                            {"SYSDBA"},
                                                            {"ArhResFb4"},
                                                            {"fbuser", "D"}})
        EXPECT_EQ(refuse_unknown_first_word(args), std::nullopt) << args.join(' ').toStdString();
    // Just the first place is judged: "D FbUser" is refused, while "fbuser D" passes above.
    // "--help" is no word either; the help is asked for with "?".
    for (const QStringList& args : std::vector<QStringList>{{"Nesmisel"}, {"Arhv", "1"}, {"--help"}, {"D", "FbUser"}})
        EXPECT_EQ(refuse_unknown_first_word(args), kExitUsage) << args.join(' ').toStdString();
}

// The runs main starts without the window system: the batch words that make no window
// object and the first arguments that are no word; every run that may show a window, or
// that asks its server in a dialog, keeps it.
TEST(CommandLineWindows, WhichRunsStartWithoutTheWindowSystem) {
    struct Case {
        QStringList args;
        bool windowless;
    };
    // The arguments count as well as the word: ArhResFb4 with its two paths runs without windows,
    // but alone it lets the normal start go on and needs them. A word that is refused ends before
    // any window could come.
    const Case cases[] = {
        {{"ArhivRw", "/arhivi", "1", "1"}, true},
        {{"arhiv_vse"}, true},
        {{"K1"}, true},
        {{"KX"}, true},  // its usage error
        {{"Prenos", "1/merko.fdb", "/drugam/merko.fdb"}, true},
        {{"ArhResFb4", "stara.fdb", "nova.fdb"}, true},
        {{"PREIMENUJ_FDB"}, true},
        {{"SERVISNO_GESLO", "1"}, true},
        {{"Nesmisel"}, true},
        {{"--help"}, true},
        // Windows, or a window's objects, may come.
        {{}, false},
        {{""}, false},
        {{"?"}, false},
        {{"MENJAJVERZIJO", "PROG"}, false},
        {{"ArhResFb4"}, false},
        {{"ST_ARHIV"}, false},
        {{"INI"}, false},
        {{"GOTOID=3"}, false},
        {{"SKUSER=ANA"}, false},
        {{"FbUser", "Arhiv"}, false},
        {{"SYSDBA"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(runs_without_windows(c.args), c.windowless) << c.args.join(' ').toStdString();
}

// The read end of a pipe that holds the bytes and then ends (the writer closed).
int pipe_with(const QByteArray& bytes) {
    // Gives -1 if the pipe cannot be made or filled; otherwise the caller owns the descriptor and
    // has to close it. All bytes are written before anyone reads, so the input has to fit into the
    // pipe's buffer, or the write would wait for ever. The longest one here has 5001 bytes.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    if (!bytes.isEmpty() && write(fds[1], bytes.constData(), static_cast<size_t>(bytes.size())) != bytes.size())
        return -1;
    // With the write end closed the reader meets the end of the input behind the last byte; left
    // open, a line without its end would keep the reader waiting.
    close(fds[1]);
    return fds[0];
}

TEST(SecretInput, TheFirstLineWithoutItsEnd) {
    struct Case {
        const char* what;
        QByteArray input;
        std::optional<QString> line;
        QByteArray left;  // what stays unread
    };
    // An empty line gives an empty string, while an input with nothing in it gives no value: a
    // caller can tell the two apart. Blanks belong to the secret and stay, but a CR in front of
    // the LF goes with the line end. A line of 5000 characters is over the limit and is refused,
    // not cut short.
    const Case cases[] = {
        {"a line", "Geslo-1\nnaslednja", QString("Geslo-1"), "naslednja"},
        {"CRLF", "Geslo-1\r\n", QString("Geslo-1"), ""},
        {"no line end", "Geslo-1", QString("Geslo-1"), ""},
        {"UTF-8 and blanks kept", " Šifra č \n", QString::fromUtf8(" Šifra č "), ""},
        {"an empty line", "\nGeslo", QString(""), "Geslo"},
        {"nothing at all", "", std::nullopt, ""},
        {"too long", QByteArray(5000, 'x') + "\n", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int fd = pipe_with(c.input);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(read_secret_line(fd, "Geslo: "), c.line);
        char rest[64] = {};
        // Reads what the function left in the pipe. Had it read ahead past the line end,
        // "naslednja" would be missing here. The read cannot hang, because the write end is
        // closed.
        const ssize_t n = read(fd, rest, sizeof rest);
        // How much of a line that is too long stays unread is not laid down, so the rest is not
        // compared in that case.
        if (c.line || c.input.isEmpty()) {
            EXPECT_EQ(QByteArray(rest, static_cast<int>(std::max<ssize_t>(n, 0))), c.left);
        }
        close(fd);
    }
}

// SERVISNO_GESLO n with the password piped into the program's standard input.
class ServicePasswordWord : public CommandLineTest {
protected:
    // Puts the pipe in the place of standard input for the one dispatch and restores the old input
    // afterwards, or later tests would read from a pipe that has ended. Nothing between the two
    // dup2 calls may leave the function early.
    CommandOutcome run(const QStringList& words, const QByteArray& input) {
        const int fd = pipe_with(input);
        EXPECT_GE(fd, 0);
        const int saved = dup(STDIN_FILENO);
        dup2(fd, STDIN_FILENO);
        close(fd);
        const CommandOutcome outcome = dispatch_first_word(words);
        dup2(saved, STDIN_FILENO);
        close(saved);
        return outcome;
    }
    // The value as it lies in the settings, so a test can tell a hash from the password itself.
    QString stored(int which) const {
        return read_setting("Gesla", QStringLiteral("admin_password_%1").arg(which), QString(), false,
                            RegistryRoot::Default, true)
            .toString();
    }
    test::TempSettings settings_;
};

TEST_F(ServicePasswordWord, StoresTheHashOfTheLineAndNothingElse) {
    // Another password is set beforehand, to show that storing number 2 leaves number 1 alone.
    ASSERT_TRUE(set_service_password(1, "Staro-1"));
    const CommandOutcome r = run({"Servisno_Geslo", "2"}, "Novo-Geslo-7\n");
    EXPECT_TRUE(r.ends);
    EXPECT_EQ(r.exit_code, kExitSuccess);
    EXPECT_TRUE(stored(2).startsWith("scrypt$")) << stored(2).toStdString();
    // Typed in small letters though stored from "Novo-Geslo-7": the case must not matter with a
    // hashed password either.
    EXPECT_TRUE(is_admin_password("novo-geslo-7"));
    EXPECT_TRUE(is_admin_password("STARO-1"));  // the others stay
    // Both sides are compared in capitals, so the password is found in whatever case it might have
    // been written to the settings or shown in a message.
    EXPECT_FALSE(settings_.contents().toUpper().contains("NOVO-GESLO-7"));
    for (const test::RecordedMessage& m : ui_->messages()) EXPECT_FALSE(m.text.toUpper().contains("NOVO-GESLO-7"));
}

TEST_F(ServicePasswordWord, BadInputChangesNothing) {
    ASSERT_TRUE(set_service_password(2, "Staro-2"));
    // The whole contents are kept, so a change to any other setting would be noticed too.
    const QByteArray before = settings_.contents();
    struct Case {
        const char* what;
        QStringList words;
        QByteArray input;
    };
    // The first five cases pipe in a good password, so it is their words that are refused; the
    // last two have good words and a bad input. A line of blanks comes out of read_secret_line
    // unchanged, so it is the command that has to turn it down.
    const Case cases[] = {
        {"no number", {"SERVISNO_GESLO"}, "Geslo\n"},
        {"number 5", {"SERVISNO_GESLO", "5"}, "Geslo\n"},
        {"number 0", {"SERVISNO_GESLO", "0"}, "Geslo\n"},
        {"not a number", {"SERVISNO_GESLO", "dva"}, "Geslo\n"},
        {"the password in the command line", {"SERVISNO_GESLO", "2", "Geslo"}, "Geslo\n"},
        {"no input", {"SERVISNO_GESLO", "2"}, ""},
        {"blanks only", {"SERVISNO_GESLO", "2"}, "   \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CommandOutcome r = run(c.words, c.input);
        EXPECT_TRUE(r.ends);
        EXPECT_EQ(r.exit_code, kExitUsage);
        // Compared after each case, so the trace names the one that wrote something.
        EXPECT_EQ(settings_.contents(), before);
    }
    // The old password has to work still after all the refused attempts.
    EXPECT_TRUE(is_admin_password("STARO-2"));
}

}  // namespace
}  // namespace zeter
