#pragma once
// Tvf_n_sifrant: the browse form of one code list. The table is a live query ordered by
// the index fields in use; the grid is the one dataset model, which in quick view
// holds a window of rows and fetches the window of a row it is to show. The search panel
// positions by code, by name or by a clicked column with one counting query (never a
// scan of the rows), or shows the
// rows a search anywhere finds in a read-only result query. The record commands (new,
// copy, edit, delete, use, code change) write through the live table query.
//
// An opener creates the form (descriptor's nforma or the default chooser), sets the
// table when it is not the form's own, the bans and parent_forma, calls vrni_rezultat to
// choose, ShowModal, and reads rezultat (empty: nothing chosen).

#include "codelists/search_statement.h"
#include "core/lookups/code_list_registry.h"
#include "forms/newgen/vf_n_prazna_cel.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QButtonGroup;
class QLabel;
class QMenu;
class QLineEdit;
class QPushButton;
class QTableView;
class QToolButton;
class QModelIndex;

namespace zeter {

namespace db {
class Dataset;
class Query;
}  // namespace db

class DatasetTableModel;
class Tvf_n_sifrant_vnos;

// The trace of code-list changes; the traceability library installs its own.
class SifrantTrace {
public:
    virtual ~SifrantTrace() = default;
    virtual void Init(const QString& table, const QString& connection, int abs_sifrant) = 0;
    virtual void ReadKey(db::Dataset& dataset) = 0;
    virtual void ReadOldRecord(db::Dataset& dataset) = 0;
    virtual void ReadNewRecord(db::Dataset& dataset) = 0;
    virtual void SetCode(const QString& code) = 0;
    // Kaj: 0 cancelled, 1 new, 2 change, 3 delete. False when the trace could not be written.
    virtual bool LogChanges(int Kaj, bool PredPost, bool BrisiLogirajVse) = 0;
    virtual void Done() = 0;
};
using SifrantTraceFactory = std::function<std::unique_ptr<SifrantTrace>()>;
// Returns the previous factory; none: no trace is written.
SifrantTraceFactory set_sifrant_trace_factory(SifrantTraceFactory factory);

// The scanned documents of a partner; the scanning library installs them. Without them
// the check finds nothing and no links are deleted (no documents connection).
struct PartnerDocuments {
    std::function<bool(const QString& code)> has_documents;
    // False with the reason when the links could not be deleted.
    std::function<bool(const QString& code, QString* error)> delete_links;
};
PartnerDocuments set_partner_documents(PartnerDocuments documents);

class Tvf_n_sifrant : public Tvf_n_prazna_cel {
    Q_OBJECT

public:
    // name: the component name, the key of its stored quick view.
    explicit Tvf_n_sifrant(QWidget* parent = nullptr, const QString& table = QStringLiteral("SM"),
                           const QString& name = QStringLiteral("vf_n_sifrant"));
    ~Tvf_n_sifrant() override;

    // Components.
    QWidget* ResizePanel2 = nullptr;
    QLabel* Label1 = nullptr;
    QToolButton *sb1 = nullptr, *sb2 = nullptr, *sb3 = nullptr, *sb4 = nullptr;
    QButtonGroup* search_buttons = nullptr;
    QLineEdit* st_isci = nullptr;
    QPushButton* btn_help = nullptr;
    QTableView* grid_dat = nullptr;
    QWidget* ResizePanel3 = nullptr;
    QPushButton *popravi = nullptr, *nov_vnos = nullptr, *konec = nullptr, *tiskaj = nullptr, *brisi = nullptr,
                *uporabi = nullptr;
    QAction *actPopravi = nullptr, *actNovVnos = nullptr, *actKopirajZapis = nullptr, *actBrisi = nullptr,
            *actUporabi = nullptr, *actTiskaj = nullptr, *actKonec = nullptr;
    QAction *actVklopiGridMode = nullptr, *actVklopiGridModeTemp = nullptr, *actPrikazVsehStolpcev = nullptr;
    // Printouts and analyses: the popup menu of the popravi button and that of the grid.
    QAction *actTiskanjeIzTabele = nullptr, *actPreglednicaMenu = nullptr, *actPreglednicaShrani = nullptr,
            *actSledljivostCelica = nullptr, *actSledljivostZapis = nullptr, *actSledljivostTabela = nullptr,
            *actSledljivostTRR = nullptr;
    QMenu *pu_popravi = nullptr, *pu_sledljivost = nullptr;
    QAction *Preverimanjkajoeifre1 = nullptr, *Statistikapopoljih1 = nullptr, *Statistikatabele1 = nullptr,
            *Vsebinatrenutnegazapisa1 = nullptr;

