/*
 * Shows one partner's contacts in a modal list and lets the user search, add, change, delete,
 * print or choose one. The caller sets partner and dovoljeni_tipi, then open_list builds the row
 * condition and loads the rows; each later search or change loads them again through reopen. The
 * grid's model and the entry form work on the same live query, kont_, so the model must be
 * detached before that query is replaced or destroyed. The chosen code leaves the window through
 * chosen_contact_code.
 */
#include "codelists/contacts/kontaktne_osebe.h"

#include "codelists/contacts/contact_types.h"
#include "codelists/contacts/kontaktne_osebe_izpis.h"
#include "codelists/contacts/kontaktne_osebe_vnos.h"
#include "codelists/trace/revision_trail.h"
#include "codelists/vp_n_sifrant.h"
#include "core/db/query.h"
#include "core/lookups/lookups.h"
#include "core/lookups/record_copy.h"
#include "core/settings/program_parameters.h"
#include "core/sql/explicit_transactions.h"
#include "core/sql/open_helpers.h"
#include "core/ui/messages.h"
#include "core/text/wall_clock.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace zeter {

// Outlives the form, which is a local of pick_partner_contact. It is reset before the list opens,
// so closing the window by its close box leaves -1.
int chosen_contact_code = -1;

namespace {

const QString kTable = QStringLiteral("KONTAKTNA_OSEBA");

// The list's columns; "Ime in priimek" and "Tip kontaktne osebe" are computed per row.
class ContactsModel : public DatasetTableModel {
public:
    using DatasetTableModel::DatasetTableModel;

    // Columns 1 and 3 are tied to the column order that reopen gives to set_columns; moving a
    // column there means changing the numbers here. Other columns and roles go to the base model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DisplayRole && dataset() && (index.column() == 1 || index.column() == 3)) {
            const auto& rows = dataset()->rows();
            if (index.row() < 0 || index.row() >= static_cast<int>(rows.size())) return {};
            const db::Row& r = rows[static_cast<std::size_t>(index.row())];
            const auto text = [&](const char* field) {
                const int i = dataset()->field_index(QLatin1String(field));
                // A field the query does not have reads as empty text instead of indexing the row
                // with -1.
                return i < 0 ? QString() : r[static_cast<std::size_t>(i)].toString().trimmed();
            };
            // simplified closes the gaps that empty parts leave: with IME empty, NAZIV "A" and
            // PRIIMEK "B" give "A B", not "A  B".
            if (index.column() == 1)
                return (text("NAZIV") + QLatin1Char(' ') + text("IME") + QLatin1Char(' ') + text("PRIIMEK"))
                    .simplified()
                    .left(60);
            const QString list = text("TIPI_KONTAKTNIH");
            // Display data is asked for again and again while painting, so each distinct list text
            // costs one query and is then answered from names_. An empty result is kept as well,
            // until forget_names.
            auto it = names_.find(list);
            if (it == names_.end()) it = names_.insert(list, type_names(list, 100));
            return it.value();
        }
        return DatasetTableModel::data(index, role);
    }
    void forget_names() { names_.clear(); }

private:
    // Type names keyed by the raw TIPI_KONTAKTNIH text; mutable because the const data() fills it.
    mutable QHash<QString, QString> names_;
};

// The list's ordering by PAR_KONTAKTNE_V_GRID_SORT; none without the parameter.
QString list_order() {
    // Without an open store or the parameter the statement gets no ORDER BY; a value that is set
    // but is not 1, 2 or 3 orders by AUTO_ID.
    if (!parameter_store_is_open()) return {};
    const auto v = program_parameters()->value(QStringLiteral("PAR_KONTAKTNE_V_GRID_SORT"));
    if (!v) return {};
    switch (v->toString().trimmed().toInt()) {
    case 1:
        // Sorts by the name as column 1 shows it. A blank NAZIV or IME adds no space, so such rows
        // are not sorted ahead by a leading blank.
        return QStringLiteral(" ORDER BY (TRIM(IIF(TRIM(NAZIV) <> '', TRIM(NAZIV) || ' ', '') || "
                              "IIF(TRIM(IME) <> '', TRIM(IME) || ' ', '') || TRIM(PRIIMEK)))");
    case 2: return QStringLiteral(" ORDER BY EMAIL");
    // A positive SORT_ST takes the place of AUTO_ID on the same scale: a row with SORT_ST 0 and
    // AUTO_ID 40 stands between rows with SORT_ST 30 and 50.
    case 3: return QStringLiteral(" ORDER BY (IIF(SORT_ST > 0, SORT_ST, AUTO_ID))");
    default: return QStringLiteral(" ORDER BY AUTO_ID");
    }
}

