#pragma once
// The list of output targets an output field offers: the previews that are allowed,
// then the names of the current user's named printer slots "TISKALNIK1".."TISKALNIK9"
// (the spreadsheet slot only when spreadsheet output is offered), then the PDF and spreadsheet slots the first
// time they are created (printer_slot_defaults.h). Without any named slot the graphic
// printer slot is created and listed.

#include <QString>
#include <QStringList>

namespace zeter {

struct OutputTargetList {
    QStringList items;
    int count = 0;  // printer items, plus one when both preview items are listed
};

OutputTargetList output_target_list(bool ekran, bool grid, bool spreadsheet);

}  // namespace zeter
