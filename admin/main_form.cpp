#include "admin/main_form.h"

#include "admin/command_line.h"
#include "admin/company_register.h"
#include "admin/data_folder.h"
#include "admin/map_setting.h"
#include "admin/program_globals.h"
#include "core/db/connection.h"
#include "core/db/db_error.h"
#include "core/memdata/mem_dataset.h"
#include "core/paths/database_names.h"
#include "core/paths/ini_values.h"
#include "core/server/server_info.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/startup/core_startup.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "schema/companies/register_tables.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QVBoxLayout>

#include <map>

namespace zeter {

using memdata::MemDataset;
using memdata::CopyOptions;

namespace {

// The grid's column captions.
class CompanyTableModel : public DatasetTableModel {
public:
    using DatasetTableModel::DatasetTableModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const std::map<QString, QString> captions = {
            {"SIFRA", QStringLiteral("Številka")},
            {"NAZIV", QStringLiteral("Naziv podjetja")},
            {"NEAKTIVNA", QStringLiteral("Neaktivna")},
            {"OPIS", QStringLiteral("Naziv podjetja (parametri)")},
            {"DAVCNA", QStringLiteral("Davčna številka")},
            {"MATICNA", QStringLiteral("Matična številka")},
            {"TIP_ARHIV", QStringLiteral("Tip-Varnostni-Arhiv")},
            {"TIP_ARH_PRILOGE", QStringLiteral("Tip-Var-Arh-Priloge")},
            {"PRETEKLA_LETA", QStringLiteral("Podatki preteklih let")},
        };
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && dataset() && section < dataset()->field_count()) {
            const auto it = captions.find(dataset()->field_def(section).name.toUpper());
            if (it != captions.end()) return it->second;
        }
        return DatasetTableModel::headerData(section, orientation, role);
    }
};

// The check file beside the program: a fresh installation counts as updated today.
void write_check_file() {
    const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/zeter_check.dat");
    if (QFileInfo::exists(file)) return;
    QFile f(file);
    if (f.open(QIODevice::WriteOnly)) f.write(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toLatin1() + "\r\n");
}

}  // namespace

Tform_zeti_v2::Tform_zeti_v2(QWidget* parent)
    : QWidget(parent),
      table_definitions_(std::make_unique<TDatoteke>()),
      companies_(std::make_unique<MemDataset>(QStringLiteral("mtFirme"))) {
    setObjectName(QStringLiteral("form_zeti_v2"));
    table_definitions_->ime_programa = QStringLiteral("ZAVIZ");
    table_definitions_->ime_baze = QStringLiteral("MERKO_FIRME");
    define_register_tables(*table_definitions_);
    set_table_definitions(table_definitions_.get());
    write_check_file();
    define_company_table(*companies_);
    auto* layout = new QVBoxLayout(this);
    lblFirma_ = new QLabel(this);
    lblFirma_->setObjectName(QStringLiteral("lblFirma"));
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("grid"));
    model_ = new CompanyTableModel(companies_.get(), this);
    model_->set_read_only(true);
    grid_->setModel(model_);
    model_->follow_selection(grid_->selectionModel());
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->verticalHeader()->hide();
    layout->addWidget(lblFirma_);
    layout->addWidget(grid_);
    resize(800, 560);
    set_caption();
}

Tform_zeti_v2::~Tform_zeti_v2() {
    if (baza_firme_) baza_firme_->close();
    if (table_definitions() == table_definitions_.get()) set_table_definitions(nullptr);
}

void Tform_zeti_v2::set_caption() {
    const TPodatkiPodjetja& cc = current_company();
    QString caption = cc.ime_programa + QStringLiteral(" (V-") + file_version(false, true, {}, true) + QStringLiteral("  ") +
                      (cc.datum_programa.isValid() ? cc.datum_programa.toString(QStringLiteral("dd.MM.yyyy")) : QString()) +
                      u')';
    for (bool on : {cc.skupna_baza_uporabnikov, cc.skupna_gesla_uporabnikov, cc.skupna_gesla_v3})
        if (on) caption += QStringLiteral(";  Uporabnik: ") + cc.user;
    setWindowTitle(caption);
}

