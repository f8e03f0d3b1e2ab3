/*
 * Collects the number, name and tax number of a new company and reports it as confirmed once the
 * checks pass. Every key, button and action ends in one of the four act...Execute methods: two put
 * a proposed number into edSifra, two set Preverjam and call close(). FormCloseQuery runs
 * check_entries when Preverjam is set and turns Izhod from -1 to 0 on success. qxFirme and
 * TmpFirma have to be set before a number is proposed; Izhod and the fields hold the result after
 * closing.
 */
#include "admin/register/company_entry_form.h"

#include "admin/company_register.h"
#include "core/identity/tax_number.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/keys/vc_key.h"

#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <set>

namespace zeter {

namespace {

// Sorted and without duplicates, so a caller can take the highest number from the end. A missing
// SIFRA column gives an empty set, and a value that is no number counts as 0.
std::set<int> used_numbers(memdata::MemDataset& companies) {
    std::set<int> used;
    const int col = companies.field_index(QStringLiteral("SIFRA"));
    for (const db::Row& row : companies.rows())
        if (col >= 0 && col < int(row.size())) used.insert(row[std::size_t(col)].toInt());
    return used;
}

}  // namespace

// With 1, 2 and 4 in use, after = 1 gives 3 and after = 4 gives 5. The search does not wrap round,
// so a gap at or below `after` is not offered; a negative `after` starts at 1.
int first_free_company_number(memdata::MemDataset& companies, int after) {
    const std::set<int> used = used_numbers(companies);
    for (int n = std::max(after, 0) + 1; n < kLastCompany; ++n)
        if (!used.count(n)) return n;
    return 0;
}

// Gaps are ignored: 1, 2 and 7 in use give 8. With 4999 in use the next number would be 5000,
// which is not below the limit, so the result is 0.
int company_number_at_end(memdata::MemDataset& companies) {
    const std::set<int> used = used_numbers(companies);
    const int next = used.empty() ? 1 : std::max(*used.rbegin(), 0) + 1;
    return next < kLastCompany ? next : 0;
}

Tform_zeti_v2_vnos::Tform_zeti_v2_vnos(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("form_zeti_v2_vnos"));
    setWindowTitle(QStringLiteral("Vnos novega podjetja"));

    // The three edits are made in the order in which Tab visits them. The starting 0 is a number
    // that check_entries refuses, so one has to be typed or proposed.
    edSifra = new TVNumericEdit(this);
    edSifra->setObjectName(QStringLiteral("edSifra"));
    edSifra->setNumericXMask(QStringLiteral("#####0"));
    edSifra->setText(QStringLiteral("0"));
    edSifra->setFixedWidth(80);
    edNaziv = new QLineEdit(this);
    edNaziv->setObjectName(QStringLiteral("edNaziv"));
    edNaziv->setMaxLength(100);  // the width of the register's name
    edNaziv->setMinimumWidth(360);
    edDavcna = new QLineEdit(this);
    edDavcna->setObjectName(QStringLiteral("edDavcna"));
    edDavcna->setMaxLength(12);
    edDavcna->setMaximumWidth(140);

    // The actions come before the buttons, which copy their texts and trigger them. Each key is
    // also bound through vc_key below, and both ways reach the same Execute method, so a change of
    // behaviour belongs there.
    actNovaSifra = bar().add_action(QStringLiteral("actNovaSifra"), QString::fromUtf8("Svetuj prvo prosto šifro (F1)"),
                                    QStringLiteral("Vnos"), QKeySequence(Qt::Key_F1));
    actNovaNaKoncu = bar().add_action(QStringLiteral("actNovaNaKoncu"), QString::fromUtf8("Svetuj šifro na koncu (F2)"),
                                      QStringLiteral("Vnos"), QKeySequence(Qt::Key_F2));
    actPotrdi = bar().add_action(QStringLiteral("actPotrdi"), QStringLiteral("F9 Potrdi"), QStringLiteral("Vnos"),
                                 QKeySequence(Qt::Key_F9));
    actPrekini = bar().add_action(QStringLiteral("actPrekini"), QStringLiteral("Esc Prekini"), QStringLiteral("Vnos"),
                                  QKeySequence(Qt::Key_Escape));
    connect(actNovaSifra, &QAction::triggered, this, &Tform_zeti_v2_vnos::actNovaSifraExecute);
    connect(actNovaNaKoncu, &QAction::triggered, this, &Tform_zeti_v2_vnos::actNovaNaKoncuExecute);
    connect(actPotrdi, &QAction::triggered, this, &Tform_zeti_v2_vnos::actPotrdiExecute);
    connect(actPrekini, &QAction::triggered, this, &Tform_zeti_v2_vnos::actPrekiniExecute);

