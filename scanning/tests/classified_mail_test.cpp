// Filing documents into scan folders: the dialog, its checks and the SKEN_POSTA rows.

#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "paramdialog/testing/ekran_script.h"
#include "scanning/mail/classified_mail.h"
#include "scanning/tests/store_fixture.h"
#include "testsupport/other_program_tables.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::StoreDatabase;

// The input control of the row captioned so.
QString field_of(zeter::test::EkranDriver& d, const QString& caption) {
    // A row's label and its input share the end of their object names, so LAB_X leads to VNOS_X.
    // The ampersand that marks a keyboard shortcut is dropped before comparing, and the caption
    // needs to match only at its start.
    for (QLabel* l : d.dialog().findChildren<QLabel*>())
        if (l->text().remove(u'&').trimmed().startsWith(caption) && l->objectName().startsWith("LAB_"))
            return "VNOS_" + l->objectName().mid(4);
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty name goes back.
    ADD_FAILURE() << "no row " << caption.toStdString();
    return {};
}

// Each test gets its own database with the same rows: classification K1 demands a partner and K0
// does not; folder 4 has its input switches on, while folder 5 has none and belongs to program 4.
// Thirty documents leave enough for the list of 25 below.
class ClassifiedMail : public ::testing::Test {
protected:
    void SetUp() override {
        zeter::test::create_other_program_tables(s.db(), {"KLASIFIKACIJA_PP", "PARTNER"});
        s.exec("insert into PARTNER (SIFRA, NAZIV) values (7, 'Dobavitelj')");
        s.exec("insert into KLASIFIKACIJA_PP (SIFRA, NAZIV, PARTNER) values ('K1', 'S partnerjem', 1)");
        s.exec("insert into KLASIFIKACIJA_PP (SIFRA, NAZIV, PARTNER) values ('K0', 'Brez', 0)");
        s.exec("insert into SKEN_MAPA (SIFRA, NAZIV, VNOS_DATUM_PREJEMA, VNOS_OPIS_DOK, VNOS_KLASIFIKACIJA, "
               "VNOS_PARTNER, NAZIV_PROSTO_C1) values (4, 'Pošta', 1, 1, 1, 1, 'Sklic')");
        s.exec("insert into SKEN_MAPA (SIFRA, NAZIV, RAZVRSCANJE_PROGRAM) values (5, 'Plače', 4)");
        for (int id = 1; id <= 30; ++id) s.exec("insert into DOKUMENT (ID_DOK) values (" + QString::number(id) + ")");
    }
    StoreDatabase s;
};

// The first F9 is refused because K1 needs a partner, which costs one message and leads to the
// second script step; there partner 7 and the folder's free text are filled in and F9 stores the
// row.
TEST_F(ClassifiedMail, DialogChecksInOrderAndStoresTheRow) {
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        d.set_code(field_of(d, "Klasifikacija"), "K1");  // asks for a partner
        d.f9();
    });
    script.then([](zeter::test::EkranDriver& d) {
        d.set_code(field_of(d, "Partner"), 7);
        d.set_text(field_of(d, "Sklic"), "SI00 123");
        // The picture of the dialog is saved only when the environment variable names a folder; an
        // ordinary run skips it.
        const QString shot = qEnvironmentVariable("SCANNING_SCREENSHOTS");
        if (!shot.isEmpty()) d.dialog().grab().save(shot + "/classification_dialog.png");
        d.f9();
    });
    FilingRequest q;
    q.id_dok = 3;
    q.barcode = "x0000031";
    q.folder = 4;
    // The preset date of receipt must come back through the received argument, although no script
    // step touches it.
    q.presets = "DATUM_PREJEMA,02.03.2026;";
    QDate received;
    QString error;
    ASSERT_TRUE(file_document_into_folder_ex(q, received, &error)) << error.toStdString();
    EXPECT_EQ(script.played(), 2);
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Vnesi partnerja!"});
    EXPECT_EQ(received, QDate(2026, 3, 2));
    auto r = s.db().query("select MAPA, CRTNA_KODA, PARTNER, KLASIFIKACIJA, DODATEN_OPIS, PROSTO_C1, DATUM_DOKUMENTA "
                          "from SKEN_POSTA");
    // The barcode was given with a small x and is stored in capitals.
    EXPECT_EQ(r->field("CRTNA_KODA").as_string(), "X0000031");
    EXPECT_EQ(r->field("PARTNER").as_integer(), 7);
    EXPECT_EQ(r->field("KLASIFIKACIJA").as_string().trimmed(), "K1");
    EXPECT_EQ(r->field("DODATEN_OPIS").as_string(), "Pošta");  // empty description: the folder's name
    EXPECT_EQ(r->field("PROSTO_C1").as_string(), "SI00 123");
    // Neither the presets nor the script gave a document date, so the row carries today's.
    EXPECT_EQ(r->field("DATUM_DOKUMENTA").as_date_time().date(), QDate::currentDate());
    // Filing also writes the folder's name to the document itself and one row to the log.
    EXPECT_EQ(s.scalar("select VEZA_MAPA from DOKUMENT where ID_DOK=3").toString().trimmed(), "Pošta");
    EXPECT_EQ(s.count("SKEN_LOGDAT", "OPRAVILO='001' and MAPA=4"), 1);
}

