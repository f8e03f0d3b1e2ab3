#include "forms/binding/header_widths.h"

#include <QHeaderView>
#include <QTableView>

namespace zeter {

void fit_columns_to_headers(QTableView* grid) {
    QHeaderView* header = grid->horizontalHeader();
    if (header->isHidden()) return;
    for (int c = 0; c < header->count(); ++c) {
        if (grid->isColumnHidden(c)) continue;
        const int needed = header->sectionSizeHint(c);
        if (grid->columnWidth(c) < needed) grid->setColumnWidth(c, needed);
    }
}

}  // namespace zeter
