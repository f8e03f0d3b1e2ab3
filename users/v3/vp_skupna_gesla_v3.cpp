/*
 * Runs the administration window: users, companies, programs and rights are read into buf, turned
 * into a memory table with one column per program, and shown through a table model in a grid. The
 * position of a user in buf.users links the three; the hidden UX column carries it from the grid
 * back to the record. Reading comes first, then the table, then the grid, because the table's
 * columns come from the program list and the model reads the table. Later changes replace single
 * table rows. The typed passwords live in buf and are cleared when the window closes.
 */
#include "users/v3/vp_skupna_gesla_v3.h"

#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/lookups/code_list_registry.h"
#include "core/memdata/mem_dataset.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "users/admin/command_panel.h"
#include "users/admin/users_cell_delegate.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/store/rights_store.h"
#include "users/v3/admin_v3.h"
#include "users/v3/vp_user_pravice_v3.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <optional>

namespace zeter {

namespace {

constexpr int kCellLength = 200;

QString two_digits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

// The cell tells three cases apart: "--" when the user doesn't have the program, "+0" when he has
// it without a program right of its own, and otherwise the menus of that right. Line breaks are
// taken out, so "1;\r\n2;" is shown as "1;2;".
QString program_cell_text_v3(const RecUporabnik& rec, const QString& code) {
    if (!rec.Programi.contains(code)) return QStringLiteral("--");
    const TUporabnikFirmaProg* r = rec.program_right(code);
    if (!r) return QStringLiteral("+0");
    QString text = r->Menuji;
    text.remove(QStringLiteral("\r\n"));
    if (!r->Opombe.trimmed().isEmpty()) text += QStringLiteral(" (Opombe)");
    return text;
}

// Lists the individual rights in record order, company first: company 3 with program ABC gives
// "03/ABC; ". The text is cut to the width of the table column.
QString companies_cell_text_v3(const RecUporabnik& rec) {
    QString text;
    for (const TUporabnikFirmaProg& r : rec.FirmaProg)
        text += two_digits(r.Firma) + QLatin1Char('/') + r.ImeProg + QStringLiteral("; ");
    return text.left(kCellLength);
}

QString forbidden_cell_text_v3(const RecUporabnik& rec) {
    QString text;
    for (int firma : rec.PrepovedFirma) text += two_digits(firma) + QStringLiteral("; ");
    return text.left(kCellLength);
}

// The two fixed numbers must be tested before the general negative case, which takes its text from
// the settings. Zero and positive numbers, ordinary users, get no suffix.
QString administrator_caption_suffix(int user_id) {
    if (user_id == -3) return QStringLiteral(" (Administrator: QOR-Admin)");
    if (user_id == -2) return QStringLiteral(" (Administrator: Kalvesta-Admin)");
    if (user_id < 0)
        return QStringLiteral(" (Administrator: ") +
               read_setting(QStringLiteral("SKUPNA_GESLA"), QStringLiteral("SKUPINSKI_ADMINISTRATOR"),
                            QStringLiteral("Skupinski administrator"), true)
                   .toString() +
               QStringLiteral(")");
    return {};
}

// The cells as the administration draws them: the selected row, inactive users, users
// with a password typed in this window, and the focused cell.
class UserCellDelegateV3 : public UsersCellDelegate {
public:
    UserCellDelegateV3(Tvf_skupna_gesla_v3* form, QAbstractItemView* grid) : UsersCellDelegate(grid), form_(form) {}

protected:
    // Chooses the colours from the record in the buffer, not from the table, so a repaint is
    // enough to show a changed state. The tests run from weakest to strongest and later ones
    // overwrite earlier ones: selected row, then inactive or typed password, then the focused
    // cell.
    void paint_cell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        int ux = index.siblingAtColumn(form_->column_of(QStringLiteral("UX"))).data().toInt();
        const QString name = index.siblingAtColumn(form_->column_of(QStringLiteral("UPORABNIK"))).data().toString();
        // The name decides when the index knows it; the number in the row serves only when it
        // doesn't, for example for a name cut to the column width.
        if (const int by_name = form_->buf.position_of(name); by_name > 0) ux = by_name;
        const RecUporabnik* rec = ux > 0 && ux < static_cast<int>(form_->buf.users.size())
                                      ? &form_->buf.users[static_cast<std::size_t>(ux)]
                                      : nullptr;
        QColor background, text;
        if (o.state & QStyle::State_Selected) {
            background = o.palette.color(QPalette::Highlight);
            text = Qt::white;
        }
        // An inactive user keeps the inactive colour even when a password was typed for him.
        if (rec && rec->Podatki.Neaktiven) {
            background = QColor(0xFF, 0xCC, 0xCC);
            text = Qt::black;
        } else if (rec && !rec->Podatki.SprGeslo.isEmpty()) {
            background = QColor(0x83, 0xA9, 0xE9);
            text = Qt::black;
        }
        // Compares the whole index, so only one cell gets this colour while the rest of its row
        // keeps the one chosen above.
        if (form_->grid() && form_->grid()->currentIndex() == index) {
            background = QColor(0x00, 0x00, 0x80);
            text = Qt::white;
        }
        // With no special state the standard drawing is used; the code below draws only the
        // background and the text.
        if (!background.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(o.rect, background);
        const QRect text_rect = o.rect.adjusted(3, 0, -3, 0);
        painter->setPen(text);
        painter->setFont(o.font);
        painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          o.fontMetrics.elidedText(o.text, Qt::ElideRight, text_rect.width()));
        painter->restore();
    }

private:
    Tvf_skupna_gesla_v3* form_;
};

Tvf_skupna_gesla_v3::Tvf_skupna_gesla_v3(QWidget* parent) : Tvf_n_prazna_cel(parent) {
    setObjectName(QStringLiteral("vf_skupna_gesla_v3"));
    setWindowModality(Qt::ApplicationModal);
    if (position().Maksimizirana()) setWindowState(windowState() | Qt::WindowMaximized);
    code_list_registry();  // made with SM, ZAVIZ and UPORABNIK_PODATKI on first use
    setWindowTitle(QStringLiteral("Administracija uporabnikov in gesel (V3)") +
                   administrator_caption_suffix(current_company().user_id));
    create_actions();
    vc_key->SetKeyEvent(vk::Escape, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        leave();
    });
    resize(1100, 700);
    // EditUser calls the form through this function object and does nothing when it is empty. The
    // result is true only when the user confirmed, and only then is the caller's record changed.
    rights_form = [](RecUporabnik& rec, bool new_user, Tvf_skupna_gesla_v3& admin) {
        Tvf_user_pravice_v3 form(&admin);
        // The form gets its own copies of the record, the companies, the index and the programs,
        // so nothing it does reaches the buffer before confirmation.
        form.EnUser = rec;
        form.NewUser = new_user;
        form.BufFirme = admin.buf.firme;
        form.UserIndex = admin.buf.index;
        form.BufProgrami = admin.buf.programi;
        // Any value but 0 counts as cancelled. The start value makes a form that closes without
        // setting Izhod a cancellation.
        form.Izhod = -1;
        form.exec();
        if (form.Izhod != 0) return false;
        rec = form.EnUser;
        return true;
    };
}

