// The code-list edit with its registered extension on the fixture's live tables: the
// normalisation of a typed code, the quick choice, keeping the focus on a missing code,
// the browse form by F1, writing the bound field, and bad input.
#include "sifrant_fixture.h"

#include "codelists/register_codelists.h"
#include "codelists/sifrant_edit_extensions.h"
#include "core/db/connection.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/sql/open_helpers.h"
#include "forms/base/vf_prazna.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/lookup/vsif_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/testing/ekran_script.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace zeter::test {
namespace {

// A form with a code edit and a plain field after it.
class EditForm : public Tvf_prazna {
public:
    EditForm() {
        setObjectName("edit_form");
        sif = new TVSifEdit(this);
        sif->setObjectName("sif");
        naslov = new QLineEdit(this);
        naslov->setObjectName("naslov");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(sif);
        layout->addWidget(naslov);
    }
    TVSifEdit* sif;
    QLineEdit* naslov;
};

class SifEditExtensions : public SifrantFixture {
protected:
    SifEditExtensions() {
        db_.exec("INSERT INTO TEST_CHR VALUES ('000AB', 'Ab')");
        db_.exec("INSERT INTO TEST_CHR VALUES ('ABCDEFGH', 'Dolga')");
    }
    void show(const QString& list) {
        form_ = std::make_unique<EditForm>();
        form_->sif->setIme_sifranta(list);
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }
    TSifrantEditExtensions& ext() { return *static_cast<TSifrantEditExtensions*>(form_->sif->extensions()); }
    // Types the text into the edit and leaves it: by Enter, or with the mouse.
    void type_and_leave(const QString& text, bool by_enter) {
        if (!form_->isActiveWindow()) {
            form_->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        }
        form_->sif->setFocus();
        QApplication::processEvents();
        form_->sif->selectAll();
        QTest::keyClicks(form_->sif, text);
        if (by_enter)
            press(form_.get(), Qt::Key_Return);
        else
            form_->naslov->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    std::unique_ptr<EditForm> form_;
    ModalDriver driver_;
};

TEST_F(SifEditExtensions, RegisteredForEveryEdit) {
    show("TEST_SIF");
    ASSERT_NE(dynamic_cast<TSifrantEditExtensions*>(form_->sif->extensions()), nullptr);
    EXPECT_EQ(ext().sifrant_index(), -1);
    EXPECT_FALSE(ext().GetBlokada());
    EXPECT_EQ(form_->sif->SifrantForma(), nullptr);
    EXPECT_EQ(form_->sif->nSifrantForma(), nullptr);
}

TEST_F(SifEditExtensions, ExitNormalisesTheTypedCode) {
    struct Case {
        const char* list;
        const char* typed;
        const char* shown;
        const char* value;
    };
    const std::vector<Case> cases = {
        {"TEST_SIF", "SI00000005", "(5) Pet", "5"},
        {"TEST_SIF", " 2 ", "(2) Dva", "2"},
        {"TEST_SIF", "(5) Pet", "(5) Pet", "5"},
        {"TEST_SIF", "(1", "(1) Ena", "1"},
        {"TEST_SIF", "", "", "0"},  // no code: nothing shown
        {"TEST_SIF", "7", "(7) ???", "7"},
        {"TEST_CHR", "ab", "(000AB) Ab", "000AB"},
        {"TEST_CHR", "x1", "(000X1) ???", "000X1"},
        {"TEST_CHR", "abcdefghij", "(ABCDEFGH) Dolga", "ABCDEFGH"},
        {"TEST_CHR", "(000AB) kar koli", "(000AB) Ab", "000AB"},
        {"TEST_CHR", "", "", ""},
        {"TEST_CHR", "*", "(*) ???", "*"},
    };
    for (const Case& c : cases) {
        show(c.list);
        form_->sif->Izklopi_izbira_vnosa = true;
        form_->sif->setText(QString::fromUtf8(c.typed));
        ext().DoExit();
        EXPECT_EQ(form_->sif->text(), QString::fromUtf8(c.shown)) << c.list << " " << c.typed;
        EXPECT_EQ(form_->sif->vrednost.toString(), c.value) << c.typed;
        EXPECT_EQ(form_->sif->Vnos, QString::fromUtf8(c.typed)) << c.typed;
    }
    EXPECT_TRUE(ui_->messages().empty());
}

// A typed code the list lacks is offered to the edit's OnFind with the typed text: a
// handler that finds it hands back the code to use; one that does not leaves the code as
// typed. A code the list holds never reaches it.
TEST_F(SifEditExtensions, ACodeTheListLacksIsOfferedToOnFind) {
    struct Case {
        const char* typed;
        bool found;
        const char* shown;
        QStringList asked;
    };
    const std::vector<Case> cases = {
        {"7", true, "(5) Pet", {"7"}},
        {"SI0009", false, "(9) ???", {"SI0009"}},
        {"2", true, "(2) Dva", {}},
        {"", false, "", {"0"}},  // nothing typed stands for code 0, shown as nothing
    };
    for (const Case& c : cases) {
        show("TEST_SIF");
        form_->sif->Izklopi_izbira_vnosa = true;
        QStringList asked;
        QObject* sender_seen = nullptr;
        form_->sif->OnFind = [&](QObject* sender, QString& result, bool& found) {
            sender_seen = sender;
            asked << result;
            if (c.found) {
                result = "5";
                found = true;
            }
        };
        form_->sif->setText(QString::fromUtf8(c.typed));
        ext().DoExit();
        EXPECT_EQ(asked, c.asked) << c.typed;
        EXPECT_EQ(form_->sif->text(), QString::fromUtf8(c.shown)) << c.typed;
        if (!c.asked.isEmpty()) {
            EXPECT_EQ(sender_seen, form_->sif) << c.typed;
        }
    }
}

TEST_F(SifEditExtensions, DisplayTexts) {
    show("TEST_SIF");
    TVSifEdit* sif = form_->sif;
    sif->vrednost = 5;
    ext().PrikaziOpis(false);
    EXPECT_EQ(sif->text(), "(5) Pet");
    EXPECT_TRUE(sif->sifra_obstaja);
    ext().PrikaziOpis(true);
    EXPECT_EQ(sif->text(), "5");
    sif->vrednost = 0;  // no code chosen
    ext().PrikaziOpis(false);
    EXPECT_EQ(sif->text(), "");
    ext().PrikaziOpis(true);
    EXPECT_EQ(sif->text(), "0");
    sif->vrednost = 9;
    ext().PrikaziOpis(false);
    EXPECT_EQ(sif->text(), "(9) ???");
    EXPECT_FALSE(sif->sifra_obstaja);
    // Without a value and a data source nothing is shown.
    sif->setText("x");
    sif->vrednost = QVariant();
    ext().PrikaziOpis(false);
    EXPECT_EQ(sif->text(), "x");

    show("TEST_CHR");
    form_->sif->vrednost = "//";
    ext().PrikaziOpis(false);
    EXPECT_EQ(form_->sif->text(), "//");
    form_->sif->vrednost = QString("");
    ext().PrikaziOpis(false);
    EXPECT_EQ(form_->sif->text(), "");
    ext().PrikaziOpis(true);
    EXPECT_EQ(form_->sif->text(), "");
}

// The code fields of a parameter dialog as an operation opens them: a field with no code
// chosen shows nothing, before and after the focus passed through it; a code that is set
// shows its name, or "???" when the list lacks it.
TEST_F(SifEditExtensions, ADialogsCodeFieldsShowNothingUntilACodeIsChosen) {
    int none = 0, known = 0, unknown = 0;
    QString none_c;
    paramdialog::TForm_ekran d(nullptr, "Izbira");
    d.add_sifrant_i("Brez", "TEST_SIF", none, 0, true);
    d.add_sifrant_c("Brez znakov", "TEST_CHR", none_c, "");
    d.add_sifrant_i("Znana", "TEST_SIF", known, 5);
    d.add_sifrant_i("Neznana", "TEST_SIF", unknown, 7);
    EkranScript script;
    script.then([](EkranDriver& e) {
        const auto texts = [&] {
            return QStringList{e.text("VNOS_1"), e.text("VNOS_2"), e.text("VNOS_3"), e.text("VNOS_4")};
        };
        EXPECT_EQ(texts().mid(1), QStringList({"", "(5) Pet", "(7) ???"}));
        e.focus("VNOS_2");
        e.focus("VNOS_4");
        EXPECT_EQ(e.text("VNOS_4"), "7");  // the bare code while edited
        e.focus("VNOS_3");
        EXPECT_EQ(texts(), QStringList({"", "", "5", "(7) ???"}));
        e.focus("VNOS_1");
        EXPECT_EQ(texts().mid(1), QStringList({"", "(5) Pet", "(7) ???"}));
        e.esc();
    });
    d.ShowModal();
    EXPECT_EQ(script.played(), 1);
    EXPECT_TRUE(ui_->messages().empty());
}

TEST_F(SifEditExtensions, QuickChoiceTakesOneMatchOpensTheFormOnTwoKeepsTheTextOnNone) {
    show("PARTNER");
    // One match by name: exchanged without a dialog.
    type_and_leave("kov", false);
    EXPECT_EQ(form_->sif->text(), "(20) Kovina Beograd");
    EXPECT_TRUE(form_->sif->ok_iz_sifedit);
    EXPECT_EQ(driver_.played(), 0);
    // The tax number is the second search field.
    type_and_leave("ie4", false);
    EXPECT_EQ(form_->sif->text(), "(40) O'Brien Ltd");

    // Two matches: the browse form searching by name, in choosing mode; the second is taken.
    QString label;
    bool delete_banned = true;
    driver_.then([&](QWidget* w) {
        auto* f = qobject_cast<Tvf_n_sifrant*>(w);
        label = f->Label1->text();
        delete_banned = f->prepoved_brisanja;
        EXPECT_EQ(f->model()->rowCount(), 2);
        for (int row = 0; row < f->model()->rowCount(); ++row)
            if (f->ds_dat()->move_to(row) && f->current_code() == "30") break;
        f->rezultat = f->current_code();
        f->close();
    });
    type_and_leave("//beograd", false);
    EXPECT_EQ(driver_.played(), 1);
    EXPECT_EQ(label, "Iskanje po nazivu");
    EXPECT_FALSE(delete_banned);
    EXPECT_EQ(form_->sif->text(), "(30) Beograd trade");
    EXPECT_EQ(find_code_list("PARTNER")->zadnja_sifra_i, 30);

    // No match, confirmed by Enter: the text stays for correction and the focus stays.
    type_and_leave("zzz", true);
    EXPECT_TRUE(form_->sif->hasFocus());
    EXPECT_EQ(form_->sif->text(), "zzz");
    EXPECT_EQ(form_->sif->selectedText(), "zzz");
    EXPECT_FALSE(form_->sif->ok_iz_sifedit);
    EXPECT_EQ(driver_.unexpected(), 0);
}

TEST_F(SifEditExtensions, MissingCodeKeepsTheFocusOnlyWhenConfirmedByKey) {
    show("TEST_SIF");
    type_and_leave("99", true);
    EXPECT_TRUE(form_->sif->hasFocus());
    EXPECT_EQ(form_->sif->selectedText(), "99");
    EXPECT_FALSE(ext().GetBlokada());
    // The mouse lets go; the field shows the code and "???".
    form_->naslov->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(form_->naslov->hasFocus());
    EXPECT_EQ(form_->sif->text(), "(99) ???");

    form_->sif->Pojdi_naprej_ni_sifre = true;
    type_and_leave("98", true);
    EXPECT_FALSE(form_->sif->hasFocus());
    EXPECT_EQ(form_->sif->text(), "(98) ???");

    // An existing code goes on by Enter.
    form_->sif->Pojdi_naprej_ni_sifre = false;
    type_and_leave("5", true);
    EXPECT_TRUE(form_->naslov->hasFocus());
    EXPECT_EQ(form_->sif->text(), "(5) Pet");
    EXPECT_EQ(driver_.unexpected(), 0);
}

TEST_F(SifEditExtensions, F1OpensTheBrowseFormOnTheCodeWithTheEditsBans) {
    show("TEST_SIF");
    TVSifEdit* sif = form_->sif;
    sif->WebDovoliBrisanje = false;
    sif->vrednost = 5;
    ext().PrikaziOpis(false);
    QSignalSpy exits(sif, &TVSifEdit::exited);
    QString at_open;
    int exits_while_open = -1;
    bool no_delete = false, no_add = true, no_edit = true;
    driver_.then([&](QWidget* w) {
        auto* f = qobject_cast<Tvf_n_sifrant*>(w);
        at_open = f->current_code();
        exits_while_open = exits.count();
        no_delete = f->prepoved_brisanja;
        no_add = f->prepoved_dodajanja;
        no_edit = f->prepoved_popravljanja;
        ASSERT_TRUE(f->locate_code("2"));
        f->actUporabiExecute();
    });
    sif->setFocus();
    QApplication::processEvents();
    press(form_.get(), Qt::Key_F1);
    QApplication::processEvents();
    EXPECT_EQ(driver_.played(), 1);
    EXPECT_EQ(at_open, "5");
    EXPECT_TRUE(no_delete);
    EXPECT_FALSE(no_add);
    EXPECT_FALSE(no_edit);
    EXPECT_TRUE(sif->ok_iz_sifedit);
    EXPECT_EQ(sif->vrednost.toString(), "2");
    // The trip to the browse form raised no OnExit; F1 with a choice acts as Enter, and
    // the focus goes on with one.
    EXPECT_EQ(exits_while_open, 0);
    EXPECT_EQ(exits.count(), 1);
    EXPECT_TRUE(form_->naslov->hasFocus());
    EXPECT_EQ(sif->text(), "(2) Dva");

    // Cancelled: the field keeps its code, F1 is swallowed and the focus stays.
    driver_.then([](QWidget* w) { w->close(); });
    sif->setFocus();
    QApplication::processEvents();
    press(form_.get(), Qt::Key_F1);
    QApplication::processEvents();
    EXPECT_EQ(driver_.played(), 2);
    EXPECT_FALSE(sif->ok_iz_sifedit);
    EXPECT_TRUE(sif->hasFocus());
    EXPECT_EQ(sif->text(), "2");
    EXPECT_EQ(driver_.unexpected(), 0);
}

TEST_F(SifEditExtensions, TheBoundFieldHoldsTheCodeAfterPost) {
    std::unique_ptr<db::Query> dok;
    OdpriQOptions o;
    o.live = true;
    o.update_table = "TEST_DOK";
    o.key_fields = "ID";
    ASSERT_TRUE(odpri_q("SELECT * FROM TEST_DOK", dok, o));
    show("TEST_SIF");
    form_->sif->setDataSource(dok.get());
    form_->sif->setIme_polje("TEST_SIF");
    QApplication::processEvents();
    EXPECT_EQ(form_->sif->text(), "2");  // the row's code, bare while the edit has the focus
    type_and_leave("pet", false);              // a name: the quick choice finds code 5
    EXPECT_EQ(form_->sif->text(), "(5) Pet");
    ASSERT_EQ(dok->state(), db::EditState::Edit);
    ASSERT_TRUE(dok->post());
    auto second = db_.open_second("SECOND");
    std::unique_ptr<db::Query> check;
    ASSERT_TRUE(odpri_q("SELECT TEST_SIF FROM TEST_DOK WHERE ID = 1", check, "SECOND"));
    EXPECT_EQ(check->field(0).as_integer(), 5);
    check.reset();
    form_.reset();
}

TEST_F(SifEditExtensions, BadInputIsReportedAndNothingIsLost) {
    // An unregistered list: one message naming the list and the edit; the edit goes on.
    show("NI_TAKEGA");
    form_->sif->vrednost = 3;
    ext().PrikaziOpis(false);
    EXPECT_EQ(form_->sif->text(), "(3) ???");
    ext().PrikaziOpis(true);
    type_and_leave("12", false);
    EXPECT_EQ(ui_->take_message_texts(), QStringList{"Nepoznano ime sifranta NI_TAKEGA (polje sif)"});
    EXPECT_EQ(form_->sif->text(), "12");

    // SQL in a typed text is a value; "%" searches like any text.
    show("PARTNER");
    type_and_leave("'; DROP TABLE PARTNER; --", false);
    EXPECT_TRUE(ui_->messages().empty());
    EXPECT_EQ(form_->sif->text(), "");  // no number: code 0, no code chosen
    driver_.then([](QWidget* w) { w->close(); });
    type_and_leave("%", false);
    EXPECT_EQ(driver_.played(), 1);  // every partner matches: the browse form
    EXPECT_EQ(count("SELECT COUNT(*) FROM PARTNER"), 4);

    // A code longer than the list allows that names no record: the message, the text kept.
    show("TEST_CHR");
    type_and_leave("abcdefgxyz", true);
    EXPECT_EQ(ui_->take_message_texts(),
              QStringList{QString::fromUtf8("Šifra je predolga (največ 8 znakov): abcdefgxyz")});
    type_and_leave("qwertyuiop", false);
    EXPECT_EQ(ui_->take_message_texts(),
              QStringList{QString::fromUtf8("Šifra je predolga (največ 8 znakov): qwertyuiop")});
    EXPECT_EQ(form_->sif->text(), "qwertyuiop");
    EXPECT_TRUE(form_->sif->hasFocus());
    EXPECT_EQ(driver_.unexpected(), 0);
}

}  // namespace
}  // namespace zeter::test

namespace zeter::test {
namespace {

TEST(StevilkaExtensions, ErrorsOfTheNumberEditGoToTheErrorBox) {
    RecordingUiGuard ui;
    register_codelists();
    TStevilka edit;
    ASSERT_TRUE(TStevilka::extensions_registered());
    TStevilkaExtensions ext(&edit);
    ext.OnError("Napačna številka", "");
    ext.OnError("Leto manjka", "Številka");
    ASSERT_EQ(ui->messages().size(), 2u);
    EXPECT_EQ(ui->messages()[0].kind, MessageKind::Error);
    EXPECT_EQ(ui->messages()[0].caption, "Napaka");
    EXPECT_EQ(ui->messages()[0].text.trimmed(), QString::fromUtf8("Napačna številka"));
    EXPECT_EQ(ui->messages()[1].caption, QString::fromUtf8("Številka"));
}

}  // namespace
}  // namespace zeter::test