bool Tform_zeti_v2::open_company_register() {
    ok_baza_firme = ok_tabela_firme = false;
    try {
        baza_firme_ = open_firme_connection(true);
    } catch (const db::DbException&) {
        // A database that cannot be opened: the state box tells it below.
    }
    const QString file = database_file_name(QStringLiteral("firme.fdb"), 0, 0);
    ok_baza_firme = baza_firme_ && baza_firme_->connected() &&
                    (current_company().DBPath.isEmpty() ? QFileInfo::exists(installation_folder() + file) : true);
    if (ok_baza_firme) {
        refresh_company_server_info(baza_firme_.get(), false);
        // Brought up to date once per run; a table that cannot be made is told by the state below.
        upgrade_register_database(*table_definitions_, baza_firme_->name());
        ok_tabela_firme = table_exists(QStringLiteral("ZAVIZ"), baza_firme_->name());
    }
    return ok_tabela_firme;
}

void Tform_zeti_v2::load_company_list(bool read_ini) {
    if (open_company_register() && !read_ini) {
        load_companies_from_zaviz(baza_firme_->name(), *companies_);
    } else {
        QStringList errors;
        load_companies_from_ini(settings_ini_path(), *companies_, &errors);
        for (const QString& e : errors) show_error(e);
        if (!ok_baza_firme || !ok_tabela_firme) {
            const QString name = database_file_name(QStringLiteral("ZAVIZ.FDB"), 0, 0);
            const QString text = !ok_baza_firme ? QStringLiteral("Ne najdem datoteke ") + name + u'.'
                                                : QStringLiteral("Ne najdem tabele ZAVIZ.");
            show_info(QStringLiteral("Napaka v ") + name + QStringLiteral(" - ") + text);
        }
    }
    ok_baza_firme = ok_baza_firme || ok_tabela_firme;
    model_->reload();
    companies_->first();
}

bool Tform_zeti_v2::run_showing() {
    const QStringList& args = program_globals().arguments;
    const QString ini = settings_ini_path();
    if (!QFileInfo(ini).isFile()) {
        show_error(QStringLiteral("V podatkovni mapi ") + installation_folder() + QStringLiteral(" ni datoteke merko.ini."));
        exit_code_ = kExitFailure;
        return false;
    }
    try {
        const RegisterSettings s = read_ini_settings(ini);
        params_map = s.map;
        params_ip = s.ip;
        params_linux_dir = s.linux_dir;
    } catch (const IniFileError& e) {
        show_error(QString::fromUtf8(e.what()));
        exit_code_ = kExitFailure;
        return false;
    }
    const MapCheck map = apply_map_setting(params_map, params_ip, params_linux_dir, true);
    if (!map.ok) {
        show_error(map.message, map_error_caption());
        exit_code_ = kExitFailure;
        return false;
    }
    set_caption();
    const bool read_ini = args.value(1).compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0;
    load_company_list(read_ini);
    const int wanted = goto_company_argument(args);
    bool goto_given = false;
    for (const QString& a : args) goto_given = goto_given || a.left(7).toUpper() == QLatin1String("GOTOID=");
    if (goto_given && wanted < 1) std::fputs("Zeter: GOTOID= mora biti številka podjetja.\n", stderr);
    if (wanted > 0 && !go_to_company(wanted))
        std::fputs(QStringLiteral("Zeter: podjetja %1 ni v seznamu.\n").arg(wanted).toUtf8().constData(), stderr);
    grid_->resizeColumnsToContents();
    return true;
}

bool Tform_zeti_v2::go_to_company(int number) {
    if (!companies_->locate(QStringLiteral("SIFRA"), {number})) return false;
    grid_->selectRow(companies_->position());
    return true;
}

int Tform_zeti_v2::selected_company() const {
    if (companies_->is_empty()) return 0;
    return static_cast<int>(companies_->field(QStringLiteral("SIFRA")).as_integer());
}

void Tform_zeti_v2::closeEvent(QCloseEvent* event) {
    // Nothing is edited in the grid itself: leaving closes the companies database.
    if (baza_firme_) baza_firme_->close();
    event->accept();
    QCoreApplication::exit(exit_code_);
}

}  // namespace zeter
