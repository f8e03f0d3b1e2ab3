#pragma once
// TForm_ekran: the universal parameter dialog. The caller creates it, adds rows bound
// to its own variables, shows it modally and reads the variables afterwards. The rows'
// state lives in EkranModel; this widget creates the controls the model describes,
// lays them out at showing, confirms through zakljuci_vnos and handles the keys and
// field events. It also serves the form framework's parameter-dialog interface.
//
// Lifetime: every variable bound to a row stays alive and in place until the dialog is
// freed; the dialog writes into it when it is confirmed.

#include "core/text/date_text.h"
#include "forms/base/form_hint.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/newgen/vf_n_prazna.h"
#include "paramdialog/model/ekran_model.h"
#include "paramdialog/model/row_rules.h"
#include "paramdialog/multisif/multi_sif_result.h"

#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAction;
class QGroupBox;
class QMenu;
class QPlainTextEdit;
class QLabel;
class QPushButton;
class QScrollArea;
class QTabWidget;

namespace zeter {

class EkranRadioGroup;
class TVSifEdit;
class TvShranjeneNastavitvePregledov;

namespace paramdialog {

// Modal results.
constexpr int kPotrdi = 1;
constexpr int kPrekini = 2;
constexpr int kNazaj = 3;

class TForm_ekran : public Tvf_n_prazna, public zeter::TForm_ekran {
    Q_OBJECT

public:
    TForm_ekran(QWidget* AOwner, const QString& Legenda, int help_cnt = 0, bool ADovoliStartTr = false);
    ~TForm_ekran() override;

    EkranModel& model() { return model_; }
    const EkranModel& model() const { return model_; }

    // Pages and text rows.
    void dodaj_stran(const QString& naziv, bool aktivna = false) override;
    void dodaj_text(const QString& st, int stran = 0, int visina = 0, bool PanelText = false, bool FontBold = false,
                    Qt::Alignment PanelAlign = Qt::AlignCenter, bool fiksna_sirina_znakov = false,
                    bool Enabled = true, int zamik_desno = 0) override;
    void dodaj_text_zamik(const QString& st, int stran = 0, int visina = 0, int zamik_desno = 0,
                          bool FontBold = false, bool Enabled = true) override;
    void dodaj_memo(const QString& st, int sirina = 0, bool obvezna = false, int stran = 0, int zamik_desno = 0) override;

