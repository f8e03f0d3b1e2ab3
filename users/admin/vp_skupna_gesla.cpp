/*
 * Runs the window in which users, passwords and rights are administered. FormShow reads companies,
 * programs, users and rights into the matrix m, KreirajMemTabele turns the matrix into rows of the
 * memory table mt_, and NapolniCxGride puts a model and a grid over that table. Commands take
 * their target from GetFocusedCell, change matrix and store inside a Change, and then refresh the
 * rows concerned. The hidden columns FX and UX carry the company and user index of a row and link
 * the grid back to the matrix. All indexes into the matrix count from 1.
 */
#include "users/admin/vp_skupna_gesla.h"

#include "forms/base/modal_wait.h"
#include "forms/dialogs/program_file_dialog.h"
#include "core/db/connection.h"
#include "core/db/connection_manager.h"
#include "core/db/db_error.h"
#include "core/lookups/code_list_registry.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/settings/settings.h"
#include "core/sql/explicit_transactions.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "users/admin/command_panel.h"
#include "users/admin/users_cell_delegate.h"
#include "users/line_break.h"
#include "users/password_wipe.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <optional>

namespace zeter {

namespace {

// The view's own focus frame would lie over the focused cell's colours.
class NoFocusFrameStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameFocusRect) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

}  // namespace

// Makes one line of the menus: line breaks become two blanks, the ends are trimmed and 30
// characters are kept, the width of a program column in the memory table. Menus that are empty or
// hold only blanks and breaks give "--", so the result is never empty.
QString rights_cell_text(const QString& menus) {
    QString text = menus;
    text.replace(users::kCrLf, QStringLiteral("  "));
    text = text.trimmed();
    if (text.isEmpty()) return QStringLiteral("--");
    return text.left(30);
}

// The cells of the grid as the administration draws them: inactive users, users with a
// password set in this window, the focused cell and the frame of a program's deletion.
class UserCellDelegate : public UsersCellDelegate {
public:
    UserCellDelegate(Tvf_skupna_gesla* form, QAbstractItemView* grid) : UsersCellDelegate(grid), form_(form) {}

protected:
    // Later colours win over earlier ones: selection, then inactive or new password, then the
    // focused cell. With none of them Qt's own drawing is used.
    void paint_cell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const int ux = index.siblingAtColumn(form_->column_of(QStringLiteral("UX"))).data().toInt();
        bool inactive = false;
        bool new_password = false;
        // A missing UX column or value reads as 0 and fails this test, so the cell is drawn
        // without a user's colours.
        if (ux >= 1 && ux <= form_->m.MaxUsers()) {
            inactive = form_->m.Users[static_cast<std::size_t>(ux)].Neaktiven;
            new_password = !form_->m.Users[static_cast<std::size_t>(ux)].SprGeslo.isEmpty();
        }
        QColor background;
        QColor text;
        if (o.state & QStyle::State_Selected) {
            background = o.palette.color(QPalette::Highlight);
            text = Qt::white;
        }
        // An inactive user is shown as inactive even when a new password is also waiting.
        if (inactive) {
            background = QColor(0xFF, 0xCC, 0xCC);
            text = Qt::black;
        } else if (new_password) {
            background = QColor(0x83, 0xA9, 0xE9);
            text = Qt::black;
        }
        const QAbstractItemView* view = form_->grid();
        const bool focused = view && view->currentIndex() == index;
        if (focused) {
            background = QColor(0x00, 0x00, 0x80);
            text = Qt::white;
        }
        if (!background.isValid()) {
            // Calls Qt's class directly: UsersCellDelegate::paint would come back to this method
            // without end.
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(o.rect, background);
        QRect text_rect = o.rect.adjusted(3, 0, -3, 0);
        // Four filled bars, 3 pixels thick, make the frame. QRect::bottom() is the last row
        // inside: a frame with top 1 and height 18 has bottom 18, so the lower bar starts at 16
        // and covers 16 to 18. The same holds for right().
        if (focused && form_->BrisanjePravicIdx == 1) {
            const QRect frame = o.rect.adjusted(1, 1, -1, -1);
            const QColor red(0xFF, 0x00, 0x00);
            painter->fillRect(QRect(frame.left(), frame.top(), frame.width(), 3), red);
            painter->fillRect(QRect(frame.left(), frame.bottom() - 2, frame.width(), 3), red);
            painter->fillRect(QRect(frame.left(), frame.top(), 3, frame.height()), red);
            painter->fillRect(QRect(frame.right() - 2, frame.top(), 3, frame.height()), red);
            text_rect = frame.adjusted(5, 2, -5, -2);
        }
        painter->setPen(text);
        painter->setFont(o.font);
        painter->drawText(text_rect, Qt::AlignLeft | Qt::AlignVCenter,
                          o.fontMetrics.elidedText(o.text, Qt::ElideRight, text_rect.width()));
        painter->restore();
    }

private:
    Tvf_skupna_gesla* form_;
};

// ---- one unit of work -------------------------------------------------------------------