// A failed query counts as no partner, so pick_partner_contact then returns -1 without showing the
// list.
bool partner_exists(int partner) {
    std::unique_ptr<db::Query> q;
    return odpri_q_param(QStringLiteral("SELECT SIFRA FROM PARTNER WHERE SIFRA = :SIFRA"), q,
                         {QStringLiteral("SIFRA"), QString::number(partner)}) &&
           !q->eof();
}

QString contact_name(const db::Dataset& d) {
    return d.field(QStringLiteral("IME")).as_string().trimmed() + QLatin1Char(' ') +
           d.field(QStringLiteral("PRIIMEK")).as_string().trimmed();
}

}  // namespace

int pick_partner_contact(int partner, const QString& allowed_types) {
    chosen_contact_code = -1;
    if (!partner_exists(partner)) return -1;
    Tform_kontaktne_osebe form;
    // Both fields must be set before open_list, which builds the row condition from them.
    form.partner = partner;
    form.dovoljeni_tipi = allowed_types;
    if (!form.open_list()) return -1;
    // The code is padded to six digits: partner 42 appears as (000042).
    form.setWindowTitle(QStringLiteral("Kontatkne osebe za partnerja (") +
                        QStringLiteral("%1").arg(partner, 6, 10, QLatin1Char('0')) + QStringLiteral(") ") +
                        code_list_name(QStringLiteral("PARTNER"), partner));
    form.ShowModal();
    return chosen_contact_code;
}

