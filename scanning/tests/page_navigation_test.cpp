// The enable rules of the viewer's page commands: the rule table, and a frame over a real
// store whose commands follow the page table and the PDF view.

#include "core/db/query.h"
#include "scanning/commands/page_navigation.h"
#include "scanning/settings/scanner_settings.h"
#include "scanning/store/store_sql.h"
#include "scanning/tests/viewer_fixture.h"
#include "scanning/viewer/pdf_view.h"
#include "scanning/viewer/viewer_frame.h"
#include "testsupport/temp_settings.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace zeter::scanning {
namespace {

using test::add_document;
using test::jpeg_bytes;

using test::kWait;

// Page numbers count from 1 and PDF page indexes from 0, so page 3 of 3 and index 2 of 3 are both
// the last ones and turn their forward commands off. The whole state is compared, so a command
// wrongly enabled fails just like one wrongly disabled.
TEST(PageNavigationRules, Table) {
    struct Case {
        const char* what;
        bool has_row;
        int page, rows, pdf_pages, pdf_index;
        PageNavigationState expected;  // first/previous, next/last, PDF next, PDF previous
    };
    // The missing row outranks the other values: index 1 of 4 PDF pages would otherwise enable
    // both PDF commands.
    const Case cases[] = {
        {"no current row", false, 0, 3, 4, 1, {false, false, false, false}},
        {"only page", true, 1, 1, 0, 0, {false, false, false, false}},
        {"first of three", true, 1, 3, 0, 0, {false, true, false, false}},
        {"middle", true, 2, 3, 0, 0, {true, true, false, false}},
        {"last of three", true, 3, 3, 0, 0, {true, false, false, false}},
        {"one-page PDF", true, 1, 1, 1, 0, {false, false, false, false}},
        {"first PDF page", true, 1, 1, 3, 0, {false, false, true, false}},
        {"middle PDF page", true, 1, 1, 3, 1, {false, false, true, true}},
        {"last PDF page", true, 1, 1, 3, 2, {false, false, false, true}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page_navigation_state(c.has_row, c.page, c.rows, c.pdf_pages, c.pdf_index), c.expected) << c.what;
}

class PageNavigationFrame : public ::testing::Test {
protected:
    // The settings object is shared by the whole process, so it goes back to its defaults before
    // each test.
    void SetUp() override {
        scanner_settings() = TSkenerNastavitve();
        host.resize(1000, 700);
    }
    // Members are destroyed in reverse order: the host goes first, then the store, and the
    // temporary settings last.
    zeter::test::TempSettings settings;
    test::StoreDatabase s;
    QWidget host;
};

TEST_F(PageNavigationFrame, TheCommandsFollowThePagesAndThePdfView) {
    // Three page rows in one document and three PDF pages in a single row of the other let each
    // group of commands be seen changing while the other stays off.
    add_document(s, 1, {}, 0, {{"a.jpg", jpeg_bytes()}, {"b.jpg", jpeg_bytes()}, {"c.jpg", jpeg_bytes()}});
    add_document(s, 2, {}, 0, {{"d.pdf", test::make_pdf({"1", "2", "3"})}});
    TfrmSkenOgled2 f(&host);
    keep_page_navigation_rules(f);
    f.resize(1000, 700);
    host.show();
    f.show();
    QString error;
    auto q = store_query("select d.ID_DOK, d.OPOMBA from DOKUMENT d order by d.ID_DOK", {}, {}, &error);
    ASSERT_TRUE(q) << error.toStdString();
    f.PripraviPrikaz(q.get(), {.columns = {"ID_DOK", "OPOMBA"}, .best_fit = true});
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.document_loads() >= 1; }, kWait));

    auto on = [&](const char* name) { return f.action(name)->isEnabled(); };
    // The state has four flags for six commands, so first/previous and next/last are each folded
    // with "and". The two equality checks are needed because a pair with one command on and one
    // off would otherwise pass as a disabled pair.
    auto wait_for = [&](const PageNavigationState& wanted) {
        return QTest::qWaitFor(
            [&] {
                return PageNavigationState{on("actPrvaStran") && on("actPrejsnjaStran"),
                                           on("actNaslednjaStran") && on("actZadnjaStran"), on("actPDFNaslednja"),
                                           on("actPDFPrejsnja")} == wanted &&
                       on("actPrvaStran") == on("actPrejsnjaStran") && on("actNaslednjaStran") == on("actZadnjaStran");
            },
            kWait);
    };
    ASSERT_EQ(f.TrenutnaStran(), 1);
    EXPECT_TRUE(wait_for({false, true, false, false}));
    f.action("actZadnjaStran")->trigger();
    EXPECT_EQ(f.TrenutnaStran(), 3);
    EXPECT_TRUE(wait_for({true, false, false, false}));
    f.action("actPrejsnjaStran")->trigger();
    EXPECT_EQ(f.TrenutnaStran(), 2);
    EXPECT_TRUE(wait_for({true, true, false, false}));

    // The PDF document: one page row, three PDF pages.
    const int loads = f.document_loads();
    // Rows count from 0 in ID_DOK order, so row 1 is document 2. The load count is taken before
    // the move, so the wait below cannot be met by an earlier load.
    f.focus_document_row(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.document_loads() > loads && f.FId_Dok == 2; }, kWait));
    ASSERT_EQ(f.active_tab_name(), QString("cxTabPDF"));
    EXPECT_TRUE(wait_for({false, false, true, false}));
    f.action("actPDFNaslednja")->trigger();
    // The view counts from 0: after one step index 1 is the middle page, after the next index 2 is
    // the last and the forward command goes off.
    EXPECT_EQ(f.pdf_view()->current_page(), 1);
    EXPECT_TRUE(wait_for({false, false, true, true}));
    f.action("actPDFNaslednja")->trigger();
    EXPECT_EQ(f.pdf_view()->current_page(), 2);
    EXPECT_TRUE(wait_for({false, false, false, true}));
}

}  // namespace
}  // namespace zeter::scanning
