/*
 * Checks the path of a message text from the caller to the box: wrapping of long lines, padding,
 * the text hook, the default captions and the answers to questions. The wrapping tests call
 * wrap_message_text directly on generated lines whose blanks stand at known positions. The box
 * tests go through the show and ask functions and read what the recorder took down. The hook is
 * shared by all callers, so a test that sets it must put the old one back.
 */
#include "core/ui/messages.h"

#include "core/text/text_helpers.h"
#include "core/ui/ui_text_hook.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <initializer_list>
#include <vector>

namespace zeter {
namespace {

const QString kCrLf = QStringLiteral("\r\n");

// A line of `length` letters with blanks at the given 1-based positions.
QString line_with_blanks(int length, std::initializer_list<int> blanks = {}) {
    // The letters run from a to z over and over, so a piece that is lost, doubled or moved shows
    // up in a comparison.
    QString s;
    for (int i = 0; i < length; ++i)
        s += QChar(u'a' + i % 26);
    // The blanks replace letters, so the length stays as asked. Positions start at 1, which makes
    // a blank's position also the length of the piece that ends with it.
    for (int pos : blanks)
        s[pos - 1] = QLatin1Char(' ');
    return s;
}

// The text cut after the given character counts, pieces joined with CR LF.
QString cut_at(const QString& text, std::initializer_list<int> cuts) {
    // The counts are measured from the start of the whole text and must rise. A blank at the cut
    // stays at the end of its piece: "ab cd" cut at 3 gives "ab ", a line break and "cd".
    QStringList pieces;
    int from = 0;
    for (int cut : cuts) {
        pieces << text.mid(from, cut - from);
        from = cut;
    }
    pieces << text.mid(from);
    return pieces.join(kCrLf);
}

struct WrapCase {
    const char* name;
    QString input;
    QString expected;
};

// A line is left alone up to 161 characters. A longer one breaks after its last blank within the
// first 160, so blanks at 100, 135, 150 and 158 give a cut at 158. If there is none, it breaks
// after the next blank, as at 170, and a single word stays whole.
std::vector<WrapCase> wrap_cases() {
    const QString l161 = line_with_blanks(161, {140});
    const QString l162 = line_with_blanks(162, {100, 135, 150, 158});
    const QString l162_plain = line_with_blanks(162);
    const QString l162_early = line_with_blanks(162, {120});
    const QString l162_at130 = line_with_blanks(162, {130});
    const QString l162_at129 = line_with_blanks(162, {129, 161});
    const QString l162_far = line_with_blanks(162, {135, 161});
    const QString l162_at160 = line_with_blanks(162, {140, 160});
    const QString l162_only160 = line_with_blanks(162, {160});
    const QString mid161 = line_with_blanks(161);
    const QString mid400 = line_with_blanks(400, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150,
                                                  160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270, 280,
                                                  290, 300, 310, 320, 330, 340, 350, 360, 370, 380, 390});
    // After the cut at 160 this leaves 161 characters, which is still allowed, so the blank at 320
    // is not used. The 330 characters below leave 170 and are cut a second time.
    const QString last321 = line_with_blanks(321, {160, 320});
    const QString last330 = line_with_blanks(330, {160, 320});
    const QString long_word = line_with_blanks(180, {170});
    // The first blank is character 10, and the slash with its 199 letters runs to 210, followed by
    // a blank at 211. Hence the cuts at 10 and 211, with the path alone on the middle line.
    const QString path = QStringLiteral("Datoteka: /") + line_with_blanks(199) + QStringLiteral(" ne obstaja.");
    return {
        {"short text unchanged", QStringLiteral("Napaka pri branju."), QStringLiteral("Napaka pri branju.")},
        {"161 characters unchanged", l161, l161},
        {"162 cut at last blank up to 160", l162, cut_at(l162, {158})},
        {"a word of 162 characters is not cut", l162_plain, l162_plain},
        {"without a blank from 130 an earlier one is used", l162_early, cut_at(l162_early, {120})},
        {"blank exactly at 130 is used", l162_at130, cut_at(l162_at130, {130})},
        {"a blank past 160 gives way to the one at 129", l162_at129, cut_at(l162_at129, {129})},
        {"a word past the width breaks at the blank after it", long_word, cut_at(long_word, {170})},
        {"a path is kept whole on a line of its own", path, cut_at(path, {10, 211})},
        {"next blank beyond 160 keeps the earlier", l162_far, cut_at(l162_far, {135})},
        {"blank exactly at 160", l162_at160, cut_at(l162_at160, {160})},
        {"first blank at 160", l162_only160, cut_at(l162_only160, {160})},
        {"middle word of 161 is not cut", mid161 + kCrLf + "x", mid161 + kCrLf + "x"},
        {"last line of 161 is not cut", QStringLiteral("ab") + kCrLf + mid161, QStringLiteral("ab") + kCrLf + mid161},
        {"last line of 162 is cut", QStringLiteral("ab") + kCrLf + l162,
         QStringLiteral("ab") + kCrLf + cut_at(l162, {158})},
        {"400 characters in the middle", QStringLiteral("Začetek") + kCrLf + mid400 + kCrLf + "konec",
         QStringLiteral("Začetek") + kCrLf + cut_at(mid400, {160, 320}) + kCrLf + "konec"},
        {"remainder of a last line keeps the last-line rule", last321, cut_at(last321, {160})},
        {"long last line cut repeatedly", last330, cut_at(last330, {160, 320})},
        {"trailing line break is kept", l162 + kCrLf, cut_at(l162, {158}) + kCrLf},
    };
}

TEST(WrapMessageText, Cases) {
    for (const WrapCase& c : wrap_cases()) {
        SCOPED_TRACE(c.name);
        const QString out = wrap_message_text(c.input);
        EXPECT_EQ(out, c.expected);
        // Nothing is lost or added besides line breaks, no word is cut, and a line over 161
        // characters is one word that had no blank to break at.
        QString joined = out;
        // Breaks are removed from both sides because the input may have its own.
        EXPECT_EQ(joined.remove(kCrLf), QString(c.input).remove(kCrLf));
        const QRegularExpression gaps(QStringLiteral("[ \\r\\n]+"));
        // Splitting on blanks and breaks alike gives the same words only if no break fell inside a
        // word.
        EXPECT_EQ(out.split(gaps, Qt::SkipEmptyParts), c.input.split(gaps, Qt::SkipEmptyParts));
        for (const QString& line : out.split(kCrLf))
            if (line.size() > 161) {
                // A blank among the first 160 characters would have been a place to break. A long
                // line may still end in a blank, as the piece of 170 characters does.
                EXPECT_FALSE(line.left(160).contains(u' ')) << line.toStdString();
            }
    }
}

TEST(WrapMessageText, PiecesCutOnBlankEndWithTheBlank) {
    const QString text = line_with_blanks(400, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150,
                                                160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260, 270, 280,
                                                290, 300, 310, 320}) +
                         kCrLf + "x";
    // The blank counts towards the width of 160. The 400 characters give 160, 160 and 80, and the
    // "x" after the existing break makes the fourth line.
    const QStringList lines = wrap_message_text(text).split(kCrLf);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0].size(), 160);
    EXPECT_TRUE(lines[0].endsWith(' '));
    EXPECT_EQ(lines[1].size(), 160);
    EXPECT_TRUE(lines[1].endsWith(' '));
    EXPECT_EQ(lines[2].size(), 80);
    EXPECT_EQ(lines[3], "x");
}

