/*
 * Main window over the list of companies: a read-only grid on an in-memory dataset, with buttons,
 * menu entries and shortcuts built from one command table. run_showing does the start's work in a
 * fixed order: settings, recovery of interrupted work, the list, the logins; false means the start
 * ends. The list comes from ZAVIZ when the register opens and from merko.ini otherwise;
 * ok_baza_firme, ok_tabela_firme, open_error_, server_trouble_ and terminating_ carry that outcome
 * to the later steps and messages. Closing passes through closeEvent, which ends a running event
 * loop with exit_code_.
 */
#include "admin/main_form.h"

#include "admin/batch_operations.h"
#include "admin/command_line.h"
#include "admin/companies_database.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/map_setting.h"
#include "admin/moves/move_recovery.h"
#include "admin/shared_password_mode.h"
#include "admin/stall_watch.h"
#include "admin/program_globals.h"
#include "admin/register/register_commands.h"
#include "admin/register/service_mode.h"
#include "core/branding/seller_data.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/registration/registration_points.h"
#include "core/server/server_info.h"
#include "core/sql/conditions.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/core_startup.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/data_folder_lock.h"
#include "core/ui/messages.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/binding/header_widths.h"
#include "schema/companies/company_register_row.h"
#include "schema/companies/named_parameters.h"
#include "schema/companies/register_tables.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QVBoxLayout>

namespace zeter {

using memdata::MemDataset;
using memdata::CopyOptions;

namespace {

// The grid's column captions.
class CompanyTableModel : public DatasetTableModel {
public:
    using DatasetTableModel::DatasetTableModel;
    // Looks the caption up by the field's name, so it stays right if the dataset's columns change
    // order. A field without a register column or caption falls back to the base model's header.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && dataset() && section < dataset()->field_count()) {
            const CompanyRegisterColumn* column = company_register_column(dataset()->field_def(section).name);
            if (column && column->caption) return QString::fromUtf8(column->caption);
        }
        return DatasetTableModel::headerData(section, orientation, role);
    }
    // The inactive colours are answered before the base model is asked, so they take the place of
    // whatever background or text colour it would give; the other roles pass through.
    QVariant data(const QModelIndex& index, int role) const override {
        // Inactive companies: black on silver.
        if ((role == Qt::BackgroundRole || role == Qt::ForegroundRole) && inactive(index.row()))
            return role == Qt::BackgroundRole ? QColor(0xC0, 0xC0, 0xC0) : QColor(Qt::black);
        return DatasetTableModel::data(index, role);
    }
    // Reads the row straight from the dataset's storage, so painting does not move the current
    // record that the commands work on. A missing dataset or column, or a row out of range, counts
    // as active; the delegate relies on this too.
    bool inactive(int row) const {
        const int col = dataset() ? dataset()->field_index(QString(kCompanyInactiveColumn)) : -1;
        if (col < 0 || row < 0 || row >= int(dataset()->rows().size())) return false;
        return dataset()->rows()[std::size_t(row)][std::size_t(col)].toInt() != 0;
    }
};

// The selected row: white on the hot-light colour, black on fuchsia when inactive; the
// focused cell white on navy.
class CompanyRowDelegate : public QStyledItemDelegate {
public:
    // The model is borrowed, not owned: it must live as long as the delegate paints.
    CompanyRowDelegate(CompanyTableModel* model, QObject* parent) : QStyledItemDelegate(parent), model_(model) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        // Unselected cells keep the colours the model gave them; the palette below matters just
        // for the selection.
        if (!(option->state & QStyle::State_Selected)) return;
        const bool focused = option->state & QStyle::State_HasFocus;
        const bool inactive = model_->inactive(index.row());
        // Focus is tested before inactivity. On a selected inactive row the focused cell is
        // therefore navy with white text, while its other cells are fuchsia with black text.
        option->palette.setColor(QPalette::Highlight, focused    ? QColor(0x00, 0x00, 0x80)
                                                      : inactive ? QColor(0xFF, 0x00, 0xFF)
                                                                 : QColor(0x00, 0x66, 0xCC));
        option->palette.setColor(QPalette::HighlightedText, inactive && !focused ? QColor(Qt::black) : QColor(Qt::white));
        // With the state flag cleared the style draws no focus frame; the navy background alone
        // marks the cell.
        option->state &= ~QStyle::State_HasFocus;
    }

private:
    CompanyTableModel* model_;
};

