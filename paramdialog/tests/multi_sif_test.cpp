// The multi-code picker offscreen: its three modes and how the buttons and Ctrl+1/2/3
// switch them, the proposed range end, the result record and the multi-select list.
#include "core/lookups/code_list_registry.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/multisif/multi_select_hook.h"
#include "paramdialog/multisif/vmulti_sif.h"
#include "testsupport/recording_ui.h"

#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zeter {
namespace {

// The lookup as the code-list library does it, over a fixed list of names: the typed
// code becomes the value and "(code) name" is shown.
class NamesExtension : public TSifrantEditExtensionsBase {
public:
    NamesExtension(TVSifEdit& edit, const QMap<QString, QString>& names)
        : TSifrantEditExtensionsBase(edit), names_(names) {}
    // No forms are offered and the setters drop what they get, so the picker's edits work here
    // without any lookup window.
    FormClass GetSifrantForma() override { return nullptr; }
    FormClass GetSifrantVnosForma() override { return nullptr; }
    FormClass GetnSifrantForma() override { return nullptr; }
    FormClass GetnSifrantVnosForma() override { return nullptr; }
    void SetSifrantForma(FormClass) override {}
    void SetSifrantVnosForma(FormClass) override {}
    void SetnSifrantForma(FormClass) override {}
    void SetnSifrantVnosForma(FormClass) override {}
    // Takes a typed code as well as the shown form: in "(5) Pet" the bracket closes at index 2, so
    // one character, 5, is cut out. Leaving an edit twice therefore keeps its value. The value
    // must be stored before PrikaziOpis, which builds the text from it.
    void DoExit() override {
        QString text = FInstance.text().trimmed();
        if (text.startsWith(u'(') && text.contains(u')'))
            text = text.mid(1, text.indexOf(u')') - 1);
        FInstance.vrednost = text;
        PrikaziOpis(false);
    }
    void Isci() override {}
    void OdpriFormo(const QString&) override {}
    bool IzbiraVnosa(QString&) override { return false; }
    bool IzbiraVnosa2(QString&, QString&, bool) override { return false; }
    void PrikaziOpis(bool code_only) override {
        const QString code = FInstance.vrednost.toString();
        FInstance.setText(code_only ? code : "(" + code + ") " + names_.value(code, "???"));
    }
    void SifClick(QObject*) override {}

private:
    // A reference to the fixture's map, so an extension must not outlive the fixture.
    const QMap<QString, QString>& names_;
};

class MultiSif : public ::testing::Test {
protected:
    // Registers the code lists and the extension factory before any picker is made. PARTNER has
    // integer codes and KRAJ character codes, marked by a lower-case c that the result is expected
    // to give back as C.
    MultiSif() {
        names_ = {{"5", "Pet"}, {"7", "Sedem"}, {"A-1", "Kraj A"}};
        code_list_registry()["PARTNER"] = Trec_sifrant{"SIFRA", {}, u'I', "NAZIV", u'I', 0};
        code_list_registry()["KRAJ"] = Trec_sifrant{"OZNAKA", {}, u'I', "IME", u'c', 0};
        TVSifEdit::RegisterExtensions([this](TVSifEdit& e) { return std::make_unique<NamesExtension>(e, names_); });
    }
    // The registrations are global and the factory captures this fixture, while an opener may
    // capture a test's local variables. They are withdrawn here so that no later test calls into
    // destroyed objects.
    ~MultiSif() override {
        TVSifEdit::RegisterExtensions({});
        set_multi_select_opener({});
        code_list_registry().erase("PARTNER");
        code_list_registry().erase("KRAJ");
    }
    // A shown picker bound to the partners, in one-code mode.
    std::unique_ptr<TvMultiSif> shown_picker(TvMultiSifTip tip = mstEden, const QVariant& s1 = 0,
                                             const QVariant& s2 = 0) {
        auto p = std::make_unique<TvMultiSif>();
        // The name differs in case from the registered PARTNER, so each shown picker also relies
        // on a lookup that ignores case. The filter is the one the multi-select request is
        // expected to carry.
        p->Init("Partner", tip, s1, s2, "AKTIVEN = 1");
        p->resize(300, p->height());
        p->show();
        p->activateWindow();
        // The focus and visibility checks need a window that is really on screen, so the picker is
        // handed out only after that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(p.get()));
        return p;
    }
    // setText alone does not change the value; DoExit does, as when the user leaves the edit.
    static void type_code(TVSifEdit* edit, const QString& code) {
        edit->setText(code);
        edit->DoExit();
    }