    // The table (live query) and the search result; ds_dat is the one the grid shows.
    db::Query* fdat() const { return fdat_.get(); }
    db::Query* qdat() const { return qdat_.get(); }
    db::Dataset* ds_dat() const { return ds_dat_; }
    DatasetTableModel* model() const { return model_; }
    const QString& table_name() const { return table_name_; }
    // Switches the form to another code list's table (closed until shown).
    void set_table(const QString& table);
    const QString& connection_name() const { return connection_; }
    // Another connection for the table (closed until shown); empty keeps it.
    void set_connection(const QString& connection);
    // A condition on the table (a caller's SQL, never user input); empty: none.
    void set_table_filter(const QString& filter);
    const QString& table_filter() const { return filter_; }
    const QString& index_field_names() const { return index_fields_; }
    // Orders the table by the fields ("A;B") and stays on the same row.
    void set_index_field_names(const QString& fields);
    bool open_table();
    bool table_open() const;
    // Display labels and visibility of the table's fields (by name).
    void set_field_label(const QString& field, const QString& label);
    QString field_label(const QString& field) const;
    void set_field_visible(const QString& field, bool visible);
    bool field_visible(const QString& field) const;
    // The grid's columns after labels and visibility.
    void apply_columns();
    // The code of the grid's current row, as text; empty without one.
    QString current_code() const;
    // Positions the table on the row of the code (one query); false when there is none.
    bool locate_code(const QString& code);

    // Fields.
    int abs_sifrant = -1;
    bool qdat_aktiven = false;
    bool urejenost_naziv = false;
    QString urejenost_ob_vstopu;
    QString RegKeyGridMode;
    QString Lab1CapSb1, Lab1CapSb2;
    QString log_opravilo, log_podopravilo, log_opis;
    QString ime_baze;
    QWidget* parent_forma = nullptr;
    bool naj_vrnem_rezultat = false;
    bool novi_vnos_je_kopiranje = false;
    bool novi_vnos_ponudi_sifro = true;
    bool PrikazVsehStolpcev = false;
    bool prepovej_spremembe = false;
    bool memdat_aktiven = false;
    QString rezultat, rezultat2;
    QString filter_sifra_izbira;
    QString RezultatMultiSelect;
    QString LociloMultiSelect = QStringLiteral(";");
    QString sql_select, sql_order, pred_sql_order;
    bool popravljal_zapis = false, shranil_zapis = false, brisan_zapis = false, brisi_zapise_po_relacijah = false;
    QString brisan_zapis_sifra, shranil_zapis_sifra;
    bool prepoved_dodajanja = false, prepoved_popravljanja = false, prepoved_brisanja = false;
    bool dovoli_spremeni_sifro = false;
    int spemeni_sifro_kaj_ce_obstaja = 0;
    int presifracija_nova_sifra_int = 0, presifracija_stara_sifra_int = 0;
    bool qdat_polja_brisi_stolpce = false;
    QStringList BooleanPolja;  // entry 0 empty
    int SvetujNovoSifroOdSifre = 0, SvetujNovoSifroDoSifre = 0;
    bool iskanje_AltF1 = false;
    bool VnosPopraviStartTr = false;
    CodeListFormClass SifrantVnosForma;
    bool SledljivostPodatkov = false;
    bool SledljivostPredDsPost = false;
    bool Maksimizirana = false;
    QString snp_naziv;  // saved settings offered in the default printout; empty: none