Tform_kontaktne_osebe::Tform_kontaktne_osebe(QWidget* parent) : Tvf_prazna_cel(parent) {
    setObjectName(QStringLiteral("form_kontaktne_osebe"));
    setWindowTitle(QStringLiteral("Kontaktne osebe"));
    auto* top = new QHBoxLayout;
    Label1 = new QLabel(QStringLiteral("Iskanje v imenu in priimku F3"), ResizePanel1);
    filter_tekst = new QLineEdit(ResizePanel1);
    filter_tekst->setObjectName(QStringLiteral("filter_tekst"));
    top->addWidget(Label1);
    top->addWidget(filter_tekst, 1);

    g_kont = new QTableView(ResizePanel1);
    g_kont->setObjectName(QStringLiteral("g_kont"));
    g_kont->setSelectionBehavior(QAbstractItemView::SelectItems);
    g_kont->setSelectionMode(QAbstractItemView::SingleSelection);
    g_kont->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette pal = g_kont->palette();
    pal.setColor(QPalette::Highlight, QColor(0x00, 0x00, 0x80));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    g_kont->setPalette(pal);
    model_ = new ContactsModel(nullptr, this);
    model_->set_read_only(true);
    // Grey for an inactive contact goes before cyan for the current row, so an inactive contact
    // stays grey even when it is current.
    model_->set_row_style_hook([](const db::Dataset& d, int row) {
        RowStyle s;
        const int inactive = d.field_index(QStringLiteral("NEAKTIVNA"));
        const auto& rows = d.rows();
        // The row is checked against the loaded rows and the field index against -1 before the
        // value is read.
        if (inactive >= 0 && row >= 0 && row < static_cast<int>(rows.size()) &&
            rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(inactive)].toInt() != 0)
            s.background = QColor(0xC0, 0xC0, 0xC0);
        else if (row == d.position())
            s.background = QColor(0x00, 0xFF, 0xFF);
        return s;
    });
    g_kont->setModel(model_);
    // The view creates its selection model in setModel, so this and the connection below must come
    // after it.
    model_->follow_selection(g_kont->selectionModel());
    // The current row is coloured across its whole width while selection works on single cells;
    // repainting the viewport clears the colour from the row just left.
    connect(g_kont->selectionModel(), &QItemSelectionModel::currentRowChanged, g_kont->viewport(),
            [this] { g_kont->viewport()->update(); });

    auto* buttons = new QHBoxLayout;
    const auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, ResizePanel1);
        b->setObjectName(QLatin1String(name));
        // A click on a button leaves the focus in the grid or the search box.
        b->setFocusPolicy(Qt::NoFocus);
        buttons->addWidget(b);
        return b;
    };
    izberi = button("izberi", QStringLiteral("ENTER Izberi"));
    nov = button("nov", QStringLiteral("F2 Nov vnos"));
    popravi = button("popravi", QStringLiteral("Ctrl+ENTER Popravi"));
    brisi = button("brisi", QString::fromUtf8("F7 Briši"));
    tiskaj = button("tiskaj", QStringLiteral("F5 Tiskaj"));
    buttons->addStretch();
    konec = button("konec", QStringLiteral("ESC Konec"));

    auto* layout = new QVBoxLayout(ResizePanel1);
    layout->addLayout(top);
    layout->addWidget(g_kont, 1);
    layout->addLayout(buttons);
    resize(1000, 560);

    connect(izberi, &QPushButton::clicked, this, &Tform_kontaktne_osebe::izberi_kontakt);
    connect(nov, &QPushButton::clicked, this, &Tform_kontaktne_osebe::nov_vnos);
    connect(popravi, &QPushButton::clicked, this, &Tform_kontaktne_osebe::popravi_kontakt);
    connect(brisi, &QPushButton::clicked, this, &Tform_kontaktne_osebe::brisi_kontakt);
    connect(tiskaj, &QPushButton::clicked, this, &Tform_kontaktne_osebe::tiskaj_kontakte);
    connect(konec, &QPushButton::clicked, this, &Tform_kontaktne_osebe::konec_seznama);
    // A double click opens the contact for change; choosing it takes Enter or the button.
    connect(g_kont, &QTableView::doubleClicked, this, [this] { popravi_kontakt(); });
    // The list is queried again at each change of the text, not on a confirming key.
    connect(filter_tekst, &QLineEdit::textChanged, this, [this] { filtritaj_kontaktne(); });

    vc_key->bind(vk::Return, this, &Tform_kontaktne_osebe::vc_keyReturn);
    vc_key->bind(vk::F2, this, &Tform_kontaktne_osebe::vc_keyF2);
    vc_key->bind(vk::F3, this, &Tform_kontaktne_osebe::vc_keyF3);
    vc_key->bind(vk::F5, this, &Tform_kontaktne_osebe::vc_keyF5);
    vc_key->bind(vk::F7, this, &Tform_kontaktne_osebe::vc_keyF7);
    vc_key->bind(vk::Escape, this, &Tform_kontaktne_osebe::vc_keyEscape);
}

// Members are destroyed before the child widgets and objects, so kont_ goes before the model;
// detaching keeps the model from pointing at a destroyed query.
Tform_kontaktne_osebe::~Tform_kontaktne_osebe() { model_->set_dataset(nullptr); }