// The check file beside the program: a fresh installation counts as updated today.
void write_check_file() {
    const QString file = program_folder() + QStringLiteral("zeter_check.dat");
    if (QFileInfo::exists(file)) return;
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + "\r\n");
}

}  // namespace

// The order matters. The dataset gets its columns before build_layout, which looks up the hidden
// ones by index, and build_layout makes the panel and the two menus that build_commands fills. No
// database is opened here; that waits for run_showing.
Tform_zeti_v2::Tform_zeti_v2(QWidget* parent)
    : QWidget(parent),
      table_definitions_(std::make_unique<TDatoteke>()),
      companies_(std::make_unique<MemDataset>(QStringLiteral("mtFirme"))) {
    setObjectName(QStringLiteral("form_zeti_v2"));
    table_definitions_->ime_programa = QStringLiteral("ZAVIZ");
    table_definitions_->ime_baze = QStringLiteral("MERKO_FIRME");
    define_register_tables(*table_definitions_);
    // Hands out a plain pointer while this window keeps ownership, which is why the destructor has
    // to withdraw it.
    set_table_definitions(table_definitions_.get());
    write_check_file();
    define_company_table(*companies_);
    build_layout();
    build_commands();
    setMinimumSize(800, 600);
    resize(1000, 680);
    apply_creation_settings();
    set_caption();
}

// Makes the widgets and the empty button panel and menus; build_commands puts the commands in
// afterwards. The object names are set because widgets are found by name, as command_button and
// eventFilter do.
void Tform_zeti_v2::build_layout() {
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    auto* model = new CompanyTableModel(companies_.get(), this);
    model_ = model;
    model_->set_read_only(true);
    grid_->setModel(model_);
    grid_->setItemDelegate(new CompanyRowDelegate(model, grid_));
    // Has to come after setModel, because setting a model gives the view a new selection model. It
    // ties the dataset's current record to the selected row, which selected_company depends on.
    model_->follow_selection(grid_->selectionModel());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Whole rows are chosen: Tab leaves the list for the buttons instead of going cell by cell.
    grid_->setTabKeyNavigation(false);
    grid_->setAlternatingRowColors(true);
    grid_->verticalHeader()->hide();
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 8);
    // Hidden columns stay in the dataset and can still be read by the code; just the view leaves
    // them out.
    for (const QString& hidden : company_register_column_names(&CompanyRegisterColumn::hidden))
        grid_->setColumnHidden(companies_->field_index(hidden), true);

    // The right-hand panel: program and seller, help, the shared-password mode.
    auto* side = new QWidget(this);
    side->setObjectName(QStringLiteral("Panel1"));
    side->setFixedWidth(220);
    auto* side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    sb_prog_ = new QFrame(side);
    sb_prog_->setObjectName(QStringLiteral("sb_prog"));
    static_cast<QFrame*>(sb_prog_)->setFrameShape(QFrame::StyledPanel);
    sb_prog_->setAutoFillBackground(true);
    auto* prog_layout = new QVBoxLayout(sb_prog_);
    lblFirma_ = new QLabel(sb_prog_);
    lblFirma_->setObjectName(QStringLiteral("lblFirma"));
    lblFirma_->setWordWrap(true);
    lblFirma_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont big = lblFirma_->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    lblFirma_->setFont(big);
    auto* help = new QLabel(QStringLiteral("Pomoč (F1)"), sb_prog_);
    help->setObjectName(QStringLiteral("lblPomoc"));
    help->setAlignment(Qt::AlignHCenter);
    laSkupnaGesla_ = new QLabel(QStringLiteral("Skupna gesla (Vx)"), sb_prog_);
    laSkupnaGesla_->setObjectName(QStringLiteral("laSkupnaGesla"));
    laSkupnaGesla_->setAlignment(Qt::AlignHCenter);
    laSkupnaGesla_->hide();
    prog_layout->addWidget(lblFirma_);
    prog_layout->addSpacing(12);
    prog_layout->addWidget(help);
    prog_layout->addWidget(laSkupnaGesla_);
    prog_layout->addStretch(1);
    side_layout->addWidget(sb_prog_);

    pnlButtons_ = new QWidget(this);
    pnlButtons_->setObjectName(QStringLiteral("pnlButtons"));

    // Under the list, only while the register did not open: why it is empty.
    lblRegister_ = new QLabel(this);
    lblRegister_->setObjectName(QStringLiteral("lblRegister"));
    lblRegister_->setWordWrap(true);
    lblRegister_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblRegister_->hide();
    // The grid takes the stretch, so the notice gets just the height its text needs, and none
    // while it is hidden.
    auto* list = new QVBoxLayout;
    list->addWidget(grid_, 1);
    list->addWidget(lblRegister_);
    auto* top = new QHBoxLayout;
    top->addLayout(list, 1);
    top->addWidget(side);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(pnlButtons_);

    // A double click runs the same command as the edit button. If the table has no such command,
    // the click does nothing.
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this] {
        if (const RegisterCommand* edit = find_register_command(QStringLiteral("edit_company")))
            run_register_command(*edit, *this);
    });

    data_menu_ = new QMenu(this);
    data_menu_->setObjectName(QStringLiteral("pumDeloSPodatki"));
    misc_menu_ = new QMenu(this);
    misc_menu_->setObjectName(QStringLiteral("pumRazno"));
}

