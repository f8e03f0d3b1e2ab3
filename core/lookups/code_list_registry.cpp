/*
 * Keeps the descriptors of code lists and finds them by name, whatever its case. Registering a
 * list fills a descriptor with its forms, key and name columns, length limits and SQL parts, and
 * enters the columns as condition fields. Lookups by name share one linear search, which strips
 * the schema from the name asked for. A single registry for the whole program is built on first
 * use with three lists, and the functions at the end derive semicolon-separated field lists from a
 * descriptor.
 */
#include "core/lookups/code_list_registry.h"

#include "core/paths/oracle_names.h"
#include "core/registration/registration_points.h"
#include "core/ui/messages.h"

namespace zeter {

namespace {

// Changes only a to z; other characters, including the null QChar given for an absent second key,
// come back as they are.
QChar upper_letter(QChar c) { return c >= u'a' && c <= u'z' ? c.toUpper() : c; }

}  // namespace

TSifrant::TSifrant() = default;
TSifrant::~TSifrant() = default;

int TSifrant::IndexOf(const QString& name) const {
    const QString key = strip_schema(name);
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].name.compare(key, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

// The registry keeps ownership. Each descriptor sits behind its own unique_ptr, so the pointer
// survives later registrations but not the erase of its entry or a clear.
Trec_sifrant* TSifrant::find(const QString& name) const {
    const int i = IndexOf(name);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)].descriptor.get();
}

// An unknown name is registered with a default descriptor, so use find to test whether a list
// exists. A later dodaj of that name returns this entry without filling it in.
Trec_sifrant& TSifrant::operator[](const QString& name) {
    if (Trec_sifrant* d = find(name)) return *d;
    items_.push_back({strip_schema(name).toUpper(), std::make_unique<Trec_sifrant>()});
    return *items_.back().descriptor;
}

void TSifrant::erase(const QString& name) {
    const int i = IndexOf(name);
    if (i >= 0) items_.erase(items_.begin() + i);
}

void TSifrant::clear() { items_.clear(); }

Trec_sifrant* TSifrant::dodaj(const QString& naziv, const CodeListFormClass& forma, const CodeListFormClass& forma_vnos,
                              const QString& ime_sifra, const QString& ime_naziv, QChar tip_sifre, int min_dolzina,
                              int max_dolzina, const CodeListSwitches& switches, const QString& sql_pogoj,
                              const QString& sql_order) {
    // Must be read before dodaj_2 adds the name. It keeps a repeated registration from changing a
    // list that is already there.
    const bool fresh = IndexOf(naziv) < 0;
    Trec_sifrant* d = dodaj_2(naziv, forma, forma_vnos, ime_sifra, {}, ime_naziv, tip_sifre, QChar(), min_dolzina,
                              max_dolzina, switches, sql_pogoj, sql_order);
    if (d && fresh && naziv == QLatin1String("VALUTA")) dodaj_polje_pogoj_rec(*d, QStringLiteral("KRATICA"), u'C', false);
    return d;
}

Trec_sifrant* TSifrant::dodaj_2(const QString& naziv, const CodeListFormClass& forma,
                                const CodeListFormClass& forma_vnos, const QString& ime_sifra,
                                const QString& ime_sifra2, const QString& ime_naziv, QChar tip_sifre, QChar tip_sifre2,
                                int min_dolzina, int max_dolzina, const CodeListSwitches& switches,
                                const QString& sql_pogoj, const QString& sql_order) {
    // A character key needs a maximum length. The refusal comes before the lookup, so it returns
    // null even for a name already registered; callers must expect that.
    if (upper_letter(tip_sifre) == u'C' && max_dolzina == 0) {
        show_error("Pri definiciji šifranta " + naziv + " programer ni nastavil parametra MAX_DOLZINA!");
        return nullptr;
    }
    // A second registration would add an entry no lookup finds: the first one stays.
    if (Trec_sifrant* existing = find(naziv)) return existing;

    auto d = std::make_unique<Trec_sifrant>();
    d->nforma = forma;
    d->nforma_vnos = forma_vnos;
    d->ime_sifra = ime_sifra;
    d->ime_sifra2 = ime_sifra2;
    d->ime_naziv = ime_naziv;
    d->tip_sifre = upper_letter(tip_sifre);
    d->tip_sifre2 = upper_letter(tip_sifre2);
    d->min_dolzina = min_dolzina;
    d->max_dolzina = max_dolzina;
    d->ponavljaj_zadnjo_sifro = switches.ponavljaj_zadnjo_sifro;
    d->ni_sifre_pojdi_naprej = switches.ni_sifre_pojdi_naprej;
    d->velike_crke = switches.velike_crke;
    d->UporabiMemTable = switches.UporabiMemTable;
    d->sql_pogoj = sql_pogoj;
    d->sql_order = sql_order;
    if (d->sql_order.isEmpty()) {
        // Without an order of its own a list sorts by name, then key: "SM" gets "NAZIV,SIFRA".
        d->sql_order = ime_naziv + "," + ime_sifra;
        if (!ime_sifra2.isEmpty()) d->sql_order += "," + ime_sifra2;
    }
    // Condition fields go in as key, second key, name; a column used twice is entered once, with
    // the type it had first.
    dodaj_polje_pogoj_rec(*d, ime_sifra, d->tip_sifre, false);
    if (!ime_sifra2.isEmpty()) {
        // With this switch the second key stays in the descriptor and in the default order, but is
        // not a condition field.
        if (switches.Sifra2NeVPogoj)
            d->prikaz_brez_sifre2 = true;
        else
            dodaj_polje_pogoj_rec(*d, ime_sifra2, d->tip_sifre2, false);
    }
    dodaj_polje_pogoj_rec(*d, ime_naziv, u'C', false);
    items_.push_back({naziv.toUpper(), std::move(d)});
    // d is empty after the move, so the pointer is taken from the stored entry.
    return items_.back().descriptor.get();
}

