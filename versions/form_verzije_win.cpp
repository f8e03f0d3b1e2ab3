/*
 * Lets the user mark programs in a list fetched from the version service and replaces the marked
 * ones in the current folder. preglej_dostop loads the list into CDS_Programi, which both tabs
 * show through the one model DS_Programi; the field Izbrano holds each row's mark, "N" for a
 * normal version, "B" for a beta and "0" for none. btnDownloadClick then moves the present
 * programs aside, lets version_service_client download, and either deletes the old copies or puts
 * them back. running_ blocks the other commands meanwhile. Code that changes CDS_Programi directly
 * calls DS_Programi->reload() afterwards so that the grids follow.
 */
#include "versions/form_verzije_win.h"

#include "admin/attachments/attachment_list.h"
#include "core/partners/service_credentials.h"
#include "core/system/leftover_trees.h"
#include "core/system/system_error_text.h"
#include "core/ui/messages.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/keys/vc_key.h"
#include "forms/widgets/notice_window.h"
#include "versions/version_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cerrno>
#include <cstdio>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zeter::versions {

namespace {

const QString kCaption = QStringLiteral("Menjava verzije");

// An unknown field or a row outside the fetched ones gives an empty string, so callers need no
// check of their own.
QString field_text(const db::Dataset& ds, int row, const QString& field) {
    const int col = ds.field_index(field);
    if (row < 0 || row >= ds.fetched_count() || col < 0) return {};
    return ds.rows()[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)].toString();
}

// Same bounds as field_text, but keeps the value's type, which the date test needs; a miss gives
// an invalid QVariant.
QVariant field_value(const db::Dataset& ds, int row, const QString& field) {
    const int col = ds.field_index(field);
    if (row < 0 || row >= ds.fetched_count() || col < 0) return {};
    return ds.rows()[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)];
}

// The "Datum" cell: the date, or "Ni na voljo".
class DateDelegate : public QStyledItemDelegate {
public:
    // Keeps a reference to the dataset, not a copy, so the dataset has to outlive any painting
    // through this delegate.
    DateDelegate(const db::Dataset& ds, QString field, QObject* parent)
        : QStyledItemDelegate(parent), ds_(ds), field_(std::move(field)) {}

protected:
    // Takes the value from the dataset by field name and view row, not from the index's own data.
    // This holds only while model rows and dataset rows have the same order.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant v = field_value(ds_, index.row(), field_);
        option->text = version_date_available(v) ? v.toDateTime().date().toString(QStringLiteral("dd.MM.yyyy"))
                                                 : QStringLiteral("Ni na voljo");
    }

private:
    const db::Dataset& ds_;
    QString field_;
};

// Default source of the connection list; the constructor puts it in collect_connections, and
// btnDownloadClick calls whatever is there at that moment.
void default_connections(memdata::MemDataset& list) { collect_register_db_attachments(u'*', list); }

}  // namespace

// Besides null and invalid values, dates before 31.12.1899 count as no version: 30.12.1899 is
// refused, 31.12.1899 is accepted. The grids' colours, the date cells and btnDownloadClick all
// rely on this one test.
bool version_date_available(const QVariant& date) {
    return date.isValid() && !date.isNull() && date.toDateTime().isValid() &&
           date.toDateTime().date() >= QDate(1899, 12, 31);
}