// Each command that isn't a separator becomes one QAction; its shortcut, menu entry or button all
// trigger that action, so there is a single way into run_register_command. Needs the panel and
// menus from build_layout.
void Tform_zeti_v2::build_commands() {
    // The buttons in rows at the left of the bottom panel; F9 and Esc at its right edge.
    auto* panel = new QHBoxLayout(pnlButtons_);
    panel->setContentsMargins(0, 4, 0, 0);
    auto* rows = new QVBoxLayout;
    rows->setSpacing(4);
    auto* ending = new QVBoxLayout;
    ending->setSpacing(4);
    panel->addLayout(rows, 1);
    panel->addSpacing(12);
    panel->addLayout(ending);
    // The rows of the bottom panel; within a row the buttons share its width.
    static const std::vector<std::vector<const char*>> kRows = {
        {"new_company", "edit_company", "delete_company", "toggle_inactive", "print_companies"},
        {"name_view", "past_years_view", "data_menu", "misc_menu"},
        {"version_change_internet", "shared_passwords_v2", "shared_passwords_v3", "service_mode"},
    };
    std::vector<QHBoxLayout*> row_layouts;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        rows->addLayout(row);
        row_layouts.push_back(row);
    }
    // A button whose id is in no row lands in the last one instead of being lost: with three rows,
    // "edit_company" gives 0, "misc_menu" gives 1 and an unlisted id gives 2.
    auto row_of = [](const QString& id) {
        for (std::size_t i = 0; i < kRows.size(); ++i)
            for (const char* in_row : kRows[i])
                if (id == QLatin1String(in_row)) return int(i);
        return int(kRows.size()) - 1;
    };
    for (const RegisterCommand& c : register_commands()) {
        if (c.place == CommandPlace::Separator) {
            // A separator has no action, and it goes to the misc menu whatever commands stand
            // around it.
            misc_menu_->addSeparator();
            continue;
        }
        auto* action = new QAction(QString::fromUtf8(c.caption), this);
        action->setObjectName(QLatin1String(c.id));
        // One command may have several keys, parted by a semicolon and a space: "F2; Ctrl+E" would
        // give two shortcuts. The empty string gives an empty list, thus no shortcut.
        QList<QKeySequence> keys;
        for (const QString& k : QString::fromLatin1(c.keys).split(QStringLiteral("; "), Qt::SkipEmptyParts))
            keys << QKeySequence(k, QKeySequence::PortableText);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        // The action must belong to the window for its shortcut to work. Commands found just in a
        // popup menu would otherwise have no active key while the menu is closed.
        addAction(action);
        // The connection keeps this pointer for as long as the action lives, so the entries of
        // register_commands() must not move or be destroyed before the window.
        const RegisterCommand* command = &c;
        connect(action, &QAction::triggered, this, [this, command] { run_register_command(*command, *this); });
        if (c.place == CommandPlace::DataMenu) data_menu_->addAction(action);
        if (c.place == CommandPlace::MiscMenu) misc_menu_->addAction(action);
        // From here on just commands with a button of their own; the menu entries are finished
        // with their action.
        if (c.place != CommandPlace::Button) continue;
        auto* button = new QPushButton(action->text(), pnlButtons_);
        // The caption keeps its underlined letter, but the key belongs to the action alone:
        // a mnemonic and an action's shortcut on one key are ambiguous and fire neither.
        button->setShortcut(QKeySequence());
        button->setObjectName(QStringLiteral("btn_") + QLatin1String(c.id));
        // The buttons without a key of their own are reached with Tab; the others by their key.
        button->setFocusPolicy(QByteArray(c.keys).isEmpty() ? Qt::TabFocus : Qt::NoFocus);
        button->setMinimumHeight(button->sizeHint().height() + 4);
        // Sends the button's events through eventFilter, which handles Enter and the right click.
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, action, &QAction::trigger);
        const QString id = QLatin1String(c.id);
        if (id == QLatin1String("toggle_inactive"))
            button->setToolTip(QString::fromUtf8("Izbrano podjetje označi kot neaktivno ali ga znova aktivira. Neaktivna "
                                                 "podjetja so v seznamu na sivi podlagi, izbrano na vijoličasti."));
        // These two leave the loop before row_of is asked, so they need no entry in kRows.
        if (id == QLatin1String("save") || id == QLatin1String("leave")) {
            QFont bold = button->font();
            bold.setBold(true);
            button->setFont(bold);
            // Measured after the bold font is set, since the bold caption may be wider; 100 is the
            // lower bound.
            button->setMinimumWidth(std::max(100, button->sizeHint().width()));
            ending->addWidget(button);
            continue;
        }
        // Expanding width lets the buttons of a row share it, whatever the length of their
        // captions.
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        row_layouts[std::size_t(row_of(id))]->addWidget(button);
    }
    // The stretch below the ending buttons keeps them at the top of their column.
    ending->addStretch(1);
}

