/*
 * Opens the real Qt message boxes and progress windows and checks what a user would see in them
 * and what their keys and clicks return. A modal box blocks the calling test, so a BoxDriver must
 * be started before the call; its timer fires inside the box's own loop, copies the box into a
 * SeenBox and presses the key that ends the call. The wrapping tests instead prepare a box and
 * show it without blocking. The progress tests pair real Qt windows with recorded messages and a
 * fake clock, and they run Qt's postponed deletes themselves.
 */
#include "core/ui/qt/qt_user_interaction.h"

#include "core/branding/seller_data.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/qt/qt_splash_view.h"
#include "core/ui/splash.h"
#include "testsupport/fake_clock.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace zeter {
namespace {

// Holds the user interface it replaces: set_user_interaction hands back the previous one, and the
// destructor reinstalls it. It must be a named local, because a temporary would put the old one
// back before the test's next line.
struct InstalledUi {
    explicit InstalledUi(std::unique_ptr<UserInteraction> ui) : previous(set_user_interaction(std::move(ui))) {}
    ~InstalledUi() { set_user_interaction(std::move(previous)); }
    std::unique_ptr<UserInteraction> previous;
};

// What a real message box showed, read from inside its modal loop.
struct SeenBox {
    // Stays false when no box was found, so a test can tell that apart from a box whose fields are
    // empty.
    bool opened = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString default_button;
    QRect geometry;
};

// Waits for the modal message box, notes what it shows and presses a key in it.
class BoxDriver {
public:
    // Start this before the call that opens the box, since that call does not return until the key
    // is pressed. The seen record is held by reference and has to outlive the driver; declaring it
    // first ensures that.
    BoxDriver(SeenBox& seen, int key) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this, &seen, key] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not exist yet or may not be on screen yet; the timer keeps running and
            // the next tick, 5 ms later, looks again.
            if (!box || !box->isVisible())
                return;
            // Stopped before the key is sent, so one driver reads and answers one box and no later
            // tick overwrites what was noted.
            timer_.stop();
            seen.opened = true;
            seen.title = box->windowTitle();
            seen.text = box->text();
            seen.icon = box->icon();
            for (QAbstractButton* b : box->buttons())
                seen.buttons << b->text();
            // The order of the buttons depends on the platform's style; sorted texts compare the
            // same everywhere.
            seen.buttons.sort();
            if (box->defaultButton())
                seen.default_button = box->defaultButton()->text();
            // Everything is read before the key press, because the key closes the box and lets the
            // blocked call return.
            seen.geometry = box->frameGeometry();
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
        timer_.start();
    }

private:
    // Owned by the driver, so its destruction ends the ticks and the lambda cannot run after the
    // test's locals are gone.
    QTimer timer_;
};

// Each row is one box: what is asked for, the key pressed, and the icon, buttons, default and
// result expected. The kinds with a single button give false whichever key closes them. For a
// confirmation Enter takes the default button, while Escape gives false even when the default is
// yes.
TEST(QtMessageBox, ButtonsCaptionsAndDefault) {
    struct Case {
        const char* name;
        MessageKind kind;
        // Set to true for the single-button kinds as well, where the expected result is still
        // false.
        bool default_yes;
        int key;
        QMessageBox::Icon icon;
        QStringList buttons;
        QString default_button;
        bool result;
    } cases[] = {
        {"error", MessageKind::Error, true, Qt::Key_Return, QMessageBox::Critical, {"&V redu"}, "&V redu", false},
        {"information", MessageKind::Information, true, Qt::Key_Return, QMessageBox::Information, {"&V redu"},
         "&V redu", false},
        {"warning", MessageKind::Warning, true, Qt::Key_Escape, QMessageBox::Warning, {"&V redu"}, "&V redu", false},
        {"yes by default, Enter", MessageKind::Confirmation, true, Qt::Key_Return, QMessageBox::Question,
         {"&Da", "&Ne"}, "&Da", true},
        {"no by default, Enter", MessageKind::Confirmation, false, Qt::Key_Return, QMessageBox::Question,
         {"&Da", "&Ne"}, "&Ne", false},
        {"yes by default, Escape", MessageKind::Confirmation, true, Qt::Key_Escape, QMessageBox::Question,
         {"&Da", "&Ne"}, "&Da", false},
    };
    QtUserInteraction qt;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageRequest request;
        request.kind = c.kind;
        request.caption = "Naslov";
        // Given with a carriage return and line feed; the box must show a bare line feed, as the
        // text check below expects.
        request.text = "Prva vrstica\r\nDruga vrstica";
        request.default_yes = c.default_yes;
        SeenBox seen;
        BoxDriver driver(seen, c.key);
        EXPECT_EQ(qt.show_message(request), c.result);
        // Without this stop a box that never opened would go on to fail every comparison below
        // with empty values.
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.title, "Naslov");
        EXPECT_EQ(seen.text, "Prva vrstica\nDruga vrstica");
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.buttons, c.buttons);
        EXPECT_EQ(seen.default_button, c.default_button);
    }
}

