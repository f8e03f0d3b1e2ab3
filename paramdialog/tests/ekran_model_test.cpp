// The parameter dialog's model: pages, text rows, the room for entries, the write-back
// into the caller's variables and the error focus.
#include "core/text/date_text.h"
#include "forms/typing/numeric_typing.h"
#include "paramdialog/model/ekran_confirm.h"
#include "paramdialog/model/ekran_model.h"

#include <QDate>

#include <gtest/gtest.h>

#include <map>

namespace zeter {
namespace {

using namespace ekran_kind;

// An empty caption is refused and leaves the model without pages, so dodaj_stran tells its caller
// by the return value whether a page exists. The eleven accepted ones cover the three caption
// forms: positions 1 to 9 get a numbered accelerator, the tenth gets only "&", and the eleventh
// comes out as it went in.
TEST(EkranPages, TabCaptionsAndPageArgument) {
    EkranModel m;
    EXPECT_FALSE(m.dodaj_stran(QString(), true));
    EXPECT_FALSE(m.ima_strani);
    const char* captions[] = {"Prva", "Druga", "Tretja", "4", "5", "6", "7", "8", "9", "Deseta", "Ena&jst"};
    for (const char* c : captions) ASSERT_TRUE(m.dodaj_stran(QString::fromUtf8(c), false));
    // Page indexes start at 0, so eleven pages end at 10, while the number shown in a caption is
    // the index plus one: index 8 shows "&9. ".
    EXPECT_EQ(m.max_stran, 10);
    EXPECT_EQ(m.buf_stran[0].naziv, QStringLiteral("&1. Prva"));
    EXPECT_EQ(m.buf_stran[1].naziv, QStringLiteral("&2. Druga"));
    EXPECT_EQ(m.buf_stran[8].naziv, QStringLiteral("&9. 9"));
    EXPECT_EQ(m.buf_stran[9].naziv, QStringLiteral("&Deseta"));
    EXPECT_EQ(m.buf_stran[10].naziv, QStringLiteral("Ena&jst"));
    EXPECT_EQ(m.trenutna_stran, 10);

    EkranModel three;
    three.dodaj_stran(QStringLiteral("A"), false);
    three.dodaj_stran(QStringLiteral("B"), true);
    three.dodaj_stran(QStringLiteral("C"), false);
    EXPECT_EQ(three.aktivna_stran, 1);
    // Page 1 is the active one here, so 0 and -1 giving 2 shows that they do not mean the active
    // page; 2 is the page added last. Only -99 leads to page 0, positive arguments are taken as
    // indexes, and 7 is cut back to the last page, 2.
    const std::pair<int, int> pages[] = {{-99, 0}, {0, 2}, {-1, 2}, {1, 1}, {2, 2}, {7, 2}};
    for (const auto& [arg, page] : pages) EXPECT_EQ(three.normalise_page(arg), page) << arg;
}

// Entries may be added before any page is declared and then land in buf_stran[0]. The first
// dodaj_stran takes over that same slot and moves its y from 26 back to 4, whereas the model's own
// tmp_y keeps the maximum and must not shrink with it.
TEST(EkranPages, FirstPageRestartsAtTheTop) {
    EkranModel m;
    EXPECT_EQ(m.buf_stran[0].tmp_y, 6);
    TEkranEntry e;
    e.tip = potrditev;
    m.add_entry(e, 20, false);
    EXPECT_EQ(m.buf_stran[0].tmp_y, 26);
    m.dodaj_stran(QStringLiteral("Prva"), false);
    EXPECT_EQ(m.buf_stran[0].tmp_y, 4);
    m.dodaj_stran(QStringLiteral("Druga"), false);
    EXPECT_EQ(m.buf_stran[1].tmp_y, 4);
    EXPECT_EQ(m.tmp_y, 26);  // the highest y any page reached
}

// plan_text_row only computes kind, position and advance; dodaj_text, checked at the end, applies
// such a row to the model. The advance is how far the page's y moves, which can be more than the
// row's height.
TEST(EkranTextRows, BlankRowsAndSeparators) {
    struct Case {
        const char* st;
        int visina;
        bool panel;
        int page_y;
        TextRowPlan::Kind kind;
        int top, height, advance;
    };
    using K = TextRowPlan::Kind;
    // Separators start 3 below the page's y and take their height plus 6: "=" at y 10 stands at
    // 13, is 6 high and advances 12. The panel also starts 3 lower, but its 24 advance only 28. A
    // blank row is dropped at y 4 and 6, the two possible page starts, unless a height is given.
    const Case cases[] = {
        {"", 0, false, 6, K::Nothing, 0, 0, 0},   // no empty line at the top of a page
        {"  ", 0, false, 4, K::Nothing, 0, 0, 0},
        {"", 0, false, 40, K::Label, 40, 6, 6},  // a 6-pixel gap further down
        {".", 0, false, 6, K::Label, 6, 6, 6},   // "." gives the gap even at the top
        {"", 12, false, 6, K::Label, 6, 12, 12},
        {"-", 0, false, 10, K::Separator, 13, 4, 10},
        {"=", 0, false, 10, K::Separator, 13, 6, 12},
        {"*", 9, false, 10, K::Separator, 13, 9, 15},
        {"Naslov", 0, true, 10, K::Panel, 13, 24, 28},
        {"Besedilo", 0, false, 10, K::Label, 10, 15, 15},
    };
    for (const Case& c : cases) {
        const TextRowPlan p = plan_text_row(QString::fromUtf8(c.st), c.visina, c.panel, c.page_y, 16, 15);
        EXPECT_EQ(p.kind, c.kind) << c.st << " at " << c.page_y;
        EXPECT_EQ(p.top, c.top) << c.st;
        EXPECT_EQ(p.height, c.height) << c.st;
        EXPECT_EQ(p.advance, c.advance) << c.st;
    }
    // A dropped blank row must not use up a sequence number, so zaporedna stays 0 until the
    // separator arrives. That one moves the page from its initial 6 by 10 to 16.
    EkranModel m;
    m.dodaj_text(QString(), 0, 0, false, 16, 15);
    EXPECT_EQ(m.zaporedna, 0);
    m.dodaj_text(QStringLiteral("-"), 0, 0, false, 16, 15);
    EXPECT_EQ(m.zaporedna, 1);
    EXPECT_EQ(m.buf_stran[0].tmp_y, 16);
}

// Entries are numbered from 1, so slot 0 of the buffer counts towards the room but holds no entry.
// With 48 entries the room is still 50; the 49th raises it to 100, before the last slot would be
// needed.
TEST(EkranEntries, RoomGrowsByFifty) {
    EkranModel m;
    TEkranEntry e;
    e.tip = potrditev;
    m.add_entry(e, 10, false);
    EXPECT_EQ(m.max_length, 50);
    for (int i = 2; i <= 48; ++i) m.add_entry(e, 10, false);
    EXPECT_EQ(m.max_length, 50);
    // The third argument makes this entry the active one. The 151 entries added afterwards pass
    // false.
    m.add_entry(e, 10, true);
    EXPECT_EQ(m.max_length, 100);
    EXPECT_EQ(m.aktivna_buf, 49);
    for (int i = 50; i <= 200; ++i) m.add_entry(e, 10, false);
    EXPECT_EQ(m.max_buf, 200);
    EXPECT_EQ(m.buf_stran[0].min_buf_ix, 1);
    EXPECT_EQ(m.buf_stran[0].max_buf_ix, 200);
    // Every entry advances the page by its own height of 10, so 200 of them take the y from 6 to
    // 2006, with no wrap to another page.
    EXPECT_EQ(m.buf_stran[0].tmp_y, 6 + 200 * 10);
}

// The caller's variables of one dialog and the values its controls hold.
struct Caller {
    // Each starting value differs from what fill() leads to, so a variable that was not written
    // can be told from one that was. Keep that when changing either side: a radio starting at -1,
    // for example, would hide a missing write of "nothing selected".
    double datum = 45000;
    double od = 1, do_ = 2;
    CurrencyValue znesek = 5;
    int radio = 3;
    int sifra = 9;
    int stevilo = 7;
    QString ime = QStringLiteral("staro");
    bool kljukica = false;
    double realno = 1.5;
    QString sifra_c = QStringLiteral("X");
    int izbira = 0;
    QString izbira_text;
    int sif_od = 1, sif_do = 2;
    QStringList vrstice = {QStringLiteral("a")};
    int izhod = -1;
};

// Stands in for the form: the real model with a map in place of the widgets. The bindings refer to
// the caller's variables, so the Caller has to live as long as confirmations are made.
struct Dialog {
    EkranModel m;
    std::map<std::pair<int, int>, QVariant> shown;  // (entry, control) -> value