    // Without a focus policy of its own the button leaves the cursor in the edit being filled,
    // also when it is clicked.
    auto button = [this](QAction* action, const char* name) {
        auto* b = new QPushButton(action->text(), this);
        b->setObjectName(QLatin1String(name));
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, action, &QAction::trigger);
        return b;
    };
    btnNovaSifra = button(actNovaSifra, "btnNovaSifra");
    btnNovaNaKoncu = button(actNovaNaKoncu, "btnNovaNaKoncu");
    btnPotrdi = button(actPotrdi, "btnPotrdi");
    btnPrekini = button(actPrekini, "btnPrekini");
    for (QPushButton* b : {btnPotrdi, btnPrekini}) b->setMinimumWidth(110);

    // The inner layouts are made without a parent; addLayout hands each to its outer layout, which
    // owns it from then on.
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(8);
    auto label = [this](const char* text, QWidget* buddy) {
        auto* l = new QLabel(QString::fromUtf8(text), this);
        l->setBuddy(buddy);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto* proposals = new QHBoxLayout;
    proposals->setSpacing(8);
    proposals->addWidget(edSifra);
    proposals->addSpacing(8);
    proposals->addWidget(btnNovaSifra);
    proposals->addWidget(btnNovaNaKoncu);
    proposals->addStretch(1);
    fields->addWidget(label("Številka podjetja", edSifra), 0, 0);
    fields->addLayout(proposals, 0, 1);
    fields->addWidget(label("Naziv podjetja", edNaziv), 1, 0);
    fields->addWidget(edNaziv, 1, 1);
    fields->addWidget(label("Davčna številka", edDavcna), 2, 0);
    fields->addWidget(edDavcna, 2, 1, Qt::AlignLeft);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnPotrdi);
    bottom->addWidget(btnPrekini);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addLayout(fields);
    layout->addSpacing(8);
    layout->addWidget(line);
    layout->addLayout(bottom);
    setMinimumWidth(620);

    vc_key->bind(vk::F1, this, &Tform_zeti_v2_vnos::vc_keyF1);
    vc_key->bind(vk::F2, this, &Tform_zeti_v2_vnos::vc_keyF2);
    vc_key->bind(vk::F9, this, &Tform_zeti_v2_vnos::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tform_zeti_v2_vnos::vc_keyEscape);
    edSifra->setFocus();
}

Tform_zeti_v2_vnos::~Tform_zeti_v2_vnos() = default;

// Blanks around the number are ignored; an empty field, "12a" or a value too large for int all
// give 0.
int Tform_zeti_v2_vnos::number() const {
    bool ok = false;
    const int n = edSifra->text().trimmed().toInt(&ok);
    return ok ? n : 0;
}

// Starts from TmpFirma and not from the number in the field, so pressing it again proposes the
// same number.
void Tform_zeti_v2_vnos::actNovaSifraExecute() {
    if (qxFirme) edSifra->setText(QString::number(first_free_company_number(*qxFirme, TmpFirma)));
}

void Tform_zeti_v2_vnos::actNovaNaKoncuExecute() {
    if (qxFirme) edSifra->setText(QString::number(company_number_at_end(*qxFirme)));
}

// Both members must be set before close(), which leads to FormCloseQuery. Izhod stays at -1 here,
// so a refused close never looks confirmed.
void Tform_zeti_v2_vnos::actPotrdiExecute() {
    Izhod = -1;
    Preverjam = true;
    close();
}

// With Preverjam off, FormCloseQuery skips the checks and half-filled entries do not hold the form
// open.
void Tform_zeti_v2_vnos::actPrekiniExecute() {
    Izhod = -1;
    Preverjam = false;
    close();
}

void Tform_zeti_v2_vnos::vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actNovaSifraExecute();
}

void Tform_zeti_v2_vnos::vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actNovaNaKoncuExecute();
}

void Tform_zeti_v2_vnos::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actPotrdiExecute();
}

void Tform_zeti_v2_vnos::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actPrekiniExecute();
}

// *field is set ahead of each group of checks, so whichever message is returned goes with the edit
// to correct.
QString Tform_zeti_v2_vnos::check_entries(QWidget** field) const {
    const int n = number();
    *field = edSifra;
    if (n <= 0) return QString::fromUtf8("Vnesi številko podjetja!");
    if (n > kLastCompany) return QString::fromUtf8("Številka podjetja je lahko največ ") + QString::number(kLastCompany) + u'!';
    // Compared with the working copy, so a company added there but not yet saved also blocks its
    // number. Without qxFirme this check is left out.
    if (qxFirme && used_numbers(*qxFirme).count(n)) return QString::fromUtf8("Številka podjetja že obstaja!");
    *field = edNaziv;
    if (edNaziv->text().trimmed().isEmpty()) return QStringLiteral("Vnesi naziv podjetja!");
    *field = edDavcna;
    // The tax number may stay empty; only one that was typed has to be valid.
    const QString tax = edDavcna->text().trimmed();
    if (!tax.isEmpty() && !is_valid_tax_number(tax)) return QString::fromUtf8("Pravilno vnesi davčno številko!\r\n") + tax_number_rule();
    *field = nullptr;
    return {};
}

void Tform_zeti_v2_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    if (!CanClose || !Preverjam) return;
    // Cleared before the checks, so after a failed confirmation closing by the window frame is not
    // checked again and leaves Izhod at -1.
    Preverjam = false;
    QWidget* field = nullptr;
    const QString error = check_entries(&field);
    if (!error.isEmpty()) {
        CanClose = false;
        show_error_and_focus(error, field);
        return;
    }
    Izhod = 0;
}

}  // namespace zeter
