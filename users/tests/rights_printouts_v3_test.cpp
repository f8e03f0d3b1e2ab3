// The V3 rights printouts on a recording report: rows of both layouts, the bottom frame
// of each block, the user groups, the company rules, the lookup column and the ranges
// read with bound values.
#include "forms/interfaces/report_object.h"
#include "users/tests/users_fixture.h"
#include "users/v3/rights_printouts_v3.h"

#include <gtest/gtest.h>

namespace zeter {
namespace {

// Keeps the columns' variables and, per printed record, the values with the frame.
class GroupedListReport : public PForm {
public:
    // The suffix shows how a column was added: "#1" for a grouping level, "@ZAVIZ.SIFRA.NAZIV" for
    // a lookup column. One string comparison then checks the order, the text and the kind of the
    // columns.
    QStringList captions;
    QStringList lines;  // values joined by "|", then " [S]" when framed
    // Titles are noted when a record is printed, not when they are set, so a title whose listing
    // prints no row leaves no trace here.
    QStringList titles;
    bool Init(int, int, const QString& title, const QString&, bool) override {
        fields().title = title;
        return true;
    }
    // Only the address of the variable is kept. The printout must keep its variables in place
    // while it prints and fill them before each PrintRecord. A level 1 column also becomes the
    // value GroupChanged watches.
    bool AddTextColumn(int, const QString& caption, int, const QString* v, int level, db::Dataset*, const QString&,
                       const QString&, int, const QString&) override {
        captions << caption + (level ? "#" + QString::number(level) : QString());
        columns_.push_back({v, nullptr});
        if (level == 1) group_ = v;
        return true;
    }
    // The pair holds both the name and the number; a non-null number pointer is what makes
    // PrintRecord write "10=Deseta" instead of the plain text.
    bool AddIntegerLookupColumn(int, const QString& caption, int, const int* v, const QString* name, int,
                                db::Dataset*, const QString&, const QString&, const QString&, int, const QString&,
                                const QString& table, const QString& key, const QString& name_field) override {
        captions << caption + "@" + table + "." + key + "." + name_field;
        columns_.push_back({name, v});
        return true;
    }
    // Each call moves the remembered value forward, so asking twice for the same record gives true
    // and then false. last_group_ starts empty, so the first named user counts as a change;
    // without a level 1 column the answer is always false.
    bool GroupChanged() override {
        const bool changed = group_ && *group_ != last_group_;
        if (group_) last_group_ = *group_;
        return changed;
    }
    void PrintGroupHeader1(const QString& text, int, double, const QString&, double, int, int, int, bool) override {
        lines << "== " + text + (fields().page_per_group ? " (new page)" : "");
    }
    void PrintRecord(int, int, double, double) override {
        QStringList values;
        for (const auto& [text, number] : columns_)
            values << (number ? QString::number(*number) + "=" + *text : *text);
        // The frame is read from the fields at each record, so a printout has to set it before the
        // last row of a block and clear it again for the next one.
        lines << values.join("|") + (fields().default_frame.isEmpty() ? QString() : " [" + fields().default_frame + "]");
        if (titles.isEmpty() || titles.last() != fields().title) titles << fields().title;
    }
    // Page breaks go into the same list as the rows, so a test sees between which rows they fall.
    void NewPage() override { lines << "-- page"; }
    void PrintLeftLine(const QString& t) override { lines << t; }
    void EndListing() override {}
    bool Finish() override { return true; }

private:
    std::vector<std::pair<const QString*, const int*>> columns_;
    // Points at a variable of the printout, so it may be followed only while that printout is
    // running.
    const QString* group_ = nullptr;
    QString last_group_;
};

RightsV3Buffers buffers() {
    RightsV3Buffers b;
    b.firme = {{5, "Peta"}, {10, "Deseta"}, {123, "Stota"}};
    b.programi = QStringList{"", "TQ", "WYRN"};
    // The returned reference points into b.users and the next push_back may move the records. Each
    // user is therefore filled inside its own block before the next add.
    const auto add = [&](const QString& name) -> RecUporabnik& {
        RecUporabnik r;
        r.Podatki.Naziv = name;
        b.users.push_back(r);
        b.index[name] = static_cast<int>(b.users.size()) - 1;
        return b.users.back();
    };
    {
        RecUporabnik& ana = add("ANA");
        dodaj_user_program(ana, "TQ");
        dodaj_user_program(ana, "WYRN");
        dodaj_program_pravice(ana, {0, "TQ", "+T", {}, 0, {}, false});
        dodaj_program_pravice(ana, {0, "WYRN", "+W", {}, 0, {}, false});
        dodaj_prepoved_firma(ana, 5);
        dodaj_firma_program(ana, {10, "TQ", "+I", {}, 0, {}, false});
    }
    {
        RecUporabnik& bor = add("BOR");  // only a forbidden company and an individual right
        dodaj_prepoved_firma(bor, 10);
        dodaj_firma_program(bor, {10, "WYRN", "+B", {}, 0, {}, false});
    }
    add("CENE");  // no rights
    // Pushed directly and not through add, so this record gets no entry in b.index.
    b.users.push_back(deleted_user_record());
    return b;
}

TEST(RightsPrintoutsV3, PerUserByProgramsWithGroupsAndFrames) {
    GroupedListReport r;
    RightsPrintoutOptions o;
    o.by_programs = true;
    o.per_user = true;
    // CENE has no rights, and buffers() puts neither "--" nor "NOBODY" into the index; none of the
    // three may produce a heading or a row.
    print_user_rights_v3(r, buffers(), {"ANA", "BOR", "CENE", "--", "NOBODY"}, o);
    EXPECT_EQ(r.captions, QStringList({"Uporabnik#1", "Uporabnik", "Vrsta pravice", "Program", "Podjetje", "Pravice"}));
    // Only the last row of a block carries the frame: TQ is plain and WYRN is framed, while a
    // block of one row is framed at once. BOR has no program right, so that block is left out.
    EXPECT_EQ(r.lines, QStringList({"== Uporabnik: ANA",
                                    "ANA|ANA|Pravice programa|TQ||+T",
                                    "ANA|ANA|Pravice programa|WYRN||+W [S]",
                                    "ANA|ANA|Prepoved podjetja||(05) Peta| [S]",
                                    "ANA|ANA|Individualne Pravice|TQ|(10) Deseta|+I [S]",
                                    "== Uporabnik: BOR",
                                    "BOR|BOR|Prepoved podjetja||(10) Deseta| [S]",
                                    "BOR|BOR|Individualne Pravice|WYRN|(10) Deseta|+B [S]"}));
}

TEST(RightsPrintoutsV3, MatrixLayoutKeepsTheProgramRowOfEveryListedUser) {
    GroupedListReport r;
    print_user_rights_v3(r, buffers(), {"ANA", "BOR"}, {});
    EXPECT_EQ(r.captions,
              QStringList({"Uporabnik", "Vrsta pravice", "TQ", "WYRN", "Podjetje", "Program", "Pravice"}));
    // Programs are columns here, so a user's program rights fit in one row without a frame. BOR
    // gets that row too, with all its cells empty, unlike in the layout by programs.
    EXPECT_EQ(r.lines, QStringList({"ANA|Pravice programa|TQ|WYRN|||",
                                    "ANA|Prepoved podjetja|||(05) Peta|| [S]",
                                    "ANA|Individualne Pravice|||(10) Deseta|TQ|+I [S]",
                                    "BOR|Pravice programa|||||",
                                    "BOR|Prepoved podjetja|||(10) Deseta|| [S]",
                                    "BOR|Individualne Pravice|||(10) Deseta|WYRN|+B [S]"}));
}

TEST(RightsPrintoutsV3, CompanyRulesLookupColumnAndPages) {
    GroupedListReport r;
    RightsPrintoutOptions o;
    o.by_programs = true;
    o.lookup_column = true;
    print_company_rights_v3(r, buffers(), {5, 10}, {"ANA", "BOR", "CENE"}, o);
    EXPECT_EQ(r.captions.first(), "Podjetje@ZAVIZ.SIFRA.NAZIV");
    // Company 5 is forbidden to ANA and BOR has no program right: nothing; company 10:
    // ANA's program rights and her individual right, BOR's prohibition and his right.
    EXPECT_EQ(r.lines, QStringList({"-- page",
                                    "10=Deseta|ANA|Pravice programa|TQ||+T",
                                    "10=Deseta|ANA|Pravice programa|WYRN||+W [S]",
                                    "10=Deseta|ANA|Individualne Pravice|TQ|(10) Deseta|+I [S]",
                                    "10=Deseta|BOR|Prepoved podjetja||(10) Deseta| [S]",
                                    "10=Deseta|BOR|Individualne Pravice|WYRN|(10) Deseta|+B [S]"}));
    // Company 5 printed no record, so neither its title nor a page of its own shows up.
    EXPECT_EQ(r.titles, QStringList({"Seznam pravic za podjetje (10) Deseta"}));

    // With the grouping each company's first heading opens a page.
    GroupedListReport g;
    o.per_user = true;
    o.lookup_column = false;
    print_company_rights_v3(g, buffers(), {10, 123}, {"ANA"}, o);
    // The heading itself carries the new page, so no separate "-- page" line comes before it.
    EXPECT_EQ(g.lines.first(), "== Uporabnik: ANA (new page)");
    EXPECT_EQ(g.lines.filter("== ").size(), 2);  // ANA again under company 123
}

TEST(RightsPrintoutsV3, RangesAreReadWithBoundValues) {
    test::UsersDatabase d;
    for (const char* n : {"ANA", "BOR", "O'NEIL", "ZALA"})
        d.db.exec(QStringLiteral("INSERT INTO UPORABNIK_PODATKI (NAZIV, GESLO) VALUES ('%1', 'h')")
                      .arg(QString::fromLatin1(n).replace("'", "''")));
    for (int f : {5, 10, 20}) d.db.exec(QStringLiteral("INSERT INTO ZAVIZ (SIFRA, NAZIV) VALUES (%1, 'x')").arg(f));
    bool ok = false;
    EXPECT_EQ(read_printout_users(d.name(), {}, {}, &ok), QStringList({"ANA", "BOR", "O'NEIL", "ZALA"}));
    EXPECT_TRUE(ok);
    // Both ends belong to the range: "B" sorts after ANA and before BOR, and O'NEIL itself is
    // still returned.
    EXPECT_EQ(read_printout_users(d.name(), "B", "O'NEIL", &ok), QStringList({"BOR", "O'NEIL"}));
    // As a bound value this is just a lower limit that sorts before the letters, so all four names
    // stay in the range.
    EXPECT_EQ(read_printout_users(d.name(), "' or 1=1 --", {}, &ok), QStringList({"ANA", "BOR", "O'NEIL", "ZALA"}));
    EXPECT_EQ(read_printout_companies(d.name(), 10, 10, &ok), std::vector<int>({10}));
    // An upper limit of 0 leaves the range open: from 6 upwards gives 10 and 20.
    EXPECT_EQ(read_printout_companies(d.name(), 6, 0, &ok), std::vector<int>({10, 20}));
}

}  // namespace
}  // namespace zeter