// The action's object name is the command's id as given. Null for an id without an action, so the
// caller has to check.
QAction* Tform_zeti_v2::command_action(const QString& id) const {
    return findChild<QAction*>(id, Qt::FindDirectChildrenOnly);
}

// Searches by the "btn_" name given in build_commands. Null for commands that live just in a menu,
// even though command_action finds them.
QPushButton* Tform_zeti_v2::command_button(const QString& id) const {
    return pnlButtons_->findChild<QPushButton*>(QStringLiteral("btn_") + id);
}

// Installed on the command buttons by build_commands. Returning true stops the event there;
// whatever isn't handled goes on to the base class.
bool Tform_zeti_v2::eventFilter(QObject* watched, QEvent* event) {
    // Enter on a button the keyboard reached presses it, not the window's Enter command.
    if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
        auto* button = qobject_cast<QPushButton*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (button && button->hasFocus() && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Accepting the ShortcutOverride tells Qt that the button wants the key, so it arrives
            // as an ordinary KeyPress instead of firing a shortcut. The click is made on that
            // KeyPress; clicking on both events would run the command twice.
            event->accept();
            if (event->type() == QEvent::KeyPress) button->click();
            return true;
        }
    }
    // A right click on a shared-password or the service-mode button opens the
    // administration with its switch-on dialog first.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        const QString name = watched->objectName();
        // Stays null for the other buttons, and their right click then passes on unhandled.
        CommandOperation MainFormOperations::*setup = nullptr;
        if (name == QLatin1String("btn_shared_passwords_v2")) setup = &MainFormOperations::shared_passwords_v2_setup;
        if (name == QLatin1String("btn_shared_passwords_v3") || name == QLatin1String("btn_service_mode"))
            setup = &MainFormOperations::shared_passwords_v3_setup;
        if (setup) {
            // The command below holds just a pointer into this array, so the array has to live
            // until run_register_command has returned.
            const QByteArray caption = static_cast<QPushButton*>(watched)->text().toUtf8();
            const char* id = setup == &MainFormOperations::shared_passwords_v2_setup ? "shared_passwords_v2_setup"
                                                                                   : "shared_passwords_v3_setup";
            // A command made for this one call, not an entry of the table: it has no keys, and its
            // id names the setup operation, so it differs from the id of the left click's command.
            const RegisterCommand command{id, caption.constData(), "", CommandPlace::Button, nullptr, setup};
            run_register_command(command, *this);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Both members are set before close(), because closeEvent reads them at once: leaving_ suppresses
// the question about unsaved edits and exit_code_ becomes the result of the event loop.
void Tform_zeti_v2::leave(int exit_code) {
    exit_code_ = exit_code;
    leaving_ = true;
    close();
}

// Closes the connection for a window destroyed without a closeEvent as well. The global
// definitions are withdrawn just when they are still this window's, so a set installed by someone
// else since then stays in force.
Tform_zeti_v2::~Tform_zeti_v2() {
    if (baza_firme_) baza_firme_->close();
    if (table_definitions() == table_definitions_.get()) set_table_definitions(nullptr);
}

// Rebuilds label and title from the current company data, so it can be called again whenever that
// changes: the constructor calls it first, run_showing again once the settings are read. The label
// falls back to "Zeter" when the program name is empty, and an invalid program date is left blank.
void Tform_zeti_v2::set_caption() {
    const TPodatkiPodjetja& cc = current_company();
    const QString seller = seller_data().Naziv.trimmed();
    lblFirma_->setText((cc.ime_programa.isEmpty() ? QStringLiteral("Zeter") : cc.ime_programa) +
                       QStringLiteral("\nAdministracija podjetij") + (seller.isEmpty() ? QString() : u'\n' + seller));
    QString caption = cc.ime_programa + QStringLiteral(" (V-") + file_version(false, true, {}, true) + QStringLiteral("  ") +
                      (cc.datum_programa.isValid() ? cc.datum_programa.toString(QStringLiteral("dd.MM.yyyy")) : QString()) +
                      u')';
    // Nobody signed in yet (before the login): no user to name.
    if (!cc.user.trimmed().isEmpty())
        for (bool on : {cc.skupna_baza_uporabnikov, cc.skupna_gesla_uporabnikov, cc.skupna_gesla_v3})
            if (on) caption += QStringLiteral(";  Uporabnik: ") + cc.user;
    setWindowTitle(caption);
}

// Opens the companies database and returns true just when its ZAVIZ table is there. Every call
// starts from cleared flags and a fresh connection. Once terminating_ is set it refuses at once,
// and false can thus mean either "no register" or "the program is to end"; callers tell them apart
// by terminating_.
bool Tform_zeti_v2::open_company_register() {
    ok_baza_firme = ok_tabela_firme = false;
    if (terminating_) return false;
    // The old connection is closed and released before the new one is opened, so the two are not
    // open side by side.
    if (baza_firme_) baza_firme_->close();
    baza_firme_.reset();
    CompaniesDatabase opened = open_companies_database(program_globals().arguments);
    baza_firme_ = std::move(opened.connection);
    open_error_ = opened.error;
    server_trouble_ = opened.server_trouble;
    // The database being there and its opening are separate facts: with ok_baza_firme true and
    // open_error_ filled, the messages can say that it exists but can't be opened.
    ok_baza_firme = opened.exists;
    if (opened.terminate) {
        terminating_ = true;
        return false;
    }
    if (ok_baza_firme && baza_firme_->connected()) {
        refresh_company_server_info(baza_firme_.get(), false);
        // Brought up to date once per run; what it could not do is said once.
        report_register_upgrade(upgrade_register_database(*table_definitions_, baza_firme_->name()),
                                database_login(current_company().ib_user).user);
        // Asked after the upgrade, so the answer is about the database as the upgrade left it.
        ok_tabela_firme = table_exists(QStringLiteral("ZAVIZ"), baza_firme_->name());
    }
    if (opened.recreated) {
        // The new, empty register is filled from the archives of the old server's databases.
        const QString letters = opened.shared_renamed ? QStringLiteral("FS") : QStringLiteral("F");
        if (batch_operations().restore_all_for_new_server)
            batch_operations().restore_all_for_new_server(*this, letters);
        else
            show_warning(point_unavailable("batch.restore_all_for_new_server"));
        // The run ends after the restore, whether or not the operation was available, and the list
        // isn't loaded from the new register in this run.
        terminating_ = true;
        return false;
    }
    return ok_tabela_firme;
}

// Fills companies_ from the register or, when that fails or read_ini is set, from merko.ini. The
// view is reloaded afterwards in both cases.
void Tform_zeti_v2::load_company_list(bool read_ini) {
    // The register is opened first even when read_ini is set: the list then comes from the ini
    // file, but the connection and the flags are there for the later steps.
    if (open_company_register() && !read_ini) {
        load_companies_from_zaviz(baza_firme_->name(), *companies_);
    } else {
        QStringList errors;
        load_companies_from_ini(settings_ini_path(), *companies_, &errors);
        for (const QString& e : errors) show_error(e);
        // With read_ini and a register in order nothing is reported, as reading the ini file was
        // then asked for. While the program is ending the message is left out too.
        if (!terminating_ && (!ok_baza_firme || !ok_tabela_firme)) {
            const QString name = database_file_name(QStringLiteral("ZAVIZ.FDB"), 0, 0);
            // A file that is there but does not open (locked, or no database) says why.
            const QString text = !ok_baza_firme         ? QStringLiteral("Ne najdem datoteke ") + name + u'.'
                                 : !open_error_.isEmpty() ? QStringLiteral("Baze ni mogoče odpreti.\r\nOpis napake: ") + open_error_
                                                          : QStringLiteral("Ne najdem tabele ZAVIZ.");
            show_info(QStringLiteral("Napaka v ") + name + QStringLiteral(" - ") + text +
                      (server_trouble_.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + server_trouble_));
        }
    }
    show_register_notice();
    ok_baza_firme = ok_baza_firme || ok_tabela_firme;
    // The model is reloaded after the dataset has its new rows, then the first company becomes the
    // current one.
    model_->reload();
    companies_->first();
}

// An empty text means that the register can be used. The reasons go from the most exact to the
// most general: the server's trouble, the error on opening, a connection closed since the table
// was found, a missing table and last a missing file.
QString Tform_zeti_v2::register_unusable_reason() const {
    if (ok_tabela_firme && baza_firme_ && baza_firme_->connected()) return {};
    if (!server_trouble_.isEmpty()) return server_trouble_;
    const QString name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    if (!open_error_.isEmpty()) return QStringLiteral("Baze %1 ni mogoče odpreti: %2").arg(name, open_error_);
    if (ok_tabela_firme) return QStringLiteral("Povezava z bazo %1 ni odprta.").arg(name);
    return baza_firme_ && baza_firme_->connected() ? QStringLiteral("V bazi %1 ni tabele ZAVIZ.").arg(name)
                                                   : QStringLiteral("Ne najdem datoteke %1.").arg(name);
}

// Works from the flags open_company_register left, so it has to be called after it. An empty text
// hides the label again, which clears the notice after a later load that succeeds.
void Tform_zeti_v2::show_register_notice() {
    if (!lblRegister_) return;
    const bool opened = ok_baza_firme && ok_tabela_firme;
    QString text;
    if (!opened && !terminating_) {
        const QString name = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
        text = QStringLiteral("Seznam podjetij je prazen: baze ") + name +
               QStringLiteral(" ni bilo mogoče odpreti, podjetja so prebrana iz merko.ini.");
        if (!server_trouble_.isEmpty()) text += u' ' + server_trouble_;
    }
    lblRegister_->setText(text);
    lblRegister_->setVisible(!text.isEmpty());
}

// What killed runs left is finished or undone only while this start holds the data
// folder's lock: an operation of another program that is alive holds it, and the journals
// it writes are its own. Then the start says which operation runs and touches nothing.
bool Tform_zeti_v2::recover_interrupted_work() {
    // A local object, so it stands until this function returns and covers both the moves and the
    // other interrupted runs.
    DataFolderLock lock;
    const QString refused = lock.take_for_recovery(installation_folder(), QStringLiteral("obnova ob zagonu programa"));
    if (!refused.isEmpty()) {
        // Neither case stops the start: it goes on without recovery. When the lock failed for
        // another reason than a running operation, the warning comes just if a move journal is
        // waiting; otherwise there is nothing to tell.
        if (lock.busy())
            show_info(data_folder_busy_text(installation_folder(),
                                            QStringLiteral("prekinjenih postopkov ta zagon ne obnavlja, njihovi dnevniki "
                                                           "ostanejo, kot so.")));
        else if (QFileInfo::exists(move_journal_path()))
            show_warning(refused + QStringLiteral("\r\nDnevnik prekinjenega premika ") + move_journal_path() +
                         QStringLiteral(" ostaja, kot je."));
        return true;
    }
    // Every wait on a server has its bound here too: at the limit the start ends with the
    // reason, the journals kept for the next one.
    StallGuard guard(stall_limit_ms(), {QStringLiteral("Obnova prekinjenih postopkov ob zagonu ni uspela!"),
                                        QStringLiteral("zagon je prekinjen, dnevniki ostanejo")});
    guard.limit_after_close_request(kMoveCloseLimitMs);
    // A journal that is not whole ends the start: nothing tells where the register stands,
    // and none is made while any journal stays.
    if (const JournalRecovery moves = recover_interrupted_moves(); moves.found) {
        if (moves.refused) {
            show_error(moves.text + QStringLiteral("\r\n\r\nProgram se ne bo zagnal, dokler dnevnik premika ostaja (ne "
                                                   "bo naredil nove baze podjetij)."));
            return false;
        }
        if (moves.unproven) {
            show_error(moves.text +
                       QStringLiteral("\r\n\r\nProgram se ne bo zagnal, dokler dnevnik premika ostaja (ne bo "
                                      "naredil nove baze podjetij). Preverite, kje so baze, in pobrišite "
                                      "dnevnik."));
            return false;
        }
        if (moves.ok)
            show_info(moves.text);
        else
            show_warning(moves.text);
    }
    // Entries without a function are skipped, so an operation that isn't available does not stop
    // the others.
    for (const auto& entry : batch_operations().recover_interrupted_runs)
        if (entry.second) entry.second(installation_folder());
    return true;
}

// The steps build on one another: the settings decide where the databases are, recovery must
// precede opening them, and going to a company needs the loaded list. True means that the window
// may stay; on false the caller has to end the start, for which most refusals here set
// kExitFailure.
bool Tform_zeti_v2::run_showing() {
    const QStringList& args = program_globals().arguments;
    const QString ini = settings_ini_path();
    if (!QFileInfo(ini).isFile()) {
        show_error(QStringLiteral("V podatkovni mapi ") + installation_folder() + QStringLiteral(" ni datoteke merko.ini."));
        exit_code_ = kExitFailure;
        return false;
    }
    show_seller_branding();
    try {
        // Read into a local first, so a file that throws leaves the three global parameters as
        // they were.
        const RegisterSettings s = read_ini_settings(ini);
        params_map = s.map;
        params_ip = s.ip;
        params_linux_dir = s.linux_dir;
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        exit_code_ = kExitFailure;
        return false;
    }
    // Shortened before the check, so apply_map_setting works with the same value that stays in
    // params_map.
    params_map = shorten_local_map(params_map, installation_folder());
    const MapCheck map = apply_map_setting(params_map, params_ip, params_linux_dir);
    if (!map.ok) {
        show_error(map.message, map_error_caption());
        exit_code_ = kExitFailure;
        return false;
    }
    // A move that a kill cut short is finished or undone before the list is read.
    if (!recover_interrupted_work()) {
        exit_code_ = kExitFailure;
        return false;
    }
    set_caption();
    // value(1) gives an empty string when there is no such argument, so a start without arguments
    // reads the register. Case doesn't matter: "ini" and "INI" are the same.
    const bool read_ini = args.value(1).compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0;
    load_company_list(read_ini);
    // load_company_list returns nothing, so an ending asked for while the register was opened
    // shows just in this flag.
    if (terminating_) {
        exit_code_ = kExitFailure;
        return false;
    }
    follow_work_area(false);
    const int wanted = goto_company_argument(args);
    bool goto_given = false;
    // Separates "no GOTOID= given" from "given without a usable number". "gotoid=12" matches on
    // its first seven characters; "GOTOID=abc" does too, and gets the message when no number above
    // 0 came out of it. Both messages go to stderr and the start goes on.
    for (const QString& a : args) goto_given = goto_given || a.left(7).toUpper() == QLatin1String("GOTOID=");
    if (goto_given && wanted < 1) std::fputs("Zeter: GOTOID= mora biti številka podjetja.\n", stderr);
    if (wanted > 0 && !go_to_company(wanted))
        std::fputs(QStringLiteral("Zeter: podjetja %1 ni v seznamu.\n").arg(wanted).toUtf8().constData(), stderr);
    show_shared_password_mode();
    fit_columns();
    load_seller_logo();
    // Comes before the logins, so a start that ends here asks nobody to sign in. exit_code_ stays
    // as it stands.
    if (!run_pending_version_change()) return false;
    // The companies database's own switch colours the panel at the start.
    show_service_mode_colour(*this, baza_firme() && baza_firme()->connected() &&
                                        !read_db_param(QStringLiteral("SERVIS_OBDELAVE_ZETER"), baza_firme()->name())
                                             .trimmed()
                                             .isEmpty());
    if (!run_start_logins()) {
        exit_code_ = kExitFailure;
        return false;
    }
    return true;
}

// Reads the site's programs on the first call and keeps them; later calls return the same object,
// so changes in the folder are not seen while its loaded mark is set.
SitePrograms& Tform_zeti_v2::programs() {
    if (!programs_.loaded) programs_ = read_site_programs(installation_folder());
    return programs_;
}

// Without an open register the default mode is used, so the flags and the label don't keep what an
// earlier register said. The flags in current_company() are the ones set_caption reads.
void Tform_zeti_v2::show_shared_password_mode() {
    SharedPasswordMode mode;
    if (baza_firme_ && baza_firme_->connected() && ok_tabela_firme) mode = read_shared_password_mode(baza_firme_->name());
    TPodatkiPodjetja& cc = current_company();
    cc.skupna_gesla_v3 = mode.v3;
    cc.skupna_gesla_uporabnikov = mode.v2;
    const QString text = shared_password_label(mode);
    laSkupnaGesla_->setText(text);
    laSkupnaGesla_->setVisible(!text.isEmpty());
    sb_prog_->update();
}

// Numbers from and to are inclusive bounds and 0 leaves that side open: 10 and 20 ask for SIFRA 10
// to 20, 10 and 0 for 10 and up, 0 and 0 for the whole table. The caller owns the result, which is
// null when the query could not be opened.
std::unique_ptr<MemDataset> Tform_zeti_v2::query_companies(int from, int to, bool all_columns) {
    QString sql =
        QStringLiteral("select ") +
        (all_columns ? QStringLiteral("*")
                     : company_register_column_names(&CompanyRegisterColumn::entry_check).join(QStringLiteral(", "))) +
        QStringLiteral(" from ZAVIZ");
    QString where;
    if (from != 0) dodaj_pogoj(u'I', QStringLiteral("SIFRA>=#"), from, where);
    if (to != 0) dodaj_pogoj(u'I', QStringLiteral("SIFRA<=#"), to, where);
    sql += where + QStringLiteral(" order by SIFRA");
    std::unique_ptr<MemDataset> result;
    if (!odpri_qx(sql, result, {companies_.get()}, {QStringLiteral("ZAVIZ")})) return nullptr;
    return result;
}

// locate moves the dataset to the company and its position is then used as the grid row, so the
// rows of both must run in the same order. When the number isn't found, the grid's selection is
// left alone.
bool Tform_zeti_v2::go_to_company(int number) {
    if (!companies_->locate(QStringLiteral("SIFRA"), {number})) return false;
    grid_->selectRow(companies_->position());
    return true;
}

// Takes the number from the dataset's current record, not from the grid. 0 stands for an empty
// list, so callers must not take it for a company.
int Tform_zeti_v2::selected_company() const {
    if (companies_->is_empty()) return 0;
    return static_cast<int>(companies_->field(QStringLiteral("SIFRA")).as_integer());
}

// Just the left edges are compared: a startup area at 0 and a monitor area at 1920 differ, and the
// startup area is replaced, while a change of height alone leaves it. With monitor_too false the
// stored monitor area is used as it is.
void Tform_zeti_v2::follow_work_area(bool monitor_too) {
    WorkAreas& areas = work_areas();
    if (monitor_too)
        if (const QScreen* s = screen()) areas.monitor_work_area = s->availableGeometry();
    if (areas.startup_work_area.left() != areas.monitor_work_area.left()) areas.startup_work_area = areas.monitor_work_area;
}

void Tform_zeti_v2::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    follow_work_area(true);
}