// Builds the list, the model, both grids and the buttons, in that order because each needs the one
// before it. The program list itself stays empty until preglej_dostop is called.
Tform_verzije_win::Tform_verzije_win(QWidget* parent) : Tvf_prazna_cel(parent) {
    setObjectName(QStringLiteral("form_verzije_win"));
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(729, 422);
    collect_connections = default_connections;

    define_version_list(CDS_Programi);
    DS_Programi = new DatasetTableModel(&CDS_Programi, this);
    DS_Programi->set_auto_post(true);
    // Both check columns edit the same field with different checked values, so ticking one version
    // of a program unticks the other. The copy below takes the unchecked value "0" along.
    TableColumn namesti = TableColumn::check(QStringLiteral("Izbrano"), QStringLiteral("Namesti"));
    namesti.checked_value = QStringLiteral("N");
    namesti.unchecked_value = QStringLiteral("0");
    TableColumn namesti_beta = namesti;
    namesti_beta.checked_value = QStringLiteral("B");
    // The Col constants used in make_grid are positions in this list; a column added or moved here
    // has to be matched there.
    DS_Programi->set_columns({TableColumn::value(QStringLiteral("Description"), QStringLiteral("Naziv programa")),
                              TableColumn::value(QStringLiteral("VerzijaDate"), QStringLiteral("Datum")),
                              TableColumn::value(QStringLiteral("BetaDate"), QStringLiteral("Datum")),
                              TableColumn::value(QStringLiteral("File_Size_text"), QStringLiteral("Velikost")),
                              namesti, namesti_beta});
    DS_Programi->set_row_style_hook([this](const db::Dataset& ds, int row) {
        RowStyle style;
        // The hook is installed before the tab widget is created further down, hence the pointer
        // test.
        const bool beta = cxPageVerzije && cxPageVerzije->currentIndex() == 1;
        if (!version_date_available(field_value(ds, row, beta ? QStringLiteral("BetaDate") : QStringLiteral("VerzijaDate")))) {
            style.background = Qt::red;
            style.text = Qt::white;
        }
        return style;
    });

    auto* layout = new QVBoxLayout(ResizePanel1);
    cxPageVerzije = new QTabWidget(ResizePanel1);
    cxPageVerzije->setObjectName(QStringLiteral("cxPageVerzije"));
    // Both grids share one model, and each hides the date and check column of the other kind. The
    // one date column left visible gets the delegate: GridVerzije hides ColDatumBeta, so its
    // delegate goes on ColDatum and reads VerzijaDate.
    auto make_grid = [&](const QString& name, int hidden_date, int hidden_check, const QString& date_field) {
        auto* grid = new QTableView;
        grid->setObjectName(name);
        grid->setModel(DS_Programi);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setColumnHidden(hidden_date, true);
        grid->setColumnHidden(hidden_check, true);
        grid->setItemDelegateForColumn(hidden_date == ColDatum ? ColDatumBeta : ColDatum,
                                       new DateDelegate(CDS_Programi, date_field, grid));
        grid->setColumnWidth(ColNaziv, 250);
        grid->horizontalHeader()->setStretchLastSection(true);
        grid->verticalHeader()->hide();
        DS_Programi->follow_selection(grid->selectionModel());
        return grid;
    };
    GridVerzije = make_grid(QStringLiteral("GridVerzije"), ColDatumBeta, ColNamestiBeta, QStringLiteral("VerzijaDate"));
    GridVerzijeBeta = make_grid(QStringLiteral("GridVerzijeBeta"), ColDatum, ColNamesti, QStringLiteral("BetaDate"));
    cxPageVerzije->addTab(GridVerzije, QStringLiteral("&1. NAVADNE verzije"));
    auto* beta_page = new QWidget;
    auto* beta_layout = new QVBoxLayout(beta_page);
    lblBeta = new QLabel(QStringLiteral("OPOZORILO! Beta verzija programa je testna verzija, še v fazi razvoja oz. "
                                        "testiranja."));
    lblBeta->setObjectName(QStringLiteral("lblBeta"));
    lblBeta->setStyleSheet(QStringLiteral("color: green; font-weight: bold;"));
    lblBeta->setWordWrap(true);
    beta_layout->addWidget(lblBeta);
    beta_layout->addWidget(GridVerzijeBeta);
    cxPageVerzije->addTab(beta_page, QStringLiteral("&2. BETA verzije"));
    layout->addWidget(cxPageVerzije);

    auto* bar = new QHBoxLayout;
    btnOznaciVse = new QPushButton(QStringLiteral("Ctrl+A Označi vse"), ResizePanel1);
    btnOznaciVse->setObjectName(QStringLiteral("btnOznaciVse"));
    cxCBOznaciInstalirane = new QCheckBox(QStringLiteral("Označi samo licenčne programe"), ResizePanel1);
    cxCBOznaciInstalirane->setObjectName(QStringLiteral("cxCBOznaciInstalirane"));
    btnDownload = new QPushButton(QStringLiteral("F9 zamenjaj verzijo"), ResizePanel1);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    bcx_Izhod = new QPushButton(QStringLiteral("ESC izhod"), ResizePanel1);
    bcx_Izhod->setObjectName(QStringLiteral("bcx_Izhod"));
    // In a dialog Return presses an auto-default button; here Return in a grid belongs to
    // FormKeyDown.
    for (QPushButton* b : {btnOznaciVse, btnDownload, bcx_Izhod}) b->setAutoDefault(false);
    bar->addWidget(btnOznaciVse);
    bar->addWidget(cxCBOznaciInstalirane);
    bar->addStretch();
    bar->addWidget(btnDownload);
    bar->addWidget(bcx_Izhod);
    layout->addLayout(bar);

    connect(btnOznaciVse, &QPushButton::clicked, this, &Tform_verzije_win::btnOznaciVseClick);
    connect(cxCBOznaciInstalirane, &QCheckBox::clicked, this, &Tform_verzije_win::cxCBOznaciInstaliraneClick);
    connect(btnDownload, &QPushButton::clicked, this, &Tform_verzije_win::btnDownloadClick);
    connect(bcx_Izhod, &QPushButton::clicked, this, &Tform_verzije_win::bcx_IzhodClick);
    // Connected only after the tabs and buttons exist: adding the first tab already emits
    // currentChanged, and the handler uses btnOznaciVse.
    connect(cxPageVerzije, &QTabWidget::currentChanged, this, &Tform_verzije_win::cxPageVerzijeChange);
    vc_key->bind(vk::F9, this, &Tform_verzije_win::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tform_verzije_win::vc_keyEscape);

    AutomaticInstallCloseForm = false;
    cxPageVerzije->setCurrentIndex(0);
    oznaceno = false;
    version_service_client = std::make_unique<TKSO>();
    // Stays true unless preglej_dostop fails, which clears it on each of its early exits.
    OKOdpriFormo = true;
}

