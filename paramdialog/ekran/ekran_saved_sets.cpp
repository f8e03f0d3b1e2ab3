// Saved parameter sets in the parameter dialog: the group of five buttons, the list of
// the view's sets, saving the controls' values into a set, reading them back, clearing
// the entries and deleting the current set. The store keeps the rows; the entry form
// names a new set.
#include "core/db/connection_manager.h"
#include "core/db/query.h"
#include "core/memdata/mem_dataset.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/controls/vdb_edit.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/saved_sets/saved_set_entry_form.h"
#include "paramdialog/saved_sets/saved_sets_store.h"
#include "paramdialog/saved_sets/set_field_values.h"
#include "paramdialog/saved_sets/sets_popup_list.h"
#include "paramdialog/saved_sets/user_list_text.h"

#include <QAction>
#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace zeter::paramdialog {

namespace {

// The width and height asked for are lower limits: a caption that needs 120 pixels gets 120 even
// when 88 are asked.
QPushButton* make_set_button(QGroupBox* group, const char* name, const QString& caption, int left, int top,
                             int width, int height) {
    auto* b = new QPushButton(caption, group);
    b->setObjectName(QLatin1String(name));
    // A click leaves the focus in the field being edited, and without auto default Enter cannot
    // press the button by accident.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    // At least as large as the caption needs at the dialog's font.
    const QSize least = b->sizeHint().expandedTo(b->minimumSizeHint());
    b->setGeometry(left, top, std::max(width, least.width()), std::max(height, least.height()));
    return b;
}

}  // namespace

