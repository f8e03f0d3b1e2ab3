#pragma once
// TForm_ekran, the universal parameter dialog, as every library builds it. The caller
// creates it (create_param_dialog), adds rows bound to its own variables, shows it
// modally and reads the variables afterwards: on any result but 2 (cancel) the values
// are written back, on 2 nothing is. The parameter-dialog library registers the real
// dialog at start-up; the members below are its whole building protocol, so a library
// that cannot link the dialog builds the same dialog as one that can.
//
// Every variable bound to a row stays alive and in place until the dialog is freed.
// Pages: stran 0 is the current page, -99 the area below the pages; dodaj_stran opens
// the next one.
//
// Output value (add_izhod and its variants; printing reads the same integer):
//   value = target + 100 x copies, target = value % 100 (the remainder keeps the sign)
//   target 0            the screen preview; copies below 1 count as 1
//   target 1 .. 98      the n-th named printer slot (slots with a name, in slot order
//                       1 to 9); extra outputs of the caller follow the printers
//   target 99           set by code; no slot is loaded
//   target -1 .. -9     printer slot 1 .. 9 directly, named or not
//   copies -1 (-100)    the grid preview (with target 0)
// As an initial value, -99 .. -1 asks for the user's default output ("Privzet izhod").

#include "core/text/date_text.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QObject;
class QWidget;

namespace zeter {

struct TvMultiSifResult;

// Amounts are fixed point with four decimals: 1,2345 is 12345.
using CurrencyValue = qint64;

using ime_procedure = std::function<void()>;
using ime_sender_proc = std::function<void(QObject* sender)>;  // exit, click, change, double-click, send
using ime_proc_f1 = std::function<void(QVariant& stevilka, int& leto)>;
// A code field's own search: fills result and found instead of the code list's picker.
using ime_find_proc = std::function<void(QObject* sender, QString& result, bool& found)>;

class TForm_ekran {
public:
    virtual ~TForm_ekran() = default;

    // ---- The short forms: the variable's value at call time is the first value.
    virtual void add_checkbox(const QString& caption, bool* value) = 0;
    // The output choice with the screen preview and the spreadsheet slot.
    virtual void add_izhod(const QString& caption, int* value) = 0;
    // A text field of at most max_length characters (0: no limit).
    virtual void add_text(const QString& caption, QString* value, int max_length) = 0;
    // A text field whose characters show as "*"; never kept in saved or remembered sets.
    virtual void add_secret_text(const QString& caption, QString* value, int max_length);
    // A radio group; value is the index of the chosen item, -1 none.
    virtual void add_choice(const QString& caption, const QStringList& items, int* value);
    // A company-number field with the register's picker.
    virtual void add_company(const QString& caption, int* value);
    // A centred line of text above the fields; a single blank is an empty line.
    virtual void add_label(const QString& text) = 0;
    // Runs on confirmation after the values are written back; a non-empty answer is
    // shown as an error ("Napaka") and the dialog stays open.
    virtual void set_confirm_check(std::function<QString()> check);
    // The modal result; 2 = the user gave up.
    virtual int ShowModal() = 0;

    // ---- Pages and text rows.
    virtual void dodaj_stran(const QString& naziv, bool aktivna = false);
    // A read-only text row: a single blank is an empty line, "-", "=" or "*" a separator
    // bar; on a caption panel (PanelText) aligned by PanelAlign.
    virtual void dodaj_text(const QString& st, int stran = 0, int visina = 0, bool PanelText = false,
                            bool FontBold = false, Qt::Alignment PanelAlign = Qt::AlignCenter,
                            bool fiksna_sirina_znakov = false, bool Enabled = true, int zamik_desno = 0);
    virtual void dodaj_text_zamik(const QString& st, int stran = 0, int visina = 0, int zamik_desno = 0,
                                  bool FontBold = false, bool Enabled = true);
    virtual void dodaj_memo(const QString& st, int sirina = 0, bool obvezna = false, int stran = 0,
                            int zamik_desno = 0);

