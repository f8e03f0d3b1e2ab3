#pragma once
// The three records of the parameter dialog: one entry per input row or button, one
// output record per output-target field, one page record per page. The dialog's rows
// are built, laid out and written back from these.

#include "forms/interfaces/param_dialog.h"
#include "paramdialog/model/variable_binding.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QObject;
class QWidget;

namespace zeter {

// Entry kinds (`tip`). No adder produces any other kind.
namespace ekran_kind {
constexpr int datum = 0;
constexpr int znesek = 1;
constexpr int dva_datuma = 3;
constexpr int radio = 4;
constexpr int sifrant_i = 5;
constexpr int celo_stevilo = 6;
constexpr int besedilo = 7;
constexpr int potrditev = 8;  // check box
constexpr int direktorij = 9;
constexpr int realno = 11;
constexpr int sifrant_c = 12;
constexpr int dva_zneska = 13;
constexpr int seznam = 15;  // drop-down list
constexpr int gumb = 18;
constexpr int sifrant_od_do_i = 20;
constexpr int sifrant_od_do_c = 21;
constexpr int sif_tabela = 22;
constexpr int dve_besedili = 23;
constexpr int memo = 25;
constexpr int check_list = 26;
constexpr int dve_celi_stevili = 30;
constexpr int memo_besedilo = 36;
constexpr int multisif = 38;
}  // namespace ekran_kind

// True for the kinds whose row has a second bound control.
bool kind_has_pair(int tip);

// ime_procedure, ime_sender_proc, ime_proc_f1 and ime_find_proc come with the dialog's
// interface.

struct TEkranEntry {
    VariableBinding pod1, pod2, pod3;
    QWidget* obj1 = nullptr;
    QWidget* obj2 = nullptr;
    QWidget* obj3 = nullptr;
    QVariant ivr1, ivr2, ivr3;
    QWidget* lab = nullptr;
    QWidget* lab2 = nullptr;
    QWidget* lab3 = nullptr;
    QWidget* lab4 = nullptr;
    int tip = -1;
    int pod_tip = 0;  // drop-down list: 1 binds the item text, 0 the item index
    int stran = 0;
    bool izvozi = false;
    QString legenda;
    QString legenda2;
    // Table-code lookup.
    QString ime_tabele, ime_seznam, polje_sifra, polje_naziv, polje_naziv2, tabela_filter, ime_baze2;
    QStringList tabela_polja, stolpci_naziv;
    ime_proc_f1 proc_f1;
    ime_sender_proc exit_proc;
    ime_find_proc find_proc;
    ime_sender_proc click_proc;
    ime_sender_proc select_proc;
    ime_sender_proc DblClick_proc;
    bool ProcOnF1 = false;
    bool ProcOnExit = false;
    bool PrivzetF9 = false;
    bool svetuj_vrednost2 = false;
    int gumb_zamik_desno = 0;
    bool PostaviGumbLevo = false;
    // Kind 7 rows whose second control is the file-choice button (folder-rights check).
    bool datoteka_gumb = false;
};

struct TEkranCopies {
    int stevilo = 1;  // copies; the copies field is bound to it
    bool ok_izpis_ekran = false;
    bool ok_izpis_grid = false;
    bool ok_izpis_xls = false;
    int ix_buf_izhod = 0;
    int ix_buf_kopije = 0;  // 0 = no copies field
};

struct TEkranPage {
    QWidget* ts = nullptr;
    QWidget* sb = nullptr;
    QString naziv;  // tab caption as shown
    int tmp_y = 0;
    int min_buf_ix = 0;
    int max_buf_ix = 0;
    int max_lab = 0;
    int max_lcb = 0;
    int levo_vnos2 = 0;
    int vert_scroll_pos = 0;
};

}  // namespace zeter