// Turns the saved sets on for one view. Call it after the rows are added when the default set is
// to be loaded, because that fills the existing controls and confirms them at once. A second call
// makes a new store but keeps the group box and its connections.
void TForm_ekran::snpVklopi(const QString& pregled, const QString& gbCaption, bool ANastaviPrivzetiFilter,
                            bool NaloziPrivzetiFilter, const QString& AImePrograma, const QString& AImeBaze,
                            const QString& AImeTabele, const QString& AImeTabelePos) {
    // Without a view name snp is not created, and the handlers below return at their test of it.
    if (pregled.isEmpty()) return;
    snpVklopljeno = true;
    snpPregled = pregled;
    snp = std::make_unique<TvShranjeneNastavitvePregledov>(AImePrograma, AImeBaze, AImeTabele, AImeTabelePos);
    snp->PrivzetiFilter = ANastaviPrivzetiFilter;
    GbCaptionOrg = gbCaption;
    if (!gbNastavitve) {
        const int T = xj_height();
        gbNastavitve = new QGroupBox(gbCaption, this);
        gbNastavitve->setObjectName(QStringLiteral("gbNastavitve"));
        // With a font height of 16 this is 44 pixels (2.78 * 16 = 44.48, rounded).
        const int nominal_height = int(std::lround(2.78 * T));
        pmSNP = new QMenu(this);
        pmSNP->setObjectName(QStringLiteral("pmSNP"));
        const int W = 410 / 5;
        int left = Potrdi->x();
        int button_height = T + 6;
        // Places a button at left and moves left past its real width plus a gap of 2, so a button
        // that grew to its caption pushes the next ones along. One at 10 that is 88 wide puts the
        // next at 100.
        auto next = [&](const char* name, const QString& caption, int width) {
            QPushButton* b = make_set_button(gbNastavitve, name, caption, left, T, width, T + 6);
            left += b->width() + 2;
            button_height = std::max(button_height, b->height());
            return b;
        };
        btnBrisiVrednosti = next("btnBrisiVrednosti", QString::fromUtf8("F7 Počisti vnose"), W + 6);
        btnNastavitveIzberi = next("btnNastavitveIzberi", QStringLiteral("F11 Izberi"), W + 3);
        btnNastavitveShrani = next("btnNastavitveShrani", QStringLiteral("Alt+F11 Shrani"), W + 6);
        btnNastavitveShraniKot = next("btnNastavitveShraniKot", QStringLiteral("Ctrl+F11 Shrani kot"), W + 16);
        btnNastavitveBrisi = next("btnNastavitveBrisi", QString::fromUtf8("Briši nastavitev"), W + 6);
        // The buttons grown to their captions make the box taller and wider with them.
        gbNastavitve->setFixedHeight(nominal_height + button_height - (T + 6));
        gbNastavitve->setMinimumWidth(std::max(410, left + 8));
        connect(btnBrisiVrednosti, &QPushButton::clicked, this, [this] { btnBrisiVrednostiClick(); });
        connect(btnNastavitveIzberi, &QPushButton::clicked, this, [this] { btnShowPopUpMenu(); });
        connect(btnNastavitveShrani, &QPushButton::clicked, this, [this] { btnNastavitveShraniClick(); });
        connect(btnNastavitveShraniKot, &QPushButton::clicked, this, [this] { btnNastavitveShraniKotClick(); });
        connect(btnNastavitveBrisi, &QPushButton::clicked, this, [this] { btnNastavitveBrisiClick(); });
        // The constructor gave the dialog a vertical box layout, so the cast holds. Inserting at
        // the index of Panel2 puts the group just above the confirm buttons.
        auto* layout = static_cast<QBoxLayout*>(this->layout());
        layout->insertWidget(layout->indexOf(Panel2), gbNastavitve);
    }
    snp_caption();
    // Needs the five buttons, since it ends in snp_buttons, which shows and hides them.
    snpOsveziPopup();
    if (!NaloziPrivzetiFilter) return;

    // The view's default set of the user fills and confirms the dialog at once; without
    // one the dialog is cancelled.
    int sifra = 0;
    // The code stays 0 when the tables are absent, the user gives no pattern, the query fails or
    // no row matches; all four lead to the cancel below.
    if (snp->tabele_obstajajo()) {
        if (const std::optional<QString> like = user_list_like_pattern(current_company().user)) {
            std::unique_ptr<db::Query> q;
            // With several default sets for the user the highest code wins: of 4 and 9 the query
            // returns 9. The view name is compared in capitals on both sides.
            if (odpri_q_param(QStringLiteral("SELECT FIRST 1 SIFRA FROM ") + snp->ime_tabele() +
                                  QStringLiteral(" WHERE (UPPER(PREGLED) = :PREGLED) AND (PRIVZETI_FILTER = 1)"
                                                 " AND (UPORABNIKI LIKE :UPORABNIK ESCAPE '\\') ORDER BY SIFRA DESC"),
                              q, {QStringLiteral("PREGLED"), snpPregled.toUpper(), QStringLiteral("UPORABNIK"), *like},
                              snp->ime_baze()) &&
                !q->is_empty())
                sifra = int(q->field("SIFRA").as_integer());
        }
    }
    if (sifra < 1) {
        prekini();
        // The dialog is not running yet, so done alone would not reach the caller. ShowModal
        // returns this stored result instead of showing the dialog.
        snp_auto_result_ = kPrekini;
        return;
    }
    snpPreberi(sifra);
    // When the confirmation refuses the set's values no result is stored, and ShowModal shows the
    // dialog with those values filled in.
    if (ZakljuciVnos()) snp_auto_result_ = kPotrdi;
}

// Controls without a name are left out, because saved values are matched to controls by name.
std::vector<QWidget*> TForm_ekran::snp_controls() const {
    std::vector<QWidget*> out;
    for (QWidget* w : row_widgets())
        if (!w->objectName().isEmpty()) out.push_back(w);
    return out;
}

void TForm_ekran::snp_caption() {
    if (!gbNastavitve) return;
    // GbCaptionOrg keeps the bare caption, so that set names never add up: with the caption
    // "Filter" and the set "A" the title is "Filter - A", and after clearing "Filter" again.
    const TvTqvNastavitev& current = snp->TqvTrenutnaNastavitev();
    gbNastavitve->setTitle(current.Sifra > 0 ? GbCaptionOrg + QStringLiteral(" - ") + current.Naziv : GbCaptionOrg);
}

