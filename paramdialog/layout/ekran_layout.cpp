/*
 * Computes dialog geometry from measured sizes alone, without touching widgets. layout_controls
 * rewrites the controls' rectangles in successive passes, each relying on positions and widths
 * settled by the one before, and gathers the content width on the way. Separate functions place
 * the button bars, combine content and bar heights into a dialog size within its limits, and turn
 * a requested position into a point.
 */
#include "paramdialog/layout/ekran_layout.h"

#include <QPoint>
#include <QSize>

#include <algorithm>
#include <cmath>
#include <map>

namespace zeter {

namespace {

constexpr int kCaptionWidthCap = 600;
constexpr int kMinContentWidth = 300;

// One past the last pixel, unlike QRect::right(), which is one less; gaps can be added to it
// directly.
int right_edge(const QRect& r) { return r.x() + r.width(); }

bool is_first_control(LayoutKind k) {
    return k == LayoutKind::Input || k == LayoutKind::Button || k == LayoutKind::CheckBox;
}

// Columns are equally wide, so the widest item counts once per column. Items of 40 and 60 in two
// columns need 120; with a caption of 100 and xxx_width 20 the result is 120 + 40 = 160.
int radio_natural_width(const LayoutControl& c, int xxx_width) {
    const int columns = std::max(1, c.radio_columns);
    int widest = c.radio_caption_width;
    for (int w : c.radio_item_widths) widest = std::max(widest, w * columns);
    return widest + xxx_width * columns;
}

}  // namespace

LayoutResult layout_controls(std::vector<LayoutControl>& controls, int page_count, const LayoutMetrics& m) {
    LayoutResult r;
    r.pages.resize(std::max(page_count, 1));
    const int page_total = int(r.pages.size());
    // A page number out of range falls back to page 0, so indexing r.pages with the result stays
    // in bounds.
    auto page_of = [&](const LayoutControl& c) { return c.page >= 0 && c.page < page_total ? c.page : 0; };
    const int L = m.levi_rob;

    // Caption columns: measured, completed from page 0, equalised.
    for (const LayoutControl& c : controls) {
        PageColumns& p = r.pages[page_of(c)];
        if (c.kind == LayoutKind::Caption) p.max_lab = std::max(p.max_lab, c.geometry.width());
        if (c.kind == LayoutKind::CheckCaption || c.kind == LayoutKind::CheckCaptionWrap)
            p.max_lcb = std::max(p.max_lcb, c.geometry.width());
    }
    // Page 0 comes first, so its widths are complete when a page without captions copies them.
    for (int i = 0; i < page_total; ++i) {
        PageColumns& p = r.pages[i];
        p.max_lcb = std::max(p.max_lcb, p.max_lab);
        if (p.max_lcb < 1) p.max_lcb = r.pages[0].max_lcb;
        if (p.max_lab < 1) p.max_lab = r.pages[0].max_lab;
    }
    for (LayoutControl& c : controls) {
        const PageColumns& p = r.pages[page_of(c)];
        if (c.kind == LayoutKind::Caption) c.geometry.setWidth(p.max_lab);
        if (c.kind == LayoutKind::CheckCaption || c.kind == LayoutKind::CheckCaptionWrap)
            c.geometry.setWidth(p.max_lcb);
    }
    // The gap is added only after the captions took their widths. From here on max_lab is the
    // input column's offset from L: captions of 80 with L = 10 put inputs at 98.
    for (PageColumns& p : r.pages) {
        p.max_lab += 8;
        p.max_lcb += 24;
    }

    // The cap limits only what the heading asks for; controls can still push W beyond it.
    int W = std::min(m.caption_text_width + 3 * m.caption_button_width + 10, kCaptionWidthCap);
    int R = 0;
    // These point into controls, so the vector must not grow or be reordered during the layout. If
    // a number repeats within one kind, the last control wins.
    std::map<int, LayoutControl*> first, pair_caption, name_label;
    for (LayoutControl& c : controls) {
        if (is_first_control(c.kind)) first[c.number] = &c;
        if (c.kind == LayoutKind::PairCaption) pair_caption[c.number] = &c;
        if (c.kind == LayoutKind::NameLabel) name_label[c.number] = &c;
    }

    // The rows' own controls, in order: a check box sized by the radio width sees the
    // widest group met before it.
    for (LayoutControl& c : controls) {
        const PageColumns& p = r.pages[page_of(c)];
        QRect& g = c.geometry;
        switch (c.kind) {
        case LayoutKind::Input:
            g.moveLeft(L + p.max_lab);
            break;
        case LayoutKind::Button:
            g.moveLeft(c.postavi_gumb_levo ? L : L + p.max_lab + c.gumb_zamik_desno);
            break;
        case LayoutKind::CheckBox:
            g.moveLeft(L - 4);
            g.setWidth(c.tag == -2 ? R + 22 : c.tag == -1 ? p.max_lab + 22 : p.max_lcb + 6);
            break;
        case LayoutKind::RadioGroup:
            // Only the running maximum is kept here; the groups get their common width once R is
            // final.
            R = std::max(R, radio_natural_width(c, m.xxx_width));
            W = std::max(W, g.x() + R);
            continue;
        case LayoutKind::Memo:
            if (c.client_aligned) continue;
            break;
        case LayoutKind::CheckList:
        case LayoutKind::TextRow:
            break;
        case LayoutKind::Panel:
            // As wide as the dialog: the dialog is as wide as its heading needs.
            W = std::max(W, c.text_width + 2 * L - 10);
            continue;
        default:
            continue;
        }
        W = std::max(W, right_edge(g));
    }

    // Second controls after their first, table-code names after their edit.
    for (LayoutControl& c : controls) {
        PageColumns& p = r.pages[page_of(c)];
        QRect& g = c.geometry;
        if (c.kind == LayoutKind::Second || c.kind == LayoutKind::SecondText || c.kind == LayoutKind::Browse) {
            const auto it = first.find(c.number);
            // A missing partner is reported and only this control is skipped; the rest of the
            // layout goes on.
            if (it == first.end()) {
                r.errors << QStringLiteral("Napaka pri iskanju levega dela vnosa!");
                continue;
            }
            const QRect& f = it->second->geometry;
            if (c.kind == LayoutKind::Browse) {
                g.moveLeft(right_edge(f) + L);
                if (c.tag != -99) g.setWidth(m.browse_width);
            } else {
                int left = right_edge(f) + L;
                // A pair caption goes between the two controls, centred on the first one's height.
                // With a first control ending at 198, L = 10 and a caption of 50, the caption
                // starts at 208 and the second control at 268.
                if (const auto cap = pair_caption.find(c.number); cap != pair_caption.end()) {
                    QRect& lg = cap->second->geometry;
                    lg.moveTo(left, f.y() + (f.height() - lg.height()) / 2);
                    left = right_edge(lg) + L;
                }
                g.moveLeft(left);
                // A SecondText with a maximum length keeps its own width.
                if (c.kind == LayoutKind::Second || !c.has_max_length) g.setWidth(f.width());
                p.levo_vnos2 = left;
            }
            W = std::max(W, right_edge(g));
        } else if (c.kind == LayoutKind::TableCode) {
            g.moveLeft(L + p.max_lab);
            W = std::max(W, right_edge(g));
            const auto label = name_label.find(c.number);
            if (label == name_label.end()) {
                r.errors << QStringLiteral("Napaka pri iskanju desnega naziva!");
                continue;
            }
            label->second->geometry.moveLeft(right_edge(g) + 4);
            W = std::max(W, label->second->geometry.x() + kNameLabelRoom);
        }
    }

    for (LayoutControl& c : controls)
        if (c.kind == LayoutKind::RadioGroup) c.geometry.setWidth(R);
    W = std::max({W, m.min_form_sirina, kMinContentWidth});
    // Waits for the final W and reverses the panel term above, so a panel is never narrower than
    // its text_width.
    for (LayoutControl& c : controls)
        if (c.kind == LayoutKind::Panel) c.geometry.setWidth(W - 2 * L + 10);
    r.content_width = W;
    r.radio_width = R;
    return r;
}

// Gives 0 when neither optional button is shown, so the bar then asks for no width.
int button_bar_width(const ButtonBarInput& in) {
    int need = 0;
    if (in.izpisi) need = std::max(need, in.potrdi_width + in.prekini_width + in.izpisi_width);
    if (in.nazaj) need = std::max(need, in.potrdi_width + in.prekini_width + in.nazaj_width);
    if (in.izpisi && in.nazaj)
        need = std::max(need, in.potrdi_width + in.prekini_width + in.izpisi_width + in.nazaj_width);
    return need;
}

ButtonBars layout_button_bars(const ButtonBarInput& in, int dialog_width) {
    ButtonBars b;
    const int H = in.xj_height;
    b.panel1_visible = in.nastavitve || in.navodila || in.help;
    b.panel1_height = H + 18;
    // Extra height above the buttons for saved sets: H = 25 gives 29 * 2.8, rounded to 81, and a
    // panel2_height of 126.
    const int S = in.saved_sets ? int(std::lround((H + 4) * 2.8)) : 0;
    b.panel2_height = H + S + 20;

    // Top bar from the right.
    int right = dialog_width - 20;
    // Each visible button moves the right limit to 8 pixels before itself, so call order sets the
    // order from right to left and a hidden button leaves no hole.
    auto place_top = [&](bool visible, int width, QRect& out) {
        if (!visible) return;
        out = QRect(right - width, 3, width, H + 12);
        right = out.x() - 8;
    };
    place_top(in.nastavitve, in.nastavitve_width, b.nastavitve);
    place_top(in.navodila, in.navodila_width, b.navodila);
    place_top(in.help, in.help_width, b.help);

    const int top = S + 3;
    const int h = H + 14;
    b.potrdi = QRect(10, top, in.potrdi_width, h);
    b.prekini = QRect(dialog_width - in.prekini_width - 10, top, in.prekini_width, h);
    const int gap_left = right_edge(b.potrdi);
    const int gap = b.prekini.x() - gap_left;
    // Two middle buttons are centred at one and three quarters of the gap, for a gap of 200 at 50
    // and 150; a single one is centred in it.
    if (in.izpisi && in.nazaj) {
        b.izpisi = QRect(gap_left + gap / 4 - in.izpisi_width / 2, top, in.izpisi_width, h);
        b.nazaj = QRect(gap_left + gap / 2 + gap / 4 - in.nazaj_width / 2, top, in.nazaj_width, h);
    } else {
        if (in.izpisi) b.izpisi = QRect(gap_left + (gap - in.izpisi_width) / 2, top, in.izpisi_width, h);
        if (in.nazaj) b.nazaj = QRect(gap_left + (gap - in.nazaj_width) / 2, top, in.nazaj_width, h);
    }
    b.min_content_width = button_bar_width(in);
    return b;
}

QSize dialog_size(const SizeInput& in) {
    const int width = std::max(in.content_width + 40, in.min_form_width);
    int height = in.non_client_height + in.tmp_y + in.tab_height + in.panel1_height + in.panel2_height + 10;
    // Height limits of zero or less are ignored. The minimum is applied last and therefore wins: a
    // work area of 700 with a minimum of 800 gives 800.
    if (in.work_area_height > 0) height = std::min(height, in.work_area_height);
    if (in.max_form_height > 0) height = std::min(height, in.max_form_height);
    if (in.min_form_height > 0) height = std::max(height, in.min_form_height);
    return {width, height};
}

// An axis without a positive request keeps its centred coordinate. With the odstej flags the
// request names the right or bottom edge: 400 for a width of 380 gives 20, while 300 would be
// negative and becomes 5.
std::optional<QPoint> requested_position(QPoint centred, QSize size, int pos_left, int pos_top, bool odstej_sirino,
                                         bool odstej_visino) {
    if (pos_left <= 0 && pos_top <= 0) return std::nullopt;
    QPoint p = centred;
    if (pos_left > 0) p.setX(std::max(5, odstej_sirino ? pos_left - size.width() : pos_left));
    if (pos_top > 0) p.setY(std::max(5, odstej_visino ? pos_top - size.height() : pos_top));
    return p;
}

}  // namespace zeter