Tvf_skupna_gesla::Change::Change(Tvf_skupna_gesla& form) : form_(form), users_(form.m.Users) {
    // From here reload_grid only notes that the grid is stale. It is a counter, so changes may
    // nest; finish() takes back exactly this one step.
    ++form.hold_grid_;
    // The rows are copied along with the users, so a failed change can restore the table without
    // building it again from the matrix.
    if (form.mt_)
        for (const db::Row& r : form.mt_->rows()) rows_.push_back(r);
    db::Connection* c = db::find_connection(form.m.connection_name());
    // The object still exists with ok() false: callers run through their steps without writing,
    // and finish() releases the grid and reports the failure.
    if (!c || !c->connected()) {
        show_error(QStringLiteral("Povezava ") + form.m.connection_name() + QStringLiteral(" ni odprta."));
        ok_ = false;
        return;
    }
    // Without a transaction each step would be stored alone: no step runs.
    started_ = start_unit_transaction(c);
    ok_ = started_;
}

// Leaving a command without finish() counts as failure: the transaction is rolled back and matrix
// and rows are restored.
Tvf_skupna_gesla::Change::~Change() {
    if (!done_) {
        ok_ = false;
        finish();
    }
}

// Once a step has failed, ok() stays false whatever follows. The argument is worked out before the
// call, so callers write change.ok() && ... to keep a later write from running at all.
bool Tvf_skupna_gesla::Change::step(bool ok) {
    if (!ok) ok_ = false;
    return ok_;
}

// Closes the transaction first, then restores the memory if needed, and reloads the grid last, so
// the grid shows the final state. A second call does nothing and repeats the result.
bool Tvf_skupna_gesla::Change::finish() {
    if (done_) return ok_;
    done_ = true;
    // Released before the reload below, which otherwise would only mark the grid stale again.
    --form_.hold_grid_;
    db::Connection* c = db::find_connection(form_.m.connection_name());
    // A connection lost on the way makes the change fail, even if the steps before it succeeded.
    if (!c || !c->connected()) ok_ = false;
    else if (ok_)
        ok_ = commit_transaction(c);  // a failed commit is reported and rolled back
    else if (started_)
        rollback_transaction(c);
    if (!ok_) {
        // Replaces the vector as a whole: references into m.Users taken during the change are
        // invalid after a failed finish().
        form_.m.Users = std::move(users_);
        if (form_.mt_) {
            form_.mt_->empty_table();
            form_.mt_->append_rows(std::move(rows_));
            form_.grid_stale_ = true;
        }
    }
    // With changes nested, only the outermost one reloads; an inner one leaves the stale mark for
    // it.
    if (form_.grid_stale_ && form_.hold_grid_ == 0) form_.reload_grid();
    if (ok_) return true;
    show_error(QStringLiteral("Sprememba ni shranjena: podatki so ostali, kot so bili."));
    return false;
}

// ---- the window ---------------------------------------------------------------------------

Tvf_skupna_gesla::Tvf_skupna_gesla(QWidget* parent) : Tvf_n_prazna_cel(parent) {
    setObjectName(QStringLiteral("vf_skupna_gesla"));
    setWindowModality(Qt::ApplicationModal);
    position().switches().lahko_resize_preko_mainmenu = true;
    grids().switches().BarvajZePobarvane = true;
    if (position().Maksimizirana()) setWindowState(windowState() | Qt::WindowMaximized);
    code_list_registry();  // made with SM, ZAVIZ and UPORABNIK_PODATKI on first use

    QString caption = QStringLiteral("Administracija uporabnikov in gesel");
    // Negative ids stand for administrators: -3 and -2 have their own titles, other negative ids
    // take theirs from the setting, and from 0 up the caption gets no addition.
    const int id = current_company().user_id;
    if (id == -3)
        caption += QStringLiteral(" (Administrator: QOR-Admin)");
    else if (id == -2)
        caption += QStringLiteral(" (Administrator: Kalvesta-Admin)");
    else if (id < 0)
        caption += QStringLiteral(" (Administrator: ") +
                   read_setting(QStringLiteral("SKUPNA_GESLA"), QStringLiteral("SKUPINSKI_ADMINISTRATOR"),
                                QStringLiteral("Skupinski administrator"), true)
                       .toString() +
                   QStringLiteral(")");
    setWindowTitle(caption);

    create_actions();
    vc_key->bind(vk::Escape, this, &Tvf_skupna_gesla::vc_keyEscape_);
    resize(1100, 700);
}

Tvf_skupna_gesla::~Tvf_skupna_gesla() {
    // The view and the model go before their table.
    delete grid_;
    delete ds_;
    // FormClose wipes the passwords too; this covers a window destroyed without having been
    // closed.
    for (RecUporabnikFirmeProgrami& u : m.Users) wipe_password(u.SprGeslo);
}

void Tvf_skupna_gesla::vc_keyEscape_(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    leave();
}

// Serves double clicks that reach the window itself; those on cells come through the grid's
// doubleClicked signal.
void Tvf_skupna_gesla::mouseDoubleClickEvent(QMouseEvent* event) {
    Tvf_n_prazna_cel::mouseDoubleClickEvent(event);
    EditUserRights();
}

// Null when no direct child has that name. create_actions uses the result without a test, so the
// names there must match the command table.
QAction* Tvf_skupna_gesla::action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

QPushButton* Tvf_skupna_gesla::button(const QString& name) const { return findChild<QPushButton*>(name); }

