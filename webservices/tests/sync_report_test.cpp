// The report of a run (two read-only grids grouped by code list, opened out, Esc and the
// button close it) and the table payload builder (type names, value texts, keys, the VAT
// parameters and their copies).
#include "webservices/sync/sync_report.h"
#include "webservices/sync/sync_steps.h"

#include "core/memdata/mem_dataset.h"
#include "grids/cx/cx_grid_view.h"
#include "grids/register_grids.h"
#include "testsupport/parameter_store.h"
#include "testsupport/recording_ui.h"
#include "webservices/sync/change_table.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter::cloud {
namespace {

// Both moments are written out and not taken from the clock, so the rows look the same at any
// time. The cloud's is the later one.
const QDateTime kReportLocalTime(QDate(2026, 3, 1), QTime(10, 0));
const QDateTime kReportCloudTime(QDate(2026, 3, 2), QTime(11, 30));

TEST(SyncChangeReport, ShowsBothSidesGroupedAndOpenedOut) {
    test::RecordingUiGuard ui;
    register_grids();
    auto local = create_change_table();
    auto cloud = create_change_table();
    // The last two arguments are the local and the cloud date of the record. A default QDateTime
    // means that side has no date, as in the next row, where the partner exists only on the cloud.
    append_change_row(*local, "TQ", "Partner", "Popravljanje", "42", "NAZIV", "Lokalno 42", "Oblak 42", kReportLocalTime, kReportCloudTime);
    append_change_row(*local, "TQ", "Partner", "Vnos", "5", "NAZIV", "", "Oblak pet", {}, kReportCloudTime);
    // The two Partner rows fall under one group and SM under another, so this side has 2 groups
    // for 3 rows. The cloud side names three different lists and has 3 groups.
    append_change_row(*local, "TQ", "SM", "Popravljanje", "1", "NAZIV", "Ena", "Ena eMerko", kReportLocalTime, kReportCloudTime);
    append_change_row(*cloud, "eMerko", "Partner", "Vnos", "123456789-1002", "NAZIV", "", "Devetmestni", kReportLocalTime, {});
    append_change_row(*cloud, "eMerko", "SM3", "Vnos", "4", "NAZIV", "", "Samo lokalno", kReportLocalTime, {});
    // A table sent as a whole gives a row with neither code, field, values nor dates, and the
    // report must take it like the others.
    append_change_row(*cloud, "eMerko", "SIMBOL", "MergeData", "", "", "", "", {}, {});

    Tform_emerko_sinhronizacija_sifrantov_porocilo form;
    form.load(*local, *cloud, 2);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Poročilo o spremembah Št. baze: 2"));
    EXPECT_EQ(form.mt().record_count(), 3);
    EXPECT_EQ(form.mt2().record_count(), 3);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The record counts are the same on both sides, so the group counts are what tells the two
    // views apart.
    const struct {
        QAbstractItemView* view;
        int groups;
    } grids[] = {{form.cxGridDBTableView1, 2}, {form.cxGridDBTableView2, 3}};
    for (const auto& g : grids) {
        auto* view = qobject_cast<grids::CxGridView*>(g.view);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->grouped_fields(), QStringList{"SIFRANT"});
        // With no parent given, rowCount() counts the top level only. That level holds the groups,
        // and the records are their children.
        QAbstractItemModel* m = view->model();
        ASSERT_EQ(m->rowCount(), g.groups);
        for (int r = 0; r < m->rowCount(); ++r) EXPECT_TRUE(view->isExpanded(m->index(r, 0))) << r;
        EXPECT_EQ(view->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(view->column_of_field("G_E"), -1) << "the side is not shown";
        EXPECT_GE(view->column_of_field("EMERKO_DT"), 0);
    }
    // This means something only after show(): a child of a hidden window counts as not visible
    // whatever its own state is.
    EXPECT_FALSE(form.pnlButtons->isVisible());
    EXPECT_EQ(form.b_prekini->text(), "ESC Prekini");

    const QString shots = qEnvironmentVariable("ZETER_SCREENSHOTS");
    if (!shots.isEmpty()) {
        // The directory has to exist already, as saving a pixmap does not create it. A failed save
        // fails the test.
        EXPECT_TRUE(form.grab().save(shots + "/sync_change_report.png"));
    }

    form.activateWindow();
    // The key goes to the widget that has the focus, as it would for a user, and to the form
    // itself when nothing has it.
    QTest::keyClick(form.focusWidget() ? form.focusWidget() : static_cast<QWidget*>(&form), Qt::Key_Escape);
    EXPECT_FALSE(form.isVisible());
    // Escape left the form object alive and hidden, so the same form is shown again to try the
    // button by itself.
    form.show();
    form.b_prekini->click();
    EXPECT_FALSE(form.isVisible());
}

TEST(SyncUploadPayload, TypesAndTextsOfTheFields) {
    memdata::MemDataset d;
    d.add_field("SIFRA", db::FieldType::Integer);
    d.add_field("NAZIV", db::FieldType::VarChar, 20);
    d.add_field("DELEZ", db::FieldType::Double);
    d.add_field("DATUM", db::FieldType::Date);
    d.add_field("KDAJ", db::FieldType::Timestamp);
    d.add_field("AKTIVEN", db::FieldType::Boolean);
    d.add_field("MALO", db::FieldType::SmallInt);
    d.add_field("OPOMBA", db::FieldType::TextBlob);
    ASSERT_TRUE(d.open());
    ASSERT_TRUE(d.append_record({7, "Ena", 7.5, QDate(2024, 3, 5), QDateTime(QDate(2024, 3, 5), QTime(13, 4, 5)), true,
                                 3, "dolgo"}));
    // The values stop before OPOMBA. AKTIVEN is false here and not null, so its "0" below is the
    // text of a real value.
    ASSERT_TRUE(d.append_record({QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), false, QVariant()}));
    // An empty field still gives a text that fits its type: zero for numbers, "0.00" for DECIMAL,
    // and for dates blanks as wide as a filled value, 10 for a DATE. SmallInt and the text blob
    // have no type name. The first still gives its number, while the blob gives an empty text even
    // for "dolgo".
    const struct {
        const char* field;
        const char* type;
        const char* first;
        const char* empty;
    } cases[] = {
        {"SIFRA", "INT", "7", "0"},
        {"NAZIV", "STRING", "Ena", ""},
        {"DELEZ", "DECIMAL", "7.50", "0.00"},
        {"DATUM", "DATE", "2024-03-05", "          "},
        {"KDAJ", "DATETIME", "2024-03-05 13:04:05", "                   "},
        {"AKTIVEN", "BINARY", "1", "0"},
        {"MALO", "", "3", "0"},
        {"OPOMBA", "", "", ""},
    };
    for (const auto& c : cases) {
        const int i = d.field_index(c.field);
        EXPECT_EQ(field_type_name(d, i), QString::fromLatin1(c.type)) << c.field;
        // The texts are read from the current record, so the cursor moves between the two checks
        // while the field index stays.
        d.first();
        EXPECT_EQ(field_value_as_text(d, i), QString::fromUtf8(c.first)) << c.field;
        d.next();
        EXPECT_EQ(field_value_as_text(d, i), QString::fromUtf8(c.empty)) << c.field;
    }

