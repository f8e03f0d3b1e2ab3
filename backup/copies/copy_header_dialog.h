#pragma once
// The copy-level values of a backup copy asked with the parameter dialog: the name, the
// folder and file name of the archive, and whether it is built in the temporary folder.

#include <QString>

class QWidget;

namespace zeter {

struct CopyHeader {
    QString name;
    QString folder;
    QString file_name;
    bool temp = true;
};

// False when the user gave up; an empty name, folder or file name keeps the dialog open.
bool ask_copy_header(QWidget* parent, CopyHeader& header);

}  // namespace zeter