// The width is a minimum: a text that is already longer is not cut, and a width of 0 changes
// nothing.
TEST(PadRight, PadsShortTextsOnly) {
    EXPECT_EQ(pad_right("ab", 5), "ab   ");
    EXPECT_EQ(pad_right("abcdef", 5), "abcdef");
    EXPECT_EQ(pad_right("", 3), "   ");
    EXPECT_EQ(pad_right("čš", 0), "čš");
}

// Holds only while no hook is installed, so it relies on other tests restoring the hook they
// replace.
TEST(TranslateUiText, IsTheIdentity) {
    EXPECT_EQ(translate_ui_text(QString()), QString());
    EXPECT_TRUE(translate_ui_text(QString()).isEmpty());
    const QString slovenian = QStringLiteral("Čačke Šž Ž đĐ ćĆ \r\n  ");
    EXPECT_EQ(translate_ui_text(slovenian, 0), slovenian);
}

// Boxes as the recorder sees them: caption, kind, text preparation.
class MessageBoxes : public ::testing::Test {
protected:
    test::RecordingUiGuard ui;
};

TEST_F(MessageBoxes, CaptionsKindsAndPadding) {
    // Two letters and 68 blanks make the 70 characters to which information, warning and
    // confirmation texts are filled up. Error texts are not padded.
    const QString padded_ab = QStringLiteral("ab") + QString(68, ' ');
    struct Case {
        const char* name;
        std::function<void()> call;
        MessageKind kind;
        QString caption;
        QString text;
    };
    // The line break counts as two characters in the padding, so "a", CR LF and "b" make 4 and
    // need 66 blanks. The wrapped error text has 100 + 1 + 70 = 171 characters and breaks after
    // the blank at 101.
    const std::vector<Case> cases = {
        {"error default caption", [] { show_error("ab"); }, MessageKind::Error, "Napaka", "ab"},
        {"error own caption", [] { show_error("ab", "Branje"); }, MessageKind::Error, "Branje", "ab"},
        {"info default caption", [] { show_info("ab"); }, MessageKind::Information, "Obvestilo", padded_ab},
        {"info own caption", [] { show_info("ab", "Arhiv"); }, MessageKind::Information, "Arhiv", padded_ab},
        {"warning", [] { show_warning("ab"); }, MessageKind::Warning, "Opozorilo", padded_ab},
        {"confirmation", [] { ask_confirmation("ab"); }, MessageKind::Confirmation, "Potrdi", padded_ab},
        {"confirmation own caption", [] { ask_confirmation("ab", "Brisanje"); }, MessageKind::Confirmation, "Brisanje",
         padded_ab},
        {"confirmation default question", [] { ask_confirmation(); }, MessageKind::Confirmation, "Potrdi",
         pad_right("Ali je vnos pravilen?", 70)},
        {"padding counts the whole text", [] { show_info("a\r\nb"); }, MessageKind::Information, "Obvestilo",
         QStringLiteral("a\r\nb") + QString(66, ' ')},
        {"long texts are not padded", [] { show_warning(QString(90, 'x')); }, MessageKind::Warning, "Opozorilo",
         QString(90, 'x')},
        {"error texts are wrapped", [] { show_error(QString(100, 'x') + ' ' + QString(70, 'x')); }, MessageKind::Error,
         "Napaka", QString(100, 'x') + " \r\n" + QString(70, 'x')},
        {"a word is never cut", [] { show_error(QString(170, 'x')); }, MessageKind::Error, "Napaka", QString(170, 'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui->clear_messages();
        c.call();
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->last_message().kind, c.kind);
        EXPECT_EQ(ui->last_message().caption, c.caption);
        EXPECT_EQ(ui->last_message().text, c.text);
    }
}

// With nothing queued, a question is answered with its default, which is yes unless the third
// argument says otherwise. Queued answers are used up in the order given and win over the default:
// "Drugo?" defaults to no but gets the queued yes.
TEST_F(MessageBoxes, ConfirmationAnswers) {
    EXPECT_TRUE(ask_confirmation("Nadaljujem?"));
    EXPECT_FALSE(ask_confirmation("Nadaljujem?", {}, false));
    EXPECT_FALSE(ui->messages()[1].default_yes);
    ui->answer_next(false);
    ui->answer_next(true);
    EXPECT_FALSE(ask_confirmation("Prvo?"));
    EXPECT_TRUE(ask_confirmation("Drugo?", {}, false));
    EXPECT_EQ(ui->pending_answers(), 0);
}

TEST_F(MessageBoxes, TextHookRunsAtItsPlaceInEachBox) {
    QStringList seen;
    const QString long_word(200, 'x');
    // The lambda refers to seen and long_word in this function, so it must be removed before they
    // go out of scope. Its result has 202 characters for "a", enough to need wrapping and to
    // exceed the padding width.
    UiTextHook previous = set_ui_text_hook([&](const QString& text, int) {
        seen << text;
        return text + u' ' + long_word;
    });
    show_error("a");         // hook before wrapping: the long result is wrapped
    show_info("a");          // hook after wrapping: the long result stays whole
    ask_confirmation("");    // the default question reaches the hook
    set_ui_text_hook(previous);

    ASSERT_EQ(ui->messages().size(), 3u);
    EXPECT_TRUE(ui->messages()[0].text.contains(kCrLf));
    EXPECT_EQ(ui->messages()[1].text, "a " + long_word);
    // Just the three message texts are listed, so the captions do not pass through this hook.
    EXPECT_EQ(seen, QStringList({"a", "a", "Ali je vnos pravilen?"}));
    // The earlier state is back, and the text comes through unchanged again.
    EXPECT_EQ(translate_ui_text("a"), "a");
}

TEST_F(MessageBoxes, FatalErrorShowsLinesAndAsksToQuit) {
    // The request to quit must not be set yet, or the last check would prove nothing.
    EXPECT_FALSE(termination_requested());
    show_fatal_error({"Baza ni dosegljiva", "Program se bo zaprl"});
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().kind, MessageKind::Error);
    EXPECT_EQ(ui->last_message().caption, "Napaka");
    // The lines are joined with CR LF into one box. Unlike show_error_and_focus, this adds no
    // exclamation mark.
    EXPECT_EQ(ui->last_message().text, "Baza ni dosegljiva\r\nProgram se bo zaprl");
    EXPECT_EQ(ui->quit_requests(), 1);
    EXPECT_GE(ui->events_processed(), 1);
    EXPECT_TRUE(termination_requested());
}

}  // namespace
}  // namespace zeter