// The commands are made first, because the tips and the context menu below look them up by name.
// Renaming one in the table means changing it in the places below as well.
void Tvf_skupna_gesla::create_actions() {
    CommandPanel panel = begin_command_panel(ResizePanel1);
    pnlCommands_ = panel.commands;
    add_panel_commands(
        this, panel,
        {
            {"actDodajUporabnika", "F2 Dodaj novega Uporabnika", "F2", [this] { AddUser(); }, 1},
            {"actDodajPravice", "Alt-F2 Dodaj pravice Uporabnika", "Alt+F2", [this] { AddUserRights(); }, 1},
            {"actUrediPravice", "F3 Uredi pravice Uporabnika", "F3", [this] { EditUserRights(); }, 1},
            {"actKopirajUporabnika", "F4 Kopiraj pravice uporabnika", "F4", [this] { CopyUserRights(); }, 1},
            {"actKopirajPodjetje", "F5 Kopiraj pravice Podjetja", "F5", [this] { CopyCompanyRights(); }, 1},
            {"actKopirajProgram", "Alt-F5 Kopiraj pravice programa", "Alt+F5", [this] { CopyProgramRights(); }, 1},
            {"actPodatkiUporabnika", "F6 Podatki izbranega Uporabnika", "F6", [this] { EditUserData(); }, 2},
            {"actBrisiProgram", "F7 Brisanje pravic Programa", "F7", [this] { DeleteRights(1); }, 2},
            {"actBrisiPodjetje", "Alt-F7 Brisanje pravic Podjetja", "Alt+F7", [this] { DeleteRights(2); }, 2},
            {"actBrisiUporabnika", "Brisanje Uporabnika", "", [this] { DeleteRights(3); }, 2},
            {"actPosljiEmail", "F8 Poslji Email", "F8", [this] { actPosljiEmailExecute(); }, 2},
            {"actIzhod", "ESC Izhod", "", [this] { leave(); }, 2},
            {"actIzpisPreglednice", "Izpis preglednice", "", [this] { PrintGrid(); }, 0},
            {"actNastavitveGesel", "Nastavitve za skupna gesla", "", [this] { PolicySettings(); }, 0},
        });
    action(QStringLiteral("actUrediPravice"))->setToolTip(QStringLiteral("Urejanje pravic označenega uporabnika za označeni program"));
    action(QStringLiteral("actBrisiProgram"))
        ->setToolTip(QStringLiteral("Brisanje pravic uporabnika za dostopa do izbranega programa v tabeli"));
    // Copies the tip from the action, so the action's own tip must be set before this.
    button(QStringLiteral("btnUrediPravice"))->setToolTip(action(QStringLiteral("actUrediPravice"))->toolTip());
    button(QStringLiteral("btnBrisiProgram"))->setToolTip(action(QStringLiteral("actBrisiProgram"))->toolTip());

    QHBoxLayout* top = panel.top;
    add_panel_button(this, top, QStringLiteral("btnPogledPodjetja"), QStringLiteral("Pogled po Podjetjh"),
                     [this] { view_by_companies(); });
    add_panel_button(this, top, QStringLiteral("btnPogledUporabniki"), QStringLiteral("Pogled po Uporabnikih"),
                     [this] { view_by_users(); });
    top->addSpacing(12);
    auto* grouping = new QLabel(QStringLiteral("Grupiranje"), this);
    grouping->setObjectName(QStringLiteral("barGrupiranje"));
    top->addWidget(grouping);
    add_panel_button(this, top, QStringLiteral("btnSkrciVse"), QString::fromUtf8("Skrči vse skupine"),
                     [this] { collapse_all_groups(); });
    add_panel_button(this, top, QStringLiteral("btnRazpriVse"), QStringLiteral("Razpri vse skupine"),
                     [this] { expand_all_groups(); });
    add_panel_button(this, top, QStringLiteral("btnRazpri1"), QStringLiteral("Razpri samo 1. nivo"),
                     [this] { expand_first_level(); });
    add_panel_button(this, top, QStringLiteral("btnRazpri12"), QStringLiteral("Razpri samo 1. in 2. nivo"),
                     [this] { expand_first_two_levels(); });
    top->addStretch(1);
    add_panel_button(this, top, QStringLiteral("btnIzvozXls"), QStringLiteral("Izvoz v Xls(x)"), [this] { ExportGrid(); });
    finish_command_panel(panel);

    popup_ = new QMenu(this);
    const struct {
        const char* caption;
        const char* action;
    } items[] = {{"Nastavi pravice uporabnika", "actUrediPravice"},
                 {"Kopiraj pravice uporabnika", "actKopirajUporabnika"},
                 {"Kopiraj pravice podjetja", "actKopirajPodjetje"},
                 {"Kopiraj pravice programa", "actKopirajProgram"},
                 {"Nastavi podatke uporabnika", "actPodatkiUporabnika"},
                 {"Briši pravice programa", "actBrisiProgram"},
                 {"Nastavitve za skupna gesla", "actNastavitveGesel"}};
    for (const auto& item : items) {
        QAction* target = action(QString::fromLatin1(item.action));
        QAction* a = popup_->addAction(QString::fromUtf8(item.caption));
        // Triggers the command's action instead of calling the method, so a disabled command does
        // nothing from the menu either.
        connect(a, &QAction::triggered, target, &QAction::trigger);
    }
}

// False while a button or a tab control has the keyboard focus; the commands that ask this then
// return without a message. With no focused widget the command may run.
bool Tvf_skupna_gesla::command_allowed() const {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return true;
    return !qobject_cast<QAbstractButton*>(focus) && !qobject_cast<QTabBar*>(focus) &&
           !qobject_cast<QTabWidget*>(focus);
}