    // ---- Input rows; each binds the caller's variable(s), first values come explicitly.
    virtual void add_datetime(const QString& legenda, DateValue& vrednost, DateValue init_vrednost,
                              bool aktivna = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                              bool PrivzetF9 = false, bool obvezna = false, int stran = 0, ime_proc_f1 proc_f1 = {});
    virtual void add_datetime2(const QString& legenda, DateValue& vrednost1, DateValue& vrednost2,
                               DateValue init_vrednost1, DateValue init_vrednost2, bool aktivna = false,
                               bool Enabled = true, ime_sender_proc exit_proc = {}, bool obvezna = false,
                               int stran = 0, const QString& legenda2 = {}, ime_proc_f1 proc_f1 = {});
    virtual void add_currency(const QString& legenda, CurrencyValue& vrednost, CurrencyValue init_vrednost,
                              bool aktivna = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                              bool PrivzetF9 = false, bool obvezna = false, int stran = 0, int decimalk = 2);
    virtual void add_currency2(const QString& legenda, CurrencyValue& vrednost1, CurrencyValue& vrednost2,
                               CurrencyValue init_vrednost1, CurrencyValue init_vrednost2, bool aktivna = false,
                               bool Enabled = true, ime_sender_proc exit_proc = {}, bool obvezna = false,
                               int stran = 0, const QString& legenda2 = {}, int decimalk = 2, int decimalk2 = 2);
    virtual void add_real(const QString& legenda, double& vrednost, double init_vrednost, int decimalk = 2,
                          bool aktivna = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                          bool PrivzetF9 = false, bool obvezna = false, int stran = 0, ime_proc_f1 proc_f1 = {});
    virtual void add_integer(const QString& legenda, int& vrednost, int init_vrednost, const QString& help = {},
                             bool aktivna = false, bool izvozi = false, bool Enabled = true,
                             ime_proc_f1 proc_f1 = {}, ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                             bool obvezna = false, int stran = 0);
    virtual void add_integer2(const QString& legenda, int& vrednost1, int& vrednost2, int init_vrednost1,
                              int init_vrednost2, const QString& help = {}, bool aktivna = false,
                              bool Enabled = true, ime_proc_f1 proc_f1 = {}, ime_sender_proc exit_proc = {},
                              bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                              const QString& legenda2 = {});
    // pass_char not null: a password field (see add_password).
    virtual void add_edit(const QString& legenda, QString& vrednost, const QString& init_vrednost, int max_len = 0,
                          bool aktivna = false, bool izvozi = false, bool Enabled = true, QChar pass_char = QChar(),
                          ime_sender_proc exit_proc = {}, ime_proc_f1 proc_f1 = {}, bool PrivzetF9 = false,
                          bool obvezna = false, int stran = 0, bool ReadOnly = false);
    virtual void add_edit2(const QString& legenda, QString& vrednost1, QString& vrednost2,
                           const QString& init_vrednost1, const QString& init_vrednost2, int max_len = 0,
                           int max_len2 = 0, bool aktivna = false, bool izvozi = false, bool Enabled = true,
                           QChar pass_char = QChar(), ime_sender_proc exit_proc = {}, ime_proc_f1 proc_f1 = {},
                           bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                           const QString& legenda2 = {});
    virtual void add_password(const QString& legenda, QString& vrednost, const QString& init_vrednost,
                              int max_len = 0, bool aktivna = false, bool izvozi = false, bool Enabled = true,
                              QChar pass_char = u'*', ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                              bool obvezna = false, int stran = 0);
    virtual void add_checkbox(const QString& legenda, bool& vrednost, bool init_vrednost, bool aktivna = false,
                              bool Enabled = true, ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                              bool obvezna = false, int stran = 0, bool WrapText = false,
                              ime_sender_proc click_proc = {}, int Tag = 0, const QString& help = {});
    // A radio group bound to the chosen item's index; -1 chooses none.
    virtual void add_radiogroup(const QString& legenda, const QStringList& Items, int& vrednost, int init_vrednost,
                                bool aktivna = false, bool izvozi = false, bool Enabled = true,
                                ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false,
                                int stran = 0, int stolpcev = 1, ime_sender_proc click_proc = {},
                                int dva_stolpca_n = 0);
    // Items separated by the character #8.
    virtual void add_radiogroup2(const QString& legenda, const QString& Items, int& vrednost, int init_vrednost,
                                 bool aktivna = false, bool izvozi = false, bool Enabled = true,
                                 ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0,
                                 int stolpcev = 1, ime_sender_proc click_proc = {},
                                 bool fiksna_sirina_znakov = false);
    // A drop-down list bound to the chosen item's 0-based index; stevilcenje numbers the
    // items (from 0 with zacni_z_niclo, else from 1).
    virtual void add_combobox(const QString& legenda, const QStringList& Items, int& vrednost, int init_vrednost,
                              bool aktivna = false, bool izvozi = false, bool Enabled = true,
                              ime_sender_proc exit_proc = {}, bool zacni_z_niclo = false, bool PrivzetF9 = false,
                              bool obvezna = false, int stran = 0, bool stevilcenje = false,
                              ime_sender_proc select_proc = {});
    // Items separated by the character #8.
    virtual void add_combobox2(const QString& legenda, const QString& Items, int& vrednost, int init_vrednost,
                               bool aktivna = false, bool izvozi = false, bool Enabled = true,
                               ime_sender_proc exit_proc = {}, bool zacni_z_niclo = false, bool obvezna = false,
                               int stran = 0, bool stevilcenje = false, bool PrivzetF9 = false,
                               ime_sender_proc select_proc = {}, ime_sender_proc Lab_DblClick_proc = {},
                               const QString& Lab_HintStr = {});
    // A drop-down list bound to the chosen item's text.
    virtual void add_combobox_str2(const QString& legenda, const QString& Items, QString& vrednost,
                                   const QString& init_vrednost, bool aktivna = false, bool izvozi = false,
                                   bool Enabled = true, ime_sender_proc exit_proc = {}, bool zacni_z_niclo = false,
                                   bool obvezna = false, int stran = 0, bool stevilcenje = false);
    virtual void add_sif_tabela(const QString& legenda, const QString& ime_tabele, int& vrednost, int init_vrednost,
                                const QString& ime_seznam = {}, const QString& polje_sifra = {},
                                const QString& polje_naziv = {}, const QString& ime_baze2 = {},
                                bool aktivna = false, bool izvozi = false, bool Enabled = true,
                                ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0,
                                ime_proc_f1 proc_f1 = {}, bool ProcOnF1 = true, bool ProcOnExit = true);
    virtual void add_sif_firma(const QString& legenda, int& vrednost, int init_vrednost, bool aktivna = false,
                               bool izvozi = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                               bool obvezna = false, int stran = 0);
    virtual void add_datoteka2(const QString& legenda, QString& datoteka, const QString& init_vrednost,
                               bool aktivna = false, ime_sender_proc exit_proc = {}, bool obvezna = false,
                               int stran = 0);
    // NastaviSifrant: a code list the registry does not know yet is first registered
    // under datoteka as an integer list of SIFRA and NAZIV.
    virtual void add_sifrant_i(const QString& legenda, const QString& datoteka, int& rezultat, int init_vrednost,
                               bool aktivna = false, bool Enabled = true, bool pojdi_naprej_ni_sifre = false,
                               ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false,
                               int stran = 0, const QString& Filter = {}, bool PrepovedSpremembe = false,
                               bool PartnerjaPoisciNaInternetu = false, bool NastaviSifrant = false,
                               const QString& ime_baze2 = {}, bool UporabiMemTable = false);
    virtual void add_sifrant_c(const QString& legenda, const QString& datoteka, QString& rezultat,
                               const QString& init_vrednost, bool aktivna = false, bool Enabled = true,
                               bool pojdi_naprej_ni_sifre = false, ime_sender_proc exit_proc = {},
                               bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                               const QString& filter = {}, bool PrepovedSpremembe = false,
                               ime_find_proc find_proc = {}, bool Izklopi_izbira_vnosa = false);
    virtual void add_sifrant_od_do_i(const QString& legenda, const QString& datoteka, int& rezultat1,
                                     int& rezultat2, int init_vrednost1, int init_vrednost2, bool aktivna = false,
                                     bool Enabled = true, bool pojdi_naprej_ni_sifre = false,
                                     ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false,
                                     int stran = 0, const QString& filter = {}, bool PrepovedSpremembe = false,
                                     ime_find_proc find_proc = {}, const QString& legenda2 = {},
                                     bool svetuj_vrednost2 = false);
    virtual void add_sifrant_od_do_c(const QString& legenda, const QString& datoteka, QString& rezultat1,
                                     QString& rezultat2, const QString& init_vrednost1,
                                     const QString& init_vrednost2, bool aktivna = false, bool Enabled = true,
                                     bool pojdi_naprej_ni_sifre = false, ime_sender_proc exit_proc = {},
                                     bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                                     const QString& filter = {}, bool PrepovedSpremembe = false,
                                     ime_find_proc find_proc = {}, const QString& legenda2 = {});
    virtual void add_direktorij(const QString& legenda, QString& direktorij, const QString& init_vrednost,
                                bool aktivna = false, ime_sender_proc exit_proc = {}, bool obvezna = false,
                                int stran = 0);
    virtual void add_direktorij2(const QString& legenda, QString& direktorij, const QString& init_vrednost,
                                 bool aktivna = false, ime_sender_proc exit_proc = {}, bool obvezna = false,
                                 int stran = 0, const QString& ime_prebrskaj = {},
                                 const QString& namig_prebrskaj = {});
    virtual void add_button(const QString& legenda, const QString& Caption, ime_sender_proc click_proc,
                            bool aktivna = false, ime_sender_proc exit_proc = {}, int stran = 0, int max_len = 0,
                            bool leva_poravnava = false, bool lahko_fokus = true, int gumb_zamik_desno = 0,
                            bool PostaviGumbLevo = false);
    // A memo bound to its lines.
    virtual void add_memo(const QString& legenda, QStringList& sl, int visina = 0, bool aktivna = false,
                          int stran = 0, int st_znakov_v_vrstici = 60, bool fiksna_sirina_znakov = false,
                          bool UpostevajVisino = false, ime_proc_f1 proc_f1 = {}, bool Enabled = true);
    // A memo bound to one text (lines joined by line breaks).
    virtual void add_memo_string(const QString& legenda, QString& rezultat, int visina = 0, bool aktivna = false,
                                 int stran = 0, int st_znakov_v_vrstici = 60, bool fiksna_sirina_znakov = false,
                                 bool UpostevajVisino = false, ime_proc_f1 proc_f1 = {}, bool Enabled = true,
                                 bool ReadOnly = false);
    virtual void add_checklistbox(const QString& legenda, QStringList& sl, int sirina = 300, int visina = 150,
                                  bool Checked = false, bool aktivna = false, int stran = 0);
    // A check list whose ticks are bound: item i starts ticked as ticks[i] (unticked past
    // its end); confirming writes one entry per item back, before the confirm check runs.
    virtual void add_checklistbox(const QString& legenda, QStringList& sl, std::vector<bool>& ticks,
                                  int sirina = 300, int visina = 150, bool aktivna = false, int stran = 0);
    virtual void add_multisif(const QString& legenda, const QString& ImeSifranta, TvMultiSifResult& rezultat,
                              bool aktivna = false, bool Enabled = true, int stran = 0, const QString& Filter = {},
                              const QStringList& Fields = {}, const QStringList& Captions = {},
                              const QStringList& BoolPolja = {}, bool ObveznoNastevaj = false,
                              const QString& ImeBaze = {}, bool LahkoVec = true, const QString& Help = {});

