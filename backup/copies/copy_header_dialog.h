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

// False when the user gave up; an empty name, folder or file name, or a folder that is
// not there, keeps the dialog open.
bool ask_copy_header(QWidget* parent, CopyHeader& header);

// The places a new copy proposes, inside the data folder rather than the root: the data
// folder (the program's working folder when none is set) for what to copy, its "kopija"
// folder, where it has one, for the archive.
QString copy_data_folder();
QString copy_archive_folder();
// The refusal of a folder to copy: the root with its subfolders would archive the whole
// system. Empty when the folder may be copied.
QString copy_source_refusal(const QString& folder, bool subfolders);

}  // namespace zeter