// Loads the rows for filter, which must not be empty since it follows WHERE, and makes the row
// with auto_id current. 0 asks for no particular row. kont_ and filter_ change only once the new
// query has opened.
bool Tform_kontaktne_osebe::reopen(const QString& filter, qint64 auto_id) {
    // The model lets go of the old query first, because the assignment to kont_ below destroys it.
    model_->set_dataset(nullptr);
    OdpriQOptions o;
    // A live query lets edit, post and delete_record write back to KONTAKTNA_OSEBA, with AUTO_ID
    // naming the row.
    o.live = true;
    o.update_table = kTable;
    o.key_fields = QStringLiteral("AUTO_ID");
    std::unique_ptr<db::Query> q;
    if (!odpri_q(QStringLiteral("SELECT * FROM KONTAKTNA_OSEBA  WHERE ") + filter + order_, q, o)) return false;
    kont_ = std::move(q);
    filter_ = filter;
    // Types may have been renamed since the last load, so their names are looked up afresh. The
    // cast holds because the constructor makes model_ a ContactsModel.
    static_cast<ContactsModel*>(model_)->forget_names();
    model_->set_dataset(kont_.get());
    model_->set_columns({TableColumn::value(QStringLiteral("SIFRA"), QString::fromUtf8("Šifra")),
                         TableColumn::value(QStringLiteral("NAZIV"), QStringLiteral("Ime in priimek")),
                         TableColumn::value(QStringLiteral("TIPI_KONTAKTNIH"), QStringLiteral("Tipi")),
                         TableColumn::value(QStringLiteral("TIPI_KONTAKTNIH"), QStringLiteral("Tip kontaktne osebe")),
                         TableColumn::value(QStringLiteral("EMAIL"), QStringLiteral("E-mail")),
                         TableColumn::value(QStringLiteral("NASLOV"), QStringLiteral("Naslov")),
                         TableColumn::value(QStringLiteral("POSTA"), QString::fromUtf8("Pošta")),
                         TableColumn::value(QStringLiteral("TELEFON1"), QStringLiteral("Tel. 1")),
                         TableColumn::value(QStringLiteral("TELEFON2"), QStringLiteral("Tel. 2")),
                         TableColumn::value(QStringLiteral("TELEFAX"), QStringLiteral("Fax")),
                         TableColumn::value(QStringLiteral("MOBITEL"), QStringLiteral("Mobitel")),
                         TableColumn::value(QStringLiteral("DELOVNO_MESTO"), QStringLiteral("Delovno mesto"))});
    // All rows are fetched before the search, so that a contact far down the list is found too.
    kont_->fetch_all();
    bool placed = false;
    if (auto_id > 0) {
        const int key = kont_->field_index(QStringLiteral("AUTO_ID"));
        for (int i = 0; key >= 0 && i < kont_->record_count(); ++i)
            if (kont_->rows()[static_cast<std::size_t>(i)][static_cast<std::size_t>(key)].toLongLong() == auto_id) {
                kont_->move_to(i);
                placed = true;
                break;
            }
    }
    // Without a wished row, or when it is no longer in the result, the last row becomes current;
    // open_list passes 0 and so starts there.
    if (!placed) kont_->last();
    // An empty list has no position to select. The grid is set to the same row as the dataset, as
    // the actions read their contact from kont_.
    if (kont_->position() >= 0)
        g_kont->selectionModel()->setCurrentIndex(model_->index(kont_->position(), 0),
                                                  QItemSelectionModel::ClearAndSelect);
    return true;
}

bool Tform_kontaktne_osebe::open_list() {
    // The ordering is read once here and reused by reopen, so a changed parameter shows at the
    // next open_list.
    order_ = list_order();
    return reopen(contact_condition(partner, dovoljeni_tipi), 0);
}

void Tform_kontaktne_osebe::filtritaj_kontaktne() {
    // The condition is built anew from the partner, the types and the whole text, not from
    // filter_, so deleting characters widens the list again. The current contact stays current if
    // it is still listed.
    reopen(contact_search_filter(partner, dovoljeni_tipi, filter_tekst->text()), current_auto_id());
}

// 0 stands for no current contact, which reopen takes as no wished row and brisi_kontakt as
// nothing to delete.
qint64 Tform_kontaktne_osebe::current_auto_id() const {
    if (!kont_ || !kont_->active() || !kont_->current_row()) return 0;
    return kont_->field(QStringLiteral("AUTO_ID")).as_integer();
}

void Tform_kontaktne_osebe::refresh_list() { reopen(filter_, current_auto_id()); }

void Tform_kontaktne_osebe::focus_grid() { g_kont->setFocus(); }

void Tform_kontaktne_osebe::ShowModal() { show_modal_and_wait(*this); }

void Tform_kontaktne_osebe::FormShow() {
    Tvf_prazna_cel::FormShow();
    // pick_partner_contact has already opened the list; this serves a form shown without that
    // call.
    if (!kont_) open_list();
    // One trail entry is written per form, however often it is shown.
    if (!trail_written_) {
        trail_written_ = true;
        write_revision_trail(kTable, 2, {}, 0, {}, QStringLiteral("Partner ") + QString::number(partner), {}, {});
    }
    focus_grid();
}

void Tform_kontaktne_osebe::closeEvent(QCloseEvent* event) {
    // A change or new row still pending on kont_ is dropped before the window closes.
    if (kont_ && kont_->state() != db::EditState::Browse) kont_->cancel();
    Tvf_prazna_cel::closeEvent(event);
}

// With no current row the window closes and chosen_contact_code keeps its value, which is -1 after
// pick_partner_contact has reset it.
void Tform_kontaktne_osebe::izberi_kontakt() {
    if (kont_ && kont_->current_row()) {
        chosen_contact_code = static_cast<int>(kont_->field(QStringLiteral("SIFRA")).as_integer());
        rezultat = chosen_contact_code;
    }
    close();
}