    // Input rows; each binds the caller's variable(s), initial values come explicitly.
    void add_datetime(const QString& legenda, DateValue& vrednost, DateValue init_vrednost, bool aktivna = false,
                      bool Enabled = true, ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                      bool obvezna = false, int stran = 0, ime_proc_f1 proc_f1 = {}) override;
    void add_datetime2(const QString& legenda, DateValue& vrednost1, DateValue& vrednost2, DateValue init_vrednost1,
                       DateValue init_vrednost2, bool aktivna = false, bool Enabled = true,
                       ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0,
                       const QString& legenda2 = {}, ime_proc_f1 proc_f1 = {}) override;
    void add_currency(const QString& legenda, CurrencyValue& vrednost, CurrencyValue init_vrednost,
                      bool aktivna = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                      bool PrivzetF9 = false, bool obvezna = false, int stran = 0, int decimalk = 2) override;
    void add_currency2(const QString& legenda, CurrencyValue& vrednost1, CurrencyValue& vrednost2,
                       CurrencyValue init_vrednost1, CurrencyValue init_vrednost2, bool aktivna = false,
                       bool Enabled = true, ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0,
                       const QString& legenda2 = {}, int decimalk = 2, int decimalk2 = 2) override;
    void add_real(const QString& legenda, double& vrednost, double init_vrednost, int decimalk = 2,
                  bool aktivna = false, bool Enabled = true, ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                  bool obvezna = false, int stran = 0, ime_proc_f1 proc_f1 = {}) override;
    void add_integer(const QString& legenda, int& vrednost, int init_vrednost, const QString& help = {},
                     bool aktivna = false, bool izvozi = false, bool Enabled = true, ime_proc_f1 proc_f1 = {},
                     ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false, int stran = 0) override;
    void add_integer2(const QString& legenda, int& vrednost1, int& vrednost2, int init_vrednost1, int init_vrednost2,
                      const QString& help = {}, bool aktivna = false, bool Enabled = true, ime_proc_f1 proc_f1 = {},
                      ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                      const QString& legenda2 = {}) override;
    void add_edit(const QString& legenda, QString& vrednost, const QString& init_vrednost, int max_len = 0,
                  bool aktivna = false, bool izvozi = false, bool Enabled = true, QChar pass_char = QChar(),
                  ime_sender_proc exit_proc = {}, ime_proc_f1 proc_f1 = {}, bool PrivzetF9 = false,
                  bool obvezna = false, int stran = 0, bool ReadOnly = false) override;
    void add_edit2(const QString& legenda, QString& vrednost1, QString& vrednost2, const QString& init_vrednost1,
                   const QString& init_vrednost2, int max_len = 0, int max_len2 = 0, bool aktivna = false,
                   bool izvozi = false, bool Enabled = true, QChar pass_char = QChar(), ime_sender_proc exit_proc = {},
                   ime_proc_f1 proc_f1 = {}, bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                   const QString& legenda2 = {}) override;
    void add_password(const QString& legenda, QString& vrednost, const QString& init_vrednost, int max_len = 0,
                      bool aktivna = false, bool izvozi = false, bool Enabled = true, QChar pass_char = u'*',
                      ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false, int stran = 0) override;
    void add_checkbox(const QString& legenda, bool& vrednost, bool init_vrednost, bool aktivna = false,
                      bool Enabled = true, ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                      bool obvezna = false, int stran = 0, bool WrapText = false, ime_sender_proc click_proc = {},
                      int Tag = 0, const QString& help = {}) override;
    void add_radiogroup(const QString& legenda, const QStringList& Items, int& vrednost, int init_vrednost,
                        bool aktivna = false, bool izvozi = false, bool Enabled = true,
                        ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                        int stolpcev = 1, ime_sender_proc click_proc = {}, int dva_stolpca_n = 0) override;
    // Items separated by the character #8.
    void add_radiogroup2(const QString& legenda, const QString& Items, int& vrednost, int init_vrednost,
                         bool aktivna = false, bool izvozi = false, bool Enabled = true,
                         ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0, int stolpcev = 1,
                         ime_sender_proc click_proc = {}, bool fiksna_sirina_znakov = false) override;
    void add_combobox(const QString& legenda, const QStringList& Items, int& vrednost, int init_vrednost,
                      bool aktivna = false, bool izvozi = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                      bool zacni_z_niclo = false, bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                      bool stevilcenje = false, ime_sender_proc select_proc = {}) override;
    void add_combobox2(const QString& legenda, const QString& Items, int& vrednost, int init_vrednost,
                       bool aktivna = false, bool izvozi = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                       bool zacni_z_niclo = false, bool obvezna = false, int stran = 0, bool stevilcenje = false,
                       bool PrivzetF9 = false, ime_sender_proc select_proc = {},
                       ime_sender_proc Lab_DblClick_proc = {}, const QString& Lab_HintStr = {}) override;
    void add_combobox_str2(const QString& legenda, const QString& Items, QString& vrednost,
                           const QString& init_vrednost, bool aktivna = false, bool izvozi = false,
                           bool Enabled = true, ime_sender_proc exit_proc = {}, bool zacni_z_niclo = false,
                           bool obvezna = false, int stran = 0, bool stevilcenje = false) override;
    void add_sif_tabela(const QString& legenda, const QString& ime_tabele, int& vrednost, int init_vrednost,
                        const QString& ime_seznam = {}, const QString& polje_sifra = {},
                        const QString& polje_naziv = {}, const QString& ime_baze2 = {}, bool aktivna = false,
                        bool izvozi = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                        bool obvezna = false, int stran = 0, ime_proc_f1 proc_f1 = {}, bool ProcOnF1 = true,
                        bool ProcOnExit = true) override;
    void add_sif_firma(const QString& legenda, int& vrednost, int init_vrednost, bool aktivna = false,
                       bool izvozi = false, bool Enabled = true, ime_sender_proc exit_proc = {},
                       bool obvezna = false, int stran = 0) override;
    void add_datoteka2(const QString& legenda, QString& datoteka, const QString& init_vrednost, bool aktivna = false,
                       ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0) override;
    void add_sifrant_i(const QString& legenda, const QString& datoteka, int& rezultat, int init_vrednost,
                       bool aktivna = false, bool Enabled = true, bool pojdi_naprej_ni_sifre = false,
                       ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false, int stran = 0,
                       const QString& Filter = {}, bool PrepovedSpremembe = false,
                       bool PartnerjaPoisciNaInternetu = false, bool NastaviSifrant = false,
                       const QString& ime_baze2 = {}, bool UporabiMemTable = false) override;
    void add_sifrant_c(const QString& legenda, const QString& datoteka, QString& rezultat,
                       const QString& init_vrednost, bool aktivna = false, bool Enabled = true,
                       bool pojdi_naprej_ni_sifre = false, ime_sender_proc exit_proc = {}, bool PrivzetF9 = false,
                       bool obvezna = false, int stran = 0, const QString& filter = {},
                       bool PrepovedSpremembe = false, ime_find_proc find_proc = {},
                       bool Izklopi_izbira_vnosa = false) override;
    void add_sifrant_od_do_i(const QString& legenda, const QString& datoteka, int& rezultat1, int& rezultat2,
                             int init_vrednost1, int init_vrednost2, bool aktivna = false, bool Enabled = true,
                             bool pojdi_naprej_ni_sifre = false, ime_sender_proc exit_proc = {},
                             bool PrivzetF9 = false, bool obvezna = false, int stran = 0, const QString& filter = {},
                             bool PrepovedSpremembe = false, ime_find_proc find_proc = {},
                             const QString& legenda2 = {}, bool svetuj_vrednost2 = false) override;
    void add_sifrant_od_do_c(const QString& legenda, const QString& datoteka, QString& rezultat1,
                             QString& rezultat2, const QString& init_vrednost1, const QString& init_vrednost2,
                             bool aktivna = false, bool Enabled = true, bool pojdi_naprej_ni_sifre = false,
                             ime_sender_proc exit_proc = {}, bool PrivzetF9 = false, bool obvezna = false,
                             int stran = 0, const QString& filter = {}, bool PrepovedSpremembe = false,
                             ime_find_proc find_proc = {}, const QString& legenda2 = {}) override;
    void add_direktorij(const QString& legenda, QString& direktorij, const QString& init_vrednost,
                        bool aktivna = false, ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0) override;
    void add_direktorij2(const QString& legenda, QString& direktorij, const QString& init_vrednost,
                         bool aktivna = false, ime_sender_proc exit_proc = {}, bool obvezna = false, int stran = 0,
                         const QString& ime_prebrskaj = {}, const QString& namig_prebrskaj = {}) override;
    int add_izhod_ekran_grid_kopije(const QString& legenda, int& vrednost, const QString& dodatni_izhod1,
                                    const QString& dodatni_izhod2, int init_vrednost, bool vprasaj_za_kopije,
                                    bool brez_kopij, ime_sender_proc exit_proc, int stran, bool ok_izpis_ekran,
                                    bool ok_izpis_grid, bool ok_izpis_xls, bool AComboBox = false) override;
    int add_izhod(const QString& legenda, int& vrednost, const QString& dodatni_izhod1 = {},
                  const QString& dodatni_izhod2 = {}, int init_vrednost = -1, bool vprasaj_za_kopije = false,
                  ime_sender_proc exit_proc = {}, int stran = 0, bool ok_izpis_ekran = true,
                  bool ok_izpis_grid = false, bool ok_izpis_xls = true) override;
    int add_izhod_grid(const QString& legenda, int& vrednost, const QString& dodatni_izhod1 = {},
                       const QString& dodatni_izhod2 = {}, int init_vrednost = -1, bool vprasaj_za_kopije = false,
                       bool brez_kopij = false, ime_sender_proc exit_proc = {}, int stran = 0) override;
    int add_izhod_ekran_grid(const QString& legenda, int& vrednost, const QString& dodatni_izhod1 = {},
                             const QString& dodatni_izhod2 = {}, int init_vrednost = -1,
                             bool vprasaj_za_kopije = false, bool brez_kopij = false, ime_sender_proc exit_proc = {},
                             int stran = 0) override;
    void add_button(const QString& legenda, const QString& Caption, ime_sender_proc click_proc,
                    bool aktivna = false, ime_sender_proc exit_proc = {}, int stran = 0, int max_len = 0,
                    bool leva_poravnava = false, bool lahko_fokus = true, int gumb_zamik_desno = 0,
                    bool PostaviGumbLevo = false) override;
    void add_memo(const QString& legenda, QStringList& sl, int visina = 0, bool aktivna = false, int stran = 0,
                  int st_znakov_v_vrstici = 60, bool fiksna_sirina_znakov = false, bool UpostevajVisino = false,
                  ime_proc_f1 proc_f1 = {}, bool Enabled = true) override;
    void add_memo_string(const QString& legenda, QString& rezultat, int visina = 0, bool aktivna = false,
                         int stran = 0, int st_znakov_v_vrstici = 60, bool fiksna_sirina_znakov = false,
                         bool UpostevajVisino = false, ime_proc_f1 proc_f1 = {}, bool Enabled = true,
                         bool ReadOnly = false) override;
    void add_checklistbox(const QString& legenda, QStringList& sl, int sirina = 300, int visina = 150,
                          bool Checked = false, bool aktivna = false, int stran = 0) override;
    void add_checklistbox(const QString& legenda, QStringList& sl, std::vector<bool>& ticks, int sirina = 300,
                          int visina = 150, bool aktivna = false, int stran = 0) override;
    // A multi-code field: one code, a range or several codes of the code list, starting
    // in the selection's mode; confirming writes the picker's result into `rezultat`.
    void add_multisif(const QString& legenda, const QString& ImeSifranta, TvMultiSifResult& rezultat,
                      bool aktivna = false, bool Enabled = true, int stran = 0, const QString& Filter = {},
                      const QStringList& Fields = {}, const QStringList& Captions = {},
                      const QStringList& BoolPolja = {}, bool ObveznoNastevaj = false, const QString& ImeBaze = {},
                      bool LahkoVec = true, const QString& Help = {}) override;