Tvf_skupna_gesla_v3::~Tvf_skupna_gesla_v3() {
    // The grid goes before the model it shows, and the model before the memory table it points
    // into.
    delete grid_;
    delete ds_;
    buf.clear();
}

QString Tvf_skupna_gesla_v3::connection_name() { return QString::fromLatin1(kRightsConnection); }

// Looks only among the direct children, while button() searches the whole tree of widgets, since
// buttons lie inside panels.
QAction* Tvf_skupna_gesla_v3::action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

QPushButton* Tvf_skupna_gesla_v3::button(const QString& name) const { return findChild<QPushButton*>(name); }

// Gives -1 while there is no table. Because table, model and row_values use the same order of
// columns, the number also holds for the model.
int Tvf_skupna_gesla_v3::column_of(const QString& field) const { return mt_ ? mt_->field_index(field) : -1; }

void Tvf_skupna_gesla_v3::mouseDoubleClickEvent(QMouseEvent* event) {
    Tvf_n_prazna_cel::mouseDoubleClickEvent(event);
    EditUser(false);
}

void Tvf_skupna_gesla_v3::create_actions() {
    CommandPanel panel = begin_command_panel(ResizePanel1);
    pnlCommands_ = panel.commands;
    add_panel_commands(
        this, panel,
        {
            {"actDodajUporabnika", "F2 Dodaj novega Uporabnika", "F2", [this] { EditUser(true); }, 1},
            {"actPraviceUporabnika", "F3 Pravice Uporabnika", "F3", [this] { EditUser(false); }, 1},
            {"actKopirajUporabnika", "F4 Kopiraj pravice uporabnika", "F4", [this] { CopyUserRights(); }, 1},
            {"actPodatkiUporabnika", "F6 Podatki Uporabnika", "F6", [this] { EditUserData(); }, 1},
            {"actBrisanjeUporabnika", "F7 Brisanje Uporabnika", "F7", [this] { DeleteUser(); }, 1},
            {"actPosljiEmail", "F8 Poslji Email", "F8", [this] { actPosljiEmailExecute(); }, 1},
            {"actBrisanjeUporabnikovBrez", "Brisanje uporabnikov brez pravic", "",
             [this] { actBrisanjeUporabnikovBrezExecute(); }, 2},
            {"actSkupnaGeslaVklop", "Skupna gesla - Vklop", "", [this] { actSkupnaGeslaVklopExecute(true); }, 2},
            {"actIzpisPravicUsers", "Izpis pravic uporabnikov", "", [this] { actIzpisPravicUsersExecute(); }, 2},
            {"actIzpisPravicFirme", "Izpis pravic za podjetje", "", [this] { actIzpisPravicFirmeExecute(); }, 2},
            {"actNastavitveSkupnaGesla", "Nastavitve gesel", "", [this] { PolicySettings(); }, 2},
            {"actIzhod", "ESC Izhod", "", [this] { leave(); }, 2},
        },
        QStringLiteral("Vnosi"));
    action(QStringLiteral("actPraviceUporabnika"))
        ->setToolTip(QString::fromUtf8("Urejanje pravic označenega uporabnika za označeni program"));

    auto* grouping = new QLabel(QStringLiteral("Grupiranje"), this);
    panel.top->addWidget(grouping);
    add_panel_button(this, panel.top, QStringLiteral("btnSkrciVse"), QString::fromUtf8("Skrči vse skupine"),
                     [this] { collapse_all_groups(); });
    add_panel_button(this, panel.top, QStringLiteral("btnRazpriVse"), QStringLiteral("Razpri vse skupine"),
                     [this] { expand_all_groups(); });
    add_panel_button(this, panel.top, QStringLiteral("btnRazpri1"), QStringLiteral("Razpri samo 1. nivo"),
                     [this] { expand_first_level(); });
    add_panel_button(this, panel.top, QStringLiteral("btnRazpri12"), QStringLiteral("Razpri samo 1. in 2. nivo"),
                     [this] { expand_first_two_levels(); });
    panel.top->addStretch(1);
    finish_command_panel(panel);
}

