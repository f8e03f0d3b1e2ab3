/*
 * Edits one colouring rule inside the query of the list form, which it uses but does not own.
 * FormShow fills the choices from the fields of the coloured grid's dataset and puts the query
 * into append or edit; the user then works on the widgets alone. Both buttons and both keys end in
 * close(), and preverjam_ tells FormCloseQuery whether to save or cancel. Saving copies the
 * widgets into the record, checks them, asks for confirmation and posts. Until the post succeeds
 * CanClose stays false, so a failed check leaves the form open and the record in editing.
 */
#include "grids/rules/form_barvanje_gridov_vnos.h"

#include "core/db/query.h"
#include "core/lookups/record_copy.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/keys/vc_key.h"
#include "grids/layout/grid_store.h"
#include "grids/rules/colour_rules.h"
#include "grids/rules/form_barvanje_gridov.h"
#include "grids/rules/formula_eval.h"
#include "grids/rules/rule_painter.h"
#include "paramdialog/ekran/form_ekran.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter::grids {

namespace {

// Entry k belongs to formula[k] and is both the memo's object name and the record field it is read
// from and written to.
const char* kNames[4] = {"FORMULA_1", "FORMULA_2", "FORMULA_3", "FORMULA_4"};

// An editable list also takes typed text, which POLJE_2 and POLJE_4 need because they may hold a
// plain value instead of a field.
QComboBox* list(QWidget* parent, const char* name, bool editable) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setEditable(editable);
    c->setMinimumWidth(160);
    return c;
}

// Shows a stored text even when the list does not offer it. A known text is selected and an
// editable box takes it as typed. A fixed list gets it appended: a rule on a field CENA that the
// dataset no longer has still shows CENA, and saving keeps it. An empty text with no matching item
// clears the selection.
void set_combo_text(QComboBox* c, const QString& text) {
    const int i = c->findText(text);
    if (i >= 0)
        c->setCurrentIndex(i);
    else if (c->isEditable())
        c->setEditText(text);
    else if (!text.isEmpty()) {
        c->addItem(text);
        c->setCurrentIndex(c->count() - 1);
    } else {
        c->setCurrentIndex(-1);
    }
}

QString operand_hint() {
    return QStringList{
        QStringLiteral("Tukaj lahko izberemo polje, iz katerega vzamem podatek za primerjanje s podatkom iz izbranega polja na levi"),
        QStringLiteral("ali pa vnesemo kar podatek, s katerim želimo primerjati podatkek iz izbranega polja na levi. "),
        QStringLiteral("V tem polju lahko pri primerjanju datumov uporabimo konstanto za današnji datum "),
        QStringLiteral("primer vnosa #DANASNJI_DATUM#  ali  #DANASNJI_DATUM+5#  kar pomeni danasnji datum + 5 dni "),
        QStringLiteral(" oz. #DANASNJI_DATUM-30  kar pomeni današnji datum -  30 dni "),
        QStringLiteral("V primeru, da je prvi podatek številski, lahko vnesemo konstanto #FORMULA#, "),
        QStringLiteral("kar pomeni, se podatek za primerjanje izračuna po formuli, ki je vnešena v spodnje večje polje. "),
        QStringLiteral("Navodila za sestavo formule so na drugem zavihku maske ")}
        .join(QStringLiteral("\r\n"));
}

}  // namespace

