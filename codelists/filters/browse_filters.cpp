// The filter commands of the browse form: the code list's filter entries become an SQL
// condition on the table (joined to the caller's filter, the search results and the
// copy command), switched on, off and cleared here, and set in the filter dialog.
#include "codelists/code_list_conditions.h"
#include "codelists/filters/code_list_filters.h"
#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/paths/oracle_names.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/text/variant_values.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/newgen/var_button_bar.h"

#include <QAction>
#include <QTableView>

#include <cmath>
#include <deque>

namespace zeter {


// Creates the five filter commands and connects them to their handlers. Which of them can be seen
// or used is not decided here but in filters_on_show, once the code list's entries are loaded.
void Tvf_n_sifrant::create_filter_actions() {
    const QString cat = QStringLiteral("Filter");
    actKatereFiltre = bar().add_action(QStringLiteral("actKatereFiltre"),
                                       QStringLiteral("Nastavitev, katere filtre prikazujem "), cat);
    actNastavitevFiltra = bar().add_action(QStringLiteral("actNastavitevFiltra"),
                                           QStringLiteral("Nastavitev filtriranja preglednice"), cat,
                                           QKeySequence(Qt::ALT | Qt::Key_F));
    actBrisanjeFiltra = bar().add_action(QStringLiteral("actBrisanjeFiltra"),
                                         QStringLiteral("Brisanje vseh nastavitev filtra"), cat);
    actVklopFiltra = bar().add_action(QStringLiteral("actVklopFiltra"), QStringLiteral("Vklop filtriranja preglednice"),
                                      cat);
    actIzklopFiltra = bar().add_action(QStringLiteral("actIzklopFiltra"),
                                       QStringLiteral("Izklop filtriranja preglednice"), cat);
    connect(actKatereFiltre, &QAction::triggered, this, &Tvf_n_sifrant::actKatereFiltreExecute);
    connect(actNastavitevFiltra, &QAction::triggered, this, &Tvf_n_sifrant::nastavitev_filtra);
    connect(actBrisanjeFiltra, &QAction::triggered, this, &Tvf_n_sifrant::actBrisanjeFiltraExecute);
    connect(actVklopFiltra, &QAction::triggered, this, &Tvf_n_sifrant::vklop_filtra);
    connect(actIzklopFiltra, &QAction::triggered, this, &Tvf_n_sifrant::izklop_filtra);
}

// When both conditions exist each is put in brackets, because AND binds tighter than OR: "A = 1 OR
// B = 2" joined with "C = 3" must become "(A = 1 OR B = 2) AND (C = 3)". A single condition is
// returned as it is, and a caller's filter of blanks counts as none.
QString Tvf_n_sifrant::table_condition() const {
    const QString caller = filter_.trimmed();
    if (sifrant_filter_.isEmpty()) return caller;
    if (caller.isEmpty()) return sifrant_filter_;
    return "(" + caller + ") AND (" + sifrant_filter_ + ")";
}

void Tvf_n_sifrant::filters_on_show() {
    Trec_sifrant* d = descriptor();
    if (!d) return;
    // Must come before the entries are counted, as the visibility of the commands depends on them.
    load_code_list_filters_once(strip_schema(table_name_));
    const bool entries = d->filter.max > 0;
    const QString notes = current_company().menuji_opombe.toUpper();
    // This mark counts only at the very start of the notes, while *NASTAVLJANJE_FILTROV below may
    // stand anywhere in them. The notes are in upper case, so their spelling does not matter.
    const bool hide = notes.startsWith(QLatin1String("*SKRIVANJE_FILTROV"));
    for (QAction* a : {actNastavitevFiltra, actVklopFiltra, actIzklopFiltra, actBrisanjeFiltra})
        a->setVisible(entries && !hide);
    // Does not depend on entries or on the hiding mark: a code list without filter entries still
    // needs this command to get its first ones.
    actKatereFiltre->setVisible(current_company().user_id == -1 ||
                                notes.contains(QLatin1String("*NASTAVLJANJE_FILTROV")));
    // Without the filter table the command stays visible but cannot be used.
    actKatereFiltre->setEnabled(table_exists(QString::fromLatin1(kFiltriTable)));
    // The filter on entry: a new form starts unfiltered.
    if (entries && sifrant_filter_.isEmpty()) obnovi_filter(d->filtriraj_ob_vstopu);
}

// Works out the condition anew and reopens the table only if it changed. While search results are
// shown or memdat_aktiven is set, it leaves both the table and the stored condition alone.
void Tvf_n_sifrant::obnovi_filter(bool vse_filtre) {
    const Trec_sifrant* d = descriptor();
    if (!d || shows_search_result() || memdat_aktiven) return;
    // A user's SQL condition the server does not take leaves the table unfiltered.
    QString reason;
    const QString condition = checked_filter_condition(*d, vse_filtre, table_name_, connection_, &reason);
    if (!reason.isEmpty()) show_error(unusable_filter_message(reason));
    // An equal condition would give the same rows, so the reopening is spared.
    if (condition == sifrant_filter_) return;
    sifrant_filter_ = condition;
    // The current code is passed on so that the user's place in the list is kept. A closed table
    // only remembers the condition, which table_condition then hands out.
    if (table_open()) reopen_keeping(current_code());
}

void Tvf_n_sifrant::vklop_filtra() {
    // Repeats the tests of obnovi_filter, because otherwise the message below could claim that no
    // filter is set when the refresh had merely been skipped.
    if (shows_search_result() || memdat_aktiven || !descriptor()) return;
    obnovi_filter(true);
    if (sifrant_filter_.isEmpty())
        show_info(QStringLiteral("Filtriranje preglednice še ni nastavljeno!\r\nPojdi na nastavitev filtriranja preglednice."));
}

void Tvf_n_sifrant::izklop_filtra() {
    if (shows_search_result() || memdat_aktiven) return;
    // The condition is not simply emptied: it becomes whatever checked_filter_condition gives for
    // false.
    obnovi_filter(false);
}

void Tvf_n_sifrant::actKatereFiltreExecute() {
    edit_code_list_filters(strip_schema(table_name_));
    // Passing true applies the changed entries at once, even if filtering was switched off before.
    obnovi_filter(true);
}

void Tvf_n_sifrant::actBrisanjeFiltraExecute() {
    filter_brisi_vrednosti(strip_schema(table_name_), QStringLiteral("*"), 0);
    // The table is refreshed right after the values are cleared, so it does not go on showing rows
    // by the old condition.
    obnovi_filter(true);
}

// Runs over the entries twice: first to build the dialog from the stored values, then, after
// confirmation, to copy the results back by the same index. Until then the results live in values,
// so cancelling leaves the entries unchanged.
void Tvf_n_sifrant::nastavitev_filtra() {
    Trec_sifrant* d = descriptor();
    if (!d) return;
    std::unique_ptr<TForm_ekran> f = create_param_dialog(windowTitle() + " - Nastavitev filtriranja");
    if (!f) return;
    // The values the dialog writes back, one set per entry; they stay in place.
    struct Values {
        int choice = 0, i1 = 0, i2 = 0;
        QString s1, s2;
        DateValue d1 = 0, d2 = 0;
        CurrencyValue c1 = 0, c2 = 0;
        bool nic1 = false, nic2 = false, obratni = false;
    };
    // The dialog's controls are given the members of an element to write to while more elements
    // are still being added. A deque keeps the existing ones in place when it grows at the end; a
    // vector could move them.
    std::deque<Values> values;
    const int n = static_cast<int>(d->filter.pos.size());
    const std::vector<int> starts = filter_dialog_page_starts(n);
    bool previous_code_list = false;
    for (int i = 0; i < n; ++i) {
        const TSifrantFilterPos& e = d->filter.pos[static_cast<std::size_t>(i)];
        // Added before the entry can be skipped, so that values[i] belongs to entry i in the
        // second pass as well.
        values.emplace_back();
        Values& v = values.back();
        // Also stands before the skip, so a page starting at an entry without controls is still
        // opened. The first start gives the page "Filtriranje (1)".
        for (std::size_t p = 0; p < starts.size(); ++p)
            if (starts[p] == i) f->dodaj_stran("Filtriranje (" + QString::number(p + 1) + ")");
        // Entries of another kind get no controls. The second pass skips them too, or the empty
        // Values would overwrite what they hold.
        if (e.vrsta_filtra != 0) continue;
        const QChar tip = e.tip.toUpper();
        // A code list is used only for types C and I; for the others a name in sifrant has no
        // effect on the controls.
        const bool code_list = !e.sifrant.isEmpty() && (tip == u'C' || tip == u'I');
        // Sets a group of code list fields apart from what precedes it. After another such group
        // this is left out, since that one already ended with its own separating text.
        if (code_list && !previous_code_list) f->dodaj_text(QString(), 0, 4);
        switch (tip.unicode()) {
        case 'B':
            // The index of the chosen text is the stored value: 0 no filtering, 1 ticked records,
            // 2 unticked ones. A stored value outside this range is clamped, so it always names
            // one of the three texts.
            f->add_combobox(e.labela,
                            {QStringLiteral("(brez filtriranja po tem polju)"), QStringLiteral("Prikažem pokljukane zapise"),
                             QStringLiteral("Prikažem nepokljukane zapise")},
                            v.choice, std::clamp(e.vrednost1.toInt(), 0, 2));
            break;
        case 'C':
            if (code_list) {
                f->add_sifrant_c(e.labela + " (od šifre)", e.sifrant, v.s1, e.vrednost1.toString());
                f->add_sifrant_c(e.labela + " (do šifre)", e.sifrant, v.s2, e.vrednost2.toString());
            } else {
                f->add_edit2(e.labela, v.s1, v.s2, e.vrednost1.toString(), e.vrednost2.toString(), 0, 0, false, false,
                             true, QChar(), {}, {}, false, false, 0, QStringLiteral("-"));
            }
            break;
        case 'D':
            // A bound that holds no date is passed to the dialog as 0.
            f->add_datetime2(e.labela, v.d1, v.d2, variant_date(e.vrednost1).value_or(0),
                             variant_date(e.vrednost2).value_or(0), false, true, {}, false, 0, QStringLiteral("-"));
            break;
        case 'I':
            if (code_list) {
                f->add_sifrant_i(e.labela + " (od šifre)", e.sifrant, v.i1, e.vrednost1.toInt());
                f->add_sifrant_i(e.labela + " (do šifre)", e.sifrant, v.i2, e.vrednost2.toInt());
            } else {
                f->add_integer2(e.labela, v.i1, v.i2, e.vrednost1.toInt(), e.vrednost2.toInt(), {}, false, true, {}, {},
                                false, false, 0, QStringLiteral("-"));
            }
            break;
        case 'R':
            // Currency values are whole numbers of ten-thousandths: 12.5 goes in as 125000 and is
            // divided by 10000 on the way back. Rounding keeps a product lying just below a whole
            // number from losing one unit, as a plain cast would.
            f->add_currency2(e.labela, v.c1, v.c2, std::llround(e.vrednost1.toDouble() * 10000),
                             std::llround(e.vrednost2.toDouble() * 10000), false, true, {}, false, 0,
                             QStringLiteral("-"), 2, 2);
            break;
        default:
            break;
        }
        if (code_list) f->dodaj_text(QString(), 0, 6);
        previous_code_list = code_list;
        // Type B has one choice instead of a from and a to bound, so the two options about zero or
        // empty bounds do not apply to it.
        if (tip != u'B') {
            f->add_checkbox(QStringLiteral("OD - upoštevam tudi 0 ali prazen niz "), v.nic1, e.tudi_nic1);
            f->add_checkbox(QStringLiteral("DO - upoštevam tudi 0 ali prazen niz "), v.nic2, e.tudi_nic2);
        }
        f->add_checkbox(QStringLiteral("Obratni filter (NOT) "), v.obratni, e.obratni_filter);
        f->dodaj_text(QString());
    }
    if (f->ShowModal() == kModalCancel) {
        if (isVisible()) grid_dat->setFocus();
        return;
    }
    for (int i = 0; i < n; ++i) {
        TSifrantFilterPos& e = d->filter.pos[static_cast<std::size_t>(i)];
        const Values& v = values[static_cast<std::size_t>(i)];
        if (e.vrsta_filtra != 0) continue;
        switch (e.tip.toUpper().unicode()) {
        // The single choice is stored in both values; the dialog reads it back from vrednost1.
        case 'B': e.vrednost1 = e.vrednost2 = v.choice; break;
        case 'C': e.vrednost1 = v.s1; e.vrednost2 = v.s2; break;
        case 'D': e.vrednost1 = v.d1; e.vrednost2 = v.d2; break;
        case 'I': e.vrednost1 = v.i1; e.vrednost2 = v.i2; break;
        case 'R': e.vrednost1 = v.c1 / 10000.0; e.vrednost2 = v.c2 / 10000.0; break;
        default: break;
        }
        // For type B no check boxes were made for these two, so they are stored as false.
        e.tudi_nic1 = v.nic1;
        e.tudi_nic2 = v.nic2;
        e.obratni_filter = v.obratni;
    }
    // Confirming the dialog also switches the filter on, since true is passed whatever the state
    // was before.
    obnovi_filter(true);
}

}  // namespace zeter
