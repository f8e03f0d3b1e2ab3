/*
 * Lets the user pick a folder or a file and, while the folder lock is on, keeps the choice within
 * the company's data folder. choose_folder takes the program's mode and leads to select_folder or
 * to Tform_direktorij; select_folder itself hands over to the classic tree of browse_for_folder
 * when a setting asks for it. In the Qt dialogs a guard turns back folder changes as they happen,
 * and the accepted path is tested once more. The path arguments are both input and output, and
 * they keep their value when the user cancels or the choice is refused. Filter texts of the form
 * "name|mask|name|mask" are parsed and rewritten for Qt before a file dialog shows them.
 */
#include "forms/dialogs/folder_dialogs.h"

#include "core/files/folder_access.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/dialogs/folder_rules.h"
#include "forms/dialogs/folder_tree.h"
#include "forms/dialogs/form_direktorij.h"
#include "forms/dialogs/program_file_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

namespace zeter {

namespace {

// Both messages follow an accepted dialog: the first when the chosen path is not an existing
// folder, the second when the lock is on and the path lies outside the data folder.
const QString kNoFolder = QStringLiteral("Mapa ne obstaja!");
const QString kNoAccess = QStringLiteral("Nimate dostopa do izbrane mape!");

// A picker gives the keyboard back, when it closes, to the window and the control that had
// it: the dialog it was called from answers its keys (F9) at once.
class FocusReturn {
public:
    // Create this before the dialog: locals are destroyed in reverse order, so the dialog is gone
    // when the focus goes back. The constructor must also run while the caller's window is still
    // the active one.
    FocusReturn() : window_(QApplication::activeWindow()), focus_(QApplication::focusWidget()) {}
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;
    ~FocusReturn() {
        if (window_ && window_->isVisible()) {
            window_->raise();
            window_->activateWindow();
        }
        // The control comes after its window, since it can take keys only in an active window.
        if (focus_ && focus_->isVisible()) focus_->setFocus(Qt::OtherFocusReason);
    }

private:
    // QPointer turns null when its widget is deleted, so a caller destroyed while the picker was
    // open is skipped.
    QPointer<QWidget> window_;
    QPointer<QWidget> focus_;
};

// Falls back to the active window; with none, the result is null and the dialog opens without a
// parent.
QWidget* active_owner(QWidget* owner) {
    if (owner)
        return owner;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return nullptr;
}

// The folders flag changes only the name label and the accept button. Both callers switch the
// native dialog off first, so these texts appear in Qt's own widgets.
void slovenian_labels(QFileDialog& dialog, bool folders) {
    prepare_file_dialog(dialog);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Išči v:"));
    dialog.setLabelText(QFileDialog::FileName, folders ? QStringLiteral("Mapa:") : QStringLiteral("Ime datoteke:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Vrsta datotek:"));
    dialog.setLabelText(QFileDialog::Accept, folders ? QStringLiteral("Izberi mapo") : QStringLiteral("Odpri"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Prekliči"));
}

// While the lock is on the dialog keeps to the data folder: every change of its folder
// (clicked, typed or set) passes the guard, which turns a refused one back once the
// dialog has finished the change.
void guard_dialog(QFileDialog& dialog, TFileOpenDialogEvents& guard) {
    const QString data = current_company().direktorij;
    dialog.setSidebarUrls({QUrl::fromLocalFile(data)});
    // Holds references to the caller's dialog and guard, so both must outlive the event loop of
    // exec. can_change goes unused here because DatFolderChange itself moves the dialog back.
    auto check = [&dialog, &guard](const QString& folder) {
        bool can_change = true;
        guard.DatFolderChange(&dialog, folder, can_change);
    };
    // The model reports folder changes that directoryEntered may not. Queued delivery lets the
    // dialog finish its own change before setDirectory is called on it again; a direct call would
    // run in the middle of that change.
    if (auto* model = dialog.findChild<QFileSystemModel*>())
        QObject::connect(model, &QFileSystemModel::rootPathChanged, &dialog, check, Qt::QueuedConnection);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, check, Qt::QueuedConnection);
}

// The classic dialog: a tree, the title above it, confirm and cancel.
class FolderBrowseDialog : public QDialog {
public:
    FolderBrowseDialog(QWidget* owner, const QString& title, const QString& root) : QDialog(owner) {
        setObjectName(QStringLiteral("folder_browse"));
        setWindowTitle(title.isEmpty() ? QStringLiteral("Iskanje mape") : title);
        auto* status = new QLabel(title, this);
        status->setWordWrap(true);
        tree = new FolderTreeView(this);
        tree->set_root(root);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("V redu"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Prekliči"));
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(status);
        layout->addWidget(tree, 1);
        layout->addWidget(buttons);
        resize(360, 420);
    }

    // Owned by the dialog as its Qt parent. The caller sets the starting path here and reads the
    // chosen one after exec.
    FolderTreeView* tree;

protected:
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A spontaneous show comes from the window system, for example on restoring a minimized
        // window; placing again would undo a move made by the user.
        if (event->spontaneous())
            return;
        // folder_browse_callback: placement, once the program parameters are known.
        const std::optional<int> mode = folder_choice_mode();
        if (!mode)
            return;
        // The screen's available area stands in when the program's own work area is empty, because
        // centring in an empty rectangle would give a meaningless position.
        QRect area = work_areas().monitor_work_area;
        if (area.isEmpty() && screen())
            area = screen()->availableGeometry();
        move(folder_browse_position(*mode, frameGeometry(), area));
    }
};

}  // namespace

// ---------------------------------------------------------------------------------

TFileOpenDialogEvents::TFileOpenDialogEvents(QFileDialog* dialog)
    : last_allowed_(dialog ? dialog->directory().absolutePath() : QString()) {}

// Decides whether a folder may be entered and, if not, sends the dialog back. After /data/a was
// accepted, a change to a folder outside the data folder returns to /data/a. With a null dialog
// only the verdict in can_change is given.
void TFileOpenDialogEvents::DatFolderChange(QFileDialog* dialog, const QString& folder, bool& can_change) {
    can_change = !folder.isEmpty() && path_inside_data_folder(folder);
    if (can_change) {
        last_allowed_ = folder;
        return;
    }
    if (dialog) {
        // The remembered folder is tested again because its first value comes from the dialog in
        // the constructor, unchecked. If it fails, the company's data folder is used.
        const QString back = last_allowed_.isEmpty() || !path_inside_data_folder(last_allowed_)
                                 ? current_company().direktorij
                                 : last_allowed_;
        dialog->setDirectory(back);
    }
}

// Returns true only with an existing folder written to the argument in native separators.
// desktop_root matters only for the classic dialog; the Qt dialog below does not use it.
bool select_folder(QWidget* owner, const QString& title, QString& folder, bool desktop_root) {
    const FocusReturn focus_return;
    if (read_setting(QString(), QStringLiteral("VKLOPI_STARI_DIALOG"), 0).toInt() == 1)
        return browse_for_folder(owner, title, folder, desktop_root);

    // Read once, so the start folder, the guard and the final test all follow the same state even
    // if the lock changes while the dialog is open.
    const bool lock = folder_block_on();
    QFileDialog dialog(active_owner(owner));
    dialog.setObjectName(QStringLiteral("select_folder"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    slovenian_labels(dialog, true);
    if (!title.isEmpty())
        dialog.setWindowTitle(title);

    // A folder that no longer exists is not used as the start: with the lock on the data folder
    // takes its place, otherwise the dialog keeps its own default.
    const bool exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    QString start;
    if (lock)
        start = exists && path_inside_data_folder(folder) ? folder : current_company().direktorij;
    else if (exists)
        start = folder;
    if (!start.isEmpty())
        dialog.setDirectory(start);
    // Created after setDirectory, because its constructor remembers the dialog's current folder as
    // the one to return to.
    TFileOpenDialogEvents guard(&dialog);
    if (lock)
        guard_dialog(dialog, guard);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    // value(0) gives an empty string for an empty list, which the next test treats as no folder.
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty() || !QFileInfo(chosen).isDir()) {
        show_error(kNoFolder);
        return false;
    }
    // The guard sees only folder changes; a path can also be typed and accepted without entering
    // it, so the result needs its own test.
    if (lock && !path_inside_data_folder(chosen)) {
        show_error(kNoAccess);
        return false;
    }
    folder = QDir::toNativeSeparators(chosen);
    return true;
}

bool browse_for_folder(QWidget* owner, const QString& title, QString& folder, bool desktop_root) {
    const FocusReturn focus_return;
    // The lock goes first and overrides desktop_root. Without either, the tree starts at the file
    // system root.
    QString root = QStringLiteral("/");
    if (folder_block_on())
        root = current_company().direktorij;
    else if (desktop_root)
        root = QDir::homePath();
    FolderBrowseDialog dialog(active_owner(owner), title, root);
    dialog.tree->set_path(folder);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString chosen = dialog.tree->path();
    if (chosen.isEmpty())
        return false;
    folder = chosen;
    return true;
}

// Centres only the axis that runs over the right or bottom edge, unless the mode is 3 or 4 or both
// edges are passed, when both axes are centred. In an area 1920 wide from x 0, a dialog 360 wide
// at x 1700 ends at 2060, so its left becomes (1920 - 360) / 2 = 780 and its top stays. A dialog
// that ends exactly on the edge is not moved.
QPoint folder_browse_position(int mode, const QRect& dialog, const QRect& area) {
    const int centred_left = area.x() + (area.width() - dialog.width()) / 2;
    const int centred_top = area.y() + (area.height() - dialog.height()) / 2;
    const bool past_right = dialog.x() + dialog.width() > area.x() + area.width();
    const bool past_bottom = dialog.y() + dialog.height() > area.y() + area.height();
    if (mode == 3 || mode == 4 || (past_right && past_bottom))
        return {centred_left, centred_top};
    if (past_bottom)
        return {dialog.x(), centred_top};
    if (past_right)
        return {centred_left, dialog.y()};
    return dialog.topLeft();
}

// Modes 1 and 4 ask for the home folder as the root of the classic tree, mode 2 opens
// Tform_direktorij, and other values, including an unknown mode taken as 0, use select_folder
// without that root.
void choose_folder(QString& folder, bool& cancelled, const QString& title) {
    const FocusReturn focus_return;
    const int mode = folder_choice_mode().value_or(0);
    const QString caption = title.trimmed().isEmpty() ? QStringLiteral("Iskanje in izbira mape") : title;
    QWidget* owner = QApplication::activeWindow();
    if (mode == 1 || mode == 4) {
        cancelled = !select_folder(owner, caption, folder, true);
        return;
    }
    if (mode == 2) {
        Tform_direktorij form(owner);
        form.setWindowTitle(caption);
        form.nastavi(folder);
        form.exec();
        // The outcome is read from the form's Err, not from the result of exec, and the path is
        // taken only when Err is false.
        cancelled = form.Err;
        if (!cancelled)
            folder = form.shelltree->path();
        return;
    }
    cancelled = !select_folder(owner, caption, folder, false);
}

// Takes a name and a mask per round: "Slike|*.jpg|PDF|*.pdf" gives two types. A text without a bar
// gives none, and a last name with no bar after it is dropped. Each round removes at least one
// bar, so the loop ends.
QList<FileType> parse_file_filters(const QString& filter_text) {
    QList<FileType> types;
    QString text = filter_text.trimmed();
    while (text.contains(QLatin1Char('|'))) {
        const int bar = text.indexOf(QLatin1Char('|'));
        FileType type;
        type.name = text.left(bar).trimmed();
        text = text.mid(bar + 1);
        const int next = text.indexOf(QLatin1Char('|'));
        if (next < 0) {
            type.mask = text;
            text.clear();
        } else {
            type.mask = text.left(next);
            text = text.mid(next + 1);
        }
        types.append(type);
    }
    return types;
}

// Turns {"Slike (vse)", "*.jpg; *.png"} into "Slike [vse] (*.jpg *.png)". Masks may be separated
// by semicolons, spaces or both, and an empty mask becomes "*".
QString qt_name_filter(const FileType& type) {
    QStringList patterns;
    for (QString p : type.mask.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts)) {
        if (p == QLatin1String("*.*"))
            p = QStringLiteral("*");  // on Linux "*.*" would skip names without a dot
        patterns.append(p);
    }
    if (patterns.isEmpty())
        patterns.append(QStringLiteral("*"));
    // Qt reads the patterns from the last parentheses: keep them out of the name.
    QString name = type.name;
    name.replace(QLatin1Char('('), QLatin1Char('[')).replace(QLatin1Char(')'), QLatin1Char(']'));
    return name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// Adds to the filters already in the dialog and returns how many were added, not the total. Zero
// means the dialog was left as it was, which open_file_dialog uses to fall back on the default
// types.
int add_file_filters(QFileDialog* dialog, const QString& text) {
    const QList<FileType> types = parse_file_filters(text);
    if (!dialog || types.isEmpty())
        return 0;
    QStringList filters = dialog->nameFilters();
    // Qt's catch-all entry is dropped when it stands alone, so it does not appear before the
    // caller's own types.
    if (filters == QStringList{QStringLiteral("All Files (*)")} || filters == QStringList{QStringLiteral("*")})
        filters.clear();
    for (const FileType& t : types)
        filters.append(qt_name_filter(t));
    dialog->setNameFilters(filters);
    return static_cast<int>(types.size());
}

// The masks keep the program's own "; " notation and must pass through qt_name_filter before Qt
// can use them.
QList<FileType> default_file_types() {
    return {
        {QStringLiteral("Vse datoteke"), QStringLiteral("*.*")},
        {QStringLiteral("Slike"), QStringLiteral("*.jpg; *.jpeg; *.gif; *.bmp; *.png")},
        {QStringLiteral("PDF datoteke"), QStringLiteral("*.pdf")},
        {QStringLiteral("ZIP datoteke"), QStringLiteral("*.zip; *.rar; *.ace")},
        {QStringLiteral("XLS datoteke"), QStringLiteral("*.xls; *.xlsx")},
        {QStringLiteral("DBF datoteke"), QStringLiteral("*.dbf")},
    };
}

// Returns true with the chosen path in file_name, in the form Qt gives it; unlike select_folder,
// it does not convert the separators.
bool open_file_dialog(QString& file_name, const QString& title, const QString& filter) {
    const FocusReturn focus_return;
    const bool lock = folder_block_on();
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("open_file_dialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    slovenian_labels(dialog, false);
    // Starts from an empty list, so the dialog offers either the caller's types or the default
    // ones, not a mixture.
    dialog.setNameFilters({});
    if (add_file_filters(&dialog, filter) == 0) {
        QStringList filters;
        for (const FileType& t : default_file_types())
            filters.append(qt_name_filter(t));
        dialog.setNameFilters(filters);
    }
    if (!title.isEmpty())
        dialog.setWindowTitle(title);

    const QFileInfo given(file_name);
    // Without a file the program's working folder, the data folder: a path typed in
    // the dialog is read from there, not from the folder of the last dialog.
    QString start_folder = file_name.isEmpty() ? QDir::currentPath() : given.absolutePath();
    // With the lock on, a file outside the data folder does not decide where the dialog opens; the
    // data folder does.
    if (lock && !path_inside_data_folder(file_name.isEmpty() ? QString() : given.absoluteFilePath()))
        start_folder = current_company().direktorij;
    if (!start_folder.isEmpty())
        dialog.setDirectory(start_folder);
    TFileOpenDialogEvents guard(&dialog);
    if (lock)
        guard_dialog(dialog, guard);
    // Only the bare name is passed, so the folder must be set before this; the name is then looked
    // up there.
    if (!given.fileName().isEmpty())
        dialog.selectFile(given.fileName());

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty())
        return false;
    // A full path can be typed into the name field without changing the folder, so the guard alone
    // would not see it.
    if (lock && !path_inside_data_folder(chosen)) {
        show_error(kNoAccess);
        return false;
    }
    file_name = chosen;
    return true;
}

}  // namespace zeter