// A long line wraps at about 80 characters instead of stretching the box; a short text
// padded with blanks keeps its width; a word that cannot wrap (a path) stays whole.
TEST(QtMessageBox, ALongLineWrapsAndAShortOneKeepsItsWidth) {
    const QString sentence = QString("Za arhiv baz starejše strukture zapisa je potreben stari strežnik Firebird-2.5: ").repeated(3);
    // One slash, eight pieces of 21 characters and the four of the file name make 173 characters
    // without a blank, so the path offers no place for a wrap at a space.
    const QString path = "/" + QString("mapa_z_dolgim_imenom/").repeated(8) + "gbak";
    for (const QString& text : {sentence, sentence + "\r\n" + path, QString("Kratko.") + QString(40, u' ')}) {
        QMessageBox box;
        MessageRequest request;
        request.kind = MessageKind::Warning;
        request.text = text;
        // Sets up a box without running it, so the test can show it without blocking and measure
        // the label itself.
        prepare_message_box(box, request);
        box.show();
        QCoreApplication::processEvents();
        // This is the object name Qt gives the text label inside a QMessageBox.
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        ASSERT_TRUE(label);
        const QFontMetrics m = label->fontMetrics();
        // The bound is the wider of the normal line and the whole path, because a path that cannot
        // wrap may widen the box beyond the normal line. The 2 pixels added below allow for
        // rounding.
        const int most = std::max(message_line_width(m), m.horizontalAdvance(path));
        EXPECT_LE(label->width(), most + 2) << text.toStdString();
        if (text.startsWith("Kratko"))
            EXPECT_GE(label->width(), m.horizontalAdvance(text)) << "the padding keeps the width";
        else
            EXPECT_GE(label->height(), 2 * m.lineSpacing()) << "the sentence wraps";
        box.hide();
    }
}

// A path longer than the box may grow breaks into lines within the bound, every character kept.
TEST(QtMessageBox, APathWiderThanTheBoundBreaksAndKeepsItsCharacters) {
    // Thirty pieces of 21 characters and five more make 635, far more than in the test above, so
    // here the path has to be broken instead of widening the box.
    const QString path = "/" + QString("mapa_z_dolgim_imenom/").repeated(30) + "gbak";
    QMessageBox box;
    MessageRequest request;
    request.kind = MessageKind::Warning;
    request.text = "Ni datoteke:\r\n" + path;
    prepare_message_box(box, request);
    box.show();
    QCoreApplication::processEvents();
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_TRUE(label);
    const QFontMetrics m = label->fontMetrics();
    // The limit for growth is twice the normal line width. The next check shows that the path
    // really is wider than the label, so a break was needed at all.
    EXPECT_LE(label->width(), 2 * message_line_width(m) + 2);
    EXPECT_LT(label->width(), m.horizontalAdvance(path));
    // Removing the line feeds takes out the text's own break too, which is why the expected text
    // joins the sentence and the path directly.
    EXPECT_EQ(QString(label->text()).remove(u'\n'), "Ni datoteke:" + path);
    for (const QString& line : label->text().split(u'\n'))
        EXPECT_LE(m.horizontalAdvance(line), 2 * message_line_width(m)) << line.toStdString();
    box.hide();
}