    // Printouts and analyses.
    void actTiskajExecute();
    void prevzeti_izpis();
    // A code list's own print handler on the button tiskaj; the default printout then stays off.
    void set_print_handler(std::function<void()> handler);
    void actTiskanjeIzTabeleExecute();
    void actPreglednicaMenuExecute();
    void actPreglednicaShraniExecute();
    void actSledljivostCelicaExecute();
    void actSledljivostZapisExecute();
    void actSledljivostTabelaExecute();
    void actSledljivostTRRExecute();
    void Preverimanjkajoeifre1Click();
    void Statistikapopoljih1Click();
    void Statistikatabele1Click();
    void Vsebinatrenutnegazapisa1Click();
    void btn_helpClick();
    void actKonecExecute();

    // The descriptor, found again by the table name; none when not registered.
    Trec_sifrant* descriptor() const;

    // Opening.
    void FormShow() override;
    void FormActivate() override;
    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;
    // Shows the form modally; at once for a table that is not a registered code list.
    void ShowModal();
    void vrni_rezultat();
    void vrni_rezultat_izbira(const QString& FilterSifra);
    void izklopi_gumbe();

    // Search.
    void sb1Click();
    void sb2Click();
    void sb3Click();
    void sb4Click();
    void napredno_iskanje(QChar tipka);
    // The advanced search of a hot key (Ctrl + letter or digit); false when it has none.
    bool napredno_iskanje_tipka(QChar tipka);
    // The common steps of the search buttons: the one button checked, its caption, an empty search text.
    void select_search_button(QToolButton* on, const QString& caption, bool anywhere);
    // The table (or the search result, ordered by the first field) in the order of a search by code or name.
    void order_for_search(const QString& key_fields, const QString& first_order_field);
    void vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift);
    SifrantSearch nastavi_sql_select_order(const QString& sif, bool isci_obstoj, bool napredno = false);
    void nastavi_qdat_polja_labele(bool brisi_stolpce);
    // The result of a search anywhere; false (the table stays) when nothing was found.
    bool vklopi_qdat_filter(bool napredno = false);
    // Shows the rows of a search statement built by nastavi_sql_select_order (a SELECT on
    // the table's connection): the number of rows, -1 (reported) when it fails.
    int show_search_statement(const QString& statement);
    void izklopi_qdat_filter();
    bool shows_search_result() const;
    void tvDatColumnHeaderClick(int column, Qt::KeyboardModifiers modifiers);
    void OsveziSifrant(bool Nalozi = true);

    // Filters: the code list's filter entries narrow the table (an SQL condition joined
    // to the caller's filter) and the search results.
    QAction *actKatereFiltre = nullptr, *actNastavitevFiltra = nullptr, *actBrisanjeFiltra = nullptr,
            *actVklopFiltra = nullptr, *actIzklopFiltra = nullptr;
    void obnovi_filter(bool vse_filtre);
    void vklop_filtra();
    void izklop_filtra();
    void nastavitev_filtra();
    void actKatereFiltreExecute();
    void actBrisanjeFiltraExecute();
    // The code-list filter in force (SQL); empty: unfiltered.
    const QString& sifrant_filter() const { return sifrant_filter_; }

    // Quick view.
    void actVklopiGridModeExecute();
    void actVklopiGridModeTempExecute();
    void VklopiHitriPregled();
    void IzklopiHitriPregled();
    bool quick_view() const { return quick_view_; }
    void actPrikazVsehStolpcevExecute();

