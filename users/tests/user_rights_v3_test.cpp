// The individual rights form of the V3 scheme offscreen: the program page built at run
// time, the button captions, forbidding companies and individual rights through their
// dialogs and the entry form, and the checks and write-back of F9.
#include "core/state/company_state.h"
#include "core/memdata/mem_dataset.h"
#include "grids/register_grids.h"
#include "paramdialog/multisif/vmulti_sif.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/qt_print.h"
#include "users/entry/vp_skupna_gesla_vnos.h"
#include "users/tests/users_fixture.h"
#include "users/v3/rights_store_v3.h"
#include "users/v3/vp_user_pravice_v3.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>

namespace zeter {
namespace {

// Holds the database and one form at a time. Members are destroyed in reverse order, so f_ goes
// before d_ and the form never outlives the database it was opened over.
class UserRightsV3 : public ::testing::Test {
protected:
    void SetUp() override {
        // A static initialiser runs once per process, so the grids are registered a single time
        // although SetUp runs before each test.
        static const bool grids = (register_grids(), true);
        (void)grids;
        // The same company numbers that open() puts in BufFirme. The gap at 6 matters to the range
        // "3..7" chosen below.
        for (int f : {3, 4, 5, 7, 10}) d_.db.exec(QStringLiteral("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (%1, 'P%1')").arg(f));
        current_company().exe_dir = d_.db.folder();
    }
    // Fills the public members before show(), since the constructor has run by then and could not
    // know the programs the page is built from. The list gets an empty entry 0, so programs count
    // from 1 and slot 0 is left for the all-programs box. A further call replaces the form, which
    // ends the life of the reference returned earlier.
    Tvf_user_pravice_v3& open(const RecUporabnik& rec, bool new_user, const QStringList& programs) {
        f_ = std::make_unique<Tvf_user_pravice_v3>();
        f_->EnUser = rec;
        f_->NewUser = new_user;
        f_->BufFirme = {{3, "P3"}, {4, "P4"}, {5, "P5"}, {7, "P7"}, {10, "P10"}};
        f_->UserIndex = {{"ANA", 1}};
        f_->BufProgrami = QStringList{QString()} + programs;
        f_->resize(1000, 700);
        f_->show();
        QCoreApplication::processEvents();
        return *f_;
    }
    // The name matches the entry in UserIndex, so this stands for a user who already exists.
    RecUporabnik ana() {
        RecUporabnik r;
        r.Podatki.Naziv = "ANA";
        return r;
    }
    // Taking the texts also empties the record, so a bare call before an action discards what came
    // earlier.
    QStringList messages() { return d_.ui->take_message_texts(); }

