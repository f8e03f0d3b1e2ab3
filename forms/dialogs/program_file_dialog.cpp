/*
 * Gives file dialogs one look: Qt's own dialog, a Slovenian locale and the dates of the file list
 * written by file_time_text. A proxy between the dialog and Qt's file model replaces the text of
 * the date column and passes the rest through. Of the save helpers, one asks once and the other
 * repeats its question until the folder of the answer exists or the asking is given up.
 */
#include "forms/dialogs/program_file_dialog.h"

#include "core/ui/messages.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace zeter {

namespace {

const QLocale& slovenian() {
    static const QLocale locale(QLocale::Slovenian, QLocale::Slovenia);
    return locale;
}

// Qt's file model writes the time of change in the system's locale (English month names
// under the C locale): the dialog shows it in Slovenian.
class ProgramDatesProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // Column 3 of QFileSystemModel is the time of change. The index belongs to the proxy and
        // is mapped to the source before it is used there; without a valid time the model's own
        // text stays.
        if (role == Qt::DisplayRole && index.column() == 3)
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel())) {
                const QDateTime changed = files->lastModified(mapToSource(index));
                if (changed.isValid()) return file_time_text(changed);
            }
        return QIdentityProxyModel::data(index, role);
    }
};

}  // namespace

QString file_time_text(const QDateTime& changed) {
    return slovenian().toString(changed, QStringLiteral("d. MMM yyyy HH:mm"));
}

void prepare_file_dialog(QFileDialog& dialog) {
    // Set before the proxy, which has no effect on a native dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setLocale(slovenian());
    dialog.setProxyModel(new ProgramDatesProxy(&dialog));
}

QString ask_save_file_name(QWidget* owner, const QString& caption, const QString& start, const QString& filter) {
    QFileDialog dialog(owner, caption, start, filter);
    dialog.setObjectName(QStringLiteral("save_file_dialog"));
    prepare_file_dialog(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (dialog.exec() != QDialog::Accepted) return {};
    // value(0) gives an empty name for an empty list, where first() would fail.
    return dialog.selectedFiles().value(0);
}

QString missing_folder_message(const QString& file) {
    return QStringLiteral("Mapa \"") + QDir::toNativeSeparators(QFileInfo(file).absolutePath()) +
           QStringLiteral("\" ne obstaja!");
}

QString ask_file_in_existing_folder(const std::function<QString(const QString& proposed)>& ask, QString proposed) {
    for (;;) {
        const QString file = ask(proposed);
        // A request to end the program stops the loop even with a file name in hand, which is then
        // dropped.
        if (file.isEmpty() || termination_requested()) return {};
        // Only the folder has to exist; the file itself may be new.
        if (QFileInfo(file).absoluteDir().exists()) return file;
        show_error(missing_folder_message(file));
        proposed = file;
    }
}

}  // namespace zeter
