/*
 * Runs the dialog in which one advanced search is composed, saved, picked and confirmed. The
 * record eni is the shared state: prikazi_iskanje copies it to the widgets and
 * beri_iskanje_iz_forme copies the widgets back, so code that needs the typed values must read the
 * form first. The caller sets ime_tabele and abs_sifrant, loads a search with
 * ok_beri_iskanje_tipka_id and then calls ShowModal. F5 and F9 only put a command into izhod and
 * close; FormCloseQuery checks, saves and builds the SQL. The window then closes with izhod 0,
 * while -1 means that nothing was confirmed.
 */
#include "codelists/search/vp_n_sifrant_iskanje.h"

#include "codelists/help/vf_help.h"
#include "codelists/vf_izbira_vnosa.h"
#include "core/db/query.h"
#include "core/lookups/code_list_registry.h"
#include "core/paths/oracle_names.h"
#include "core/sql/identifiers.h"
#include "core/sql/open_helpers.h"
#include "core/sql/secret_masking.h"
#include "core/state/table_definitions.h"
#include "core/text/sql_literals.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zeter {

namespace {

// Gives a column the type letter that a table definition would otherwise supply; used only for
// tables without one. Boolean counts as 'I', so its search values must be whole numbers, and a
// timestamp is searched as a date. Types not listed are treated as text, 'C'.
QChar type_of(db::FieldType t) {
    switch (t) {
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
    case db::FieldType::BigInt:
    case db::FieldType::Boolean: return u'I';
    case db::FieldType::Float:
    case db::FieldType::Double:
    case db::FieldType::Numeric: return u'N';
    case db::FieldType::Date:
    case db::FieldType::Timestamp: return u'D';
    case db::FieldType::TextBlob: return u'M';
    default: return u'C';
    }
}

void select_item(QComboBox* box, const QString& text) {
    // MatchFixedString ignores case, so a stored "naziv" still finds "NAZIV". A text that is not
    // in the list selects row 0, which in the field lists is kNoField: a saved field that the
    // table no longer has shows as not chosen.
    const int i = box->findText(text, Qt::MatchFixedString);
    box->setCurrentIndex(i < 0 ? 0 : i);
}

// The id of each button is its position in items, so checkedId can be stored directly as the
// operator number, 0 for the first caption and 1 for the second. items must not be empty, since
// the first button is checked without a test. The group box owns the buttons and the group.
QButtonGroup* radio_group(QWidget* parent, const QString& name, const QStringList& items, QLayout* into) {
    auto* box = new QGroupBox(name, parent);
    auto* l = new QHBoxLayout(box);
    auto* g = new QButtonGroup(box);
    for (int i = 0; i < items.size(); ++i) {
        auto* r = new QRadioButton(items[i], box);
        g->addButton(r, i);
        l->addWidget(r);
    }
    g->button(0)->setChecked(true);
    into->addWidget(box);
    return g;
}

}  // namespace

