// The new-generation base forms: the start menu of the form's actions, default buttons,
// buttons a row, removing buttons while their own click runs, and the arrangement mode
// with drops of actions onto buttons.
#include "core/db/connection_globals.h"
#include "forms/buttons/drag_action.h"
#include "forms/buttons/layout_manager.h"
#include "forms/newgen/vf_n_prazna.h"
#include "forms/newgen/vf_n_prazna_cel.h"
#include "forms/skin/skin_chooser.h"
#include "form_test_support.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// A form with a button bar and four actions, the base of most tests here. Potrdi and Izhod have no
// category and land directly in the start menu; Tiskaj and Izvozi share one and land in its
// submenu. The defaults flag decides whether the form offers default buttons, and the width
// decides how many buttons fit in a row.
class Tform_gumbi : public Tvf_n_prazna {
public:
    explicit Tform_gumbi(bool defaults = true, int width = 700) : defaults_(defaults) {
        setObjectName("form_gumbi");
        setWindowTitle("Gumbi");
        pnlButtons->show();  // this form has a bar
        naziv = new QLineEdit;
        naziv->setObjectName("naziv");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(naziv);
        layout->addStretch();
        potrdi = bar().add_action("actPotrdi", "F9 Potrdi", "", QKeySequence(Qt::Key_F9));
        izhod = bar().add_action("actIzhod", "Esc Izhod", "");
        tiskaj = bar().add_action("actTiskaj", "Ctrl-P Tiskaj", "Izpisi in izvozi", QKeySequence(Qt::CTRL | Qt::Key_P));
        izvozi = bar().add_action("actIzvozi", "Izvoz v Excel", "Izpisi in izvozi", QKeySequence(Qt::CTRL | Qt::Key_E));
        connect(potrdi, &QAction::triggered, this, [this] { ++potrjeno; });
        resize(width, 200);
    }
    // Fills only the default set, DefVarButtons(). The visible buttons in VarButtons() stay empty
    // until a layout is loaded, for instance by "[Privzeto]". With the flag off the set stays
    // empty and the menu has no "[Privzeto]" item.
    void DefaultButtons() override {
        if (!defaults_)
            return;
        add_default_button(DefVarButtons(), potrdi, 0, {}, 0, 0);
        add_default_button(DefVarButtons(), izhod, 3, "Izhod", 0, 0);
    }

    QLineEdit* naziv;
    QAction *potrdi, *izhod, *tiskaj, *izvozi;
    // Counts how often potrdi was triggered, which shows whether a click or a key reached the
    // action.
    int potrjeno = 0;

private:
    bool defaults_;
};

// "name=caption" per item, submenus as "name[...]"; separators as "-name".
QString describe(const QMenu* menu) {
    QStringList parts;
    for (const QAction* a : menu->actions()) {
        // Hidden items are left out, so an action that is present but invisible gives the same
        // text as one that is missing.
        if (!a->isVisible())
            continue;
        // The name printed for a submenu is that of the QMenu, while its caption comes from the
        // action that opens it.
        if (a->menu())
            parts << a->menu()->objectName() + "=" + a->text() + "[" + describe(a->menu()) + "]";
        else if (a->isSeparator())
            parts << "-" + a->objectName();
        else
            parts << a->objectName() + "=" + a->text();
    }
    return parts.join(", ");
}

// Searches depth first and returns the first match, or nullptr. It compares the names of the
// actions, so a submenu is found by the name of its action and not by the menu name that
// describe() prints.
QAction* find_item(const QMenu* menu, const QString& name) {
    for (QAction* a : menu->actions()) {
        if (a->objectName() == name)
            return a;
        if (a->menu())
            if (QAction* found = find_item(a->menu(), name))
                return found;
    }
    return nullptr;
}

// Gives "position:caption" for each button in list order. Positions start at 10 in the first row
// and at 30 in the third, so "11:Izhod" is the second place of the first row.
QStringList bar_buttons(VarButtonBar& bar) {
    QStringList out;
    for (const TVarButton& b : bar.VarButtons.Buttons)
        out << QString("%1:%2").arg(b.PosIndex).arg(b.Button->text());
    return out;
}

// Runs `act` on the next modal dialog as soon as it is open.
void on_next_modal(std::function<void(QWidget*)> act) {
    // The code that opens a modal dialog blocks until the dialog closes, so the test cannot act on
    // it afterwards. This timer fires inside the dialog's own event loop instead. It lives on the
    // heap because this function returns before the dialog is open.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            // Stopped before act runs, so that events handled during act cannot start it a second
            // time. deleteLater() is needed because this code runs in the timer's own slot, and
            // deleting the timer here would destroy the lambda while it executes.
            timer->stop();
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(10);
}