// The list is built on the first call and kept, so the returned reference stays valid.
const QStringList& colour_rule_guide_lines() {
    static const QStringList lines{
        QStringLiteral("Navodilo za vnos formule "),
        QString(),
        QStringLiteral("Formulo uporabimo če želimo npr. da se v šifrantu artiklov določeno polje obarva v primeru, "),
        QStringLiteral("da je prodajna cena manjša kot nabavna_cena povečana za 30 %."),
        QStringLiteral("Na levi strani v polju izberemo polje PRODAJNA_CENA, operator izberemo  <"),
        QStringLiteral("na desni pa vnesemo posebnost #FORMULA# "),
        QStringLiteral("Potem pa v spodnje večje polje vnesemo formulo po sistemu"),
        QStringLiteral("@NABAVNA_CENA@ * 1,3 "),
        QStringLiteral("Katera polja so na voljo za uporabo med znaki @ vidimo iz zgornjega spustnega seznama."),
        QStringLiteral("Uporabimo lahko številčna polja in  datumska polja, "),
        QStringLiteral("polj v katerih je tekst pa program ne bo  upošteval."),
        QStringLiteral("Vnešene formule dobro preverite, kajti če pride do napake pri izračunu, bo rezultat formule 0."),
        QString(),
        QStringLiteral("Na desni klik na polje za vnos formule je pomoč za vnos polja."),
        QStringLiteral("Postavimo se na mesto kjer želimo da se doda polje med dvema znakoma @,"),
        QStringLiteral("izvedemo desni klik, izberemo polje ter potrdimo z f9")};
    return lines;
}