// Builds the widgets and connects the buttons and keys. The field lists stay empty here, because
// the caller sets ime_tabele only after construction; fill_field_lists fills them later.
Tvf_n_sifrant_iskanje::Tvf_n_sifrant_iskanje(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("vf_n_sifrant_iskanje"));
    setWindowTitle(QStringLiteral("Napredno iskanje"));
    // Sets the object name and hands the same widget back as QWidget*, which is why each call
    // casts it to the type it has just created.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };
    auto* top = new QHBoxLayout;
    naziv_iskanja = static_cast<QLineEdit*>(named(new QLineEdit(this), "naziv_iskanja"));
    hitra_tipka = static_cast<QLineEdit*>(named(new QLineEdit(this), "hitra_tipka"));
    hitra_tipka->setMaximumWidth(40);
    privzeto_iskanje = static_cast<QCheckBox*>(named(new QCheckBox(QStringLiteral("Privzeto iskanje"), this),
                                                      "privzeto_iskanje"));
    sb_isci = static_cast<QPushButton*>(named(new QPushButton(QStringLiteral("F1"), this), "sb_isci"));
    sb_isci->setFixedWidth(26);
    top->addWidget(new QLabel(QStringLiteral("Naziv iskanja"), this));
    top->addWidget(naziv_iskanja, 1);
    top->addWidget(sb_isci);
    top->addWidget(new QLabel(QStringLiteral("Hitra tipka: Ctrl +"), this));
    top->addWidget(hitra_tipka);
    top->addWidget(privzeto_iskanje);

    auto* conditions = new QGroupBox(QStringLiteral("Polja za pogoj"), this);
    auto* cg = new QGridLayout(conditions);
    cg->addWidget(new QLabel(QStringLiteral("Od vr. (Vr.1)"), conditions), 0, 2);
    cg->addWidget(new QLabel(QStringLiteral("Operator"), conditions), 0, 3);
    cg->addWidget(new QLabel(QStringLiteral("Do vr. (Vr.2)"), conditions), 0, 4);
    // The arrays hold the addresses of the member pointers, so one loop can create and assign the
    // widgets of all three conditions. Grid row 0 holds the headings, therefore condition i goes
    // to row i + 1.
    QComboBox** fields[3] = {&polje1, &polje2, &polje3};
    QLineEdit** from[3] = {&polje1_vr1, &polje2_vr1, &polje3_vr1};
    QLineEdit** to[3] = {&polje1_vr2, &polje2_vr2, &polje3_vr2};
    QComboBox** ops[3] = {&operator_p1, &operator_p2, &operator_p3};
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        cg->addWidget(new QLabel(n + ".Pogoj", conditions), i + 1, 0);
        *fields[i] = new QComboBox(conditions);
        (*fields[i])->setObjectName("polje" + n);
        *from[i] = new QLineEdit(conditions);
        (*from[i])->setObjectName("polje" + n + "_vr1");
        *to[i] = new QLineEdit(conditions);
        (*to[i])->setObjectName("polje" + n + "_vr2");
        *ops[i] = new QComboBox(conditions);
        (*ops[i])->setObjectName("operator_p" + n);
        (*ops[i])->addItems({QStringLiteral("IN"), QStringLiteral("ALI")});
        // The position in the operator list is the stored number: 0 is IN, where both values must
        // hold, and 1 is ALI, where one is enough. IN is the Slovenian word for "and" here, not
        // the SQL operator, and reordering the items would change the meaning of saved searches.
        cg->addWidget(*fields[i], i + 1, 1);
        cg->addWidget(*from[i], i + 1, 2);
        cg->addWidget(*ops[i], i + 1, 3);
        cg->addWidget(*to[i], i + 1, 4);
    }
    auto* joins = new QHBoxLayout;
    // The first pair of conditions is joined on its own and the third is then joined to that
    // result, as the captions show with (P1-P2). Both groups store 0 for IN and 1 for ALI.
    operator_p1_p2 = radio_group(this, QStringLiteral("Operator Pogoj1-Pogoj2"),
                                 {QStringLiteral("P1  IN  P2"), QStringLiteral("P1  ALI  P2")}, joins);
    operator_p2_p3 = radio_group(this, QStringLiteral("Operator (Pogoj1-Pogoj2)-Pogoj3"),
                                 {QStringLiteral("(P1-P2)  IN  P3"), QStringLiteral("(P1-P2)  ALI  P3")}, joins);

    auto* sorting = new QGroupBox(QStringLiteral("Sortiranje"), this);
    auto* sg = new QGridLayout(sorting);
    QComboBox** sorts[3] = {&sort1, &sort2, &sort3};
    QComboBox** dirs[3] = {&sort_nacin1, &sort_nacin2, &sort_nacin3};
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        sg->addWidget(new QLabel(n + ".Polje", sorting), i, 0);
        *sorts[i] = new QComboBox(sorting);
        (*sorts[i])->setObjectName("sort" + n);
        sg->addWidget(*sorts[i], i, 1);
        sg->addWidget(new QLabel(QString::fromUtf8("Način sortiranja P") + n, sorting), i, 2);
        *dirs[i] = new QComboBox(sorting);
        (*dirs[i])->setObjectName("sort_nacin" + n);
        (*dirs[i])->addItems({QString::fromUtf8("Naraščajoče"), QString::fromUtf8("Padajoče")});
        // As with the operators, the list position is what gets saved: 0 ascending, 1 descending.
        sg->addWidget(*dirs[i], i, 3);
    }

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    auto* pl = new QHBoxLayout(panel);
    auto button = [panel, pl](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, panel);
        b->setObjectName(QLatin1String(name));
        // Without focus the buttons stay out of the tab order, and a click leaves the cursor in
        // the field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        pl->addWidget(b);
        return b;
    };
    sb_f1 = button("sb_f1", QStringLiteral("F1  Izbira iskanja"));
    sb_f2 = button("sb_f2", QStringLiteral("F2  Novo iskanje"));
    sb_f4 = button("sb_f4", QStringLiteral("F4  Shrani kot novo"));
    sb_f5 = button("sb_f5", QStringLiteral("F5  Potrdi in shrani"));
    sb_f7 = button("sb_f7", QString::fromUtf8("F7  Briši iskanje"));
    sb_f8 = button("sb_f8", QStringLiteral("F8  Shrani iskanje"));
    sb_f9 = button("sb_f9", QStringLiteral("F9  Potrdi iskanje"));
    sb_pomoc = button("sb_pomoc", QString::fromUtf8("Po&moč"));
    sb_pogoj = button("sb_pogoj", QStringLiteral("&Pogoj"));
    sb_esc = button("sb_esc", QStringLiteral("ESC  Izhod"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(conditions);
    layout->addLayout(joins);
    layout->addWidget(sorting);
    layout->addWidget(panel);
    layout->addWidget(pnlButtons);
    // The button panel of the base form is hidden because Panel1 holds this dialog's own buttons.
    pnlButtons->setVisible(false);

    connect(sb_f1, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f1Click);
    connect(sb_isci, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f1Click);
    connect(sb_f2, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f2Click);
    connect(sb_f4, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f4Click);
    connect(sb_f5, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f5Click);
    connect(sb_f7, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f7Click);
    connect(sb_f8, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f8Click);
    connect(sb_f9, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_f9Click);
    connect(sb_esc, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_escClick);
    connect(sb_pomoc, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_pomocClick);
    connect(sb_pogoj, &QPushButton::clicked, this, &Tvf_n_sifrant_iskanje::sb_pogojClick);
    const std::pair<int, QPushButton*> keys[] = {{vk::F1, sb_f1}, {vk::F2, sb_f2}, {vk::F4, sb_f4},
                                                 {vk::F5, sb_f5}, {vk::F7, sb_f7}, {vk::F8, sb_f8},
                                                 {vk::F9, sb_f9}, {vk::Escape, sb_esc}};
    // Each key works by clicking its button, so a button that FormShow disables also switches off
    // its key. The pointer is copied to target because a lambda cannot capture a structured
    // binding before C++20.
    for (const auto& [k, b] : keys) {
        QPushButton* target = b;
        vc_key->SetKeyEvent(k, [target](QObject*, quint16& key, Qt::KeyboardModifiers) {
            key = 0;
            if (target->isEnabled()) target->click();
        });
    }
    // Starts as cancelled, so closing the window from its title bar never counts as a confirmed
    // search.
    izhod = -1;
}

// Together with code_list this is the key under which searches are saved and found. It is empty
// when no table definitions are loaded.
QString Tvf_n_sifrant_iskanje::program() const {
    const TDatoteke* defs = table_definitions();
    return defs ? defs->ime_programa : QString();
}

// A registered code list goes by its registry name, another table by its name without the schema.
// Rows already saved carry this name, so a change in how it is formed would leave them unfound.
QString Tvf_n_sifrant_iskanje::code_list() const {
    if (abs_sifrant >= 0 && abs_sifrant < code_list_registry().count()) return code_list_registry().name(abs_sifrant);
    return strip_schema(ime_tabele);
}

QString Tvf_n_sifrant_iskanje::code_field() const {
    // The index is checked on both sides because abs_sifrant may be outside the registry; such a
    // table is assumed to have its code in SIFRA.
    if (abs_sifrant >= 0 && abs_sifrant < code_list_registry().count())
        return code_list_registry().descriptor(abs_sifrant).ime_sifra;
    return QStringLiteral("SIFRA");
}

// Fills the field lists once, on the first call. ime_tabele must be set by then, since later calls
// do nothing. Being called from loading, display and FormShow is harmless for that reason, whereas
// refilling would clear the selected fields.
void Tvf_n_sifrant_iskanje::fill_field_lists() {
    if (lists_filled_) return;
    lists_filled_ = true;
    types_.clear();
    fields_.clear();
    const trec_datoteka* def = find_table_definition(strip_schema(ime_tabele));
    if (def) {
        // The names and the type letters are kept in upper case, so field_type can look a field up
        // however it is written.
        for (const trec_polje& p : def->polje) {
            fields_ << p.ime.toUpper();
            types_[p.ime.toUpper()] = p.tip.toUpper();
        }
    } else if (is_sql_table_name(ime_tabele)) {
        // No definition: the table's own columns.
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        // FIRST 0 fetches no rows, only the column descriptions. The table name is joined to the
        // statement as text, hence the is_sql_table_name test before it. If the statement cannot
        // be opened, the lists hold just kNoField.
        o.select_only = true;
        o.connection_name = tabela_ime_baze(ime_tabele);
        if (odpri_q("select first 0 * from " + ime_tabele, q, o))
            for (const db::FieldDef& f : q->field_defs()) {
                fields_ << f.name.toUpper();
                types_[f.name.toUpper()] = type_of(f.type);
            }
    }
    // A name that is no plain identifier would not fit into the SQL condition, and a secret column
    // must not be searchable, as its content could be found out by trying values. Neither reaches
    // the lists.
    fields_.removeIf([](const QString& f) { return !is_sql_identifier(f) || is_secret_column(f); });
    QStringList sorted = fields_;
    sorted.sort();
    // kNoField has to stay the first item: select_item falls back to row 0, and
    // preveri_vnos_iskanja takes index 0 as no field chosen. The names are sorted in a copy, so
    // fields_ keeps the order of the table.
    for (QComboBox* box : {polje1, polje2, polje3, sort1, sort2, sort3}) {
        box->clear();
        box->addItem(kNoField);
        box->addItems(sorted);
    }
}

// A null type means that no field is chosen or that the field is unknown to the table.
QChar Tvf_n_sifrant_iskanje::field_type(const QString& field) const {
    if (field == kNoField) return QChar();
    return types_.value(field.toUpper(), QChar());
}

void Tvf_n_sifrant_iskanje::set_caption() {
    setWindowTitle("Napredno iskanje  (ID=" + QString::number(eni.auto_id) + ")");
}

// Replaces eni with an unsaved search and shows it. The name field of the code list is preset as
// the first condition and the first sort key, the other fields are kNoField. If the table has no
// such name field, the first list falls back to kNoField and the search cannot be confirmed until
// a field is picked.
void Tvf_n_sifrant_iskanje::nastavi_novo_iskanje() {
    eni = rec_sifrant_iskanje();
    eni.auto_id = -1;
    eni.naziv_iskanja = QStringLiteral("***novo iskanje***");
    eni.ime_programa = program();
    eni.ime_sifranta = code_list();
    const QString name = abs_sifrant >= 0 && abs_sifrant < code_list_registry().count()
                             ? code_list_registry().descriptor(abs_sifrant).ime_naziv
                             : QStringLiteral("NAZIV");
    eni.polje1 = eni.sort_polje1 = name;
    eni.polje2 = eni.polje3 = eni.sort_polje2 = eni.sort_polje3 = kNoField;
    prikazi_iskanje();
}

// Loads a search and shows it. When nothing is found, a request by number or key returns false and
// leaves eni as it was, while a request with neither starts a new search and succeeds.
bool Tvf_n_sifrant_iskanje::ok_beri_iskanje_tipka_id(QChar tipka, int id) {
    fill_field_lists();
    // Hot keys are saved in upper case, so the pressed key is raised too: 'l' finds the search
    // saved under 'L'. A null key stays null.
    std::optional<rec_sifrant_iskanje> found = read_saved_search(program(), code_list(), tipka.toUpper(), id);
    if (!found) {
        if (id >= 0 || !tipka.isNull()) return false;
        nastavi_novo_iskanje();
        return true;
    }
    eni = *found;
    prikazi_iskanje();
    return true;
}

// Copies eni to the widgets and overwrites whatever was typed there. Edits that matter have to be
// read or saved before this call.
void Tvf_n_sifrant_iskanje::prikazi_iskanje() {
    fill_field_lists();
    set_caption();
    naziv_iskanja->setText(eni.naziv_iskanja);
    hitra_tipka->setText(eni.hitra_tipka);
    select_item(polje1, eni.polje1);
    select_item(polje2, eni.polje2);
    select_item(polje3, eni.polje3);
    polje1_vr1->setText(eni.polje1_vr1);
    polje1_vr2->setText(eni.polje1_vr2);
    polje2_vr1->setText(eni.polje2_vr1);
    polje2_vr2->setText(eni.polje2_vr2);
    polje3_vr1->setText(eni.polje3_vr1);
    polje3_vr2->setText(eni.polje3_vr2);
    operator_p1->setCurrentIndex(std::clamp(eni.operator_p1, 0, 1));
    operator_p2->setCurrentIndex(std::clamp(eni.operator_p2, 0, 1));
    operator_p3->setCurrentIndex(std::clamp(eni.operator_p3, 0, 1));
    // The numbers come from the database, so they are limited to the two choices: 7 becomes 1 and
    // -1 becomes 0. Without this, button() would return null for an unknown id and the call on it
    // would crash.
    operator_p1_p2->button(std::clamp(eni.operator_p1_p2, 0, 1))->setChecked(true);
    operator_p2_p3->button(std::clamp(eni.operator_p2_p3, 0, 1))->setChecked(true);
    select_item(sort1, eni.sort_polje1);
    select_item(sort2, eni.sort_polje2);
    select_item(sort3, eni.sort_polje3);
    sort_nacin1->setCurrentIndex(std::clamp(eni.sort_nacin1, 0, 1));
    sort_nacin2->setCurrentIndex(std::clamp(eni.sort_nacin2, 0, 1));
    sort_nacin3->setCurrentIndex(std::clamp(eni.sort_nacin3, 0, 1));
    privzeto_iskanje->setChecked(eni.privzeto_iskanje);
}

// Copies the widgets into eni but leaves auto_id alone, so that saving still reaches the row that
// was loaded. It checks nothing; preveri_vnos_iskanja does that.
void Tvf_n_sifrant_iskanje::beri_iskanje_iz_forme() {
    set_caption();
    eni.naziv_iskanja = naziv_iskanja->text().trimmed();
    // Set only when empty, so a loaded search keeps the program and code list it was saved with.
    if (eni.ime_programa.isEmpty()) eni.ime_programa = program();
    if (eni.ime_sifranta.isEmpty()) eni.ime_sifranta = code_list();
    eni.polje1 = polje1->currentText();
    eni.polje2 = polje2->currentText();
    eni.polje3 = polje3->currentText();
    // The types are taken anew from the chosen fields, because the user may have changed a field
    // since the search was loaded, and sestavi_sql_iskanja checks the values by them.
    eni.tip_polje1 = field_type(eni.polje1);
    eni.tip_polje2 = field_type(eni.polje2);
    eni.tip_polje3 = field_type(eni.polje3);
    // Values are trimmed and raised to upper case, so "*ljubljan" is stored and searched as
    // "*LJUBLJAN".
    eni.polje1_vr1 = polje1_vr1->text().trimmed().toUpper();
    eni.polje1_vr2 = polje1_vr2->text().trimmed().toUpper();
    eni.polje2_vr1 = polje2_vr1->text().trimmed().toUpper();
    eni.polje2_vr2 = polje2_vr2->text().trimmed().toUpper();
    eni.polje3_vr1 = polje3_vr1->text().trimmed().toUpper();
    eni.polje3_vr2 = polje3_vr2->text().trimmed().toUpper();
    eni.operator_p1 = operator_p1->currentIndex();
    eni.operator_p2 = operator_p2->currentIndex();
    eni.operator_p3 = operator_p3->currentIndex();
    // checkedId is -1 when no button is checked; that is stored as 0, the first choice.
    eni.operator_p1_p2 = std::max(operator_p1_p2->checkedId(), 0);
    eni.operator_p2_p3 = std::max(operator_p2_p3->checkedId(), 0);
    eni.sort_polje1 = sort1->currentText();
    eni.sort_polje2 = sort2->currentText();
    eni.sort_polje3 = sort3->currentText();
    eni.sort_nacin1 = sort_nacin1->currentIndex();
    eni.sort_nacin2 = sort_nacin2->currentIndex();
    eni.sort_nacin3 = sort_nacin3->currentIndex();
    eni.privzeto_iskanje = privzeto_iskanje->isChecked();
    const QString key = hitra_tipka->text().trimmed();
    // Keeps the first character only. Longer input is refused when saving or confirming, but the
    // Pogoj button comes here without that check.
    eni.hitra_tipka = key.isEmpty() ? QString() : QString(key[0].toUpper());
    // Values without a field are dropped from eni, so they are neither checked nor saved; the text
    // in the edits stays visible. The first condition needs no such step, since a search without
    // its field is refused.
    if (eni.polje2 == kNoField) eni.polje2_vr1.clear(), eni.polje2_vr2.clear();
    if (eni.polje3 == kNoField) eni.polje3_vr1.clear(), eni.polje3_vr2.clear();
}

// Turns the 1-based numbers of a SearchValueError into the edit to focus: condition 2, value 1
// gives edits[1][0], which is polje2_vr1. Numbers out of range give polje1_vr1, so the result is
// never null.
QLineEdit* Tvf_n_sifrant_iskanje::value_edit(int condition, int value) const {
    QLineEdit* edits[3][2] = {{polje1_vr1, polje1_vr2}, {polje2_vr1, polje2_vr2}, {polje3_vr1, polje3_vr2}};
    if (condition < 1 || condition > 3 || value < 1 || value > 2) return polje1_vr1;
    return edits[condition - 1][value - 1];
}

// Checks the form, stops at the first problem and puts the focus on its widget. eni is the same
// after the call as before it, so a caller must still run beri_iskanje_iz_forme.
bool Tvf_n_sifrant_iskanje::preveri_vnos_iskanja(bool shranjujem) {
    if (naziv_iskanja->text().trimmed().isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi naziv iskanja!"), naziv_iskanja);
        return false;
    }
    if (polje1->currentIndex() <= 0) {
        show_error_and_focus(QStringLiteral("Vnesi prvi pogoj iskanja!"), polje1);
        return false;
    }
    // A search may be saved without a first value, as a pattern to fill in later, but it cannot be
    // run without one. That is the only difference shranjujem makes.
    if (!shranjujem && polje1_vr1->text().trimmed().isEmpty()) {
        show_error_and_focus(QStringLiteral("Za prvi pogoj vnesi vrednost iskanja!"), polje1_vr1);
        return false;
    }
    const QString key = hitra_tipka->text().trimmed();
    // One ASCII letter or digit is accepted, or nothing at all: "L" and "7" pass, "LL" is too
    // long, and "Č" fails because its code 268 is not below 128.
    if (key.size() > 1 || (key.size() == 1 && !(key[0].isLetterOrNumber() && key[0].unicode() < 128))) {
        show_error_and_focus(QStringLiteral("Hitra tipka je lahko samo ena črka ali številka (Ctrl + tipka)!"), hitra_tipka);
        return false;
    }
    // Every value must fit its field's type.
    const rec_sifrant_iskanje keep = eni;
    // Reading the form overwrites eni, so the values are moved to probe and the kept record is put
    // back at once. The SQL is built in probe only to learn whether each value fits; a refused
    // entry thus leaves the loaded search untouched.
    beri_iskanje_iz_forme();
    rec_sifrant_iskanje probe = eni;
    eni = keep;
    if (const std::optional<SearchValueError> e = sestavi_sql_iskanja(probe, false, code_field())) {
        // An error with condition 0 belongs to no value edit, so the focus goes to the first sort
        // field. The cast is needed because the two branches have different widget types.
        show_error_and_focus(e->message, e->condition > 0 ? static_cast<QWidget*>(value_edit(e->condition, e->value)) : sort1);
        return false;
    }
    return true;
}

void Tvf_n_sifrant_iskanje::FormShow() {
    Tvf_n_prazna::FormShow();
    fill_field_lists();
    prikazi_iskanje();
    // Without the table only the buttons that read, write or delete saved searches are switched
    // off; a new search can still be composed, viewed and run.
    if (!saved_searches_available()) {
        for (QPushButton* b : {sb_f1, sb_isci, sb_f4, sb_f5, sb_f7, sb_f8}) b->setEnabled(false);
        show_info(QStringLiteral("V bazi ni tabele NaprednoIskanje, zato iskanj ni mogoče shraniti ali izbrati.\r\n"
                                 "Iskanje lahko uporabite brez shranjevanja (F9)."));
    }
    // A new search first needs a name, while a saved one usually needs just another value.
    if (eni.auto_id < 0)
        naziv_iskanja->setFocus();
    else
        polje1_vr1->setFocus();
}

// The caller learns the outcome from izhod, not from the returned number.
int Tvf_n_sifrant_iskanje::ShowModal() { return exec(); }

// Writes eni as it stands, so the form must have been read before. With as_new the number is reset
// first, which makes write_saved_search add a row. The returned number is taken over in both
// cases, because a row that has disappeared is written again under a new one.
bool Tvf_n_sifrant_iskanje::save_current(bool as_new) {
    if (as_new) eni.auto_id = -1;
    const int id = write_saved_search(eni);
    if (id < 0) return false;
    eni.auto_id = id;
    set_caption();
    return true;
}

// Decides whether a confirmed search may close the window. Cancelling, with izhod below 1, passes
// straight through. For F5 izhod arrives as 2: the form is checked, the user asked, the search
// saved and its SQL built, and only then does izhod become 0. F9 arrives as 1 and skips the
// saving.
void Tvf_n_sifrant_iskanje::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    if (!CanClose || izhod < 1) return;
    const int command = izhod;
    // Reset before the first check, so each early return leaves the window open and unconfirmed.
    // Otherwise the old command would run again when the user later closes the window from the
    // title bar.
    izhod = -1;
    CanClose = false;
    if (!preveri_vnos_iskanja(false)) return;
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) return;
    beri_iskanje_iz_forme();
    // F5 on a search not saved yet keeps the number its new row got.
    if (command == 2 && !save_current(false)) return;
    // The earlier check built the SQL in a copy; this call builds it in eni, where the caller
    // reads sql_pogoj and sql_order after the dialog ends.
    if (sestavi_sql_iskanja(eni, false, code_field())) return;
    izhod = 0;
    CanClose = true;
}

