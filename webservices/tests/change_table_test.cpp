// The change tables of a synchronisation run: fields and widths, the rows one compared
// record gives on either side, distribution items, and the repair of mis-read letters.
#include "webservices/sync/change_table.h"

#include "core/memdata/mem_dataset.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace zeter::cloud {
namespace {

using memdata::MemDataset;

// A plain copy of one table row, so a test can hold several rows at once and compare them after
// the cursor has moved on. The two dates are reduced to set or not set. rows_of fills the struct
// by position, so the order of the members here must match the order of the values there.
struct Row {
    QString g_e, sifrant, akcija, sifra, polje, stara, nova;
    bool lokalno, emerko;
};

// Moves the cursor of the dataset it is given: it starts at the first row, whatever the position
// was, and leaves the table at eof.
std::vector<Row> rows_of(MemDataset& t) {
    std::vector<Row> out;
    for (t.first(); !t.eof(); t.next())
        out.push_back({t.field("G_E").as_string(), t.field("SIFRANT").as_string(), t.field("AKCIJA").as_string(),
                       t.field("SIFRA").as_string(), t.field("POLJE").as_string(),
                       t.field("STARA_VREDNOST").as_string(), t.field("NOVA_VREDNOST").as_string(),
                       !t.field("LOKALNO_DT").is_null(), !t.field("EMERKO_DT").is_null()});
    return out;
}

// A local dataset with the given fields (all texts but SYNC_HASH_DATE), one row.
std::unique_ptr<MemDataset> local_row(const std::vector<std::pair<QString, QVariant>>& values) {
    auto d = std::make_unique<MemDataset>("LOCAL");
    // The fields take their names and order from the pairs, and all of them exist before the
    // dataset is opened. A test therefore gives only the columns it needs, and a column it leaves
    // out is absent from the dataset, not null.
    for (const auto& [name, value] : values)
        d->add_field(name, name == u"SYNC_HASH_DATE" ? db::FieldType::Timestamp : db::FieldType::VarChar, 80);
    d->open();
    d->append();
    for (const auto& [name, value] : values) d->set_value(name, value);
    d->post();
    // Leaves the dataset standing on its only row.
    d->first();
    return d;
}

const QDateTime kLocalUtc(QDate(2024, 3, 1), QTime(10, 0), QTimeZone::utc());
const QDateTime kCloudUtc(QDate(2024, 3, 2), QTime(11, 0), QTimeZone::utc());

TEST(ChangeTable, HasTheNineFieldsAndCutsLongTexts) {
    auto t = create_change_table();
    ASSERT_TRUE(t->active());
    ASSERT_EQ(t->field_count(), 9);
    EXPECT_EQ(t->active_index(), "mt1");
    // The three texts lie past their widths: a code of 25 characters is cut to 20, and values of
    // 100 and 71 are cut to 70. The 71 is the nearest case, one character too long. The invalid
    // QDateTime at the end must arrive as a null EMERKO_DT.
    ASSERT_TRUE(append_change_row(*t, "eMerko", "Partner", "Popravljanje", QString(25, u'1'), "NAZIV",
                                  QString(100, u'a'), QString(71, u'b'), kLocalUtc, QDateTime()));
    const std::vector<Row> rows = rows_of(*t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sifra.size(), 20);
    EXPECT_EQ(rows[0].stara.size(), 70);
    EXPECT_EQ(rows[0].nova.size(), 70);
    EXPECT_TRUE(rows[0].lokalno);
    EXPECT_FALSE(rows[0].emerko);
}

TEST(ChangeTable, RepairsTheTenMisreadLetters) {
    // Each left-hand text is the UTF-8 form of a letter read byte by byte as Windows-1250. For
    // example, č is C4 8D in UTF-8, and those bytes read as Ä and Ť. Two second bytes, A0 and 90,
    // have no visible character and are written as QChar. The last two cases must come back
    // unchanged: correct letters, and an Ä that no matching second character follows.
    const std::pair<QString, QString> cases[] = {
        {QString::fromUtf8("ÄŤ"), QString::fromUtf8("č")},
        {QString::fromUtf8("Ĺˇ"), QString::fromUtf8("š")},
        {QString::fromUtf8("Ĺľ"), QString::fromUtf8("ž")},
        {QString::fromUtf8("Ä‡"), QString::fromUtf8("ć")},
        {QString::fromUtf8("Ä‘"), QString::fromUtf8("đ")},
        {QString::fromUtf8("ÄŚ"), QString::fromUtf8("Č")},
        {QString::fromUtf8("Ĺ") + QChar(0xA0), QString::fromUtf8("Š")},
        {QString::fromUtf8("Ĺ˝"), QString::fromUtf8("Ž")},
        {QString::fromUtf8("Ä†"), QString::fromUtf8("Ć")},
        {QString::fromUtf8("Ä") + QChar(0x90), QString::fromUtf8("Đ")},
        {QString::fromUtf8("KoÄŤevje, Ĺ") + QChar(0xA0) + "kofja Loka",
         QString::fromUtf8("Kočevje, Škofja Loka")},
        {QString::fromUtf8("Čaša že"), QString::fromUtf8("Čaša že")},
        {QString::fromUtf8("Ä sam"), QString::fromUtf8("Ä sam")},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(repair_utf8_letters(in), out) << in.toStdString();
}

TEST(ChangeTable, DistributionItemsCompareByContentAndShowCut) {
    const std::vector<DistributionItem> cloud{{1, 0, 0, 33.33333}, {2, 0, 0, 66.66667}};
    // The order is reversed and the shares differ by about 0.00003, and the lists still count as
    // equal. Further down, 33.3330 against 33.33333 is off by about 0.0003 and counts as
    // different, so the tolerance lies between the two.
    const std::vector<DistributionItem> reordered{{2, 0, 0, 66.6667}, {1, 0, 0, 33.3333}};
    EXPECT_FALSE(distribution_items_differ(cloud, reordered));
    EXPECT_TRUE(distribution_items_differ(cloud, {{1, 0, 0, 33.33333}}));
    EXPECT_TRUE(distribution_items_differ(cloud, {{1, 0, 0, 33.33333}, {2, 0, 1, 66.66667}}));
    EXPECT_TRUE(distribution_items_differ(cloud, {{1, 0, 0, 33.3330}, {2, 0, 0, 66.66667}}));
    // Two equal items may not both take one local item.
    EXPECT_TRUE(distribution_items_differ({{1, 0, 0, 50}, {1, 0, 0, 50}}, {{1, 0, 0, 50}, {1, 0, 0, 49}}));
    // Items are written as three codes and the share, joined by "; ". The share has a decimal
    // comma and no trailing zeros: 7.5 becomes "7,5" and 100 stays "100".
    EXPECT_EQ(format_distribution_items(cloud), "1/0/0/33,33333; 2/0/0/66,66667");
    EXPECT_EQ(format_distribution_items({{1, 2, 3, 7.5}, {4, 5, 6, 100}}), "1/2/3/7,5; 4/5/6/100");

    // Long lists that differ only past the 70th character: different, shown alike.
    std::vector<DistributionItem> long_a, long_b;
    // Each item prints as ten characters, such as "1/1/1/12,5", and the separator adds two, so
    // eight items need 94. The eighth item starts after 84 characters, beyond the cut at 70, so
    // its 12.4 cannot be seen in the text.
    for (int i = 1; i <= 8; ++i) {
        long_a.push_back({i, i, i, 12.5});
        long_b.push_back({i, i, i, i == 8 ? 12.4 : 12.5});
    }
    EXPECT_TRUE(distribution_items_differ(long_a, long_b));
    EXPECT_EQ(format_distribution_items(long_a).size(), 70);
    EXPECT_EQ(format_distribution_items(long_a), format_distribution_items(long_b));
}

TEST(ChangeTable, RowsOfOneRecordFollowTheSide) {
    auto t = create_change_table();
    // A partner that differs only in NAZIV2: one row, the local value old on the local side.
    TPartnerSyncList p;
    p.Sifra = 7;
    p.Naziv = "Janez";
    p.Naziv2 = "Novak";
    p.Drzava = 705;
    // Every local value is text, while the record holds some of them as numbers: "705" must equal
    // Drzava 705, and "0" must equal the tax flag that p leaves at its default. Otherwise more
    // rows than the one for NAZIV2 would appear.
    auto local = local_row({{"SIFRA", "7"}, {"NAZIV", "Janez"}, {"NAZIV2", "Kranjc"}, {"NASLOV", ""}, {"POSTA", ""},
                            {"DAVCNA", ""}, {"IDENT", ""}, {"ZIRO_RACUN", ""}, {"DAVCNI_ZAVEZANEC", "0"},
                            {"DRZAVA", "705"}, {"MATICNA", ""}, {"SEKTOR", ""}, {"SYNC_HASH_DATE", kLocalUtc}});
    const CloudChangeRecord rec = change_record(p, kCloudUtc);
    EXPECT_TRUE(add_change_rows(*t, "ZAVIZ", "Partner", 0, &rec, local.get(), "Popravljanje"));
    EXPECT_TRUE(add_change_rows(*t, "eMerko", "Partner", 0, &rec, local.get(), "Popravljanje"));
    std::vector<Row> rows = rows_of(*t);
    ASSERT_EQ(rows.size(), 2u);
    for (const Row& r : rows) {
        EXPECT_EQ(r.polje, "NAZIV2");
        EXPECT_EQ(r.akcija, "Popravljanje");
        EXPECT_TRUE(r.lokalno && r.emerko);
    }
    // The rows are picked by their G_E value, so the check does not depend on the order in which
    // the table returns them.
    const Row& local_side = rows[0].g_e == u"ZAVIZ" ? rows[0] : rows[1];
    const Row& cloud_side = rows[0].g_e == u"eMerko" ? rows[0] : rows[1];
    EXPECT_EQ(local_side.stara, "Kranjc");
    EXPECT_EQ(local_side.nova, "Novak");
    EXPECT_EQ(cloud_side.stara, "Novak");
    EXPECT_EQ(cloud_side.nova, "Kranjc");

    // Equal records give nothing.
    auto same = create_change_table();
    p.Naziv2 = "Kranjc";
    const CloudChangeRecord equal = change_record(p, kCloudUtc);
    EXPECT_FALSE(add_change_rows(*same, "ZAVIZ", "Partner", 0, &equal, local.get(), "Popravljanje"));
    EXPECT_EQ(same->record_count(), 0);

    // A renumbered partner sent as new: "old-new".
    auto sent = create_change_table();
    // There is no cloud record here, and the local row has only two columns. The code 1000 is
    // joined to the old one in SIFRA, and SIFRA itself gives no row of its own, so NAZIV is the
    // only one.
    auto nine = local_row({{"SIFRA", "123456789"}, {"NAZIV", "Devetmestni"}});
    EXPECT_TRUE(add_change_rows(*sent, "eMerko", "Partner", 1000, nullptr, nine.get(), "Vnos"));
    rows = rows_of(*sent);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sifra, "123456789-1000");
    EXPECT_EQ(rows[0].polje, "NAZIV");
    EXPECT_EQ(rows[0].stara, "");
    EXPECT_EQ(rows[0].nova, "Devetmestni");

    // An account added locally from the cloud: the repaired name, no local date.
    auto added = create_change_table();
    TKontoSyncList k;
    k.Sifra = "1200";
    k.Naziv = QString::fromUtf8("TerjatveÄŤ");
    const CloudChangeRecord konto = change_record(k, kCloudUtc);
    EXPECT_TRUE(add_change_rows(*added, "ZAVIZ", "Konto", 0, &konto, nullptr, "Vnos"));
    rows = rows_of(*added);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].sifra, "1200");
    EXPECT_EQ(rows[0].nova, QString::fromUtf8("Terjatveč"));
    EXPECT_FALSE(rows[0].lokalno);
    EXPECT_TRUE(rows[0].emerko);
}