void Tvf_skupna_gesla::FormShow() {
    Tvf_n_prazna_cel::FormShow();
    if (pnlButtons) pnlButtons->hide();
    // Reading and building happen on the first show only; a later show keeps the matrix, the table
    // and the grid.
    if (grid_built_) return;
    grid_built_ = true;
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    // Set before the lists are read. All four reads must be done before KreirajMemTabele, which
    // makes a column for each program and rows from users, companies and rights.
    m.SiteProgramCodes = NamesceniProgrami;
    splash.SetText(QStringLiteral("Branje seznama podjetij..."), true);
    m.BeriSeznamPodjetij();
    splash.SetText(QStringLiteral("Branje seznama programov..."), true);
    m.BeriSeznamProgramov();
    splash.SetText(QStringLiteral("Branje seznama uporabnikov..."), true);
    m.BeriSeznamUporabnikov();
    splash.SetText(QStringLiteral("Branje pravic uporabnikov..."), true);
    m.BeriPraviceUporabnikov(&splash);
    load_password_policy(ParamGesla, m.connection_name());
    splash.SetText(QStringLiteral("Priprava preglednice..."), true);
    FormResize();
    mt_.reset();
    // From 1 to 0 means all users, which also creates the table. No model exists yet, so the
    // reload at its end does nothing and NapolniCxGride, which needs the table, comes next.
    KreirajMemTabele(1, 0, 0, 0, {.disable_controls = true, .own_progress = true});
    NapolniCxGride(1);
    splash.Done();
    if (QTreeView* tree = tree_of(grid_)) {
        // Hidden but kept in the model: painting, focusing and GetFocusedCell read the indexes
        // from these two columns.
        tree->setColumnHidden(column_of(QStringLiteral("FX")), true);
        tree->setColumnHidden(column_of(QStringLiteral("UX")), true);
    }
    if (grid_) grid_->setFocus();
    view_by_companies();  // grouped, expanded and its columns fitted once
}

// IxIzhod stays 0 until leave() has its question confirmed, so closing the window in another way
// is refused unless closing_on_request() allows it.
void Tvf_skupna_gesla::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna_cel::FormCloseQuery(CanClose);
    if (IxIzhod == 0 && !closing_on_request()) CanClose = false;
}

void Tvf_skupna_gesla::FormClose() {
    Tvf_n_prazna_cel::FormClose();
    // The clear passwords live only while the window is open.
    for (RecUporabnikFirmeProgrami& u : m.Users) wipe_password(u.SprGeslo);
}

void Tvf_skupna_gesla::leave() {
    if (!ask_confirmation(QString::fromUtf8("Ali zares želiš zapustiti Administracijo uporabnikov?"), {}, false))
        return;
    // Must be set before close(), since FormCloseQuery refuses while it is 0.
    IxIzhod = 2;
    close();
}

// ---- the memory table and the grid ---------------------------------------------------

void Tvf_skupna_gesla::create_memory_table() {
    mt_ = std::make_unique<memdata::MemDataset>(QStringLiteral("mt"));
    // The order of fields is shared with row_values, which fills rows by position, and with the
    // column list in NapolniCxGride: three texts, the programs, FX, UX. A new field has to be
    // added in all three at the same place.
    mt_->add_field(QStringLiteral("PODJETJE"), db::FieldType::VarChar, 40);
    mt_->add_field(QStringLiteral("UPORABNIK"), db::FieldType::VarChar, 20);
    mt_->add_field(QStringLiteral("WIN_USER"), db::FieldType::VarChar, 70);
    for (int p = 1; p <= m.MaxBufProgrami(); ++p) mt_->add_field(m.BufProgrami[p], db::FieldType::VarChar, 30);
    mt_->add_field(QStringLiteral("FX"), db::FieldType::Integer);
    mt_->add_field(QStringLiteral("UX"), db::FieldType::Integer);
    mt_->set_cut_long_texts(true);
    mt_->add_index(QStringLiteral("IDX"), QStringLiteral("FX;UX"));
    mt_->open();
    mt_->set_active_index(QStringLiteral("IDX"));
}

// Gives -1 while there is no memory table. The number serves as field index and as grid column
// alike, because both have the same order.
int Tvf_skupna_gesla::column_of(const QString& field) const {
    return mt_ ? mt_->field_index(field) : -1;
}

QString Tvf_skupna_gesla::cell_text(const RecUporabnikProgram& e) const { return rights_cell_text(e.Menuji); }

// Prepares what is the same for many rows, once per fill. program_columns maps a program code to
// its columns, several if the code is listed twice. Company 7 named ABC becomes "007 - ABC", cut
// to 40 characters; longer numbers are not shortened. Slot 0 of companies stays empty.
Tvf_skupna_gesla::RowParts Tvf_skupna_gesla::row_parts() const {
    RowParts parts;
    for (int p = 1; p <= m.MaxBufProgrami(); ++p) parts.program_columns[m.BufProgrami[p]].push_back(p);
    parts.companies.resize(m.BufFirme.size());
    for (std::size_t f = 1; f < m.BufFirme.size(); ++f)
        parts.companies[f] = (QStringLiteral("%1").arg(m.BufFirme[f].Sifra, 3, 10, QLatin1Char('0')) +
                              QStringLiteral(" - ") + m.BufFirme[f].Naziv)
                                 .left(40);
    return parts;
}