Tform_verzije_win::~Tform_verzije_win() {
    // The model is a child object, deleted by the base class after the member CDS_Programi is
    // gone, so it has to let go of the dataset here.
    DS_Programi->set_dataset(nullptr);
}

// Focus goes to the normal grid only if its tab is in front. The check box is shown just for the
// user names that is_default_service_user accepts, compared in upper case.
void Tform_verzije_win::FormShow() {
    Tvf_prazna_cel::FormShow();
    if (GridVerzije->isVisible()) GridVerzije->setFocus();
    cxCBOznaciInstalirane->setVisible(is_default_service_user(uporabnik.toUpper()));
}

void Tform_verzije_win::FormClose() {
    Tvf_prazna_cel::FormClose();
    // The client lives only until the form closes. preglej_dostop makes a new one when needed, and
    // btnDownloadClick tests the pointer before each use.
    version_service_client.reset();
}

// The result is always 0; the outcome of a run is in last_failures, last_run_replaced and
// last_run_folder.
int Tform_verzije_win::ShowModal() {
    show_modal_and_wait(*this);
    return 0;
}

QTableView* Tform_verzije_win::active_grid() const {
    return cxPageVerzije->currentIndex() == 1 ? GridVerzijeBeta : GridVerzije;
}

// Has to give the same letters as the checked values of the two check columns, or marks set by
// command would not show as ticks.
QString Tform_verzije_win::mark_of_tab() const {
    return cxPageVerzije->currentIndex() == 1 ? QStringLiteral("B") : QStringLiteral("N");
}