    QMap<QString, QString> names_;
    test::RecordingUiGuard ui_;
};

TEST_F(MultiSif, ModeButtonsLeadToTheOtherTwoModes) {
    auto p = shown_picker();
    EXPECT_EQ(p->Tip(), mstEden);
    EXPECT_TRUE(p->Sif1()->isVisible());
    EXPECT_FALSE(p->Sif2()->isVisible());
    EXPECT_FALSE(p->minus_label()->isVisible());
    EXPECT_FALSE(p->Vec()->isVisible());
    // The buttons offer the two modes that are not current, in the order one, range, several.
    EXPECT_EQ(p->mode_button1()->text(), "2");
    EXPECT_EQ(p->mode_button1()->toolTip(), "Izbira od do (Ctrl-2)");
    EXPECT_EQ(p->mode_button2()->text(), "...");
    EXPECT_EQ(p->mode_button2()->toolTip(), "Izbira več (Ctrl-3)");
    EXPECT_TRUE(p->mode_button2()->isVisible());

    // The captions are those expected after the click, in the mode "to".
    struct Case {
        TvMultiSifTip from;
        int button;
        TvMultiSifTip to;
        const char* caption1;
        const char* caption2;
    };
    const Case cases[] = {
        {mstEden, 1, mstOdDo, "1", "..."}, {mstEden, 2, mstVec, "1", "2"},  {mstOdDo, 1, mstEden, "2", "..."},
        {mstOdDo, 2, mstVec, "1", "2"},    {mstVec, 1, mstEden, "2", "..."}, {mstVec, 2, mstOdDo, "1", "..."},
    };
    for (const Case& c : cases) {
        // Each row sets its own starting mode, so it does not depend on where the row before
        // ended.
        p->setTip(c.from);
        (c.button == 1 ? p->mode_button1() : p->mode_button2())->click();
        EXPECT_EQ(p->Tip(), c.to) << c.from << " button " << c.button;
        EXPECT_EQ(p->mode_button1()->text(), c.caption1);
        EXPECT_EQ(p->mode_button2()->text(), c.caption2);
        EXPECT_EQ(p->Sif1()->isVisible(), c.to != mstVec);
        EXPECT_EQ(p->Sif2()->isVisible(), c.to == mstOdDo);
        EXPECT_EQ(p->minus_label()->isVisible(), c.to == mstOdDo);
        EXPECT_EQ(p->Vec()->isVisible(), c.to == mstVec);
        // A switch by the user puts the focus into the new mode's edit.
        EXPECT_TRUE((c.to == mstVec ? static_cast<QWidget*>(p->Vec()) : p->Sif1())->hasFocus()) << c.to;
    }
    p->setTip(mstOdDo);
    EXPECT_EQ(p->mode_button1()->toolTip(), "Izbira enega (Ctrl-1)\r\n\r\nVnos posamičnega podatka.");
    EXPECT_EQ(p->mode_button2()->toolTip(),
              "Izbira več (Ctrl-3)\r\n\r\nVnos selektivnega izbiranja podatkov iz šifranta.");

    // The single edit is as wide as the first edit of a range.
    const int range_width = p->Sif1()->width();
    p->setTip(mstEden);
    (void)QTest::qWaitFor([&] { return std::abs(p->Sif1()->width() - range_width) <= 2; }, 30000);
    // The wait above only gives the layout time to settle and its result is dropped; this check
    // decides, with two pixels of tolerance.
    EXPECT_NEAR(p->Sif1()->width(), range_width, 2);
}

TEST_F(MultiSif, CtrlDigitsSwitchAndSeveralCanBeForbidden) {
    auto p = shown_picker();
    p->Sif1()->setFocus();
    QTest::keyClick(p->Sif1(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(p->Tip(), mstOdDo);
    // The keypad digit must switch too, and from the second edit as well as the first.
    QTest::keyClick(p->Sif2(), Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(p->Tip(), mstVec);
    EXPECT_TRUE(p->Vec()->hasFocus());
    QTest::keyClick(p->Vec(), Qt::Key_3, Qt::ControlModifier);  // not a switch in the list edit
    EXPECT_EQ(p->Tip(), mstVec);
    // The refused key must not leave a "3" in the list text.
    EXPECT_EQ(p->Vec()->text(), "");
    QTest::keyClick(p->Vec(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(p->Tip(), mstEden);
    EXPECT_TRUE(p->Sif1()->hasFocus());
    // Asking for the mode that is already on changes nothing.
    QTest::keyClick(p->Sif1(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(p->Tip(), mstEden);
    EXPECT_NE(p->Sif1()->text(), "1");  // the key is consumed

    p->setTip(mstVec);
    p->setLahkoVec(false);  // several is no longer allowed: range
    EXPECT_EQ(p->Tip(), mstOdDo);
    EXPECT_FALSE(p->mode_button2()->isVisible());
    QTest::keyClick(p->Sif1(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(p->Tip(), mstOdDo);
    // click() also reaches a hidden button as long as it is enabled, so hiding it is not enough:
    // the mode must stay a range.
    p->mode_button2()->click();
    EXPECT_EQ(p->Tip(), mstOdDo);
    p->SetValueVec("1..5");  // refused switch, the text is still written
    EXPECT_EQ(p->Tip(), mstOdDo);
    EXPECT_EQ(p->Vec()->text(), "1..5");
    p->setTip(mstEden);
    // Changing the mode does not bring the button back; only allowing several again does.
    EXPECT_FALSE(p->mode_button2()->isVisible());
    p->setLahkoVec(true);
    EXPECT_TRUE(p->mode_button2()->isVisible());
}

TEST_F(MultiSif, LeavingTheRangeStartProposesItsEnd) {
    struct Case {
        TvMultiSifTip tip;
        const char* start;
        const char* end_before;
        const char* end_after;
    };
    // An end that is empty or 0 counts as not set and takes the start, while 7 is kept. A start of
    // 0 proposes nothing, and neither does one-code mode.
    const Case cases[] = {
        {mstOdDo, "5", "", "5"}, {mstOdDo, "5", "0", "5"}, {mstOdDo, "5", "7", "7"},
        {mstOdDo, "0", "", ""},  {mstEden, "5", "", ""},
    };
    for (const Case& c : cases) {
        // A new picker for each row, so no end proposed earlier remains. It starts as a range
        // because one-code mode would not take over the end; the row's own mode is set afterwards.
        auto p = shown_picker(mstOdDo, 0, c.end_before);
        p->setTip(c.tip);
        type_code(p->Sif1(), c.start);
        EXPECT_EQ(p->Sif2()->vrednost.toString(), c.end_after) << c.start << " " << c.end_before;
        if (QString(c.end_after) == "5") {
            // The proposed end must show its name too, not just hold the value.
            EXPECT_EQ(p->Sif2()->text(), "(5) Pet");
        }
    }
}

TEST_F(MultiSif, ResultOfEachMode) {
    auto p = shown_picker(mstOdDo, 5, 7);
    TvMultiSifResult r = p->Res();
    EXPECT_EQ(r.Tip, mstOdDo);
    EXPECT_EQ(r.Sifra1.toString(), "5");
    EXPECT_EQ(r.Sifra2.toString(), "7");
    EXPECT_EQ(r.ImeSifra, "SIFRA");
    EXPECT_EQ(r.FImeSifrant, "PARTNER");
    EXPECT_EQ(r.FTipSifre, u'I');
    EXPECT_FALSE(r.FSifraJeString);
    EXPECT_EQ(p->Sif2()->text(), "(7) Sedem");

    // The second number of each code is set on the edits directly and comes back as Sifra12 and
    // Sifra22.
    p->Sif1()->vrednost2 = 3;
    p->Sif2()->vrednost2 = 4;
    r = p->Res();
    EXPECT_EQ(r.Sifra12, 3);
    EXPECT_EQ(r.Sifra22, 4);

    p->SetValue2(7);  // one code afterwards; the caller sets the mode
    EXPECT_EQ(p->Tip(), mstEden);
    p->SetValue(5);
    r = p->Res();
    EXPECT_EQ(r.Tip, mstEden);
    EXPECT_EQ(r.Sifra1.toString(), "5");
    // In one-code mode nothing of the second edit is reported: its 7 is absent and its second
    // number, 4 before, reads 0. SetValue leaves the first edit's second number, so Sifra12 is
    // still 3.
    EXPECT_FALSE(r.Sifra2.isValid());
    EXPECT_EQ(r.Sifra12, 3);
    EXPECT_EQ(r.Sifra22, 0);

    // Several: only the list text as typed, whatever operators it holds.
    auto v = std::make_unique<TvMultiSif>();
    // In the several mode the third argument is the list text and not a code, so the first edit
    // keeps the empty code "0". The last argument sets FObveznoNastevaj.
    v->Init("PARTNER", mstVec, "1-5,7+9..12", {}, {}, {}, {}, {}, true);
    r = v->Res();
    EXPECT_EQ(r.Tip, mstVec);
    EXPECT_EQ(r.Vec, "1-5,7+9..12");
    EXPECT_TRUE(r.FObveznoNastevaj);
    EXPECT_FALSE(r.Sifra1.isValid());
    EXPECT_FALSE(r.Sifra2.isValid());
    EXPECT_EQ(v->Sif1()->vrednost.toString(), "0");
    // The same picker is initialised again. A list text given as the last argument wins over the
    // third, so "1" is not used.
    v->Init("PARTNER", mstVec, "1", {}, {}, {}, {}, {}, false, {}, "2,3");
    EXPECT_EQ(v->Res().Vec, "2,3");

    // Character codes: the empty code is empty, and a code with a "-" is one code.
    auto c = std::make_unique<TvMultiSif>();
    // The "B" is dropped because one-code mode takes no end. For character codes the empty code is
    // an empty text, where the integer list uses "0".
    c->Init("kraj", mstEden, "A-1", "B");
    EXPECT_EQ(c->empty_code(), "");
    EXPECT_EQ(c->Sif2()->vrednost.toString(), "");
    r = c->Res();
    EXPECT_EQ(r.Sifra1.toString(), "A-1");
    EXPECT_EQ(r.FTipSifre, u'C');
    EXPECT_TRUE(r.FSifraJeString);
    EXPECT_EQ(r.ImeSifra, "OZNAKA");
    EXPECT_EQ(c->Sif1()->text(), "(A-1) Kraj A");
    EXPECT_FALSE(r.IzbiraVnosaEdenSifra2);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(MultiSif, MultiSelectList) {
    auto unbound = std::make_unique<TvMultiSif>();
    unbound->Init("NI_TAKEGA", mstEden, 0, 0);
    EXPECT_FALSE(unbound->bound());
    // ASSERT, because the next line reads the last message and there must be one.
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Nepoznan sifrant \"NI_TAKEGA\"!");
    unbound->setTip(mstVec);
    unbound->list_button()->click();  // does nothing for an unbound picker
    EXPECT_EQ(ui_->messages().size(), 1u);

    auto p = shown_picker(mstVec, "5");
    p->list_button()->click();  // nothing registered the list
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Funkcija ni na voljo.");

    std::vector<MultiSelectRequest> requests;
    // Captured by reference, so the test can change the reply later without registering the opener
    // again. A text replaces the list; no value stands for a list closed without confirming.
    std::optional<QString> answer = QString("5,7..9");
    set_multi_select_opener([&](const MultiSelectRequest& r) {
        requests.push_back(r);
        return answer;
    });
    p->Vec()->setFocus();
    // F1 in the list edit opens the same list as the button.
    QTest::keyClick(p->Vec(), Qt::Key_F1);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].code_list, "PARTNER");
    EXPECT_EQ(requests[0].codes, "5");
    EXPECT_EQ(requests[0].filter, "AKTIVEN = 1");  // the code edits' filter when none of its own
    // Both fields come from the registered PARTNER entry, the code field first and then the name
    // field.
    EXPECT_EQ(requests[0].fields, QStringList({"SIFRA", "NAZIV"}));
    EXPECT_EQ(requests[0].captions, QStringList({"Šifra", "Naziv"}));
    EXPECT_EQ(p->Vec()->text(), "5,7..9");
    answer.reset();  // closed without confirming
    p->list_button()->click();
    // The second request shows that the list was really opened, so the unchanged text below is due
    // to the empty answer.
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(p->Vec()->text(), "5,7..9");
}

}  // namespace
}  // namespace zeter
