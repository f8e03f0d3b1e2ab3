// The life of the base forms: closing rules, caption mark, creation steps, help links.
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/splash.h"
#include "forms/interfaces/described_control.h"
#include "forms/base/form_caption.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/base/help_links.h"
#include "forms/base/vf_prazna.h"
#include "forms/base/vf_prazna_cel.h"
#include "form_test_support.h"
#include "testsupport/wait_bound.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMovie>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// Each digit of the menu number becomes a level, joined by dots and set after two spaces. Outer
// blanks are dropped, and a blank number gives no mark.
TEST(CaptionMark, OfTheUsersMenu) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Seznam", "7", "Seznam  (7)"},
        {"Seznam", "123", "Seznam  (1.2.3)"},
        {"Seznam", " 12 ", "Seznam  (1.2)"},
        {"Seznam  (1.2.3)", "123", "Seznam  (1.2.3)"},  // already marked
        {"Seznam", "", "Seznam"},
        {"Seznam", "   ", "Seznam"},
    };
    for (const auto& [caption, menu, expected] : cases)
        EXPECT_EQ(caption_with_menu_mark(caption, menu), expected) << menu;
}

TEST_F(FormTest, TheFullFormMarksItsCaptionAtShow) {
    // The menu number is set before the form is shown, as the mark is added at show.
    current_company().izbran_menu = "123";
    Tvf_prazna_cel form;
    form.setWindowTitle("Seznam podjetij");
    form.show();
    EXPECT_EQ(form.windowTitle(), "Seznam podjetij  (1.2.3)");
    EXPECT_EQ(form.menu_oznaka(), "  (1.2.3)");
    form.hide();
    form.show();
    EXPECT_EQ(form.windowTitle(), "Seznam podjetij  (1.2.3)") << "a second show adds no second mark";
    // The plain form has no mark.
    Tvf_prazna dialog;
    dialog.setWindowTitle("Vnos");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Vnos");
}

TEST_F(FormTest, ANonModalFormStaysOpenWhileAProgressWindowRuns) {
    // The form is allocated with new because closing it deletes it; QPointer lets the test see
    // that.
    QPointer<Tvf_prazna_cel> form = new Tvf_prazna_cel;
    form->setObjectName("form_seznam");
    form->show();
    {
        TSplash splash;
        splash.Init("Delam");
        // The same close() call is refused here and accepted after Done(), so the progress window
        // alone makes the difference.
        EXPECT_FALSE(form->close());
        EXPECT_TRUE(form->isVisible());
        splash.Done();
    }
    EXPECT_TRUE(form->close());
    // No event loop runs in this test, so a deferred deletion has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull()) << "freed once closed";
}

TEST_F(FormTest, AModalFormClosesEvenWithAProgressWindow) {
    Tvf_prazna form;
    TSplash splash;
    splash.Init("Delam");
    // The zero timer fires only inside the event loop of exec(), so accept() reaches the form
    // while it is modal. If closing were refused, exec() would not return, which is what the bound
    // below is for.
    QTimer::singleShot(0, &form, [&] { form.accept(); });
    const test::WaitBound bound("the accepted form's exec() to end");
    EXPECT_EQ(form.exec(), QDialog::Accepted);
    splash.Done();
}

class RefusingForm : public Tvf_prazna {
public:
    bool refuse = true;
    // The inherited query runs first and its answer is then overwritten, so refuse alone decides.
    void FormCloseQuery(bool& CanClose) override {
        Tvf_prazna::FormCloseQuery(CanClose);
        CanClose = !refuse;
    }
};

