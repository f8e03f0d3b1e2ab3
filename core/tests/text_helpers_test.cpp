// Text, padding, token and list helpers; Slovene code pages; workstation names and the
// program's INI file.
#include "core/text/code_pages.h"
#include "core/text/text_helpers.h"
#include "core/text/win1250.h"
#include "core/paths/program_ini.h"
#include "core/system/workstation.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"

#include "testsupport/qt_print.h"

#include "utf8_literal.h"

#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::u;

// A flag counts as not set for a blank, '0' and capital 'N' only among these samples; the small
// 'n' counts as set, so the check minds the case.
TEST(OneCharacterHelpers, FlagsDigitsAndCodes) {
    for (QChar c : {QChar('D'), QChar('1'), QChar('n'), QChar('x')}) EXPECT_TRUE(flag_char_set(c)) << c.toLatin1();
    for (QChar c : {QChar(' '), QChar('0'), QChar('N')}) EXPECT_FALSE(flag_char_set(c)) << c.toLatin1();
    EXPECT_EQ(digit_value('7'), 7);
    EXPECT_EQ(digit_value(' '), 0);
    // The value is the distance from '0', not a hexadecimal digit: 'A' is 65 and '0' is 48, which
    // gives 17. A blank would give -16 by that sum, but yields 0.
    EXPECT_EQ(digit_value('A'), 17);
    // The checked form takes 0 to 207, since 48 + 207 = 255 is the last code that fits one byte; a
    // number outside that range gives '0'.
    EXPECT_EQ(number_to_char_checked(208), QChar('0'));
    EXPECT_EQ(number_to_char_checked(-1), QChar('0'));
    EXPECT_EQ(number_to_char_checked(10), QChar(':'));
    EXPECT_EQ(number_to_char_checked(207), QChar(u'0' + 207));
    // Here 133 gives '5', the same as 5 would: the 128 does not count.
    EXPECT_EQ(number_to_char(128 + 5), QChar('5'));
}

// The second argument is given in capitals throughout. An empty one is contained in every text
// here but equals only an empty text. In "rreturning" the match begins at the second r, so a
// search that fails after one letter must try again from the very next one.
TEST(AsciiCase, KeyWordsAreFoundInAnyCaseAndOnlyAsTheyAre) {
    struct Case {
        const char* text;
        const char* upper;
        bool equals;
        bool contains;
    } cases[] = {
        {"drop", "DROP", true, true},
        {"DrOp", "DROP", true, true},
        {"DROPS", "DROP", false, true},
        {"DRO", "DROP", false, false},
        {"", "", true, true},
        {"x", "", false, true},
        {"insert into logdat", "LOGDAT", false, true},
        {"INSERT INTO LOGDA", "LOGDAT", false, false},
        {"update t set x = 1 returning x", "RETURNING", false, true},
        {"rreturning", "RETURNING", false, true},
        {"RETURNIN", "RETURNING", false, false},
        {"[drop]", "[DROP]", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.upper);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(equals_ascii_any_case(text, QLatin1String(c.upper)), c.equals);
        EXPECT_EQ(contains_ascii_any_case(text, QLatin1String(c.upper)), c.contains);
    }
    // Only ASCII letters fold: a letter outside ASCII is not its ASCII look-alike.
    EXPECT_FALSE(equals_ascii_any_case(QString::fromUtf8("DROṔ"), QLatin1String("DROP")));
    EXPECT_FALSE(contains_ascii_any_case(QString::fromUtf8("ınsert"), QLatin1String("INSERT")));
    EXPECT_EQ(ascii_upper(u'z'), u'Z');
    // '[' and '{' differ by the same bit as a capital and its small letter, so folding must test
    // for the letter range and not just change that bit.
    EXPECT_EQ(ascii_upper(u'['), u'[');
    EXPECT_EQ(ascii_upper(u'č'), u'č');
}

TEST(Padding, LongEnoughTextsStayAsTheyAre) {
    EXPECT_EQ(pad_right("ab", 5), "ab   ");
    EXPECT_EQ(pad_left("ab", 5), "   ab");
    EXPECT_EQ(pad_right_with("ab", '.', 4), "ab..");
    EXPECT_EQ(pad_left_with("7", '0', 3), "007");
    EXPECT_EQ(pad_left("abcdef", 3), "abcdef");
    // When the fill cannot be halved, the odd character goes to the right: 7 - 2 = 5 gives two
    // stars before the text and three after it.
    EXPECT_EQ(center_text_with("AB", '*', 7), "**AB***");
    EXPECT_EQ(center_text("AB", '*', 6), "**AB**");
    EXPECT_EQ(center_text_with("AB", '*', 1), "AB");
    EXPECT_EQ(repeat_char('-', 3), "---");
    // A negative count gives an empty text, so a width minus a longer length needs no check by the
    // caller.
    EXPECT_EQ(repeat_char('-', -2), "");
    EXPECT_EQ(right_part("abcdef", 2), "ef");
    EXPECT_EQ(right_part("ab", 5), "ab");
}

