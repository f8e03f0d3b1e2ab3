// The users and rights store and the rights matrix on a real companies database: the
// read with its duplicate removal and notes clean-up, the writes with bound values,
// and the matrix the administration builds from them.
#include "core/crypto/password_scramble.h"
#include "core/db/query.h"
#include "core/state/company_state.h"
#include "users/matrix/rights_matrix.h"
#include "users/password_wipe.h"
#include "users/store/rights_store.h"
#include "testsupport/qt_print.h"
#include "users/tests/users_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Rows are inserted with plain SQL, past the store, so that tests can create duplicates and stray
// rows. The companies are 1, 2 and 5 but their matrix positions are 1, 2 and 3, so a mix-up of
// number and position shows for company 5.
class RightsStore : public ::testing::Test {
protected:
    void SetUp() override {
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (1, 'Prva d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (2, 'Druga d.o.o.')");
        d_.db.exec("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (5, 'Peta d.o.o.')");
    }
    // The name is pasted unescaped; names with apostrophes must go through write_user_data
    // instead.
    void user(const QString& name) {
        d_.db.exec("INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('" + name + "', 'h')");
    }
    void right(int firma, const QString& naziv, const QString& program, const QString& menuji,
               const QString& opombe = {}) {
        // The four texts are filled in by one arg call, so a "%" sequence inside one of them is
        // not taken for a placeholder. Left-out notes are stored as an empty string, not as NULL.
        d_.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PRAVICE (FIRMA, NAZIV, IME_PROGRAMA, MENUJI, OPOMBE) "
                                  "VALUES (%1, '%2', '%3', '%4', '%5')")
                       .arg(firma)
                       .arg(naziv, program, menuji, opombe));
    }
    qint64 count(const QString& where) { return d_.number("SELECT COUNT(*) FROM UPORABNIK_PRAVICE WHERE " + where); }
    RightsMatrix load() {
        RightsMatrix m(d_.name());
        // The folder must be set before load_all, which takes program columns from it. An empty
        // one leaves only the codes of the rights table.
        m.WorkingFolder = empty_folder_.path();
        m.load_all();
        return m;
    }
    // Turns names and numbers into matrix positions, where 0 means not found. A missing user fails
    // the test; a missing company or program just gives the empty entry. The result refers into m,
    // so m must outlive it. The static object keeps the fallback reference valid after the return.
    const RecUporabnikProgram& entry(const RightsMatrix& m, const QString& user, int company, const QString& prog) {
        const int u = m.FindUser(user, 0);
        EXPECT_GT(u, 0) << user.toStdString();
        const int f = m.FindCompany(company, 1);
        const int p = m.ProgramColumnIndex(prog);
        static RecUporabnikProgram none;
        if (u == 0 || f == 0 || p == 0) return none;
        return m.Users[u].Firme[f].Programi[p];
    }

    test::UsersDatabase d_;
    QTemporaryDir empty_folder_;
};

TEST_F(RightsStore, ReadRemovesDuplicatesByAutoIdAndKeepsTheFirstRow) {
    user("ANA");
    right(1, "ANA", "WYRN", "+1");
    right(1, "ANA", "WYRN", "+2");
    right(1, "ANA", "TQ", "+3");
    right(2, "ANA", "WYRN", "+4");  // another company: no duplicate
    RightsMatrix m = load();
    // The duplicate is deleted from the table itself, not only skipped in memory: four rows were
    // inserted and three remain.
    EXPECT_EQ(count("NAZIV = 'ANA' AND FIRMA = 1 AND IME_PROGRAMA = 'WYRN'"), 1);
    EXPECT_EQ(count("1 = 1"), 3);
    // The surviving text is read from the table, so the matrix is checked against the row that was
    // really kept.
    const QString kept = d_.text("SELECT MENUJI FROM UPORABNIK_PRAVICE WHERE FIRMA = 1 AND IME_PROGRAMA = 'WYRN'");
    EXPECT_EQ(entry(m, "ANA", 1, "WYRN").Menuji, kept);
    EXPECT_EQ(entry(m, "ANA", 2, "WYRN").Menuji, "+4");
    EXPECT_EQ(test::matrix_invariant_violation(m), "");
    EXPECT_TRUE(d_.ui->messages().empty());
}

