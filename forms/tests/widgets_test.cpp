// The small components: progress bar, resize panel, skinned panel, self-closing
// notice, and the text hook of a form that asks for translation.
#include "core/ui/batch_user_interaction.h"
#include "forms/base/vf_prazna_cel.h"
#include "forms/interfaces/ui_text.h"
#include "forms/widgets/notice_window.h"
#include "forms/widgets/progress_bar.h"
#include "forms/widgets/resize_panel.h"
#include "forms/widgets/skinned_panel.h"
#include "form_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

TEST_F(FormTest, ProgressBarHasTheSystemLook) {
    TVProgressBar bar;
    EXPECT_EQ(bar.begin_color(), QColor(119, 187, 255));
    // The same colour as one number with red in the lowest byte: 119 + 187 * 256 + 255 * 65536 =
    // 16759671.
    EXPECT_EQ(bar.begin_color().red() | bar.begin_color().green() << 8 | bar.begin_color().blue() << 16, 16759671);
    EXPECT_EQ(bar.palette().color(QPalette::Base), QApplication::palette().color(QPalette::Button));
    // The bar is drawn in its colour.
    bar.setRange(0, 100);
    // A full bar without its text leaves the middle row of pixels to the bar colour alone, which
    // the count below relies on.
    bar.setValue(100);
    bar.setTextVisible(false);
    bar.resize(200, 20);
    const QImage shot = bar.grab().toImage();
    int blue = 0;  // the style may shade the bar a little
    for (int x = 0; x < shot.width(); ++x) {
        const QColor c = shot.pixelColor(x, shot.height() / 2);
        blue += std::abs(c.red() - 119) < 40 && std::abs(c.green() - 187) < 40 && std::abs(c.blue() - 255) < 40;
    }
    // Half the width is enough, so frames and shading of the current style do not fail the test.
    EXPECT_GT(blue, shot.width() / 2);
}

TEST_F(FormTest, ResizePanelReportsResizesOnlyAfterLoading) {
    QWidget form;
    auto* panel = new TResizePanel(&form);
    QSignalSpy resized(panel, &TResizePanel::resized);
    panel->resize(100, 50);
    // Qt holds back the resize event of a hidden widget until it is shown; with the form visible,
    // the next resize is delivered at once and really tests the silence before Loaded().
    form.show();
    panel->resize(120, 60);  // still being built
    EXPECT_EQ(resized.count(), 0);
    panel->Loaded();
    // Loaded() takes the size reached by then, 120 x 60, as the start, not the first 100 x 50.
    EXPECT_EQ(panel->start_width(), 120);
    EXPECT_EQ(panel->start_height(), 60);
    panel->resize(200, 80);
    EXPECT_EQ(resized.count(), 1);
    panel->setReSizeWhileInDesign(true);
    // After the switch the start width is the current 200 and no longer the 120 taken by Loaded().
    EXPECT_EQ(panel->start_width(), 200);
}

// ---------------------------------------------------------------------------------
// Skinned panel

QImage quarters(int w, int h) {
    // Four colours, one per quarter, to see which part of the skin is drawn.
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    // The second half takes w - w / 2, so an odd size leaves no strip unpainted: 101 splits into
    // 50 and 51. A new QImage is not cleared, so every pixel has to be filled.
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return img;
}

// Renders the panel without showing it; the fixed format lets pixels be compared whatever format
// the grab delivers.
QImage painted(TVPanel& panel) { return panel.grab().toImage().convertToFormat(QImage::Format_RGB32); }

TEST(SkinnedPanel, PlacesOfTheSkin) {
    // 100 x 100 on 250 x 120: 3 columns and 2 rows, the last cut by the edge.
    const auto tiles = TVPanel::skin_places(TPanelSkinMode::psmTile, {100, 100}, {250, 120});
    ASSERT_EQ(tiles.size(), 6u);
    // Tiles run row by row and keep their full size; the part past the edge, here from y 120 to
    // 200, is left for the painting to cut.
    EXPECT_EQ(tiles.back(), QRect(200, 100, 100, 100));
    // A skin larger than the panel is centred with negative offsets (division to zero).
    EXPECT_EQ(TVPanel::skin_places(TPanelSkinMode::psmCenter, {101, 60}, {50, 40}).front(),
              QRect(-25, -10, 101, 60));
    EXPECT_EQ(TVPanel::skin_places(TPanelSkinMode::psmStretch, {10, 10}, {50, 40}).front(), QRect(0, 0, 50, 40));
    // A skin without a size gives no step to tile by, so the list is empty.
    EXPECT_TRUE(TVPanel::skin_places(TPanelSkinMode::psmTile, {0, 0}, {50, 40}).empty());
}

