/*
 * Shows folders only, read-only, below a settable root, on a file system model the view owns as
 * its child. A requested path is checked against the disk and the root before anything is
 * selected, so a refused one leaves the selection alone. With nothing selected, the root itself is
 * the chosen folder.
 */
#include "forms/dialogs/folder_tree.h"

#include "core/files/folder_access.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>

namespace zeter {

FolderTreeView::FolderTreeView(QWidget* parent) : QTreeView(parent), model_(new QFileSystemModel(this)) {
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model_->setReadOnly(true);
    // The model watches from its own root path, which is separate from the top the view shows;
    // set_root picks that one.
    model_->setRootPath(QStringLiteral("/"));
    setModel(model_);
    for (int column = 1; column < model_->columnCount(); ++column)
        hideColumn(column);
    header()->hide();
    setSelectionMode(QAbstractItemView::SingleSelection);
    set_root(QStringLiteral("/"));
}

void FolderTreeView::set_root(const QString& folder) {
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    root_ = clean;
    setRootIndex(model_->index(clean));
}

bool FolderTreeView::set_path(const QString& folder) {
    if (folder.trimmed().isEmpty())
        return false;
    const QFileInfo info(QDir(folder).absolutePath());
    // Compared with root_, so set_root has to run before set_path when both change.
    if (!info.isDir() || !path_inside_folder(info.absoluteFilePath(), root_))
        return false;
    const QModelIndex index = model_->index(QDir::cleanPath(info.absoluteFilePath()));
    if (!index.isValid())
        return false;
    setCurrentIndex(index);
    scrollTo(index);
    expand(index);
    return true;
}

QString FolderTreeView::path() const {
    const QModelIndex index = currentIndex();
    return index.isValid() ? model_->filePath(index) : root_;
}

}  // namespace zeter
