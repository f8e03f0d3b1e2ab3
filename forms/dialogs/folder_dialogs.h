#pragma once
// Folder and file choices of the whole system: Qt's own (non-native) file dialogs, the
// classic folder tree when the user asks for it ("VKLOPI_STARI_DIALOG" = 1), and the
// directory form, all keeping to the data folder while the folder lock is on.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QFileDialog;
class QWidget;

namespace zeter {

// The folder-pick dialog (or, with "VKLOPI_STARI_DIALOG" = 1, browse_for_folder):
// true and the new folder when the user confirmed an existing one the lock allows.
bool select_folder(QWidget* owner, const QString& title, QString& folder, bool desktop_root = false);
// The classic folder tree, rooted at the data folder (lock), the home folder
// (desktop_root) or the whole computer.
bool browse_for_folder(QWidget* owner, const QString& title, QString& folder, bool desktop_root = false);
// Where the classic dialog goes: centred on the work area in modes 3 and 4 or when it
// sticks out past both edges, moved up or left when it sticks out past one.
QPoint folder_browse_position(int mode, const QRect& dialog, const QRect& work_area);

// Chooses a folder by the folder choice mode; an empty title is "Iskanje in izbira mape".
void choose_folder(QString& folder, bool& cancelled, const QString& title = {});

// Asks for an existing file; filter is "name|mask|name|mask..." (the default list when
// it gives no type).
bool open_file_dialog(QString& file_name, const QString& title = {}, const QString& filter = {});

struct FileType {
    QString name;
    QString mask;  // "*.jpg; *.jpeg"
};
// The file types of a filter text; none when the text holds no "|".
QList<FileType> parse_file_filters(const QString& text);
// A file type as a Qt name filter: "Slike (*.jpg *.jpeg)"; "*.*" matches every name.
QString qt_name_filter(const FileType& type);
// Adds the types of the text to the dialog's name filters; the number added.
int add_file_filters(QFileDialog* dialog, const QString& text);
QList<FileType> default_file_types();

// The folder-change guard of a dialog under the folder lock: a folder outside the data
// folder is refused and the dialog stays where it was.
class TFileOpenDialogEvents {
public:
    explicit TFileOpenDialogEvents(QFileDialog* dialog);
    void DatFolderChange(QFileDialog* dialog, const QString& folder, bool& can_change);

private:
    QString last_allowed_;
};

}  // namespace zeter