// The user commands ask this first and do nothing while a button or a tab has the focus. With no
// focused widget they are allowed.
bool Tvf_skupna_gesla_v3::command_allowed() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return true;
    return !qobject_cast<QAbstractButton*>(focus) && !qobject_cast<QTabBar*>(focus) &&
           !qobject_cast<QTabWidget*>(focus);
}

void Tvf_skupna_gesla_v3::read_everything(TSplash& progress) {
    progress.SetText(QStringLiteral("Branje seznama uporabnikov..."), true);
    // The list must be reset first, because reading the users appends to it. Rights come after the
    // users: rows of names not yet in the list would be skipped.
    buf.reset_users();
    BeriSeznamUporabnikov(connection_name(), buf);
    progress.SetText(QStringLiteral("Branje pravic uporabnikov..."), true);
    BeriPraviceUporabnikov(connection_name(), buf, &progress);
}

void Tvf_skupna_gesla_v3::FormShow() {
    Tvf_n_prazna_cel::FormShow();
    if (pnlButtons) pnlButtons->hide();
    // The reading and the building of the grid happen only the first time the window is shown;
    // showing it again keeps the buffers and the grid.
    if (shown_) return;
    shown_ = true;
    std::optional<TSplash> own;
    // A progress window handed over by the opener is used when there is one. Otherwise a local one
    // is made and lives until the end of this method.
    TSplash* progress = Progress;
    if (!progress) {
        own.emplace();
        own->Init(QStringLiteral("Trenutek..."));
        progress = &*own;
    }
    progress->SetText(QStringLiteral("Branje seznama podjetij..."), true);
    // Companies must be known before the rights are read, since rights of unknown companies are
    // skipped. Programs must be known before the table is made, since each becomes a column.
    BeriSeznamPodjetij(connection_name(), buf);
    progress->SetText(QStringLiteral("Branje seznama programov..."), true);
    BeriSeznamProgramov(connection_name(), buf, NamesceniProgrami, WorkingFolder);
    read_everything(*progress);
    load_password_policy(ParamGesla, connection_name());
    progress->SetText(QStringLiteral("Priprava preglednice..."), true);
    FormResize();
    // The table is filled before the grid is made: NapolniCxGride returns at once when there is no
    // table.
    KreirajMemTabele(0, {.disable_controls = true});
    progress->SetText(QStringLiteral("Prikaz preglednice..."), true);
    NapolniCxGride();
    if (QTreeView* tree = tree_of(grid_)) tree->setColumnHidden(column_of(QStringLiteral("UX")), true);
    progress->Done();
    if (grid_) grid_->setFocus();
}

