// The parameter dialog's layout: columns, pairs, check boxes, radio groups, the content
// width, the button bars, the size and the requested position.
#include "paramdialog/layout/ekran_layout.h"

#include <QPoint>
#include <QSize>

#include <gtest/gtest.h>

namespace zeter {
namespace {

LayoutControl control(LayoutKind kind, int number, int page, QRect geometry) {
    LayoutControl c;
    c.kind = kind;
    c.number = number;
    c.page = page;
    c.geometry = geometry;
    return c;
}

LayoutControl caption(int n, int page, int width) { return control(LayoutKind::Caption, n, page, {8, 0, width, 15}); }
LayoutControl edit(int n, int page, int width = 100) { return control(LayoutKind::Input, n, page, {30, 0, width, 21}); }

LayoutMetrics metrics() {
    LayoutMetrics m;
    m.caption_text_width = 50;
    m.caption_button_width = 20;
    m.xxx_width = 24;
    m.browse_width = 90;
    return m;
}

TEST(EkranLayout, CaptionColumnPerPage) {
    struct Case {
        std::vector<LayoutControl> controls;
        int pages;
        std::vector<int> input_left;  // of the inputs, in order
        std::vector<int> caption_width;
    };
    const Case cases[] = {
        // One page, captions of 60 and 140.
        {{caption(1, 0, 60), edit(1, 0), caption(2, 0, 140), edit(2, 0)}, 1, {156, 156}, {140, 140}},
        // Two pages of 80 and 200.
        {{caption(1, 0, 80), edit(1, 0), caption(2, 1, 200), edit(2, 1)}, 2, {96, 216}, {80, 200}},
        // A page without captions uses page 0's column.
        {{caption(1, 0, 80), edit(1, 0), edit(2, 1)}, 2, {96, 96}, {80}},
        // No captions at all: the inputs start after the margin and the 8 of column A.
        {{edit(1, 0)}, 1, {16}, {}},
    };
    for (const Case& k : cases) {
        std::vector<LayoutControl> cs = k.controls;
        layout_controls(cs, k.pages, metrics());
        std::vector<int> lefts, widths;
        for (const LayoutControl& c : cs) {
            if (c.kind == LayoutKind::Input) lefts.push_back(c.geometry.x());
            if (c.kind == LayoutKind::Caption) {
                widths.push_back(c.geometry.width());
                EXPECT_EQ(c.geometry.x(), 8);
            }
        }
        EXPECT_EQ(lefts, k.input_left);
        EXPECT_EQ(widths, k.caption_width);
    }
}

TEST(EkranLayout, CheckBoxWidthByTag) {
    struct Case {
        int tag;
        int width;
    };
    // Widest caption 140, widest check caption 100, one radio group of 200 before it.
    const Case cases[] = {{0, 170}, {5, 170}, {-1, 170}, {-2, 222}};
    for (const Case& k : cases) {
        LayoutControl radio = control(LayoutKind::RadioGroup, 1, 0, {8, 0, 50, 40});
        radio.radio_item_widths = {176};
        LayoutControl box = control(LayoutKind::CheckBox, 3, 0, {8, 0, 10, 20});
        box.tag = k.tag;
        std::vector<LayoutControl> cs = {caption(2, 0, 140), edit(2, 0), radio,
                                         control(LayoutKind::CheckCaption, 3, 0, {8, 0, 100, 15}), box};
        const LayoutResult r = layout_controls(cs, 1, metrics());
        EXPECT_EQ(cs[4].geometry.x(), 4) << k.tag;
        EXPECT_EQ(cs[4].geometry.width(), k.width) << k.tag;
        EXPECT_EQ(r.pages[0].max_lab, 148);
        EXPECT_EQ(r.pages[0].max_lcb, 164);
    }
    // Tag -1 with a check caption wider than the caption column still takes column A.
    LayoutControl box = control(LayoutKind::CheckBox, 2, 0, {8, 0, 10, 20});
    box.tag = -1;
    std::vector<LayoutControl> cs = {caption(1, 0, 50), control(LayoutKind::CheckCaption, 2, 0, {8, 0, 120, 15}), box};
    layout_controls(cs, 1, metrics());
    EXPECT_EQ(cs[2].geometry.width(), 58 + 22);
    EXPECT_EQ(cs[1].geometry.width(), 120);
}

TEST(EkranLayout, PairsAndBrowseButtons) {
    std::vector<LayoutControl> cs = {
        caption(1, 0, 100),
        edit(1, 0, 80),
        control(LayoutKind::PairCaption, 1, 0, {0, 0, 12, 15}),
        control(LayoutKind::Second, 1, 0, {30, 0, 60, 21}),
        caption(2, 0, 60),
        control(LayoutKind::Input, 2, 0, {30, 30, 120, 21}),
        control(LayoutKind::SecondText, 2, 0, {30, 30, 50, 21}),
        control(LayoutKind::Input, 3, 0, {30, 60, 200, 21}),
        control(LayoutKind::Browse, 3, 0, {30, 60, 40, 25}),
        control(LayoutKind::Input, 4, 0, {30, 90, 200, 21}),
        control(LayoutKind::Browse, 4, 0, {30, 90, 40, 25}),
    };
    cs[6].has_max_length = true;
    cs[10].tag = -99;
    const LayoutResult r = layout_controls(cs, 1, metrics());
    // From 116 + 80, the caption 8 further, the second edit 8 after it with the first's width.
    EXPECT_EQ(cs[2].geometry.topLeft(), QPoint(204, 3));
    EXPECT_EQ(cs[3].geometry.x(), 224);
    EXPECT_EQ(cs[3].geometry.width(), 80);
    // A text pair without caption: right after the first; its own maximum length keeps its width.
    EXPECT_EQ(cs[6].geometry.x(), 116 + 120 + 8);
    EXPECT_EQ(cs[6].geometry.width(), 50);
    EXPECT_EQ(cs[8].geometry.x(), 116 + 200 + 8);
    EXPECT_EQ(cs[8].geometry.width(), 90);
    EXPECT_EQ(cs[10].geometry.width(), 40);
    EXPECT_EQ(r.content_width, 324 + 90);
    EXPECT_TRUE(r.errors.isEmpty());

    std::vector<LayoutControl> orphan = {control(LayoutKind::Second, 7, 0, {30, 0, 60, 21}),
                                         control(LayoutKind::TableCode, 8, 0, {30, 0, 60, 21})};
    const LayoutResult e = layout_controls(orphan, 1, metrics());
    EXPECT_EQ(e.errors, (QStringList{"Napaka pri iskanju levega dela vnosa!", "Napaka pri iskanju desnega naziva!"}));
    EXPECT_EQ(orphan[0].geometry.x(), 30);
}

TEST(EkranLayout, TableCodeNameRoom) {
    std::vector<LayoutControl> cs = {caption(1, 0, 40), control(LayoutKind::TableCode, 1, 0, {30, 0, 70, 21}),
                                     control(LayoutKind::NameLabel, 1, 0, {30, 0, 30, 15})};
    const LayoutResult r = layout_controls(cs, 1, metrics());
    EXPECT_EQ(cs[1].geometry.x(), 56);
    EXPECT_EQ(cs[2].geometry.x(), 56 + 70 + 4);
    EXPECT_EQ(r.content_width, 130 + 300);
}

TEST(EkranLayout, RadioGroupsShareTheWidest) {
    std::vector<LayoutControl> cs;
    const int items[] = {60, 150, 90};
    for (int i = 0; i < 3; ++i) {
        LayoutControl g = control(LayoutKind::RadioGroup, i + 1, 0, {8, i * 50, 40, 40});
        g.radio_item_widths = {items[i], 30};
        g.radio_caption_width = 70;
        cs.push_back(g);
    }
    cs[2].radio_columns = 2;  // 2 x 90 + 2 x 24
    const LayoutResult r = layout_controls(cs, 1, metrics());
    EXPECT_EQ(r.radio_width, 228);
    for (const LayoutControl& c : cs) EXPECT_EQ(c.geometry.width(), 228);
    EXPECT_EQ(r.content_width, 300);
}

TEST(EkranLayout, ContentWidth) {
    struct Case {
        int caption_text;
        int min_sirina;
        int row_right;
        bool memo_fills;
        int width;
        int heading = 0;  // the caption panel's text, frame and margins included
    };
    const Case cases[] = {
        {50, 300, 100, false, 300},        // short rows
        {400, 300, 100, false, 470},       // the caption's measure
        {900, 300, 100, false, 600},       // counting at most 600
        {50, 450, 100, false, 450},        // MinFormSirina
        {50, 300, 700, false, 708},        // a wide text row
        {50, 300, 700, true, 300},         // a memo filling the client area does not count
        {50, 300, 100, false, 364, 358},   // a heading wider than the rows: the panel shows it whole
        {50, 300, 700, false, 708, 358},   // one narrower than the rows
        {900, 300, 100, false, 906, 900},  // one wider than the caption's 600
    };
    for (const Case& k : cases) {
        LayoutMetrics m = metrics();
        m.caption_text_width = k.caption_text;
        m.min_form_sirina = k.min_sirina;
        LayoutControl row = control(k.memo_fills ? LayoutKind::Memo : LayoutKind::TextRow, 1, 0, {8, 0, k.row_right, 15});
        row.client_aligned = k.memo_fills;
        LayoutControl panel = control(LayoutKind::Panel, 2, 0, {8, 20, 10, 4});
        panel.text_width = k.heading;
        std::vector<LayoutControl> cs = {row, panel};
        const LayoutResult r = layout_controls(cs, 1, m);
        EXPECT_EQ(r.content_width, k.width) << k.caption_text << " " << k.row_right << " " << k.heading;
        EXPECT_EQ(cs[1].geometry.width(), k.width - 16 + 10);
        EXPECT_GE(cs[1].geometry.width(), k.heading);
    }
}

TEST(EkranLayout, ButtonBars) {
    ButtonBarInput in;
    in.xj_height = 16;
    in.potrdi_width = 100;
    in.prekini_width = 120;
    in.izpisi_width = 90;
    in.nazaj_width = 80;
    in.nastavitve_width = 70;
    in.help_width = 60;

    ButtonBars b = layout_button_bars(in, 340);
    EXPECT_FALSE(b.panel1_visible);
    EXPECT_EQ(b.panel2_height, 36);
    EXPECT_EQ(b.potrdi, QRect(10, 3, 100, 30));
    EXPECT_EQ(b.prekini, QRect(210, 3, 120, 30));
    EXPECT_EQ(b.min_content_width, 0);

    in.izpisi = true;
    b = layout_button_bars(in, 340);
    EXPECT_EQ(b.min_content_width, 310);
    EXPECT_EQ(b.izpisi.x() + b.izpisi.width() / 2, (110 + 210) / 2);  // centred between them

    in.nazaj = true;
    b = layout_button_bars(in, 440);
    EXPECT_EQ(b.min_content_width, 390);
    // gap 110..310: Izpisi centred at a quarter, Nazaj at three quarters.
    EXPECT_EQ(b.izpisi.x() + 45, 160);
    EXPECT_EQ(b.nazaj.x() + 40, 260);

    in.nastavitve = in.help = true;
    in.saved_sets = true;
    b = layout_button_bars(in, 440);
    EXPECT_TRUE(b.panel1_visible);
    EXPECT_EQ(b.panel1_height, 34);
    EXPECT_EQ(b.nastavitve, QRect(350, 3, 70, 28));
    EXPECT_EQ(b.help, QRect(282, 3, 60, 28));  // Navodila hidden: next to Nastavitve
    EXPECT_EQ(b.panel2_height, 16 + 56 + 20);
    EXPECT_EQ(b.potrdi.y(), 59);
}

TEST(EkranLayout, DialogSize) {
    struct Case {
        SizeInput in;
        QSize size;
    };
    const Case cases[] = {
        {{300, 30, 200, 0, 0, 36, 1000, 0, 0, 0}, {340, 276}},
        {{300, 30, 200, 24, 34, 36, 1000, 0, 0, 0}, {340, 334}},    // tabs and the top bar
        {{300, 30, 3000, 0, 0, 36, 1000, 0, 0, 0}, {340, 1000}},    // cut to the work area
        {{300, 30, 200, 0, 0, 36, 1000, 500, 250, 0}, {500, 250}},  // min width, max height
        {{300, 30, 200, 0, 0, 36, 1000, 0, 0, 400}, {340, 400}},    // min height
    };
    for (const Case& k : cases) EXPECT_EQ(dialog_size(k.in), k.size);
}

TEST(EkranLayout, RequestedPosition) {
    const QPoint centred(100, 120);
    const QSize size(300, 200);
    EXPECT_FALSE(requested_position(centred, size, 0, 0, false, false));
    EXPECT_EQ(requested_position(centred, size, 50, 0, false, false), QPoint(50, 120));
    EXPECT_EQ(requested_position(centred, size, 400, 0, true, false), QPoint(100, 120));
    EXPECT_EQ(requested_position(centred, size, 200, 0, true, false), QPoint(5, 120));
    EXPECT_EQ(requested_position(centred, size, 0, 500, false, true), QPoint(100, 300));
    EXPECT_EQ(requested_position(centred, size, 3, 3, false, false), QPoint(5, 5));
}

}  // namespace
}  // namespace zeter