// A folder of 172 characters in a box's sentence, on this screen: broken at its
// separators, every piece shown whole in the label, every character kept.
TEST(QtMessageBox, ALongFolderInASentenceShowsWholeAtItsSeparators) {
    QString folder = "/home/uporabnik/";
    // The prefix has 16 characters and each piece 31, so the loop stops after five pieces at 16 +
    // 155 = 171, the first length that is not below 160. The slash added afterwards makes 172.
    for (int i = 0; folder.size() < 160; ++i) folder += QString("DelovnaMapa%1NadaljujeZeloDolgo/").arg(i);
    folder = folder.left(171) + "/";
    ASSERT_EQ(folder.size(), 172);
    const QString text = "Izbrana mapa \"" + folder + "\" ne obstaja!";
    QMessageBox box;
    MessageRequest request;
    request.kind = MessageKind::Error;
    request.text = text;
    prepare_message_box(box, request);
    box.show();
    // Delivers the layout request that showing the box has posted, so the label has its final size
    // when it is measured.
    QCoreApplication::sendPostedEvents();  // the layout, without a loop
    auto* label = box.findChild<QLabel*>("qt_msgbox_label");
    ASSERT_TRUE(label);
    const QFontMetrics m = label->fontMetrics();
    EXPECT_EQ(QString(label->text()).remove(u'\n'), text);
    const QRect area = box.screen()->availableGeometry();
    EXPECT_LE(box.frameGeometry().width(), area.width());
    // The width left for text inside the label; a piece wider than this would be cut off on
    // screen.
    const int shown = label->contentsRect().width();
    for (const QString& line : label->text().split(u'\n')) {
        // The label can wrap at blanks by itself, so what has to fit is each run of characters
        // between blanks, not the whole line.
        for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
            EXPECT_LE(m.horizontalAdvance(word), shown) << word.toStdString() << " in " << shown << " px";
        // A break falls after a separator.
        if (line.contains(u'/') && !line.endsWith(u'!')) {
            // The line that ends the sentence with "obstaja!" is exempt, because it closes the
            // text and not a piece of the folder.
            EXPECT_TRUE(line.endsWith(u'/')) << line.toStdString();
        }
    }
    box.hide();
}

// Calls the program's message functions instead of the Qt class, so the installed interface, the
// default captions and the default question are checked together.
TEST(QtMessageBox, MessageFunctionsReachTheDialog) {
    InstalledUi installed(std::make_unique<QtUserInteraction>());
    {
        SeenBox seen;
        BoxDriver driver(seen, Qt::Key_Return);
        // An empty text and caption are replaced by the standard ones checked below. The last
        // argument makes "no" the default, so Return answers no and the call gives false.
        EXPECT_FALSE(ask_confirmation({}, {}, false));
        EXPECT_EQ(seen.title, "Potrdi");
        EXPECT_EQ(seen.text.trimmed(), "Ali je vnos pravilen?");
        EXPECT_EQ(seen.default_button, "&Ne");
        // Before the program's name is known a box is centred on the screen (the window
        // frame, unknown before the box is shown, may shift it by its margins).
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_LE((seen.geometry.center() - screen.center()).manhattanLength(), 6);
    }
    {
        SeenBox seen;
        BoxDriver driver(seen, Qt::Key_Return);
        // The 150 letters form one word and have to be broken inside it. The blank before the
        // second word must survive, since only line feeds are removed before the comparison.
        show_error(QString(150, 'a') + " " + QString(50, 'b'));
        EXPECT_EQ(seen.title, "Napaka");
        // A word wider than the screen leaves beside the icon breaks into lines; every
        // character stays.
        EXPECT_EQ(QString(seen.text).remove(u'\n'), QString(150, 'a') + " " + QString(50, 'b'));
    }
}