void Tvf_skupna_gesla_v3::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna_cel::FormCloseQuery(CanClose);
    // The window closes only through leave(), which sets IxIzhod, or on an outside request to
    // close. Other attempts, such as the title bar button, are refused.
    if (IxIzhod == 0 && !closing_on_request()) CanClose = false;
}

void Tvf_skupna_gesla_v3::FormClose() {
    Tvf_n_prazna_cel::FormClose();
    buf.clear();  // the typed passwords live only while the window is open
}

void Tvf_skupna_gesla_v3::leave() {
    if (!ask_confirmation(QString::fromUtf8("Ali zares želiš zapustiti Administracijo uporabnikov?"), {}, false))
        return;
    // Must be set before close(), because FormCloseQuery, asked during closing, refuses while it
    // is 0.
    IxIzhod = 2;
    close();
}

// Shows the state of the V3 switch in the caption of its command, and with from_button also offers
// to reverse it. The opener calls it with false before the window is shown, just to set the
// caption.
void Tvf_skupna_gesla_v3::actSkupnaGeslaVklopExecute(bool from_button) {
    bool on = read_v3_switch(connection_name());
    if (from_button) {
        const bool yes =
            on ? ask_confirmation(QStringLiteral("Ali zares lahko IZKLOPIM skupna gesla (V3)?"),
                                  QStringLiteral("Izklop skupnih gesel (V3)"), false)
               : ask_confirmation(QStringLiteral("Ali zares lahko VKLOPIM skupna gesla (V3)?"),
                                  QStringLiteral("Vklop skupnih gesel (V3)"), false);
        if (yes) {
            write_v3_switch(connection_name(), !on);
            // The state is taken from the company state after the write and isn't assumed to be
            // the wanted one.
            on = current_company().skupna_gesla_v3;
        }
    }
    action(QStringLiteral("actSkupnaGeslaVklop"))
        ->setText(on ? QStringLiteral("Skupna gesla so vklopljena (Izklop)")
                     : QStringLiteral("Skupna gesla so izklopljena (Vklop)"));
}

void Tvf_skupna_gesla_v3::PolicySettings() {
    edit_password_policy(connection_name());
    // Loaded again at once, so the next password typed in EditUserData is checked against the new
    // settings.
    load_password_policy(ParamGesla, connection_name());
}

// ---- the grid table -----------------------------------------------------------------------

void Tvf_skupna_gesla_v3::create_memory_table() {
    mt_ = std::make_unique<memdata::MemDataset>(QStringLiteral("mt"));
    mt_->add_field(QStringLiteral("UPORABNIK"), db::FieldType::VarChar, 20);
    mt_->add_field(QStringLiteral("WIN_USER"), db::FieldType::VarChar, 70);
    // Starts at 1 because position 0 of the program list is the empty entry for all programs and
    // has no column. With programs A and B the fields are UPORABNIK 0, WIN_USER 1, A 2, B 3,
    // PODJETJA 4, PREPOVEDI 5 and UX 6.
    for (int p = 1; p < buf.programi.size(); ++p) mt_->add_field(buf.programi.at(p), db::FieldType::VarChar, 30);
    mt_->add_field(QStringLiteral("PODJETJA"), db::FieldType::VarChar, kCellLength);
    mt_->add_field(QStringLiteral("PREPOVEDI"), db::FieldType::VarChar, kCellLength);
    mt_->add_field(QStringLiteral("UX"), db::FieldType::Integer);
    mt_->set_cut_long_texts(true);
    memdata::IndexDef ix;
    ix.name = QStringLiteral("IXUSER");
    ix.fields = QStringLiteral("UPORABNIK");
    // The active index keeps the rows ordered by user name without regard to case, so row order
    // differs from the order of positions in buf.users.
    ix.case_insensitive = true;
    mt_->add_index(ix);
    mt_->open();
    mt_->set_active_index(QStringLiteral("IXUSER"));
}