// The text is passed by reference and shortened in place: the call returns what stands before the
// first separator and leaves what follows it. With no separator the whole text is the token and
// nothing is left.
TEST(Tokens, NextTokenCutsThePartAndTheSeparator) {
    struct Case {
        const char* text;
        const char* token;
        const char* rest;
    };
    // In ";B" the token is empty while text remains, so a loop must stop on an empty rest, not on
    // an empty token. "A;" and "A" would leave the same empty rest, so an empty last part is not
    // seen.
    const Case cases[] = {{"A;B;C", "A", "B;C"}, {"ABC", "ABC", ""}, {";B", "", "B"}, {"", "", ""}, {"A;", "A", ""}};
    for (const Case& c : cases) {
        QString text = c.text;
        EXPECT_EQ(next_token(";", text), c.token) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
    // A separator of two characters is cut as a whole: no colon is left before "b".
    QString text = "a::b";
    EXPECT_EQ(cut_token("::", text), "a");
    EXPECT_EQ(text, "b");
}

// The first flag keeps duplicates and the second empties the list before filling it. Parts are
// trimmed, upper-cased and dropped when empty, so "a, b,,a ,c" gives A, B, C without duplicates
// and A, B, A, C with them.
TEST(Lists, SplitUpperAndJoin) {
    QStringList list;
    split_to_list_upper(list, "a, b,,a ,c", false, true, ',');
    EXPECT_EQ(list, QStringList({"A", "B", "C"}));
    split_to_list_upper(list, "a, b,,a ,c", true, true, ',');
    EXPECT_EQ(list, QStringList({"A", "B", "A", "C"}));
    // With both flags off the new parts are added behind the four already there; the last call
    // then adds nothing from a blank text, and the size stays 6.
    split_to_list_upper(list, u("č;d"), false, false, ';');
    EXPECT_EQ(list, QStringList({"A", "B", "A", "C", u("Č"), "D"}));
    split_to_list_upper(list, "   ", false, false, ',');
    EXPECT_EQ(list.size(), 6);

    EXPECT_EQ(join_list({"A", "O'B"}, ',', false), "A,O'B");
    // With quoting on, each value becomes an SQL literal and an apostrophe inside it is doubled;
    // an empty list still gives an empty text, not a pair of quotes.
    EXPECT_EQ(join_list({"A", "O'B"}, ',', true), "'A','O''B'");
    EXPECT_EQ(join_list({}, ',', true), "");
    // A value shaped like a ready literal cannot close the list early.
    EXPECT_EQ(join_list({"A", "'x') OR 1=1 OR NAZIV IN ('x'"}, ',', true),
              "'A','''x'') OR 1=1 OR NAZIV IN (''x'''");
}

// The second argument says whether a folder part is allowed. With it off, the colon and
// backslashes of a path make the name invalid; with it on, the file name itself is still checked,
// and a path that ends in a separator has none.
TEST(FileNames, ForbiddenCharactersAndTheFolderPart) {
    EXPECT_FALSE(is_valid_file_name("C:\\Merko\\racun.txt", false));
    EXPECT_TRUE(is_valid_file_name("C:\\Merko\\racun.txt", true));
    EXPECT_TRUE(is_valid_file_name("/home/merko/racun.txt", true));
    EXPECT_FALSE(is_valid_file_name("racun?.txt", false));
    EXPECT_FALSE(is_valid_file_name("C:\\Merko\\ra|cun.txt", true));
    EXPECT_FALSE(is_valid_file_name("", false));
    EXPECT_FALSE(is_valid_file_name("C:\\Merko\\", true));
    EXPECT_TRUE(is_valid_file_name(u("račun ☃.txt"), false));
}

// The target 1250 makes the function work out the source form from the text itself, and it changes
// nothing when the evidence is weak: proper letters next to a UTF-8 pair, or a lone first byte of
// a pair, leave the text as it was.
TEST(CodePages, DetectionRepairsTheSourceForm) {
    struct Case {
        QString text;
        QString expected;
    };
    // Turns each UTF-8 byte into one character: Č is the bytes C4 8C, which read as Windows-1250
    // become the two letters ÄŚ.
    const QString utf8_word = from_win1250(u("Čašča Đuro").toUtf8());
    const Case cases[] = {
        {"{ola in ~a`", u("šola in čaž")},                     // 7-bit forms
        {"{ola @", u("šola Ž")},                               // "@" is converted once the source is 7-bit
        {"janez@example.si", "janez@example.si"},              // but never counted
        {u("janez@example.si piše čez"), u("janez@example.si piše čez")},
        {u("çola ¬ebelarska"), u("šola Čebelarska")},          // CP852 codes read as Windows-1250
        {u("Đuro"), u("Đuro")},                                // CP852 đ is a proper Đ: no more 852 than proper
        {utf8_word, u("Čašča Đuro")},                          // UTF-8 pairs, U+0090 of Đ included
        {u("čaša ") + from_win1250(u("š").toUtf8()), u("čaša ") + from_win1250(u("š").toUtf8())},
        {from_win1250(QByteArray("\xC4")), from_win1250(QByteArray("\xC4"))},  // a pair cut short
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(convert_code_page(c.text, 1250), c.expected) << c.text.toStdString();
    // Target 0 repairs this text just as 1250 does.
    EXPECT_EQ(convert_code_page("{ola", 0), u("šola"));
}

TEST(CodePages, ExplicitConversions) {
    // A negative target gives plain ASCII letters, and the source is still recognised first: "{ola
    // @" is read as "šola Ž" and then stripped to "sola Z".
    EXPECT_EQ(convert_code_page(u("Čašča"), -1250), "Casca");
    EXPECT_EQ(convert_code_page("{ola @", -437), "sola Z");
    EXPECT_EQ(convert_code_page(u("çola"), -852), "sola");
    EXPECT_EQ(convert_code_page(u("č"), 437), "~");
    EXPECT_EQ(convert_code_page(u("ČŠŽ"), 437), "^[@");
    // The CP852 code of č is 9F, and that byte shown as Windows-1250 is ź.
    EXPECT_EQ(convert_code_page(u("č"), 852), u("ź"));
    // Target -1 leaves the text alone, even a "{" that could stand for š.
    EXPECT_EQ(convert_code_page(u("č{"), -1), u("č{"));
    EXPECT_EQ(convert_code_page(u("č"), 8), from_win1250(u("č").toUtf8()));
    // All ten letters must survive the way out and back, through UTF-8 bytes here and through the
    // 7-bit forms in the next line.
    EXPECT_EQ(convert_code_page(convert_code_page(u("ćčđšžĆČĐŠŽ"), 8), 1250), u("ćčđšžĆČĐŠŽ"));
    EXPECT_EQ(convert_code_page(convert_code_page(u("ćčđšžĆČĐŠŽ"), 437), 1250), u("ćčđšžĆČĐŠŽ"));
    EXPECT_EQ(strip_slovene_letters(u("čćšžČĆŠŽđĐ")), "ccszCCSZdD");
}

// A program that does not start or prints nothing gives an empty text, which then fails the
// comparison in the test. Trimming removes the line end the command prints.
QString command_output(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

TEST(Workstation, NamesOfTheUserTheStationAndHosts) {
    EXPECT_EQ(windows_user_name(), command_output("id", {"-un"}));
    EXPECT_EQ(station_name(), QSysInfo::machineHostName().section('.', 0, 0).toUpper());
    EXPECT_EQ(terminal_client_name(), "");
    EXPECT_EQ(station_name_of(" CLIENT7 ", "server.example"), "CLIENT7");
    EXPECT_EQ(station_name_of("", "build-host.local"), "BUILD-HOST");
    EXPECT_EQ(station_name_of("", ""), "???");

    EXPECT_EQ(host_address_by_name("localhost"), "127.0.0.1");
    EXPECT_EQ(host_address_by_name("127.0.0.1"), "127.0.0.1");
    EXPECT_EQ(host_address_by_name(""), "");
    // The .invalid domain is reserved and never resolves, so this covers a failed lookup, which
    // gives an empty text.
    EXPECT_EQ(host_address_by_name("no-such-host.invalid"), "");
    EXPECT_EQ(host_name_by_address("127.0.0.1"), "localhost");
    EXPECT_EQ(host_name_by_address("localhost"), "");
    // Three parts are refused, although the classic inet_aton would read them as 1.2.0.3.
    EXPECT_EQ(host_name_by_address("1.2.3"), "");
}

// The path is built from exe_dir and ime_programa, so both must be set before the first read. A
// missing file, section or key gives the caller's default.
TEST(ProgramIni, ReadsTheProgramsOwnFile) {
    QTemporaryDir dir;
    reset_company_state();
    current_company().exe_dir = dir.path();  // no trailing separator
    TDatoteke defs;
    defs.ime_programa = "FAKT";
    set_table_definitions(&defs);
    EXPECT_EQ(read_program_ini("PARAMS", "MAP_FIRME", "privzeto"), "privzeto");  // no file yet

    QFile f(dir.path() + "/FAKT.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Written in Windows-1250 with blanks around "=": the value must come back decoded, without
    // those blanks but with its last backslash.
    f.write(to_win1250(u("[Params]\r\nMAP_FIRME = C:\\Merko\\Čas\\\r\n[DRUGO]\r\nX=1\r\n")));
    f.close();
    EXPECT_EQ(program_ini_path(), dir.path() + "/FAKT.ini");
    // Section and key are found in any case: the file has [Params] and MAP_FIRME.
    EXPECT_EQ(read_program_ini("PARAMS", "map_firme", "privzeto"), u("C:\\Merko\\Čas\\"));
    // X stands only under [DRUGO], so a search that ran past the end of its section would return
    // 1.
    EXPECT_EQ(read_program_ini("PARAMS", "X", "privzeto"), "privzeto");
    EXPECT_EQ(read_program_ini("NI", "X", "d"), "d");

    // Without definitions there is no program name to build the path from, so the default comes
    // back although the file exists. It also unregisters the local defs before it goes out of
    // scope.
    set_table_definitions(nullptr);
    EXPECT_EQ(read_program_ini("PARAMS", "MAP_FIRME", "brez"), "brez");
    reset_company_state();
}

}  // namespace
}  // namespace zeter