    // ---- The output choice (see the output value above). Each returns the count of the
    // target list. vprasaj_za_kopije adds the copies field "Število kopij izpisa" (also
    // when the user's setting asks for it) unless brez_kopij; it accepts 1 or more.
    virtual int add_izhod_ekran_grid_kopije(const QString& legenda, int& vrednost, const QString& dodatni_izhod1,
                                            const QString& dodatni_izhod2, int init_vrednost,
                                            bool vprasaj_za_kopije, bool brez_kopij, ime_sender_proc exit_proc,
                                            int stran, bool ok_izpis_ekran, bool ok_izpis_grid, bool ok_izpis_xls,
                                            bool AComboBox = false);
    virtual int add_izhod(const QString& legenda, int& vrednost, const QString& dodatni_izhod1 = {},
                          const QString& dodatni_izhod2 = {}, int init_vrednost = -1,
                          bool vprasaj_za_kopije = false, ime_sender_proc exit_proc = {}, int stran = 0,
                          bool ok_izpis_ekran = true, bool ok_izpis_grid = false, bool ok_izpis_xls = true);
    // The grid preview and the spreadsheet output, no screen preview.
    virtual int add_izhod_grid(const QString& legenda, int& vrednost, const QString& dodatni_izhod1 = {},
                               const QString& dodatni_izhod2 = {}, int init_vrednost = -1,
                               bool vprasaj_za_kopije = false, bool brez_kopij = false,
                               ime_sender_proc exit_proc = {}, int stran = 0);
    virtual int add_izhod_ekran_grid(const QString& legenda, int& vrednost, const QString& dodatni_izhod1 = {},
                                     const QString& dodatni_izhod2 = {}, int init_vrednost = -1,
                                     bool vprasaj_za_kopije = false, bool brez_kopij = false,
                                     ime_sender_proc exit_proc = {}, int stran = 0);