TEST_F(RightsStore, MixedCaseTwinsStayInTheTableAndTheFirstReadWins) {
    user("ANA");
    right(1, "ANA", "WYRN", "+UPPER");
    right(1, "ANA", "Wyrn", "+lower");
    RightsMatrix m = load();
    // The codes are compared as stored, so "WYRN" and "Wyrn" are no duplicates and both rows stay.
    // In the matrix they fall into one upper-case column, which can hold only one of them.
    EXPECT_EQ(count("FIRMA = 1"), 2);
    // Which twin sorts first is left to the database. The menus are upper-cased on reading, hence
    // toUpper in the comparison.
    const QString first = d_.text("SELECT FIRST 1 MENUJI FROM UPORABNIK_PRAVICE ORDER BY FIRMA, NAZIV, IME_PROGRAMA");
    EXPECT_EQ(entry(m, "ANA", 1, "WYRN").Menuji, first.toUpper());
    EXPECT_EQ(m.BufProgrami, QStringList({"", "WYRN"}));
    EXPECT_EQ(test::matrix_invariant_violation(m), "");
}

TEST_F(RightsStore, EntriesAsTheyAreRead) {
    struct Case {
        const char* menuji;
        // Empty or blank menus are read as "+0"; other text is upper-cased and keeps its line
        // breaks.
        const char* expected;
    } cases[] = {{"", "+0"}, {"   ", "+0"}, {"+a\r\n+b", "+A\r\n+B"}};
    int n = 0;
    for (const Case& c : cases) {
        const QString name = "U" + QString::number(++n);
        user(name);
        right(1, name, "TQ", QString::fromLatin1(c.menuji));
    }
    RightsMatrix m = load();
    // The counter restarts so that U1, U2 and U3 meet their own cases again.
    n = 0;
    for (const Case& c : cases)
        EXPECT_EQ(entry(m, "U" + QString::number(++n), 1, "TQ").Menuji, QString::fromLatin1(c.expected)) << c.menuji;
}

TEST_F(RightsStore, DuplicateNoteLinesAreWrittenBackOnceAndNotOnTheNextOpening) {
    user("ANA");
    // Upper-cased, the lines are *GRID2; *PP; *GRID2; an empty one and *PP; again. The first of
    // each stays, in its order, and the empty line goes, which leaves "*GRID2;\r\n*PP;".
    right(1, "ANA", "WYRN", "+1", "*grid2;\r\n*PP;\r\n*GRID2;\r\n\r\n*pp;");
    right(1, "ANA", "TQ", "+1", "*KU;\r\n*RB;");
    right(2, "ANA", "WYRN", "+1", "*a;\r*A;\t");  // a lone CR ends a line; the tab is trimmed
    // Counting has to start before the load, since the load does the updates.
    d_.count_rights_updates();
    RightsMatrix m = load();
    EXPECT_EQ(entry(m, "ANA", 1, "WYRN").Opombe, "*GRID2;\r\n*PP;");
    EXPECT_EQ(entry(m, "ANA", 1, "TQ").Opombe, "*KU;\r\n*RB;");
    EXPECT_EQ(d_.text("SELECT OPOMBE FROM UPORABNIK_PRAVICE WHERE FIRMA = 1 AND IME_PROGRAMA = 'WYRN'"),
              "*GRID2;\r\n*PP;");
    EXPECT_EQ(d_.text("SELECT OPOMBE FROM UPORABNIK_PRAVICE WHERE FIRMA = 2"), "*A;");
    EXPECT_EQ(d_.text("SELECT OPOMBE FROM UPORABNIK_PRAVICE WHERE FIRMA = 1 AND IME_PROGRAMA = 'TQ'"),
              "*KU;\r\n*RB;");
    // Two of the three rows changed. The notes of TQ were clean already and must not be written,
    // or every opening would update the whole table.
    EXPECT_EQ(d_.rights_updates(), 2);
    EXPECT_EQ(count("1 = 1"), 3);
    load();
    // The second load finds the notes already cleaned, so the count stays at 2.
    EXPECT_EQ(d_.rights_updates(), 2);
}