// Builds one row in the field order of create_memory_table. ux and fx must be valid positions in
// Users and BufFirme, as they are not checked here. parts is changed along the way, because texts
// already made are kept in it.
std::vector<QVariant> Tvf_skupna_gesla::row_values(int ux, int fx, RowParts& parts) const {
    const RecUporabnikFirmeProgrami& user = m.Users[static_cast<std::size_t>(ux)];
    const int programs = m.MaxBufProgrami();
    std::vector<QVariant> row;
    // The five are company, user, Windows name, FX and UX: 3 programs make 8 values.
    row.reserve(static_cast<std::size_t>(programs) + 5);
    row.push_back(parts.companies[static_cast<std::size_t>(fx)]);
    row.push_back(user.Naziv.left(20));
    row.push_back(user.WinUser.left(70));
    // A user may hold fewer companies than the list has; the program columns then all show "--".
    const RecUporabnikFirma* company =
        static_cast<std::size_t>(fx) < user.Firme.size() ? &user.Firme[static_cast<std::size_t>(fx)] : nullptr;
    // Each program's column shows the first of the company's entries of that program.
    std::vector<QString> texts(static_cast<std::size_t>(programs) + 1);
    if (company)
        for (std::size_t k = 1; k < company->Programi.size(); ++k) {
            const RecUporabnikProgram& e = company->Programi[k];
            const auto columns = parts.program_columns.constFind(e.ImeProg);
            if (columns == parts.program_columns.constEnd()) continue;
            for (const int p : *columns) {
                QString& text = texts[static_cast<std::size_t>(p)];
                // A null text means not yet filled. cell_text never gives a null text, so the
                // first entry of a program stays and later ones are passed over.
                if (!text.isNull()) continue;
                // Users often share the same menus, so the shortened text is made once for each
                // distinct value and looked up after that.
                auto made = parts.cells.constFind(e.Menuji);
                if (made == parts.cells.constEnd()) made = parts.cells.insert(e.Menuji, cell_text(e));
                text = *made;
            }
        }
    for (int p = 1; p <= programs; ++p) {
        const QString& text = texts[static_cast<std::size_t>(p)];
        row.push_back(text.isNull() ? QStringLiteral("--") : text);
    }
    row.push_back(fx);
    row.push_back(ux);
    return row;
}

// Brings the memory table in line with the matrix for users MinIx to MaxIx; a MaxIx below 1 means
// up to the last user, and 0 for Fx or Px means all companies or programs. A whole fill replaces
// the rows; a partial one overwrites the rows it meets and appends new ones, but removes none.
void Tvf_skupna_gesla::KreirajMemTabele(int MinIx, int MaxIx, int Fx, int Px, MemTablesFill how) {
    // (1, 0) is a whole fill; (5, 5) and also (1, 1) are partial. Fx and Px do not count here.
    const bool whole = MinIx <= 1 && MaxIx <= 0;
    if (whole && m.MaxUsers() == 0) m.warn_when_no_users();
    if (whole && !mt_) create_memory_table();
    // A partial fill before the table exists has nothing to refresh.
    if (!mt_) return;
    std::optional<TSplash> splash;
    if (how.own_progress) {
        splash.emplace();
        splash->Init(QStringLiteral("Trenutek..."));
    }
    const int first_user = std::max(MinIx, 1);
    const int last_user = MaxIx < 1 ? m.MaxUsers() : std::min(MaxIx, m.MaxUsers());
    const int f1 = Fx > 0 ? Fx : 1;
    const int f2 = Fx > 0 ? std::min(Fx, m.MaxBufFirme()) : m.MaxBufFirme();
    const int p1 = Px > 0 ? Px : 1;
    const int p2 = Px > 0 ? std::min(Px, m.MaxBufProgrami()) : m.MaxBufProgrami();
    const int ix_fx = column_of(QStringLiteral("FX"));
    const int ix_ux = column_of(QStringLiteral("UX"));

    std::vector<std::optional<db::Row>> visible;
    QHash<qint64, std::size_t> place;  // (FX, UX) -> row
    if (!whole) {
        visible.reserve(mt_->rows().size());
        for (const db::Row& r : mt_->rows()) {
            // Packs both indexes into one key, FX in the upper 32 bits: FX 3 and UX 7 give
            // 12884901895. The lookup below must build the key in the same way.
            place.insert((r[static_cast<std::size_t>(ix_fx)].toLongLong() << 32) | r[static_cast<std::size_t>(ix_ux)].toLongLong(),
                         visible.size());
            visible.emplace_back(r);
        }
    }
    RowParts parts = row_parts();
    std::vector<db::Row> added;
    for (int u = first_user; u <= last_user; ++u) {
        const RecUporabnikFirmeProgrami& user = m.Users[static_cast<std::size_t>(u)];
        // The name "--" marks an entry that is no real user; GetFocusedCell also treats it as no
        // user.
        if (user.Naziv == QLatin1String("--")) continue;
        if (splash)
            splash->SetText(QStringLiteral("Priprava podatkov: (") + QString::number(u) + QStringLiteral(") ") +
                            user.Naziv + QStringLiteral("..."));
        bool wrote = false;
        for (int f = f1; f <= f2; ++f) {
            // A company gets a row only when the user has rights there to a listed program between
            // p1 and p2.
            bool holds = false;
            if (static_cast<std::size_t>(f) < user.Firme.size()) {
                const std::vector<RecUporabnikProgram>& programs = user.Firme[static_cast<std::size_t>(f)].Programi;
                for (std::size_t k = 1; k < programs.size() && !holds; ++k) {
                    if (!programs[k].UporabnikObstaja) continue;
                    const auto columns = parts.program_columns.constFind(programs[k].ImeProg);
                    // A code without a column gives 0, which lies below p1 and so never counts.
                    const int p = columns == parts.program_columns.constEnd() ? 0 : columns->front();
                    holds = p >= p1 && p <= p2;
                }
            }
            if (!holds) continue;
            wrote = true;
            // Ends up on the last row written, which callers use to set the focus.
            MemFx = f;
            MemUx = u;
            db::Row values = row_values(u, f, parts);
            if (!whole) {
                const auto it = place.constFind((qint64(f) << 32) | u);
                // The row is already in the table: it is replaced where it stands instead of being
                // added a second time.
                if (it != place.constEnd()) {
                    visible[*it] = std::move(values);
                    continue;
                }
            }
            added.push_back(std::move(values));
        }
        // A user without rights still gets one row, under the first company, so that he can be
        // seen and chosen. Only a whole fill does this.
        if (whole && !wrote && m.MaxBufFirme() >= f1) {
            MemFx = f1;
            MemUx = u;
            added.push_back(row_values(u, f1, parts));
        }
    }
    if (whole) {
        mt_->empty_table();
        mt_->append_rows(std::move(added));
    } else {
        mt_->apply_changes(std::move(visible), std::move(added));
    }
    reload_grid();
    if (how.disable_controls && grid_) {
        focus_row(0, 0);
        if (MinIx > 1) focus_row(MemFx, MemUx);
    }
    if (splash) splash->Done();
}

