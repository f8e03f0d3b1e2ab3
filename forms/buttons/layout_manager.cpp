/*
 * Lets the user store a form's button bar under a description, replace or delete stored layouts,
 * and choose whom they are for. open_layout_manager hands over the bar, the form's name and the
 * current code; FormShow lists the stored rows and preselects that code. Saving goes through
 * NovaNastavitev to save_layout, and finish_layout_manager puts the resulting code where
 * open_layout_manager picks it up. The list's rows and FSifre run in parallel by index. The
 * remaining functions gather the slots applied to the form's grids and store them as a set.
 */
#include "forms/buttons/layout_manager.h"

#include "core/registration/registration_points.h"
#include "core/settings/program_parameters.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/base/control_kind.h"
#include "forms/interfaces/grid_handlers.h"
#include "forms/interfaces/param_dialog.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The button ids are the positions in items, so checkedId() can be cast to LayoutOwner or stored
// as a parameter value. items must not be empty, because button(0) is checked at once; that check
// also keeps checkedId() from starting at -1.
QButtonGroup* radio_group(QWidget* owner, QVBoxLayout* into, const QString& title, const QStringList& items,
                          const QString& name) {
    auto* box = new QGroupBox(title);
    box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    auto* group = new QButtonGroup(owner);
    group->setObjectName(name);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i]);
        group->addButton(radio, i);
        layout->addWidget(radio);
    }
    group->button(0)->setChecked(true);
    into->addWidget(box);
    return group;
}

QPushButton* button(const QString& name, const QString& caption) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setMinimumWidth(150);
    // Push buttons in a QDialog are auto-default, so without this Enter could press one of them.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

Tvf_nastavitve_gumbov::Tvf_nastavitve_gumbov(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("vf_nastavitve_gumbov"));
    setWindowTitle(QStringLiteral("Nastavitve gumbov"));
    lbNast = new QListWidget;
    lbNast->setObjectName(QStringLiteral("lbNast"));
    lbNast->setMinimumWidth(432);
    cxbNov = button(QStringLiteral("cxbNov"), QStringLiteral("F2 Nova nastavitev"));
    cxbZamenjaj = button(QStringLiteral("cxbZamenjaj"), QStringLiteral("F3 Zamenjaj nastavitev"));
    cxbBrisi = button(QStringLiteral("cxbBrisi"), QStringLiteral("F7 Briši nastavitev"));
    cxbZapri = button(QStringLiteral("cxbZapri"), QStringLiteral("Esc Zapri"));

    auto* right = new QVBoxLayout;
    right->addWidget(cxbNov);
    right->addWidget(cxbZamenjaj);
    right->addWidget(cxbBrisi);
    cxrgZa = radio_group(this, right, QStringLiteral("Shrani za"),
                         {QStringLiteral("Vse"), QStringLiteral("Postajo"), QStringLiteral("Uporabnika")},
                         QStringLiteral("cxrgZa"));
    cxchkDefault = new QCheckBox(QStringLiteral("Privzeta nastavitev"));
    cxchkDefault->setObjectName(QStringLiteral("cxchkDefault"));
    cxchkDefault->setToolTip(QStringLiteral("Za vse, ki nimajo posebej izbrane nastavitve."));
    right->addWidget(cxchkDefault);
    cxrgShraniZa = radio_group(this, right, QStringLiteral("Izbiro shrani za"),
                               {QStringLiteral("Postajo"), QStringLiteral("Uporabnika")},
                               QStringLiteral("cxrgShraniZa"));
    // The box's layout made the box the parent of its radio buttons, so the hint covers the whole
    // group.
    cxrgShraniZa->button(0)->parentWidget()->setToolTip(QStringLiteral("Izbrano nastavitev gumbov shrani za postajo ali za uporabnika. Kaj je bilo zadnje "
                                    "izbrano. (Globalni parameter za vse programe in vse baze)"));
    right->addStretch();
    right->addWidget(cxbZapri);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(lbNast, 1);
    layout->addLayout(right);
    resize(596, 353);

    connect(lbNast, &QListWidget::itemClicked, this, [this] { lbNastClick(); });
    connect(cxrgZa, &QButtonGroup::idClicked, this, [this] { cxrgZaClick(); });
    connect(cxbNov, &QPushButton::clicked, this, &Tvf_nastavitve_gumbov::cxbNovClick);
    connect(cxbZamenjaj, &QPushButton::clicked, this, &Tvf_nastavitve_gumbov::cxbZamenjajClick);
    connect(cxbBrisi, &QPushButton::clicked, this, &Tvf_nastavitve_gumbov::cxbBrisiClick);
    connect(cxbZapri, &QPushButton::clicked, this, &Tvf_nastavitve_gumbov::cxbZapriClick);
    // The keys go through click(), which does nothing on a disabled button, so keyboard and mouse
    // obey the same state.
    vc_key->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; cxbZapri->click(); });
    vc_key->SetKeyEvent(vk::F2, [this](QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; cxbNov->click(); });
    vc_key->SetKeyEvent(vk::F3, [this](QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; cxbZamenjaj->click(); });
    vc_key->SetKeyEvent(vk::F7, [this](QObject*, quint16& key, Qt::KeyboardModifiers) { key = 0; cxbBrisi->click(); });

    // These two settings belong to the process, not to the dialog. The store functions build their
    // statements from them, and they keep their values after the dialog closes.
    layout_store_connection() = shared_connection_name();
    layout_store_program() = running_program_name();
    Uporabnik = current_company().user_id;
}