TEST_F(RightsStore, NotesOfALowerCaseCodeAreCleanedInTheirOwnRow) {
    user("ANA");
    right(1, "ANA", "wyrn", "+1", "*PP;\r\n*pp;");
    load();
    EXPECT_EQ(count("1 = 1"), 1);
    // The matrix column is upper-case but the row is stored as "wyrn". The update has to look for
    // the stored spelling, otherwise it would match no row and the notes would stay double.
    EXPECT_EQ(d_.text("SELECT OPOMBE FROM UPORABNIK_PRAVICE WHERE IME_PROGRAMA = 'wyrn'"), "*PP;");
}

TEST_F(RightsStore, NotesLongerThanTheReadPartAreNotRewritten) {
    user("ANA");
    // Used for the expected length only: 6 + 6 + 7000 = 7012 characters. The same text is built in
    // the table by the UPDATE below.
    const QString long_notes = "*PP;\r\n*pp;\r\n" + QString(7000, 'A');
    right(1, "ANA", "WYRN", "+1", "");
    d_.db.exec("UPDATE UPORABNIK_PRAVICE SET OPOMBE = '*PP;' || ASCII_CHAR(13) || ASCII_CHAR(10) || '*pp;' || "
               "ASCII_CHAR(13) || ASCII_CHAR(10) || LPAD('', 7000, 'A')");
    RightsMatrix m = load();
    // The full length must survive. Writing back notes cleaned from the part that was read would
    // lose the rest.
    EXPECT_EQ(d_.number("SELECT CHAR_LENGTH(OPOMBE) FROM UPORABNIK_PRAVICE"), long_notes.size());
    EXPECT_EQ(m.cut_notes, QStringList{"ANA / 1 / WYRN"});
    ASSERT_EQ(d_.ui->messages().size(), 1u);
    EXPECT_TRUE(d_.ui->messages()[0].text.contains("ANA / 1 / WYRN"));
    // The copy in memory is cleaned all the same: the second *PP; line is gone and the long line
    // follows the first directly.
    EXPECT_TRUE(entry(m, "ANA", 1, "WYRN").Opombe.startsWith("*PP;\r\nAAA"));
}

TEST_F(RightsStore, RowsThatBelongToNoUserOrCompanyAreSkipped) {
    user("ANA");
    right(1, "ANA", "TQ", "+1");
    right(0, "ANA", "TQ", "+ZERO");
    right(-3, "ANA", "TQ", "+NEG");
    right(9, "ANA", "TQ", "+GONE");   // no such company
    right(1, "NOBODY", "TQ", "+X");   // no such user
    right(1, "", "TQ", "+EMPTY");     // no name
    RightsMatrix m = load();
    // A right alone does not create a user: NOBODY and the empty name add nothing to the list.
    EXPECT_EQ(m.MaxUsers(), 1);
    EXPECT_EQ(entry(m, "ANA", 1, "TQ").Menuji, "+1");
    // The rows of companies 0, -3 and 9 must not land on another company; TQ is the only program,
    // so column 1 covers them.
    for (int f = 1; f <= m.MaxBufFirme(); ++f)
        if (m.BufFirme[f].Sifra != 1) {
            EXPECT_FALSE(m.Users[1].Firme[f].Programi[1].UporabnikObstaja);
        }
    EXPECT_EQ(test::matrix_invariant_violation(m), "");
    EXPECT_TRUE(d_.ui->messages().empty());
    // Deleting the user deletes its rows of company 0 and below too.
    ASSERT_TRUE(delete_user(d_.name(), "ANA"));
    EXPECT_EQ(count("NAZIV = 'ANA'"), 0);
    // Four of the six rows belonged to ANA; those of NOBODY and of the empty name remain.
    EXPECT_EQ(count("1 = 1"), 2);
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), 0);
}