// Reloads the model and sets the focus back to the same company, user and field, since row numbers
// may have changed. While a Change is open it only notes the need, and finish() calls it again.
void Tvf_skupna_gesla::reload_grid() {
    if (!ds_) return;
    if (hold_grid_ > 0) {
        grid_stale_ = true;
        return;
    }
    grid_stale_ = false;
    int fx = 0, ux = 0;
    QString field;
    if (grid_ && grid_->currentIndex().isValid()) {
        const QModelIndex c = grid_->currentIndex();
        fx = c.siblingAtColumn(column_of(QStringLiteral("FX"))).data().toInt();
        ux = c.siblingAtColumn(column_of(QStringLiteral("UX"))).data().toInt();
        // The field is remembered by name, which works because the grid's columns follow the order
        // of the table's fields.
        field = mt_->field_def(c.column()).name;
    }
    ds_->reload();
    if (QTreeView* tree = tree_of(grid_)) tree->expandAll();
    // ux is 0 when nothing or a group row was focused; then no focus is restored.
    if (ux > 0) focus_row(fx, ux, field);
}

// Searches groups and rows from the top for the row with these indexes; 0 and 0 mean the first
// data row. An empty field keeps the current column. False, with the focus left where it was, when
// no such row is shown.
bool Tvf_skupna_gesla::focus_row(int fx, int ux, const QString& field) {
    if (!grid_) return false;
    QAbstractItemModel* model = grid_->model();
    int column = field.isEmpty() ? (grid_->currentIndex().isValid() ? grid_->currentIndex().column() : 0)
                                 : column_of(field);
    if (column < 0) column = 0;
    const int ix_fx = column_of(QStringLiteral("FX"));
    const int ix_ux = column_of(QStringLiteral("UX"));
    std::function<QModelIndex(const QModelIndex&)> find = [&](const QModelIndex& parent) -> QModelIndex {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            const QModelIndex i = model->index(r, 0, parent);
            // A group row is never a result itself: its inside is searched, and the search goes on
            // with the next row if nothing is found there.
            if (model->hasChildren(i)) {
                const QModelIndex inside = find(i);
                if (inside.isValid()) return inside;
                continue;
            }
            if (fx == 0 && ux == 0) return i;  // the first data row
            if (i.siblingAtColumn(ix_fx).data().toInt() == fx && i.siblingAtColumn(ix_ux).data().toInt() == ux)
                return i;
        }
        return {};
    };
    const QModelIndex found = find({});
    if (!found.isValid()) return false;
    grid_->setCurrentIndex(found.siblingAtColumn(column));
    grid_->scrollTo(grid_->currentIndex());
    return true;
}