// ImeForme and IzbraniGumbi must be set before this runs, as they select the rows to list and the
// one to mark.
void Tvf_nastavitve_gumbov::FormShow() {
    Tvf_prazna::FormShow();
    QVariant choice = 0;
    get_program_parameter(QStringLiteral("IZBIRO_GRIDA_NA"), choice);
    // Any stored value other than 1 falls back to the station.
    cxrgShraniZa->button(choice.toInt() == 1 ? 1 : 0)->setChecked(true);
    // setChecked does not emit idClicked, so the state of the default check box is brought up to
    // date by hand.
    cxrgZaClick();
    store_ready_ = layout_store_ready();
    lbNast->clear();
    FSifre.clear();
    if (!store_ready_)
        return;
    for (const LayoutRow& row : layouts_for_form(ImeForme)) {
        lbNast->addItem(QStringLiteral("%1 (vrstic: %2)").arg(row.opis, QString::number(row.vrstic)));
        FSifre.push_back(row.sifra);
        // FSifre already holds the code here, which lbNastClick needs to find it through
        // selected_code. The call is explicit because setCurrentRow does not emit itemClicked.
        if (row.sifra == IzbraniGumbi) {
            lbNast->setCurrentRow(lbNast->count() - 1);
            lbNastClick();
        }
    }
}

// Gives 0 when no row is current. NovaNastavitev takes 0 as a request for a new layout, so a
// caller that means an existing one has to check the row first.
int Tvf_nastavitve_gumbov::selected_code() const {
    const int row = lbNast->currentRow();
    return row >= 0 && row < static_cast<int>(FSifre.size()) ? FSifre[row] : 0;
}

void Tvf_nastavitve_gumbov::lbNastClick() {
    if (lbNast->currentRow() < 0 || !store_ready_)
        return;
    // Read again by code, so the owner shown is the one now in the database; if the row is gone,
    // the controls stay as they are.
    const std::optional<LayoutRow> row = layout_by_code(selected_code());
    if (!row)
        return;
    const LayoutOwner owner = owner_of(*row);
    // LayoutOwner's values must follow the order of the radio captions, since the enum doubles as
    // the button id.
    cxrgZa->button(static_cast<int>(owner))->setChecked(true);
    cxrgZaClick();
    // Comes after cxrgZaClick, which has just enabled or cleared the box. For a station or a user
    // it stays cleared, as save_layout marks their layouts preferred by itself.
    if (owner == LayoutOwner::Vse)
        cxchkDefault->setChecked(row->izbrano != 0);
}

void Tvf_nastavitve_gumbov::cxrgZaClick() {
    // The default mark is the user's choice only for layouts meant for everyone. Clearing it for
    // the other owners keeps an earlier tick from showing on a disabled box.
    const bool vse = cxrgZa->checkedId() == static_cast<int>(LayoutOwner::Vse);
    cxchkDefault->setEnabled(vse);
    if (!vse)
        cxchkDefault->setChecked(false);
}

int Tvf_nastavitve_gumbov::NovaNastavitev(int ASifra) {
    if (!store_ready_)
        return 0;
    QString opis;
    // Replacing starts from the old description, so the user can confirm it unchanged.
    if (ASifra != 0)
        if (const std::optional<LayoutRow> row = layout_by_code(ASifra))
            opis = row->opis;
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Opis nastavitve"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return 0;
    }
    dialog->add_edit(QStringLiteral("Opis nastavitve"), opis, opis, 20);
    // An empty description is refused on its field and the same dialog shows again.
    for (;;) {
        if (dialog->ShowModal() == kModalCancel)
            return 0;
        if (!opis.trimmed().isEmpty())
            break;
        dialog->javi_napako(QStringLiteral("Vpišite opis"), &opis);
    }
    // The trimmed text is what gets stored, and the owner and default mark are taken from the
    // controls as they stand now.
    const int code = save_layout(ImeForme, ASifra, opis.trimmed(), static_cast<LayoutOwner>(cxrgZa->checkedId()),
                                 cxchkDefault->isChecked(), VarButtons);
    // save_layout reports failure as 0, which here already means cancelled, so a failure becomes
    // -1.
    return code > 0 ? code : -1;
}