// A box's sentences longer than the recorded text's line (the server's state, after its own
// lines): the box wraps them at its width only, never where the text's line ended, and keeps
// the text's own line breaks.
TEST(QtMessageBox, LongSentencesWrapAtTheBoxsWidthOnly) {
    InstalledUi installed(std::make_unique<QtUserInteraction>());
    const QString sentence = QString::fromUtf8(
        "Podatkovni strežnik na naslovu 127.0.0.1 (vrata 40123) se ne odziva, zato baze merko.fdb ni mogoče odpreti. "
        "Strežnik Firebird je na tem računalniku nameščen, a ne teče: na vratih 40123 se nihče ne oglasi (zaženite ga, "
        "npr. \"systemctl start firebird3.0\").");
    const QString text =
        QString::fromUtf8("Prenos podatkov na drug cilj NI uspel!\r\nNapaka je pri arhiviranju podatkov.\r\n\r\n") +
        sentence;
    // The functions capture the text by reference and run in the loop below, while it still
    // exists.
    const std::pair<const char*, std::function<void()>> boxes[] = {
        {"error", [&] { show_error(text); }},
        {"warning", [&] { show_warning(text); }},
        {"information", [&] { show_info(text); }},
    };
    for (const auto& [kind, show] : boxes) {
        SCOPED_TRACE(kind);
        SeenBox seen;
        BoxDriver driver(seen, Qt::Key_Return);
        show();
        ASSERT_TRUE(seen.opened);
        // Finding the sentence in one piece proves that no line feed was put into it; the next
        // check shows that the text's own breaks stay, as bare line feeds.
        EXPECT_TRUE(seen.text.contains(sentence)) << seen.text.toStdString();
        EXPECT_TRUE(seen.text.startsWith(QString::fromUtf8("Prenos podatkov na drug cilj NI uspel!\nNapaka je pri")))
            << seen.text.toStdString();
    }
}

// The single button counts as an answer here, unlike in an error or a warning: pressing it gives
// true, and leaving the box any other way must give false.
TEST(QtMessageBox, AnOkOnlyBoxCountsOnlyTheClick) {
    InstalledUi installed(std::make_unique<QtUserInteraction>());
    {
        SeenBox seen;
        BoxDriver driver(seen, Qt::Key_Return);
        EXPECT_TRUE(ask_ok("Ste končali?"));
        EXPECT_EQ(seen.default_button, "&V redu");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
    }
    {
        // Escape closes the box as its close button does: no click on "V redu".
        SeenBox seen;
        BoxDriver driver(seen, Qt::Key_Escape);
        EXPECT_FALSE(ask_ok("Ste končali?"));
        // Shows that the false above came from a box closed by Escape and not from a box that
        // never appeared.
        EXPECT_TRUE(seen.opened);
    }
}

// Records the messages, draws the progress windows with Qt.
class QtWindowsRecorder : public test::RecordingUserInteraction {
public:
    // Only the progress view is replaced by a real one. Messages still go to the recorder, so the
    // question asked on cancelling opens no modal box that would block the test.
    std::unique_ptr<SplashView> create_splash_view(SplashEvents& events) override {
        return create_qt_splash_view(events);
    }
};

// Gives each test a real progress window, recorded messages and a clock the test moves by hand.
class QtSplashWindow : public ::testing::Test {
protected:
    // The count of open windows is shared by the whole program, so a window left open by an
    // earlier test would falsify the checks on it.
    void SetUp() override { open_splash_count() = 0; }

    // Gives null when there is no view or when the view is not the Qt one; the tests check for
    // null before they use the window's parts.
    static SplashWindow* window_of(const TSplash& s) {
        auto* view = dynamic_cast<QtSplashView*>(s.view());
        return view ? view->window() : nullptr;
    }
    // A window that is finished is deleted through a posted event, and no event loop runs here to
    // deliver it. A null receiver means the pending deletes of all objects.
    static void flush_deletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    test::RecordingUiGuard ui{std::make_unique<QtWindowsRecorder>()};
    test::FakeClockGuard clk;
};