void Tvf_n_sifrant_iskanje::sb_f9Click() {
    // 1 asks FormCloseQuery to run the search without saving it.
    izhod = 1;
    close();
}

void Tvf_n_sifrant_iskanje::sb_f5Click() {
    // 2 asks FormCloseQuery to save the search before running it.
    izhod = 2;
    close();
}

void Tvf_n_sifrant_iskanje::sb_escClick() {
    // Below 1 FormCloseQuery neither checks nor asks, so Escape also leaves a half-filled form.
    izhod = -1;
    close();
}

// The entries on screen are replaced without a question and nothing is written; the new search
// gets a row only when it is saved.
void Tvf_n_sifrant_iskanje::sb_f2Click() { nastavi_novo_iskanje(); }

// Adds a row even when the shown search already has one, which stays as it was. From then on the
// dialog works on the new row, so a following F8 updates that one.
void Tvf_n_sifrant_iskanje::sb_f4Click() {
    if (!preveri_vnos_iskanja(true)) return;
    beri_iskanje_iz_forme();
    if (!save_current(true)) return;
    show_info("Iskanje " + eni.naziv_iskanja + QString::fromUtf8(" je shranjeno pod številko ID=") +
              QString::number(eni.auto_id) + ".");
}

void Tvf_n_sifrant_iskanje::sb_f8Click() {
    // A search without a number has no row to update, so it takes the path of F4, whose message
    // also tells the number it received.
    if (eni.auto_id < 0) {
        sb_f4Click();
        return;
    }
    if (!preveri_vnos_iskanja(true)) return;
    beri_iskanje_iz_forme();
    if (!save_current(false)) return;
    show_info("Iskanje " + eni.naziv_iskanja + " (ID=" + QString::number(eni.auto_id) + ") je shranjeno.");
}

