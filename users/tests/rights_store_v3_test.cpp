// The V3 rights store on a real companies database: the bulk and single-user readings
// with their value rules, the program list, the saves (one transaction each, nothing
// changed after a failed step) and the scheme's switch.
#include "core/crypto/password_scramble.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "schema/companies/named_parameters.h"
#include "testsupport/qt_print.h"
#include "users/tests/users_fixture.h"
#include "users/v3/rights_store_v3.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Runs the V3 rights store against a companies database and compares its results with the stored
// rows. The tests plant rows with plain SQL, past the store, so that lower case codes, blank menus
// and duplicate keys can exist. The store then reads them into buffers or one record, the test may
// change and save that record, and SQL reads the table again. Company 0 with a code is a program
// right, a positive company with * is a forbidden company, and a positive company with a code is
// an individual right.
class RightsStoreV3 : public ::testing::Test {
protected:
    // These three are the companies the bulk reading can match against. Tests that need a company
    // outside ZAVIZ use 77.
    void SetUp() override {
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (1, 'Prva d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (5, 'Peta d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (123, 'Stota d.o.o.')");
    }
    // The name is pasted into the statement, so it must not contain an apostrophe. GESLO gets a
    // plain letter, which no password hash has to match here.
    void user(const QString& name) {
        d_.db.exec("INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('" + name + "', 'h')");
    }
    // Stores the texts exactly as given, without the upper case or trimming the store applies.
    // They go between quotes unescaped, so they must hold no apostrophe. The four texts are filled
    // in by one arg call, so a percent sign with a digit inside the menus is not taken for a
    // placeholder.
    void right(int firma, const QString& naziv, const QString& program, const QString& menuji = "+1",
               const QString& opombe = {}) {
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PRAVICE_V3 (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE) "
                                  "VALUES (%1, '%2', '%3', '%4', '%5')")
                       .arg(firma)
                       .arg(naziv, program, menuji, opombe));
    }
    qint64 count(const QString& where) {
        return d_.number("SELECT COUNT(*) FROM UPORABNIK_PRAVICE_V3 WHERE " + where);
    }
    // Fills one set of buffers through the four bulk readings. Companies and users are there
    // before the rights, which are matched against both: a right of company 77 or of an unknown
    // user is dropped. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    RightsV3Buffers load() {
        RightsV3Buffers b;
        EXPECT_TRUE(BeriSeznamPodjetij(d_.name(), b));
        EXPECT_TRUE(BeriSeznamProgramov(d_.name(), b, {}, empty_folder_.path()));
        EXPECT_TRUE(BeriSeznamUporabnikov(d_.name(), b));
        EXPECT_TRUE(BeriPraviceUporabnikov(d_.name(), b, nullptr));
        return b;
    }
    // Position 0 holds the blank user, so a found name must lie above it. The result refers into
    // b: with a temporary, as in rec(load(), ...), it has to be copied within the same statement.
    const RecUporabnik& rec(const RightsV3Buffers& b, const QString& name) {
        const int pos = b.position_of(name);
        EXPECT_GT(pos, 0) << name.toStdString();
        return b.users.at(static_cast<std::size_t>(pos));
    }
    // Every row of a rights table, in a stable order.
    QStringList dump(const QString& table) {
        QStringList rows;
        // AUTO_ID is part of the dump, so a row deleted and stored again under a new number counts
        // as a change even when its content is the same. The V2 and V3 tables both have these
        // columns, hence the table parameter.
        auto q = d_.db.query("SELECT AUTO_ID, FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE, SIFRA_SQL_STAVKA, "
                             "DOVOLJENI_IZPISI FROM " + table + " ORDER BY AUTO_ID");
        for (q->first(); !q->eof(); q->next()) {
            QStringList cells;
            for (int i = 0; i < q->field_count(); ++i) cells << q->field(i).as_string();
            rows << cells.join('|');
        }
        return rows;
    }

    test::UsersDatabase d_;
    // Holds no program files, so the program list built from it depends on the caller's codes and
    // the rights table alone.
    QTemporaryDir empty_folder_;
};