    // Returns the entry's number, which is also its index in m.buf and the first half of the key
    // in shown. The fixed height of 21 only affects the page's y, which the confirmation tests do
    // not look at.
    int add(int tip, VariableBinding p1, VariableBinding p2 = {}, int pod_tip = 0) {
        TEkranEntry e;
        e.tip = tip;
        e.pod1 = std::move(p1);
        e.pod2 = std::move(p2);
        e.pod_tip = pod_tip;
        return m.add_entry(std::move(e), 21, false);
    }
    void set(int entry, int control, QVariant v) { shown[{entry, control}] = std::move(v); }
    // Without an argument the question callback is an empty std::function, which suits dialogs
    // that have no confirmation text set.
    ConfirmResult confirm(std::function<bool(const QString&)> ask = {}) {
        ConfirmInput in;
        in.ask_confirmation = std::move(ask);
        // The callback receives only the entry, so its number is found by comparing addresses with
        // the buffer. This needs zakljuci_vnos to pass the buffer's own element; for a copy no
        // address would match and every control would read as an invalid QVariant. The same value
        // comes back for a control the test never set.
        in.read_control = [this](const TEkranEntry& e, int control) {
            for (int i = 1; i <= m.max_buf; ++i)
                if (&m.buf[i] == &e) {
                    auto it = shown.find({i, control});
                    return it == shown.end() ? QVariant() : it->second;
                }
            return QVariant();
        };
        in.printer_port = [](int) { return 0; };
        return zakljuci_vnos(m, in);
    }
};

struct Built {
    int datum, dva, znesek, radio, sifra, stevilo, ime, kljukica, realno, sifra_c, izbira, izbira_text, range,
        vrstice, izhod, kopije;
};

// Adds one entry for each kind under test. The order matters to the tests: datum comes first and
// ime sits in the middle, so together they show whether anything was written before or after a
// failing entry.
Built build(Dialog& d, Caller& c) {
    Built b{};
    b.datum = d.add(datum, VariableBinding::of(c.datum));
    b.dva = d.add(dva_datuma, VariableBinding::of(c.od), VariableBinding::of(c.do_));
    b.znesek = d.add(znesek, VariableBinding::of(c.znesek));
    b.radio = d.add(radio, VariableBinding::of(c.radio));
    b.sifra = d.add(sifrant_i, VariableBinding::of(c.sifra));
    b.stevilo = d.add(celo_stevilo, VariableBinding::of(c.stevilo));
    b.ime = d.add(besedilo, VariableBinding::of(c.ime));
    b.kljukica = d.add(potrditev, VariableBinding::of(c.kljukica));
    b.realno = d.add(realno, VariableBinding::of(c.realno));
    b.sifra_c = d.add(sifrant_c, VariableBinding::of(c.sifra_c));
    b.izbira = d.add(seznam, VariableBinding::of(c.izbira));
    // The sub-type 1 makes the list hand back the chosen text; the entry above it, with sub-type
    // 0, hands back the index.
    b.izbira_text = d.add(seznam, VariableBinding::of(c.izbira_text), {}, 1);
    b.range = d.add(sifrant_od_do_i, VariableBinding::of(c.sif_od), VariableBinding::of(c.sif_do));
    b.vrstice = d.add(memo, VariableBinding::of(c.vrstice));
    // An output field with both previews and a copies field.
    b.izhod = d.add(radio, VariableBinding::of(c.izhod));
    // The output record and the copies field refer to each other, so they are linked in two steps.
    // The record needs the number of the output entry first; the copies field then binds to the
    // count inside the stored record, and only after that is its own number known and entered
    // there.
    TEkranCopies rec;
    rec.ok_izpis_ekran = rec.ok_izpis_grid = true;
    rec.ix_buf_izhod = b.izhod;
    const int k = d.m.add_output_record(rec);
    b.kopije = d.add(celo_stevilo, VariableBinding::of(d.m.buf_kopije[k].stevilo));
    d.m.buf_kopije[k].ix_buf_kopije = b.kopije;
    return b;
}

// Sets every control to a value that can be confirmed, including the awkward ones: an empty date,
// no radio selection, a code that is not a number and an empty integer. A test that wants a
// failure overrides a single control afterwards.
void fill(Dialog& d, const Built& b) {
    d.set(b.datum, 1, QStringLiteral("5.3.2024"));
    d.set(b.dva, 1, QString());
    d.set(b.dva, 2, QStringLiteral("31.12.2024"));
    // Dot for thousands and comma for decimals. The currency variable counts ten-thousandths, so
    // 1234.5678 is expected back as 12345678 without rounding.
    d.set(b.znesek, 1, QStringLiteral("1.234,5678"));
    d.set(b.radio, 1, QVariant());  // nothing selected
    d.set(b.sifra, 1, QStringLiteral("abc"));
    d.set(b.stevilo, 1, QStringLiteral(""));
    d.set(b.ime, 1, QStringLiteral("novo"));
    d.set(b.kljukica, 1, true);
    d.set(b.realno, 1, QStringLiteral("2,25"));
    d.set(b.sifra_c, 1, QStringLiteral("K7"));
    d.set(b.izbira, 1, 4);
    d.set(b.izbira_text, 1, QStringLiteral("Drugo"));
    d.set(b.range, 1, QStringLiteral("10"));
    d.set(b.range, 2, QStringLiteral("20"));
    d.set(b.vrstice, 1, QStringList{QStringLiteral("x"), QStringLiteral("y")});
    d.set(b.izhod, 1, 2);
    d.set(b.kopije, 1, QStringLiteral("2"));
}

// Confirms once and compares every variable. The empty or unusable inputs have fixed results: 0
// for the date, the code and the integer, and -1 for the radio group.
TEST(EkranConfirm, WritesEveryKindBack) {
    Caller c;
    Dialog d;
    const Built b = build(d, c);
    fill(d, b);
    const ConfirmResult r = d.confirm();
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(c.datum, encode_date(QDate(2024, 3, 5)));
    EXPECT_EQ(c.od, 0);  // an empty date writes "no date"
    EXPECT_EQ(c.do_, encode_date(QDate(2024, 12, 31)));
    EXPECT_EQ(c.znesek, 12345678);
    EXPECT_EQ(c.radio, -1);
    EXPECT_EQ(c.sifra, 0);  // a code that is not a number
    EXPECT_EQ(c.stevilo, 0);
    EXPECT_EQ(c.ime, QStringLiteral("novo"));
    EXPECT_TRUE(c.kljukica);
    EXPECT_DOUBLE_EQ(c.realno, 2.25);
    EXPECT_EQ(c.sifra_c, QStringLiteral("K7"));
    EXPECT_EQ(c.izbira, 4);
    EXPECT_EQ(c.izbira_text, QStringLiteral("Drugo"));
    EXPECT_EQ(c.sif_od, 10);
    EXPECT_EQ(c.sif_do, 20);
    EXPECT_EQ(c.vrstice, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(c.izhod, 201);  // the first printer, two copies

    // Confirming again after the caller's check writes everything again.
    c = Caller{};
    // Assigning a fresh Caller keeps the addresses, so the bindings still reach the same
    // variables. The output selection moves from 2 to 1, one of the two previews, and gives -100
    // although the copies field still holds 2.
    d.set(b.izhod, 1, 1);
    ASSERT_TRUE(d.confirm().ok);
    EXPECT_EQ(c.ime, QStringLiteral("novo"));
    EXPECT_EQ(c.izhod, -100);
}

// The question has to come before the first write, otherwise a "no" would leave some variables
// changed. A decline returns ok false with an empty error, which is how a caller tells it from a
// failed check.
TEST(EkranConfirm, CancelAndDeclineLeaveTheVariables) {
    Caller c;
    Dialog d;
    const Built b = build(d, c);
    fill(d, b);
    d.m.besedilo_potrditev = QStringLiteral("Ali želite nadaljevati?");
    QString asked;
    const ConfirmResult r = d.confirm([&](const QString& q) {
        asked = q;
        return false;
    });
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.isEmpty());
    EXPECT_EQ(asked, d.m.besedilo_potrditev);
    const Caller untouched;
    EXPECT_EQ(c.ime, untouched.ime);
    EXPECT_EQ(c.datum, untouched.datum);
    EXPECT_EQ(c.izhod, untouched.izhod);
    EXPECT_TRUE(d.confirm([](const QString&) { return true; }).ok);
    EXPECT_EQ(c.ime, QStringLiteral("novo"));
}

// Every field is checked before any is written. The result names the entry and the control, so for
// a pair of fields the caller learns which half is wrong.
TEST(EkranConfirm, ValuesAFieldCannotHoldWriteNothing) {
    struct Case {
        const char* what;
        int control;
        QString value;
        QString error;
    };
    // The two long integers fall outside 32 bits on either side and get the "too large" message,
    // while 1e300 in the currency field is reported as an invalid number. The range case sets only
    // the end to 5; its start stays at the 10 from fill(), which makes the order wrong.
    const Case cases[] = {
        {"datum", 1, QStringLiteral("31.2.2024"), invalid_date_message(QStringLiteral("31.2.2024"))},
        {"dva", 2, QStringLiteral("jutri"), invalid_date_message(QStringLiteral("jutri"))},
        {"znesek", 1, QStringLiteral("12a"), invalid_number_message(QStringLiteral("12a"))},
        {"znesek", 1, QStringLiteral("1e300"), invalid_number_message(QStringLiteral("1e300"))},
        {"stevilo", 1, QStringLiteral("99999999999"),
         number_too_large_message(QStringLiteral("99999999999"), kIntegerFieldLimit)},
        {"stevilo", 1, QStringLiteral("-3000000000"),
         number_too_large_message(QStringLiteral("-3000000000"), kIntegerFieldLimit)},
        {"stevilo", 1, QStringLiteral("1,5"), invalid_number_message(QStringLiteral("1,5"))},
        {"realno", 1, QStringLiteral("x"), invalid_number_message(QStringLiteral("x"))},
        {"range", 2, QStringLiteral("5"), range_order_message()},
    };
    for (const Case& k : cases) {
        Caller c;
        Dialog d;
        const Built b = build(d, c);
        fill(d, b);
        const std::map<std::string, int> entries = {{"datum", b.datum}, {"dva", b.dva}, {"znesek", b.znesek},
                                                    {"stevilo", b.stevilo}, {"realno", b.realno}, {"range", b.range}};
        const int entry = entries.at(k.what);
        d.set(entry, k.control, k.value);
        const ConfirmResult r = d.confirm();
        EXPECT_FALSE(r.ok) << k.what;
        EXPECT_EQ(r.error, k.error) << k.what;
        EXPECT_EQ(r.entry, entry) << k.what;
        EXPECT_EQ(r.control, k.control) << k.what;
        EXPECT_EQ(c.ime, Caller{}.ime) << k.what;  // nothing written, not even the entries before
        EXPECT_EQ(c.datum, Caller{}.datum) << k.what;
    }
}

// An empty end is stored as 0, which is below the start of 10. The order check therefore has to
// skip an open end instead of comparing the stored numbers.
TEST(EkranConfirm, OpenRangeEndIsNotAnError) {
    Caller c;
    Dialog d;
    const Built b = build(d, c);
    fill(d, b);
    d.set(b.range, 2, QString());
    ASSERT_TRUE(d.confirm().ok);
    EXPECT_EQ(c.sif_do, 0);
}

// Unlike the field checks, the folder check runs during the writing: the entry before it is
// already changed when it fails, and the one after it is not reached.
TEST(EkranConfirm, FolderOutsideTheWorkingFolder) {
    QString before = QStringLiteral("prej"), folder = QStringLiteral("/x"), after = QStringLiteral("potem");
    Dialog d;
    const int e1 = d.add(besedilo, VariableBinding::of(before));
    const int e2 = d.add(direktorij, VariableBinding::of(folder));
    const int e3 = d.add(besedilo, VariableBinding::of(after));
    d.set(e1, 1, QStringLiteral("novo"));
    d.set(e3, 1, QStringLiteral("novo"));
    ConfirmInput in;
    std::map<int, QString> shown = {{e1, "novo"}, {e2, "/data/firma/../drugo"}, {e3, "novo"}};
    // The index comes from pointer distance, so the entry must again be the buffer's own element.
    // The map is captured by reference, which lets later changes to shown[e2] take effect without
    // a new callback.
    in.read_control = [&](const TEkranEntry& e, int) { return QVariant(shown[int(&e - &d.m.buf[0])]); };
    in.locked_folder = QStringLiteral("/data/firma1/");
    const ConfirmResult r = zakljuci_vnos(d.m, in);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, QStringLiteral("Nimate dostopa do izbrane mape!"));
    EXPECT_EQ(r.entry, e2);
    EXPECT_EQ(before, QStringLiteral("novo"));  // entries before the folder are written
    EXPECT_EQ(after, QStringLiteral("potem"));

