/*
 * Shows the sent-mail log kept in the LOGDAT table as a grid with a details pane, and lets the
 * user search, filter, print and delete it or write a new mail. The filter members feed
 * where_clause(), which the list, the search and the printout share, so a change to it affects all
 * three. open_activity_log() must run before the first reopen(), because it settles which
 * connection holds LOGDAT. reopen() replaces the query behind the model, and a change of current
 * row leads to show_details(), which reads the long OPIS2 text for that row and has
 * sent_mail_details() cut it into subject, attachments, copies and body.
 */
#include "mail/compose/vp_seznam_poslane_poste.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/db_error.h"
#include "core/db/query.h"
#include "core/sql/activity_log.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/startup/company_databases.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/ui/messages.h"
#include "forms/base/modal_wait.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "forms/interfaces/param_dialog.h"
#include "forms/interfaces/report_object.h"
#include "forms/richtext/safe_text_document.h"
#include "mail/compose/vp_poslji_email.h"

#include <QAction>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter {

namespace {

// The leading blank is part of each marker, so cutting at the marker's position also drops the
// blank that separates it from the text before it.
const QString kCcMarker = QStringLiteral(" @CC@: ");
const QString kBccMarker = QStringLiteral(" @BCC@: ");
const QString kSmtpMarker = QString::fromUtf8(" SMTP pošiljatelja:");
// Serves two purposes: split_sent_mail_text() inserts it before the sender line, and
// sent_mail_details() takes its presence as the sign that a body is HTML.
const QString kHtmlBreak = QStringLiteral("&nbsp;<br>");

// LIKE text that matches itself: "%", "_" and the escape character stay literal.
QString like_literal(const QString& text) {
    QString r;
    for (QChar c : text) {
        // Used together with ESCAPE '\' in where_clause(). For example, "a_50%" becomes "a\_50\%",
        // so the underscore matches just an underscore.
        if (c == '\\' || c == '%' || c == '_') r += '\\';
        r += c;
    }
    return r;
}

// The list holds a window of this many rows around the one shown.
constexpr int kWindowSize = 500;

QString iso_date(DateValue d) { return decode_date(d).toString(QStringLiteral("yyyy-MM-dd")); }

// Gives an empty name when there are no table definitions. As a filter value that means no
// restriction by program, since where_clause() skips empty values.
QString program_name_of_definitions() {
    const TDatoteke* defs = table_definitions();
    return defs ? defs->ime_programa : QString();
}

struct Column {
    const char* field;
    const char* caption;
};
// The order here is also the order of the grid columns: reopen() builds the model's columns from
// this table, and a click on a header uses the column number as an index into it. Fields are
// placed in ORDER BY as they stand, so they must be real LOGDAT columns that the list's SELECT
// returns.
const Column kColumns[] = {{"KDAJ", "Datum"},          {"OPIS", "Prejemnik"}, {"PODOPRAVILO", "Meni"},
                           {"IME_PROGRAMA", " Program"}, {"UPORABNIK", "Uporabnik"}, {"POSTAJA", "Postaja"}};

}  // namespace

// Cuts the copy recipients off the end of a stored body, changing text in place. "Hi @CC@: a
// @BCC@: b SMTP pošiljatelja: s" leaves cc "a", bcc "b" and text "Hi&nbsp;<br> SMTP pošiljatelja:
// s". The CC marker is the anchor: without it the text stays untouched and both lists come back
// empty.
void split_sent_mail_text(QString& text, QString& cc, QString& bcc) {
    cc.clear();
    bcc.clear();
    const int at = int(text.indexOf(kCcMarker));
    if (at < 0) return;
    const QString rest = text.mid(at);
    text = text.left(at);
    const int b = int(rest.indexOf(kBccMarker));
    if (b >= 0) {
        cc = rest.left(b);
        bcc = rest.mid(b);
    } else {
        cc = rest;
    }
    // The sender line trails the blind copies, so it is moved back to the body before bcc is cut
    // short. Reversing these two statements would lose it.
    const int s = int(bcc.indexOf(kSmtpMarker));
    if (s >= 0) {
        text += kHtmlBreak + bcc.mid(s);
        bcc = bcc.left(s);
    }
    // The markers are removed last, because the positions found above were measured with them
    // still in the strings.
    const int c1 = int(cc.indexOf(kCcMarker));
    if (c1 >= 0) cc.remove(c1, kCcMarker.size());
    const int b1 = int(bcc.indexOf(kBccMarker));
    if (b1 >= 0) bcc.remove(b1, kBccMarker.size());
}