// The parent is both the Qt owner and the source of the query, the dataset, the grid names and the
// owner names. The constructor builds widgets only; the field choices and the record's values
// follow in FormShow.
Tform_barvanje_gridov_vnos::Tform_barvanje_gridov_vnos(Tform_barvanje_gridov* parent, bool nov)
    : Tvf_prazna(parent), parent_forma(parent), nov_vnos(nov) {
    setObjectName(QStringLiteral("form_barvanje_gridov_vnos"));
    setWindowTitle(QStringLiteral("Vnos nastavitve barvanja podatkov"));
    auto* layout = new QVBoxLayout(this);
    pages = new QTabWidget(this);
    layout->addWidget(pages, 1);

    auto* basic = new QWidget(pages);
    basic->setObjectName(QStringLiteral("osnovni"));
    auto* form = new QFormLayout(basic);
    sifra = new QLineEdit(basic);
    sifra->setObjectName(QStringLiteral("SIFRA"));
    // The code cannot be typed: FormCloseQuery assigns it while a new rule is being saved.
    sifra->setEnabled(false);
    sifra->setMaximumWidth(80);
    naziv = new QLineEdit(basic);
    naziv->setObjectName(QStringLiteral("NAZIV"));
    naziv->setMaxLength(100);
    form->addRow(QStringLiteral("Šifra "), sifra);
    form->addRow(QStringLiteral("Naziv oz. opis "), naziv);
    polje_pobarvaj = list(basic, "POLJE_POBARVAJ", false);
    form->addRow(QStringLiteral("Polje, ki ga obarvam"), polje_pobarvaj);

    polje_1 = list(basic, "POLJE_1", false);
    polje_1->setToolTip(QStringLiteral("Tukaj lahko izberemo polje iz katerega primerjam podatek"));
    operator_1 = list(basic, "OPERATOR_1", false);
    operator_1->setToolTip(QStringLiteral("Izberi logični operatorj"));
    polje_2 = list(basic, "POLJE_2", true);
    operator_2 = list(basic, "OPERATOR_2", false);
    polje_3 = list(basic, "POLJE_3", false);
    operator_3 = list(basic, "OPERATOR_3", false);
    polje_4 = list(basic, "POLJE_4", true);
    for (QComboBox* c : {polje_2, polje_4})
        c->setToolTip(operand_hint());
    // OPERATOR_1 gets the operators alone, as the first condition is required. The lists for
    // OPERATOR_2 and OPERATOR_3 begin with an empty item, so that the second condition can be left
    // out or removed again.
    operator_1->addItems(colour_rule_operators());
    operator_2->addItems({QString(), QStringLiteral("AND"), QStringLiteral("OR")});
    operator_3->addItem(QString());
    operator_3->addItems(colour_rule_operators());
    auto row = [&](QComboBox* a, QComboBox* b, QComboBox* c) {
        auto* h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(b);
        h->addWidget(c);
        return h;
    };
    form->addRow(QStringLiteral("Pogoj"), row(polje_1, operator_1, polje_2));
    form->addRow(QString(), operator_2);
    form->addRow(QStringLiteral("Drugi pogoj"), row(polje_3, operator_3, polje_4));
    auto* formulas = new QGridLayout;
    for (int k = 0; k < 4; ++k) {
        auto* memo = new QPlainTextEdit(basic);
        memo->setObjectName(QString::fromLatin1(kNames[k]));
        memo->setToolTip(QStringLiteral("V to polje vnesemo formulo za izračun po navodilih iz drugega zavihka"));
        memo->setMaximumHeight(60);
        memo->setContextMenuPolicy(Qt::CustomContextMenu);
        // The memo is captured by value, so the menu inserts the field into the very memo that was
        // clicked.
        connect(memo, &QWidget::customContextMenuRequested, this, [this, memo](const QPoint& at) {
            QMenu menu(this);
            menu.addAction(QStringLiteral("Dodaj polje"), this, [this, memo] { pomoc_izbira_polja(memo); });
            menu.exec(memo->mapToGlobal(at));
        });
        formula[static_cast<std::size_t>(k)] = memo;
        // Lays the four memos out two by two: k = 2 gives row 1, column 0.
        formulas->addWidget(memo, k / 2, k % 2);
    }
    form->addRow(QStringLiteral("Formule"), formulas);

    auto* colours = new QHBoxLayout;
    barva_podlage = new QPushButton(QStringLiteral("Spremeni barvo podlage"), basic);
    barva_podlage->setObjectName(QStringLiteral("barva_podlage"));
    barva_podlage->setToolTip(QStringLiteral("Klik na gumb je spreminjanje barve podlage"));
    barva_teksta = new QPushButton(QStringLiteral("Spremeni barvo teksta"), basic);
    barva_teksta->setObjectName(QStringLiteral("barva_teksta"));
    barva_teksta->setToolTip(QStringLiteral("Klik na gumb je spreminjanje barve teksta"));
    // In a dialog push buttons are auto-default, and Enter in a line edit would press one of them;
    // this switches that off.
    for (QPushButton* b : {barva_podlage, barva_teksta})
        b->setAutoDefault(false);
    connect(barva_podlage, &QPushButton::clicked, this, &Tform_barvanje_gridov_vnos::barva_podlageClick);
    connect(barva_teksta, &QPushButton::clicked, this, &Tform_barvanje_gridov_vnos::barva_tekstaClick);
    vzorec = new QLabel(QStringLiteral("Takole bo izgledalo"), basic);
    vzorec->setObjectName(QStringLiteral("vzorec"));
    // Without this the label would not paint its background, and the Window colour set in
    // nastavi_barve_gumbov would not show.
    vzorec->setAutoFillBackground(true);
    vzorec->setMinimumWidth(160);
    colours->addWidget(barva_podlage);
    colours->addWidget(barva_teksta);
    colours->addWidget(vzorec);
    form->addRow(QStringLiteral("Če bo pogoj izpolnjen bom pobarval"), colours);

    auto* owners = new QGroupBox(QStringLiteral("Nastavitev se upošteva "), basic);
    owners->setObjectName(QStringLiteral("lastnik"));
    auto* owners_layout = new QVBoxLayout(owners);
    // The buttons share one parent, so Qt lets just one of them be checked. Their order is fixed:
    // 0 everybody, 1 this workstation, 2 this user. The texts come in FormShow, which knows the
    // station and the user.
    for (int i = 0; i < 3; ++i) {
        lastnik[static_cast<std::size_t>(i)] = new QRadioButton(owners);
        owners_layout->addWidget(lastnik[static_cast<std::size_t>(i)]);
    }
    form->addRow(owners);
    pages->addTab(basic, QStringLiteral("Osnovni podatki"));

    auto* guide = new QLabel(colour_rule_guide_lines().join(u'\n'), pages);
    guide->setObjectName(QStringLiteral("navodila"));
    guide->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    pages->addTab(guide, QStringLiteral("Navodila"));

    auto* buttons = new QHBoxLayout;
    auto* potrdi = new QPushButton(QStringLiteral("F9  potrdi"), this);
    potrdi->setObjectName(QStringLiteral("potrdi"));
    auto* prekini = new QPushButton(QStringLiteral("ESC  prekini"), this);
    prekini->setObjectName(QStringLiteral("prekini"));
    for (QPushButton* b : {potrdi, prekini}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(potrdi, &QPushButton::clicked, this, &Tform_barvanje_gridov_vnos::potrdiClick);
    connect(prekini, &QPushButton::clicked, this, &Tform_barvanje_gridov_vnos::prekiniClick);
    layout->addLayout(buttons);
    vc_key->bind(vk::F9, this, &Tform_barvanje_gridov_vnos::key);
    vc_key->bind(vk::Escape, this, &Tform_barvanje_gridov_vnos::key);
    resize(820, 640);
}

Tform_barvanje_gridov_vnos::~Tform_barvanje_gridov_vnos() = default;

// The key is copied before it is set to 0, which marks it as used; the choice below has to work
// from the copy.
void Tform_barvanje_gridov_vnos::key(QObject*, quint16& k, Qt::KeyboardModifiers) {
    const int pressed = k;
    k = 0;
    if (pressed == vk::F9)
        potrdiClick();
    else if (pressed == vk::Escape)
        prekiniClick();
}

// Names are trimmed and cut to 50 characters, then sorted, so an index into this list is not a
// field index of the dataset. Without a dataset the list is empty.
QStringList Tform_barvanje_gridov_vnos::field_names() const {
    QStringList names;
    if (parent_forma && parent_forma->data_set)
        for (const db::FieldDef& f : parent_forma->data_set->field_defs())
            names << f.name.trimmed().left(50);
    names.sort();
    return names;
}

// Clears and refills the boxes, so it must run before the record's values are set. The formula
// marker is offered for the four operands but not for the field to be painted, and POLJE_1 has no
// empty item because it is required.
void Tform_barvanje_gridov_vnos::preberi_polja() {
    const QStringList names = field_names();
    polje_pobarvaj->clear();
    polje_pobarvaj->addItem(QString());
    polje_pobarvaj->addItems(names);
    polje_1->clear();
    polje_1->addItem(kFormulaMarker);
    polje_1->addItems(names);
    for (QComboBox* c : {polje_2, polje_3, polje_4}) {
        c->clear();
        c->addItem(QString());
        c->addItem(kFormulaMarker);
        c->addItems(names);
    }
}

// Repaints the sample from the two colour integers, which are held in the form in which the record
// stores them. It has to be called after each change to either of them.
void Tform_barvanje_gridov_vnos::nastavi_barve_gumbov() {
    QPalette p = vzorec->palette();
    p.setColor(QPalette::Window, colour_from_bgr(background_colour));
    p.setColor(QPalette::WindowText, colour_from_bgr(text_colour));
    vzorec->setPalette(p);
}

void Tform_barvanje_gridov_vnos::FormShow() {
    Tvf_prazna::FormShow();
    // The filling happens once. Showing the form a second time would start another append or edit
    // and overwrite what the user had entered.
    if (shown_)
        return;
    shown_ = true;
    pages->setCurrentIndex(0);
    naziv->setFocus();
    preberi_polja();
    const QString station = parent_forma ? parent_forma->ime_postaje : QString();
    const QString user = parent_forma ? parent_forma->ime_uporabnika : QString();
    lastnik[0]->setText(QStringLiteral("Za vse računalnike"));
    lastnik[1]->setText(QStringLiteral("Za moj računalnik (") + station.left(20) + u')');
    lastnik[2]->setText(QStringLiteral("Za trenutnega uporabnika  (") + QString::number(current_company().user_id) +
                        u' ' + user.left(20) + u')');
    db::Query* d = parent_forma ? parent_forma->fdat() : nullptr;
    if (!d)
        return;
    if (nov_vnos) {
        d->append();
        // The appended row is cleared first, so a new rule starts without values left over from
        // another record.
        clear_record_fields(*d);
        // A new rule starts with the form's ordinary text and base colours, so the sample looks
        // like an unpainted cell.
        text_colour = bgr_from_colour(palette().color(QPalette::WindowText));
        background_colour = bgr_from_colour(palette().color(QPalette::Base));
        lastnik[0]->setChecked(true);
        // Filling an empty combo box selects its first item. Operator and first field are
        // therefore reset here, so that the user must choose them and the checks on saving can
        // notice when they are missing.
        operator_1->setCurrentIndex(-1);
        set_combo_text(polje_1, QString());
        set_combo_text(polje_pobarvaj, QString());
    } else {
        d->edit();
        // Values are trimmed because set_combo_text looks for an exact match, which trailing
        // blanks would defeat. The formulas below are read without trimming.
        auto text = [d](const char* name) { return d->field(QString::fromLatin1(name)).as_string().trimmed(); };
        sifra->setText(text("SIFRA"));
        naziv->setText(text("NAZIV"));
        set_combo_text(polje_pobarvaj, text("POLJE_POBARVAJ"));
        set_combo_text(polje_1, text("POLJE_1"));
        set_combo_text(operator_1, text("OPERATOR_1"));
        set_combo_text(polje_2, text("POLJE_2"));
        set_combo_text(operator_2, text("OPERATOR_2"));
        set_combo_text(polje_3, text("POLJE_3"));
        set_combo_text(operator_3, text("OPERATOR_3"));
        set_combo_text(polje_4, text("POLJE_4"));
        for (int k = 0; k < 4; ++k)
            formula[static_cast<std::size_t>(k)]->setPlainText(d->field(QString::fromLatin1(kNames[k])).as_string());
        text_colour = static_cast<int>(d->field(QStringLiteral("BARVA_TEKSTA")).as_integer());
        background_colour = static_cast<int>(d->field(QStringLiteral("BARVA_PODLAGE")).as_integer());
        // The station is tested before the user: with LASTNIK_POSTAJA filled button 1 is checked
        // whatever the user field holds, with only LASTNIK_UPORABNIK filled button 2, and with
        // both empty button 0.
        const bool by_station = !text("LASTNIK_POSTAJA").isEmpty();
        const bool by_user = !text("LASTNIK_UPORABNIK").isEmpty();
        lastnik[by_station ? 1 : by_user ? 2 : 0]->setChecked(true);
    }
    nastavi_barve_gumbov();
}

void Tform_barvanje_gridov_vnos::barva_podlageClick() {
    // A cancelled colour dialog returns an invalid colour, and the old one is then kept.
    const QColor c = QColorDialog::getColor(colour_from_bgr(background_colour), this);
    if (!c.isValid())
        return;
    background_colour = bgr_from_colour(c);
    nastavi_barve_gumbov();
}

void Tform_barvanje_gridov_vnos::barva_tekstaClick() {
    const QColor c = QColorDialog::getColor(colour_from_bgr(text_colour), this);
    if (!c.isValid())
        return;
    text_colour = bgr_from_colour(c);
    nastavi_barve_gumbov();
}

// Inserts the chosen field at the memo's cursor between two @ signs, so NABAVNA_CENA becomes
// @NABAVNA_CENA@. Selected text is replaced by it.
void Tform_barvanje_gridov_vnos::pomoc_izbira_polja(QPlainTextEdit* memo) {
    if (!memo)
        return;
    const QStringList names = field_names();
    // Starts at -1 so that confirming without a choice is told apart from choosing the first
    // field; the range check below then leaves the memo unchanged.
    int chosen = -1;
    paramdialog::TForm_ekran dialog(this, QStringLiteral("Dodajanje polja v formulo"));
    dialog.add_combobox(QStringLiteral("Polja za dodajanja "), names, chosen, -1, false, false, true, {}, true);
    dialog.dodaj_text(QString());
    if (dialog.ShowModal() == paramdialog::kPrekini || chosen < 0 || chosen >= names.size())
        return;
    memo->textCursor().insertText(u'@' + names[chosen] + u'@');
}

// Saves nothing itself: it sets the flag and closes, and FormCloseQuery does the work. The focus
// moves to the form first, so the widget being edited loses it before its value is read.
void Tform_barvanje_gridov_vnos::potrdiClick() {
    setFocus();
    preverjam_ = true;
    close();
}

// Uses the same close() path with the flag down, so that FormCloseQuery takes back the append or
// edit.
void Tform_barvanje_gridov_vnos::prekiniClick() {
    preverjam_ = false;
    close();
}

// Copies the widgets into the record without posting it. The caller must have checked that
// parent_forma and its query exist, as neither is tested here.
void Tform_barvanje_gridov_vnos::write_record() {
    db::Query* d = parent_forma->fdat();
    auto set = [d](const char* name, const QVariant& v) { d->set_value(QString::fromLatin1(name), v); };
    set("NAZIV", naziv->text());
    set("POLJE_POBARVAJ", polje_pobarvaj->currentText());
    set("POLJE_1", polje_1->currentText());
    set("OPERATOR_1", operator_1->currentText());
    set("POLJE_2", polje_2->currentText());
    set("OPERATOR_2", operator_2->currentText());
    set("POLJE_3", polje_3->currentText());
    set("OPERATOR_3", operator_3->currentText());
    set("POLJE_4", polje_4->currentText());
    for (int k = 0; k < 4; ++k)
        set(kNames[k], formula[static_cast<std::size_t>(k)]->toPlainText());
    set("BARVA_TEKSTA", text_colour);
    set("BARVA_PODLAGE", background_colour);
}

void Tform_barvanje_gridov_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_prazna::FormCloseQuery(CanClose);
    if (!CanClose)
        return;
    db::Query* d = parent_forma ? parent_forma->fdat() : nullptr;
    // Without the flag the close is a cancel. Without a query there is nothing to save, and the
    // form may close as well.
    if (!preverjam_ || !d) {
        // Esc and the window's close box alike: the rule stays as it was.
        if (d)
            d->cancel();
        return;
    }
    // The flag is lowered at once, so after a failed check the next close counts as a cancel
    // unless the user confirms again.
    preverjam_ = false;
    // From here every early return keeps the form open.
    CanClose = false;
    // Writing comes before checking. That does no lasting change, because the record is not posted
    // yet: a corrected entry overwrites the values and a cancel drops them.
    write_record();
    const QString station = parent_forma->ime_postaje.left(20);
    const QString user = parent_forma->ime_uporabnika.left(20);
    // Form, grid and program tie a rule to its grid. They are set for a new rule; a changed one
    // keeps its own.
    if (nov_vnos) {
        d->set_value(QStringLiteral("FORM"), parent_forma->ime_form);
        d->set_value(QStringLiteral("GRID"), parent_forma->ime_grid);
        d->set_value(QStringLiteral("IME_PROGRAMA"), grid_program_name());
    }
    // Each branch writes all three owner fields, so moving a rule from a user to a workstation
    // also clears the old user name and id, and FormShow finds one owner at most.
    if (lastnik[1]->isChecked()) {
        d->set_value(QStringLiteral("LASTNIK_POSTAJA"), station);
        d->set_value(QStringLiteral("LASTNIK_UPORABNIK"), QString());
        d->set_value(QStringLiteral("LASTNIK_ID_UPORABNIK"), 0);
    } else if (lastnik[2]->isChecked()) {
        d->set_value(QStringLiteral("LASTNIK_POSTAJA"), QString());
        d->set_value(QStringLiteral("LASTNIK_UPORABNIK"), user);
        d->set_value(QStringLiteral("LASTNIK_ID_UPORABNIK"), current_company().user_id);
    } else {
        d->set_value(QStringLiteral("LASTNIK_POSTAJA"), QString());
        d->set_value(QStringLiteral("LASTNIK_UPORABNIK"), QString());
        d->set_value(QStringLiteral("LASTNIK_ID_UPORABNIK"), 0);
    }
    if (naziv->text().trimmed().isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi naziv izpisa"), naziv);
        return;
    }
    if (polje_pobarvaj->currentText().isEmpty()) {
        show_error_and_focus(QStringLiteral("Izberi katero polje barvam"), polje_pobarvaj);
        return;
    }
    if (polje_1->currentText().isEmpty()) {
        show_error_and_focus(QStringLiteral("Izberi katero polje primerjam"), polje_1);
        return;
    }
    if (operator_1->currentText().isEmpty()) {
        show_error_and_focus(QStringLiteral("Izberi operator"), operator_1);
        return;
    }
    // The second condition is all or nothing: the joining operator, the third field and its
    // operator must be set together. AND with CENA but no second operator is refused, and so is a
    // fourth value on its own. With those three set, POLJE_4 may stay empty.
    const bool join = !operator_2->currentText().isEmpty();
    const bool third = !polje_3->currentText().isEmpty();
    const bool op3 = !operator_3->currentText().isEmpty();
    const bool fourth = !polje_4->currentText().isEmpty();
    const bool empty_second = !join && !third && !op3 && !fourth;
    if (!empty_second && !(join && third && op3)) {
        show_error_and_focus(QStringLiteral("Drugi del pogoja mora biti izpolnjen ali prazen (srednji operator, tretje "
                                            "polje drugi vmesni operator in četrto polje)"),
                             operator_2);
        return;
    }
    const std::array<QComboBox*, 4> fields{polje_1, polje_2, polje_3, polje_4};
    // Operand k takes its formula from memo k, so choosing the marker in POLJE_3 requires text in
    // the third memo. Blanks alone do not count.
    for (std::size_t k = 0; k < 4; ++k)
        if (fields[k]->currentText() == kFormulaMarker && formula[k]->toPlainText().trimmed().isEmpty()) {
            show_error_and_focus(QStringLiteral("Vnesi formulo ali izberi polje"), formula[k]);
            return;
        }
    // Checks all four memos, including those whose operand is not the marker, because write_record
    // stores every one of them.
    for (QPlainTextEdit* memo : formula)
        if (memo->toPlainText().size() > kFormulaMaxLength) {
            show_error_and_focus(QStringLiteral("Formula je predolga (največ %1 znakov).").arg(kFormulaMaxLength),
                                 memo);
            return;
        }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?")))
        return;
    // The record of who changed the rule, when and where is filled after the confirmation, so its
    // time is that of the accepted save.
    d->set_value(QStringLiteral("SPR_UPORABNIK"), user);
    d->set_value(QStringLiteral("SPR_ID_UPORABNIK"), current_company().user_id);
    d->set_value(QStringLiteral("SPR_KDAJ"), QDateTime::currentDateTime());
    d->set_value(QStringLiteral("SPR_POSTAJA"), station);
    if (nov_vnos) {
        // The code is requested last, when all checks have passed, so that an abandoned entry does
        // not ask for one. A result of 0 or less stops the save and leaves the form open.
        const int code = next_settings_code(parent_forma->table());
        if (code <= 0)
            return;
        d->set_value(QStringLiteral("SIFRA"), code);
        // The list form reads this box after the entry closes, to move to the new rule.
        sifra->setText(QString::number(code));
    }
    if (!d->post())
        return;  // the refusal was shown; the rule stays in editing
    // The one place where a save allows the form to close, reached after the post has succeeded.
    CanClose = true;
}

}  // namespace zeter::grids