    // Short forms over the caller's current values.
    void dodaj_integer(const QString& legenda, int& vrednost, const QString& Hint = {}) override;
    void dodaj_edit(const QString& legenda, QString& vrednost, const QString& Hint = {}) override;
    void dodaj_checkbox(const QString& legenda, bool& vrednost) override;

    // Greys out the row added last.
    void enabled_false() override;
    // The error shown (and its field focused) when the dialog is activated again.
    void javi_napako(const QString& st, const void* spr_addr) override;
    // Writes the values back and closes with 1; false when declined or refused.
    bool ZakljuciVnos() override;
    // Binds a procedure to the upper button 1 (Nastavitve) or 2 (Navodila).
    void nastavi(ime_procedure kaj, const QString& ime, int kateri_gumb, int ImageIndex = -1) override;

    // Saved parameter sets: a group of five buttons above the dialog's bar fills the
    // fields from a named set, saves them, saves them under a new name, deletes the set
    // and clears the fields. Sets are kept per control name; nothing without a view.
    void snpVklopi(const QString& pregled, const QString& gbCaption, bool ANastaviPrivzetiFilter = false,
                   bool NaloziPrivzetiFilter = false, const QString& AImePrograma = {},
                   const QString& AImeBaze = {}, const QString& AImeTabele = {},
                   const QString& AImeTabelePos = {}) override;
    void snpOsveziPopup();
    bool snpShrani(int sifra);  // false when a row could not be written (nothing changed)
    void snpPreberi(int sifra);
    void miSNPClick(QObject* Sender);
    void btnShowPopUpMenu();
    void btnNastavitveShraniClick();
    void btnNastavitveShraniKotClick();
    void btnNastavitveBrisiClick();
    void btnBrisiVrednostiClick();