    // Table and column names match in either case, as "sifra" and "param" show. Whether a column
    // is a key depends on its table: ZIRO_RACUN is one in PARTNER_ZR and not in PARTNER, and PARAM
    // is keyed by OPIS with IME_PROGRAMA and not by SIFRA.
    const struct {
        const char* table;
        const char* field;
        bool key;
    } keys[] = {{"SIMBOL", "sifra", true},       {"SIMBOL", "NAZIV", false},     {"PARTNER_ZR", "ZIRO_RACUN", true},
                {"PARTNER", "ZIRO_RACUN", false}, {"DELITEV_POS", "SM3", true},   {"param", "OPIS", true},
                {"PARAM", "IME_PROGRAMA", true}, {"PARAM", "SIFRA", false}};
    for (const auto& k : keys) EXPECT_EQ(is_key_column(k.table, k.field), k.key) << k.table << "." << k.field;
}

TEST(SyncUploadPayload, ParametersAreTheVatAccountsWithTheirCopies) {
    test::ParameterStoreGuard parameters;
    // Without a cloud user add_dataset_to_merge_data() prepares nothing, so the user has to be
    // there before the calls below.
    parameters->values["E_MERKO_UPORABNIK"] = "uporabnik";
    EXPECT_TRUE(is_uploaded_vat_parameter("NAZIV_SM3"));
    // Unlike the key columns, parameter names are compared exactly: lower case or one trailing
    // blank is enough to miss.
    EXPECT_FALSE(is_uploaded_vat_parameter("naziv_sm3"));
    EXPECT_FALSE(is_uploaded_vat_parameter("DDV_KONTO_DOM_19 "));
    memdata::MemDataset d;
    d.add_field("OPIS", db::FieldType::VarChar, 40);
    d.add_field("IME_PROGRAMA", db::FieldType::VarChar, 10);
    d.add_field("VREDNOST", db::FieldType::VarChar, 20);
    ASSERT_TRUE(d.open());
    for (const char* name : {"DRUGO", "DDV_KONTO_DOM_19", "DDV_KONTO_DAVCNI_85_AV", "NEKAJ"})
        d.append_record({name, "TQ", "2600"});
    // upload_data() is shared and add_dataset_to_merge_data() adds to it, so it is emptied first
    // and the table counted below can only come from this call.
    upload_data() = TEMAPIMergeData();
    QString error;
    // The result is false although the table was added, so false must not be read as a failure
    // here. The empty error text goes with it.
    EXPECT_FALSE(add_dataset_to_merge_data(d, "PARAM", error));
    EXPECT_EQ(error, QString());
    ASSERT_EQ(upload_data().tables.size(), 1u);
    const TEMAPIMergeDataTables& t = upload_data().tables[0];
    EXPECT_EQ(t.tableName, "PARAM");
    ASSERT_EQ(t.tableColumns.size(), 3u);
    EXPECT_TRUE(t.tableColumns[0].isPrimaryKey);
    EXPECT_TRUE(t.tableColumns[1].isPrimaryKey);
    EXPECT_FALSE(t.tableColumns[2].isPrimaryKey);
    std::vector<std::vector<QString>> rows;
    for (const auto& r : t.tableRows) rows.push_back(r.rowValues);
    // Four rows go in and three come out. DDV_KONTO_DOM_19 passes unchanged and the other three
    // names are gone. Two rows carry names that were not in the dataset, with the program QO in
    // place of TQ and the value 2600 kept. The comparison also fixes their order.
    EXPECT_EQ(rows, (std::vector<std::vector<QString>>{{"DDV_KONTO_DOM_19", "TQ", "2600"},
                                                        {"PRENOS_RAC_TQ_KONTO_DDV_A1", "QO", "2600"},
                                                        {"PRENOS_RAC_TQ_KONTO_DDV_A3", "QO", "2600"}}));

    // No parameter of the list: no table at all.
    memdata::MemDataset none;
    none.add_field("OPIS", db::FieldType::VarChar, 40);
    none.add_field("IME_PROGRAMA", db::FieldType::VarChar, 10);
    ASSERT_TRUE(none.open());
    none.append_record({"DRUGO", "TQ"});
    upload_data() = TEMAPIMergeData();
    // The result is the same false as with a table added, so only the list of tables tells the two
    // outcomes apart.
    EXPECT_FALSE(add_dataset_to_merge_data(none, "PARAM", error));
    EXPECT_TRUE(upload_data().tables.empty());
}

}  // namespace
}  // namespace zeter::cloud