void Tvf_n_sifrant_iskanje::sb_f7Click() {
    if (eni.auto_id < 0) {
        show_error(QString::fromUtf8("Novo napredno iskanje še ni shranjeno..."));
        return;
    }
    // The text is put together before auto_id is reset, so the closing message still names the
    // deleted number. The name is the one in eni, not one typed since the form was last read.
    const QString what = eni.naziv_iskanja + " (ID=" + QString::number(eni.auto_id) + ")";
    if (!ask_confirmation(QString::fromUtf8("Ali zares pobrišem iskanje ") + what + " ?")) return;
    if (!delete_saved_search(eni.auto_id)) return;
    show_info("Iskanje " + what + " je pobrisano.");
    // The row is gone but the form keeps its entries. With the number back at -1, F8 would save
    // them as a new search and a second F7 is refused.
    eni.auto_id = -1;
    set_caption();
}

void Tvf_n_sifrant_iskanje::sb_f1Click() {
    if (!saved_searches_available()) return;
    PickFromQueryOptions o;
    o.NewCaption = QStringLiteral("Izbira naprednega iskanja");
    // Offers only the searches of this program and code list, the same pair that read_saved_search
    // gets. Both names are joined to the statement as text and therefore go through sql_quote.
    o.SqlStr = "select AUTO_ID, NAZIV_ISKANJA, HITRA_TIPKA,  POLJE1, POLJE1_VR1, OPERATOR_P1, POLJE1_VR2, POLJE2, "
               "POLJE2_VR1, OPERATOR_P2, POLJE2_VR2, POLJE3, POLJE3_VR1, OPERATOR_P3, POLJE3_VR2, OPERATOR_P1_P2, "
               "OPERATOR_P2_P3, SORT_POLJE1, SORT_POLJE2, SORT_POLJE3, SORT_NACIN1, SORT_NACIN2, SORT_NACIN3, "
               "PRIVZETO_ISKANJE from NaprednoIskanje where ime_programa=" +
               sql_quote(program()) + " and ime_sifranta=" + sql_quote(code_list()) + " order by auto_id";
    o.ime_v1 = QStringLiteral("AUTO_ID");
    // One title for each selected column, 24 in the same order; a column added to the select needs
    // its title at the same place.
    o.nazivi_stolpcev = {"ID",     "NAZIV ISKANJA", "TIPKA",    "POLJE1",   "P1-VR1",   "OP-P1",
                         "P1-VR2", "POLJE2",        "P2-VR1",   "OP-P2",    "P2-VR2",   "POLJE3",
                         "P3-VR1", "OP-P3",         "P3-VR2",   "OP.P1-P2", "OP.P2-P3", "SORT1",
                         "SORT2",  "SORT3",         QString::fromUtf8("NAČIN1"), QString::fromUtf8("NAČIN2"),
                         QString::fromUtf8("NAČIN3"), "PRIVZETO"};
    o.obvestilo_ni_zapisov = true;
    // id goes in as the current number and afterwards holds the picked one. The second result is
    // not needed, since only ime_v1 is set.
    int id = eni.auto_id, unused = 0;
    const ChooseRowResult r = pick_from_query_int(o, id, unused);
    if (!r.error.isEmpty()) show_error(r.error);
    // A choice the user abandoned ends here without a message and keeps the current search; an
    // error has already been shown above.
    if (!r) return;
    // The picked search is read again in full by its number, and the null key plays no part. If
    // its row has disappeared meanwhile, the form stays as it is.
    ok_beri_iskanje_tipka_id(QChar(), id);
}