// Finds the parts of OPIS2 by their markers. In "12345678901a.pdf-- Zadeva: Test Opis: Hello" the
// subject marker is at 16, so the attachments are the 5 characters from 11, "a.pdf". The subject
// starts at 27 and ends at the text marker at 31, giving "Test", and the body is "Hello" once its
// leading blank is dropped.
SentMailDetails sent_mail_details(const QString& podopravilo, const QString& opis2, bool split_cc) {
    SentMailDetails d;
    // Entries of this kind are taken whole as the body. They get no subject, attachments or
    // copies, even if the text happens to contain the markers.
    if (podopravilo.trimmed() == QLatin1String("001")) {
        d.text = opis2;
    } else {
        const int subject_at = int(opis2.indexOf(QStringLiteral("-- Zadeva:")));
        // The first 11 characters are a fixed lead-in and are skipped. A subject marker at 11 or
        // earlier leaves no room for attachment names, so the field stays empty.
        if (subject_at > 11) d.priponke = opis2.mid(11, subject_at - 11);
        // A label with no file name after it counts as no attachments.
        if (d.priponke.trimmed().toUpper() == QLatin1String("DATOTEKA:")) d.priponke.clear();
        const int text_at = int(opis2.indexOf(QStringLiteral(" Opis:")));
        if (subject_at >= 0) {
            const int from = subject_at + 11;  // "-- Zadeva:" and one blank
            // With no text marker after the subject, the subject runs to the end of the string.
            d.zadeva = text_at >= from ? opis2.mid(from, text_at - from) : opis2.mid(from);
        }
        if (text_at >= 0) {
            d.text = opis2.mid(text_at + 6);
            if (d.text.startsWith(' ')) d.text.remove(0, 1);
        } else if (subject_at < 0) {
            d.text = opis2;  // no markers: all of it is the text
        }
        // Callers that pass false keep the copy recipients and their markers inside the body, as
        // the printout does.
        if (split_cc) split_sent_mail_text(d.text, d.cc, d.bcc);
    }
    // Tested after the split on purpose: the split may itself add the break in front of a sender
    // line, and the body must then be shown as HTML for the break to work.
    d.html = d.text.contains(kHtmlBreak);
    return d;
}

// Keeps the code within 20 characters for counts of up to ten digits: 99999 gives "Brisanih: 99999
// zap.", exactly 20, while 100000 drops the suffix and takes 16.
QString sent_mail_delete_code(qint64 count) {
    QString code = "Brisanih: " + QString::number(count);
    if (QString::number(count).size() <= 5) code += QStringLiteral(" zap.");
    return code;
}

Tvf_seznam_poslane_poste::Tvf_seznam_poslane_poste(QWidget* parent)
    : Tvf_seznam_poslane_poste(QString(), QString(), parent) {}

