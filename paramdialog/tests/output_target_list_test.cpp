// The output targets an output field lists, and the default printer slots created on
// the way.
#include "core/settings/settings.h"
#include "paramdialog/output/output_target_list.h"
#include "paramdialog/output/printer_slot_defaults.h"
#include "testsupport/qt_printers.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_settings.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace zeter {
namespace {

// The tests call output_target_list on temporary settings and check the returned items and count,
// or the slots the call leaves behind. The call writes as well as reads: it can create default
// slots, so a later call in the same test works on what an earlier one stored. Offered previews
// come first in the items, then the printers. The count leaves the previews out but takes in a
// named spreadsheet slot even when it is not listed.
const QString kPdf = QString::fromUtf8("PDF datoteka (e-pošta)");

// Writes only the name and the kind. Kind 10 is a spreadsheet slot, which is listed only when the
// third argument of output_target_list is true.
void name_slot(int slot, const QString& name, int kind) {
    write_setting(printer_slot_section(slot), "NAZIV", name);
    write_setting(printer_slot_section(slot), "VRATA", kind);
}

class OutputTargetListTest : public ::testing::Test {
protected:
    test::TempSettings settings;
    test::RecordingUiGuard ui;
};

TEST_F(OutputTargetListTest, PdfSlotIsCreatedOnceWithEveryValue) {
    name_slot(1, "Laserski", 6);
    name_slot(2, "Izvoz", 10);
    const OutputTargetList first = output_target_list(true, true, false);
    EXPECT_EQ(first.items, QStringList({"Pregled na zaslon", "Preglednica na zaslon", "Laserski", kPdf}));
    // The two previews are not counted. Laserski, the unlisted Izvoz of kind 10 and the new PDF
    // slot are: 1 + 1 + 1 = 3.
    EXPECT_EQ(first.count, 3);
    struct Value {
        const char* name;
        QVariant value;
    };
    const Value written[] = {{"NAZIV", kPdf},       {"VRATA", 9},          {"VRSTA", 6},
                             {"KODNA", 0},          {"DATOTEKA", QString()}, {"LEVI_ROB", 7.0},
                             {"DESNI_ROB", 7.0},    {"ZGORNJI_ROB", 16.0}, {"SPODNJI_ROB", 16.0},
                             {"XLSX_XLS_CSV", 0},   {"DOVOLI_IZBIRO", 0}};
    for (const Value& v : written) {
        SCOPED_TRACE(v.name);
        // Existence is checked first because the read below passes the expected value as its
        // default, so a missing key would compare equal.
        ASSERT_TRUE(setting_exists("TISKALNIK8", v.name));
        EXPECT_EQ(read_setting("TISKALNIK8", v.name, v.value), v.value);
    }
    // The flag outlives the slot's name: while it is 1, an emptied slot 8 is not filled again.
    EXPECT_EQ(read_setting({}, "PDF_TISKALNIK", 0).toInt(), 1);
    // Later calls list the same from the slots themselves.
    const OutputTargetList again = output_target_list(true, true, false);
    EXPECT_EQ(again.items, first.items);
    EXPECT_EQ(again.count, 3);

    // Emptied by hand, the PDF slot stays away.
    write_setting("TISKALNIK8", "NAZIV", QString());
    const OutputTargetList emptied = output_target_list(true, true, false);
    EXPECT_EQ(emptied.items, QStringList({"Pregled na zaslon", "Preglednica na zaslon", "Laserski"}));
    EXPECT_EQ(emptied.count, 2);
    EXPECT_TRUE(read_setting("TISKALNIK8", "NAZIV", QString()).toString().isEmpty());
}

TEST_F(OutputTargetListTest, ListsByTheSlots) {
    struct Case {
        const char* what;
        std::vector<std::tuple<int, QString, int>> named;
        bool ekran, grid, xls;
        bool flags_set;  // PDF_TISKALNIK and XLS_TISKALNIK already 1
        QStringList items;
        int count;
    };
    const Case cases[] = {
        {"the PDF name in any case", {{1, "Tiskalnik", 6}, {3, "pdf DaToTeKa", 9}}, true, false, false, true,
         {"Pregled na zaslon", "Tiskalnik", kPdf}, 2},
        {"no named slot: the graphic printer", {}, false, false, false, true, {QString::fromUtf8("Grafični tiskalnik")}, 1},
        {"a blank name is no name", {{1, "   ", 1}, {2, "Matrični", 1}}, false, true, false, true,
         {"Preglednica na zaslon", QString::fromUtf8("Matrični")}, 1},
        {"the spreadsheet slot with xls", {{1, "A", 1}, {2, "Excel", 10}}, false, false, true, true, {"A", "Excel"}, 2},
        {"a slot 8 named before its flag is listed once", {{1, "A", 1}, {8, "Moj PDF", 9}}, false, false, false,
         false, {"A", "Moj PDF"}, 2},
        {"slot 9 created with xls", {{1, "A", 1}}, false, false, true, false,
         {"A", kPdf, "Izvoz v Excel"}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh settings for each case, since slots and flags left by the one before would change
        // the list.
        test::TempSettings own;
        for (const auto& [slot, name, kind] : c.named) name_slot(slot, name, kind);
        // With both flags at 1 no PDF or Excel slot is added. With them unset and xls offered, a
        // lone slot 1 named A gains slots 8 and 9, which gives three items and count 3.
        if (c.flags_set) {
            write_setting({}, "PDF_TISKALNIK", 1);
            write_setting({}, "XLS_TISKALNIK", 1);
        }
        const OutputTargetList list = output_target_list(c.ekran, c.grid, c.xls);
        EXPECT_EQ(list.items, c.items);
        EXPECT_EQ(list.count, c.count);
    }
}

TEST_F(OutputTargetListTest, GraphicSlotCreatedWithoutNamedSlots) {
    output_target_list(false, false, false);
    EXPECT_EQ(read_setting("TISKALNIK1", "NAZIV", QString()).toString(), QString::fromUtf8("Grafični tiskalnik"));
    EXPECT_EQ(read_setting("TISKALNIK1", "VRATA", 0).toInt(), 6);
    // Without xls offered the list call leaves slot 9 alone, so ensure_excel_slot still has it to
    // create: the first call returns true, the second false.
    EXPECT_EQ(read_setting("TISKALNIK9", "DATOTEKA", QString()).toString(), QString());
    EXPECT_TRUE(ensure_excel_slot());
    EXPECT_EQ(read_setting("TISKALNIK9", "DATOTEKA", QString()).toString(), "Izvoz.xls");
    EXPECT_FALSE(ensure_excel_slot());
}

}  // namespace
}  // namespace zeter
