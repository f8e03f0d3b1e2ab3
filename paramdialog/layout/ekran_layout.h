#pragma once
// The layout of a parameter dialog's rows when it is shown: caption and check columns
// per page, input controls after the caption column, pairs with their middle caption,
// one width for every radio group, the content width and the dialog's size. Pure: the
// widget hands in its controls' names, kinds and measures and applies the result.

#include <QRect>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zeter {

enum class LayoutKind {
    Caption,          // "LAB_"n
    CheckCaption,     // "LCB_"n, hidden
    CheckCaptionWrap, // "LCW_"n, hidden
    NameLabel,        // "LAB2_"n
    PairCaption,      // "L_MINUS_"n
    Input,            // "VNOS_"n edit, number or date edit, code edit, drop-down list, picker
    Button,           // "VNOS_"n button row or folder button
    CheckBox,         // "VNOS_"n
    Second,           // "VNOS2_"n code or number edit of a pair
    SecondText,       // "VNOS2_"n text edit of a pair
    Browse,           // "VNOS2_"n browse button
    TableCode,        // "VNOSF2_"n
    RadioGroup,
    Memo,
    CheckList,
    TextRow,          // "STR_"n
    Panel,            // "PAN_"n
};

struct LayoutControl {
    LayoutKind kind = LayoutKind::Input;
    int number = 0;  // n of the control's name
    int page = 0;
    QRect geometry;
    int tag = 0;                  // check box: -2 radio width, -1 caption column; browse: -99 keeps width
    int gumb_zamik_desno = 0;     // button rows
    bool postavi_gumb_levo = false;
    bool has_max_length = false;  // second text edit
    bool client_aligned = false;  // a memo filling the client area does not widen the dialog
    int text_width = 0;           // caption panel: the width its text needs, frame and margins included
    // Radio group: its caption's width and each item's width with "XXX" after it.
    int radio_caption_width = 0;
    std::vector<int> radio_item_widths;
    int radio_columns = 1;
};

// The room right of a table-code field for its name; a longer name is shortened to it.
constexpr int kNameLabelRoom = 300;

struct LayoutMetrics {
    int levi_rob = 8;
    int caption_text_width = 0;    // the dialog's caption in the window-caption font
    int caption_button_width = 0;  // one caption button
    int xxx_width = 0;             // "XXX" in the dialog's font
    int browse_width = 0;          // "Prebrskaj-XXX"
    int min_form_sirina = 300;     // MinFormSirina
};

struct PageColumns {
    int max_lab = 0;  // widest caption, then + 8: column A
    int max_lcb = 0;  // widest check caption or A's caption, then + 24: column K
    int levo_vnos2 = 0;
};

struct LayoutResult {
    int content_width = 0;  // W
    int radio_width = 0;    // R
    std::vector<PageColumns> pages;
    QStringList errors;  // messages for controls that could not be paired
};

// Positions the controls in place and returns W (steps up to the separators' width).
LayoutResult layout_controls(std::vector<LayoutControl>& controls, int page_count, const LayoutMetrics& metrics);

// The two button bars. Widths are the buttons' widths by the rule (caption + 2 images
// + 10); a hidden button is not placed.
struct ButtonBarInput {
    int xj_height = 0;  // H
    bool saved_sets = false;
    bool nastavitve = false, navodila = false, help = false;  // top bar
    bool izpisi = false, nazaj = false;                       // bottom bar
    int potrdi_width = 0, prekini_width = 0, izpisi_width = 0, nazaj_width = 0;
    int nastavitve_width = 0, navodila_width = 0, help_width = 0;
};

struct ButtonBars {
    bool panel1_visible = false;
    int panel1_height = 0;
    int panel2_height = 0;
    int min_content_width = 0;  // the bottom bar's need
    QRect nastavitve, navodila, help;
    QRect potrdi, prekini, izpisi, nazaj;
};

// Arranges the bars for a dialog of `dialog_width` (the bottom bar is as wide).
ButtonBars layout_button_bars(const ButtonBarInput& input, int dialog_width);

// The content width the bottom bar needs: the confirm, cancel and the shown extra buttons.
int button_bar_width(const ButtonBarInput& input);

struct SizeInput {
    int content_width = 0;      // W after the controls and the button bar
    int non_client_height = 0;  // frame and title
    int tmp_y = 0;              // the dialog's highest next free y
    int tab_height = 0;         // 0 without pages
    int panel1_height = 0;      // 0 when hidden
    int panel2_height = 0;
    int work_area_height = 0;
    int min_form_width = 0, max_form_height = 0, min_form_height = 0;  // 0 = none
};

QSize dialog_size(const SizeInput& input);

// The requested position (PosLeft, PosTop; by the right or bottom edge with the two
// flags), applied over the centred one; no value when neither is requested.
std::optional<QPoint> requested_position(QPoint centred, QSize size, int pos_left, int pos_top, bool odstej_sirino,
                                         bool odstej_visino);

}  // namespace zeter