TEST_F(RightsStore, NamesWithApostrophesAreStoredAndMatchedAsTyped) {
    for (const QString& name : QStringList{"O'BRIEN", "'ANA'"}) {
        UserColumns c;
        c.ime = "Ime";
        c.win_user = " win'user ";
        ASSERT_TRUE(write_user_data(d_.name(), name, c));
        RightColumns r;
        r.menuji = "+1";
        r.opombe = "*PP;";
        ASSERT_TRUE(write_right(d_.name(), name, 2, "TQ", r));
        r.menuji = "+2";
        // Same user, company and program as before, so the number of rows must not grow; two users
        // end with two rows in all.
        ASSERT_TRUE(write_right(d_.name(), name, 2, "TQ", r));  // the upsert updates
        ASSERT_TRUE(set_user_password(d_.name(), name, "geslo", true, QDate(2026, 3, 1), "win'user"));
    }
    const std::vector<UserRecord> users = read_user_records(d_.name());
    ASSERT_EQ(users.size(), 2u);
    // The apostrophe sorts before the letters, so 'ANA' comes ahead of O'BRIEN.
    EXPECT_EQ(users[0].naziv, "'ANA'");
    EXPECT_EQ(users[1].naziv, "O'BRIEN");
    EXPECT_EQ(users[1].win_user, "WIN'USER");
    // The password was given as "geslo"; case does not matter to the hash, so the upper-case
    // spelling gives the same value.
    EXPECT_EQ(users[1].geslo, password_hash("GESLO"));
    EXPECT_TRUE(users[1].obv_spr_gesla);
    EXPECT_EQ(users[1].dat_spr_gesla, QDate(2026, 3, 1));
    EXPECT_EQ(count("1 = 1"), 2);
    RightsMatrix m = load();
    EXPECT_EQ(entry(m, "O'BRIEN", 2, "TQ").Menuji, "+2");
    EXPECT_EQ(entry(m, "'ANA'", 2, "TQ").Opombe, "*PP;");
    const std::vector<RightRow> mail = read_user_rights_with_companies(d_.name(), "O'BRIEN");
    ASSERT_EQ(mail.size(), 1u);
    EXPECT_EQ(mail[0].firma_naziv, "Druga d.o.o.");
    EXPECT_EQ(mail[0].menuji, "+2");
    EXPECT_EQ(read_rights_to_copy(d_.name(), "'ANA'", 2, "TQ").size(), 1u);
    // Without a program all rights of the company are asked for; this user has them only in
    // company 2.
    EXPECT_TRUE(read_rights_to_copy(d_.name(), "'ANA'", 1).empty());
    ASSERT_TRUE(delete_rights(d_.name(), "'ANA'", 2, "TQ"));
    // In the SQL literal each apostrophe of the name is doubled, so '''ANA''' stands for 'ANA'
    // with its own quotes.
    EXPECT_EQ(count("NAZIV = '''ANA'''"), 0);
    EXPECT_EQ(count("NAZIV = 'O''BRIEN'"), 1);
}