TEST_F(RightsStoreV3, BulkReadingKindsAndValueRules) {
    user("ANA");
    user("BOR");
    right(0, "ANA", "WYRN", "");             // blank menus read as +0
    right(0, "ANA", "tq", "+a\r\n+b", " x ");  // lower case code, notes
    right(0, "ANA", "TQ", "+SECOND");        // duplicate key: the first one read stays
    right(5, "ANA", "*", "");                // forbidden company
    right(1, "ANA", "*", "");
    right(5, "ANA", "ROQ", "+5");            // individual right
    right(77, "ANA", "ROQ", "+77");          // company not in ZAVIZ: skipped in bulk
    right(0, "NOBODY", "XEPH");              // unknown user
    right(-1, "ANA", "LIZ");                 // no kind
    right(3, "ANA", "");                     // no kind
    right(0, "BOR", "*");                    // "*" is never a program
    const RightsV3Buffers b = load();

    // The blank user plus ANA and BOR: a right for NOBODY does not create a user.
    ASSERT_EQ(b.users.size(), 3u);
    EXPECT_TRUE(b.users[0].Podatki.Naziv.isEmpty());
    const RecUporabnik& ana = rec(b, "ANA");
    // Sorted by code, with tq raised to TQ. ROQ is absent because a right in one company does not
    // put the program among the user's general programs.
    EXPECT_EQ(ana.Programi, QStringList({"TQ", "WYRN"}));
    ASSERT_EQ(ana.ProgPravice.size(), 2u);
    const TUporabnikFirmaProg* tq = ana.program_right("TQ");
    ASSERT_NE(tq, nullptr);
    // The lower case row was read first, so its menus stay and +SECOND is dropped. Menus and notes
    // are raised to upper case, and the notes lose their outer blanks.
    EXPECT_EQ(tq->Menuji, "+A\r\n+B");
    EXPECT_EQ(tq->Opombe, "X");
    EXPECT_EQ(ana.program_right("WYRN")->Menuji, "+0");
    // Planted as 5 and then 1, so the ascending order comes from the reading.
    EXPECT_EQ(ana.PrepovedFirma, std::vector<int>({1, 5}));
    ASSERT_EQ(ana.FirmaProg.size(), 1u);
    EXPECT_EQ(ana.FirmaProg[0].Firma, 5);
    EXPECT_EQ(ana.FirmaProg[0].ImeProg, "ROQ");
    const RecUporabnik& bor = rec(b, "BOR");
    EXPECT_TRUE(bor.Programi.isEmpty());
    EXPECT_FALSE(b.programi.contains("*"));
    // The list keeps a blank entry at index 0, with the codes after it.
    EXPECT_EQ(b.programi.first(), "");
    EXPECT_TRUE(b.programi.contains("TQ"));
    EXPECT_FALSE(b.programi.contains("tq"));
    // The skipped rows, those without a kind, with an unknown user or with an unknown company, are
    // passed over without telling the user.
    EXPECT_TRUE(d_.ui->messages().empty());
}

TEST_F(RightsStoreV3, SaveWritesEachKeyOnceInUpperCaseWithPlusZero) {
    user("ANA");
    right(0, "ANA", "wyrn", "");
    right(0, "ANA", "TQ", "+FIRST");
    right(0, "ANA", "TQ", "+SECOND");
    RightsV3Buffers b = load();
    RecUporabnik ana = rec(b, "ANA");
    ASSERT_TRUE(SaveUserRights(d_.name(), ana));
    // Three rows go in and two come out: wyrn returns as WYRN with +0 for its blank menus, and the
    // two TQ rows become one.
    EXPECT_EQ(count("NAZIV = 'ANA'"), 2);
    EXPECT_EQ(d_.text("SELECT MENUJI FROM UPORABNIK_PRAVICE_V3 WHERE IME_PROGRAMA = 'WYRN'"), "+0");
    EXPECT_EQ(count("IME_PROGRAMA = 'wyrn'"), 0);
    EXPECT_EQ(count("IME_PROGRAMA = 'TQ'"), 1);
    // The first of the twins, in NAZIV, IME_PROGRAMA order, was kept.
    EXPECT_EQ(d_.text("SELECT MENUJI FROM UPORABNIK_PRAVICE_V3 WHERE IME_PROGRAMA = 'TQ'"),
              ana.program_right("TQ")->Menuji);
}

TEST_F(RightsStoreV3, OnlyForbiddenAndIndividualGivesNoProgramRow) {
    user("ANA");
    right(5, "ANA", "*");
    right(123, "ANA", "TQ", "+T");
    // The buffers are a temporary that ends with this statement, so the record is taken by value.
    RecUporabnik ana = rec(load(), "ANA");
    EXPECT_TRUE(ana.Programi.isEmpty());
    // A program right outside the program list is not written.
    dodaj_program_pravice(ana, TUporabnikFirmaProg{0, "ROQ", "+R", {}, 0, {}, false});
    // ROQ was added to the program rights but not to Programi, and the save goes by Programi. With
    // that list empty, no row of company 0 is written, while the forbidden company and the
    // individual right are stored again.
    ASSERT_TRUE(SaveUserRights(d_.name(), ana));
    EXPECT_EQ(count("NAZIV = 'ANA' AND FIRMA = 0"), 0);
    EXPECT_EQ(count("NAZIV = 'ANA' AND FIRMA = 5 AND IME_PROGRAMA = '*'"), 1);
    EXPECT_EQ(count("NAZIV = 'ANA' AND FIRMA = 123 AND IME_PROGRAMA = 'TQ'"), 1);
}