TEST(ChangeTable, DistributionKeyWithEqualTextAndOtherItemsGivesOnlyTheItemsRow) {
    auto t = create_change_table();
    TDelitevSyncList d;
    d.Sifra = 2;
    d.Opis = "Pol-pol";
    d.Postavke = {{1, 0, 0, 50, {}, {}}, {2, 0, 0, 50, {}, {}}};
    auto local = local_row({{"SIFRA", "2"}, {"OPIS", "Pol-pol"}, {"SYNC_HASH_DATE", kLocalUtc}});
    MemDataset items("DELITEV_POS");
    for (const char* f : {"SIFRA", "SM", "SM2", "SM3"}) items.add_field(f, db::FieldType::Integer);
    items.add_field("PROCENT", db::FieldType::Double);
    items.open();
    // The third item belongs to key 3, while the record has key 2. It must be left out of the old
    // value, which would otherwise end in a further "1/0/0/50".
    for (const auto& [sifra, sm, procent] : {std::tuple{2, 1, 60.0}, {2, 2, 40.0}, {3, 1, 50.0}}) {
        items.append();
        items.set_value("SIFRA", sifra);
        items.set_value("SM", sm);
        items.set_value("SM2", 0);
        items.set_value("SM3", 0);
        items.set_value("PROCENT", procent);
        items.post();
    }
    const CloudChangeRecord rec = change_record(d, kCloudUtc);
    // OPIS is equal on both sides, so the items alone make the record differ. On the local side
    // the old value comes from the items dataset (60 and 40) and the new one from the cloud record
    // (50 and 50).
    EXPECT_TRUE(add_change_rows(*t, "ZAVIZ", "DELITEV", 0, &rec, local.get(), "Popravljanje", &items));
    const std::vector<Row> rows = rows_of(*t);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].polje, "POSTAVKE");
    EXPECT_EQ(rows[0].stara, "1/0/0/60; 2/0/0/40");
    EXPECT_EQ(rows[0].nova, "1/0/0/50; 2/0/0/50");
}

}  // namespace
}  // namespace zeter::cloud
