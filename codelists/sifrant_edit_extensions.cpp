/*
 * Handles a code edit from typed text to stored value. DoExit takes the code out of the text,
 * looks it up, offers a choice when it is not found, writes it to the linked field and decides
 * whether the focus may leave; PrikaziOpis goes the other way, from the value to the shown text.
 * SifClick opens the browse form and feeds the picked code back through DoExit, so picked and
 * typed codes are handled alike. The steps share state on the edit: description sets
 * sifra_obstaja, ok_iz_sifedit carries the outcome, and FOnExitFromSifClick keeps DoExit from
 * opening a second choice during a click.
 */
#include "codelists/sifrant_edit_extensions.h"

#include "codelists/code_list_conditions.h"
#include "codelists/vp_n_sifrant.h"
#include "core/db/engine_messages.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/lookups/lookups.h"
#include "core/paths/oracle_names.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "forms/lookup/code_field_text.h"
#include "forms/lookup/vsif_edit.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>

namespace zeter {

namespace {

// Decides how a list's codes are treated throughout: as numbers, where 0 means no code, or as
// texts, where the empty text does.
bool integer_list(const Trec_sifrant& d) { return d.tip_sifre.toUpper() == u'I'; }

// The integer value of a code text; 0 when it is not a number.
int code_number(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Back from the browse form: the edit's window is active again before the key that
// follows moves the focus on (the window system activates it on its own time).
void return_to_edit(TVSifEdit& edit, bool focus) {
    QWidget* window = edit.window();
    if (!window || !window->isVisible()) return;
    window->activateWindow();
    // Waits for at most 200 rounds of up to 10 ms, about two seconds, so a window that is never
    // activated cannot hang the program. Other event handlers may run meanwhile.
    for (int i = 0; i < 200 && !window->isActiveWindow(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (focus) edit.setFocus(Qt::OtherFocusReason);
}

QString table_of_edit(const TVSifEdit& edit) { return qualified_table_name(edit.Ime_sifranta().toUpper().trimmed()); }

}  // namespace

TSifrantEditExtensions::TSifrantEditExtensions(TVSifEdit& instance) : TSifrantEditExtensionsBase(instance) {}

TSifrantEditExtensions::~TSifrantEditExtensions() = default;

// The result points at the registry's descriptor, not at a copy, so what remember writes through
// it is kept there. It is null for an unknown name, which callers must test. A name that is found
// clears reported_name_, so a later unknown one is reported again.
Trec_sifrant* TSifrantEditExtensions::find_list() {
    const QString name = strip_schema(FInstance.Ime_sifranta()).trimmed();
    FSifrantIndex = code_list_registry().IndexOf(name);
    if (FSifrantIndex >= 0) {
        reported_name_.clear();
        return &code_list_registry().descriptor(FSifrantIndex);
    }
    // One message per edit and name; the edit stays usable.
    if (reported_name_ != FInstance.Ime_sifranta() || reported_name_.isEmpty()) {
        reported_name_ = FInstance.Ime_sifranta();
        const QString edit = FInstance.objectName().isEmpty() ? QString() : " (polje " + FInstance.objectName() + ")";
        show_error("Nepoznano ime sifranta " + FInstance.Ime_sifranta() + edit);
    }
    return nullptr;
}

QString TSifrantEditExtensions::description(const Trec_sifrant& d, const QString& code) {
    const QVariant key = integer_list(d) ? QVariant(code_number(code)) : QVariant(code);
    QString name;
    try {
        name = code_list_name(strip_schema(FInstance.Ime_sifranta()).trimmed(), key, 0, true, FInstance.Ime_baze);
    } catch (const db::DbException&) {
        name = QStringLiteral("???");
    }
    if (name.isEmpty()) name = QStringLiteral("???");
    FInstance.sifra_obstaja = !name.startsWith(QLatin1String("???"));
    return name;
}

// SifClick uses the kept code to position the browse form when the edit is empty and the list has
// ponavljaj_zadnjo_sifro.
void TSifrantEditExtensions::remember(Trec_sifrant& d, const QString& code) {
    if (integer_list(d))
        d.zadnja_sifra_i = code_number(code);
    else
        d.zadnja_sifra_c = code;
}

// ---------------------------------------------------------------------------------

void TSifrantEditExtensions::PrikaziOpis(bool samo_sifro) {
    // With samo_sifro the bare code is shown for editing, otherwise the code together with its
    // name. A linked field takes precedence over vrednost and replaces it; a null field gives an
    // empty text.
    TVSifEdit& e = FInstance;
    if (!e.DataSource() && (!e.vrednost.isValid() || e.vrednost.isNull())) return;
    e.sifra_obstaja = false;
    const Trec_sifrant* d = find_list();
    if (!e.Ime_polje().isEmpty() && e.link().has_field()) {
        const db::Field f = e.link().field();
        e.vrednost = f.exists() && !f.is_null() ? QVariant(f.as_string().trimmed()) : QVariant(QString());
    }
    const QString value = e.vrednost.isNull() ? QString() : e.vrednost.toString().trimmed();
    if (samo_sifro && !kept_text_.isEmpty()) {
        // The focus comes back for a name that matched nothing: it stays as typed.
        e.setText(kept_text_);
        kept_text_.clear();
        return;
    }
    // The kept text survives until one call at most: either it was shown above, or showing the
    // description drops it here.
    kept_text_.clear();
    if (!d) {
        e.setText(samo_sifro ? value : shown_code_text(value, QStringLiteral("???"), false));
        return;
    }
    if (integer_list(*d)) {
        const int code = code_number(value);
        e.vrednost = code;
        // Code 0 is shown without a lookup, so sifra_obstaja stays false.
        if (code == 0) {
            e.setText(samo_sifro ? QStringLiteral("0") : shown_code_text(QStringLiteral("0"), QString(), true));
            return;
        }
        const QString name = description(*d, QString::number(code));
        e.setText(samo_sifro ? QString::number(code) : shown_code_text(QString::number(code), name, true));
        return;
    }
    // "//" alone starts a search and is no code, so it is not looked up.
    if (value == QLatin1String("//")) {
        e.setText(value);
        return;
    }
    if (value.isEmpty()) {
        e.setText(samo_sifro ? QString() : shown_code_text(value, QString(), false));
        return;
    }
    const QString name = description(*d, value);
    e.setText(samo_sifro ? value : shown_code_text(value, name, false));
}

void TSifrantEditExtensions::DoExit() {
    TVSifEdit& e = FInstance;
    e.sifra_obstaja = false;
    Trec_sifrant* d = find_list();
    // Starts as true and turns false only when a choice ends without an existing code or a cut
    // code is not found. With the choice switched off, an unknown code therefore does not hold the
    // focus.
    e.ok_iz_sifedit = true;
    e.vnesena_sifra = e.text();
    if (!d) {
        FOnExitFromSifClick = false;
        SetBlokada(false);
        return;  // the text stays as typed
    }
    const bool integer = integer_list(*d);
    QString t = e.text().trimmed();
    e.Vnos = e.text();
    // Brackets make an empty text look like a shown one, so it is never treated as something the
    // user typed.
    if (t.isEmpty()) t = integer ? QStringLiteral("(0)") : QStringLiteral("()");
    const bool shown = t.startsWith(u'(');
    QString code = t;
    if (shown) {
        // "(12) Name" gives 12; without a closing bracket everything after the opening one is the
        // code.
        const qsizetype close = t.indexOf(u')');
        code = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    }
    bool cut = false;
    if (!integer && d->max_dolzina > 0 && !code.startsWith(QLatin1String("//")) && code.size() > d->max_dolzina) {
        code = code.left(d->max_dolzina);
        cut = true;
    }
    // Kept before upper-casing, number conversion and padding, because the search by name needs
    // the text itself: "Novak" in an integer list has already become 0 in code.
    const QString typed = code;
    bool choose_anyway = !shown && e.izbira_vnosa_sifra2;
    if (d->velike_crke) code = code.toUpper();
    if (integer) {
        if (code.startsWith(QLatin1String("SI"))) code.remove(0, 2);
        code = QString::number(code_number(code));
        choose_anyway = choose_anyway && code != QLatin1String("0");
    } else if (d->min_dolzina > 0 && !code.isEmpty() && code != QLatin1String("*") && code != QLatin1String("-")) {
        // With min_dolzina 4, "12" becomes "0012"; "*", "-" and the empty code stay as they are.
        code = pad_left_with(code, u'0', d->min_dolzina);
    }
    QString name = description(*d, code);
    // The edit's own handler gets a try before any choice is opened. Its result is looked up
    // again, which also refreshes sifra_obstaja.
    if (!typed.isEmpty() && !e.sifra_obstaja && e.OnFind) {
        QString result = typed;
        bool found = false;
        e.OnFind(&e, result, found);
        if (found) {
            code = result;
            name = description(*d, code);
        }
    }
    const bool something_typed = integer ? !typed.isEmpty() && typed != QLatin1String("0") : !typed.isEmpty();
    if (!e.Izklopi_izbira_vnosa && !FOnExitFromSifClick && something_typed && (!e.sifra_obstaja || choose_anyway)) {
        // A separate copy is passed because IzbiraVnosa strips "//" and upper-cases its argument
        // even when it returns false.
        QString chosen = typed;
        if (IzbiraVnosa(chosen)) {
            code = chosen;
            name = description(*d, code);
        } else if (typed.startsWith(QLatin1String("//"))) {
            // A search that ended without a choice is replaced by the empty code, so that "//text"
            // is not written to the field as a code.
            code = integer ? QStringLiteral("0") : QString();
            e.sifra_obstaja = false;
        }
        e.ok_iz_sifedit = e.sifra_obstaja;
    }
    FOnExitFromSifClick = false;
    if (cut && !e.sifra_obstaja) {
        // A code cut to the list's length that names no record: the typed text stays for
        // correction and nothing is written.
        checked_code(e.vnesena_sifra, *d);
        e.ok_iz_sifedit = false;
        e.setText(e.vnesena_sifra);
        SetBlokada(false);
        e.selectAll();
        e.setFocus();
        return;
    }
    e.vrednost = code;
    if (!e.Ime_polje().isEmpty() && !e.ReadOnly()) e.write_code(code);
    e.setText(shown_code_text(code, name, integer));
    // GetBlokada has to be read before the next line resets it. Any one of the four conditions
    // lets the focus go.
    const bool leave = d->ni_sifre_pojdi_naprej || e.ok_iz_sifedit || e.Pojdi_naprej_ni_sifre || !GetBlokada();
    SetBlokada(false);
    if (leave) {
        e.stara_sifra = e.vrednost.toString();
        return;
    }
    // A code that does not exist, confirmed by key: the focus stays. A name that matched
    // nothing stays as typed rather than turning into code 0.
    PrikaziOpis(true);
    // This must follow the PrikaziOpis call above, which clears kept_text_. The next
    // PrikaziOpis(true) shows the text once more, for example "Novak" rather than 0.
    if (integer && code == QLatin1String("0") && something_typed) {
        kept_text_ = e.vnesena_sifra.trimmed();
        e.setText(kept_text_);
    }
    e.selectAll();
    e.setFocus();
}

bool TSifrantEditExtensions::IzbiraVnosa(QString& sifra) {
    FInstance.ProdajalnaIzbranaIzPartnerja = false;
    QString sifra2 = QStringLiteral("0");
    return IzbiraVnosa2(sifra, sifra2, false);
}

// Returns null when the list has no form class, the created widget is of another type or the form
// ends up without a list. Ownership moves to the typed pointer only after the cast succeeds, so a
// widget of the wrong type is still deleted.
std::unique_ptr<Tvf_n_sifrant> TSifrantEditExtensions::browse_form(const Trec_sifrant& d, const QString& table) {
    const CodeListFormClass cls = code_list_registry().browse_form_of(d);
    if (!cls) return nullptr;
    std::unique_ptr<QWidget> widget(cls.create(nullptr));
    auto* form = qobject_cast<Tvf_n_sifrant*>(widget.get());
    if (!form) return nullptr;
    widget.release();
    std::unique_ptr<Tvf_n_sifrant> f(form);
    TVSifEdit& e = FInstance;
    f->parent_forma = form;
    f->memdat_aktiven = false;
    f->prepovej_spremembe = e.PrepovedSpremembe;
    f->prepoved_brisanja = !e.WebDovoliBrisanje;
    f->prepoved_dodajanja = !e.WebDovoliVnosNovih;
    f->prepoved_popravljanja = !e.WebDovoliPopravljanje;
    if (f->table_name() != table) f->set_table(table);
    if (f->abs_sifrant < 0) return nullptr;
    f->set_connection(e.Ime_baze);
    f->set_table_filter(e.Filter.trimmed());
    return f;
}

// On true, sifra holds the code to use; on false it may already have been changed. No match gives
// false, one match is taken at once, and several open the browse form.
bool TSifrantEditExtensions::IzbiraVnosa2(QString& sifra, QString& sifra2, bool izbira_sifra2) {
    (void)sifra2;
    (void)izbira_sifra2;
    Trec_sifrant* d = find_list();
    if (!d || d->ime_sifra.isEmpty() || d->ime_naziv.isEmpty()) return false;
    const bool integer = integer_list(*d);
    if (sifra.trimmed() == QLatin1String("//")) return false;
    // In text lists these two signs are accepted as codes without a query; in integer lists they
    // are refused.
    if (sifra == QLatin1String("-") || sifra == QLatin1String("*")) return !integer;
    // "//nov" searches for NOV anywhere in the text, "nov" is searched for without that option.
    const bool contains = sifra.startsWith(QLatin1String("//"));
    if (contains) sifra = sifra.mid(2);
    sifra = QLocale().toUpper(sifra);
    const QString table = table_of_edit(FInstance);
    FInstance.setIme_sifranta(table);
    // Table and column names are put into the SQL as they are and cannot be quoted like a value,
    // so anything not shaped like a name is refused before the statement is built.
    if (!is_sql_table_name(table) || !is_sql_identifier(d->ime_sifra)) {
        show_error("Nepoznano ime sifranta " + table);
        return false;
    }
    const QString sql =
        quick_choice_statement(d->ime_sifra, table, quick_choice_condition(*d, sifra, contains), FInstance.Filter);
    std::unique_ptr<db::Query> q;
    int rows = 0;
    QString first;
    try {
        if (!odpri_q(sql, q, FInstance.Ime_baze)) return false;
        // Two rows are enough to tell none, one and several apart, so reading stops there.
        for (q->first(); !q->eof() && rows < 2; q->next()) {
            if (rows == 0) first = integer ? QString::number(q->field(0).as_integer()) : q->field(0).as_string().trimmed();
            ++rows;
        }
    } catch (const db::DbException& ex) {
        show_error(db::engine_error_text(ex.message()));
        return false;
    }
    if (rows == 0) return false;
    if (rows == 1) {
        sifra = first;
        return true;
    }
    std::unique_ptr<Tvf_n_sifrant> form = browse_form(*d, table);
    if (!form) return false;
    const SifrantSearch s = form->nastavi_sql_select_order(sifra, contains, false);
    if (!s.valid()) return false;
    // The form searches with its own statement, which may find a different number of rows than the
    // query above, so none and one are handled again.
    const int found = form->show_search_statement(s.statement(QString()));
    if (found <= 0) return false;
    if (found == 1) {
        form->rezultat = form->current_code();
        sifra = form->rezultat;
        return !sifra.isEmpty();
    }
    // Only the first sort field is used, without its alias: "t.NAZIV,t.SIFRA" gives NAZIV.
    const QString order = form->sql_order.section(u',', 0, 0).remove(QStringLiteral("t.")).trimmed();
    if (!order.isEmpty()) form->set_index_field_names(order);
    form->Label1->setText(QStringLiteral("Iskanje po nazivu"));
    form->vrni_rezultat_izbira(sifra);
    form->izklopi_gumbe();
    form->ShowModal();
    form->hide();
    // The focus is not set here, because DoExit decides afterwards whether it stays or moves on.
    return_to_edit(FInstance, false);
    if (form->rezultat.isEmpty()) return false;
    remember(*d, form->rezultat);
    sifra = form->rezultat;
    return true;
}

void TSifrantEditExtensions::SifClick(QObject* sender) {
    (void)sender;
    TVSifEdit& e = FInstance;
    if (e.ReadOnly()) return;
    FOnExitFromSifClick = true;
    e.ok_iz_sifedit = false;
    FSifraIzSifranta = false;
    e.ProdajalnaIzbranaIzPartnerja = false;
    // The focus moves to the browse form and back: the edit's OnExit stays quiet, on
    // every path out of here.
    const QSignalBlocker quiet(&e);
    // Brings the typed text into vrednost first, so the form can open at that code. DoExit clears
    // FOnExitFromSifClick, which is why the flag is set again after it.
    DoExit();
    FOnExitFromSifClick = true;
    Trec_sifrant* d = find_list();
    if (!d) {
        FOnExitFromSifClick = false;
        return;
    }
    const QString table = table_of_edit(e);
    e.setIme_sifranta(table);
    std::unique_ptr<Tvf_n_sifrant> form = browse_form(*d, table);
    if (!form || !form->open_table()) {
        FOnExitFromSifClick = false;
        return;
    }
    const bool integer = integer_list(*d);
    const QString value = e.vrednost.isNull() ? QString() : e.vrednost.toString().trimmed();
    const bool has_code = integer ? code_number(value) != 0 : !value.isEmpty();
    if (has_code) {
        form->locate_code(integer ? QString::number(code_number(value)) : value);
        // An existing code is remembered only when the list has none yet; later picks replace it.
        if (integer ? d->zadnja_sifra_i == 0 : d->zadnja_sifra_c.isEmpty()) remember(*d, value);
    } else if (d->ponavljaj_zadnjo_sifro) {
        if (integer && d->zadnja_sifra_i != 0)
            form->locate_code(QString::number(d->zadnja_sifra_i));
        else if (!integer && !d->zadnja_sifra_c.isEmpty())
            form->locate_code(d->zadnja_sifra_c);
    }
    form->vrni_rezultat();
    form->ShowModal();
    form->hide();
    return_to_edit(e, true);
    e.ok_iz_sifedit = !form->rezultat.isEmpty();
    if (e.ok_iz_sifedit) {
        // The results are copied out of the form while it still exists; it is destroyed before
        // DoExit runs.
        const QString multi = form->RezultatMultiSelect;
        e.MultiSelect = !multi.trimmed().isEmpty();
        if (e.MultiSelect) e.StrMultiSelect = multi;
        remember(*d, form->rezultat);
        e.setText(form->rezultat);
        // Without the flag DoExit could open the quick choice for a code that was just picked.
        FOnExitFromSifClick = true;
        form.reset();
        DoExit();
    } else {
        form.reset();
        FOnExitFromSifClick = false;
    }
    // The focus is back in the edit, so the bare code is shown, after a cancelled pick too; then
    // it is the value the first DoExit stored.
    PrikaziOpis(true);
    e.selectAll();
}

void TStevilkaExtensions::OnError(const QString& message, const QString& title) {
    (void)instance_;
    show_error(message, title);
}

}  // namespace zeter
