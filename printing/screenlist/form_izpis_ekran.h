#pragma once
// Tform_izpis_ekran: a simple list window over a dataset. The caller declares columns
// bound to the dataset's fields (dodaj_field) and buttons bound to function keys
// (dodaj_gumb), writes one row per record (pripravi, izpisi_vrstico, zakljuci, with a
// totals row of the amount columns), and shows it; OnClick receives every key, button
// and double click. The grid's column layout is the typed grid's (Alt+F12, Ctrl+Alt+F12).

#include "forms/base/vf_prazna_cel.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;

namespace zeter {

class TVCtrlGrid;

namespace db {
class Dataset;
}

class Tform_izpis_ekran : public Tvf_prazna_cel {
    Q_OBJECT

public:
    struct Stolpec {
        int tip = 2;  // 1 fixed text, 2 dataset field, 3 real, 4 integer, 5 date variable
        int sirina = 0;
        QChar tip_polja;  // C text, D date, I integer, R amount
        const void* vrednost = nullptr;  // the fixed text (QString) or the caller's variable
        QString naziv_polja;
        qint64 sum = 0;  // amount in ten-thousandths
    };
    struct Gumb {
        int tipka = 0;  // 1..9 F1..F9, -1 Enter, -2 double click, -3 Enter that closes, 0 close
        QPushButton* b = nullptr;
    };
    // The grid, the key text ("F1".."F9", "ENTER"; empty for a double click) and the key.
    using TClickProc = std::function<void(TVCtrlGrid* grid, const QString& key, int extra)>;

    explicit Tform_izpis_ekran(QWidget* parent = nullptr);
    ~Tform_izpis_ekran() override;

    void dodaj_field(int sirina, QChar tip_polja, const QString& legenda, const QString& naziv_polja);
    void dodaj_gumb(const QString& naslov, int tipka);
    void pripravi(db::Dataset* dataset, const QString& naziv_izpisa);
    void izpisi_vrstico();
    void zakljuci();
    void lahko_select(const std::vector<int>& columns);
    void nastavi_sestevek(int stolpec, double vrednost);
    // Shows the form and returns when it is closed.
    void ShowModal();

    TVCtrlGrid* buf;
    QLabel* stanje;
    QPushButton* btnKonec;
    QWidget* bottom_panel;
    std::vector<int> stolpci_za_select;
    std::vector<Stolpec> buf_stolpec;  // counted from 1: index 0 unused
    int max_stolpec = 0;
    std::vector<Gumb> gumb;  // counted from 1: index 0 unused
    int max_gumb = 0;
    int rec = 0;
    int gumb_klik = 0;
    db::Dataset* fq = nullptr;
    TClickProc OnClick;
    bool ZapriFormo = false;
    bool Upostevaj = true;
    bool koncni_sestevek = true;

    void FormShow() override;
    void FormClose() override;

private:
    void click(const QString& key, int extra);
    void gumb_click(QPushButton* sender);
    void enter();
    void bufGetCellParams(int col, int row, QFont& font, QColor& background) const;
    void set_cell(int row, int col, const QString& text);
    bool totals_shown_ = false;
};

}  // namespace zeter
