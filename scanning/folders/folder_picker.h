#pragma once
// The folder picker "Skeniranje - Izbira mape": the folder tree beside twelve shortcut
// and twelve recent-folder buttons.

#include "forms/newgen/vf_n_prazna.h"
#include "scanning/folders/folder_buffer.h"

#include <array>

class QAction;
class QGroupBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace zeter::scanning {

using FolderCodes = std::array<int, 12>;
// "code;" twelve times; missing or unreadable codes are 0.
FolderCodes parse_folder_codes(const QString& text);
QString format_folder_codes(const FolderCodes& codes);
// The chosen folder first, then the previous ones without it, twelve at most.
FolderCodes updated_recent_folders(const FolderCodes& recent, int chosen);

class Tvf_sken_mapa_izbira : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tvf_sken_mapa_izbira(QWidget* parent = nullptr, int initial_folder = 0);
    ~Tvf_sken_mapa_izbira() override;

    RecSkenBufMape BufMape;
    std::array<QPushButton*, 12> BtnNastMape{};
    std::array<QPushButton*, 12> BtnZadnjeMape{};
    FolderCodes BufNastMape{};
    FolderCodes BufZadnjeMape{};
    bool PotekaNalaganjeMap = false;
    int InitMapa = 0;
    int IzbranaMapa = 0;  // -1 without folders

    QGroupBox* gbNastavljene = nullptr;
    QGroupBox* gbZadnje = nullptr;
    QTreeWidget* tv = nullptr;
    QPushButton* btnPotrdi = nullptr;
    QPushButton* btnIzhod = nullptr;
    QMenu* pmMape = nullptr;  // the pop-up menu of the tree
    QAction* actNovaMapa = nullptr;
    QAction* actPopraviMapo = nullptr;
    QAction* actKopirajMapo = nullptr;

    // The folder of the selected node; 0 when none.
    int selected_folder() const;
    void choose(int folder);
    void actPotrdiExecute();
    void actIzhodExecute();
    void shortcut_clicked(int index);
    void recent_clicked(int index);
    void refresh_captions();
    // The right mouse button on a button: the shortcut settings (or the deletion of a
    // shortcut) and the choice to show folder codes.
    void button_settings(int index, bool shortcut);
    // The pop-up menu's commands on the selected folder (the folder editor's modes 1, 0
    // and 2); a written folder reloads the tree focused on it.
    void folder_command(int mode);

    void FormShow() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place_buttons(QGroupBox* box, const std::array<QPushButton*, 12>& buttons);
    QString caption_of(int folder, int index, bool shortcut) const;
    void node_expanded(QTreeWidgetItem* item, bool expanded);
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);

    QPoint drag_start_;
    bool mouse_down_ = false;
};

// The picker; -1 without folders, the initial folder after Esc, else the chosen one.
int show_folder_picker(int initial_folder, const QString& caption);

}  // namespace zeter::scanning