    test::UsersDatabase d_;
    std::unique_ptr<Tvf_user_pravice_v3> f_;
};

// TQ is both chosen and given a right; LIZ has a right but is not among the user's programs. The
// two show that the button's state follows the choice while its caption follows the right.
TEST_F(UserRightsV3, ProgramPageBuiltAtRunTimeAndTheAllProgramsBox) {
    RecUporabnik r = ana();
    dodaj_user_program(r, "TQ");
    dodaj_program_pravice(r, {0, "TQ", "+A\r\n+B", "X", 0, {}, false});
    dodaj_program_pravice(r, {0, "LIZ", "+L", {}, 0, {}, false});
    Tvf_user_pravice_v3& f = open(r, false, default_programs_v3());
    // Slot 0 plus the 18 default programs.
    ASSERT_EQ(f.ProgramBoxes.size(), 19u);
    ASSERT_EQ(f.ProgramButtons.size(), 19u);
    // The all-programs box has no rights of its own to edit, so its slot holds a null pointer;
    // loops over the buttons start at 1.
    EXPECT_EQ(f.ProgramButtons[0], nullptr);
    const int h = f.edNaziv->sizeHint().height();
    for (int p : {0, 1, 18}) {
        const QRect g = f.ProgramBoxes[static_cast<std::size_t>(p)]->geometry();
        // Rows step by h - 1, with 8 pixels more below the all-programs box. With h = 24, row 0 is
        // at 12, row 1 at 12 + 22 + 9 = 43, row 2 at 66 and row 18 at 12 + 396 + 26 = 434.
        EXPECT_EQ(g.top(), 12 + p * (h - 2) + (p > 0 ? p + 8 : 0)) << p;
        EXPECT_EQ(g.left(), 12);
        EXPECT_EQ(g.width(), 272);
    }
    const int tq = static_cast<int>(f.BufProgrami.indexOf("TQ"));
    EXPECT_EQ(f.ProgramButtons[static_cast<std::size_t>(tq)]->geometry().top(),
              f.ProgramBoxes[static_cast<std::size_t>(tq)]->geometry().top() - 2);
    EXPECT_TRUE(f.ProgramBoxes[static_cast<std::size_t>(tq)]->isChecked());
    EXPECT_TRUE(f.ProgramButtons[static_cast<std::size_t>(tq)]->isEnabled());
    // The line break between "+A" and "+B" is dropped in the caption. Only the beginning is
    // compared because the caption is padded or cut to the button's width.
    EXPECT_TRUE(f.ProgramButtons[static_cast<std::size_t>(tq)]->text().startsWith("TQ: Pravice: +A+B; Opombe: X"));
    const int liz = static_cast<int>(f.BufProgrami.indexOf("LIZ"));
    EXPECT_FALSE(f.ProgramButtons[static_cast<std::size_t>(liz)]->isEnabled());
    EXPECT_TRUE(f.ProgramButtons[static_cast<std::size_t>(liz)]->text().startsWith("LIZ: Pravice: +L"));
    f.PageControl1->setCurrentIndex(1);
    QCoreApplication::processEvents();  // laid out as the user sees it, without stale bars
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    // The picture is saved only when the variable names a folder; an ordinary run skips it.
    if (!shots.isEmpty()) {
        EXPECT_TRUE(f.grab().save(shots + "/user_rights_v3_programs.png"));
    }

    // All programs on: every program gets a right, new ones "+0".
    f.ProgramBoxes[0]->click();
    for (std::size_t p = 1; p < 19; ++p) EXPECT_TRUE(f.ProgramButtons[p]->isEnabled()) << p;
    EXPECT_EQ(f.EnUser.ProgPravice.size(), 18u);
    EXPECT_EQ(f.EnUser.program_right("ZIGMAR")->Menuji, "+0");
    // LIZ had a right already, so turning everything on keeps its "+L" and does not reset it to
    // "+0".
    EXPECT_EQ(f.EnUser.program_right("LIZ")->Menuji, "+L");
    // All off, then F9: no programs, every right back to "+0".
    f.ProgramBoxes[0]->click();
    for (std::size_t p = 1; p < 19; ++p) EXPECT_FALSE(f.ProgramButtons[p]->isEnabled()) << p;
    // The answer is queued ahead, as a question would come up inside the call that follows.
    d_.ui->answer_next(true);
    f.actPotrdiExecute();
    EXPECT_EQ(f.Izhod, 0);
    EXPECT_TRUE(f.EnUser.Programi.isEmpty());
    for (const TUporabnikFirmaProg& right : f.EnUser.ProgPravice) EXPECT_EQ(right.Menuji, "+0") << right.ImeProg.toStdString();
    // The reset clears the remarks too: TQ started with "X".
    EXPECT_TRUE(f.EnUser.program_right("TQ")->Opombe.isEmpty());
}

TEST_F(UserRightsV3, ProgramPageShowsNoScrollBarsItDoesNotNeed) {
    // The form at its own size and at a set one: page 2, once chosen and laid out, shows the
    // 18 programs without bars when they fit, and only the vertical one when they do not.
    struct Case {
        int width, height;  // 0: the form's own size
        bool vertical;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1000, 700, false}, Case{760, 300, true}}) {
        SCOPED_TRACE(c.width);
        // Built here and not through open(), which always sets 1000 x 700 and so could not show
        // the form at its own size.
        f_ = std::make_unique<Tvf_user_pravice_v3>();
        f_->EnUser = ana();
        f_->BufProgrami = QStringList{QString()} + default_programs_v3();
        if (c.width) f_->resize(c.width, c.height);
        f_->show();
        QCoreApplication::processEvents();
        f_->PageControl1->setCurrentIndex(1);
        QCoreApplication::processEvents();  // the page's pending layout
        QScrollArea* s = f_->ScrollBox1;
        // Visibility is asked relative to the form, so the answer is about the bar within it and
        // not about the state of the window on the screen.
        EXPECT_FALSE(s->horizontalScrollBar()->isVisibleTo(f_.get()));
        EXPECT_EQ(s->verticalScrollBar()->isVisibleTo(f_.get()), c.vertical);
        // The vertical bar narrows the viewport; the content must still fit its width, or a
        // horizontal bar would be needed as well.
        EXPECT_LE(s->widget()->width(), s->viewport()->width());
    }
}

