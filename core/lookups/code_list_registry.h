#pragma once
// The registry of code lists: every code list (its table name, upper case) with its
// descriptor, the forms that browse and edit it, its code and name fields, how codes
// look, the quick-search fields and the bans. Lookups strip a schema prefix and compare
// names without regard to case; the first match wins. The registry is made on first use
// with SM, ZAVIZ and UPORABNIK_PODATKI. The code-list library stores its form makers
// here (core only keeps them) and the default chooser that descriptors without a form
// of their own are opened in.

#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QMetaObject;
class QWidget;

namespace zeter {

// A form class of the code-list library: its meta object and a maker (parent given).
struct CodeListFormClass {
    const QMetaObject* meta = nullptr;
    std::function<QWidget*(QWidget* parent)> create;
    explicit operator bool() const { return static_cast<bool>(create); }
};

struct TPoljePogojPos {
    QString ime;   // upper case
    QChar tip;     // type letter, upper case
    bool tocno = false;
};
struct TPoljaPogoj {
    int max = 0;
    std::vector<TPoljePogojPos> pos;
};

struct TSifrantFilterPos {
    int vrsta_filtra = 0;
    QChar tip;
    QString polje, labela, sifrant;
    QVariant vrednost1, vrednost2;
    bool tudi_nic1 = false, tudi_nic2 = false, obratni_filter = false;
};
struct TSifrantFilter {
    int max = 0;
    std::vector<TSifrantFilterPos> pos;
};

struct TDodatniPogoj {
    QString sql_select, sql_where;
};

struct TIzbiraVecParams {
    QStringList Fields, Captions, BoolPolja;
    bool ObveznoNastevaj = false;
};

using TNapolniPoizvedbo = std::function<QString(const QString& Pogoj, bool IsciObstoj, int Nacin)>;

struct Trec_sifrant {
    Trec_sifrant() = default;
    // The short form other code fills descriptors with.
    Trec_sifrant(QString sifra, QString sifra2, QChar tip2, QString naziv, QChar tip, int max)
        : ime_sifra(std::move(sifra)), ime_sifra2(std::move(sifra2)), tip_sifre2(tip2),
          ime_naziv(std::move(naziv)), tip_sifre(tip), max_dolzina(max) {}

    QString ime_sifra;          // code field (the lookups default it to "SIFRA")
    QString ime_sifra2;         // second key field, empty when none
    QChar tip_sifre2 = u'I';    // its type: only an integer second key is part of the key
    QString ime_naziv;          // name field (default "NAZIV")
    QChar tip_sifre = u'I';     // 'I' integer, 'C' character
    int max_dolzina = 0;        // longest code; required for 'C'

    CodeListFormClass forma, forma_vnos;  // reserved, always empty
    CodeListFormClass nforma;             // browse form; empty: the registry's default chooser
    CodeListFormClass nforma_vnos;        // entry form; empty: the default chooser's
    int min_dolzina = 0;                  // shorter character codes are padded with "0"
    int min_dolzina2 = 0;
    bool prikaz_brez_sifre2 = false;
    int zadnja_sifra_i = 0;               // last codes chosen in this run
    int zadnja_sifra_i2 = 0;
    QString zadnja_sifra_c;
    bool ponavljaj_zadnjo_sifro = false;
    bool ni_sifre_pojdi_naprej = false;
    bool velike_crke = false;
    QString sql_pogoj;                    // quick-search template, '#' = quoted text
    QString sql_order;
    bool UporabiMemTable = false;
    bool urejenost_naziv = false;
    QString urejenost_ob_vstopu;
    int min_znakov_za_iskanje = 0;
    QDateTime zadnji_update;
    int max_filter = 0;
    TPoljaPogoj polja_pogoj;
    TSifrantFilter filter;
    bool filtriraj_ob_vstopu = false;
    bool filter_na_query = false;
    bool filtri_nalozeni = false;         // the saved filters were read in this run
    bool prepoved_dodajanja = false;
    bool prepoved_popravljanja = false;
    bool prepoved_brisanja = false;
    bool dovoli_spremeni_sifro = false;
    bool zamenjam_crke = false;
    QString zamenjava_iz, zamenjava_v;
    std::vector<TDodatniPogoj> dodatni_pogoj;
    TIzbiraVecParams IVParams;
    TNapolniPoizvedbo NapolniPoizvedbo;
};

// The switches a code list is registered with (the descriptor's members of the same names).
struct CodeListSwitches {
    bool ponavljaj_zadnjo_sifro = false;
    bool velike_crke = false;
    bool ni_sifre_pojdi_naprej = false;
    bool UporabiMemTable = false;
    bool Sifra2NeVPogoj = false;  // the second key is shown but not searched (dodaj_2 only)
};

class TSifrant {
public:
    TSifrant();
    ~TSifrant();
    TSifrant(const TSifrant&) = delete;
    TSifrant& operator=(const TSifrant&) = delete;