TEST_F(RightsStore, TextsThatDoNotFitAreRefusedBeforeAnyStatement) {
    UserColumns c;
    EXPECT_FALSE(write_user_data(d_.name(), QString(21, 'A'), c));
    c.ime = QString(31, 'I');
    EXPECT_FALSE(write_user_data(d_.name(), "ANA", c));
    EXPECT_FALSE(write_right(d_.name(), "ANA", 1, "PROGRAM_OF_11", RightColumns{}));
    EXPECT_FALSE(write_right(d_.name(), "  ", 1, "TQ", RightColumns{}));
    // Menus of 2001 characters would come back cut: refused; 2000 are stored and read whole.
    RightColumns menus;
    menus.menuji = QString(2001, 'M');
    EXPECT_FALSE(write_right(d_.name(), "ANA", 1, "TQ", menus));
    // One message for each refusal: the name of 21 characters, the first column value of 31, the
    // program code of 13, the blank name and the menus of 2001.
    EXPECT_EQ(d_.ui->messages().size(), 5u);
    EXPECT_EQ(d_.ui->messages().back().text, QString::fromUtf8("Dovoljeni menuji so predolgi (največ 2000 znakov)!"));
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), 0);
    EXPECT_EQ(count("1 = 1"), 0);
    menus.menuji = QString(2000, 'M');
    // No user ANA exists in UPORABNIK_PODATKI at this point; write_right stores the row without
    // one.
    ASSERT_TRUE(write_right(d_.name(), "ANA", 1, "TQ", menus));
    const std::vector<RightRow> back = read_rights_to_copy(d_.name(), "ANA");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].menuji.size(), 2000);
}

TEST_F(RightsStore, AFailedUserDeletePutsTheRightsBack) {
    user("ANA");
    right(1, "ANA", "TQ", "+1");
    d_.db.exec("CREATE EXCEPTION E_NO 'brisanje ni dovoljeno'");
    // The trigger stops the delete of the user's row only. delete_user touches two tables and has
    // to leave both as they were, or the user would remain without rights.
    d_.db.exec("CREATE TRIGGER T_NO FOR UPORABNIK_PODATKI BEFORE DELETE AS BEGIN EXCEPTION E_NO; END");
    EXPECT_FALSE(delete_user(d_.name(), "ANA"));
    EXPECT_EQ(count("NAZIV = 'ANA'"), 1);
    EXPECT_EQ(d_.number("SELECT COUNT(*) FROM UPORABNIK_PODATKI"), 1);
    EXPECT_FALSE(d_.ui->messages().empty());
}

TEST_F(RightsStore, ThePasswordHashStaysOutOfTheStatementTrace) {
    user("ANA");
    QTemporaryDir folder;
    const QString before = QDir::currentPath();
    // The trace file is written to the current folder, so the test moves to a temporary one to
    // read only its own statements.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    command_switches().sql_trace_on = true;
    // The result is kept and checked only after the switch and the folder are restored. An ASSERT
    // in between would return early and leave tracing on for later tests.
    const bool ok = set_user_password(d_.name(), "ANA", "Skrivno1", false, QDate(2026, 1, 2), "");
    command_switches().sql_trace_on = false;
    QDir::setCurrent(before);
    ASSERT_TRUE(ok);
    EXPECT_EQ(d_.text("SELECT GESLO FROM UPORABNIK_PODATKI"), password_hash("SKRIVNO1"));
    QFile trace(folder.filePath("SqlScript.txt"));
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    const QByteArray text = trace.readAll();
    // Finding the parameter's name proves that the update was traced at all; without it the two
    // checks below would also pass on an empty file.
    EXPECT_TRUE(text.contains("GESLO=:GESLO"));
    EXPECT_FALSE(text.contains(password_hash("SKRIVNO1").toLatin1()));
    EXPECT_FALSE(text.toUpper().contains("SKRIVNO1"));
}

TEST(PasswordWipe, TheOnlyHolderIsOverwrittenInPlaceASharedBufferIsLeftToTheOther) {
    QString typed = QString("geslo").toUpper();
    // constData does not detach, so it shows the real buffer; a call that detaches could make a
    // copy and spoil the comparison.
    const QChar* buffer = typed.constData();
    overwrite_password(typed);
    EXPECT_EQ(typed.constData(), buffer);  // the same memory, not a copy
    // Overwriting keeps the length, five null characters for five letters; wipe_password then
    // empties the string as well.
    EXPECT_EQ(typed, QString(5, QChar(0)));
    wipe_password(typed);
    EXPECT_TRUE(typed.isEmpty());

    QString kept = QString("ab").repeated(3);
    // The copy shares the buffer with kept. Overwriting it in place would destroy the text of
    // kept, so here only the copy's hold on it is dropped.
    QString copy = kept;
    wipe_password(copy);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(kept, "ababab");
    // A literal's characters lie in static data that no string owns, so they must not be written
    // to; the variable is only emptied.
    QString literal = QStringLiteral("STALNO");
    wipe_password(literal);
    EXPECT_TRUE(literal.isEmpty());
}