// One document goes through four outcomes: a barcode of just "V" is refused, Esc stores nothing,
// direct filing stores a row, and folder 0 removes it.
TEST_F(ClassifiedMail, BarcodeEscAndUnfiling) {
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        d.set_text(field_of(d, "Črtna koda dok."), "V");
        d.f9();
    });
    script.then([](zeter::test::EkranDriver& d) { d.esc(); });
    FilingRequest q;
    q.id_dok = 2;
    q.folder = 5;
    q.edit_barcode = true;
    EXPECT_FALSE(file_document_into_folder(q));
    EXPECT_EQ(s.ui().take_message_texts(), QStringList{"Vnesena črtna koda je napačna!"});
    EXPECT_EQ(s.count("SKEN_POSTA"), 0);

    // Both script steps are used up by now, so this filing has to manage without a dialog.
    q.direct = true;
    q.edit_barcode = false;
    q.barcode = "V0001234";
    ASSERT_TRUE(file_document_into_folder(q));
    EXPECT_EQ(s.count("SKEN_POSTA", "ID_DOK=2 and CRTNA_KODA='V0001234'"), 1);
    // Folder 0 takes the document out of its folder. The call answers false, as it does after Esc,
    // so the row count is what tells the two apart.
    q.folder = 0;
    EXPECT_FALSE(file_document_into_folder(q));
    EXPECT_EQ(s.count("SKEN_POSTA"), 0);
}

TEST_F(ClassifiedMail, HelpersAndPresets) {
    // Folder 4 was created with VNOS_PARTNER set to 1 and without a value for VNOS_SM.
    EXPECT_TRUE(folder_wants_code(4, "VNOS_PARTNER", "PARTNER"));
    EXPECT_FALSE(folder_wants_code(4, "VNOS_SM", "SM"));
    // Program 4 asks for the payroll worker without the switch, once the table exists.
    EXPECT_FALSE(folder_wants_code(5, "VNOS_DELAVEC", "PL_DELAVEC"));
    s.exec("CREATE TABLE PL_DELAVEC (SIFRA INTEGER, NAZIV VARCHAR(40))");
    EXPECT_TRUE(folder_wants_code(5, "VNOS_DELAVEC", "PL_DELAVEC"));
    // The second argument is the entered code. With 0 the classification decides: K1 demands a
    // partner, K0 lets it be empty. A code that was entered must exist whatever the
    // classification: 8 is not in PARTNER, 7 is.
    EXPECT_TRUE(code_missing(4, 0, "VNOS_PARTNER", "PARTNER", "PARTNER", "K1"));
    EXPECT_FALSE(code_missing(4, 0, "VNOS_PARTNER", "PARTNER", "PARTNER", "K0"));
    EXPECT_TRUE(code_missing(4, 8, "VNOS_PARTNER", "PARTNER", "PARTNER", "K0"));
    EXPECT_FALSE(code_missing(4, 7, "VNOS_PARTNER", "PARTNER", "PARTNER", "K0"));
    TRecSkenPosta a, b;
    // Names and values alternate, and semicolons and commas separate them equally, even mixed in
    // one text. Field names match in either case, so "SM;5" and "sm,5" both set SM to 5.
    apply_preset_values("SM;5;NASLOV;Ulica 1;PROSTO_ZN1;1.234;DATUM_DOKUMENTA;05.03.2026", a);
    apply_preset_values("sm,5,naslov,Ulica 1,PROSTO_ZN1;1.234;DATUM_DOKUMENTA,05.03.2026", b);
    EXPECT_EQ(a.SM, 5);
    EXPECT_EQ(a.SM, b.SM);
    EXPECT_EQ(a.Naslov, b.Naslov);
    EXPECT_EQ(a.DatumDokumenta, QDate(2026, 3, 5));
    EXPECT_EQ(a.DatumDokumenta, b.DatumDokumenta);
    EXPECT_DOUBLE_EQ(a.ProstoZN1, 1234);  // thousands points go
}

