/*
 * Works out how wide grid columns must be and widens those that fall short. Both fit functions
 * walk the header's sections, skip hidden columns and take the caption's need from
 * header_width_needed. A column is touched only when its present width is below that need, so
 * widths the user has made larger survive.
 */
#include "forms/binding/header_widths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTableView>

#include <algorithm>

namespace zeter {

int header_width_needed(const QHeaderView* header, int section) {
    const int hint = header->sectionSizeHint(section);
    // Without highlighting the caption is not drawn in bold, so the header's own hint is the whole
    // answer; otherwise it remains the lower bound.
    if (!header->highlightSections() || !header->model()) return hint;
    // The caption in bold, as the style draws a section that is "on", with the room the
    // style's label leaves around it.
    const QVariant font_data = header->model()->headerData(section, header->orientation(), Qt::FontRole);
    QFont font = font_data.canConvert<QFont>() ? qvariant_cast<QFont>(font_data) : header->font();
    QStyleOptionHeader opt;
    opt.initFrom(header);
    opt.state |= QStyle::State_On;
    if (header->orientation() == Qt::Horizontal) opt.state |= QStyle::State_Horizontal;
    opt.section = section;
    opt.text = header->model()->headerData(section, header->orientation(), Qt::DisplayRole).toString();
    if (opt.text.isEmpty()) return hint;
    constexpr int kProbe = 1000;
    opt.rect = QRect(0, 0, kProbe, std::max(1, header->height()));
    // What the style leaves around the label in a 1000 pixel section is the margin: a label of 988
    // gives 12, so a bold caption of 70 needs 82.
    const int around = kProbe - header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
    font.setBold(true);
    return std::max(hint, QFontMetrics(font).horizontalAdvance(opt.text) + std::max(0, around));
}

void fit_columns_to_headers(QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    if (header->isHidden()) return;
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const int needed = header_width_needed(header, c);
        if (grid->columnWidth(c) < needed) grid->setColumnWidth(c, needed);
    }
}

void fit_columns_to_contents(QTableView* grid, int max_content_width) {
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        int needed = static_cast<const QAbstractItemView*>(grid)->sizeHintForColumn(c);  // public there
        // The cap limits the contents only, so it comes before the header: contents of 400, a cap
        // of 200 and a header needing 230 give 230.
        if (max_content_width > 0) needed = std::min(needed, max_content_width);
        if (!header->isHidden()) needed = std::max(needed, header_width_needed(header, c));
        if (grid->columnWidth(c) < needed) grid->setColumnWidth(c, needed);
    }
}

}  // namespace zeter