TEST_F(QtSplashWindow, Layout) {
    TSplash s;
    // The empty text brings up the standard one checked below, and true asks for the cancel
    // button.
    s.Init({}, true);
    SplashWindow* w = window_of(s);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Obvestilo");
    EXPECT_EQ(w->size(), QSize(400, 260));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w->logo_panel()->geometry(), QRect(5, 0, 390, 255));
    EXPECT_EQ(w->text_label()->text(), "Potrpi, delam !!!");
    EXPECT_EQ(w->text_label()->pos(), QPoint(10, 110));
    EXPECT_EQ(w->text2_label()->pos(), QPoint(10, 160));
    EXPECT_EQ(w->text2_label()->width(), 350);
    ASSERT_NE(w->cancel_button(), nullptr);
    EXPECT_EQ(w->cancel_button()->text(), "&Prekinitev");
    EXPECT_EQ(w->cancel_button()->geometry(), QRect(6, 6, 190, 30));
    EXPECT_EQ(w->meter(0)->objectName(), "METER");
    EXPECT_EQ(w->meter(1)->objectName(), "METER2");
    // Both meters exist from the start but stay hidden until progress is reported.
    EXPECT_FALSE(w->meter(0)->isVisible());
    EXPECT_FALSE(w->meter(1)->isVisible());
    EXPECT_FALSE(QImage::fromData(current_company().MsSplLogo).isNull());

    // Progress is given as a part and a whole: 3 of 4 shows as 75. The second meter gets 150 of
    // 100 and stops at 100, and a part of -1 hides the meter again.
    s.SetProgress(3, 4);
    EXPECT_TRUE(w->meter(0)->isVisible());
    EXPECT_EQ(w->meter(0)->value(), 75);
    s.SetProgress2(150, 100);
    EXPECT_EQ(w->meter(1)->value(), 100);
    s.SetProgress(-1, 0);
    EXPECT_FALSE(w->meter(0)->isVisible());
    s.SetText("Podjetje 3", true);
    EXPECT_EQ(w->text2_label()->text(), "Podjetje 3");

    // Becomes null by itself when the window is deleted. This separates the two steps of the end:
    // Done hides the window at once, and the object goes only when the posted deletes run.
    QPointer<SplashWindow> gone(w);
    s.Done();
    EXPECT_FALSE(w->isVisible());
    flush_deletes();
    EXPECT_TRUE(gone.isNull());
}

// Relative luminance difference of two colours, 0 to 255.
int contrast(const QColor& a, const QColor& b) { return std::abs(qGray(a.rgb()) - qGray(b.rgb())); }