// Refiling a list replaces the old rows of its documents as a whole: first a failure halfway must
// leave everything as it was, then the same list goes through.
TEST_F(ClassifiedMail, ListOfDocumentsIsReplacedInOneUnit) {
    memdata::MemDataset docs("DOKUMENTI");
    docs.add_field("ID_DOK", db::FieldType::Integer);
    docs.add_field("CRTNA_KODA", db::FieldType::VarChar, 30);
    ASSERT_TRUE(docs.open());
    QList<int> ids;
    for (int id = 1; id <= 25; ++id) {
        docs.append();
        docs.set_value("ID_DOK", id);
        docs.set_value("CRTNA_KODA", QStringLiteral("x%1").arg(id));
        docs.post();
        ids << id;
        // These old rows go in before the trigger below exists, so its counter sees none of them.
        s.exec("insert into SKEN_POSTA (AUTO_ID, MAPA, ID_DOK, DODATEN_OPIS) values (1, 5, " + QString::number(id) +
               ", 'staro')");
    }
    // The 13th insert of the filing fails: every old row stays.
    s.exec("CREATE EXCEPTION E_TRINAJST 'trinajsti'");
    s.exec("CREATE GENERATOR G_TRINAJST");
    // The generator starts at 0 and GEN_ID raises it by 1 for each inserted row, so the exception
    // strikes at the 13th, when twelve new rows are already in the transaction. A filing that
    // committed in parts would leave traces here.
    s.exec("CREATE TRIGGER SKEN_POSTA_13 FOR SKEN_POSTA BEFORE INSERT POSITION 5 AS BEGIN "
           "IF (GEN_ID(G_TRINAJST, 1) = 13) THEN EXCEPTION E_TRINAJST; END");
    TRecSkenPosta r;
    r.MapaSifra = 4;
    r.MapaNaziv = "Pošta";
    QString error;
    EXPECT_FALSE(store_scan_mail({}, 0, r, true, false, false, &docs, ids, {}, &error));
    EXPECT_TRUE(error.contains("trinajsti")) << error.toStdString();
    // All 25 old rows are back with their old folder and description, and the undone filing has
    // left no log row.
    EXPECT_EQ(s.count("SKEN_POSTA", "DODATEN_OPIS='staro' and MAPA=5"), 25);
    EXPECT_EQ(s.count("SKEN_LOGDAT"), 0);

    s.exec("DROP TRIGGER SKEN_POSTA_13");
    zeter::test::EkranScript script;
    script.then([](zeter::test::EkranDriver& d) {
        // Makes sure there are labels at all; on a dialog without them the loop below would pass
        // without checking anything.
        EXPECT_EQ(d.dialog().findChildren<QLabel*>().size() > 0, true);
        for (QLabel* l : d.dialog().findChildren<QLabel*>()) EXPECT_FALSE(l->text().startsWith("Štev. dokumentov"));
        d.f9();
    });
    FilingRequest q;
    q.folder = 5;
    q.documents = &docs;
    q.ids = ids;
    ASSERT_TRUE(file_document_into_folder(q, &error)) << error.toStdString();
    // Still 25 and not 50: the old row of each document was replaced, not joined by a second one.
    EXPECT_EQ(s.count("SKEN_POSTA"), 25);
    // The barcode comes from the dataset's own row, x25 stored as X25, and the empty description
    // is filled with the folder's name.
    EXPECT_EQ(s.count("SKEN_POSTA", "MAPA=5 and DODATEN_OPIS='Plače' and CRTNA_KODA='X25'"), 1);
    EXPECT_EQ(s.count("DOKUMENT", "RAZPOREJEN=1"), 25);
}

}  // namespace
}  // namespace zeter::scanning
