#pragma once
// The list of output targets an output field offers: the previews that are allowed,
// then the names of the current user's printer slots "TISKALNIK1".."TISKALNIK9". Missing
// default slots are created on the way, as the printing side expects them.

#include <QString>
#include <QStringList>

namespace zeter {

struct OutputTargetList {
    QStringList items;
    int count = 0;  // printer items, plus one when both preview items are listed
};

OutputTargetList output_target_list(bool ekran, bool grid, bool xls);

}  // namespace zeter