// "100%" in the middle of the bar, with room for it, in a colour that stands out from
// the bar and from its background, in every style Qt has here (some put the text beside
// the bar, in the dark logo panel's colour).
TEST_F(QtSplashWindow, ThePercentageIsWholeAndReadableInEveryStyle) {
    // Kept by name and not by pointer, because QApplication deletes the old style object when
    // another is set; the last line creates it anew.
    const QString saved_style = QApplication::style()->name();
    for (const QString& style_name : QStyleFactory::keys()) {
        SCOPED_TRACE(style_name.toStdString());
        QApplication::setStyle(QStyleFactory::create(style_name));
        TSplash s;
        s.Init(QStringLiteral("Arhiviranje"), true);
        SplashWindow* w = window_of(s);
        ASSERT_NE(w, nullptr);
        // At 100 the text lies over the filled part and at 30 mostly over the empty one, so both
        // backgrounds matter.
        for (const int percent : {100, 30}) {
            s.SetProgress(percent, 100);
            QProgressBar* meter = w->meter(0);
            ASSERT_TRUE(meter->isVisible());
            // The option is filled in by hand because the bar's own function for it is protected.
            // The style needs the range, the value, the text and the direction to say where it
            // would draw the label.
            QStyleOptionProgressBar opt;
            opt.initFrom(meter);
            opt.minimum = meter->minimum();
            opt.maximum = meter->maximum();
            opt.progress = meter->value();
            opt.text = meter->text();
            opt.textVisible = meter->isTextVisible();
            opt.textAlignment = meter->alignment();
            opt.state |= QStyle::State_Horizontal;
            const QRect label = meter->style()->subElementRect(QStyle::SE_ProgressBarLabel, &opt, meter);
            EXPECT_EQ(meter->text(), QStringLiteral("%1%").arg(percent));
            EXPECT_TRUE(meter->rect().contains(label)) << "the text inside the bar";
            // Room for "100%" is required at 30 as well, so the text never outgrows its place as
            // the work goes on.
            EXPECT_GE(label.width(), meter->fontMetrics().horizontalAdvance(QStringLiteral("100%")));
            EXPECT_GE(label.height(), meter->fontMetrics().height());
            // The text roles a style uses over the filled and the empty part.
            const QPalette p = meter->palette();
            for (const QPalette::ColorRole text : {QPalette::Text, QPalette::WindowText, QPalette::HighlightedText})
                for (const QPalette::ColorRole under : {QPalette::Highlight, QPalette::Base, QPalette::Window})
                    EXPECT_GE(contrast(p.color(text), p.color(under)), 100) << int(text) << " on " << int(under);
            EXPECT_TRUE(meter->autoFillBackground()) << "the panel's colour does not show through";
        }
        s.Done();
        // Removes this style's window before the next style is set.
        flush_deletes();
    }
    QApplication::setStyle(QStyleFactory::create(saved_style));
}

// Seller 1 has the button at the right, black text and a white panel with white labels; seller 0
// has it at the left, with white text on the dark panel showing through the labels.
TEST_F(QtSplashWindow, ResellerLayoutFollowsTheSellerData) {
    test::TempSettings settings;
    struct Case {
        int seller;
        int cancel_left;
        QColor text, panel;
        bool label_background;
    } cases[] = {
        {1, 196, Qt::black, Qt::white, true},
        {0, 6, Qt::white, QColor(0x1f, 0x3a, 0x68), false},
    };
    for (const Case& c : cases) {
        // Set before Init, because the window takes its layout and colours from the seller data
        // when it is built.
        set_seller_data(c.seller);
        TSplash s;
        s.Init("Arhiviranje", true);
        SplashWindow* w = window_of(s);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->cancel_button()->geometry(), QRect(c.cancel_left, 6, 190, 30)) << c.seller;
        EXPECT_EQ(w->logo_panel()->palette().color(QPalette::Window), c.panel) << c.seller;
        for (QLabel* label : {w->text_label(), w->text2_label()}) {
            EXPECT_EQ(label->palette().color(QPalette::WindowText), c.text) << c.seller;
            EXPECT_EQ(label->autoFillBackground(), c.label_background) << c.seller;
            // The label's background colour shows only when the label fills its own background, so
            // it is checked in that case alone.
            if (c.label_background) {
                EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
            }
        }
        s.Done();
    }
}