void TForm_ekran::snp_buttons() {
    const bool current = snp->TqvTrenutnaNastavitev().Sifra > 0;
    btnNastavitveIzberi->setVisible(!miSNP.empty());
    btnNastavitveShrani->setVisible(true);
    // Without a current set plain saving already asks for a new name, so the separate button for
    // it would be a second way to the same form.
    btnNastavitveShraniKot->setVisible(current);
    btnNastavitveBrisi->setVisible(current);
}

void TForm_ekran::snpOsveziPopup() {
    if (!snp) return;
    // Clearing the menu deletes the actions it owns. miSNP holds pointers to those same actions
    // and has to be emptied with it.
    pmSNP->clear();
    miSNP.clear();
    memdata::MemDataset mt;
    if (snp->TqvSeznamNastavitev(mt, current_company().user, snpPregled)) {
        const int current = snp->TqvTrenutnaNastavitev().Sifra;
        int index = 0;
        for (mt.first(); !mt.eof(); mt.next()) {
            QAction* item = pmSNP->addAction(mt.field("NAZIV").as_string().trimmed());
            item->setObjectName(QStringLiteral("miSNP%1").arg(index++));
            item->setCheckable(true);
            const int sifra = int(mt.field("SIFRA").as_integer());
            // The action carries the code of its set, which miSNPClick reads back; names need not
            // be unique for this to work.
            item->setData(sifra);
            item->setChecked(sifra == current && current > 0);
            connect(item, &QAction::triggered, this, [this, item] { miSNPClick(item); });
            miSNP.push_back(item);
        }
    }
    snp_buttons();
}

void TForm_ekran::miSNPClick(QObject* Sender) {
    auto* item = qobject_cast<QAction*>(Sender);
    if (!item) return;
    snpPreberi(item->data().toInt());
    // Comes after snpPreberi, which unticks all the items. It also ticks an item again that a
    // second click has just toggled off. setChecked does not emit triggered, so this handler is
    // not entered anew.
    for (QAction* a : miSNP) a->setChecked(a == item);
    if (TCustomPopupForm* list = TCustomPopupForm::open_list()) list->accept();
}

void TForm_ekran::btnShowPopUpMenu() {
    if (!snp || miSNP.empty()) return;
    // The menu itself is not opened here: its actions are handed to the popup list, which appears
    // at the lower left corner of the choose button.
    TCustomPopupForm list(miSNP, this);
    list.show_at(btnNastavitveIzberi->mapToGlobal(QPoint(0, btnNastavitveIzberi->height())));
}

// Makes the set current, deletes its stored fields and writes the values of all named controls.
// Without a connection found the rows go to the store with no transaction around them, and the
// result is just that of the writes.
bool TForm_ekran::snpShrani(int sifra) {
    if (!snp) return false;
    snp->TqvTrenutnaNastavitevSifra(sifra);
    // One transaction for the set's rows: a set is replaced whole or not at all.
    db::Connection* connection = db::find_connection(snp->ime_baze());
    QString why;
    if (connection && !start_unit_transaction(connection, &why)) {
        show_error(why);
        return false;
    }
    bool ok = snp->TqvBrisiVsaPolja(sifra);
    snp->FZadnjaZaporedna = 0;
    // On only while the fields of this set are added; it goes off after the loop on success and
    // failure alike, before the first return.
    snp->FUporabiZadnjaZS = true;
    // After the first refused value the loops run on but write nothing more, and ok stays false
    // for the rollback below.
    for (QWidget* w : snp_controls())
        for (const SetFieldValue& v : set_values_of(w))
            if (ok) ok = snp->TqvDodajPolje(sifra, v.polje, v.vrednost) > 0;
    snp->FUporabiZadnjaZS = false;
    if (!connection) return ok;
    if (!ok) {
        rollback_transaction(connection);
        return false;
    }
    return commit_transaction(connection);
}