// Makes one table row from the record at the position. The values have no names, so their order
// and number must match the fields added in create_memory_table; a column added there needs a
// value here at the same place.
std::vector<QVariant> Tvf_skupna_gesla_v3::row_values(int ux) const {
    const RecUporabnik& rec = buf.users[static_cast<std::size_t>(ux)];
    std::vector<QVariant> row;
    row.push_back(rec.Podatki.Naziv.left(20));
    row.push_back(rec.Podatki.WinUser.left(70));
    for (int p = 1; p < buf.programi.size(); ++p) row.push_back(program_cell_text_v3(rec, buf.programi.at(p)).left(30));
    row.push_back(companies_cell_text_v3(rec));
    row.push_back(forbidden_cell_text_v3(rec));
    row.push_back(ux);
    return row;
}

// Fills the whole table when ux is 0 or less, otherwise only the row of that user, and then
// refreshes the grid. Filling one row leaves the other rows as they are.
void Tvf_skupna_gesla_v3::KreirajMemTabele(int ux, MemTablesFill how) {
    const bool whole = ux <= 0;
    // One record means only the empty one at position 0, so there are no users. The default
    // programs are added before the table is made, as they must become its columns.
    if (whole && buf.users.size() <= 1) {
        show_warning(QStringLiteral("POZOR!\r\nV podatkovnih bazah podjetij ni nastavljenih nobenih uporabnikov.\r\n"
                                    "Nastavil bom vse programe, ne bom pa nastavil nobenega uporabnika."));
        add_default_programs_v3(buf);
    }
    std::optional<TSplash> progress;
    if (how.own_progress) {
        progress.emplace();
        progress->Init(QStringLiteral("Trenutek..."));
    }
    const auto step = [&](int u) {
        if (progress)
            progress->SetText(QStringLiteral("Priprava podatkov: (") + QString::number(u) + QStringLiteral(") ") +
                              buf.users[static_cast<std::size_t>(u)].Podatki.Naziv + QStringLiteral("..."));
    };
    if (whole) {
        // The table is made once. Its program columns stay those of the first filling, even if the
        // program list in the buffer changes later.
        if (!mt_) create_memory_table();
        // All rows are prepared first and the table is emptied only afterwards. Position 0 isn't a
        // user and gets no row.
        std::vector<db::Row> rows;
        for (int u = 1; u < static_cast<int>(buf.users.size()); ++u) {
            step(u);
            rows.push_back(row_values(u));
        }
        mt_->empty_table();
        mt_->append_rows(std::move(rows));
    } else if (mt_ && ux < static_cast<int>(buf.users.size())) {
        step(ux);
        const QString name = buf.users[static_cast<std::size_t>(ux)].Podatki.Naziv;
        const int ix_ux = column_of(QStringLiteral("UX"));
        // Builds the new content row by row: the user's row is replaced, the others are copied. A
        // user with no row yet is added, which is how a newly entered user reaches the grid.
        std::vector<std::optional<db::Row>> visible;
        std::vector<db::Row> added;
        bool found = false;
        for (const db::Row& r : mt_->rows()) {
            // The user's row by its position: a renamed record ("--") still finds it.
            if (!found && r[static_cast<std::size_t>(ix_ux)].toInt() == ux) {
                found = true;
                visible.emplace_back(row_values(ux));
            } else
                visible.emplace_back(r);
        }
        // A placeholder of a deleted user replaces a row that is still there, but never gets a new
        // one.
        if (!found && name != QLatin1String(kDeletedUserName)) added.push_back(row_values(ux));
        mt_->apply_changes(std::move(visible), std::move(added));
    }
    reload_grid();
    if (how.disable_controls && grid_) {
        focus_user(0);
        if (ux > 1) focus_user(ux);
    }
    if (progress) progress->Done();
}