// Space, Enter and Return do nothing in the window; a click on the cancel button asks,
// and so does Esc, on the button or on the window, as the button's click.
TEST_F(QtSplashWindow, KeysDoNothingAndAClickOrEscAsks) {
    TSplash s;
    s.Init("Uvoz", true);
    SplashWindow* w = window_of(s);
    ASSERT_NE(w, nullptr);
    QPushButton* button = w->cancel_button();
    // With the focus on it, a plain Qt button would be pressed by these keys, which is what the
    // window has to prevent.
    button->setFocus();
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(button, key);
        QTest::keyClick(w, key);
    }
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(s.Cancelled);

    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_EQ(ui->messages().size(), 1u);
    EXPECT_EQ(ui->last_message().text.trimmed(), "Ali zares prekinem?");
    EXPECT_TRUE(s.Cancelled);

    // Each round opens a fresh window, since the first one is already cancelled. The listed
    // widgets belong to that first window and only say which counterpart in the new one gets the
    // key.
    for (QWidget* target : {static_cast<QWidget*>(button), static_cast<QWidget*>(w)}) {
        TSplash t;
        t.Init("Uvoz", true);
        SplashWindow* v = window_of(t);
        ASSERT_NE(v, nullptr);
        if (target == button) target = v->cancel_button();
        else target = v;
        // Drops the question of the round before, so the count of one below belongs to this key
        // press.
        ui->clear_messages();
        QTest::keyClick(target, Qt::Key_Escape);
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->last_message().text.trimmed(), "Ali zares prekinem?");
        EXPECT_TRUE(t.Cancelled);
        t.Done();
    }
    // Without a cancel button Esc does nothing.
    TSplash plain;
    plain.Init("Uvoz");
    ui->clear_messages();
    QTest::keyClick(window_of(plain), Qt::Key_Escape);
    EXPECT_TRUE(ui->messages().empty());
    EXPECT_FALSE(plain.Cancelled);
}

// Work started from an application-modal window (the SQL console): its progress window
// belongs to it, and a click that goes through the window system reaches the button.
TEST_F(QtSplashWindow, TheCancelButtonWorksOverAnApplicationModalWindow) {
    // Qt blocks input to windows outside an application-modal window, except those that descend
    // from it, so the progress window must become its child.
    QWidget console;
    console.setWindowModality(Qt::ApplicationModal);
    console.resize(300, 200);
    console.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    {
        TSplash s;
        s.Init("Izvajam SQL poizvedbo", true);
        SplashWindow* w = window_of(s);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_EQ(w->parentWidget(), &console);
        // Despite its parent it stays a window of its own and is not drawn inside the console.
        EXPECT_TRUE(w->isWindow());
        QPushButton* button = w->cancel_button();
        ASSERT_NE(button, nullptr);
        QWindow* handle = w->windowHandle();
        ASSERT_NE(handle, nullptr);
        // The click is given in the native window's coordinates, so the button's centre goes
        // through screen coordinates first.
        const QPoint at = handle->mapFromGlobal(button->mapToGlobal(button->rect().center()));
        // Sent to the QWindow and not to the button: this path respects modal blocking, while a
        // click sent to the widget would reach it even when the user's could not.
        QTest::mouseClick(handle, Qt::LeftButton, {}, at);
        EXPECT_TRUE(s.Cancelled);
        ASSERT_EQ(ui->messages().size(), 1u);
        EXPECT_EQ(ui->last_message().text.trimmed(), "Ali zares prekinem?");
        s.Done();
    }
    // Deletes the finished progress window while the console, its parent, still exists.
    flush_deletes();
}

TEST_F(QtSplashWindow, UserCloseAfterTenIdleSeconds) {
    TSplash s;
    s.Init("Arhiviranje");
    QPointer<SplashWindow> w(window_of(s));
    ASSERT_FALSE(w.isNull());

    // The clock is moved by 3000 ms, and the refusal reports those as 3 seconds.
    clk->advance(3000);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->text2_label()->text(), "Zaprtje dovolim po 10 sekundah (preteklo 3) nedelovanja...");
    EXPECT_TRUE(s.Active);

    // Now 12 seconds have passed since the start but only 9 since the refused attempt, so the
    // close succeeds only if that attempt did not restart the wait.
    clk->advance(9000);
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(s.Active);
    EXPECT_EQ(open_splash_count(), 0);
    flush_deletes();
    EXPECT_TRUE(w.isNull());

    // The work may still report after the user has closed its window; these calls must cope with a
    // window already deleted.
    s.SetText("po zaprtju", true);
    s.SetProgress(-1, 0);
    s.Done();
    // Done after the user's close must not count the same window down a second time, which would
    // leave -1 here.
    EXPECT_EQ(open_splash_count(), 0);
}

}  // namespace
}  // namespace zeter