void Tvf_skupna_gesla::NapolniCxGride(int) {
    if (!mt_) return;
    TSplash splash;
    splash.Init(QStringLiteral("Trenutek..."));
    splash.SetText(QStringLiteral("Pregled podatkov..."), true);
    ds_ = new DatasetTableModel(mt_.get(), this);
    ds_->set_read_only(true);
    std::vector<TableColumn> columns;
    // Same order as the fields in create_memory_table, because column_of gives a field index that
    // is used as a column number. The program code is also the caption, by which GetFocusedCell
    // recognises a program column.
    columns.push_back(TableColumn::value(QStringLiteral("PODJETJE"), QStringLiteral("Podjetje")));
    columns.push_back(TableColumn::value(QStringLiteral("UPORABNIK"), QStringLiteral("Uporabnik")));
    columns.push_back(TableColumn::value(QStringLiteral("WIN_USER"), QStringLiteral("Win-User")));
    for (int p = 1; p <= m.MaxBufProgrami(); ++p) columns.push_back(TableColumn::value(m.BufProgrami[p], m.BufProgrami[p]));
    columns.push_back(TableColumn::value(QStringLiteral("FX"), QStringLiteral("FX")));
    columns.push_back(TableColumn::value(QStringLiteral("UX"), QStringLiteral("UX")));
    ds_->set_columns(std::move(columns));
    grid_ = make_users_grid(ResizePanel1, ds_, objectName());
    // The delegate takes note of the grid's current delegate while being constructed, before it is
    // installed in its place.
    grid_->setItemDelegate(new UserCellDelegate(this, grid_));
    // Made from the style's name, because a QProxyStyle built on a style object would take
    // ownership of the shared one. setStyle does not take ownership either, so the grid becomes
    // the parent.
    auto* style = new NoFocusFrameStyle(grid_->style()->name());
    style->setParent(grid_);
    grid_->setStyle(style);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popup_->popup(grid_->viewport()->mapToGlobal(at)); });
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] { EditUserRights(); });
    // The focused cell's colours come from currentIndex() during painting, so a move of the focus
    // repaints the old cell as well as the new one.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, grid_->viewport(),
            [this] { grid_->viewport()->update(); });
    if (auto* layout = qobject_cast<QVBoxLayout*>(ResizePanel1->layout())) {
        // In place of the stretch between the top bar and the command panel.
        delete layout->takeAt(1);
        layout->insertWidget(1, grid_, 1);
    }
    NastaviPolja();
    splash.SetText(QStringLiteral("Prikaz podatkov..."), true);
    splash.Done();
}

// Widens the visible columns to their data plus 8 pixels. widths runs parallel to shown, not to
// the column numbers: with columns 1, 2 and 5 shown, widths[2] belongs to column 5.
void Tvf_skupna_gesla::fit_columns() {
    QTreeView* tree = tree_of(grid_);
    if (!tree) return;
    std::vector<int> shown;
    for (int c = 0; c < tree->model()->columnCount(); ++c)
        if (!tree->isColumnHidden(c)) shown.push_back(c);
    const std::vector<int> widths = data_rows_widths(tree, shown);
    for (std::size_t i = 0; i < shown.size(); ++i) tree->setColumnWidth(shown[i], widths[i] + 8);
}

// Translates the current cell into matrix indexes. user is 0 on a group row, without a grid or
// without a usable user, and callers must test it first: company and program get usable-looking
// values even then.
FocusedCell Tvf_skupna_gesla::GetFocusedCell() {
    FocusedCell cell;
    if (!grid_) return cell;
    grid_->setFocus();
    const QModelIndex c = grid_->currentIndex();
    if (c.isValid() && !is_group_row(c)) {
        cell.user = c.siblingAtColumn(column_of(QStringLiteral("UX"))).data().toInt();
        cell.company = c.siblingAtColumn(column_of(QStringLiteral("FX"))).data().toInt();
    }
    if (cell.user < 0 || cell.user > m.MaxUsers()) cell.user = 0;
    int column = c.isValid() ? c.column() : 0;
    // Only a fallback: on the user name, column 1, program becomes 2 although no program was
    // chosen. program_column tells whether the cell really belongs to a program.
    cell.program = column + 1;
    const QString caption = grid_->model()->headerData(column, Qt::Horizontal).toString();
    if (const int p = m.ProgramColumnIndex(caption); p > 0 && c.isValid()) {
        cell.program = p;
        cell.program_column = true;
    }
    if (cell.company < 1) cell.company = 1;
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. Without programs the result is 1, and program_code stays empty.
    cell.program = std::clamp(cell.program, 1, std::max(m.MaxBufProgrami(), 1));
    if (cell.user > 0) cell.user_name = m.Users[static_cast<std::size_t>(cell.user)].Naziv;
    if (cell.user > 0 && cell.user_name == QLatin1String("--")) cell.user = 0;
    if (cell.program <= m.MaxBufProgrami()) cell.program_code = m.BufProgrami[cell.program];
    return cell;
}

// ---- views and groups -----------------------------------------------------------------

void Tvf_skupna_gesla::apply_view(const QString& group_field) {
    QTreeView* tree = tree_of(grid_);
    if (!tree) return;
    tree->setUpdatesEnabled(false);
    // The old grouping goes first and the hidden columns are shown again, so that the field
    // grouped before returns as a column. The new group field is then hidden, as the group rows
    // carry its text.
    group_grid_view(grid_, {});
    for (int c = 0; c < tree->model()->columnCount(); ++c) tree->setColumnHidden(c, false);
    tree->setColumnHidden(column_of(QStringLiteral("FX")), true);
    tree->setColumnHidden(column_of(QStringLiteral("UX")), true);
    tree->setColumnHidden(column_of(group_field), true);
    group_grid_view(grid_, {group_field});
    tree->expandAll();
    fit_columns();  // a column shown again is as wide as its texts
    tree->setUpdatesEnabled(true);
    // WIN_USER is visible in both views, whereas the company or the user column is hidden as the
    // group.
    focus_row(0, 0, QStringLiteral("WIN_USER"));
}