// Asks the service for the program list and loads it. The answer is tested from general to
// particular: a failed call, then the codes 2 and 3 in obvestilo, then a missing packet. Each of
// these shows its message, clears OKOdpriFormo and leaves the list as it was.
void Tform_verzije_win::preglej_dostop() {
    if (!version_service_client) version_service_client = std::make_unique<TKSO>();
    std::unique_ptr<memdata::MemDataset> packet;
    QString rez, status;
    QColor color, back;
    int obvestilo = 0;
    const ConnectResult result = version_service_client->ZeterConnect(uporabnik, geslo, HTTPRIOZeter, packet, rez,
                                                                     status, color, back, obvestilo);
    if (result.failed()) {
        OKOdpriFormo = false;
        show_error(result.error);
        return;
    }
    if (obvestilo == 2) {
        show_timed_notice(15, kCaption, QStringLiteral("Napaka pri povezovanju. ") + rez);
        OKOdpriFormo = false;
        return;
    }
    if (obvestilo == 3) {
        show_timed_notice(15, kCaption, QStringLiteral("Napaka pri povezovanju. Napačno uporabniško ime in geslo."));
        OKOdpriFormo = false;
        return;
    }
    if (!packet) {
        show_timed_notice(15, kCaption, QStringLiteral("Seznam programov ni na voljo."));
        OKOdpriFormo = false;
        return;
    }
    CDS_Programi.close();
    // The sort order is taken off before the copy and set again after remove_duplicates, so that
    // the first of several equal rows is the first in the packet and not the first by title.
    CDS_Programi.set_index_fields(QString());
    CDS_Programi.open();
    memdata::CopyOptions rows_only;
    // Only rows are taken over; the fields stay as define_version_list made them, which the
    // model's columns depend on.
    rows_only.structure = false;
    if (!CDS_Programi.copy_from(*packet, rows_only)) {
        OKOdpriFormo = false;
        show_error(CDS_Programi.last_error());
        return;
    }
    if (!CDS_Programi.is_empty()) remove_duplicates();
    CDS_Programi.set_index_fields(QStringLiteral("Description"), true);
    CDS_Programi.first();
    DS_Programi->reload();
}

// One pass collects the positions of repeated pairs, a second deletes them. The comparison is
// case-sensitive, and rows without an archive name are all kept.
void Tform_verzije_win::remove_duplicates() {
    // Rows with the same archive name and title, the first in list order kept.
    std::set<std::pair<QString, QString>> seen;
    std::vector<int> duplicates;
    const int name = CDS_Programi.field_index(QStringLiteral("Name_File"));
    const int desc = CDS_Programi.field_index(QStringLiteral("Description"));
    const auto& rows = CDS_Programi.rows();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const QString n = rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(name)].toString();
        if (n.isEmpty()) continue;
        if (!seen.insert({n, rows[static_cast<std::size_t>(i)][static_cast<std::size_t>(desc)].toString()}).second)
            duplicates.push_back(i);
    }
    // Deleted from the end, because each deletion moves the later rows up. With repeats at 2 and
    // 5, removing 2 first would leave the other at 4.
    for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it)
        if (CDS_Programi.move_to(*it)) CDS_Programi.delete_record();
    CDS_Programi.first();
}

// Marks one program, found by archive name in any letter case, for a normal version. With exactly
// one match the filter is left on, so that the later loops over record_count() meet only this row;
// with none or several it is taken off and the user is told.
void Tform_verzije_win::OznaciProgramZaAvtoZamenjavo(const QString& AProg) {
    if (!CDS_Programi.active() || CDS_Programi.is_empty()) return;
    CDS_Programi.set_filter({});
    const int name = CDS_Programi.field_index(QStringLiteral("Name_File"));
    const QString wanted = AProg.trimmed();
    CDS_Programi.set_filter(
        [name, wanted](const db::Row& row) { return row[name].toString().compare(wanted, Qt::CaseInsensitive) == 0; });
    if (CDS_Programi.record_count() == 1) {
        CDS_Programi.first();
        if (CDS_Programi.edit()) {
            CDS_Programi.set_value(QStringLiteral("Izbrano"), QStringLiteral("N"));
            CDS_Programi.post();
        }
    } else {
        show_info(QStringLiteral("Program na strežniku ne obstaja!"));
        CDS_Programi.set_filter({});
    }
    DS_Programi->reload();
}

// Disabling the tab widget disables both grids with it. The buttons' click() also does nothing
// while they are disabled, which stops the F9 and Escape handlers during a run.
void Tform_verzije_win::set_commands_enabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{btnOznaciVse, cxCBOznaciInstalirane, btnDownload, bcx_Izhod,
                                                       cxPageVerzije})
        w->setEnabled(on);
}

