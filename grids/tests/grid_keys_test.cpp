// Keys, the forced start slot and the field rules shared by the three handlers.
#include "grids/layout/grid_keys.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace zeter::grids {
namespace {

// An underscore with digits at the end marks a copy of a form and is dropped; FORM_X_ lacks the
// digits and FORM2 the underscore, so both stay whole. The hint goes into the layout key only for
// certain forms, for one of them only on cx grids, and not when blank. The base key leaves it out.
TEST(GridKeys, LayoutAndBaseKeysOfForms) {
    struct Case {
        const char* form;
        const char* hint;
        bool cx;
        const char* layout;
        const char* base;
    } cases[] = {
        {"FORM_PARTNERJI_2", "", false, "FORM_PARTNERJI-DBGRID", "FORM_PARTNERJI-DBGRID"},
        {"form_partnerji_12", "", false, "FORM_PARTNERJI-DBGRID", "FORM_PARTNERJI-DBGRID"},
        {"FORM_X_", "", false, "FORM_X_-DBGRID", "FORM_X_-DBGRID"},
        {"FORM2", "", false, "FORM2-DBGRID", "FORM2-DBGRID"},
        {"vf_izbira_vnosa", "Partnerji", false, "VF_IZBIRA_VNOSA-DBGRID#Partnerji#", "VF_IZBIRA_VNOSA-DBGRID"},
        {"vf_izbira_vnosa", "  ", false, "VF_IZBIRA_VNOSA-DBGRID", "VF_IZBIRA_VNOSA-DBGRID"},
        {"vf_fIzbiraVecZapisov", "Art", false, "VF_FIZBIRAVECZAPISOV-DBGRID", "VF_FIZBIRAVECZAPISOV-DBGRID"},
        {"vf_fIzbiraVecZapisov", "Art", true, "VF_FIZBIRAVECZAPISOV-DBGRID#Art#", "VF_FIZBIRAVECZAPISOV-DBGRID"},
    };
    for (const Case& c : cases) {
        QWidget form;
        form.setObjectName(c.form);
        form.setToolTip(c.hint);
        const LayoutKeys k = layout_keys(&form, "dbGrid", c.cx);
        EXPECT_EQ(k.layout, c.layout) << c.form;
        EXPECT_EQ(k.base, c.base) << c.form;
    }
    QWidget longer;
    longer.setObjectName(QString(50, 'A'));
    // Form and grid name are each cut to 40 characters, not the key as a whole.
    EXPECT_EQ(layout_keys(&longer, QString(45, 'b'), false).layout, QString(40, 'A') + "-" + QString(40, 'B'));
}

// The number is appended first: "form_seznam_" with 3 becomes form_seznam_3 and loses the suffix
// again, while "form_seznam" with 2 keeps its digit. Zero appends nothing.
TEST(GridKeys, TypedGridKeyTakesTheNumberBeforeTheCopySuffixRule) {
    EXPECT_EQ(vc_layout_key("form_seznam", "vcGrid", 0), "FORM_SEZNAM-VCGRID");
    EXPECT_EQ(vc_layout_key("form_seznam", "vcGrid", 2), "FORM_SEZNAM2-VCGRID");
    EXPECT_EQ(vc_layout_key("form_seznam_", "vcGrid", 3), "FORM_SEZNAM-VCGRID");
    EXPECT_EQ(vc_layout_key("form_seznam_4", "vcGrid", 0), "FORM_SEZNAM-VCGRID");
}

// The lowest slot wins, not the first in the text, and slots above the limit are ignored. The
// semicolon keeps *GRID12; from being read as slot 1.
TEST(GridKeys, ForcedSlotIsTheFirstNumberNamedWithItsSemicolon) {
    EXPECT_EQ(forced_slot_of("  *grid3; drugo", 8), 3);
    EXPECT_EQ(forced_slot_of("*GRID12;", 8), 0);
    EXPECT_EQ(forced_slot_of("*GRID12;", 12), 12);
    EXPECT_EQ(forced_slot_of("*GRID1", 8), 0);  // without ";" no parameter
    EXPECT_EQ(forced_slot_of("*GRID5;*GRID2;", 8), 2);
    EXPECT_EQ(forced_slot_of("", 8), 0);
}

// NABAVNIK shares its first letters with the banned names and stays visible, so a plain test for
// NAB would hide too much.
TEST(GridKeys, ForbiddenFieldsAndThePurchasePriceBan) {
    struct Case {
        const char* field;
        bool hidden_by_ban;
    } ban[] = {{"NABCENA", true},     {"NAB_VREDNOST", true}, {"NABAVNA_CENA", true},
               {"CENA", false},       {"NABAVNIK", false},    {"vrednost", false}};
    for (const Case& c : ban) {
        EXPECT_EQ(field_must_hide(c.field, {}, true), c.hidden_by_ban) << c.field;
        EXPECT_FALSE(field_must_hide(c.field, {}, false)) << c.field;
    }
    // The list is matched by whole names and without regard to case, so NAZ does not match NAZIV.
    EXPECT_TRUE(field_forbidden("naziv", "SIFRA,NAZIV"));
    EXPECT_FALSE(field_forbidden("NAZ", "SIFRA,NAZIV"));
    EXPECT_FALSE(field_forbidden("NAZIV", ""));
}

TEST(GridKeys, ColumnEntriesRoundTripAndToleratePoorText) {
    const ColumnEntry e = parse_column_entry(column_entry("NAZIV", "Naziv čšž 'x'", 120, false));
    EXPECT_EQ(e.field, "NAZIV");
    EXPECT_EQ(e.caption, "Naziv čšž 'x'");
    EXPECT_EQ(e.width, 120);
    EXPECT_FALSE(e.visible);
    // A width that is no number becomes 0, and an entry without the visibility part counts as
    // visible.
    const ColumnEntry poor = parse_column_entry("SIFRA;Šifra;abc");
    EXPECT_EQ(poor.width, 0);
    EXPECT_TRUE(poor.visible);
}

}  // namespace
}  // namespace zeter::grids
