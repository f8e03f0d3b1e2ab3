// The example form of the new generation: the entry form of example_form_test.cpp on
// Tvf_n_prazna, with its commands as default buttons on the bar.
#include "core/settings/settings.h"
#include "forms/newgen/vf_n_prazna.h"
#include "form_test_support.h"

#include <QAction>
#include <QApplication>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

class Tform_primer_n : public Tvf_n_prazna {
public:
    // name: the key of its saved position.
    explicit Tform_primer_n(const QString& name = "form_primer_n") {
        // The name is set before the form is shown, since the saved position is looked up by it.
        setObjectName(name);
        setWindowTitle("Vnos partnerja");
        pnlButtons->show();  // the form has a bar

        naziv = new QLineEdit;
        naziv->setObjectName("naziv");
        kraj = new QLineEdit;
        kraj->setObjectName("kraj");
        auto* fields = new QFormLayout;
        fields->addRow("&Naziv partnerja:", naziv);
        fields->addRow("&Kraj:", kraj);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(fields);
        layout->addStretch();
        resize(600, 180);

        // The commands are actions: the start menu lists them, the default buttons run them.
        actPotrdi = bar().add_action("actPotrdi", "F9 Potrdi", "", QKeySequence(Qt::Key_F9));
        actNamig = bar().add_action("actNamig", "F2 Namig", "Pomoč");
        actPrekini = bar().add_action("actPrekini", "Esc Prekini", "");
        // The slots hang on the actions and not on the buttons, so the form closes with the same
        // result however the action is triggered.
        connect(actPotrdi, &QAction::triggered, this, &QDialog::accept);
        connect(actPrekini, &QAction::triggered, this, &QDialog::reject);
    }

    // The last argument is the place on the bar. With 0 the button takes the next free one: the
    // first two land on 10 and 11, as the test below shows, while 14 puts Esc Prekini at exactly
    // that place.
    void DefaultButtons() override {
        add_default_button(DefVarButtons(), actPotrdi, 0, {}, 0, 0);
        add_default_button(DefVarButtons(), actNamig, 0, {}, 0, 0);
        add_default_button(DefVarButtons(), actPrekini, 0, {}, 0, 14);
    }

    QLineEdit *naziv, *kraj;
    QAction *actPotrdi, *actNamig, *actPrekini;
};

using test::FormTest;

TEST_F(FormTest, NewGenerationExampleShowsItsBar) {
    Tform_primer_n form;
    test::show_active(&form);
    // The tests call this after the form is shown and before they read VarButtons().
    form.NaloziNastavitevGumbov(-1, false);
    QStringList buttons;
    for (const TVarButton& b : form.VarButtons().Buttons)
        buttons << QString("%1:%2").arg(b.PosIndex).arg(b.Button->text());
    EXPECT_EQ(buttons, QStringList({"10:F9 Potrdi", "11:F2 Namig", "14:Esc Prekini"}));
    // The first button is the one at place 10, F9 Potrdi; its click triggers actPotrdi, which is
    // connected to accept().
    form.VarButtons().Buttons[0].Button->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(FormTest, NewGenerationExampleAtZoom100And125) {
    QSize size100;
    int width100 = 0;
    for (const int zoom : {100, 125}) {
        SCOPED_TRACE(zoom);
        write_setting(QString(), "Faktor povecave", zoom);
        // Each zoom its own name: a saved size would not be zoomed again.
        Tform_primer_n form(QString("form_primer_n_%1").arg(zoom));
        test::show_active(&form);
        form.NaloziNastavitevGumbov(-1, false);
        // Lets the pending layout events run, so that the geometry read below is the final one.
        QCoreApplication::processEvents();
        test::save_screenshot(&form, QString("form_primer_n_%1").arg(zoom));
        EXPECT_EQ(form.VarButtons().Count, 3) << "every default button has its place";
        const QRect panel = form.pnlButtons->geometry();
        EXPECT_LE(panel.bottom(), form.height());
        // The bar has to begin below the last entry field, or it would cover it.
        EXPECT_GE(panel.top(), form.kraj->geometry().bottom());
        for (const TVarButton& b : form.VarButtons().Buttons) {
            VarButton* button = b.Button;
            // The width of the caption in the button's own font, so the check follows the zoom. A
            // caption 60 pixels wide needs a button of at least 68; in height the margin is 4.
            const int text = button->fontMetrics().horizontalAdvance(button->text());
            EXPECT_LE(text + 8, button->width()) << button->text().toStdString();
            EXPECT_LE(button->fontMetrics().height() + 4, button->height()) << button->text().toStdString();
            EXPECT_LE(button->geometry().right(), form.pnlButtons->width()) << button->text().toStdString();
            EXPECT_LE(button->geometry().bottom(), form.pnlButtons->height());
        }
        QToolButton* start = form.bar().bcx_MerkoStart;
        // The start button must have room for at least one capital letter.
        EXPECT_LE(start->fontMetrics().horizontalAdvance("V"), start->width());
        EXPECT_LE(start->geometry().bottom(), form.pnlButtons->height());
        // The first pass only stores its sizes; the second compares with them. A form 600 wide at
        // 100 must reach 720 at 125.
        if (zoom == 100) {
            size100 = form.size();
            width100 = form.VarButtons().Buttons[0].Button->width();
        } else {
            EXPECT_GE(form.VarButtons().Buttons[0].Button->width(), width100 * 1.2);
            EXPECT_GE(form.width(), size100.width() * 1.2);
        }
    }
}

TEST_F(FormTest, NewGenerationExampleInArrangementMode) {
    Tform_primer_n form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    // Arrangement mode has to be on before more places are asked for; after both calls the bar has
    // ten places instead of the three buttons of normal use.
    form.bar().actNastaviGumbeExecute();
    form.bar().imgMoreButtonsClick();
    QCoreApplication::processEvents();
    test::save_screenshot(&form, "form_primer_n_arrangement");
    // Two rows of five, the image for a third below them, all inside the bar.
    EXPECT_EQ(form.VarButtons().Count, 10);
    EXPECT_TRUE(form.bar().imgMoreButtons->isVisible());
    // Place 20 lies in the second row, as the first row's places start at 10, so its lower edge is
    // where the image may begin.
    EXPECT_GE(form.bar().imgMoreButtons->geometry().top(), form.bar().button_at(20)->geometry().bottom());
    EXPECT_LE(form.bar().imgMoreButtons->geometry().bottom(), form.pnlButtons->height());
    // QRect::bottom() is the last pixel row inside the rectangle, so one more is the first row
    // below it: the tree ends exactly where the bar begins, with no gap and no overlap.
    EXPECT_EQ(form.bar().ActionTree->geometry().bottom() + 1, form.pnlButtons->geometry().top());
    // The flag is cleared by hand, so the form is not destroyed while still in arrangement mode.
    form.bar().NastavljamGumbe = false;
}

}  // namespace
}  // namespace zeter