namespace {

// The programs' folder, open once: programs are set aside and put back through it by name,
// so a folder others may write cannot be swapped under the renames.
struct ProgramFolder {
    // Negative when the folder could not be opened; btnDownloadClick then sets nothing aside.
    int fd;
    explicit ProgramFolder(const QString& path) : fd(open_folder_from_parent(path)) {}
    ~ProgramFolder() {
        if (fd >= 0) ::close(fd);
    }
    // A copy would close the same descriptor twice.
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;
    // Looks at the entry itself and does not follow links, so a link with a missing target still
    // counts as present.
    bool holds(const QString& name) const {
        struct stat st {};
        return ::fstatat(fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    }
    // Replaces an existing target, as renameat does, so callers that must not lose one check with
    // holds first. On failure errno tells the reason.
    bool rename(const QString& from, const QString& to) const {
        return ::renameat(fd, QFile::encodeName(from).constData(), fd, QFile::encodeName(to).constData()) == 0;
    }
};

}  // namespace

// Works in three stages: set aside or check each marked program, download if none is reported in
// use, then settle each program set aside. The last stage runs whether or not the download took
// place, so that no program is left under its temporary name without a message.
void Tform_verzije_win::btnDownloadClick() {
    // processEvents and the windows shown below can deliver a new command while this call is still
    // running.
    if (running_) return;
    QString failure;
    last_failures.clear();
    last_run_replaced = false;
    if (!CDS_Programi.active() || CDS_Programi.is_empty()) return;
    running_ = true;
    set_commands_enabled(false);
    // Stores an edit still open in the grid, so that a tick made just before the command counts.
    DS_Programi->post();
    QString folder = QDir::currentPath();
    const ProgramFolder programs(folder);
    if (!folder.endsWith(u'/')) folder += u'/';
    memdata::MemDataset connections;
    if (collect_connections) collect_connections(connections);
    std::vector<TListProg> set_aside;
    // With no recorded connections nothing is set aside or checked for users, and the marked
    // programs go straight to the download.
    if (connections.active() && connections.record_count() > 0) {
        const int process = connections.field_index(QStringLiteral("Process"));
        for (int row = 0; row < CDS_Programi.record_count(); ++row) {
            CDS_Programi.move_to(row);
            const QString mark = field_text(CDS_Programi, row, QStringLiteral("Izbrano"));
            const bool beta = mark == u"B";
            if (beta || mark == u"N") {
                // The date is chosen by the row's own mark and not by the open tab. A marked
                // program without that version loses its mark and is left out.
                const QVariant date = field_value(CDS_Programi, row, beta ? QStringLiteral("BetaDate") : QStringLiteral("VerzijaDate"));
                if (!version_date_available(date)) {
                    if (CDS_Programi.edit()) {
                        CDS_Programi.set_value(QStringLiteral("Izbrano"), QStringLiteral("0"));
                        CDS_Programi.post();
                    }
                    continue;
                }
            } else {
                continue;
            }
            const QString archive = field_text(CDS_Programi, row, QStringLiteral("Name_File"));
            if (!valid_archive_name(archive)) continue;  // refused by the client's own checks
            // In upper case because it is compared with the upper-cased Process below: "abc.zip"
            // gives "ABC.EXE". The name as it is on disk comes from find_file_any_case.
            const QString program = (archive.left(archive.lastIndexOf(u'.')) + QStringLiteral(".exe")).toUpper();
            const QString existing = find_file_any_case(folder, program);
            if (!existing.isEmpty() && programs.fd >= 0) {
                // Cuts the four characters of ".exe": "Abc.exe" becomes "Abc-rename.exe".
                const QString renamed = existing.left(existing.size() - 4) + QStringLiteral("-rename.exe");
                // Clears a copy left by an earlier run. If it cannot be removed the program is not
                // set aside, since the check below would take the old copy for a successful
                // rename.
                remove_file_at(programs.fd, renamed);
                if (!programs.holds(renamed)) {
                    programs.rename(existing, renamed);
                    QApplication::processEvents();
                    // The presence of the new name decides, not the result of the rename. A
                    // program moved aside leaves its name free, so its users need not be looked
                    // for.
                    if (programs.holds(renamed)) {
                        set_aside.push_back({existing, renamed});
                        continue;
                    }
                }
            }
            // Reached when the program is not in the folder or could not be set aside. Each
            // connection whose Process contains the program's name is listed; a missing Process
            // field means that no user is found.
            QStringList users;
            for (const db::Row& c : connections.rows())
                if (process >= 0 && c[process].toString().toUpper().contains(program)) {
                    auto col = [&](const char* name) {
                        const int i = connections.field_index(QLatin1String(name));
                        return i < 0 ? QString() : c[i].toString();
                    };
                    users << QStringLiteral("Postaja: ") + col("PostajaIme") + QStringLiteral("; Postaja-IP: ") +
                                 col("PostajaIp") + QStringLiteral("; Program: ") + col("Process") +
                                 QStringLiteral("; Datum: ") + col("TimeStamp") + u';';
                }
            // With no user found nothing is reported, and the program still goes on to the
            // download.
            if (!users.isEmpty())
                failure += QStringLiteral("\nAplikacija ") + field_text(CDS_Programi, row, QStringLiteral("Description")) +
                           QStringLiteral(" ni posodobljena, ker je v uporabi pri naslednjih uporabnikih:\n") +
                           users.join(u'\n') + u'\n';
        }
        CDS_Programi.first();
    }
    // One program in use holds back the whole download, also for the programs already set aside;
    // those get their names back below.
    if (!failure.isEmpty()) {
        show_timed_notice_details(60, QStringLiteral("Zamenjava verzij"), QString(), failure);
    } else if (version_service_client) {
        version_service_client->DownLoadApp(CDS_Programi, cxPageVerzije->currentIndex(), failure, 5);
    }
    const std::set<QString> replaced =
        version_service_client ? version_service_client->replaced_programs() : std::set<QString>();
    QString not_put_back;
    for (const TListProg& p : set_aside) {
        // The old copy is deleted only when the client reports the program as replaced and a file
        // really stands under its name. In any other case the old copy is renamed back.
        if (replaced.count(p.ImeExe.toUpper()) && programs.holds(p.ImeExe))
            remove_file_at(programs.fd, p.ImeExeRen);
        else if (!programs.rename(p.ImeExeRen, p.ImeExe))
            not_put_back += QStringLiteral("\nProgram %1 ni vrnjen pod svoje ime (%2): ostaja kot %3.")
                                .arg(p.ImeExe, system_error_text(errno), folder + p.ImeExeRen);
    }
    if (!not_put_back.isEmpty()) {
        failure += not_put_back + u'\n';
        show_error(QStringLiteral("Odloženih programov ni mogoče vrniti.") + not_put_back);
    }
    last_failures = failure;
    // Read before close(), because FormClose destroys the client.
    if (version_service_client) last_run_folder = version_service_client->last_run_folder();
    // True only for a run without any failure text in which at least one program was replaced.
    last_run_replaced = failure.isEmpty() && !replaced.empty();
    DS_Programi->reload();
    // Has to come before close(), after all work on the list is done.
    running_ = false;
    set_commands_enabled(true);
    // After a failure the window stays open for another try, unless the form was opened for an
    // automatic run.
    if (AutomaticInstallCloseForm || failure.isEmpty()) close();
}

// Flips oznaceno and writes the resulting mark to each row in view: on the beta tab the first call
// writes "B", the next "0". The button's text follows oznaceno and names what the next press will
// do.
void Tform_verzije_win::btnOznaciVseClick() {
    if (running_) return;
    if (CDS_Programi.active() && !CDS_Programi.is_empty()) {
        oznaceno = !oznaceno;
        const QString value = oznaceno ? mark_of_tab() : QStringLiteral("0");
        // Walking by position works because posting Izbrano does not move a row: the list is
        // sorted by Description.
        for (int row = 0; row < CDS_Programi.record_count(); ++row)
            if (CDS_Programi.move_to(row) && CDS_Programi.edit()) {
                CDS_Programi.set_value(QStringLiteral("Izbrano"), value);
                CDS_Programi.post();
            }
        CDS_Programi.first();
        DS_Programi->reload();
    }
    btnOznaciVse->setText(oznaceno ? QStringLiteral("CTRL+A Odstrani vse") : QStringLiteral("CTRL+A Izberi vse"));
}

// Touches only programs whose .exe is in the current folder, in any letter case. Ticking writes
// the mark of the open tab to them, unticking writes "0"; rows of other programs keep their marks.
void Tform_verzije_win::cxCBOznaciInstaliraneClick() {
    if (running_ || !CDS_Programi.active() || CDS_Programi.is_empty()) return;
    QString folder = QDir::currentPath();
    if (!folder.endsWith(u'/')) folder += u'/';
    const QString value = cxCBOznaciInstalirane->isChecked() ? mark_of_tab() : QStringLiteral("0");
    for (int row = 0; row < CDS_Programi.record_count(); ++row) {
        const QString archive = field_text(CDS_Programi, row, QStringLiteral("Name_File"));
        if (!valid_archive_name(archive)) continue;
        if (find_file_any_case(folder, archive.left(archive.lastIndexOf(u'.')) + QStringLiteral(".exe")).isEmpty()) continue;
        if (CDS_Programi.move_to(row) && CDS_Programi.edit()) {
            CDS_Programi.set_value(QStringLiteral("Izbrano"), value);
            CDS_Programi.post();
        }
    }
    CDS_Programi.first();
    DS_Programi->reload();
}

void Tform_verzije_win::cxPageVerzijeChange() {
    // Ends the one-program view that OznaciProgramZaAvtoZamenjavo may have left on, so that the
    // marks are cleared in all rows.
    if (CDS_Programi.active()) CDS_Programi.set_filter({});
    if (isVisible()) active_grid()->setFocus();
    // Set to true so that the call below flips it to false and writes "0" to the rows: marks made
    // on one tab do not carry over to the other.
    oznaceno = true;
    btnOznaciVseClick();
    DS_Programi->reload();
}

void Tform_verzije_win::bcx_IzhodClick() {
    if (!running_) close();
}

void Tform_verzije_win::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnDownload->click();
}