// Reloads the model and puts the cursor back on the same user and column. The user is remembered
// by the UX value and not by the row number, because a new or renamed user can shift the rows.
void Tvf_skupna_gesla_v3::reload_grid() {
    if (!ds_) return;
    int ux = 0;
    int column = 0;
    if (grid_ && grid_->currentIndex().isValid()) {
        ux = grid_->currentIndex().siblingAtColumn(column_of(QStringLiteral("UX"))).data().toInt();
        column = grid_->currentIndex().column();
    }
    ds_->reload();
    if (QTreeView* tree = tree_of(grid_)) tree->expandAll();
    // When the user's row is gone, focus_user returns false and the cursor stays where the reload
    // left it.
    if (ux > 0 && focus_user(ux) && grid_) grid_->setCurrentIndex(grid_->currentIndex().siblingAtColumn(column));
}

// Moves the cursor to the row of the user, or to the first user row when ux is 0 or less. Returns
// false, with the cursor unchanged, when there is no such row.
bool Tvf_skupna_gesla_v3::focus_user(int ux) {
    if (!grid_) return false;
    QAbstractItemModel* model = grid_->model();
    const int ix_ux = column_of(QStringLiteral("UX"));
    // Rows may be nested under group rows, so the search goes down into each row that has
    // children. Group rows themselves are never returned. A std::function is needed because the
    // lambda calls itself.
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            if (model->hasChildren(i)) {
                const QModelIndex inside = find(i);
                if (inside.isValid()) return inside;
                continue;
            }
            if (ux <= 0 || i.siblingAtColumn(ix_ux).data().toInt() == ux) return i;
        }
        return {};
    };
    const QModelIndex found = find({});
    if (!found.isValid()) return false;
    grid_->setCurrentIndex(found);
    grid_->scrollTo(found);
    return true;
}

// The first call builds the model, the columns and the grid; later calls only reload the model.
// Both then expand the groups, hide the UX column and fit the widths.
void Tvf_skupna_gesla_v3::NapolniCxGride() {
    if (!mt_) return;
    if (!ds_) {
        ds_ = new DatasetTableModel(mt_.get(), this);
        ds_->set_read_only(true);
        std::vector<TableColumn> columns;
        columns.push_back(TableColumn::value(QStringLiteral("UPORABNIK"), QStringLiteral("Uporabnik")));
        columns.push_back(TableColumn::value(QStringLiteral("WIN_USER"), QStringLiteral("Win-User")));
        // The columns follow the order of the table's fields, because column_of gives field
        // numbers that are used as model columns.
        for (int p = 1; p < buf.programi.size(); ++p)
            columns.push_back(TableColumn::value(buf.programi.at(p), buf.programi.at(p)));
        columns.push_back(TableColumn::value(QStringLiteral("PODJETJA"), QStringLiteral("Podjetja")));
        columns.push_back(TableColumn::value(QStringLiteral("PREPOVEDI"), QStringLiteral("Prepovedi")));
        columns.push_back(TableColumn::value(QStringLiteral("UX"), QStringLiteral("UX")));
        ds_->set_columns(std::move(columns));
        grid_ = make_users_grid(ResizePanel1, ds_, objectName());
        grid_->setItemDelegate(new UserCellDelegateV3(this, grid_));
        connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { EditUser(false); });
        // The focused cell has its own colour, so on each move of the cursor the cell left behind
        // must be repainted too; updating the whole viewport covers both.
        connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, grid_->viewport(),
                [this] { grid_->viewport()->update(); });
        if (auto* layout = qobject_cast<QVBoxLayout*>(ResizePanel1->layout())) {
            // Takes the item at position 1 out of the layout and puts the grid in its place, with
            // the stretch that lets it fill the space.
            delete layout->takeAt(1);
            layout->insertWidget(1, grid_, 1);
        }
        NastaviPolja();
    } else {
        ds_->reload();
    }
    if (QTreeView* tree = tree_of(grid_)) {
        tree->expandAll();
        // The column is hidden and not left out: the delegate, focus_user and CurrentUser read the
        // position from it.
        tree->setColumnHidden(column_of(QStringLiteral("UX")), true);
    }
    fit_columns();
}