// The events a drag gives its target: the enter makes it the drop target.
void drop_on(QWidget* target, TDragActionObject* data) {
    // Both events are sent directly and handled before sendEvent() returns, so no real drag with
    // its own event loop is needed. The data stays with the caller, which deletes it after the
    // drop.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

TEST_F(FormTest, StartMenuListsTheActionsByCategory) {
    struct Case {
        bool defaults;
        QString menu;
    } cases[] = {
        {false,
         "puVediNastavitve=Nastavitve[puVediactNastaviGumbe=Nastavi gumbe], puVediactPotrdi=Potrdi, "
         "puVediactIzhod=Esc Izhod, puVediIzpisi=Izpisi in izvozi[puVediactTiskaj=Tiskaj, puVediactIzvozi=Izvoz v Excel]"},
        {true,
         "puVediNastavitve=Nastavitve[puVediactNastaviGumbe=Nastavi gumbe, -puVediNastavitevSeparator1, "
         "puVediNastavitevD=[Privzeto]], puVediactPotrdi=Potrdi, puVediactIzhod=Esc Izhod, "
         "puVediIzpisi=Izpisi in izvozi[puVediactTiskaj=Tiskaj, puVediactIzvozi=Izvoz v Excel]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaults);
        Tform_gumbi form(c.defaults);
        test::show_active(&form);
        // Potrdi and Tiskaj were added with a key sequence and appear without the key in front.
        // Izhod was added without one and keeps its "Esc".
        EXPECT_EQ(describe(form.bar().puVedi), c.menu);
        EXPECT_EQ(form.bar().bcx_MerkoStart->menu(), form.bar().puVedi);
        EXPECT_TRUE(form.VarButtons().Buttons.empty()) << "no button before the user asks";
        // Rebuilding keeps one "[Privzeto]".
        form.bar().build_start_menu();
        EXPECT_EQ(describe(form.bar().puVedi), c.menu);
    }
}

TEST_F(FormTest, FixedStartMenuKeepsItsDesignItems) {
    class Fixed : public Tform_gumbi {
    public:
        void DefaultButtons() override {
            Tform_gumbi::DefaultButtons();
            // Set inside the hook, so it counts only if the menu is built after DefaultButtons()
            // has run. The expected menu then holds the settings submenu alone, without the form's
            // own actions.
            bar().FiksniMerkoMenu = true;
        }
    } form;
    test::show_active(&form);
    EXPECT_EQ(describe(form.bar().puVedi),
              "puVediNastavitve=Nastavitve[puVediNastaviGumbe=Ctrl-G Nastavi gumbe, -N3, "
              "-puVediNastavitevSeparator1, puVediNastavitevD=[Privzeto]]");
}

TEST_F(FormTest, FullSizeFormHidesTraceabilityUnlessSwitchedOn) {
    for (const bool on : {false, true}) {
        class Browse : public Tvf_n_prazna_cel {
        public:
            // The switch is set in the constructor, so it is in place before the form is first
            // shown and its menu is described.
            explicit Browse(bool on) { SledljivostDokumentov = on; }
        } form(on);
        form.resize(800, 500);
        test::show_active(&form);
        const QString menu = describe(form.bar().puVedi);
        // Comparing with the flag checks both directions in one line: the submenu is there when
        // switched on and absent when off.
        EXPECT_EQ(menu.contains("puVediSledljivost=Sledljivost[puVediactSledDokCelica=Sledljivost podatkov celice"), on)
            << menu.toStdString();
        EXPECT_TRUE(form.pnlButtons->isVisible());
        EXPECT_GE(form.pnlButtons->geometry().top(), form.ResizePanel1->geometry().bottom());
    }
}

TEST_F(FormTest, DefaultButtonsComeFromPrivzeto) {
    Tform_gumbi form;
    test::show_active(&form);
    QAction* privzeto = find_item(form.bar().puVedi, "puVediNastavitevD");
    ASSERT_NE(privzeto, nullptr);
    privzeto->trigger();
    // Potrdi was added with an empty caption and shows the text of its action. Izhod was given a
    // caption of its own, which replaces "Esc Izhod".
    EXPECT_EQ(bar_buttons(form.bar()), QStringList({"10:F9 Potrdi", "11:Izhod"}));
    // -1 is the code under which the default set is loaded; other tests pass it to
    // NaloziNastavitevGumbov() directly.
    EXPECT_EQ(form.VarButtons().SifraNastavitve, -1);
    // The 3 is the value DefaultButtons() passed after the action.
    EXPECT_EQ(form.VarButtons().Buttons[1].Button->tag, 3);
    EXPECT_EQ(form.VarButtons().Buttons[0].Button->objectName(), "cxbVarButton10");
    form.VarButtons().Buttons[0].Button->click();
    EXPECT_EQ(form.potrjeno, 1);
    // Side by side in row 0, inside the bar, which grew to hold them.
    const QRect b10 = form.VarButtons().Buttons[0].Button->geometry();
    const QRect b11 = form.VarButtons().Buttons[1].Button->geometry();
    EXPECT_LT(b10.right(), b11.left());
    EXPECT_EQ(b10.top(), b11.top());
    EXPECT_GE(form.pnlButtons->height(), b10.bottom());
    EXPECT_GT(b10.left(), form.bar().bcx_MerkoStart->geometry().right());
    // Loading again gives the same buttons, not twice as many.
    privzeto->trigger();
    EXPECT_EQ(bar_buttons(form.bar()), QStringList({"10:F9 Potrdi", "11:Izhod"}));
}

TEST_F(FormTest, ButtonsARowFollowThePanelWidth) {
    struct Case {
        // btn_num is the expected number of buttons in a row. The flag narrower tells whether they
        // must shrink below 100 pixels: at a width of 300, three buttons of 100 leave no room for
        // the start button beside them.
        int width, btn_num;
        bool narrower;
    } cases[] = {{1300, 10, false}, {700, 6, false}, {300, 3, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        Tform_gumbi form(false, c.width);
        test::show_active(&form);
        EXPECT_EQ(form.bar().BtnNum, c.btn_num);
        EXPECT_EQ(form.VarButtons().oWidth < 100, c.narrower) << form.VarButtons().oWidth;
    }
}

TEST_F(FormTest, ButtonRemovedDuringItsOwnClickIsFreedAfterIt) {
    Tform_gumbi form;
    test::show_active(&form);
    form.NaloziNastavitevGumbov(-1, false);
    // A QPointer turns null when its object is destroyed, so the test can tell a button that is
    // only hidden from one that is gone.
    QPointer<VarButton> first = form.VarButtons().Buttons[0].Button;
    // The slot loads layout 7 while click() is still running inside the button, and that load
    // removes the button. Deleting it on the spot would let click() return into a destroyed
    // object.
    QObject::connect(form.potrdi, &QAction::triggered, &form, [&form] { form.NaloziNastavitevGumbov(7, false); });
    first->click();
    EXPECT_TRUE(form.VarButtons().Buttons.empty());
    ASSERT_FALSE(first.isNull()) << "still alive while its click runs";
    EXPECT_TRUE(first->isHidden());
    // Without its name, a lookup for "cxbVarButton10" cannot return the button that is waiting for
    // deletion.
    EXPECT_TRUE(first->objectName().isEmpty());
    // Deferred deletions normally wait for control to return to an event loop. The test runs
    // outside one, so it delivers them itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(form.VarButtons().SifraNastavitve, 7);
}

TEST_F(FormTest, CtrlGArrangesAndDropsAssignActions) {
    Tform_gumbi form(false);
    test::show_active(&form);
    form.naziv->setFocus();
    VarButtonBar& bar = form.bar();
    QTest::keyClick(form.naziv, Qt::Key_G, Qt::ControlModifier);
    ASSERT_TRUE(bar.NastavljamGumbe);
    EXPECT_EQ(form.VarButtons().Count, bar.BtnNum) << "one full row of empty buttons";
    EXPECT_TRUE(bar.imgMoreButtons->isVisible());
    EXPECT_FALSE(form.naziv->isEnabled());
    auto* skins = form.findChild<TSkinTree*>("SkinTree");
    ASSERT_NE(skins, nullptr);
    EXPECT_TRUE(skins->isVisible());
    EXPECT_TRUE(skins->Prazna);
    // One entry for each installed style and one more for "[Brez]", which comes first.
    EXPECT_EQ(skins->topLevelItemCount(), QStyleFactory::keys().size() + 1);
    EXPECT_EQ(skins->topLevelItem(0)->text(0), "[Brez]");
    EXPECT_TRUE(bar.ActionTree->isVisible());

    // Clicks run nothing during the mode.
    VarButton* b12 = bar.button_at(12);
    // At a width of 700 a row has six buttons, positions 10 to 15, so this is the last one of the
    // row.
    VarButton* b15 = bar.button_at(15);
    ASSERT_TRUE(b12 && b15);

    // An action dropped onto 12, then 12 dragged onto 15.
    auto* data = new TDragActionObject;
    // No caption and no source are set here. The button therefore takes the text of the action,
    // and nothing has to be emptied elsewhere.
    data->Action = form.potrdi;
    data->Tag = 4;
    drop_on(b12, data);
    delete data;
    EXPECT_EQ(b12->action(), form.potrdi);
    EXPECT_EQ(b12->text(), "F9 Potrdi");
    EXPECT_EQ(b12->tag, 4);
    b12->click();
    EXPECT_EQ(form.potrjeno, 0);

    data = new TDragActionObject;
    data->Action = b12->action();
    data->Caption = "Potrdi vnos";
    data->Tag = b12->tag;
    // The source makes the drop a move: the target takes action, caption and tag, and the source
    // button loses its action and has its tag set back to 0.
    data->Source = b12;
    drop_on(b15, data);
    delete data;
    EXPECT_EQ(b15->action(), form.potrdi);
    EXPECT_EQ(b15->text(), "Potrdi vnos");
    EXPECT_EQ(b15->tag, 4);
    EXPECT_FALSE(b12->has_action());
    EXPECT_EQ(b12->tag, 0);

    // A drag without an action is not taken.
    data = new TDragActionObject;
    drop_on(b12, data);
    delete data;
    EXPECT_FALSE(b12->has_action());

    // More rows: two clicks give rows 1 and 2, then the image goes.
    bar.imgMoreButtonsClick();
    bar.imgMoreButtonsClick();
    EXPECT_EQ(form.VarButtons().LineCount, 3);
    EXPECT_EQ(form.VarButtons().Count, 3 * bar.BtnNum);
    EXPECT_FALSE(bar.imgMoreButtons->isVisible());
    // Three rows are the limit, so a further click leaves LineCount at 3.
    bar.imgMoreButtonsClick();
    EXPECT_EQ(form.VarButtons().LineCount, 3);
    EXPECT_GE(form.pnlButtons->height(), bar.button_at(30)->geometry().bottom());

    // Ctrl+G again leaves: the empty buttons go and the layout manager opens.
    const int row_start = bar.VarButtons.Lines.at(0).at(0).Button->geometry().left();
    // Makes the later check meaningful: button 15 must not already stand at the start of the row.
    // The left edge is read now because the empty button that marks it is removed on leaving.
    ASSERT_LT(row_start, b15->geometry().left());
    bool manager_opened = false;
    // Has to be set up before the key is sent, since leaving the mode opens the dialog and
    // keyClick() returns only after it is closed.
    on_next_modal([&](QWidget* modal) {
        manager_opened = qobject_cast<Tvf_nastavitve_gumbov*>(modal) != nullptr;
        static_cast<QDialog*>(modal)->reject();
    });
    // Sent to the form this time, because the mode has disabled naziv.
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(manager_opened);
    EXPECT_FALSE(bar.NastavljamGumbe);
    // Of the 18 positions only the one with an action survives. It keeps its position number 15
    // although it is drawn at the start of the row.
    EXPECT_EQ(bar_buttons(bar), QStringList({"15:Potrdi vnos"}));
    EXPECT_EQ(bar.button_at(15)->geometry().left(), row_start) << "the kept button moves to the start of its row";
    EXPECT_FALSE(skins->isVisible());
    EXPECT_FALSE(bar.ActionTree->isVisible());
    EXPECT_TRUE(form.naziv->isEnabled());
    EXPECT_EQ(bar.bcx_MerkoStart->menu(), bar.puVedi);
    bar.button_at(15)->click();
    EXPECT_EQ(form.potrjeno, 1);
}

TEST_F(FormTest, ArrangementLeavesOnEscAndF9AndEmptiesButtons) {
    // F9 is also the shortcut of potrdi, so the mode has to take the key before the action sees
    // it.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_F9}) {
        Tform_gumbi form;
        test::show_active(&form);
        form.NaloziNastavitevGumbov(-1, false);
        form.bar().actNastaviGumbeExecute();
        ASSERT_TRUE(form.bar().NastavljamGumbe);
        // Empties Potrdi at position 10 but leaves the button in place; it is dropped with the
        // other empty ones when the mode ends, and 11 remains.
        form.bar().VarButtonSprazniClick(form.bar().button_at(10));
        on_next_modal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
        QTest::keyClick(form.naziv, key);
        EXPECT_FALSE(form.bar().NastavljamGumbe);
        EXPECT_EQ(form.potrjeno, 0) << "F9 ends the mode, it does not confirm";
        EXPECT_EQ(bar_buttons(form.bar()), QStringList({"11:Izhod"}));
    }
}

TEST_F(FormTest, FormWithoutBarHasNoArrangement) {
    // Unlike Tform_gumbi, this class does not show pnlButtons, and without that panel the call to
    // start the mode has no effect.
    class NoBar : public Tvf_n_prazna {
    } form;
    form.resize(400, 200);
    test::show_active(&form);
    EXPECT_FALSE(form.bar().NastavljiviGumbi());
    EXPECT_FALSE(form.pnlButtons->isVisible());
    form.bar().actNastaviGumbeExecute();
    EXPECT_FALSE(form.bar().NastavljamGumbe);
}

}  // namespace
}  // namespace zeter