void Tform_verzije_win::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    bcx_Izhod->click();
}

// Switches the mark of the current row for the open tab. On the beta tab "B" becomes "0", while
// "0" and "N" both become "B", so a normal mark is replaced and not removed.
void Tform_verzije_win::toggle_current() {
    if (running_ || !CDS_Programi.active() || CDS_Programi.is_empty()) return;
    // Without a current cell in the grid the dataset's own position is used.
    const int row = active_grid()->currentIndex().isValid() ? active_grid()->currentIndex().row() : CDS_Programi.position();
    if (!CDS_Programi.move_to(row)) return;
    const QString mark = mark_of_tab();
    const QString now = field_text(CDS_Programi, row, QStringLiteral("Izbrano"));
    // An edit may already be open on the row, and edit() is called only when there is none.
    if (CDS_Programi.state() == db::EditState::Browse && !CDS_Programi.edit()) return;
    CDS_Programi.set_value(QStringLiteral("Izbrano"), now == mark ? QStringLiteral("0") : mark);
    CDS_Programi.post();
    DS_Programi->reload();
    // Put back after the reload so that the next Space acts on the same row; ColNaziv is visible
    // in both grids.
    active_grid()->setCurrentIndex(DS_Programi->index(row, ColNaziv));
}

void Tform_verzije_win::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    // The grids' own keys, each handled here once and not passed on.
    QWidget* focus = QApplication::focusWidget();
    // Focus may also be on a child of the grid, such as its viewport or a cell editor, hence the
    // ancestor tests.
    if (focus && (focus == GridVerzije || focus == GridVerzijeBeta || GridVerzije->isAncestorOf(focus) ||
                  GridVerzijeBeta->isAncestorOf(focus))) {
        const quint16 k = key;
        if (k == vk::Return || k == vk::F9) {
            key = 0;
            btnDownload->click();
            return;
        }
        if (k == vk::Escape) {
            key = 0;
            bcx_Izhod->click();
            return;
        }
        // Space with Ctrl is not taken here and goes on to the base form.
        if (k == vk::Space && !(shift & Qt::ControlModifier)) {
            key = 0;
            toggle_current();
            return;
        }
        if (k == 'A' && (shift & Qt::ControlModifier)) {
            key = 0;
            btnOznaciVseClick();
            return;
        }
    }
    // Return and Ctrl+A act only from a grid. F9 and Escape also work elsewhere in the form,
    // through the vc_key bindings made in the constructor.
    Tvf_prazna_cel::FormKeyDown(key, shift);
}

}  // namespace zeter::versions