TEST_F(UserRightsV3, CaptionsArePaddedOrCut) {
    QFont font;
    const QFontMetrics m(font);
    const QString padded = fit_caption("AB: Pravice: +0", m, 300);
    EXPECT_TRUE(padded.startsWith("AB: Pravice: +0 "));
    EXPECT_LE(m.horizontalAdvance(padded), 300);
    // Together with the line above this fixes the padding exactly: it fits in 300 pixels, and one
    // more space would not.
    EXPECT_GT(m.horizontalAdvance(padded + " "), 300);
    // 400 wide letters cannot fit in 300 pixels, which forces the cut; the dots count towards the
    // width.
    const QString cut = fit_caption("AB: Pravice: " + QString(400, 'M'), m, 300);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LE(m.horizontalAdvance(cut), 300);
    // Remarks of blanks alone count as none, so the summary has no "Opombe" part.
    TUporabnikFirmaProg r{0, "TQ", "+1\r\n+2", " ", 0, {}, false};
    EXPECT_EQ(RightsSummary(r), "+1+2");
    // Line breaks are dropped from the remarks as they are from the menus: "A\r\nB" becomes "AB".
    r.Opombe = "A\r\nB";
    EXPECT_EQ(RightsSummary(r), "+1+2; Opombe: AB");
}

TEST_F(UserRightsV3, ForbiddenCompaniesByTheMultiCodeChoice) {
    RecUporabnik r = ana();
    dodaj_prepoved_firma(r, 5);
    Tvf_user_pravice_v3& f = open(r, false, {"TQ"});
    f.PageControl1->setCurrentIndex(2);
    test::EkranScript script;
    // Queues one step that types the codes into the picker and presses F9. The codes are captured
    // by value because the step runs only when the dialog opens, after this call has returned.
    const auto choose = [&](const QString& codes) {
        script.then([codes](test::EkranDriver& e) {
            auto* picker = qobject_cast<TvMultiSif*>(e.field(test::dialog_inputs(&e.dialog())[0]));
            ASSERT_TRUE(picker);
            // The picker is switched to several codes first, as the text goes into the field of
            // that mode.
            picker->setTip(mstVec);
            picker->Vec()->setText(codes);
            e.f9();
        });
    };
    choose("5");   // already forbidden alone: refused
    choose("1");   // not a company
    choose("3..7");
    f.action("actDodajPodjetje")->trigger();
    EXPECT_EQ(script.played(), 3);
    const QString shown = messages().join(" / ");
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Podjetje je že med prepovedanimi podjetji!"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Izberi prepoved za obstoječe Podjetje!"))) << shown.toStdString();
    // "3..7" adds 3, 4 and 7 to the 5 already there: 6 is no company and is left out, and 5 is not
    // entered twice. Among several codes an already forbidden one is no reason to refuse.
    EXPECT_EQ(f.EnUser.PrepovedFirma, std::vector<int>({3, 4, 5, 7}));
    EXPECT_EQ(f.mtPodjetja()->record_count(), 4);

    // Removing one asks and takes it out of the list and the table.
    f.mtPodjetja()->first();
    d_.ui->answer_next(true);
    f.action("actBrisiPodjetje")->trigger();
    EXPECT_EQ(f.EnUser.PrepovedFirma, std::vector<int>({4, 5, 7}));
    EXPECT_EQ(d_.ui->last_message().text.trimmed(), QString::fromUtf8("Ali zares brišem prepoved za podjetje (03) P3?"));
    // F2 on pages 1 and 2 does nothing.
    f.PageControl1->setCurrentIndex(0);
    f.action("actDodajPodjetje")->trigger();
    EXPECT_EQ(script.played(), 3);
}

