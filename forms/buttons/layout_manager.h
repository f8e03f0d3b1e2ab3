#pragma once
// Tvf_nastavitve_gumbov, the layout manager that opens when arrangement mode ends: the
// form's stored layouts, saving the bar as a new layout or over one, deleting, and the
// owner of the choice. Also the set of grid layouts a button keeps.

#include "forms/base/vf_prazna.h"
#include "forms/buttons/layout_store.h"
#include "forms/buttons/var_buttons.h"

#include <functional>
#include <optional>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QListWidget;
class QPushButton;

namespace zeter {

class Tvf_nastavitve_gumbov : public Tvf_prazna {
    Q_OBJECT

public:
    explicit Tvf_nastavitve_gumbov(QWidget* parent = nullptr);

    QListWidget* lbNast = nullptr;
    QPushButton *cxbNov = nullptr, *cxbZamenjaj = nullptr, *cxbBrisi = nullptr, *cxbZapri = nullptr;
    QButtonGroup* cxrgZa = nullptr;        // 0 Vse, 1 Postajo, 2 Uporabnika
    QCheckBox* cxchkDefault = nullptr;
    QButtonGroup* cxrgShraniZa = nullptr;  // 0 Postajo, 1 Uporabnika

    std::vector<int> FSifre;
    TVarButtons VarButtons;
    int SifraNastavitve = 0;
    QString ImeForme;
    int IzbraniGumbi = 0;
    int Uporabnik = 0;

    void FormShow() override;
    // Saves the bar as a new layout (0) or over ASifra; the code, 0 when cancelled, -1
    // when it could not be written (the stored layouts stay as they were).
    int NovaNastavitev(int ASifra);
    void finish_layout_manager(bool ok);

    void lbNastClick();
    void cxrgZaClick();
    void cxbNovClick();
    void cxbZamenjajClick();
    void cxbBrisiClick();
    void cxbZapriClick();

private:
    int selected_code() const;
    bool store_ready_ = false;
};

// Shows the manager for the form's bar; with OK the code becomes the one it hands back.
bool open_layout_manager(QWidget* form, const TVarButtons& bar, int& code);

struct GridLayoutSet {
    int sifra = 0;
    QString opis;
};
// "Shrani izbrane izglede razpredelnic": asks for a description, runs before_write
// (the button is emptied), writes the form's applied grid layouts as a CXGRID_GUMB row.
// None when cancelled, unavailable or not written.
std::optional<GridLayoutSet> ask_and_save_grid_layout_set(QWidget* form, const std::function<void()>& before_write);
// The GDATA text of the form's grids: "KEY=slot" lines, cx grids, database grids,
// control grids.
QString grid_layout_data(QWidget* form);

}  // namespace zeter