TEST_F(FormTest, SkinnedPanelPaints) {
    TVPanel panel;
    panel.resize(250, 120);
    const QColor plain = painted(panel).pixelColor(125, 60);
    EXPECT_EQ(plain, panel.palette().color(QPalette::Window));  // no picture: a plain panel

    panel.setSkinPicture(quarters(100, 100));
    panel.setSkinMode(TPanelSkinMode::psmTile);
    QImage shot = painted(panel);
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(210, 10), QColor(Qt::red));      // third column
    EXPECT_EQ(shot.pixelColor(210, 110), QColor(Qt::red));     // second row, cut
    // Pixel 160, 60 is 60, 60 inside the second tile, which is past the middle both ways and so
    // yellow.
    EXPECT_EQ(shot.pixelColor(160, 60), QColor(Qt::yellow));

    // Larger than the panel and centred: the middle of the skin is seen.
    panel.setSkinPicture(quarters(400, 400));
    panel.setSkinMode(TPanelSkinMode::psmCenter);
    shot = painted(panel);
    // The 400 x 400 skin starts at (250 - 400) / 2 = -75 and (120 - 400) / 2 = -140, so the
    // panel's corner shows skin pixel 75, 140 in the red quarter; the opposite corner shows 324,
    // 259 in the yellow one.
    EXPECT_EQ(shot.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(249, 119), QColor(Qt::yellow));

    panel.setSkinMode(TPanelSkinMode::psmStretch);
    shot = painted(panel);
    EXPECT_EQ(shot.pixelColor(240, 5), QColor(Qt::green));

    // Earlier setters may have asked for repaints too, so only the difference from here on is
    // checked.
    const int before = panel.repaint_requests();
    panel.setShowSkin(false);
    EXPECT_EQ(painted(panel).pixelColor(125, 60), plain);
    panel.setShowSkin(false);  // the same value: no repaint
    EXPECT_EQ(panel.repaint_requests(), before + 1);
    panel.setShowSkin(true);
    // Hiding the skin drops neither the picture nor the mode; both are back without being set
    // again.
    EXPECT_EQ(painted(panel).pixelColor(240, 5), QColor(Qt::green));
    EXPECT_EQ(panel.repaint_requests(), before + 2);
}

TEST_F(FormTest, SkinnedPanelRefusesAPictureItCannotRead) {
    TVPanel panel;
    // A good picture goes in first, so that the failed loads have something they could wrongly
    // replace.
    panel.setSkinPicture(quarters(20, 20));
    QTemporaryDir dir;
    const QString bad = dir.filePath("logo.png");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Plain text under a .png name: the ending alone does not make a file a picture.
    f.write("to ni slika");
    f.close();
    EXPECT_FALSE(panel.load_skin_picture(bad));
    EXPECT_TRUE(panel.error().contains(bad));
    EXPECT_FALSE(panel.load_skin_picture(dir.filePath("ni.png")));
    EXPECT_EQ(panel.skin().size(), QSize(20, 20));  // the old picture stays
    // The same path now holds a real picture and loads, so an earlier failure does not stick to
    // the name.
    quarters(30, 10).save(bad, "PNG");
    EXPECT_TRUE(panel.load_skin_picture(bad));
    EXPECT_EQ(panel.skin().size(), QSize(30, 10));
    // The picture was painted as RGB32; a loaded skin is held as RGB888.
    EXPECT_EQ(panel.skin().format(), QImage::Format_RGB888);
}

// ---------------------------------------------------------------------------------
// Notice

TEST_F(FormTest, NoticeClosesAtTheTickAfterItsSeconds) {
    // With 5 seconds the notice survives five ticks and closes at the sixth, its label showing 6;
    // with 0 it closes at the very first tick.
    for (int seconds : {5, 0}) {
        Tform_Obvestilo form;
        form.prepare_notice(seconds, "Sprememba verzije", "Verzija je zamenjana.");
        EXPECT_TRUE(form.Timer1->isActive());
        EXPECT_EQ(form.Timer1->interval(), 1000);
        EXPECT_EQ(form.size(), QSize(412, 142));
        EXPECT_EQ(form.windowTitle(), "Sprememba verzije");
        EXPECT_EQ(form.PanInfo->text(), "Verzija je zamenjana.");
        form.open();
        for (int tick = 1; tick <= seconds; ++tick) {
            // The tick handler is called directly, so no real second has to pass.
            form.Timer1Timer();
            ASSERT_TRUE(form.isVisible()) << seconds << " tick " << tick;
        }
        form.Timer1Timer();  // seconds + 1
        EXPECT_FALSE(form.isVisible()) << seconds;
        EXPECT_FALSE(form.Timer1->isActive());
        EXPECT_EQ(form.LTime->text(), QString::number(seconds + 1));
    }
}

TEST_F(FormTest, NoticeOkClosesAtOnceAndStopsTheTimer) {
    Tform_Obvestilo form;
    form.prepare_notice(10, "Obvestilo", "Tekst");
    form.open();
    form.cxButton1->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Timer1->isActive());
}

