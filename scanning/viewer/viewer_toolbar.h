#pragma once
// The viewer's toolbar groups (setting TOOLBAR_VISIBLE, one bit per group), the page
// commands available for the kind of page on display, and the classification bar's
// states and button row.

#include <QColor>
#include <QString>

#include <map>
#include <vector>

namespace zeter::scanning {

struct ToolbarGroups {
    bool print_mail = true;    // bit 1 clear
    bool rotate_eslog = true;  // bit 2 clear
    bool add_file = true;      // bit 4 clear
    bool edit_pages = true;    // bit 8 clear and the document panel hidden
    bool move_up_down = false; // bit 16 set
};
ToolbarGroups toolbar_groups(int mask, bool document_panel_visible);
int toggled_toolbar_mask(int mask, int bit);
int read_toolbar_mask();
bool write_toolbar_mask(int mask);

enum class PageTab { Pdf, Web, NoPreview, Image, Other };

struct CommandState {
    bool enabled = true;
    bool visible = true;
};
struct PageCommands {
    std::map<QString, CommandState> states;  // by action name
    QString acrobat_caption;                  // caption of actVticnik
};
// OmogociObdelave: web_caption is the web tab's caption, acrobat the page row's ACROBAT,
// pages_empty whether the page table is closed or empty.
PageCommands page_commands(PageTab tab, bool visible, const QString& web_caption, bool acrobat, bool pages_empty);

struct BarButton {
    QString action;
    bool shown = false;
    int left = 0;
    int width = 0;
};
struct ClassificationBar {
    QColor colour;
    int height = 16;
    bool add_file_shown = false;  // actIzberiDat shown by state 0
    QString link_caption;         // actIzberi
    QString off_caption;          // actIzklopiRaz
    QString off_shortcut;
    std::vector<BarButton> buttons;  // back, forward, link, off, previous
};
struct ClassificationBarInput {
    int kaj = 0;
    bool grid_visible = true;
    QString key_povezi = QStringLiteral("F12");
    QString key_izklopi;
    bool form_povezi_na_prev_dok = false;
    bool povezi_naslednjega = false;
    int back_width = 90;
    int forward_width = 90;
    int forward_design_left = 97;
};
ClassificationBar classification_bar(const ClassificationBarInput& in);

}  // namespace zeter::scanning
