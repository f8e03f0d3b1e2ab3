#pragma once
// A tree of the file system's folders below a root folder (the folder pickers' tree).

#include <QTreeView>

class QFileSystemModel;

namespace zeter {

class FolderTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit FolderTreeView(QWidget* parent = nullptr);

    // The top of the tree: "/" shows the whole computer.
    void set_root(const QString& folder);
    QString root() const { return root_; }
    // Selects an existing folder at or below the root; false (nothing changes) for
    // any other path.
    bool set_path(const QString& folder);
    // The selected folder; the root when none is selected.
    QString path() const;

    QFileSystemModel* file_model() const { return model_; }

private:
    QFileSystemModel* model_;
    QString root_;
};

}  // namespace zeter
