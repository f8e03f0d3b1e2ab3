// The code-list edit: without an extension, with a registered one over an in-memory
// code list, its keys in a base form, and the search in an in-memory code list.
#include "core/lookups/code_list_registry.h"
#include "core/memdata/mem_dataset.h"
#include "forms/base/vf_prazna.h"
#include "forms/lookup/vsif_edit.h"
#include "form_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace zeter {
namespace {

using test::FormTest;

// An in-memory code list of partners.
struct Partners {
    // The rows overlap on purpose: "12" is a whole code, a part of the codes 120 and 212, and the
    // POSTA number of code 7. One search text therefore gives different results for an exact key,
    // a contained key and an integer field. In the same way "ab" occurs in the names of 120 and
    // 212 and in no code.
    Partners() {
        list.add_field("SIFRA", db::FieldType::VarChar, 10);
        list.add_field("NAZIV", db::FieldType::VarChar, 40);
        list.add_field("POSTA", db::FieldType::Integer);
        list.open();
        list.append_record({"12", "Žaga d.o.o.", 4220});
        list.append_record({"120", "Abeceda s.p.", 1000});
        list.append_record({"212", "Kovinar AB", 1236});
        list.append_record({"7", "Mlin", 12});
    }
    // A successful locate leaves the list's cursor on the found record, so asking for a name also
    // moves the current row. An unknown code gives an empty string, which PrikaziOpis takes as
    // "does not exist".
    QString name_of(const QString& code) {
        return list.locate("SIFRA", {code}) ? list.field("NAZIV").as_string() : QString();
    }
    memdata::MemDataset list{"PARTNER"};
};

// What the code-list subsystem's extension does, over the in-memory list: enough to
// see that the edit calls it and shows what it writes.
struct ExtensionLog {
    QStringList calls;
    // SifClick copies this into ok_iz_sifedit, so false plays a cancelled choice and true an
    // accepted one.
    bool choose = false;  // the code-list form "chooses" a record
    QString chosen;
};

// Stands in for the real extension. It works directly on the edit through FInstance and logs the
// calls that the tests count; PrikaziOpis is not logged, so an empty log does not mean that
// nothing was displayed.
class FakeExtension : public TSifrantEditExtensionsBase {
public:
    // Keeps references to the list and the log, so both must outlive the edit. They are fixture
    // members while the edits are locals of a test body, which go first.
    FakeExtension(TVSifEdit& edit, Partners& p, ExtensionLog& log) : TSifrantEditExtensionsBase(edit), p_(p), log_(log) {}
    FormClass GetSifrantForma() override { return &QWidget::staticMetaObject; }
    FormClass GetSifrantVnosForma() override { return nullptr; }
    FormClass GetnSifrantForma() override { return nullptr; }
    FormClass GetnSifrantVnosForma() override { return nullptr; }
    void SetSifrantForma(FormClass) override {}
    void SetSifrantVnosForma(FormClass) override {}
    void SetnSifrantForma(FormClass) override {}
    void SetnSifrantVnosForma(FormClass) override {}
    // The exit check runs in three stages: find the list's registry entry, check the typed text
    // against it, then store and describe the code. A failure in an early stage returns before
    // vrednost or the text is touched, so the user's typing survives.
    void DoExit() override {
        log_.calls << "DoExit";
        // With the name NI_TAKEGA there is no registry entry and the method ends here, leaving
        // ok_iz_sifedit as it was.
        const Trec_sifrant* list = code_list_of_edit();
        if (!list)
            return;
        const std::optional<QString> code = checked_code(FInstance.text(), *list);
        if (!code) {
            FInstance.ok_iz_sifedit = false;
            return;  // the typed text stays for correction
        }
        FInstance.vrednost = *code;
        // PrikaziOpis has to run before the next line, because it is what sets sifra_obstaja for
        // the code just stored.
        PrikaziOpis(false);
        FInstance.ok_iz_sifedit = FInstance.sifra_obstaja;
    }
    void Isci() override { log_.calls << "Isci"; }
    void OdpriFormo(const QString& filter) override { log_.calls << "OdpriFormo:" + filter; }
    bool IzbiraVnosa(QString&) override { return false; }
    bool IzbiraVnosa2(QString&, QString&, bool) override { return false; }
    void PrikaziOpis(bool code_only) override {
        const QString code = FInstance.vrednost.toString();
        if (code_only) {
            FInstance.setText(code);
            return;
        }
        const QString name = p_.name_of(code);
        FInstance.sifra_obstaja = !name.isEmpty();
        FInstance.setText("(" + code + ") " + (name.isEmpty() ? QString("???") : name));
    }
    // The sender's object name goes into the log, which lets a test tell F1 in a bare edit, F1 in
    // a base form and a button click apart. ok_iz_sifedit is written in both cases, so a result
    // left from an earlier click cannot pass for a new choice.
    void SifClick(QObject* sender) override {
        log_.calls << QString("SifClick:") + (sender ? sender->objectName() : QString());
        FInstance.ok_iz_sifedit = log_.choose;
        if (log_.choose) {
            FInstance.vrednost = log_.chosen;
            PrikaziOpis(false);
        }
    }

private:
    Partners& p_;
    ExtensionLog& log_;
};

class SifEditTest : public FormTest {
protected:
    SifEditTest() {
        // The last value, 3, is the longest code the list accepts. It is stricter than the SIFRA
        // field, which holds 10 characters, so "1234" is refused by the registry entry and not by
        // the dataset.
        code_list_registry()["PARTNER"] = Trec_sifrant{"SIFRA", "", u'I', "NAZIV", u'C', 3};
    }
    // Both the extension factory and the registry outlive a single test. The factory captures this
    // fixture, so it must be dropped before the fixture goes, and WithoutExtensionShowsTheValue
    // relies on finding none registered.
    ~SifEditTest() override {
        TVSifEdit::RegisterExtensions({});
        code_list_registry().erase("PARTNER");
    }
    // Tests call this before they create an edit. The factory builds a separate extension for each
    // edit it is called with, but they share one list and one log.
    void register_fake() {
        TVSifEdit::RegisterExtensions(
            [this](TVSifEdit& e) { return std::make_unique<FakeExtension>(e, partners, log); });
    }
    Partners partners;
    ExtensionLog log;
};

// A small entry form: the code edit and a plain field after it.
class Tform_vnos : public Tvf_prazna {
public:
    // The edit is created without a parent and gets the form as its parent when the layout takes
    // it, so the form deletes it. Placing naslov after it gives the edit a next field, which the
    // F1 test needs.
    Tform_vnos() {
        setObjectName("form_vnos");
        sif = new TVSifEdit;
        sif->setObjectName("sif_partner");
        sif->setIme_sifranta("PARTNER");
        naslov = new QLineEdit;
        naslov->setObjectName("naslov");
        auto* l = new QVBoxLayout(this);
        l->addWidget(sif);
        l->addWidget(naslov);
    }
    TVSifEdit* sif;
    QLineEdit* naslov;
};

TEST_F(SifEditTest, WithoutExtensionShowsTheValue) {
    EXPECT_FALSE(TVSifEdit::extensions_registered());
    Tform_vnos form;
    test::show_active(&form);
    // Focus starts on the other field so that the later setFocus on the code edit is a real entry,
    // which switches the text to the bare code.
    form.naslov->setFocus();
    form.sif->vrednost = 5;
    form.sif->setFocus();
    EXPECT_EQ(form.sif->text(), "5");
    EXPECT_EQ(form.sif->stara_sifra, "5");
    QTest::keyClick(form.sif, Qt::Key_F1);  // nothing to open
    form.sif->button()->click();
    EXPECT_EQ(QApplication::focusWidget(), form.sif);
    form.naslov->setFocus();
    EXPECT_EQ(form.sif->text(), "(5) ???");
    // No code chosen: nothing, whether the value is empty or the integer 0.
    for (const QVariant& none : {QVariant(), QVariant(QString()), QVariant(0)}) {
        form.sif->vrednost = none;
        form.sif->setFocus();
        form.naslov->setFocus();
        EXPECT_EQ(form.sif->text(), "") << none.typeName();
    }
    EXPECT_FALSE(form.sif->Izbira_vnosa(form.sif->Vnos));
    EXPECT_EQ(form.sif->SifrantForma(), nullptr);
}

TEST_F(SifEditTest, RegisteredExtensionShowsNamesAndUnknownCodes) {
    register_fake();
    TVSifEdit edit;
    edit.setIme_sifranta("PARTNER");
    ASSERT_NE(edit.extensions(), nullptr);
    EXPECT_FALSE(edit.extensions()->GetBlokada());
    EXPECT_EQ(edit.SifrantForma(), &QWidget::staticMetaObject);
    struct Case {
        const char* code;
        const char* shown;
        bool exists;
    } cases[] = {{"12", "(12) Žaga d.o.o.", true}, {"212", "(212) Kovinar AB", true}, {"99", "(99) ???", false}};
    for (const Case& c : cases) {
        edit.vrednost = c.code;
        edit.prikazi_opis();
        EXPECT_EQ(edit.text(), QString(c.shown));
        EXPECT_EQ(edit.sifra_obstaja, c.exists) << c.code;
    }
    // A code typed and left: looked up on exit.
    Tform_vnos form;
    test::show_active(&form);
    form.sif->setFocus();
    // Leaving runs DoExit: the text "7" passes the length check, becomes vrednost, and name_of
    // finds "Mlin", so sifra_obstaja and then ok_iz_sifedit turn true.
    QTest::keyClicks(form.sif, "7");
    form.naslov->setFocus();
    EXPECT_EQ(form.sif->text(), "(7) Mlin");
    EXPECT_TRUE(form.sif->ok_iz_sifedit);
    EXPECT_EQ(form.sif->DataMatrixStr, "7");
    form.sif->setFocus();
    EXPECT_EQ(form.sif->text(), "7");  // the bare code while editing
    // The whole code is selected on entry, so the next key typed replaces it.
    EXPECT_EQ(form.sif->selectedText(), "7");
}

TEST_F(SifEditTest, StarClearsUnlessSwitchedOff) {
    TVSifEdit edit;
    edit.setText("123");
    QTest::keyClick(&edit, '*');
    EXPECT_EQ(edit.text(), "");
    edit.setText("12");
    QTest::keyClick(&edit, Qt::Key_Asterisk, Qt::KeypadModifier);
    EXPECT_EQ(edit.text(), "");
    edit.Izklopi_brisanje_zvezdica = true;
    edit.setText("12");
    // With the switch on, the star is an ordinary character inserted at the caret, so the caret
    // has to be at the end to give "12*".
    edit.setCursorPosition(2);
    QTest::keyClick(&edit, '*');
    EXPECT_EQ(edit.text(), "12*");
}

TEST_F(SifEditTest, F1AndTheButtonAskTheExtension) {
    register_fake();
    TVSifEdit edit;
    edit.setObjectName("sif");
    edit.show();
    QTest::keyClick(&edit, Qt::Key_F1);
    QTest::keyClick(&edit, Qt::Key_F1, Qt::ShiftModifier);  // with a modifier: not the list
    edit.button()->setObjectName("gumb");
    edit.button()->click();
    // Two entries for three actions: plain F1 passes the edit itself as sender, the button passes
    // itself, and Shift+F1 adds nothing.
    EXPECT_EQ(log.calls, (QStringList{"SifClick:sif", "SifClick:gumb"}));
}

TEST_F(SifEditTest, F1InABaseFormMovesOnOnlyAfterAChoice) {
    register_fake();
    Tform_vnos form;
    test::show_active(&form);
    form.sif->setFocus();
    log.choose = false;
    QTest::keyClick(form.sif, Qt::Key_F1);
    // Inside a base form the sender is the form and not the edit, unlike in the test with a bare
    // edit.
    EXPECT_EQ(log.calls, QStringList{"SifClick:form_vnos"});
    EXPECT_EQ(QApplication::focusWidget(), form.sif);  // cancelled: stays

    log.choose = true;
    log.chosen = "120";
    // SifClick now stores 120 and sets ok_iz_sifedit, and the focus moves on to naslov.
    QTest::keyClick(form.sif, Qt::Key_F1);
    EXPECT_EQ(QApplication::focusWidget(), form.naslov);  // chosen: the next field
    EXPECT_EQ(form.sif->text(), "(120) Abeceda s.p.");

    // Enter and the arrows arm the exit check of the extension.
    form.sif->setFocus();
    // Cleared first, so that the true value checked below can come from the Down key alone.
    form.sif->extensions()->SetBlokada(false);
    QTest::keyClick(form.sif, Qt::Key_Down);
    EXPECT_TRUE(form.sif->extensions()->GetBlokada());
}

TEST_F(SifEditTest, BadCodesAndUnknownListsAreReportedAndTheFormOpens) {
    register_fake();
    Tform_vnos form;
    test::show_active(&form);
    form.sif->setFocus();
    QTest::keyClicks(form.sif, "1234");  // the list's codes have at most 3 characters
    form.naslov->setFocus();
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Šifra je predolga (največ 3 znakov): 1234"});
    EXPECT_EQ(form.sif->text(), "1234");  // nothing lost
    EXPECT_FALSE(form.sif->ok_iz_sifedit);

    Tform_vnos other;
    other.sif->setIme_sifranta("NI_TAKEGA");
    test::show_active(&other);
    EXPECT_TRUE(other.isVisible());
    other.sif->setFocus();
    QTest::keyClicks(other.sif, "12");
    other.naslov->setFocus();
    // One message is expected for the whole path from opening the form to leaving the field. The
    // message about "1234" is gone because the earlier take emptied the list.
    EXPECT_EQ(ui->take_message_texts(), QStringList{"Nepoznano ime sifranta NI_TAKEGA"});
    EXPECT_EQ(other.sif->text(), "12");
}

// ---------------------------------------------------------------------------------
// The in-memory code list

QStringList visible_codes(memdata::MemDataset& ds) {
    // Walks the records the current filter lets through, in list order, and leaves the cursor at
    // the end. A test that depends on the current row must position it again.
    QStringList out;
    for (ds.first(); !ds.eof(); ds.next())
        out << ds.field("SIFRA").as_string();
    return out;
}

TEST_F(SifEditTest, FilterOverAllFields) {
    register_fake();
    TVSifEdit edit;
    edit.WebDataSetSifrant = &partners.list;
    struct Case {
        const char* text;
        QStringList visible;
    } cases[] = {
        {"//ab", {"120", "212"}},          // NAZIV, case-insensitive; POSTA is not searched
        {"//12", {"12", "120", "212", "7"}},  // the codes as text and POSTA = 12
        {"//-1", {}},                      // -1: integer fields skipped
        {"//", {"12", "120", "212", "7"}}, // filter off
    };
    for (const Case& c : cases) {
        // The list is not reset between rows, so each text must replace the filter of the row
        // before; the bare "//" after the empty result of "//-1" shows that it is also removed.
        edit.FiltrirajWebSifrantPoVsehPoljih(c.text);
        EXPECT_EQ(visible_codes(partners.list), c.visible) << c.text;
    }
}

TEST_F(SifEditTest, SearchByCode) {
    register_fake();
    TVSifEdit edit;
    edit.WebDataSetSifrant = &partners.list;
    // An exact key wins over keys that contain the text.
    edit.IsciSifraString("12");
    EXPECT_EQ(edit.vrednost.toString(), "12");
    EXPECT_TRUE(edit.vrednost_nastavljena);
    EXPECT_TRUE(log.calls.isEmpty());
    // One key contains the text.
    edit.vrednost = QVariant();
    // "21" is no key and occurs in 212 alone, so that record is taken without a choice. The filter
    // used for the search must be off again afterwards.
    edit.IsciSifraString("21");
    EXPECT_EQ(edit.vrednost.toString(), "212");
    EXPECT_FALSE(partners.list.filtered());
    // Three keys contain "2"... two here: the choice opens and the list stays filtered.
    edit.vrednost = "7";
    edit.IsciSifraString("2");
    EXPECT_EQ(log.calls, QStringList{"OdpriFormo:"});
    EXPECT_EQ(visible_codes(partners.list), (QStringList{"12", "120", "212"}));
    EXPECT_EQ(edit.vrednost.toString(), "7");
    // The ambiguous search leaves the filter on for the choice form. It is removed here so that
    // the next searches see the full list.
    partners.list.set_filter({});
    // Descriptions and "(0) ???" are not searched.
    edit.vrednost = "7";
    edit.IsciSifraString("(12) Žaga d.o.o.");
    edit.IsciSifraString("(0) ???");
    EXPECT_EQ(edit.vrednost.toString(), "7");
    // Empty text: value 0.
    edit.IsciSifraString("");
    EXPECT_EQ(edit.vrednost.toInt(), 0);
}

TEST_F(SifEditTest, SearchWritesTheKeyIntoTheBoundRecord) {
    register_fake();
    // Declared before the edit, so it is destroyed after the edit that is bound to it.
    memdata::MemDataset doc("DOC");
    doc.add_field("PARTNER", db::FieldType::VarChar, 10);
    doc.open();
    doc.append_record({"x"});
    TVSifEdit edit;
    edit.setIme_sifranta("PARTNER");
    edit.WebDataSetSifrant = &partners.list;
    edit.setDataSource(&doc);
    edit.WebDataSourceKljuc = "PARTNER";
    edit.IsciSifraString("mlin");  // not a key: contained in none, so the current row's key
    edit.IsciSifraString("7");
    // The appended record was not being edited, so the search itself put the dataset into Edit.
    // Posting is left to the caller.
    EXPECT_EQ(doc.state(), db::EditState::Edit);
    EXPECT_EQ(doc.field("PARTNER").as_string(), "7");
    EXPECT_EQ(edit.text(), "(7) Mlin");
    // Zero means no code: the bound text field is emptied and does not receive "0", while vrednost
    // becomes 0.
    edit.IsciSifraString("0");
    EXPECT_EQ(doc.field("PARTNER").as_string(), "");
    EXPECT_EQ(edit.vrednost.toInt(), 0);
}

}  // namespace
}  // namespace zeter