    std::unique_ptr<TvShranjeneNastavitvePregledov> snp;
    bool snpVklopljeno = false;
    QString snpPregled;
    QGroupBox* gbNastavitve = nullptr;
    QString GbCaptionOrg;
    QPushButton* btnBrisiVrednosti = nullptr;
    QPushButton* btnNastavitveIzberi = nullptr;
    QPushButton* btnNastavitveShrani = nullptr;
    QPushButton* btnNastavitveShraniKot = nullptr;
    QPushButton* btnNastavitveBrisi = nullptr;
    QMenu* pmSNP = nullptr;
    std::vector<QAction*> miSNP;
    // Controls the caller keeps out of reading and clearing (they are still saved).
    QStringList snpPoljaNeObdeluj;

    // The control of a row by its name ("VNOS_3", "VNOS2_3", "LAB_3" ...); none when missing.
    QWidget* control(const QString& name) const override;

    // The interface's short forms and accessors.
    QWidget* zadnji_dodal_kontrola(bool drugi = false) const override { return drugi ? zadnji_dodal2 : zadnji_dodal; }
    void add_checkbox(const QString& caption, bool* value) override;
    void add_izhod(const QString& caption, int* value) override;
    void add_text(const QString& caption, QString* value, int max_length) override;
    void add_secret_text(const QString& caption, QString* value, int max_length) override;
    void add_choice(const QString& caption, const QStringList& items, int* value) override;
    void add_company(const QString& caption, int* value) override;
    void add_label(const QString& text) override;
    void set_confirm_check(std::function<QString()> check) override { confirm_check_ = std::move(check); }
    // kPotrdi, kNazaj or kPrekini. A dialog closed without an answer (the window's close
    // button, a close request from outside, an event loop that ended) is kPrekini, so a
    // loop that asks again until the input is right ends with it.
    int ShowModal() override;
    void reject() override;