TEST_F(UserRightsV3, IndividualRightsThroughTheEntryForm) {
    RecUporabnik r = ana();
    // Two rights for the same program in different companies, so only the company tells them
    // apart.
    r.FirmaProg.push_back({5, "TQ", "+OLD", {}, 0, {}, false});
    r.FirmaProg.push_back({7, "TQ", "+SEVEN", {}, 0, {}, false});
    Tvf_user_pravice_v3& f = open(r, false, {"LIZ", "TQ"});
    f.PageControl1->setCurrentIndex(3);
    ASSERT_EQ(f.mtPravice()->record_count(), 2);
    // The cursor is put on the row that will not be edited; a write-back that went by the cursor
    // would then spoil company 7 and be noticed.
    f.mtPravice()->last();  // the cursor on company 7

    test::EkranScript script;
    script.then([](test::EkranDriver& e) { e.f9(); });  // no program
    script.then([](test::EkranDriver& e) {
        const QStringList in = test::dialog_inputs(&e.dialog());
        // Choices follow BufProgrami with its empty entry 0: 1 is LIZ, 2 is TQ.
        e.set_choice(in[0], 2);  // TQ
        e.set_code(in[1], 9);    // not a company
        e.f9();
    });
    script.then([](test::EkranDriver& e) {
        // Only the company is corrected. The program chosen in the step before is still set in the
        // dialog.
        e.set_code(test::dialog_inputs(&e.dialog())[1], 5);
        e.f9();
    });
    bool entry_shown = false;
    // The entry form opens after the dialog has closed; a timer waits for it.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The cast gives null while no window or another dialog is the active modal one, and the
        // timer simply tries again 10 ms later.
        auto* entry = qobject_cast<Tvf_skupna_gesla_vnos*>(QApplication::activeModalWidget());
        if (!entry) return;
        // Stopped before the form is confirmed, so the handler cannot run a second time.
        poll.stop();
        entry_shown = true;
        EXPECT_EQ(entry->Podjetje, 5);
        EXPECT_EQ(entry->ImeProg, "TQ");
        EXPECT_FALSE(entry->OkBaza2);
        // The pair of company 5 and TQ already has a right, so the entry form opens with its menus
        // and not empty.
        EXPECT_EQ(entry->menuji_lines(), QStringList({"+OLD"}));
        entry->set_menuji_lines({" +NEW ", "", "+2"});
        entry->btnPotrdiClick();
    });
    poll.start();
    // The timer must be running by now: this call returns only after both the dialog and the entry
    // form have closed.
    f.action("actDodajPravice")->trigger();
    EXPECT_EQ(script.played(), 3);
    EXPECT_TRUE(entry_shown);
    const QString shown = messages().join(" / ");
    EXPECT_TRUE(shown.contains("Izberi pravice za Program!")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Izberi pravice za obstoječe Podjetje!"))) << shown.toStdString();
    // The existing right was changed in place, so there are still two.
    ASSERT_EQ(f.EnUser.FirmaProg.size(), 2u);
    // Lines are trimmed and empty ones dropped: " +NEW ", "", "+2" are stored as two lines, which
    // the table shows as "+NEW+2".
    EXPECT_EQ(f.EnUser.FirmaProg[0].Menuji, "+NEW\r\n+2");
    EXPECT_TRUE(f.EnUser.FirmaProg[0].SpremembaPravic);
    // The row of company 5 changed; the cursor's row (7) did not.
    f.mtPravice()->first();
    EXPECT_EQ(f.mtPravice()->field(QStringLiteral("MENUJI")).as_string(), "+NEW+2");
    f.mtPravice()->last();
    EXPECT_EQ(f.mtPravice()->field(QStringLiteral("MENUJI")).as_string(), "+SEVEN");
    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(f.grab().save(shots + "/user_rights_v3_individual.png"));
    }

    // Removing the current right asks with its program and company.
    d_.ui->answer_next(true);
    f.action("actBrisiPravice")->trigger();
    // The cursor was left on the last row, so company 7 goes and company 5 stays.
    ASSERT_EQ(f.EnUser.FirmaProg.size(), 1u);
    EXPECT_EQ(f.EnUser.FirmaProg[0].Firma, 5);
}