// Shows the condition and order in words without running or saving anything. A missing name or
// first value is not reported here, because the form is read without preveri_vnos_iskanja.
void Tvf_n_sifrant_iskanje::sb_pogojClick() {
    beri_iskanje_iz_forme();
    // The worded form goes into a copy, because eni.sql_pogoj and eni.sql_order must only hold
    // text that the database can run.
    rec_sifrant_iskanje shown = eni;
    if (const std::optional<SearchValueError> e = sestavi_sql_iskanja(shown, true, code_field())) {
        show_error_and_focus(e->message, e->condition > 0 ? static_cast<QWidget*>(value_edit(e->condition, e->value)) : sort1);
        return;
    }
    Tvf_help w(this);
    w.dodaj_vrstice({QStringLiteral("PRIKAZ POGOJA NASTAVLJENEGA NAPREDNEGA ISKANJA"), QString(),
                     QString::fromUtf8("Pri trenutni nastavitvi pogoja bom iskal zapise po sledečem kriteriju:"),
                     QString(), shown.sql_pogoj, QString(),
                     QStringLiteral("in najdene zapise bom razvrstil po naslednjem vrstnem redu:"), QString(),
                     shown.sql_order});
    w.ShowModal();
}

// The text shown by the Pomoč button, one entry per paragraph, with empty entries as blank lines.
// It tells users how the asterisk, dates and decimal commas are read, so a change to the rules in
// sestavi_sql_iskanja or to a function key has to be repeated here.
QStringList Tvf_n_sifrant_iskanje::help_lines() {
    return {
        QStringLiteral("NAPREDNO ISKANJE - POMOČ"),
        QStringLiteral(""),
        QStringLiteral("NASTAVITEV POGOJEV NAPREDNEGA ISKANJA"),
        QStringLiteral(""),
        QStringLiteral("Pri vnosu pogoja nastavimo polje, vrednosti in operator. Pri vnosu pogoja od .. do vrednosti vnesemo eno ali obe vrednosti pri čemer lahko za celoštevilska in alfanumerična polja uporabimo znak zvezdica (*). Če je zvezdica na začetku vrednosti pogoja potem bo program iskal zapise, kateri v nastavljenem polju vsebujejo vnešeno vrednost, če pa je zvezdica v sredi ali na koncu pogoja bo program iskal zapise, katerih vsebina polja se začnejo z vnešeno vrednostjo. Pri vnosu vrednosti za datumska polja datum vnašajte v obliki DD.MM.LLLL, pri zneskovnih poljih in decimalnih številih pa uporabljajte decimalno vejico, dovoljene pa so tudi pike med skupinmi (npr 1234,30 ali 2.512.123,50)."),
        QStringLiteral(""),
        QStringLiteral("Lahko vpišemo samo prvo vrednost ali obe. V preimeru obeh vrednosti bodo prikazani zapisi presek (operator IN) ali unija (operator ALI) obeh podmnožic zapisov kateri ustrezajo pogoju po vrednosti-1 in vrednosti-2."),
        QStringLiteral(""),
        QStringLiteral("Možnost imamo nastaviti tri različne pogoje za tri različna ali ista polja. Če nastavimo več kot en pogoj, moramo nastaviti še operator med pogojem P1-P2 in v primeru tretjega pogoja še operator med pogojema P1-P2 in P3."),
        QStringLiteral(""),
        QStringLiteral("Na koncu nastavimo še kako naj bodo najdeni zapisi sortirani in način sortiranja."),
        QStringLiteral(""),
        QStringLiteral("Ko smo že oblikovali pogoj, lahko na gumbu Pogoj (ali tipka Alt-P) preverimo, če smo pravilno oblikovali polja in bo program res iskal tako kot smo od njega želeli."),
        QStringLiteral(""),
        QStringLiteral("POSEBNE TIPKE PRI NAPREDNEM ISKANJU"),
        QStringLiteral(""),
        QStringLiteral("-F1 Izbira iskanja: Na ta ukaz program prikaže vse trenutno vnesene veljavne bližnjice v šifrantu. Te bližnjice predhodno nastavite sami."),
        QStringLiteral("-F2 Novo iskanje: Ta ukaz vam omogoča nov vnos želenega iskanja. Če ste prehodno imeli kaj vneseno v polja od do vrednosti, pobriše, pogoje in njih prehodno nastavljena polja ohrani. Torej vi vpišete samo nove vrednosti od do in po potrebi nastavite operatorje, pogoje, in sortiranje po želenih stolpcih."),
        QStringLiteral("-F4 Shrani kot novo: Na zaslon prikličite že neko predhodno nastavljeno napredno iskanje, katero najbolje ustreza novemu iskalnemu nizu podatkov. To potem popravite na mestih, koder ne ustreza. Pod polje novo iskanje pa vpišite tudi novo ime, pod katerim boste naslednjič našli iskalni niz. Za shranitev pod novim imenom pritisnite F4."),
        QStringLiteral("-F5 Potrdi in shrani: Ta ukaz vam shrani nastavljeni niz podatkov iskanja in hkrati prikaže podatke v šifrantu."),
        QStringLiteral("-F7 Briši iskanje: Ta ukaz vam zbriše trenutno aktivni naziv iskanja iz šifranta z vsemi pripadajočimi pogoji iskanja. Torej pazljivo!"),
        QStringLiteral("-F8 Shrani iskanje: Ta ukaz vam shrani trenutne nastavitve s pripadajočim nazivom iskanja. Ima zgolj funkcijo shranitve želenih nastavitev."),
        QStringLiteral("-F9 Potrdi iskanje: Ta ukaz vam poišče podatke po nastavitvah katere so trenutno aktivne v oknu napredno iskanje."),
        QStringLiteral("-ESC Izhod: Ta ukaz zapre okno napredno iskanje, brez rezultata."),
        QStringLiteral("-Pomoč: Na tem gumbu lahko preberete navodila splošne uporabe naprednega iskalnika v MERKO programih."),
        QStringLiteral("-Pogoj: Na tem gumbu je zapisan postopek z iskalnim nizom podatkov, operatorjem, in sortiranjem. Zapis postopka iskanja služi zgolj kot vaša kontrola, preden pritisnete F5 ali F9 za iskanje."),
        QStringLiteral(""),
        QStringLiteral("PRIMER NASTAVITVE NAPREDNEGA ISKANJA"),
        QStringLiteral(""),
        QStringLiteral("V šifrantu partnerjev želite poiskati vse tiste kateri imajo v nazivu niz \"d.o.o.\" ali \"s.p.\", in vse iz Ljubljane in imajo rok plačila od 15 do 30 dni. Najprej pa bi radi videli tiste z daljšim rokom plačila, sortirani pa naj bi bili po nazivu."),
        QStringLiteral("Ker program ne zna ubogati zgoraj napisanega stavka naredimo sledeče:"),
        QStringLiteral("-v naprednem iskalniku pritisnite ukaz F2,"),
        QStringLiteral("-pod naziv iskanja vpišite poljubno ime pod katerim boste naslednjič iskali"),
        QStringLiteral("-pod hitro tipko vpišete L za katerega boste naslednjič pritisnili ukaz CTRL + L"),
        QStringLiteral("-privzeto iskanje uporabite samo ob pogosti uporabi tega ukaza"),
        QStringLiteral("-Pogoj1 poiščite NAZIV, Od vr.(Vr.1) vnesete *D.O.O., Operator naj bo ALI, Do vr.(Vr.2) vnesete *S.P."),
        QStringLiteral("-Pogoj2 poiščite POSTA, Od vr.(Vr.1) *ljubljan"),
        QStringLiteral("-Pogoj3 poiščite ROK_PLACILA, Od vr.(Vr.1) 15, Operator IN, Do vr.(Vr.2) 30"),
        QStringLiteral(""),
        QStringLiteral("Sortiranje vam potem ugodi še zadnjemu pogoju iskanja na sledeč način:"),
        QStringLiteral("-Polje-1 poiščite ROK_PLACILA, način sortiranja P1 izberite Padajoče"),
        QStringLiteral("-Polje-2 poiščite NAZIV, način sortiranja P2 izberite Naraščajoče"),
        QStringLiteral(""),
        QStringLiteral("Nato lahko shranite z F5, F4 ali F8 (za te ukaze berite navodila spodaj) in za iskanje F9. Če kljub vsemu niste prepričani pritisnite ALT + P kjer predhodno še enkrat preverite pravilnost svojih nastavitev iskanja."),
        QStringLiteral(""),
        QStringLiteral("Kratko opozorilo, za iskanja polja NAZIV, POSTA in ROK_PLACILA si predhodno poglejte v samem šifrantu (legenda zgoraj), tam so tudi zapisane vrednosti. Tako si boste lažje našli polja in njihove vsebine po katerih boste kasneje iskali z F4 Naprednim iskalnikom.")
    };
}

void Tvf_n_sifrant_iskanje::sb_pomocClick() {
    Tvf_help w(this);
    w.dodaj_vrstice(help_lines());
    // The help window lives on the stack, so it has to be modal: the call returns only after it is
    // closed, before w is destroyed.
    w.ShowModal();
}

}  // namespace zeter
