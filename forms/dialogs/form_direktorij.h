#pragma once
// Tform_direktorij ("Direktorij"): a folder picker on the folder tree, honouring the
// folder lock. The caller sets the caption (the title of the choice), calls nastavi
// with the current folder, shows it with exec(), reads Err and, when it is false,
// takes shelltree->path().
//
// "Prikaži celotno omrežje" (sb_root) would root the tree at the whole network: Linux
// has no network neighbourhood to show, so the button stays hidden.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zeter {

class FolderTreeView;
class Tvc_key;

class Tform_direktorij : public QDialog {
    Q_OBJECT

public:
    explicit Tform_direktorij(QWidget* parent = nullptr);
    ~Tform_direktorij() override;

    void nastavi(const QString& folder) { init_dir = folder; }

    FolderTreeView* shelltree;
    QLabel* Label1;
    QLineEdit* imenik;
    QPushButton* sb_root;
    QPushButton* konec;
    QPushButton* prekini;
    Tvc_key* vc_key1;

    QString init_dir;
    bool Err = true;  // ended without a choice

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void imenik_exit();
};

}  // namespace zeter