    // ---- Short forms over the caller's current values.
    virtual void dodaj_integer(const QString& legenda, int& vrednost, const QString& Hint = {});
    virtual void dodaj_edit(const QString& legenda, QString& vrednost, const QString& Hint = {});
    virtual void dodaj_checkbox(const QString& legenda, bool& vrednost);

    // ---- Building helpers.
    // Greys out the row added last.
    virtual void enabled_false();
    // The first (or second) control of the row added last; none before the first row.
    virtual QWidget* zadnji_dodal_kontrola(bool drugi = false) const;
    // A row's control by its name ("VNOS_3", "VNOS2_3", "LAB_3" ...); none when missing.
    virtual QWidget* control(const QString& name) const;
    // Called while validating (in the confirm check or between showings): the error text
    // and the bound variable of the field concerned (none: no field). The next showing
    // shows it in an error box "Napaka", clears it and focuses that field.
    virtual void javi_napako(const QString& st, const void* spr_addr);
    // Binds a procedure to the upper button 1 (Nastavitve) or 2 (Navodila), captioned
    // ime and showing the image ImageIndex of the dialog's images (-1 none).
    virtual void nastavi(ime_procedure kaj, const QString& ime, int kateri_gumb, int ImageIndex = -1);
    // Writes the values back and closes with 1; false when declined or refused.
    virtual bool ZakljuciVnos();
    // Saved parameter sets for the view `pregled` (see the dialog library).
    virtual void snpVklopi(const QString& pregled, const QString& gbCaption, bool ANastaviPrivzetiFilter = false,
                           bool NaloziPrivzetiFilter = false, const QString& AImePrograma = {},
                           const QString& AImeBaze = {}, const QString& AImeTabele = {},
                           const QString& AImeTabelePos = {});
};

constexpr int kModalCancel = 2;

// Create: caption, help topic; none without a registered dialog.
using ParamDialogFactory = std::function<std::unique_ptr<TForm_ekran>(const QString& caption, int help_topic)>;
ParamDialogFactory set_param_dialog_factory(ParamDialogFactory factory);  // returns the previous one
std::unique_ptr<TForm_ekran> create_param_dialog(const QString& caption, int help_topic = 0);
bool param_dialog_available();

}  // namespace zeter