// The name column gets what the number column leaves: with a viewport of 780 and SIFRA 60 wide,
// NAZIV becomes 780 - 60 - 24 = 696. The contents are measured first because SIFRA's width is read
// from that result, and the fit to the headers comes last.
void Tform_zeti_v2::fit_columns() {
    grid_->resizeColumnsToContents();
    const int width = grid_->viewport()->width() - grid_->columnWidth(companies_->field_index(QStringLiteral("SIFRA"))) - 24;
    // Before the grid is laid out its width means nothing.
    if (width > 0) grid_->setColumnWidth(companies_->field_index(QStringLiteral("NAZIV")), width);
    fit_columns_to_headers(grid_);
}

// Later showings, such as after minimizing, skip the fitting, so widths the user has dragged stay.
void Tform_zeti_v2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The showing's work ran before the window had its size: the widths again, once.
    if (shown_once_) return;
    shown_once_ = true;
    fit_columns();
}

// Ignoring the event keeps the window open with its connection and edits untouched, so the
// question has to come before the position is saved and the database closed. leave() and a close
// on request pass without it.
void Tform_zeti_v2::closeEvent(QCloseEvent* event) {
    // Closing the window any other way than F9 or Esc drops no edits without asking.
    if (!leaving_ && modified_ && !closing_on_request() &&
        !ask_confirmation(QStringLiteral("Ali prekinem instalacijo podjetij?"))) {
        event->ignore();
        return;
    }
    // Set for the other ways of closing too, so a second close event does not ask again.
    leaving_ = true;
    save_position();
    if (baza_firme_) baza_firme_->close();
    event->accept();
    // The program's loop ends with the window; without a running loop (the window shown
    // by a caller that waits for it otherwise) there is none to end, and an exit asked
    // for then would end every later loop of the process at once.
    if (thread()->loopLevel() > 0) QCoreApplication::exit(exit_code_);
}

}  // namespace zeter