Tvf_seznam_poslane_poste::Tvf_seznam_poslane_poste(const QString& meni, const QString& prejemnik, QWidget* parent)
    : Tvf_n_prazna_cel(parent), f_meni(meni), f_prejemnik(prejemnik) {
    setObjectName(QStringLiteral("vf_seznam_poslane_poste"));
    setWindowTitle(QString::fromUtf8("Seznam poslane pošte"));
    setWindowModality(Qt::ApplicationModal);
    // The list starts out limited to the running program's own mail. The user can widen it in the
    // filter dialog or by emptying the filter.
    f_ime_programa = program_name_of_definitions();

    model_ = new DatasetTableModel(nullptr, this);
    model_->set_read_only(true);
    GridViewSettings settings;
    settings.form_name = objectName();
    settings.grid_name = QStringLiteral("grid_posta");
    grid_posta = create_grid_view(ResizePanel1, model_, settings);
    // create_grid_view() may yield no view, in which case a plain tree view takes its place. The
    // rest of the form uses grid_posta through its general item view interface, so both kinds work
    // the same there.
    if (!grid_posta) {
        auto* tree = new QTreeView(ResizePanel1);
        tree->setRootIsDecorated(false);
        tree->setUniformRowHeights(true);
        tree->setModel(model_);
        grid_posta = tree;
    }
    grid_posta->setObjectName(QStringLiteral("grid_posta"));
    grid_posta->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Both connections depend on the selection model that belongs to the view's current model.
    // Giving the view another model later would replace that selection model, and the details
    // would stop following the row.
    model_->follow_selection(grid_posta->selectionModel());
    connect(grid_posta->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { show_details(); });
    // Sorting by a click on a header is wired up here just for a tree view. The column number is
    // checked against kColumns because it is used as an index.
    if (auto* tree = qobject_cast<QTreeView*>(grid_posta))
        connect(tree->header(), &QHeaderView::sectionClicked, this, [this](int column) {
            if (column < 0 || column >= int(std::size(kColumns))) return;
            order_by(QString::fromLatin1(kColumns[column].field), QString::fromLatin1(kColumns[column].caption));
        });

    auto edit = [this](const QString& name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    db_prejemnik = edit(QStringLiteral("db_prejemnik"));
    db_prejemnik->setToolTip(QStringLiteral("Prikazujem samo prvih 80 znakov"));
    ed_cc = edit(QStringLiteral("ed_cc"));
    ed_bcc = edit(QStringLiteral("ed_bcc"));
    ed_zadeva = edit(QStringLiteral("ed_zadeva"));
    ed_priponke = edit(QStringLiteral("ed_priponke"));
    m_vsebina = new QPlainTextEdit(this);
    m_vsebina->setObjectName(QStringLiteral("m_vsebina"));
    m_vsebina->setReadOnly(true);
    HtmlView = new QTextBrowser(this);
    HtmlView->setObjectName(QStringLiteral("HtmlView"));
    HtmlView->setDocument(new SafeTextDocument(HtmlView));
    // Keeps a click on a link in a mail from navigating the viewer away from the message being
    // shown.
    HtmlView->setOpenLinks(false);
    HtmlView->hide();

    auto* details = new QWidget(this);
    auto* form = new QFormLayout;
    form->setVerticalSpacing(2);
    form->addRow(QStringLiteral("Prejemnik"), db_prejemnik);
    form->addRow(QStringLiteral("CC"), ed_cc);
    form->addRow(QStringLiteral("BCC"), ed_bcc);
    form->addRow(QStringLiteral("Zadeva"), ed_zadeva);
    form->addRow(QStringLiteral("Priponke"), ed_priponke);
    auto* dl = new QVBoxLayout(details);
    dl->addLayout(form);
    dl->addWidget(m_vsebina, 1);
    dl->addWidget(HtmlView, 1);

    laIsci = new QLabel(QString::fromUtf8("Išči po polju  datum"), this);
    laIsci->setObjectName(QStringLiteral("laIsci"));
    isci = new QLineEdit(this);
    isci->setObjectName(QStringLiteral("isci"));
    isci->setMaxLength(30);
    auto* search_row = new QHBoxLayout;
    search_row->addWidget(laIsci);
    search_row->addWidget(isci, 1);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(grid_posta);
    splitter->addWidget(details);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    // The actions, in the start menu and as a row of buttons under the list.
    struct ActionDef {
        QAction** action;
        const char* name;
        const char* caption;
        void (Tvf_seznam_poslane_poste::*run)();
    };
    // A null run member stands for closing the form, which is not one of this class's Execute
    // methods.
    const ActionDef actions[] = {
        {&actNovaPosta, "actNovaPosta", "F2 Nova pošta", &Tvf_seznam_poslane_poste::actNovaPostaExecute},
        {&actOdgovori, "actOdgovori", "F4 Odgovor prejemniku", &Tvf_seznam_poslane_poste::actOdgovoriExecute},
        {&actTiskaj, "actTiskaj", "F5 Tiskaj", &Tvf_seznam_poslane_poste::actTiskajExecute},
        {&actBrisanje, "actBrisanje", "F7 Brisanje", &Tvf_seznam_poslane_poste::actBrisanjeExecute},
        {&actIsci, "actIsci", "F3 Išči", &Tvf_seznam_poslane_poste::actIsciExecute},
        {&actFilter, "actFilter", "F8 Filter", &Tvf_seznam_poslane_poste::actFilterExecute},
        {&actSprazniFilter, "actSprazniFilter", "Ctrl-F8 Sprazni filter", &Tvf_seznam_poslane_poste::actSprazniFilterExecute},
        {&actIzhod, "actIzhod", "Esc Izhod", nullptr},
    };
    auto* buttons = new QHBoxLayout;
    for (const ActionDef& a : actions) {
        // The keys go through vc_key; the actions carry no shortcut of their own.
        *a.action = bar().add_action(QString::fromLatin1(a.name), QString::fromUtf8(a.caption), QString::fromUtf8("Pošta"));
        if (a.run)
            connect(*a.action, &QAction::triggered, this, a.run);
        else
            connect(*a.action, &QAction::triggered, this, [this] { close(); });
        auto* b = new QPushButton(QString::fromUtf8(a.caption), ResizePanel1);
        // Swaps the "act" prefix for "btn", so actNovaPosta gets the button btnNovaPosta. Action
        // names in the table therefore need a three-letter prefix.
        b->setObjectName(QString::fromLatin1(a.name).replace(0, 3, QStringLiteral("btn")));
        // Without focus of their own, the buttons leave it in the grid or the search box when
        // clicked. vc_keyKey() relies on focus to decide whether Return means a search.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QPushButton::clicked, *a.action, &QAction::trigger);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* root = new QVBoxLayout(ResizePanel1);
    root->addLayout(search_row);
    root->addWidget(splitter, 1);
    root->addLayout(buttons);
    resize(1100, 700);
    open_activity_log();

    // A new function key needs an entry here as well as a case in vc_keyKey().
    for (int key : {vk::F2, vk::F3, vk::F4, vk::F5, vk::F7, vk::F8, vk::Escape, vk::Return})
        vc_key->bind(key, this, &Tvf_seznam_poslane_poste::vc_keyKey);
    reopen(true);
}

// The model is a child object and outlives this class's own members, so it must let go of the
// query before fposta_ is destroyed. The grid is deleted here too, while the form is still whole,
// because its selection signals call show_details(), which uses those members.
Tvf_seznam_poslane_poste::~Tvf_seznam_poslane_poste() {
    model_->set_dataset(nullptr);
    delete grid_posta;
}

// Builds the condition and appends the matching parameters to p as a flat run of name and value
// pairs. The comma operator ties both parts to the same if, so a condition is not added without
// its parameter. The result is never empty, since the OPRAVILO test is always in it, and callers
// may therefore append " AND ..." directly.
QString Tvf_seznam_poslane_poste::where_clause(QStringList& p, bool with_station_and_attachment) const {
    QStringList c{QStringLiteral("OPRAVILO = '007'")};
    if (!f_meni.isEmpty()) c << "PODOPRAVILO = :MENI", p << "MENI" << f_meni;
    if (f_datum_od != 0) c << "KDAJ >= :OD", p << "OD" << iso_date(f_datum_od);
    // The end day is included by comparing with the start of the next one: an end date of 15 March
    // gives KDAJ < 16 March, which also takes in mail sent late on the 15th. Values of 1 or less
    // mean no end date.
    if (f_datum_do > 1) c << "KDAJ < :DO", p << "DO" << iso_date(f_datum_do + 1);
    if (!f_uporabnik.isEmpty()) c << "UPORABNIK = :UPORABNIK", p << "UPORABNIK" << f_uporabnik;
    if (!f_ime_programa.isEmpty()) c << "IME_PROGRAMA = :PROGRAM", p << "PROGRAM" << f_ime_programa;
    // Blank input switches the condition off, but the pattern is built from the untrimmed value,
    // so blanks around a name take part in the match.
    if (!f_prejemnik.trimmed().isEmpty())
        c << "OPIS LIKE :PREJEMNIK ESCAPE '\\'", p << "PREJEMNIK" << "%" + like_literal(f_prejemnik) + "%";
    if (with_station_and_attachment) {
        if (!f_postaja.trimmed().isEmpty())
            c << "POSTAJA LIKE :POSTAJA ESCAPE '\\'", p << "POSTAJA" << "%" + like_literal(f_postaja) + "%";
        if (!f_priponka.trimmed().isEmpty())
            c << "(UPPER(OPIS2) LIKE :PRIPONKA ESCAPE '\\')",
                p << "PRIPONKA" << ("%" + like_literal(f_priponka) + "%").toUpper();
    }
    return " WHERE " + c.join(QStringLiteral(" AND "));
}

namespace {

std::function<int()>& company_source() {
    // A static inside a function is created on first use, so the source can be registered from
    // start-up code without depending on the order in which globals are initialised.
    static std::function<int()> source;
    return source;
}

QString database_of(const db::Connection* c) {
    return c ? c->definition().param(QStringLiteral("DATABASE")) : QString();
}

}  // namespace

void set_sent_mail_company_source(std::function<int()> source) { company_source() = std::move(source); }

// Looks for LOGDAT in the main database first, and turns to the company database when the table is
// not there and a source supplies a company number of at least 1. log_database_ follows along with
// the database last tried, so that the warning in logdat_available() can name it.
void Tvf_seznam_poslane_poste::open_activity_log() {
    log_database_ = database_of(main_connection());
    logdat_ = table_exists(QStringLiteral("LOGDAT"));
    const int company = !logdat_ && company_source() ? company_source()() : 0;
    if (company < 1) return;
    auto c = std::make_unique<db::Connection>(QStringLiteral("SEZNAM_POSLANE_POSTE"));
    try {
        CompanyDatabaseRequest r;
        r.company = company;
        open_company_database(*c, r);
        log_database_ = database_of(c.get());
        c->open();
    } catch (const db::DbException& e) {
        // The reason is added to the database name and so reaches the user through the later
        // warning. log_connection_ and company_log_ are left alone, and the half-opened connection
        // is released on return.
        log_database_ += QStringLiteral(" (") + e.message().trimmed() + u')';
        return;
    }
    log_connection_ = c->name();
    // The form must keep owning this connection for as long as it is in use: the queries refer to
    // it by name and do not hold it themselves.
    company_log_ = std::move(c);
    logdat_ = table_exists(QStringLiteral("LOGDAT"), log_connection_);
}

// Warns once per form and then just returns false, so repeated calls from reopening, printing and
// deleting do not repeat the message.
bool Tvf_seznam_poslane_poste::logdat_available() {
    if (logdat_) return true;
    if (!logdat_told_) {
        logdat_told_ = true;
        const QString in = log_database_.isEmpty() ? QString() : u' ' + log_database_;
        show_warning(QString::fromUtf8("V podatkovni bazi") + in +
                     QString::fromUtf8(" ni tabele LOGDAT (dnevnika dela), zato seznam poslane pošte ni na voljo."));
    }
    return false;
}

// Reads the list again with the current filter and order, then goes to its last or first row. Row
// numbers from before the call no longer apply, so callers that want to stay in place must save
// the row and set it again.
void Tvf_seznam_poslane_poste::reopen(bool last_row) {
    if (!logdat_available()) {
        model_->set_dataset(nullptr);
        fposta_.reset();
        show_details();
        return;
    }
    QStringList params;
    // order_ becomes part of the SQL text and is not a parameter, so it must hold a plain LOGDAT
    // column name and never text typed by the user. OPIS2 is left out of the select because
    // show_details() fetches it for one row at a time.
    const QString sql = "SELECT AUTO_ID, KDAJ, OPIS, PODOPRAVILO, IME_PROGRAMA, UPORABNIK, POSTAJA, ID_UPORABNIK, "
                        "OPRAVILO, SIFRA FROM LOGDAT" +
                        where_clause(params, true) + " ORDER BY " + order_ +
                        (order_ == QLatin1String("AUTO_ID") ? QString() : QStringLiteral(", AUTO_ID"));
    // A window of rows, fetched around the row shown: a long log is never all in memory.
    // The order ends with the key, so that windows read apart fit together.
    std::unique_ptr<db::Query> opened;
    OdpriQOptions o;
    o.params = params;
    o.window_size = kWindowSize;
    o.connection_name = log_connection_;
    odpri_q(sql, opened, o);
    // The model is detached before the old query is freed by the assignment. Otherwise it would
    // briefly point at a destroyed object.
    model_->set_dataset(nullptr);
    fposta_ = std::move(opened);
    model_->set_dataset(fposta_.get());
    std::vector<TableColumn> columns;
    for (const Column& c : kColumns)
        columns.push_back(TableColumn::value(QString::fromLatin1(c.field), QString::fromLatin1(c.caption)));
    if (fposta_ && fposta_->active()) model_->set_columns(columns);
    model_->reload();
    const int rows = row_count();
    // A new current row shows its details through the view's signal; else they are shown here.
    const int before = current_row();
    if (rows > 0) set_current_row(last_row ? rows - 1 : 0);
    if (current_row() == before) show_details();
}

void Tvf_seznam_poslane_poste::ObnoviFilter() {
    order_ = QStringLiteral("AUTO_ID");
    reopen(true);
}

// Lets the model fetch until it offers no more, so that the number covers the whole result and not
// just the part loaded so far. Callers use it to clamp row numbers and to notice new mail.
int Tvf_seznam_poslane_poste::row_count() const {
    if (!fposta_ || !fposta_->active()) return 0;
    while (model_->canFetchMore({})) model_->fetchMore({});
    return model_->rowCount();
}

int Tvf_seznam_poslane_poste::current_row() const {
    const QModelIndex i = grid_posta->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void Tvf_seznam_poslane_poste::set_current_row(int row) {
    // The view's own model: the grid library's view shows the rows through a model of its own.
    grid_posta->setCurrentIndex(grid_posta->model()->index(row, 0));
}

// Clears the fields first, so an early return for an empty list or a missing table leaves a blank
// pane and not the previous mail. The query is moved to the view's row number, which requires view
// and query to have their rows in the same order.
void Tvf_seznam_poslane_poste::show_details() {
    db_prejemnik->clear();
    ed_cc->clear();
    ed_bcc->clear();
    ed_zadeva->clear();
    ed_priponke->clear();
    m_vsebina->clear();
    HtmlView->clear();
    const int row = current_row();
    if (!logdat_ || !fposta_ || row < 0 || !fposta_->move_to(row)) return;
    db_prejemnik->setText(fposta_->field("OPIS").as_string().trimmed());
    std::unique_ptr<db::Query> q;
    QString opis2;
    // If this read fails or finds no row, for instance because the entry has been deleted
    // meanwhile, opis2 stays empty and the pane shows the recipient alone.
    if (odpri_q_param(QStringLiteral("SELECT OPIS2 FROM LOGDAT WHERE AUTO_ID = :ID"), q,
                      {"ID", QString::number(fposta_->field("AUTO_ID").as_integer())}, log_connection_) &&
        q && !q->is_empty()) {
        q->first();
        opis2 = q->field(0).as_string();
    }
    const SentMailDetails d = sent_mail_details(fposta_->field("PODOPRAVILO").as_string(), opis2);
    ed_priponke->setText(d.priponke);
    ed_zadeva->setText(d.zadeva);
    ed_cc->setText(d.cc);
    ed_bcc->setText(d.bcc);
    if (d.html) {
        HtmlView->setHtml(d.text);
        HtmlView->show();
        m_vsebina->hide();
    } else {
        m_vsebina->setPlainText(d.text);
        m_vsebina->show();
        HtmlView->hide();
    }
}

void Tvf_seznam_poslane_poste::FormShow() {
    Tvf_n_prazna_cel::FormShow();
    grid_posta->setFocus();
}

void Tvf_seznam_poslane_poste::order_by(const QString& field, const QString& caption) {
    order_ = field;
    // The text belonged to the previous column and could mean nothing for the new one.
    isci->clear();
    laIsci->setText(QString::fromUtf8("Išči po polju ") + caption);
    reopen(false);
}

void Tvf_seznam_poslane_poste::actIsciExecute() {
    order_by(QStringLiteral("KDAJ"), QStringLiteral("Datum"));
    isci->setFocus();
}

// Moves to the row where the text would stand in the current order. If the server counts 120 rows
// before it, the match or its nearest successor has index 120, as rows are numbered from 0. The
// count uses the list's own filter, since other rows would shift the index.
void Tvf_seznam_poslane_poste::search(const QString& text) {
    if (!fposta_) return;
    const int rows = row_count();
    const int field = fposta_->field_index(order_);
    if (field < 0 || rows == 0) return;
    // The nearest row is the first that is not before the text: the count of the rows
    // before it, read by the server (the rows are not all in memory).
    QStringList params;
    QString before;
    const db::FieldType type = fposta_->field_def(field).type;
    if (order_ == QLatin1String("KDAJ")) {
        const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy"));
        // Text that is not a full dd.MM.yyyy date, including an empty box, goes to the top of the
        // list.
        if (!d.isValid()) {
            set_current_row(0);
            return;
        }
        // Rows without a value are counted as lying before the text, which presumes an order that
        // puts them first.
        before = QStringLiteral("(KDAJ < :ISCI OR KDAJ IS NULL)");
        params << QStringLiteral("ISCI") << d.toString(QStringLiteral("yyyy-MM-dd"));
    } else if (type == db::FieldType::Integer || type == db::FieldType::SmallInt || type == db::FieldType::BigInt) {
        before = "(" + order_ + " < :ISCI OR " + order_ + " IS NULL)";
        // Text that is not a number converts to 0, so the search then looks for the place of 0.
        params << QStringLiteral("ISCI") << QString::number(text.trimmed().toLongLong());
    } else {
        before = "(UPPER(TRIM(" + order_ + ")) < :ISCI OR " + order_ + " IS NULL)";
        params << QStringLiteral("ISCI") << text.trimmed().toUpper();
    }
    const QString sql = "SELECT COUNT(*) FROM LOGDAT" + where_clause(params, true) + " AND " + before;
    std::unique_ptr<db::Query> count;
    if (!odpri_q_param(sql, count, params, log_connection_) || !count || count->eof()) return;
    // When all rows come before the text the count equals the number of rows, one past the end, so
    // it is limited to the last row.
    set_current_row(std::min(static_cast<int>(count->field(0).as_integer()), rows - 1));
}

void Tvf_seznam_poslane_poste::actFilterExecute() {
    auto dialog = create_param_dialog(QString::fromUtf8("Nastavitev filtra poslane pošte"));
    if (!dialog) return;
    // The dialog works on copies, so cancelling leaves the active filter as it was.
    QString program = f_ime_programa, meni = f_meni, uporabnik = f_uporabnik, prejemnik = f_prejemnik,
            postaja = f_postaja, priponka = f_priponka;
    DateValue od = f_datum_od, do_ = f_datum_do;
    dialog->add_label(QStringLiteral(" "));
    dialog->add_datetime2(QStringLiteral("Od..do datuma"), od, do_, od, do_, false, true, {}, false, 0,
                          QStringLiteral("-"));
    dialog->add_edit(QStringLiteral("Ime programa"), program, program);
    dialog->add_edit(QStringLiteral("Meni programa"), meni, meni);
    dialog->add_edit(QStringLiteral("Uporabnik"), uporabnik, uporabnik);
    dialog->add_edit(QStringLiteral("Prejemnik"), prejemnik, prejemnik);
    dialog->add_edit(QStringLiteral("Postaja"), postaja, postaja);
    dialog->add_edit(QStringLiteral("Opis 2 (zadeva, priponka)"), priponka, priponka);
    if (dialog->ShowModal() != kModalCancel) {
        f_datum_od = od;
        f_datum_do = do_;
        f_ime_programa = program.trimmed();
        f_meni = meni.toUpper();
        f_uporabnik = uporabnik;
        f_prejemnik = prejemnik;
        f_postaja = postaja;
        f_priponka = priponka;
        ObnoviFilter();
    }
    grid_posta->setFocus();
}

// Also drops the menu and recipient the form was opened with and the preset program name, so the
// list then covers sent mail of all programs.
void Tvf_seznam_poslane_poste::actSprazniFilterExecute() {
    f_meni.clear();
    f_prejemnik.clear();
    f_uporabnik.clear();
    f_ime_programa.clear();
    f_postaja.clear();
    f_priponka.clear();
    f_datum_od = f_datum_do = 0;
    ObnoviFilter();
    grid_posta->setFocus();
}

void Tvf_seznam_poslane_poste::actNovaPostaExecute() {
    // The counts before and after the compose form show whether an entry was added. If so the last
    // row is selected, otherwise the row number is kept within the list.
    const int before = row_count();
    SendEmailFormOptions o;
    o.subject = QStringLiteral("Novo sporočilo");
    o.ask_before_sending = true;
    show_compose_form(o);
    reopen(false);
    const int now = row_count();
    if (now > before) set_current_row(now - 1);
    else if (now > 0) set_current_row(std::min(std::max(current_row(), 0), now - 1));
    grid_posta->setFocus();
}

void Tvf_seznam_poslane_poste::actOdgovoriExecute() {
    const int before = row_count();
    // Saved now because reopen(false) jumps to the first row, and without a new entry the user
    // should return to the mail being answered.
    const int row = current_row();
    SendEmailFormOptions o;
    // Subject and recipient come from the details pane, so they are those of the current row as
    // show_details() last filled them in.
    o.subject = "Re: " + ed_zadeva->text();
    o.recipient = db_prejemnik->text();
    o.ask_before_sending = true;
    show_compose_form(o);
    reopen(false);
    const int now = row_count();
    if (now > before) set_current_row(now - 1);
    else if (row >= 0 && row < now) set_current_row(row);
    grid_posta->setFocus();
}

void Tvf_seznam_poslane_poste::actTiskajExecute() {
    if (!logdat_available()) return;
    auto dialog = create_param_dialog(QStringLiteral("Tiskanje seznama poslane pošte"));
    if (!dialog) return;
    QString program = f_ime_programa, meni = f_meni, uporabnik = f_uporabnik, prejemnik = f_prejemnik;
    DateValue od = f_datum_od, do_ = f_datum_do;
    bool extended = false;
    int output = -1;
    dialog->add_label(QStringLiteral(" "));
    dialog->add_datetime2(QStringLiteral("Od..do datuma"), od, do_, od, do_, false, true, {}, false, 0,
                          QStringLiteral("-"));
    dialog->add_edit(QStringLiteral("Ime programa"), program, program);
    dialog->add_edit(QStringLiteral("Meni"), meni, meni);
    dialog->add_edit(QStringLiteral("Uporabnik"), uporabnik, uporabnik);
    dialog->add_edit(QStringLiteral("Prejemnik"), prejemnik, prejemnik);
    dialog->add_checkbox(QString::fromUtf8("Razširjen izpis (priponke, zadeva, vsebina)"), extended, false);
    dialog->add_izhod(QStringLiteral("Kam"), output);
    if (dialog->ShowModal() == kModalCancel) {
        grid_posta->setFocus();
        return;
    }
    // The values must be stored before the query is built, because where_clause() reads the
    // members and not the dialog's copies. They stay in force as the form's filter afterwards.
    f_datum_od = od;
    f_datum_do = do_;
    f_ime_programa = program;
    f_meni = meni;
    f_uporabnik = uporabnik;
    f_prejemnik = prejemnik;

    QStringList params;
    std::unique_ptr<db::Query> q;
    // Passing false leaves out the station and OPIS2 conditions, which this dialog does not offer.
    // The printout is always in AUTO_ID order, whatever the list is sorted by.
    const QString sql = " SELECT * FROM LOGDAT " + where_clause(params, false) + " ORDER BY AUTO_ID";
    if (!odpri_q_param(sql, q, params, log_connection_) || !q) return;
    auto report = create_report_object();
    if (!report) return;
    if (!report->Init(output, false, QString::fromUtf8("Seznam poslane pošte"), QString(), 1, 0, 0, false)) return;
    // The report columns take the addresses of these strings, so the loop refills them before each
    // PrintRecord(). They must stay alive and in place until printing ends.
    QString datum, opis, podopravilo, ime_programa, uporabnik_v, postaja, priponke, zadeva, vsebina;
    report->AddTextColumn(1, QStringLiteral("Datum"), -18, &datum, 0, nullptr, QString());
    report->AddTextColumn(1, QStringLiteral("Prejemnik"), -50, &opis, 0, nullptr, QString());
    report->AddTextColumn(1, QStringLiteral("Meni"), -10, &podopravilo, 0, nullptr, QString());
    report->AddTextColumn(1, QStringLiteral("Prog"), -4, &ime_programa, 0, nullptr, QString());
    report->AddTextColumn(1, QStringLiteral("Uporabnik"), -10, &uporabnik_v, 0, nullptr, QString());
    report->AddTextColumn(1, QStringLiteral("Postaja"), -10, &postaja, 0, nullptr, QString());
    TSplash progress;
    progress.Init(QStringLiteral("Tiskanje seznama poslane pošte"));
    const int total = q->record_count();
    int n = 0;
    for (q->first(); !q->eof(); q->next()) {
        progress.StepProgress(total, {.step = true, .reset = n == 0});
        ++n;
        const QDateTime kdaj = q->field("KDAJ").as_date_time();
        datum = kdaj.toString(QStringLiteral("dd.MM.yyyy")) + " " + kdaj.toString(QStringLiteral("HH:mm"));
        opis = q->field("OPIS").as_string().trimmed();
        podopravilo = q->field("PODOPRAVILO").as_string().trimmed();
        ime_programa = q->field("IME_PROGRAMA").as_string().trimmed();
        uporabnik_v = q->field("UPORABNIK").as_string().trimmed();
        postaja = q->field("POSTAJA").as_string().trimmed();
        if (extended) {
            const SentMailDetails d = sent_mail_details(podopravilo, q->field("OPIS2").as_string(), false);
            priponke = d.priponke;
            zadeva = d.zadeva;
            vsebina = d.text;
        }
        report->PrintRecord();
        if (extended) {
            report->PrintLeftLine("Priponke: " + priponke);
            report->PrintLeftLine("Zadeva  : " + zadeva);
            report->PrintLeftLine(QStringLiteral("Vsebina : "));
            if (vsebina.trimmed().isEmpty())
                report->NewLine();
            else
                report->PrintWrappedText(vsebina.trimmed(), 'L', 0, 0, 0);
            // Draws a line between entries but not after the last one. n has already been
            // increased, so it equals total on the final record.
            if (n < total) report->PrintRule('-');
        }
    }
    report->EndListing();
    report->Finish();
    progress.Done();
    grid_posta->setFocus();
}

void Tvf_seznam_poslane_poste::actBrisanjeExecute() {
    if (!logdat_available()) return;
    auto dialog = create_param_dialog(QString::fromUtf8("Brisanje poslane pošte"));
    if (!dialog) return;
    const QString program_name = program_name_of_definitions();
    DateValue do_datuma = 0;
    QString program = program_name;
    bool all = false;
    dialog->add_label(QString::fromUtf8("Pri brisanju poslane pošte boste trajno pobrisali seznam poslane pošte."));
    dialog->add_label(
        QString::fromUtf8("Po brisanju vpogled v poslano pošto pred datumom brisanja ne bo več mogoč."));
    dialog->dodaj_text(QStringLiteral("-"));
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->add_datetime(QString::fromUtf8("Brisanje pošte do datuma"), do_datuma, 0, false, true, {}, false, true);
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->add_edit(QString::fromUtf8("Brisanje pošte za program"), program, program_name, 20);
    dialog->enabled_false();
    dialog->dodaj_text(QStringLiteral(" "));
    dialog->add_checkbox(QString::fromUtf8("Brisanje pošte za VSE programe"), all, false);
    // Repeats until a date is set or the user cancels, so the delete below cannot run without an
    // upper date limit.
    for (;;) {
        if (dialog->ShowModal() == kModalCancel) {
            grid_posta->setFocus();
            return;
        }
        if (do_datuma >= 1) break;
        dialog->javi_napako(QString::fromUtf8("Nastavi brisanje pošte do datuma!"), &do_datuma);
    }
    // The chosen day is deleted too: for 31 December the limit is KDAJ < 1 January.
    SqlParams params{{QStringLiteral("DO"), iso_date(do_datuma + 1)}};
    // Built separately from where_clause(), so the list's filter plays no part in what is deleted.
    // The OPRAVILO test keeps the other kinds of entries in LOGDAT.
    QString condition = QStringLiteral(" WHERE OPRAVILO = '007' AND KDAJ < :DO");
    if (!all) {
        condition += QStringLiteral(" AND IME_PROGRAMA = :PROGRAM");
        // Uses the name from the table definitions and not the dialog's field, which just displays
        // it.
        params.push_back({QStringLiteral("PROGRAM"), program_name});
    }
    // One statement: the count is what it deleted.
    SqlResult result;
    if (!execute_sql_params("delete from LOGDAT" + condition, params, log_connection_, true, 0, &result)) {
        grid_posta->setFocus();
        return;
    }
    // A negative row count from the executor is recorded as 0.
    const qint64 count = std::max<qint64>(0, result.rows_affected);
    log_activity(QString(), QStringLiteral("003"), sent_mail_delete_code(count),
                 QString::fromUtf8("Brisanje poslane pošte do ") + format_date_time("DD.MM.YYYY", do_datuma) + " za " +
                     (all ? QStringLiteral("VSE programe") : "program " + program_name),
                 QString(), log_connection_);
    ObnoviFilter();
    grid_posta->setFocus();
}

// Sets key to 0 before running the action, since an action may open a dialog or close the form.
// Return is taken over just while the search box has the focus; elsewhere it keeps its value.
void Tvf_seznam_poslane_poste::vc_keyKey(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    const bool ctrl = shift.testFlag(Qt::ControlModifier);
    switch (key) {
    case vk::F2: key = 0; actNovaPostaExecute(); break;
    case vk::F3: key = 0; actIsciExecute(); break;
    case vk::F4: key = 0; actOdgovoriExecute(); break;
    case vk::F5: key = 0; actTiskajExecute(); break;
    case vk::F7: key = 0; actBrisanjeExecute(); break;
    case vk::F8:
        key = 0;
        if (ctrl)
            actSprazniFilterExecute();
        else
            actFilterExecute();
        break;
    case vk::Escape: key = 0; close(); break;
    case vk::Return:
        if (focusWidget() == isci) {
            key = 0;
            search(isci->text());
            grid_posta->setFocus();
        }
        break;
    default: break;
    }
}

void show_sent_mail_list(const QString& meni, const QString& prejemnik) {
    // The form lives on the stack, so the call below must not return before the window is closed.
    Tvf_seznam_poslane_poste form(meni, prejemnik);
    show_modal_and_wait(form);
}

}  // namespace zeter
