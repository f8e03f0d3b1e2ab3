#pragma once
// Every file dialog of the program is Qt's own (not the desktop's) and shows the time of
// change of its files in Slovenian ("24. dec. 2026 23:05"), whatever the system's locale.

#include <QString>

#include <functional>

class QDateTime;
class QFileDialog;
class QWidget;

namespace zeter {

// The time of change as the file dialogs show it.
QString file_time_text(const QDateTime& changed);

// Makes the dialog the program's: non-native, its locale and its file list's dates Slovenian.
void prepare_file_dialog(QFileDialog& dialog);

// The program's save dialog: the file name chosen, empty when cancelled. filter as Qt's
// ("Excelove datoteke (*.xls *.xlsx);;Vse datoteke (*)").
QString ask_save_file_name(QWidget* owner, const QString& caption, const QString& start, const QString& filter);

// The box for a file whose folder is not there; it names the folder.
QString missing_folder_message(const QString& file);
// A save dialog (ask, given the name to propose) shown again, with the answer proposed,
// after the box for an answer whose folder is not there; empty when the user gives up.
QString ask_file_in_existing_folder(const std::function<QString(const QString& proposed)>& ask, QString proposed);

}  // namespace zeter