// The two readings apply different rules to the same rows. The bulk one drops companies outside
// ZAVIZ, cuts the menus to 2000 characters and trims the notes; the single one keeps company 77,
// the full length and the blanks. Both raise the texts to upper case.
TEST_F(RightsStoreV3, DeletedCompanyAndLongTextsBulkAgainstSingleReading) {
    user("ANA");
    const QString long_menus = QString(10000, 'm');
    right(77, "ANA", "ROQ", "+77");
    right(0, "ANA", "TQ", long_menus + "  ", "  n  ");
    const RightsV3Buffers b = load();
    const RecUporabnik& bulk = rec(b, "ANA");
    EXPECT_TRUE(bulk.FirmaProg.empty());
    EXPECT_EQ(bulk.program_right("TQ")->Menuji, QString(2000, 'M'));
    EXPECT_EQ(bulk.program_right("TQ")->Opombe, "N");

    RecUporabnik single;
    ASSERT_TRUE(ReadUserRights(d_.name(), "ANA", single));
    ASSERT_EQ(single.FirmaProg.size(), 1u);
    EXPECT_EQ(single.FirmaProg[0].Firma, 77);
    // 10000 letters and the two trailing blanks come back, 10002 characters in all, against 2000
    // in bulk.
    EXPECT_EQ(single.program_right("TQ")->Menuji, QString(10000, 'M') + "  ");
    EXPECT_EQ(single.program_right("TQ")->Opombe, "  N  ");
    RecUporabnik none;
    // A name of blanks counts as no name: the reading fails and the record is left without rights.
    EXPECT_FALSE(ReadUserRights(d_.name(), "  ", none));
    EXPECT_TRUE(none.no_rights());
}