    // Public fields callers set or read.
    QString PonavljajGUID;
    bool FblnPonavljaj = false;
    int MinFormSirina = 300;
    bool SirinaPoStraneh = true;
    QString Firma_Naziv;
    QString FirmaNazivSifraNic = QStringLiteral("???");
    bool sifedit_pojdi_naprej_ni_sifre = false;
    QWidget* zadnji_dodal = nullptr;  // zadnji_dodal_kontrola() through the interface
    QWidget* zadnji_dodal2 = nullptr;
    QLabel* zadnji_labela = nullptr;
    QLabel* zadnji_labela2 = nullptr;
    bool f9_alt = false, f9_shift = false, f9_ctrl = false;
    int min_form_width = 0, max_form_height = 0, min_form_height = 0;
    int WrapTextWidth = 640;
    QTabWidget* pc = nullptr;
    bool PoF1PremakniNaprej = false;
    QString HintWindowText;
    THintPosition HintWindowPos = THintPosition::hpFormRight;
    int PosLeft = 0, PosTop = 0;
    bool OdstejSirino = false, OdstejVisino = false;
    std::function<void(TForm_ekran*)> pcOnChange;
    std::function<void(TForm_ekran*)> pcOnMouseDown;
    bool FokusirajGumbF9 = false;
    QWidget* FokusirajObjekt = nullptr;
    bool DodajIskanjePolja = false;