// The choice between station and user is remembered on every way out through here, closing without
// a save included.
void Tvf_nastavitve_gumbov::finish_layout_manager(bool ok) {
    if (parameter_store_is_open())
        set_program_parameter(QStringLiteral("IZBIRO_GRIDA_NA"), QString::number(cxrgShraniZa->checkedId()));
    IzbraniGumbi = SifraNastavitve;
    // A modal run needs done() to give exec() its result; a window shown without it is just
    // closed.
    if (isModal())
        done(ok ? QDialog::Accepted : QDialog::Rejected);
    else
        close();
}

void Tvf_nastavitve_gumbov::cxbNovClick() {
    const int code = NovaNastavitev(0);
    if (code < 0)
        return;  // not written (the SQL helpers said why): the manager stays open
    SifraNastavitve = code;
    finish_layout_manager(true);
}

void Tvf_nastavitve_gumbov::cxbZamenjajClick() {
    if (lbNast->count() == 0) {
        show_error(QStringLiteral("Ni nastavitev, ki bi jih lahko zamenjali!"));
        return;
    }
    if (lbNast->currentRow() < 0) {
        show_error(QStringLiteral("Izberite nastavitev, ki jo želite zamenjati!"));
        return;
    }
    // With a code other than 0 save_layout writes over that layout and keeps its code.
    const int code = NovaNastavitev(selected_code());
    if (code < 0)
        return;
    SifraNastavitve = code;
    finish_layout_manager(true);
}

void Tvf_nastavitve_gumbov::cxbBrisiClick() {
    if (lbNast->count() == 0)
        return;
    const int row = lbNast->currentRow();
    if (row < 0) {
        show_error(QStringLiteral("Izberite nastavitev, ki jo želite brisati!"));
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali res želite brisati nastavitev?")))
        return;
    delete_layout(FSifre[row]);
    // takeItem hands ownership to the caller, so the item must be deleted here.
    delete lbNast->takeItem(row);
    // Must go together with the list item: with codes 3, 5, 8 and row 1 removed, row 1 has to
    // stand for 8 afterwards.
    FSifre.erase(FSifre.begin() + row);
}

void Tvf_nastavitve_gumbov::cxbZapriClick() { finish_layout_manager(false); }

// The caller's code changes only when the manager ends with OK; any other ending leaves it as
// passed in.
bool open_layout_manager(QWidget* form, const TVarButtons& bar, int& code) {
    Tvf_nastavitve_gumbov manager(form);
    manager.VarButtons = bar;
    manager.ImeForme = form->objectName();
    manager.SifraNastavitve = manager.IzbraniGumbi = code;
    if (manager.exec() != QDialog::Accepted)
        return false;
    code = manager.IzbraniGumbi;
    return true;
}

// One line for each grid, such as "GRDORDERS=2" for a grid named grdOrders with slot 2 applied. A
// grid without a handler, or on a form that is no FormServices, gets slot 0. Names are cut to 40
// characters.
QString grid_layout_data(QWidget* form) {
    auto* services = dynamic_cast<FormServices*>(form);
    QStringList lines;
    // One pass for each kind puts the lines in the order of the kinds, which a single pass over
    // the children would not.
    for (const GridKind kind : {GridKind::Cx, GridKind::Db, GridKind::Ctrl})
        for (QAbstractItemView* grid : form->findChildren<QAbstractItemView*>()) {
            if (grid_kind(grid) != kind)
                continue;
            const GridSettingsHandler* handler = services ? services->grids().handler(grid) : nullptr;
            lines << grid->objectName().toUpper().left(40) + QLatin1Char('=') +
                         QString::number(handler ? handler->applied_slot() : 0);
        }
    return lines.join(QLatin1Char('\n'));
}

std::optional<GridLayoutSet> ask_and_save_grid_layout_set(QWidget* form, const std::function<void()>& before_write) {
    // Grid-layout sets live only in the shared database.
    if (shared_connection_name().isEmpty())
        return std::nullopt;
    layout_store_connection() = shared_connection_name();
    std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Shranitev postavitev razpredelnic"));
    if (!dialog) {
        show_error(point_unavailable("param_dialog"));
        return std::nullopt;
    }
    QString opis;
    dialog->add_label(QStringLiteral("Shranil bom trenutno izbrane postavitve razpredelnic."));
    dialog->add_label(QStringLiteral("Če ste spreminjali postavitev razpredelnice,"));
    dialog->add_label(QStringLiteral("jo morate najprej shraniti na določeno številko."));
    dialog->add_text(QStringLiteral("Opis"), &opis, 50);
    if (dialog->ShowModal() == kModalCancel)
        return std::nullopt;
    // Runs once the user has confirmed, and before the form's grids are read. A caller that gets
    // none back can't tell from the result alone whether this has run, since cancelling also gives
    // none.
    before_write();
    if (!layout_store_ready())
        return std::nullopt;
    const std::optional<int> code = insert_grid_layout_set(form->objectName(), opis, grid_layout_data(form));
    if (!code)
        return std::nullopt;
    // Cut to the same 50 characters that insert_grid_layout_set stores, so the caller shows what
    // the database holds.
    return GridLayoutSet{*code, opis.left(50)};
}

}  // namespace zeter