TEST_F(FormTest, AFormMayRefuseToClose) {
    RefusingForm form;
    form.setObjectName("form_zavrne");
    form.show();
    // reject() and close() are both tried, as a dialog can be left by either and both must respect
    // the refusal.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.isVisible());
    form.refuse = false;
    form.reject();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(FormTest, ParameterDialogFormsKeepNoPosition) {
    Tvf_prazna form;
    form.setObjectName("FORM_EKRAN_12");
    test::show_active(&form);
    // The move gives the form a changed position, and the missing key shows that none was kept for
    // a form of this name.
    form.move(77, 66);
    form.accept();
    EXPECT_FALSE(test::registry_key_written("\\SOFTWARE\\Merko\\ZETER\\FORME\\FORM_EKRAN_12"));
}

TEST_F(FormTest, LabelsWithAHelpTopicBecomeLinks) {
    QList<int> topics;
    // The hook keeps a reference to the local list, so it must be cleared before the test ends.
    form_hooks().show_help_topic = [&](int topic) { topics << topic; };
    Tvf_prazna form;
    auto* layout = new QVBoxLayout(&form);
    auto* link = new QLabel("Pomoč pri vnosu");
    // The topic is set before the form is shown; the checks after show() find the label already
    // turned into a link.
    set_help_context(link, 42);
    auto* plain = new QLabel("Navadna oznaka");
    layout->addWidget(link);
    layout->addWidget(plain);
    form.show();

    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(link->font().underline());
    EXPECT_FALSE(plain->font().underline()) << "HelpContext 0 stays a label";

    // Hovering adds bold and the cursor. Leaving must take back the bold but keep the underline,
    // which marks the link itself.
    link_label_hover(link);
    EXPECT_TRUE(link->font().bold());
    EXPECT_EQ(link->cursor().shape(), Qt::WhatsThisCursor);
    link_label_leave(link);
    EXPECT_FALSE(link->font().bold());
    EXPECT_TRUE(link->font().underline());

    QTest::mouseClick(link, Qt::LeftButton);
    QTest::mouseClick(plain, Qt::LeftButton);
    // Both labels were clicked, yet only the one with a topic reports, and it reports once.
    EXPECT_EQ(topics, QList<int>({42}));
    link_label_click(&form);  // not a label: nothing
    EXPECT_EQ(topics.size(), 1);
    form_hooks() = {};
}

TEST_F(FormTest, ZoomCorrectionComesFromTheSetting) {
    // 120 percent gives the factor 1.2, while 160 and 40 give 1.0: a value out of range is
    // ignored, not cut to the nearest limit.
    const std::pair<int, double> cases[] = {{120, 1.2}, {160, 1.0}, {40, 1.0}};
    for (const auto& [percent, factor] : cases) {
        // Written before the form is built, since the factor is checked without showing the form.
        write_setting(QString(), "Faktor povecave", percent);
        Tvf_prazna form;
        EXPECT_DOUBLE_EQ(form.zoom().factors().korekcija, factor) << percent;
    }
    // A text that is no number also leaves the factor at 1.0.
    write_setting(QString(), "Faktor povecave", QString("veliko"));
    Tvf_prazna form;
    EXPECT_DOUBLE_EQ(form.zoom().factors().korekcija, 1.0);
}

TEST_F(FormTest, TheMainFormsFontIsTakenCappedAt36Points) {
    QWidget main;
    QFont big = main.font();
    big.setPointSize(48);
    main.setFont(big);
    // Must come before the form is built, as the font is checked without a show: 48 points arrive
    // as 36.
    set_main_form(&main);
    Tvf_prazna form;
    EXPECT_EQ(form.font().pointSize(), 36);
    // The main widget is local to this test, so it must not stay registered after it.
    set_main_form(nullptr);
}

// A code edit as the code lists build it: it shows its description when asked.
class DescribedEdit : public QLineEdit, public DescribedControl {
public:
    using QLineEdit::QLineEdit;
    void prikazi_opis() override {
        // The count tells one refresh from several, which the text alone could not show.
        ++refreshed;
        setText("(1) Ena");
    }
    int refreshed = 0;
};

TEST_F(FormTest, PrikaziOpisRefreshesEveryDescribedControl) {
    Tvf_prazna_cel form;
    auto* layout = new QVBoxLayout(form.ResizePanel1);
    auto* direct = new DescribedEdit(form.ResizePanel1);
    // The panel puts one described edit a level deeper, so the test fails if only direct children
    // are refreshed.
    auto* panel = new QWidget(form.ResizePanel1);
    auto* nested = new DescribedEdit(panel);
    auto* plain = new QLineEdit("ostane", form.ResizePanel1);
    // The casts give the braced list a single element type; the pointers would otherwise differ
    // and the loop would not compile.
    for (QWidget* w : {static_cast<QWidget*>(direct), panel, static_cast<QWidget*>(plain)})
        layout->addWidget(w);
    form.prikazi_opis();
    EXPECT_EQ(direct->refreshed, 1);
    EXPECT_EQ(nested->refreshed, 1);
    EXPECT_EQ(nested->text(), "(1) Ena");
    EXPECT_EQ(plain->text(), "ostane");
}

// A 1x1 GIF picture with the given number of frames.
QByteArray gif_frames(int frames) {
    // The picture is a fixed head, the same block once for each frame, and a closing byte, so
    // gif_frames(2) and gif_frames(1) differ only by one block.
    QByteArray gif = QByteArray::fromHex("474946383961010001008000000000" "00ffffff"
                                         "21ff0b4e45545343415045322e300301000000");
    for (int i = 0; i < frames; ++i)
        gif += QByteArray::fromHex("21f904000a0000002c000000000100010000020244" "0100");
    return gif + QByteArray::fromHex("3b");
}

TEST_F(FormTest, CreationScrollsBoxesToTheStartAndStartsAnimations) {
    Tvf_prazna_cel form;
    auto* layout = new QVBoxLayout(form.ResizePanel1);
    auto* box = new QScrollArea(form.ResizePanel1);
    auto* inner = new QWidget;
    inner->setMinimumSize(2000, 2000);
    box->setWidget(inner);
    layout->addWidget(box);
    // The movies read from these buffers, which are declared first and so outlive them.
    QBuffer animated_data, still_data;
    animated_data.setData(gif_frames(2));
    still_data.setData(gif_frames(1));
    QMovie animated(&animated_data), still(&still_data);
    // Stops here if the picture can't be read as two frames, because the animation checks below
    // would then mean nothing.
    ASSERT_EQ(animated.frameCount(), 2);
    auto* animation = new QLabel(form.ResizePanel1);
    animation->setMovie(&animated);
    auto* picture = new QLabel(form.ResizePanel1);
    picture->setMovie(&still);
    layout->addWidget(animation);
    layout->addWidget(picture);
    form.resize(300, 300);
    // Counted after the last control is added and before the show, to compare with what the form
    // counts itself. The scroll area's inner widgets are included, as the search goes through all
    // levels.
    const int controls = static_cast<int>(form.findChildren<QWidget*>().size());
    QScrollBar* vertical = box->verticalScrollBar();
    // Switched off so that the check after the show proves the form switches it on.
    vertical->setTracking(false);
    // The range is set first because setValue clamps to it: with a range of 0 to 0 the 50 would
    // become 0, and the later check for 0 would prove nothing.
    vertical->setRange(0, 1000);
    vertical->setValue(50);
    box->horizontalScrollBar()->setRange(0, 1000);
    box->horizontalScrollBar()->setValue(40);
    form.show();
    EXPECT_EQ(vertical->value(), 0);
    EXPECT_EQ(box->horizontalScrollBar()->value(), 0);
    EXPECT_TRUE(vertical->hasTracking());
    EXPECT_EQ(animated.state(), QMovie::Running);
    EXPECT_EQ(still.state(), QMovie::NotRunning) << "a still picture is not animated";
    EXPECT_EQ(form.prvotnih_kontrol(), controls);
}

}  // namespace
}  // namespace zeter