    // Index of the first list named so (schema prefix removed, any case); -1 when none.
    int IndexOf(const QString& name) const;
    Trec_sifrant* find(const QString& name) const;
    int count() const { return static_cast<int>(items_.size()); }
    bool empty() const { return items_.empty(); }
    const QString& name(int index) const { return items_[static_cast<std::size_t>(index)].name; }
    Trec_sifrant& descriptor(int index) const { return *items_[static_cast<std::size_t>(index)].descriptor; }

    // The descriptor of the name, appended empty when the name is not registered.
    Trec_sifrant& operator[](const QString& name);
    void erase(const QString& name);
    void clear();

    // One key. "VALUTA", exactly so written, also searches KRATICA.
    Trec_sifrant* dodaj(const QString& naziv, const CodeListFormClass& forma, const CodeListFormClass& forma_vnos,
                        const QString& ime_sifra, const QString& ime_naziv, QChar tip_sifre, int min_dolzina,
                        int max_dolzina, const CodeListSwitches& switches = {}, const QString& sql_pogoj = {},
                        const QString& sql_order = {});
    // A character list without MAX_DOLZINA shows the error and gives none. A name that is
    // registered already gives its descriptor unchanged.
    Trec_sifrant* dodaj_2(const QString& naziv, const CodeListFormClass& forma, const CodeListFormClass& forma_vnos,
                          const QString& ime_sifra, const QString& ime_sifra2, const QString& ime_naziv,
                          QChar tip_sifre, QChar tip_sifre2, int min_dolzina, int max_dolzina,
                          const CodeListSwitches& switches = {}, const QString& sql_pogoj = {},
                          const QString& sql_order = {});
    static void dodaj_polje_pogoj_rec(Trec_sifrant& rec, const QString& ime_polja, QChar tip_polja,
                                      bool tocno_iskanje);
    void dodaj_polje_pogoj(const QString& naziv, const QString& ime_polja, QChar tip_polja, bool tocno_iskanje);

    // The chooser (and its entry form) of descriptors registered without a form.
    void set_default_forms(const CodeListFormClass& browse, const CodeListFormClass& entry);
    const CodeListFormClass& default_browse_form() const { return default_browse_; }
    const CodeListFormClass& default_entry_form() const { return default_entry_; }
    // The descriptor's own forms, else the defaults.
    const CodeListFormClass& browse_form_of(const Trec_sifrant& d) const;
    const CodeListFormClass& entry_form_of(const Trec_sifrant& d) const;

private:
    struct Item {
        QString name;
        std::unique_ptr<Trec_sifrant> descriptor;
    };
    std::vector<Item> items_;
    CodeListFormClass default_browse_, default_entry_;
};

TSifrant& code_list_registry();
Trec_sifrant* find_code_list(const QString& name);
// SM, ZAVIZ and UPORABNIK_PODATKI when missing (the registry's first use does it).
void register_default_code_lists(TSifrant& registry);

// ime_sifra, or ime_sifra + ";" + ime_sifra2 when the second key is an integer.
QString key_fields_of_code_list(const Trec_sifrant& descriptor);
// The name field first (when it is not the code field), ties by code.
QString name_key_fields_of_code_list(const Trec_sifrant& descriptor);
// A clicked column first, ties by code.
QString column_key_fields_of_code_list(const Trec_sifrant& descriptor, const QString& column);

}  // namespace zeter