TEST_F(FormTest, NoticeWithDetails) {
    {
        Tform_Obvestilo form;
        // A first text of nothing but spaces counts as empty and its memo stays hidden.
        form.prepare_details(3, "Napaka povezave", "  ", "Strežnik ne odgovarja.");
        form.show();
        EXPECT_FALSE(form.Memo1->isVisible());
        EXPECT_TRUE(form.Memo2->isVisible());
        EXPECT_EQ(form.Memo2->palette().color(QPalette::Base), QColor(0xFF, 0xE6, 0xE6));
        EXPECT_GT(form.Memo2->height(), 152);  // it fills the panel
        EXPECT_EQ(form.size(), QSize(680, 357));
    }
    {
        Tform_Obvestilo form;
        form.prepare_details(3, "Obvestilo", "Prva vrstica\nDruga", "");
        form.show();
        EXPECT_TRUE(form.Memo1->isVisible());
        EXPECT_FALSE(form.Memo2->isVisible());
        EXPECT_EQ(form.Memo1->toPlainText(), "Prva vrstica\nDruga");
    }
}

TEST_F(FormTest, ShowTimedNoticeRunsModallyUntilItsTime) {
    // The real routine, its timer driven fast: the modal loop ends by the countdown.
    QTimer speed;
    // An interval of 0 fires whenever the event loop is idle, also in the nested loop that
    // show_timed_notice runs; that is how the handler reaches a window the test never gets hold
    // of.
    speed.setInterval(0);
    bool shown_modally = false;
    QObject::connect(&speed, &QTimer::timeout, [&] {
        auto* f = qobject_cast<Tform_Obvestilo*>(QApplication::activeModalWidget());
        if (f) shown_modally = true;
        // Setting the interval of a running timer starts it anew, so it is done once; repeated on
        // every idle pass, it could keep the countdown from ever ticking.
        if (f && f->Timer1->interval() != 1)
            f->Timer1->setInterval(1);
    });
    speed.start();
    show_timed_notice(2, "Obvestilo", "Kratko");
    speed.stop();
    EXPECT_TRUE(shown_modally);
}

TEST_F(FormTest, AnUnattendedRunLogsTheNoticesAndOpensNoWindow) {
    // The batch log is what a run without a screen gets; no notice waits for its timer.
    QStringList lines;
    // The fixture's interaction is kept in previous and put back below. The batch one writes into
    // the local lines, so it must be gone before the test returns.
    std::unique_ptr<UserInteraction> previous =
        set_user_interaction(std::make_unique<BatchUserInteraction>([&](const QString& line) { lines << line; }));
    int windows = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (auto* f = qobject_cast<Tform_Obvestilo*>(QApplication::activeModalWidget())) {
            ++windows;
            // Should a window open after all, it is counted and closed, so that the test fails at
            // once instead of waiting 20 or 60 seconds.
            f->cxButton1Click();
        }
    });
    watch.start();
    show_timed_notice(20, "Menjava verzije", "Seznam programov ni na voljo.");
    show_timed_notice_details(20, "Zamenjava verzij je končana!", "Uspešno posodobljeno: \n",
                              "Neuspešno: \n\nprog.zip Napaka ZIP: arhiv je poškodovan\n");
    show_timed_notice_details(60, "Zamenjava verzij", QString(), "Aplikacija A ni posodobljena\nPostaja: P1;");
    watch.stop();
    set_user_interaction(std::move(previous));
    EXPECT_EQ(windows, 0);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'\n').toStdString();
    EXPECT_EQ(lines[0], "Menjava verzije: Seznam programov ni na voljo.");
    // Each notice becomes one log line: title, colon, then the lines of both texts joined by
    // slashes, with blank lines and trailing spaces dropped.
    EXPECT_EQ(lines[1], "Zamenjava verzij je končana!: Uspešno posodobljeno: / Neuspešno: / prog.zip "
                        "Napaka ZIP: arhiv je poškodovan");
    // The empty first text leaves no stray slash behind.
    EXPECT_EQ(lines[2], "Zamenjava verzij: Aplikacija A ni posodobljena / Postaja: P1;");
    EXPECT_TRUE(ui->messages().empty());
}

// ---------------------------------------------------------------------------------
// Text hook

TEST_F(FormTest, TranslatedFormShowsTheSameTexts) {
    // Letters with carons, a tilde and a tab stand for the characters a text hook could damage on
    // the way through.
    const QString text = "Šifra partnerja: (čćžšđ) ČĆŽŠĐ ~\t!";
    EXPECT_EQ(translate_ui_text(QString()), QString());
    EXPECT_EQ(translate_ui_text(text), text);
    for (bool translate : {false, true}) {
        Tvf_prazna_cel form;
        form.PrevediJezik = translate;
        form.setWindowTitle("Partnerji");
        auto* label = new QLabel(text, &form);
        auto* button = new QPushButton("F9 Potrdi", &form);
        form.show();
        EXPECT_EQ(label->text(), text);
        EXPECT_EQ(button->text(), "F9 Potrdi");
        EXPECT_TRUE(form.windowTitle().startsWith("Partnerji"));
        // A second pass over a form already shown must leave the texts alone too, with the switch
        // on or off.
        translate_form_components(&form);
        EXPECT_EQ(label->text(), text);
        form.close();
    }
}

}  // namespace
}  // namespace zeter