TEST(PasswordHash, FixedVectors) {
    // Fixed values guard the hashes already stored: another case folding or encoding would make
    // existing passwords stop matching. The folding covers letters outside ASCII too.
    const QString abc = "b5d4045c3f466fa91fe2cc6abe79232a1a57cdf104f7a26e716e0a1e2789df78";
    EXPECT_EQ(password_hash("abc"), abc);
    EXPECT_EQ(password_hash("ABC"), abc);
    EXPECT_EQ(password_hash(QString::fromUtf8("čšž")), "f6dfe513daa14e26fb72d29984594fb07bdfb3297eafdb4573b8cb2927c6c849");
    EXPECT_EQ(password_hash(QString::fromUtf8("čšž")), password_hash(QString::fromUtf8("ČŠŽ")));
}

TEST_F(RightsStore, ProgramColumnsComeFromTheSiteTheFolderAndTheTable) {
    QTemporaryDir folder;
    for (const char* f : {"haqp.Exe", "ROQ.EXE.EXE", "Xeph.exe", "NOTE.exe", "zolt.txt"}) {
        QFile file(folder.filePath(QLatin1String(f)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    user("ANA");
    right(1, "ANA", "tq", "+1");
    right(0, "ANA", "JQ", "+1");  // codes of company 0 count for the columns
    RightsMatrix m(d_.name());
    // The site codes and the folder are inputs of load_all and must be set before it. Empty codes
    // are dropped, and "wyrn" and "Wyrn" become one column.
    m.SiteProgramCodes = {"", "wyrn", "", "TQ", "Wyrn", "qo"};
    m.WorkingFolder = folder.path();
    m.load_all();
    // HAQ comes from haqp.Exe and XEPH from Xeph.exe, while the other three files give no column.
    // JQ comes from the table, QO and WYRN from the site, TQ from both. The list is sorted after
    // the empty entry at position 0.
    EXPECT_EQ(m.BufProgrami, QStringList({"", "HAQ", "JQ", "QO", "TQ", "WYRN", "XEPH"}));
    EXPECT_EQ(test::matrix_invariant_violation(m), "");
    // The user without rights elsewhere has full matrices of empty entries.
    EXPECT_EQ(m.Users[1].Firme.size(), 4u);
    EXPECT_TRUE(m.Users[1].Firme[2].Programi[1].Menuji.isEmpty());
}

TEST_F(RightsStore, WithoutUsersOrProgramsTheDefaultProgramsBecomeTheColumns) {
    RightsMatrix m = load();
    EXPECT_EQ(m.MaxBufProgrami(), 0);
    // The call does more than warn: the program columns, empty until now, are filled with the
    // default list.
    EXPECT_TRUE(m.warn_when_no_users());
    ASSERT_EQ(d_.ui->messages().size(), 1u);
    EXPECT_EQ(d_.ui->messages()[0].kind, MessageKind::Warning);
    EXPECT_TRUE(d_.ui->messages()[0].text.contains("POZOR!"));
    EXPECT_TRUE(d_.ui->messages()[0].text.contains(
        "Nastavil bom vse programe, ne bom pa nastavil nobenega uporabnika."));
    ASSERT_EQ(m.MaxBufProgrami(), 18);
    EXPECT_EQ(m.BufProgrami[1], "CUQY");
    EXPECT_EQ(m.BufProgrami[18], "NEZ");
}

TEST_F(RightsStore, WithoutTheRightsTableOneErrorAndEmptyLists) {
    user("ANA");
    d_.db.exec("DROP TABLE UPORABNIK_PRAVICE");
    RightsMatrix m = load();
    // The failed read is reported once and the load goes on, so the user and the three companies
    // are still there.
    EXPECT_EQ(d_.ui->messages().size(), 1u);
    EXPECT_EQ(m.MaxBufProgrami(), 0);
    EXPECT_EQ(m.MaxUsers(), 1);
    EXPECT_EQ(m.MaxBufFirme(), 3);
    EXPECT_EQ(test::matrix_invariant_violation(m), "");
}

TEST_F(RightsStore, MatrixPrimitives) {
    user("ANA");
    user("BOR");
    right(1, "ANA", "TQ", "+1", "*KU;");
    right(1, "ANA", "WYRN", "+2");
    RightsMatrix m = load();
    const int ana = m.FindUser("ANA", 0);
    const int bor = m.FindUser("BOR", ana);
    ASSERT_EQ(ana, 1);
    ASSERT_EQ(bor, 2);
    // The second argument is only a starting point for users: ANA at 1 is found from 2 as well,
    // whereas FindCompany does not look below its start index.
    EXPECT_EQ(m.FindUser("ANA", 2), 1);
    EXPECT_EQ(m.FindUser("ana", 0), 0);
    EXPECT_EQ(m.FindCompany(5, 1), 3);
    EXPECT_EQ(m.FindCompany(1, 2), 0);  // searched from the start index upwards
    EXPECT_EQ(m.ProgramColumnIndex("WYRN"), 2);
    EXPECT_EQ(m.ProgramColumnIndex("wyrn"), 0);

    // The target comes first, the source second. BOR takes over ANA's entries, marked as changed,
    // and company 2, where ANA has no rights, stays without an entry.
    m.BuildUserMatrix(bor, ana);
    EXPECT_EQ(m.Users[bor].Firme[1].Programi[1].Menuji, "+1");
    EXPECT_TRUE(m.Users[bor].Firme[1].Programi[1].UporabnikObstaja);
    EXPECT_TRUE(m.Users[bor].Firme[1].Programi[1].SpremembaPravic);
    EXPECT_FALSE(m.Users[bor].Firme[2].Programi[1].UporabnikObstaja);
    EXPECT_EQ(test::matrix_invariant_violation(m), "");

    // With 1 and false the texts are trimmed and the notes are added to the old ones: "*KU;" and "
    // *RB;" give "*KU;*RB;". Both change flags are set.
    m.PisiUserProgramPravice(ana, 1, 1, " +9 ", " *RB;", false, {}, 1, false);
    RecUporabnikProgram e = m.BeriUserProgramPraviceGeslo(ana, 1, 1);
    EXPECT_EQ(e.Menuji, "+9");
    EXPECT_EQ(e.Opombe, "*KU;*RB;");
    EXPECT_TRUE(e.SpremembaPravic);
    EXPECT_TRUE(e.BrisanjeUporabnika);
    // With 2 and true the notes replace the old ones and both change flags are cleared.
    m.PisiUserProgramPravice(ana, 1, 1, "+9", "*X;", false, {}, 2, true);
    e = m.BeriUserProgramPraviceGeslo(ana, 1, 1);
    EXPECT_EQ(e.Opombe, "*X;");
    EXPECT_FALSE(e.SpremembaPravic);
    EXPECT_FALSE(e.BrisanjeUporabnika);
    // There are two programs and two users, so program 3 and user 9 lie past the end; both give an
    // empty entry.
    EXPECT_TRUE(m.BeriUserProgramPraviceGeslo(ana, 1, 3).ImeProg.isEmpty());
    EXPECT_TRUE(m.BeriUserProgramPraviceGeslo(9, 1, 1).ImeProg.isEmpty());
}

}  // namespace
}  // namespace zeter