    // The text begins with the locked folder, yet resolves to /data/drugo. Comparing the raw
    // strings would let it through.
    shown[e2] = QStringLiteral("/data/firma1/../drugo");  // leads out of it
    EXPECT_FALSE(zakljuci_vnos(d.m, in).ok);
    shown[e2] = QStringLiteral("/data/firma1");  // the working folder itself
    EXPECT_TRUE(zakljuci_vnos(d.m, in).ok);
    EXPECT_EQ(folder, QStringLiteral("/data/firma1"));
    // Whole names and their case count: these are other folders.
    in.locked_folder = QStringLiteral("/data/001");
    // /data/0010 begins with the characters of /data/001, so the comparison has to end at a path
    // separator. Further down, the differing case of FIRMA1 also makes it another folder.
    shown[e2] = QStringLiteral("/data/0010");
    EXPECT_FALSE(zakljuci_vnos(d.m, in).ok);
    in.locked_folder = QStringLiteral("/data/firma1/");
    shown[e2] = QStringLiteral("/data/FIRMA1");
    EXPECT_FALSE(zakljuci_vnos(d.m, in).ok);
    // An unset locked_folder means no restriction, so a path anywhere is accepted.
    in.locked_folder.reset();
    shown[e2] = QStringLiteral("/drugje");
    EXPECT_TRUE(zakljuci_vnos(d.m, in).ok);
}

// The reported error carries the variable's address and error_focus looks for the binding with
// that address. The second variable of a pair gives control 2, the first gives control 1.
TEST(EkranErrorFocus, FindsTheBoundVariable) {
    Caller c;
    Dialog d;
    const Built b = build(d, c);
    EXPECT_FALSE(d.m.error_focus());
    d.m.javi_napako(QStringLiteral("Napačen obseg!"), &c.sif_do);
    std::optional<ErrorFocus> f = d.m.error_focus();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->entry, b.range);
    EXPECT_EQ(f->control, 2);
    d.m.javi_napako(QStringLiteral("x"), &c.ime);
    f = d.m.error_focus();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->entry, b.ime);
    EXPECT_EQ(f->control, 1);
    // A variable bound to no entry yields no focus, and the previous hit on ime must not linger.
    int other = 0;
    d.m.javi_napako(QStringLiteral("x"), &other);
    EXPECT_FALSE(d.m.error_focus());
}

}  // namespace
}  // namespace zeter