void Tvf_skupna_gesla::view_by_companies() { apply_view(QStringLiteral("PODJETJE")); }
void Tvf_skupna_gesla::view_by_users() { apply_view(QStringLiteral("UPORABNIK")); }

int Tvf_skupna_gesla::grouping_levels() const { return static_cast<int>(grid_view_groups(grid_).size()); }

void Tvf_skupna_gesla::collapse_all_groups() {
    QTreeView* tree = tree_of(grid_);
    if (!tree || grouping_levels() == 0) return;
    tree->collapseAll();
}

void Tvf_skupna_gesla::expand_all_groups() {
    QTreeView* tree = tree_of(grid_);
    if (!tree || grouping_levels() == 0) return;
    tree->expandAll();
}

void Tvf_skupna_gesla::expand_first_level() {
    QTreeView* tree = tree_of(grid_);
    const int levels = grouping_levels();
    if (!tree || levels == 0) return;
    tree->setUpdatesEnabled(false);
    if (levels == 1) {
        tree->expandAll();
    } else {
        // expandToDepth opens levels but closes none, so everything is collapsed first. Depth 0 is
        // the outermost group level.
        tree->collapseAll();
        tree->expandToDepth(0);
    }
    tree->setUpdatesEnabled(true);
}

void Tvf_skupna_gesla::expand_first_two_levels() {
    QTreeView* tree = tree_of(grid_);
    const int levels = grouping_levels();
    if (!tree || levels == 0) return;
    tree->setUpdatesEnabled(false);
    // With one or two levels, opening two is the same as opening all.
    if (levels <= 2) {
        tree->expandAll();
    } else {
        tree->collapseAll();
        tree->expandToDepth(1);
    }
    tree->setUpdatesEnabled(true);
}

// ---- print, export, policy ------------------------------------------------------------

void Tvf_skupna_gesla::PrintGrid() {
    if (!grid_) return;
    grid_->setFocus();
    GridOutputRequest request;
    request.view = grid_;
    request.caption.clear();  // no document caption
    request.landscape = true;
    request.preview = true;
    print_grid(request);
}

void Tvf_skupna_gesla::ExportGrid() {
    if (!grid_) return;
    // A folder that is not there is said and the dialog offered again.
    const QString file = ask_file_in_existing_folder(
        [this](const QString& proposed) {
            // A function set here takes the place of the file dialog; the check of the folder
            // applies to its answer too.
            if (choose_export_file) return choose_export_file();
            return ask_save_file_name(this, QStringLiteral("Shrani kot"), proposed,
                                      QStringLiteral("Excelove datoteke (*.xls *.xlsx);;Vse datoteke (*)"));
        },
        QDir::currentPath());
    if (file.isEmpty()) return;
    const QFileInfo info(file);
    GridOutputRequest request;
    request.view = grid_;
    request.caption = windowTitle();
    request.file_name = info.absoluteFilePath();  // its extension names the format
    request.expand_groups = true;
    request.open_file = true;
    export_grid(request);
}

void Tvf_skupna_gesla::PolicySettings() {
    edit_password_policy(m.connection_name());
    // Read again whatever the dialog's outcome, so the password checks in this window use the
    // policy as it is stored now.
    load_password_policy(ParamGesla, m.connection_name());
}

// ---- connections and the opener -------------------------------------------------------

std::unique_ptr<db::Connection> OpenRegisterConnection() {
    auto c = std::make_unique<db::Connection>(QString::fromLatin1(kRightsConnection));
    // A failed opening is swallowed and the object is returned anyway, so the result is never null
    // but may not be connected.
    try {
        CompanyDatabaseRequest r;
        r.company = 0;
        r.file_name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
        open_company_database(*c, r);
        c->definition().login_prompt = false;
        c->open();
    } catch (const db::DbException&) {
        // The reads that follow report the failure.
    }
    return c;
}

// Opens the database of one company under a name of its own: company 7 gives BAZA2_007. Whatever
// connection held before is destroyed. After a failure it still holds the unopened object, which
// CloseConnection can take.
bool OpenCompanyDatabase(std::unique_ptr<db::Connection>& connection, int company) {
    connection = std::make_unique<db::Connection>(QStringLiteral("BAZA2_") +
                                                  QStringLiteral("%1").arg(company, 3, 10, QLatin1Char('0')));
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        r.file_name = database_file_name(QStringLiteral("merko.fdb"), 0, company);
        open_company_database(*connection, r);
        connection->definition().login_prompt = false;
        connection->open();
    } catch (const db::DbException&) {
        return false;
    }
    return connection->connected();
}

// Accepts an empty pointer, and lets go of the object even when closing fails.
void CloseConnection(std::unique_ptr<db::Connection>& connection) {
    if (!connection) return;
    try {
        connection->close();
    } catch (const db::DbException&) {
    }
    connection.reset();
}

void show_user_administration_v2(const QStringList& site_program_codes) {
    std::unique_ptr<db::Connection> BazaFirme = OpenRegisterConnection();
    {
        // The inner block destroys the window before the connection is closed, so nothing in the
        // window outlives the database it works on.
        Tvf_skupna_gesla form;
        form.NamesceniProgrami = site_program_codes;
        show_modal_and_wait(form);
    }
    CloseConnection(BazaFirme);
}

}  // namespace zeter