void Tvf_skupna_gesla_v3::fit_columns() {
    QTreeView* tree = tree_of(grid_);
    if (!tree) return;
    for (int c = 0; c < tree->model()->columnCount(); ++c) {
        if (tree->isColumnHidden(c)) continue;
        tree->resizeColumnToContents(c);
        // Adds a small margin to the measured width: contents 92 wide give a column of 100.
        tree->setColumnWidth(c, tree->columnWidth(c) + 8);
    }
}

// Gives the buffer position of the user under the cursor, and his name if asked for. The result is
// 0, with an empty name, for no cursor, a group row, a deleted user or a position outside the
// list, so callers must stop at 0. It also moves the focus to the grid.
int Tvf_skupna_gesla_v3::CurrentUser(QString* name) {
    if (name) name->clear();
    if (!grid_) return 0;
    grid_->setFocus();
    const QModelIndex c = grid_->currentIndex();
    if (!c.isValid() || is_group_row(c)) return 0;
    int ux = c.siblingAtColumn(column_of(QStringLiteral("UX"))).data().toInt();
    const QString user = c.siblingAtColumn(column_of(QStringLiteral("UPORABNIK"))).data().toString();
    if (user == QLatin1String(kDeletedUserName)) return 0;
    // The index is asked by the name in the cell first. A name of 25 characters is cut to 20 in
    // the cell and normally isn't found, so the position from the UX column is used.
    if (const int pos = buf.position_of(user); pos > 0) ux = pos;
    if (ux <= 0 || ux >= static_cast<int>(buf.users.size())) return 0;
    // The name is returned from the record, because the one in the cell may be cut and would not
    // match the database row.
    const QString stored = buf.users[static_cast<std::size_t>(ux)].Podatki.Naziv;
    if (stored == QLatin1String(kDeletedUserName) || stored.isEmpty()) return 0;
    if (name) *name = stored;
    return ux;
}

// ---- groups ---------------------------------------------------------------------------------

int Tvf_skupna_gesla_v3::grouping_levels() const { return static_cast<int>(grid_view_groups(grid_).size()); }

void Tvf_skupna_gesla_v3::collapse_all_groups() {
    QTreeView* tree = tree_of(grid_);
    if (tree && grouping_levels() > 0) tree->collapseAll();
}

void Tvf_skupna_gesla_v3::expand_all_groups() {
    QTreeView* tree = tree_of(grid_);
    if (tree && grouping_levels() > 0) tree->expandAll();
}

// With one level of grouping this equals expanding everything. With more, all is collapsed first,
// so deeper groups opened earlier don't stay open.
void Tvf_skupna_gesla_v3::expand_first_level() {
    QTreeView* tree = tree_of(grid_);
    const int levels = grouping_levels();
    if (!tree || levels == 0) return;
    // Drawing is paused so the collapsed state in between isn't shown; it must be switched on
    // again at the end.
    tree->setUpdatesEnabled(false);
    if (levels == 1)
        tree->expandAll();
    else {
        tree->collapseAll();
        tree->expandToDepth(0);
    }
    tree->setUpdatesEnabled(true);
}

void Tvf_skupna_gesla_v3::expand_first_two_levels() {
    QTreeView* tree = tree_of(grid_);
    const int levels = grouping_levels();
    if (!tree || levels == 0) return;
    tree->setUpdatesEnabled(false);
    if (levels <= 2)
        tree->expandAll();
    else {
        tree->collapseAll();
        // Depth counts from 0, so 1 opens the first two levels. In expand_first_level the value 0
        // opens just the first.
        tree->expandToDepth(1);
    }
    tree->setUpdatesEnabled(true);
}

// ---- the opener -------------------------------------------------------------------------------

void show_user_administration_v3(const QStringList& site_programs, TSplash* progress) {
    // The connection must be open before the form exists, since the form and its commands find it
    // by name.
    std::unique_ptr<db::Connection> register_connection = OpenRegisterConnection();
    {
        // The inner block ends the form's life before the connection is closed, so nothing in the
        // form can still use it afterwards.
        Tvf_skupna_gesla_v3 form;
        form.Progress = progress;
        form.NamesceniProgrami = site_programs;
        form.actSkupnaGeslaVklopExecute(false);
        show_modal_and_wait(form);
    }
    CloseConnection(register_connection);
}

}  // namespace zeter