namespace zeter {
namespace {

TEST_F(FormTest, ActionHeldOverTheMoreRowsImageAddsARow) {
    Tform_gumbi form(false);
    test::show_active(&form);
    // Entering the mode disables the form's controls and leaving it enables them again. This one
    // must be left out of the second step, which the last check confirms.
    form.naziv->setEnabled(false);  // disabled by the form itself
    VarButtonBar& bar = form.bar();
    bar.actNastaviGumbeExecute();
    ASSERT_EQ(bar.VarButtons.LineCount, 1);
    QLabel* image = bar.imgMoreButtons;
    ASSERT_TRUE(image->isVisible());

    // A drop on the image only stops the timer.
    auto* data = new TDragActionObject;
    data->Action = form.izhod;
    // The enter starts the timer and the drop that follows at once clears it, so no row is added.
    drop_on(image, data);
    EXPECT_EQ(bar.tmrMoreButtons, nullptr);
    EXPECT_EQ(bar.VarButtons.LineCount, 1);

    // Held there for a second: a new row.
    QCursor::setPos(image->mapToGlobal(image->rect().center()));
    // Only the enter is sent, with the cursor already over the image. No drop or leave follows, so
    // the timer can run out.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(image, &enter);
    ASSERT_NE(bar.tmrMoreButtons, nullptr);
    // The 30 seconds are an upper bound; the wait ends as soon as the row is there.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar.VarButtons.LineCount == 2; }, 30000));
    EXPECT_EQ(bar.VarButtons.LineCount, 2);
    // The timer is gone after one row, so holding on does not keep adding rows.
    EXPECT_EQ(bar.tmrMoreButtons, nullptr);
    delete data;

    // An empty button cannot be dragged: nothing starts (a drag would be made as the
    // button's child).
    struct ChildWatch : QObject {
        int added = 0;
        // Returning false lets the button still receive the event; the filter only counts.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::ChildAdded) ++added;
            return false;
        }
    } watch;
    VarButton* empty = bar.button_at(10);
    ASSERT_TRUE(empty && !empty->has_action());
    ASSERT_TRUE(bar.NastavljamGumbe);
    // Installed just around the call, so children added to the button at other times are not
    // counted.
    empty->installEventFilter(&watch);
    bar.VarButtonStartDrag(empty);
    empty->removeEventFilter(&watch);
    EXPECT_EQ(watch.added, 0);
    EXPECT_FALSE(empty->has_action());