TEST_F(RightsStoreV3, ProgramListFromCallerFilesAndTable) {
    right(0, "X", "zolt");
    right(0, "X", "*");
    right(0, "X", "NEW");
    QTemporaryDir folder;
    // Two of the five names give a code: roq.EXE gives ROQ whatever the case of its extension, and
    // Haqp.exe gives HAQ without the final p. The name other is no known program, and .txt and
    // .bak are not program files.
    for (const char* f : {"roq.EXE", "Haqp.exe", "other.exe", "XEPH.txt", "kyf.exe.bak"}) {
        QFile file(folder.filePath(QLatin1String(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RightsV3Buffers b;
    ASSERT_TRUE(BeriSeznamProgramov(d_.name(), b, {"FIRST", " liz ", "*", "", "LIZ", "tq"}, folder.path()));
    // The caller's codes are trimmed, raised and merged, so " liz " and LIZ are one entry. FIRST,
    // at index 0 of the caller's list, is not taken, and * is dropped from the caller and from the
    // table alike.
    EXPECT_EQ(b.programi, QStringList({"", "HAQ", "LIZ", "NEW", "ROQ", "TQ", "ZOLT"}));
    // The defaults go only to an empty list without users.
    EXPECT_FALSE(add_default_programs_v3(b));
    RightsV3Buffers empty;
    ASSERT_TRUE(BeriSeznamProgramov(d_.name(), empty, {}, empty_folder_.path()));
    d_.db.exec("DELETE FROM UPORABNIK_PRAVICE_V3");
    RightsV3Buffers none;
    ASSERT_TRUE(BeriSeznamProgramov(d_.name(), none, {}, empty_folder_.path()));
    ASSERT_TRUE(add_default_programs_v3(none));
    // The blank entry at index 0 and 18 default codes, so the last code is at index 18.
    EXPECT_EQ(none.programi.size(), 19);
    EXPECT_EQ(none.programi.mid(1), default_programs_v3());
    EXPECT_EQ(none.programi.at(1), "CUQY");
    EXPECT_EQ(none.programi.at(18), "NEZ");
}

// The adding functions keep their lists sorted and free of duplicates: tq, LIZ, TQ gives LIZ, TQ,
// and 9, 2, 9 gives 2, 9. For an equal company and program the first right stays, so +2 is
// ignored. Changing a copy must leave the source alone.
TEST_F(RightsStoreV3, RecordsAreValues) {
    RecUporabnik a;
    a.Podatki.Naziv = "ANA";
    dodaj_user_program(a, "tq");
    dodaj_user_program(a, "LIZ");
    dodaj_user_program(a, "TQ");
    dodaj_prepoved_firma(a, 9);
    dodaj_prepoved_firma(a, 2);
    dodaj_prepoved_firma(a, 9);
    dodaj_firma_program(a, {5, "roq", "+1", {}, 0, {}, false});
    dodaj_firma_program(a, {5, "ROQ", "+2", {}, 0, {}, false});
    EXPECT_EQ(a.Programi, QStringList({"LIZ", "TQ"}));
    EXPECT_EQ(a.PrepovedFirma, std::vector<int>({2, 9}));
    ASSERT_EQ(a.FirmaProg.size(), 1u);
    EXPECT_EQ(a.FirmaProg[0].Menuji, "+1");
    RecUporabnik copy = a;
    dodaj_user_program(copy, "ZOLT");
    dodaj_prepoved_firma(copy, 1);
    copy.FirmaProg[0].Menuji = "+X";
    EXPECT_EQ(a.Programi.size(), 2);
    EXPECT_EQ(a.PrepovedFirma.size(), 2u);
    EXPECT_EQ(a.FirmaProg[0].Menuji, "+1");
}

// A statement that fails inside a save leaves every stored row as it was.
TEST_F(RightsStoreV3, FailedInsertRollsTheWholeSaveBack) {
    user("ANA");
    right(0, "ANA", "OLD", "+OLD");
    right(5, "ANA", "*");
    d_.db.exec("CREATE EXCEPTION E_NO_BOOM 'boom refused'");
    // The trigger refuses one program code, so the failure comes in the middle of the save, after
    // AAA and BBB have been accepted.
    d_.db.exec("CREATE TRIGGER T_NO_BOOM FOR UPORABNIK_PRAVICE_V3 BEFORE INSERT AS BEGIN "
               "IF (NEW.IME_PROGRAMA = 'BOOM') THEN EXCEPTION E_NO_BOOM; END");
    const QStringList before = dump("UPORABNIK_PRAVICE_V3");
    RecUporabnik ana = rec(load(), "ANA");
    ana.Programi = QStringList{"AAA", "BBB", "BOOM", "CCC"};  // the third insert fails
    EXPECT_FALSE(SaveUserRights(d_.name(), ana));
    // The dump includes AUTO_ID, so it also shows that OLD was not deleted and written anew.
    EXPECT_EQ(dump("UPORABNIK_PRAVICE_V3"), before);
    EXPECT_FALSE(d_.ui->messages().empty());

    // A failing delete of the rights keeps the user row too.
    d_.db.exec("CREATE TRIGGER T_NO_DELETE FOR UPORABNIK_PRAVICE_V3 BEFORE DELETE AS BEGIN "
               "EXCEPTION E_NO_BOOM; END");
    EXPECT_FALSE(DeleteUserV3(d_.name(), "ANA"));
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI WHERE NAZIV = 'ANA'"), 1);
    EXPECT_EQ(dump("UPORABNIK_PRAVICE_V3"), before);
}

TEST_F(RightsStoreV3, BadRecordsAreRefusedBeforeAnyStatement) {
    user("ANA");
    right(0, "ANA", "OLD");
    const QStringList before = dump("UPORABNIK_PRAVICE_V3");
    RecUporabnik ana = rec(load(), "ANA");
    // Each case damages one field by making it one character too long for the store: 21 for a user
    // name, 11 for a program code.
    struct Case {
        const char* what;
        std::function<void(RecUporabnik&)> spoil;
    } cases[] = {
        {"21 characters", [](RecUporabnik& r) { r.Podatki.Naziv = QString(21, 'A'); }},
        {"program code of 11", [](RecUporabnik& r) { r.Programi << QString(11, 'P'); }},
        {"individual code of 11", [](RecUporabnik& r) { r.FirmaProg.push_back({5, QString(11, 'P'), {}, {}, 0, {}, false}); }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that the damage of one does not reach the next.
        RecUporabnik r = ana;
        c.spoil(r);
        d_.ui->clear_messages();
        EXPECT_FALSE(SaveUserRights(d_.name(), r)) << c.what;
        EXPECT_FALSE(d_.ui->messages().empty()) << c.what;
        EXPECT_EQ(dump("UPORABNIK_PRAVICE_V3"), before) << c.what;
    }
}

TEST_F(RightsStoreV3, DataAndPasswordSaves) {
    RecUporabnik r;
    r.Podatki.Naziv = "NOVI";
    r.Podatki.Ime = "Ana";
    r.Podatki.WinUser = "ana.k";
    r.Podatki.Neaktiven = true;
    ASSERT_TRUE(SaveUserData(d_.name(), r));
    EXPECT_EQ(d_.text("SELECT IME FROM UPORABNIK_PODATKI WHERE NAZIV = 'NOVI'").trimmed(), "Ana");
    EXPECT_EQ(d_.number("SELECT NEAKTIVEN FROM UPORABNIK_PODATKI WHERE NAZIV = 'NOVI'"), 1);
    r.Podatki.Ime = "O'Brien";
    ASSERT_TRUE(SaveUserData(d_.name(), r));
    // The second save found NOVI and updated that row instead of adding another. The apostrophe in
    // the name must come back unchanged.
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), 1);
    EXPECT_EQ(d_.text("SELECT IME FROM UPORABNIK_PODATKI WHERE NAZIV = 'NOVI'").trimmed(), "O'Brien");

    // Without a typed password nothing is written.
    EXPECT_FALSE(SavePassword(d_.name(), r));
    EXPECT_TRUE(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'NOVI'").trimmed().isEmpty());
    r.Podatki.SprGeslo = "TAJNO1";
    r.Podatki.ObvSprGesla = true;
    // With a valid date and no valid time Qt takes midnight, and only the date is compared below.
    r.Podatki.DatSprGesla = QDateTime(QDate(2026, 3, 4), QTime());
    ASSERT_TRUE(SavePassword(d_.name(), r));
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI WHERE NAZIV = 'NOVI'").trimmed(), password_hash("TAJNO1"));
    TUporabnikPodatki back;
    ASSERT_TRUE(ReadUserData(d_.name(), "NOVI", back));
    EXPECT_TRUE(back.ObvSprGesla);
    EXPECT_EQ(back.DatSprGesla.date(), QDate(2026, 3, 4));
    // Reading gives back the flags and the date but not the typed password, of which the table
    // holds the hash alone.
    EXPECT_TRUE(back.SprGeslo.isEmpty());
    EXPECT_FALSE(ReadUserData(d_.name(), "NOBODY", back));
}

// The first stored character decides: 1 and J switch on, so 10 is on, while a leading blank makes
// " 1" off. A missing row is off too.
TEST_F(RightsStoreV3, SwitchReadsTheFirstCharacterAndTouchesNoRights) {
    struct Case {
        const char* stored;  // null: no row
        bool on;
    } cases[] = {{nullptr, false}, {"1", true}, {"0", false}, {"N", false},
                 {" 1", false},    {"J", true}, {"10", true}};
    for (const Case& c : cases) {
        d_.db.exec("DELETE FROM PARAM WHERE NAZIV = 'SKUPNA_GESLA_V3'");
        if (c.stored) d_.db.exec(QStringLiteral("INSERT INTO PARAM (NAZIV, VREDNOST) VALUES ('SKUPNA_GESLA_V3', '%1')")
                                     .arg(QLatin1String(c.stored)));
        // Preset to the opposite value, so the check below passes only if the reading itself sets
        // the run-time flag.
        current_company().skupna_gesla_v3 = !c.on;
        EXPECT_EQ(read_v3_switch(d_.name()), c.on) << (c.stored ? c.stored : "(none)");
        EXPECT_EQ(current_company().skupna_gesla_v3, c.on);
    }
    user("ANA");
    right(0, "ANA", "TQ");
    right(5, "ANA", "*");
    // A V2 right next to the V3 ones: writing the switch must leave both tables as they are, in
    // both directions.
    d_.db.exec("INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI) VALUES (1, 'ANA', 'TQ', '+2')");
    const QStringList v2 = dump("UPORABNIK_PRAVICE");
    const QStringList v3 = dump("UPORABNIK_PRAVICE_V3");
    ASSERT_TRUE(write_v3_switch(d_.name(), true));
    EXPECT_EQ(read_db_param("SKUPNA_GESLA_V3", d_.name()).trimmed(), "1");
    EXPECT_TRUE(current_company().skupna_gesla_v3);
    ASSERT_TRUE(write_v3_switch(d_.name(), false));
    EXPECT_EQ(read_db_param("SKUPNA_GESLA_V3", d_.name()).trimmed(), "0");
    EXPECT_FALSE(current_company().skupna_gesla_v3);
    EXPECT_EQ(dump("UPORABNIK_PRAVICE"), v2);
    EXPECT_EQ(dump("UPORABNIK_PRAVICE_V3"), v3);
}

}  // namespace
}  // namespace zeter