    // Record commands.
    virtual void actNovVnosExecute();
    void actKopirajZapisExecute();
    virtual void actPopraviExecute();
    virtual void actBrisiExecute();
    void actUporabiExecute();
    int SvetujNovoSifroZapisa();
    void SledljivostPodatkovInit();
    bool SledljivostPodatkovPost(int Kaj, bool PredPost, bool BrisiLogirajVse);
    void nastavi_log_dat(const QString& opravilo, const QString& podopravilo, const QString& opis);
    // The entry-form class the commands open.
    CodeListFormClass entry_form_class() const;
    // Posts the edited row of fdat with its trace (kind 1 new, 2 changed); false when
    // the post failed (the live query showed why).
    bool post_row(Tvf_n_sifrant_vnos* form, int kind);

protected:
    // The caption of the search label etc. after showing; descendants add to it.
    virtual void after_show() {}
    void closeEvent(QCloseEvent* event) override;

private:
    void build_ui();
    void create_filter_actions();
    void create_report_actions();
    void update_report_actions();
    std::function<void()> print_handler_;
    void filters_on_show();
    // The caller's table filter and the code-list filter, joined; empty: none.
    QString table_condition() const;
    void create_steps();
    void set_grid_mode(bool on);
    void caption_grid_mode_actions(bool on);
    void show_dataset(db::Dataset* dataset);
    // The fields the table is ordered by: the index fields, then the code when they lack it
    // (rows of equal values keep one order in every window).
    QStringList order_fields() const;
    // The table's statement, narrowed by `condition` when one is given.
    QString table_statement(const QString& condition = {}) const;
    bool position_nearest(const QString& field, const QString& value);
    // Positions on the row after the rows of `before` (counted); in quick view its window is
    // read from the row on by `from` (that row and the ones after it).
    bool position_by_count(const QString& before, const QString& from, const QStringList& params);
    bool reopen_keeping(const QString& code);
    bool check_command(QPushButton* button) const;
    bool banned(bool own_ban, const QString& message) const;
    void focus_grid();
    bool open_entry(bool new_record, const QString& copied_code);
    QStringList selected_codes() const;

    std::unique_ptr<db::Query> fdat_;
    std::unique_ptr<db::Query> qdat_;
    db::Dataset* ds_dat_ = nullptr;
    DatasetTableModel* model_ = nullptr;
    QString table_name_;
    QString connection_;
    QString filter_;
    QString sifrant_filter_;
    QString index_fields_;
    QMap<QString, QString> labels_;
    QSet<QString> hidden_;
    bool quick_view_ = false;
    bool buttons_off_ = false;
    std::unique_ptr<SifrantTrace> Sledljivost;
    bool trace_ready_ = false;
    QChar last_akcija_;
    bool activated_ = false;
};

// Opens the code list for choosing and leaves the chosen code in sifra (unchanged when
// nothing was chosen or the list is not registered).
void choose_from_code_list(const QString& naziv, QVariant& sifra, int& sifra2, const QStringList& polja = {},
                           const QString& ime_baze = {}, const QString& filter = {}, bool prepovej_spremembe = false);

// How the record commands open an entry form (also for other openers).
struct EntryFormOpening {
    CodeListFormClass form_class;
    QWidget* owner = nullptr;
    db::Dataset* dataset = nullptr;  // the record, appended or in edit
    db::Query* fdat = nullptr;
    db::Dataset* cdfdat = nullptr;
    QString table_name;
    QWidget* parent_forma = nullptr;
    bool nov_vnos = false;
    bool novi_vnos_je_kopiranje = false;
    QString kopiranje_stara_sifra;
    bool read_only = false;
    std::function<void(Tvf_n_sifrant_vnos&)> before_show;  // after nastavi_vrednosti and prikazi_opis
    // Saves an accepted record while the dialog still exists; false shows it again.
    std::function<bool(Tvf_n_sifrant_vnos&)> save;
};
struct EntryFormOutcome {
    bool opened = false;
    int izhod = -1;
    QChar akcija_po_forma_vnos;
};
EntryFormOutcome open_sifrant_vnos(const EntryFormOpening& opening);

// The next free integer code of the table (see SvetujNovoSifroZapisa).
int suggest_new_code(const QString& table, const QString& code_field, const QString& connection, int od, int do_,
                     bool filtered);

}  // namespace zeter
