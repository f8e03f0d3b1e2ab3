#pragma once
// The bar of variable buttons of a new-generation form, along its bottom: the start
// button "V" with the start menu of the form's actions by category, up to three rows
// of buttons bound to actions, the form's default buttons, the bar's height, the
// arrangement mode (Ctrl+G) with drag of actions onto buttons, and ReleaseObject.
// Positions and sizes are kept in design pixels and scaled with the form.

#include "forms/buttons/default_buttons.h"
#include "forms/buttons/var_button.h"
#include "forms/buttons/var_buttons.h"

#include <QObject>
#include <QPointer>

#include <vector>

class QAction;
class QLabel;
class QMimeData;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace zeter {

class FormServices;
class NewGenForm;
class TSkinTree;

class VarButtonBar : public QObject, public VarButtonHost {
    Q_OBJECT

public:
    explicit VarButtonBar(NewGenForm& owner);
    ~VarButtonBar() override;

    // Components.
    QWidget* pnlButtons = nullptr;
    QToolButton* bcx_MerkoStart = nullptr;
    QLabel* imgMoreButtons = nullptr;
    QTreeWidget* ActionTree = nullptr;
    QMenu* puVedi = nullptr;
    QMenu* puVarButton = nullptr;
    QAction* VarButtonSprazni = nullptr;
    QAction* VarButtonGridi = nullptr;
    QAction* actNastaviGumbe = nullptr;
    QAction* actIzberiNastavitev = nullptr;
    QAction* actNastaviGride = nullptr;
    // The form's action list, in list order (derived forms append with add_action).
    std::vector<QAction*> alMerko;

    // State.
    QTimer* tmrMoreButtons = nullptr;
    QTimer* tmrMerkoBlink = nullptr;
    bool pnlBResize = false;
    int bcx_MerkoFontSize = 0;
    bool bcx_MerkoBold = false;
    int stara_visina_pnlb = 0;
    int start_visina_bpnlb = 0;
    QPointer<QWidget> BActiveControl;
    bool IsShowing = false;
    std::vector<bool> ActionState;
    int BtnNum = 10;
    TVarButtons VarButtons;
    TDefVarButtons DefVarButtons;
    bool FiksniMerkoMenu = false;
    bool NastavljamGumbe = false;

    // An action of the form, in the start menu under its category.
    QAction* add_action(const QString& name, const QString& caption, const QString& category,
                        const QKeySequence& shortcut = {});
    void add_action(QAction* action);

    bool NastavljiviGumbi() const { return nastavljivi_; }
    void setNastavljiviGumbi(bool on);

    // The creation steps (from the form's FormCreate): the bar on or off, buttons a row,
    // the default buttons, the start menu.
    void create();
    void build_start_menu();
    void load_default_buttons(bool ShranimIzbiro);
    // -1: the default buttons (recorded as chosen when asked); any other code empties
    // the bar (stored layouts are not read back).
    void NaloziNastavitevGumbov(int ASifra, bool ShranimIzbiro);
    // The tag of the control or menu item that ran actIzberiNastavitev.
    void actIzberiNastavitevExecute(QObject* sender);

    // The bar's height; the form's size follows (FormResize).
    void adjust_height();
    // Keys of the form: true when consumed.
    bool key_down(quint16& key, Qt::KeyboardModifiers shift);
    void shown();

    // Adds a button at (line, position); 0 or a taken position: the next free one.
    // None when there is no room.
    VarButton* add_var_button(int line, int position);
    void remove_empty_var_buttons();
    VarButton* button_at(int position) const;

    // Frees the object after the current event (in place of window message 3025).
    void ReleaseObject(QObject* object);
    int released_pending() const;

    // Arrangement mode.
    void actNastaviGumbeExecute();
    void bcx_MerkoStartClick();
    void imgMoreButtonsClick();
    void add_button_row();
    void VarButtonSprazniClick(VarButton* button);
    void VarButtonGridiClick(VarButton* button);
    bool imgMoreButtonsDragOver(const QMimeData* data);
    void imgMoreButtonsDragDrop();
    void tmrMoreButtonsTimer();
    TSkinTree* skin_tree() const;
    // The action tree above the panel (at most 500 high and 400 wide) and the skin
    // chooser beside it; during arrangement they follow every move and resize of the
    // panel, which the form's resize moves.
    void place_arrangement_trees();

    // VarButtonHost
    bool arranging() const override { return NastavljamGumbe; }
    void VarButtonStartDrag(VarButton* button) override;
    bool VarButtonDragOver(VarButton* target, const QMimeData* data) override;
    void VarButtonDragDrop(VarButton* target, const QMimeData* data) override;

    // The bar's scale: form size against its reference size, with the zoom.
    double scale() const;
    // Places the panel (forms without a layout) and the bar's controls at the scale.
    void place_controls();

private:
    void free_released();
    void release_later();
    void attach_panel();
    int panel_width_design() const;
    int wanted_height_design() const;
    void place_button(VarButton* b, int line);
    void sort_buttons();
    void update_max_top();
    void fill_rows_for_arrangement();
    void show_more_rows_image();
    void blink();
    void leave_arrangement();
    void set_button_arranging(VarButton* b, bool on);

    NewGenForm& owner_;
    QWidget* form_;
    bool nastavljivi_ = false;
    bool absolute_panel_ = false;
    bool created_ = false;
    std::vector<QPointer<QObject>> ReleaseList;
    std::vector<QPointer<QWidget>> disabled_;
    QPointer<VarButton> menu_button_;
};

}  // namespace zeter