void TSifrant::dodaj_polje_pogoj_rec(Trec_sifrant& rec, const QString& ime_polja, QChar tip_polja,
                                     bool tocno_iskanje) {
    const QString name = ime_polja.toUpper();
    for (int i = 0; i < rec.polja_pogoj.max && i < static_cast<int>(rec.polja_pogoj.pos.size()); ++i)
        if (rec.polja_pogoj.pos[static_cast<std::size_t>(i)].ime == name) return;
    // Makes the vector exactly max long, so that the new field lands at index max. With max 2 and
    // 5 elements, three are cut, the field goes to index 2 and max becomes 3.
    rec.polja_pogoj.pos.resize(static_cast<std::size_t>(rec.polja_pogoj.max));
    rec.polja_pogoj.pos.push_back({name, upper_letter(tip_polja), tocno_iskanje});
    ++rec.polja_pogoj.max;
}

// Does nothing when the list is not registered.
void TSifrant::dodaj_polje_pogoj(const QString& naziv, const QString& ime_polja, QChar tip_polja,
                                 bool tocno_iskanje) {
    if (Trec_sifrant* d = find(naziv.toUpper())) dodaj_polje_pogoj_rec(*d, ime_polja, tip_polja, tocno_iskanje);
}

void TSifrant::set_default_forms(const CodeListFormClass& browse, const CodeListFormClass& entry) {
    default_browse_ = browse;
    default_entry_ = entry;
}

// The default is chosen at each call, so default forms set later also serve lists registered
// before them.
const CodeListFormClass& TSifrant::browse_form_of(const Trec_sifrant& d) const {
    return d.nforma ? d.nforma : default_browse_;
}

const CodeListFormClass& TSifrant::entry_form_of(const Trec_sifrant& d) const {
    if (d.nforma_vnos) return d.nforma_vnos;
    // A list with its own browse form but no entry form gets its empty entry form, not the default
    // one. The default stands in only when the list names neither.
    return d.nforma ? d.nforma_vnos : default_entry_;
}

void register_default_code_lists(TSifrant& registry) {
    // Empty form classes make these lists use the default forms.
    const CodeListFormClass none;
    if (registry.IndexOf(QStringLiteral("SM")) < 0) registry.dodaj("SM", none, none, "SIFRA", "NAZIV", u'I', 0, 0);
    if (registry.IndexOf(QStringLiteral("ZAVIZ")) < 0)
        registry.dodaj("ZAVIZ", none, none, "SIFRA", "NAZIV", u'I', 0, 0);
    // The key type is C, so a maximum length of 0 would be refused; hence the 20.
    if (registry.IndexOf(QStringLiteral("UPORABNIK_PODATKI")) < 0)
        registry.dodaj("UPORABNIK_PODATKI", none, none, "NAZIV", "PRIIMEK", u'C', 0, 20);
}

TSifrant& code_list_registry() {
    static TSifrant* registry = [] {
        auto* r = new TSifrant;  // lives for the whole run: forms may look it up while closing
        // Works on r directly: calling code_list_registry() here would re-enter the initialisation
        // of the static.
        register_default_code_lists(*r);
        return r;
    }();
    return *registry;
}

namespace {
// Filled once the code-list library gave its chooser and a list is registered.
[[maybe_unused]] const bool g_code_list_registry_enrolled = enrol_registration_point("code_list_registry", [] {
    // The first call already registers the default lists, so unless they are removed the answer
    // depends on the default browse form.
    return !code_list_registry().empty() && static_cast<bool>(code_list_registry().default_browse_form());
});
}  // namespace

Trec_sifrant* find_code_list(const QString& name) { return code_list_registry().find(name); }

// A second key counts only when its type is I; otherwise the first key stands alone.
QString key_fields_of_code_list(const Trec_sifrant& d) {
    if (!d.ime_sifra2.isEmpty() && d.tip_sifre2 == u'I') return d.ime_sifra + ";" + d.ime_sifra2;
    return d.ime_sifra;
}

// The name column leads, and is left out when it is itself the key column, so that it does not
// appear twice.
QString name_key_fields_of_code_list(const Trec_sifrant& d) {
    if (d.ime_naziv.compare(d.ime_sifra, Qt::CaseInsensitive) != 0)
        return d.ime_naziv + ";" + key_fields_of_code_list(d);
    return key_fields_of_code_list(d);
}

// Puts the column before the key fields without repeating one. With integer second key B after key
// A, column C gives "C;A;B", column B gives "B;A" and column A gives "A;B".
QString column_key_fields_of_code_list(const Trec_sifrant& d, const QString& column) {
    if (column.compare(d.ime_sifra, Qt::CaseInsensitive) == 0) return key_fields_of_code_list(d);
    if (!d.ime_sifra2.isEmpty() && d.tip_sifre2 == u'I' && column.compare(d.ime_sifra2, Qt::CaseInsensitive) != 0)
        return column + ";" + key_fields_of_code_list(d);
    return column + ";" + d.ime_sifra;
}

}  // namespace zeter