    // The designed part.
    QWidget* Panel1 = nullptr;
    QWidget* Panel2 = nullptr;
    QPushButton* Btn_Help = nullptr;
    QPushButton* Btn_Navodila = nullptr;
    QPushButton* Nastavitve = nullptr;
    QPushButton* Potrdi = nullptr;
    QPushButton* Izpisi = nullptr;
    QPushButton* Prekini = nullptr;
    QPushButton* Nazaj = nullptr;
    QAction* actPotrdi = nullptr;
    QAction* actIzpis = nullptr;
    QAction* actNazaj = nullptr;
    QAction* actPrekini = nullptr;
    QAction* actPomoc = nullptr;
    QAction* actNavodila = nullptr;
    QAction* actNastavitve = nullptr;

    int textwidth_c30 = 0;
    int help_cnt_no = 0;
    // The caller lets the dialog hold a transaction on the main connection for its whole
    // life; OkStartTr: it holds one (started at creation, committed when freed).
    bool DovoliStartTr = false;
    bool OkStartTr = false;

    void FormShow() override;
    void FormActivate() override;
    void FormResize() override;
    void FormClose() override;

    // Key handlers.
    void vc_keyF1(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF5(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF7(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF9(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF11(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEscape(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyPgUp(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyPgDn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyHome(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyEnd(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);

    // The first entry whose first control (or, with preveri_obj2, second control) is the
    // focused one; 0 when none.
    int ix_aktiven_buf_obj(bool preveri_obj2) const;

    // The name lookup of a table-code field: the name, "???" for a missing code,
    // FirmaNazivSifraNic for 0; none when the database cannot be opened.
    std::optional<QString> poisci_naziv(const TEkranEntry& entry, int code);

protected:
    void changeEvent(QEvent* event) override;

private:
    QString transaction_connection_;  // the connection whose transaction OkStartTr holds

    // Common steps of an adder.
    // A row being added: its number, its page and its entry.
    struct NewRow {
        int n = 0;
        int page = 0;
        TEkranEntry entry;
    };
    NewRow new_row(int stran, int tip, const QString& legenda);
    // Names the row's first ("VNOS_"n) or second ("VNOS2_"n) control and puts it at the
    // page's next free y.
    void put_control(NewRow& row, QWidget* w, bool second, bool Enabled, int left = 30);
    // Caption, field events, entry and page advance of a row of one or two controls;
    // the entry's index.
    int finish_single(NewRow& row, QWidget* control, bool obvezna, bool aktivna);
    int finish_pair(NewRow& row, QWidget* first, QWidget* second, const QString& legenda2, bool obvezna,
                    bool aktivna);
    QPushButton* browse_button(NewRow& row, const QString& caption, bool Enabled);
    // The entry of a row whose heading is a text row (memos, check lists).
    static TEkranEntry headed_entry(int tip, int page, const QString& legenda);
    int begin_row(int& stran);
    QWidget* page_parent(int page) const;
    int page_y(int page) const;
    QLabel* make_caption(int n, int page, const QString& legenda, QWidget* control, bool obvezna);
    QLabel* make_pair_caption(int n, int page, const QString& legenda2, QWidget* first);
    void place(QWidget* w, int page, int left, const QString& name, bool Enabled);
    int finish_row(TEkranEntry entry, QWidget* first, QWidget* second, bool aktivna, int advance = -1);
    void bind_events(QWidget* control);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void add_radio_row(const QString& legenda, const QStringList& items, int columns, int& vrednost,
                       int init_vrednost, bool aktivna, bool izvozi, bool Enabled, ime_sender_proc exit_proc,
                       bool PrivzetF9, bool obvezna, int stran, ime_sender_proc click_proc, bool fixed_font);
    void add_combo_row(const QString& legenda, const QStringList& Items, int* index_variable,
                       QString* text_variable, int init_index, const QString& init_text, bool aktivna, bool izvozi,
                       bool Enabled, ime_sender_proc exit_proc, bool zacni_z_niclo, bool PrivzetF9, bool obvezna,
                       int stran, bool stevilcenje, ime_sender_proc select_proc, ime_sender_proc dbl_click,
                       const QString& label_hint);
    TVSifEdit* make_code_edit(int page, const QString& name, const QString& datoteka, const QVariant& init,
                              bool Enabled, bool pojdi_naprej_ni_sifre, const QString& filter,
                              bool PrepovedSpremembe);
    void forward_find(TVSifEdit* e);
    // The check list row; with `bound` set its ticks are written there on confirmation.
    void add_check_list(const QString& legenda, const QStringList& items, const std::vector<bool>& ticked,
                        std::vector<bool>* bound, const void* address, int sirina, int visina, bool aktivna,
                        int stran);
    QPlainTextEdit* make_memo(const QString& legenda, int& stran, int visina, int st_znakov_v_vrstici,
                              bool fiksna_sirina_znakov, bool UpostevajVisino, bool Enabled);
    FolderContext folder_context() const;
    // Looks the table code's name up and shows it beside the edit.
    void show_table_name(int entry);
    int text_width(const QString& text) const;
    int xj_height() const;
    int edit_height() const;
    mutable int edit_height_ = 0;  // measured once
    int width_of_x(int count) const;

    // Showing.
    void lay_out();
    void arrange_button_bars(int& content_width);
    void nastavi_gumbe();
    // The widest a caption panel's text may be on the dialog's screen.
    int panel_text_room() const;
    int button_width(QPushButton* button) const;
    void show_pending_error();

    // Confirmation.
    QVariant read_control(const TEkranEntry& entry, int control) const;
    void potrdi(bool f5);
    // Moves the focus to the button; false when the field it left refused its text.
    bool focus_button(QPushButton* button);
    void prekini();
    void nazaj();

    // Field events.
    void field_entered(QWidget* control);
    bool last_password_field(int ix) const;
    void field_left(QWidget* control);
    void control_clicked(QWidget* control);
    void range_from_left(int entry);
    void table_code_left(int entry);
    void choose_file(int entry);
    void choose_folder_for(int entry);
    void move_within_page(int key);
    void focus_first_of_page(int page);
    // The list choice of a table-code field; true when a code was chosen.
    bool choose_table_code(int entry);
    void focus_control(QWidget* w);
    void search_fields();

    // Saved sets.
    void snp_show_current();
    void snp_caption();
    void snp_buttons();
    // The dialog's controls that sets keep, in the order they were made.
    std::vector<QWidget*> snp_controls() const;
    std::optional<int> snp_auto_result_;
    std::vector<int> snp_missing_said_;

    // The rows' widgets of every page, in the order they were made.
    std::vector<QWidget*> row_widgets() const;
    // The entry whose first or second control the widget is; none when not a row's.
    const TEkranEntry* entry_of(const QWidget* w) const;
    int entry_index_of(const QWidget* w) const;
    QScrollArea* make_scroll_box(int page, QWidget* parent);
    void chain_tab_order();
    void focus_first();

    // Remembered values.
    void restore_remembered();
    void save_remembered();
    void forget_remembered();
    QString remembered_layout_of() const;

    EkranModel model_;
    QWidget* body_ = nullptr;
    int content_width_ = 0;
    bool search_added_ = false;
    QString IskanjePolja;
    std::function<QString()> confirm_check_;
    ime_procedure shr_ime_procedure;
    ime_procedure shr_ime_proc_navodila;
    QVariant on_enter_v;
    bool lahko_resize_ = false;
    bool shown_once_ = false;
    QStringList Ponavljaj;
};

}  // namespace paramdialog

}  // namespace zeter