// Each case opens a fresh form for a new user. "ana" is refused against "ANA" in UserIndex, so
// names are compared without regard to case.
TEST_F(UserRightsV3, ConfirmationChecks) {
    struct Case {
        const char* name;
        const char* password;
        const char* confirmation;
        const char* message;  // null: accepted
    } cases[] = {
        {"", "X1", "X1", "Vnesi naziv novega uporabnika!"},
        {"ana", "X1", "X1", "Uporabnik s tem imenom že obstaja!"},
        {"BOR", "   ", "   ", "Nastavi geslo uporabnika!"},
        {"BOR", "Tajno1", "tajno2", "Vnos gesla in potrditev gesla se razlikujeta!"},
        {"BOR", "Tajno1 ", "Tajno1 ", "Geslo ne sme imeti presledkov na začetku ali na koncu!"},
        {"ABCDEFGHIJKLMNOPQRSTU", "X1", "X1", nullptr},  // the field takes 20 characters only
        {" bor ", "Tajno1", "tajno1", nullptr},
    };
    for (const Case& c : cases) {
        Tvf_user_pravice_v3& f = open(RecUporabnik{}, true, {"TQ"});
        f.edNaziv->setText(QString::fromUtf8(c.name));
        f.edGeslo->setText(QString::fromUtf8(c.password));
        f.edPotrditev->setText(QString::fromUtf8(c.confirmation));
        // Drops what opening the form may have recorded, so the texts read after F9 belong to F9.
        messages();
        d_.ui->answer_next(true);
        f.actPotrdiExecute();
        const QStringList shown = messages();
        if (c.message) {
            // Izhod stays -1 while the form is refused and becomes 0 once it is accepted.
            EXPECT_EQ(f.Izhod, -1) << c.name;
            EXPECT_TRUE(f.isVisible()) << c.name;
            EXPECT_TRUE(shown.join("/").contains(QString::fromUtf8(c.message))) << c.name << shown.join("/").toStdString();
        } else {
            EXPECT_EQ(f.Izhod, 0) << c.name;
            // " bor " is stored as "BOR"; the name of 21 letters loses its last one, "U".
            EXPECT_EQ(f.EnUser.Podatki.Naziv, QString::fromUtf8(c.name).trimmed().toUpper().left(20));
            // Passwords are taken in capitals, which is why "Tajno1" confirmed by "tajno1" passes
            // and is stored as "TAJNO1".
            EXPECT_EQ(f.EnUser.Podatki.SprGeslo, QString::fromUtf8(c.password).toUpper());
            EXPECT_FALSE(f.EnUser.Podatki.HashGeslo.isEmpty());
        }
        d_.ui->take_message_texts();
    }
    // An existing user with empty password fields keeps his password and its mark.
    RecUporabnik r = ana();
    // The mark is set here and its box cleared below. Without a new password the cleared box has
    // no effect and the mark is still set after F9.
    r.Podatki.ObvSprGesla = true;
    Tvf_user_pravice_v3& f = open(r, false, {"TQ"});
    // The name of an existing user cannot be changed.
    EXPECT_FALSE(f.edNaziv->isEnabled());
    f.cbObvezno->setChecked(false);
    d_.ui->answer_next(true);
    f.actPotrdiExecute();
    EXPECT_EQ(f.Izhod, 0);
    EXPECT_TRUE(f.EnUser.Podatki.SprGeslo.isEmpty());
    EXPECT_TRUE(f.EnUser.Podatki.ObvSprGesla);
}