void TForm_ekran::snpPreberi(int sifra) {
    if (!snp) return;
    // Must come before the code is set, because clearing also resets the current set to none.
    btnBrisiVrednostiClick();
    snp->TqvTrenutnaNastavitevSifra(sifra);
    memdata::MemDataset rows;
    const bool loaded = snp->TqvPreberiNastavitev(rows, sifra);
    snp_caption();
    const std::vector<QWidget*> controls = snp_controls();
    QStringList missing;
    // The loaded test keeps a failed read from filling anything; the dialog is then left cleared.
    for (rows.first(); loaded && !rows.eof(); rows.next()) {
        const QString polje = rows.field("POLJE").as_string().trimmed();
        if (polje.isEmpty() || snpPoljaNeObdeluj.contains(polje)) continue;
        const QString vrednost = rows.field("VREDNOST").as_string();
        bool found = false;
        // Goes on after a match, so the value reaches each control that claims the field. One
        // match is enough for it not to count as missing.
        for (QWidget* w : controls) {
            if (!set_value_belongs_to(w, polje)) continue;
            found = true;
            // A picker the caller keeps out keeps its parts too.
            if (!snpPoljaNeObdeluj.contains(w->objectName())) restore_set_value(w, polje, vrednost);
        }
        if (!found) missing << polje;
    }
    const int current = snp->TqvTrenutnaNastavitev().Sifra;
    // Warns once per set in the life of the dialog: choosing set 7 twice names its missing fields
    // only the first time.
    if (!missing.isEmpty() && std::find(snp_missing_said_.begin(), snp_missing_said_.end(), current) ==
                                  snp_missing_said_.end()) {
        snp_missing_said_.push_back(current);
        show_warning(QString::fromUtf8("Nastavitev \"%1\" hrani vrednosti polj, ki jih na maski ni več (%2); "
                                       "te vrednosti so izpuščene.")
                         .arg(snp->TqvTrenutnaNastavitev().Naziv, missing.join(QStringLiteral(", "))));
    }
    // Clearing at the start hid both buttons, so they are shown again here once a set is current.
    btnNastavitveShraniKot->setVisible(current > 0);
    btnNastavitveBrisi->setVisible(current > 0);
}

void TForm_ekran::btnNastavitveShraniClick() {
    if (!snp) return;
    const int current = snp->TqvTrenutnaNastavitev().Sifra;
    // Nothing is current to overwrite, so the user is asked for a new set instead.
    if (current <= 0) {
        btnNastavitveShraniKotClick();
        return;
    }
    snpShrani(current);
    snp_caption();
}