void Tform_kontaktne_osebe::konec_seznama() {
    chosen_contact_code = -1;
    rezultat = -1;
    close();
}

// Puts the current row into edit state, lets the entry form work on it and loads the list again
// whatever the outcome. The key is taken first, because reopen needs it to return to the same
// contact.
void Tform_kontaktne_osebe::popravi_kontakt() {
    if (!kont_ || !kont_->active() || kont_->is_empty() || !kont_->current_row()) {
        show_error(QStringLiteral("Ni kontaktne osebe za popravljanje"));
        focus_grid();
        return;
    }
    const qint64 auto_id = current_auto_id();
    if (!kont_->edit()) {
        show_error(kont_->last_error());
        return;
    }
    EntryFormOpening o;
    o.form_class = {&Tform_kontaktne_osebe_vnos::staticMetaObject,
                    [](QWidget* parent) -> QWidget* { return new Tform_kontaktne_osebe_vnos(parent); }};
    o.owner = this;
    o.dataset = kont_.get();
    o.fdat = kont_.get();
    o.table_name = kTable;
    o.parent_forma = this;
    // Runs before the form appears and hands it the shared query. The cast relies on form_class
    // above creating this very type. The trail entry records the viewing, so it is written even if
    // the user then gives up.
    o.before_show = [this](Tvf_n_sifrant_vnos& f) {
        auto& form = static_cast<Tform_kontaktne_osebe_vnos&>(f);
        form.kos = kont_.get();
        form.ds_kos = kont_.get();
        form.dovoljeni_tipi = dovoljeni_tipi;
        write_revision_trail(kTable, 3, QStringLiteral("Kontaktne osebe - pregled zapisa"),
                             static_cast<int>(kont_->field(QStringLiteral("SIFRA")).as_integer()),
                             contact_name(*kont_), QStringLiteral("Partner ") + QString::number(partner), {},
                             QString::number(partner));
    };
    // The change date goes in before post, so it is stored together with the user's changes.
    o.save = [this](Tvf_n_sifrant_vnos&) {
        kont_->set_value(QStringLiteral("DATUM_SPREMEMBE"), wall_clock(QDate::currentDate()));
        return kont_->post();
    };
    const EntryFormOutcome out = open_sifrant_vnos(o);
    // An outcome other than 0 means the entry was not saved, so the pending edit is undone before
    // the reload.
    if (out.izhod != 0) kont_->cancel();
    reopen(filter_, auto_id);
    focus_grid();
}