    on_next_modal([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    bar.bcx_MerkoStartClick();
    EXPECT_TRUE(bar.VarButtons.Buttons.empty());
    EXPECT_FALSE(form.naziv->isEnabled()) << "a control the form had disabled stays disabled";
}

}  // namespace
}  // namespace zeter

namespace zeter {
namespace {

TEST_F(FormTest, ChoosingALayoutGoesThroughTheFormsOwnLoader) {
    class Loader : public Tform_gumbi {
    public:
        void NaloziNastavitevGumbov(int ASifra, bool ShranimIzbiro) override {
            calls << QString("%1:%2").arg(ASifra).arg(ShranimIzbiro);
            // Passes false on whatever it was given, after the received value has been recorded.
            // The check below thus sees what the caller asked for.
            Tform_gumbi::NaloziNastavitevGumbov(ASifra, false);
        }
        QStringList calls;
    } form;
    test::show_active(&form);
    find_item(form.bar().puVedi, "puVediNastavitevD")->trigger();
    EXPECT_EQ(form.calls, QStringList({"-1:1"}));
    // A button bound to actIzberiNastavitev hands its tag.
    VarButton* b = form.bar().button_at(10);
    b->set_action(form.bar().actIzberiNastavitev);
    // The tag is handed on as the layout code, giving "8:1". That load also empties the bar during
    // the button's own click, so b must not be used after it.
    b->tag = 8;
    b->click();
    EXPECT_EQ(form.calls, QStringList({"-1:1", "8:1"}));
    EXPECT_TRUE(form.VarButtons().Buttons.empty());
}

}  // namespace
}  // namespace zeter