// Adds a record to an in-memory list of the sets and lets the entry form edit it. The database is
// written only after the form is confirmed, through the store.
void TForm_ekran::btnNastavitveShraniKotClick() {
    if (!snp) return;
    memdata::MemDataset mtN;
    if (!snp->TqvSeznamNastavitev(mtN, current_company().user, snpPregled)) return;
    const QString proposed = snp->TqvTrenutnaNastavitev().Sifra > 0 ? snp->TqvTrenutnaNastavitev().Naziv : QString();
    // Only a provisional code for the form to show; the code the store returns replaces it below.
    const int next_code = next_free_code_in_range(snp->ime_tabele(), 0, 0, snp->ime_baze(), QStringLiteral("SIFRA"));
    mtN.append();
    mtN.set_value(QStringLiteral("SIFRA"), next_code);
    mtN.set_value(QStringLiteral("PREGLED"), snpPregled);
    mtN.set_value(QStringLiteral("NAZIV"), proposed);
    mtN.set_value(QStringLiteral("SHRANJEVANJE_GRIDA"), 1);
    mtN.set_value(QStringLiteral("UPORABNIKI"), current_company().user);

    TfNastavitvePregledovVnos form(this);
    form.PrivzetiFilter = snp->PrivzetiFilter;
    form.ImeTabele = snp->ime_tabele();
    form.ImeTabelePos = snp->ime_tabele_pos();
    form.ImeBaze = snp->ime_baze();
    form.ImePrograma = snp->ime_programa();
    form.nov_vnos = true;
    form.set_data_source(&mtN);
    form.db_pregled->setEnabled(false);
    form.db_shranjevanje_grida->setEnabled(false);
    form.exec();
    // Any other value than 0 drops the added record, and nothing has been stored by this method.
    if (form.izhod != 0) {
        mtN.cancel();
    } else {
        // The new set and the removal of the one it overwrites are one transaction: the
        // old set goes only once the new one is in place.
        db::Connection* connection = db::find_connection(snp->ime_baze());
        QString why;
        bool ok = !connection || start_unit_transaction(connection, &why);
        int code = 0;
        if (!ok) {
            show_error(why);
        } else {
            code = snp->TqvDodajNastavitev(0, mtN.field("PREGLED").as_string().trimmed(),
                                           mtN.field("NAZIV").as_string().trimmed(), true, form.slUporabniki);
            ok = code > 0 && snpShrani(code);
            // The form names a set to be overwritten by its code; 0 means there is none to remove.
            if (ok && form.prepisana_sifra > 0) ok = snp->TqvBrisiNastavitev(form.prepisana_sifra);
            if (connection) ok = ok ? commit_transaction(connection) : (rollback_transaction(connection), false);
        }
        // snpShrani had already made the new code current. After a failure that set does not
        // exist, so the dialog goes back to having no current set.
        if (!ok) {
            code = 0;
            snp->TqvTrenutnaNastavitevSifra(0);
        }
        mtN.set_value(QStringLiteral("SIFRA"), code);
        snpOsveziPopup();
        mtN.post();
        // A set the store refused was reported there; only a stored one is announced.
        if (ok) show_info(QString::fromUtf8("Nastavitev je uspešno shranjena."));
    }
    snp_caption();
}

void TForm_ekran::btnNastavitveBrisiClick() {
    if (!snp) return;
    // A copy, since resetting the current set below would change a reference to it. The controls
    // keep their values; only the stored set goes.
    const TvTqvNastavitev current = snp->TqvTrenutnaNastavitev();
    if (current.Sifra <= 0) return;
    if (!ask_confirmation(QString::fromUtf8("Ali zares pobrišem trenutno nastavitev \"") + current.Naziv +
                              QStringLiteral("\" ?"),
                          QStringLiteral("Brisanje nastavitve pregleda"), false))
        return;
    snp->TqvBrisiNastavitev(current.Sifra);
    snp->TqvTrenutnaNastavitevSifra(0);
    snpOsveziPopup();
    snp_caption();
}

// Serves the clear button and is also the first step of loading a set. Controls the caller listed
// in snpPoljaNeObdeluj keep their values. Afterwards no set is current, so the next save asks for
// a name.
void TForm_ekran::btnBrisiVrednostiClick() {
    if (!snp) return;
    for (QWidget* w : snp_controls())
        if (!snpPoljaNeObdeluj.contains(w->objectName())) clear_set_value(w);
    snp->TqvTrenutnaNastavitevSifra(0);
    for (QAction* a : miSNP) a->setChecked(false);
    btnNastavitveShraniKot->setVisible(false);
    btnNastavitveBrisi->setVisible(false);
    snp_caption();
}

void TForm_ekran::snp_show_current() {
    if (!snpVklopljeno || !snp) return;
    const int current = snp->TqvTrenutnaNastavitev().Sifra;
    if (current > 0) snpPreberi(current);
    // After the loading, which takes away the tick marks; the rebuilt list ticks the current set
    // again.
    snpOsveziPopup();
}

}  // namespace zeter::paramdialog