// The mobile number and the e-mail address are checked where they are typed: a value that
// is none is refused at its field with the window kept open, a good or an empty one passes.
TEST_F(UserRightsV3, MobileNumberAndMailAddressAreCheckedAtTheirFields) {
    struct Case {
        const char* gsm;
        const char* email;
        const char* message;  // a part of the refusal; null: accepted
        bool at_gsm;
    } cases[] = {
        {"abcdef", "", "Mobilna številka \"abcdef\" ni pravilna", true},
        {"041 12", "", "Mobilna številka \"041 12\" ni pravilna", true},          // five digits
        {"041+123456", "", "Mobilna številka \"041+123456\" ni pravilna", true},  // "+" inside
        {"1234567890123456", "", "ni pravilna", true},                            // sixteen digits
        {"", "ni-naslov", "Elektronski naslov \"ni-naslov\" ni pravilen", false},
        {"", "ana@podjetje", "Elektronski naslov \"ana@podjetje\" ni pravilen", false},
        {"+386 41 123-456", "ana.novak@podjetje.si", nullptr, false},
        {"(041) 123/456", "", nullptr, false},
        {"", "", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gsm + std::string(" ") + c.email);
        Tvf_user_pravice_v3& f = open(RecUporabnik{}, true, {"TQ"});
        // Name and passwords are good in each case, so a refusal can only come from the number or
        // the address.
        f.edNaziv->setText("BOR");
        f.edGeslo->setText("Tajno1");
        f.edPotrditev->setText("Tajno1");
        f.edGSM->setText(QString::fromUtf8(c.gsm));
        f.edEMail->setText(QString::fromUtf8(c.email));
        messages();
        d_.ui->answer_next(true);
        f.actPotrdiExecute();
        const QStringList shown = messages();
        if (c.message) {
            EXPECT_EQ(f.Izhod, -1);
            EXPECT_TRUE(f.isVisible());
            // Exactly one message: the first refusal ends the checks. The ASSERT also guards the
            // access to shown[0].
            ASSERT_EQ(shown.size(), 1) << shown.join("/").toStdString();
            EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.message))) << shown[0].toStdString();
            // focusWidget() of the form names the child that would have the focus, so this holds
            // offscreen even if the window is not active.
            EXPECT_EQ(f.focusWidget(), c.at_gsm ? f.edGSM : f.edEMail);
        } else {
            EXPECT_EQ(f.Izhod, 0) << shown.join("/").toStdString();
            // An accepted number is kept as typed, with its spaces, brackets and dashes; they are
            // not stripped for storing.
            EXPECT_EQ(f.EnUser.Podatki.GSM, QString::fromUtf8(c.gsm));
            EXPECT_EQ(f.EnUser.Podatki.EMail, QString::fromUtf8(c.email));
        }
        d_.ui->take_message_texts();
    }
}

}  // namespace
}  // namespace zeter