// Adds an empty row for this partner, has the entry form fill it and posts it in its own
// transaction. Nothing happens without an open list.
void Tform_kontaktne_osebe::nov_vnos() {
    if (!kont_ || !kont_->active()) return;
    append_empty_record(*kont_);
    if (kont_->state() != db::EditState::Insert) {
        show_error(kont_->last_error());
        return;
    }
    for (int i = 0; i < kont_->field_count(); ++i) {
        const QString name = kont_->field_def(i).name.toUpper();
        // AUTO_ID is emptied so that no value put in with the empty record is posted as the key.
        if (name == QLatin1String("AUTO_ID")) kont_->set_value(i, QVariant());
    }
    kont_->set_value(QStringLiteral("PARTNER"), partner);
    kont_->set_value(QStringLiteral("DATUM_VNOSA"), wall_clock(QDate::currentDate()));
    EntryFormOpening o;
    o.form_class = {&Tform_kontaktne_osebe_vnos::staticMetaObject,
                    [](QWidget* parent) -> QWidget* { return new Tform_kontaktne_osebe_vnos(parent); }};
    o.owner = this;
    o.dataset = kont_.get();
    o.fdat = kont_.get();
    o.table_name = kTable;
    o.parent_forma = this;
    o.nov_vnos = true;
    o.before_show = [this](Tvf_n_sifrant_vnos& f) {
        auto& form = static_cast<Tform_kontaktne_osebe_vnos&>(f);
        form.kos = kont_.get();
        form.ds_kos = kont_.get();
        form.dovoljeni_tipi = dovoljeni_tipi;
    };
    // Filled by save through a reference and read for the trail after the form has closed.
    qint64 saved_code = 0;
    o.save = [this, &saved_code](Tvf_n_sifrant_vnos&) {
        kont_->set_value(QStringLiteral("DATUM_SPREMEMBE"), wall_clock(QDate::currentDate()));
        const qint64 code = kont_->field(QStringLiteral("SIFRA")).as_integer();
        // The code is checked again where it is written: another workstation may have taken it.
        db::Connection* connection = kont_->connection();
        // The check and the insert share one transaction, so a taken code or a failed post is
        // rolled back as a whole.
        start_transaction(connection);
        std::unique_ptr<db::Query> q;
        const bool checked =
            odpri_q_param(QStringLiteral("SELECT SIFRA FROM KONTAKTNA_OSEBA WHERE PARTNER = :PARTNER AND SIFRA = :SIFRA"),
                          q, {QStringLiteral("PARTNER"), QString::number(partner), QStringLiteral("SIFRA"),
                              QString::number(code)});
        const bool taken = checked && !q->eof();
        // The checking query is closed before the transaction is ended.
        q.reset();
        QString error;
        // post is reached only when the check has run and found the code free; a check that failed
        // counts as a refusal, not as a free code.
        if (!checked || taken || !kont_->post()) {
            rollback_transaction(connection, &error);
            if (taken) show_error(QString::fromUtf8("Šifra kontaktne osebe že obstaja!"));
            return false;
        }
        if (!commit_transaction(connection, false, &error)) return false;
        saved_code = code;
        return true;
    };
    const EntryFormOutcome out = open_sifrant_vnos(o);
    if (out.izhod != 0) {
        kont_->cancel();
        reopen(filter_, 0);
    } else {
        // The key and the name are read from kont_ before reopen replaces it; afterwards the new
        // row would have to be found first.
        const qint64 auto_id = current_auto_id();
        write_revision_trail(kTable, 3, QStringLiteral("Kontaktne osebe - vnos zapisa"), static_cast<int>(saved_code),
                             contact_name(*kont_), QStringLiteral("Partner ") + QString::number(partner), {},
                             QString::number(partner));
        reopen(filter_, auto_id);
    }
    focus_grid();
}

void Tform_kontaktne_osebe::brisi_kontakt() {
    if (current_auto_id() == 0) {
        show_info(QStringLiteral("Ni kontaktne osebe za brisanje! "));
        focus_grid();
        return;
    }
    if (ask_confirmation(QString::fromUtf8("Ali res pobrišem zapis kontaktne osebe?"))) {
        if (!kont_->delete_record()) show_error(kont_->last_error());
    }
    // The key is read after the deletion, so it names the row the dataset stands on now; with none
    // left it is 0. The reload also runs when the user declines or the deletion fails.
    reopen(filter_, current_auto_id());
    focus_grid();
}

void Tform_kontaktne_osebe::tiskaj_kontakte() {
    // The current row gives the partner; an empty list falls back to the one the form was opened
    // for.
    const int current_partner =
        kont_ && kont_->current_row() ? static_cast<int>(kont_->field(QStringLiteral("PARTNER")).as_integer()) : partner;
    print_contact_persons(this, current_partner);
    focus_grid();
}

// Ctrl+Enter changes the contact and plain Enter chooses it; any other combination goes to the
// base form.
void Tform_kontaktne_osebe::vc_keyReturn(QObject* sender, quint16& key, Qt::KeyboardModifiers shift) {
    const Qt::KeyboardModifiers s = shift_state(shift);
    if (s == Qt::ControlModifier) {
        key = 0;
        popravi_kontakt();
    } else if (s == Qt::NoModifier) {
        key = 0;
        izberi_kontakt();
    } else {
        Tvf_prazna_cel::vc_keyReturn(sender, key, shift);
    }
}

void Tform_kontaktne_osebe::vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    nov_vnos();
}

void Tform_kontaktne_osebe::vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // F3 works both ways: from the search box back to the grid, from elsewhere into the search
    // box.
    if (filter_tekst->hasFocus())
        focus_grid();
    else
        filter_tekst->setFocus();
}

void Tform_kontaktne_osebe::vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    tiskaj_kontakte();
}

void Tform_kontaktne_osebe::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    brisi_kontakt();
}

void Tform_kontaktne_osebe::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    // Esc takes the same way as the konec button, so it clears the choice before closing.
    konec_seznama();
}

}  // namespace zeter
