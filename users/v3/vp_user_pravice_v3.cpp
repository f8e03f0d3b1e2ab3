/*
 * Lets an administrator edit one user in a four-page window, working on EnUser and writing nothing
 * to a database itself. BufProgrami, BufFirme, UserIndex, NewUser and EnUser must be filled before
 * the first show, because FormShow builds the program boxes and grid rows from them once. Edits of
 * rights and forbidden companies go into EnUser as soon as they are made, with the memory tables
 * kept in step as the grids' picture of it. The fields of the first page and the ticked programs
 * reach EnUser when FormCloseQuery has accepted a confirmed close. The caller reads Izhod: 0 for
 * confirmed, -1 for cancelled.
 */
#include "users/v3/vp_user_pravice_v3.h"

#include "core/crypto/password_scramble.h"
#include "core/db/connection.h"
#include "core/memdata/mem_dataset.h"
#include "core/ui/messages.h"
#include "forms/binding/dataset_table_model.h"
#include "forms/interfaces/grid_outputs.h"
#include "paramdialog/ekran/form_ekran.h"
#include "paramdialog/multisif/multi_sif_result.h"
#include "users/admin/vp_skupna_gesla.h"
#include "users/entry/vp_skupna_gesla_vnos.h"
#include "users/help/help_lists.h"
#include "users/line_break.h"
#include "users/password_wipe.h"
#include "users/policy/vp_gesla.h"
#include "users/store/rights_store.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTime>
#include <QFontMetrics>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter {

namespace {

// The non-blank lines, each trimmed, joined with CR LF.
QString joined_lines(const QStringList& lines) {
    QStringList kept;
    for (const QString& l : lines)
        if (!l.trimmed().isEmpty()) kept << l.trimmed();
    return kept.join(users::kCrLf);
}

// The number is padded to two digits, so company 7 gives "(07) name" and company 123 gives "(123)
// name".
QString company_text(int firma, const QString& name) {
    return QStringLiteral("(") + QStringLiteral("%1").arg(firma, 2, 10, QLatin1Char('0')) + QStringLiteral(") ") +
           name;
}

// Selected row: white on the hot-track colour; focused cell: white on #000080.
class RightsCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Takes the view from the delegate's parent, so the delegate must be created with its grid as
    // parent; otherwise the focused cell gets no colour of its own.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        const auto* view = qobject_cast<const QAbstractItemView*>(parent());
        QColor background;
        if (o.state & QStyle::State_Selected) background = o.palette.color(QPalette::Highlight);
        // Tested after the selection so that the focused cell keeps its own colour inside the
        // selected row.
        if (view && view->currentIndex() == index) background = QColor(0x00, 0x00, 0x80);
        // No colour was chosen, so the cell is neither selected nor focused and the standard
        // painting does the work.
        if (!background.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        painter->fillRect(o.rect, background);
        painter->setPen(Qt::white);
        // Three pixels are kept free on both sides, and a text too long for the rest ends in an
        // ellipsis.
        const QRect r = o.rect.adjusted(3, 0, -3, 0);
        painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, o.fontMetrics.elidedText(o.text, Qt::ElideRight, r.width()));
        painter->restore();
    }
};

}  // namespace

// Gives the right as one line for a button. Line breaks are taken out with nothing put in their
// place, so "+0" and "+12" on two lines become "+0+12". The notes follow when they hold more than
// blanks.
QString RightsSummary(const TUporabnikFirmaProg& right) {
    QString text = right.Menuji;
    text.remove(users::kCrLf);
    if (!right.Opombe.trimmed().isEmpty()) {
        QString notes = right.Opombe;
        notes.remove(users::kCrLf);
        text += QStringLiteral("; Opombe: ") + notes;
    }
    return text;
}

// Makes the text fill the room as nearly as whole blanks allow: a shorter text is padded on the
// right, a longer one is cut and ends in "...". Widths are in pixels of the given font.
QString fit_caption(const QString& text, const QFontMetrics& metrics, int room) {
    QString t = text;
    const int width = metrics.horizontalAdvance(t);
    if (width <= room) {
        // A blank's rounded width only guesses the count; the padded text itself is
        // measured, since its width is not the sum of rounded widths.
        const int blank = std::max(1, metrics.horizontalAdvance(QLatin1Char(' ')));
        // First guess: with room 100, text width 70 and a blank of 4 this gives 7 blanks. The two
        // loops below then take blanks away or add them until one more would no longer fit.
        int n = (room - width) / blank;
        const auto padded = [&](int count) { return t + QString(count, QLatin1Char(' ')); };
        while (n > 0 && metrics.horizontalAdvance(padded(n)) > room) --n;
        while (metrics.horizontalAdvance(padded(n + 1)) <= room) ++n;
        return padded(n);
    }
    // The dots are measured together with the text. In a room narrower than the dots the text is
    // chopped to nothing and the dots alone are returned, wider than the room.
    const QString dots = QStringLiteral("...");
    while (!t.isEmpty() && metrics.horizontalAdvance(t + dots) > room) t.chop(1);
    return t + dots;
}

// Builds the four pages, the actions and the two empty memory tables. The order of the addTab
// calls matters: the actions test the page number, 2 for the forbidden companies and 3 for the
// individual rights.
Tvf_user_pravice_v3::Tvf_user_pravice_v3(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("vf_user_pravice_v3"));
    resize(960, 640);
    auto* column = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    column->addWidget(PageControl1, 1);

    auto* page1 = new QWidget;
    build_page1(page1);
    PageControl1->addTab(page1, QStringLiteral("&1. Podatki uporabnika"));

    // The program page gets just an empty scroll area here; its boxes depend on BufProgrami and
    // are made by build_program_page at the first show.
    program_page_ = new QWidget;
    auto* p2 = new QVBoxLayout(program_page_);
    ScrollBox1 = new QScrollArea(program_page_);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(false);
    p2->addWidget(ScrollBox1);
    PageControl1->addTab(program_page_, QStringLiteral("&2. Pravice za programe"));

    // Creates an action as a direct child of the form, which is where action() looks for it by
    // name. An empty key leaves it without a shortcut.
    const auto make_action = [this](const char* name, const QString& caption, const char* key, auto run) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QLatin1String(name));
        a->setProperty("category", QStringLiteral("Pravice"));
        if (*key) {
            a->setShortcut(QKeySequence(QLatin1String(key)));
            a->setShortcutContext(Qt::WindowShortcut);
        }
        addAction(a);
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    const auto make_button = [](QWidget* parent, QLayout* layout, QAction* a) {
        auto* b = new QPushButton(a->text(), parent);
        // The button's name comes from the action's: "actPotrdi" without its first three letters
        // gives "btnPotrdi".
        b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));
        // Without focus of its own, a clicked button leaves the focus in the grid or field where
        // the user was working.
        b->setFocusPolicy(Qt::NoFocus);
        QObject::connect(b, &QPushButton::clicked, a, &QAction::trigger);
        layout->addWidget(b);
        return b;
    };
    // F2 is bound to this action alone, although the caption of the next add action shows it too.
    // Two actions with the same window shortcut would be ambiguous to Qt and neither would run, so
    // actDodajPodjetjeExecute passes the call on when the rights page is open.
    QAction* add_company = make_action("actDodajPodjetje", QStringLiteral("F2 Dodaj Podjetje"), "F2",
                                       [this] { actDodajPodjetjeExecute(); });
    QAction* remove_company = make_action("actBrisiPodjetje", QStringLiteral("Odstrani Podjetje"), "",
                                          [this] { actBrisiPodjetjeExecute(); });
    QAction* add_right = make_action("actDodajPravice", QStringLiteral("F2 Dodaj Pravice"), "",
                                     [this] { actDodajPraviceExecute(); });
    QAction* remove_right = make_action("actBrisiPravice", QStringLiteral("Odstrani Pravice"), "",
                                        [this] { actBrisiPraviceExecute(); });
    QAction* ok = make_action("actPotrdi", QStringLiteral("F9 Potrdi"), "F9", [this] { actPotrdiExecute(); });
    QAction* cancel = make_action("actPrekini", QStringLiteral("Esc Prekini"), "Esc", [this] { actPrekiniExecute(); });

    // Builds one grid page: the two buttons, the memory table, the model over it and the view. The
    // table, model and view go into the members passed by reference. One field list gives both the
    // table's fields and the grid's columns, so the two cannot drift apart.
    const auto grid_page = [&](const QString& caption, QAction* a1, QAction* a2, std::unique_ptr<memdata::MemDataset>& mt,
                               DatasetTableModel*& ds, QAbstractItemView*& grid, const QString& grid_name,
                               const std::vector<std::tuple<QString, db::FieldType, int, QString>>& fields) {
        auto* page = new QWidget;
        auto* v = new QVBoxLayout(page);
        auto* bar = new QHBoxLayout;
        make_button(page, bar, a1);
        make_button(page, bar, a2);
        bar->addStretch(1);
        v->addLayout(bar);
        mt = std::make_unique<memdata::MemDataset>(grid_name);
        std::vector<TableColumn> columns;
        for (const auto& [name, type, size, title] : fields) {
            mt->add_field(name, type, size);
            columns.push_back(TableColumn::value(name, title));
        }
        mt->set_cut_long_texts(true);
        mt->add_index(QStringLiteral("IXFIRMA"), QStringLiteral("FIRMA"));
        mt->open();
        mt->set_active_index(QStringLiteral("IXFIRMA"));
        ds = new DatasetTableModel(mt.get(), this);
        // The grid just shows the rows. Changes are made through the actions, which update EnUser
        // together with the table.
        ds->set_read_only(true);
        ds->set_columns(std::move(columns));
        GridViewSettings settings;
        settings.form_name = objectName();
        settings.grid_name = grid_name;
        grid = create_grid_view(page, ds, settings);
        // When no grid view was created, a plain tree view takes its place, with the same object
        // name and model.
        if (!grid) {
            auto* tree = new QTreeView(page);
            tree->setRootIsDecorated(false);
            tree->setModel(ds);
            tree->setObjectName(grid_name);
            grid = tree;
        }
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        // The grid is the delegate's parent because the delegate asks it for the current cell.
        grid->setItemDelegate(new RightsCellDelegate(grid));
        v->addWidget(grid, 1);
        PageControl1->addTab(page, caption);
    };
    grid_page(QStringLiteral("&3. Prepovedana podjetja"), add_company, remove_company, mt_companies_, ds_companies_,
              gr_companies_, QStringLiteral("grPodetjaView1"),
              {{QStringLiteral("UPORABNIK"), db::FieldType::VarChar, 20, QStringLiteral("Uporabnik")},
               {QStringLiteral("FIRMA"), db::FieldType::Integer, 0, QStringLiteral("Podjetje")},
               {QStringLiteral("PODJETJE"), db::FieldType::VarChar, 70, QStringLiteral("Naziv podjetja")}});
    grid_page(QStringLiteral("&4. Individualne pravice"), add_right, remove_right, mt_rights_, ds_rights_, gr_rights_,
              QStringLiteral("grPraviceView1"),
              {{QStringLiteral("UPORABNIK"), db::FieldType::VarChar, 20, QStringLiteral("Uporabnik")},
               {QStringLiteral("FIRMA"), db::FieldType::Integer, 0, QStringLiteral("Podjetje")},
               {QStringLiteral("PODJETJE"), db::FieldType::VarChar, 70, QStringLiteral("Naziv podjetja")},
               {QStringLiteral("PROGRAM"), db::FieldType::VarChar, 20, QStringLiteral("Program")},
               {QStringLiteral("MENUJI"), db::FieldType::VarChar, 200, QStringLiteral("Pravice")},
               {QStringLiteral("OPOMBE"), db::FieldType::VarChar, 200, QStringLiteral("Opombe")},
               {QStringLiteral("SIFRASQL"), db::FieldType::Integer, 0, QStringLiteral("Sifra SQL")},
               {QStringLiteral("FAIZPISI"), db::FieldType::VarChar, 70, QStringLiteral("Dovoljeni izpisi")}});
    // Opens the right on which the table's cursor stands. The currentChanged handler below has
    // already moved the cursor to the clicked row; an empty table is at its end, and nothing
    // happens.
    connect(gr_rights_, &QAbstractItemView::doubleClicked, this, [this] {
        if (!mt_rights_->eof() && ds_rights_)
            EditCompanyRights(static_cast<int>(mt_rights_->field(QStringLiteral("FIRMA")).as_integer()),
                              mt_rights_->field(QStringLiteral("PROGRAM")).as_string());
    });
    for (QAbstractItemView* g : {gr_companies_, gr_rights_})
        connect(g->selectionModel(), &QItemSelectionModel::currentChanged, g, [this, g](const QModelIndex& i) {
            // The grids are flat: the view's row is the table's row.
            memdata::MemDataset* mt = g == gr_companies_ ? mt_companies_.get() : mt_rights_.get();
            // The table's cursor follows the focus. The remove actions and the double click read
            // the current record, so without this they would work on another row than the marked
            // one.
            if (i.isValid() && !i.parent().isValid()) mt->move_to(i.row());
            // The whole view is repainted so that the old focused cell loses its colour and the
            // new one gets it.
            g->viewport()->update();
        });

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    make_button(this, bottom, ok);
    make_button(this, bottom, cancel);
    column->addLayout(bottom);

    vc_key->SetKeyEvent(vk::PgUp, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        // Stops at the first page instead of going round to the last; PgDn below stops at the last
        // page in the same way.
        PageControl1->setCurrentIndex(std::max(0, PageControl1->currentIndex() - 1));
    });
    vc_key->SetKeyEvent(vk::PgDn, [this](QObject*, quint16& key, Qt::KeyboardModifiers) {
        key = 0;
        PageControl1->setCurrentIndex(std::min(PageControl1->count() - 1, PageControl1->currentIndex() + 1));
    });
    // Pages 2 and 3 give the focus to their grid at once, so the arrow keys move among the rows
    // without a click first.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int page) {
        if (page == 2) gr_companies_->setFocus();
        if (page == 3) gr_rights_->setFocus();
    });
}

// The order matters: views first, then the models they show, and the memory tables last, when the
// members are destroyed after this body. Left to Qt's parent ownership, the views and models would
// outlive the tables they read. The plain password is wiped here too, so a caller who needs it
// must take it before the form is destroyed.
Tvf_user_pravice_v3::~Tvf_user_pravice_v3() {
    delete gr_companies_;
    delete gr_rights_;
    delete ds_companies_;
    delete ds_rights_;
    wipe_password(EnUser.Podatki.SprGeslo);
}

// Looks among the form's direct children only and gives null for an unknown name.
QAction* Tvf_user_pravice_v3::action(const QString& name) const {
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// Creates the fields of the first page without values; FormShow fills them from EnUser and
// FormCloseQuery reads them back.
void Tvf_user_pravice_v3::build_page1(QWidget* page) {
    auto* v = new QVBoxLayout(page);
    const auto edit = [page](const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto* top = new QFormLayout;
    edNaziv = edit("edNaziv");
    // The limit keeps a name from being typed too long; FormCloseQuery still checks the length of
    // a new user's name.
    edNaziv->setMaxLength(kUserNameLength);
    top->addRow(QString::fromUtf8("Uporabniško ime"), edNaziv);
    v->addLayout(top);
    auto* data = new QGroupBox(QStringLiteral("Podatki uporabnika"), page);
    auto* f1 = new QFormLayout(data);
    edIme = edit("edIme");
    edPriimek = edit("edPriimek");
    edGSM = edit("edGSM");
    edEMail = edit("edEMail");
    f1->addRow(QStringLiteral("Ime uporabnika"), edIme);
    f1->addRow(QStringLiteral("Priimek uporabnika"), edPriimek);
    f1->addRow(QString::fromUtf8("Mobilna številka"), edGSM);
    f1->addRow(QStringLiteral("Elektronski naslov"), edEMail);
    cbNeaktiven = new QCheckBox(QStringLiteral("Uporabnik je neaktiven"), data);
    cbNeaktiven->setObjectName(QStringLiteral("cbNeaktiven"));
    f1->addRow(QString(), cbNeaktiven);
    v->addWidget(data);
    auto* win = new QGroupBox(QString::fromUtf8("Windows uporabniško ime za avtomatsko prijavo"), page);
    auto* f2 = new QFormLayout(win);
    edWinUser = edit("edWinUser");
    f2->addRow(QStringLiteral("Windows uporabnik"), edWinUser);
    v->addWidget(win);
    auto* pass = new QGroupBox(QStringLiteral("Nastavitev gesla uporabnika"), page);
    auto* f3 = new QFormLayout(pass);
    edGeslo = edit("edGeslo");
    edPotrditev = edit("edPotrditev");
    edGeslo->setEchoMode(QLineEdit::Password);
    edPotrditev->setEchoMode(QLineEdit::Password);
    f3->addRow(QStringLiteral("Geslo uporabnika"), edGeslo);
    f3->addRow(QStringLiteral("Potrditev gesla"), edPotrditev);
    cbObvezno = new QCheckBox(QStringLiteral("Obvezno spreminjanje gesla"), pass);
    cbObvezno->setObjectName(QStringLiteral("cbObvezno"));
    f3->addRow(QString(), cbObvezno);
    v->addWidget(pass);
    v->addStretch(1);
}

// A company missing from BufFirme gives an empty name, so its row still appears with the number
// alone.
QString Tvf_user_pravice_v3::company_name(int firma) const {
    const auto it = BufFirme.find(firma);
    return it == BufFirme.end() ? QString() : it->second;
}

// Widens the columns to their contents; a view that is not a tree view is left as it is.
void Tvf_user_pravice_v3::fit(QAbstractItemView* view) {
    if (auto* tree = qobject_cast<QTreeView*>(view))
        for (int c = 0; c < tree->model()->columnCount(); ++c) tree->resizeColumnToContents(c);
}

// The values must stand in the order of the table's fields: user, company, company name. The
// caller keeps EnUser.PrepovedFirma in step and reloads the model.
void Tvf_user_pravice_v3::append_company_row(int firma) {
    mt_companies_->append_record({EnUser.Podatki.Naziv, firma, company_name(firma)});
}

// Writes into the record being added, so it must be called between append and post, as
// append_right_row does. The line breaks are removed from copies for the one-line cells; the right
// itself keeps them.
void Tvf_user_pravice_v3::fill_right_row(const TUporabnikFirmaProg& r) {
    mt_rights_->set_value(QStringLiteral("UPORABNIK"), EnUser.Podatki.Naziv);
    mt_rights_->set_value(QStringLiteral("FIRMA"), r.Firma);
    mt_rights_->set_value(QStringLiteral("PODJETJE"), company_name(r.Firma));
    mt_rights_->set_value(QStringLiteral("PROGRAM"), r.ImeProg);
    mt_rights_->set_value(QStringLiteral("MENUJI"), QString(r.Menuji).remove(users::kCrLf));
    mt_rights_->set_value(QStringLiteral("OPOMBE"), QString(r.Opombe).remove(users::kCrLf));
    mt_rights_->set_value(QStringLiteral("SIFRASQL"), r.SifraSqlStavka);
    mt_rights_->set_value(QStringLiteral("FAIZPISI"), r.DovoljeniIzpisi);
}

void Tvf_user_pravice_v3::append_right_row(const TUporabnikFirmaProg& r) {
    mt_rights_->append();
    fill_right_row(r);
    mt_rights_->post();
}

// Makes one box per entry of BufProgrami, and a rights button for each entry but the first, which
// stands for all programs. It must run once: it adds to ProgramBoxes and ProgramButtons without
// clearing them, and a second run would shift their numbering against BufProgrami.
void Tvf_user_pravice_v3::build_program_page() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("ProgramBox"));
    const int h = edNaziv->sizeHint().height();
    // The page is not laid out before it is first shown: the tab widget gives its width.
    const int scroll_width = std::max(ScrollBox1->viewport()->width(), PageControl1->contentsRect().width() - 40);
    // The buttons take what the boxes leave free, but at least 100: a width of 800 gives 480, a
    // width of 400 gives 100. From 900 upwards the button stays at 600.
    const int button_width = scroll_width < 900 ? std::max(100, scroll_width - 320) : 600;
    int bottom = 0;
    for (int p = 0; p < BufProgrami.size(); ++p) {
        // With h = 24 the tops are 12, 43, 66 and 89: a wider gap after the box for all programs,
        // then steps of 23.
        const int top = 12 + p * (h - 2) + (p > 0 ? p + 8 : 0);
        auto* cb = new QCheckBox(p == 0 ? QStringLiteral("Nastavitev pravic za vse programe")
                                        : QStringLiteral("Nastavitev pravic za program ") + BufProgrami.at(p),
                                 box);
        cb->setObjectName(QStringLiteral("cbProgram%1").arg(p));
        cb->setLayoutDirection(Qt::RightToLeft);  // the caption stands right-aligned before the box
        cb->setGeometry(12, top, 272, h - 2);
        // The clicked signal comes from the user's click and not from setChecked, so ticking boxes
        // from code does not start ProgramCheckClick.
        connect(cb, &QCheckBox::clicked, this, [this, p] { ProgramCheckClick(p); });
        ProgramBoxes.push_back(cb);
        QPushButton* b = nullptr;
        if (p > 0) {
            b = new QPushButton(box);
            b->setObjectName(QStringLiteral("btnProgram%1").arg(p));
            b->setGeometry(300, top - 2, button_width, h - 2);
            // The button is not in ProgramButtons yet, so this caption is fitted to the default
            // width of 600. The loop after this one fits it again to the real width.
            b->setText(FitButtonCaption(p, QStringLiteral("(brez pravic)")));
            b->setEnabled(false);
            connect(b, &QPushButton::clicked, this, [this, p] { ProgramButtonClick(p); });
        }
        // For entry 0 a null pointer is stored, so that box, button and program share the same
        // number. Code that walks the buttons must therefore start at 1.
        ProgramButtons.push_back(b);
        bottom = top + h;
    }
    // The scroll area does not resize its widget, so the box needs its full size here: the buttons
    // start at 300, and 12 is left at the right and bottom edges.
    box->resize(300 + button_width + 12, bottom + 12);
    ScrollBox1->setWidget(box);
    // A stored right is shown on its button even when the program is not ticked; the button then
    // stays disabled.
    for (int p = 1; p < BufProgrami.size(); ++p) {
        const TUporabnikFirmaProg* r = EnUser.program_right(BufProgrami.at(p));
        ProgramButtons[static_cast<std::size_t>(p)]->setText(
            FitButtonCaption(p, r ? RightsSummary(*r) : QStringLiteral("(brez pravic)")));
    }
    for (const QString& code : EnUser.Programi) {
        const qsizetype p = BufProgrami.indexOf(code);
        // Skips codes that BufProgrami does not contain (-1) and entry 0, which is no single
        // program.
        if (p <= 0) continue;
        ProgramBoxes[static_cast<std::size_t>(p)]->setChecked(true);
        ProgramButtons[static_cast<std::size_t>(p)]->setEnabled(true);
    }
}

// Gives an empty text for entry 0 and for numbers outside BufProgrami.
QString Tvf_user_pravice_v3::FitButtonCaption(int p, const QString& summary) const {
    if (p <= 0 || p >= BufProgrami.size()) return {};
    const QString text = BufProgrami.at(p) + QStringLiteral(": Pravice: ") + summary;
    const QPushButton* b = p < static_cast<int>(ProgramButtons.size()) ? ProgramButtons[static_cast<std::size_t>(p)]
                                                                       : nullptr;
    const int width = b ? b->width() : 600;
    // 20 pixels of the width are left for the button's frame and margins.
    return fit_caption(text, QFontMetrics(font()), width - 20);
}

// Fills the form from EnUser at the first show. Later shows return early, since filling again
// would double the boxes and grid rows and overwrite what the user has typed.
void Tvf_user_pravice_v3::FormShow() {
    Tvf_n_prazna::FormShow();
    if (shown_) return;
    shown_ = true;
    PageControl1->setCurrentIndex(0);
    // The name can be entered for a new user only; for an existing one it stays as stored.
    edNaziv->setEnabled(NewUser);
    if (NewUser) {
        setWindowTitle(QStringLiteral("Nastavitev podatkov novega uporabnika"));
        EnUser.Programi.clear();
        EnUser.PrepovedFirma.clear();
        edNaziv->setFocus();
    } else {
        setWindowTitle(QStringLiteral("Nastavitev podatkov uporabnika: ") + EnUser.Podatki.Naziv);
    }
    const TUporabnikPodatki& p = EnUser.Podatki;
    edNaziv->setText(p.Naziv);
    edIme->setText(p.Ime);
    edPriimek->setText(p.Priimek);
    edGSM->setText(p.GSM);
    edEMail->setText(p.EMail);
    edWinUser->setText(p.WinUser);
    cbNeaktiven->setChecked(p.Neaktiven);
    // The password fields start empty. For an existing user, leaving them empty means that the
    // password stays as it is.
    edGeslo->clear();
    edPotrditev->clear();
    cbObvezno->setChecked(false);
    build_program_page();
    for (int firma : EnUser.PrepovedFirma) append_company_row(firma);
    for (const TUporabnikFirmaProg& r : EnUser.FirmaProg) append_right_row(r);
    // The rows were added straight to the tables, so the models must read them again before the
    // cursors are set and the columns measured.
    ds_companies_->reload();
    ds_rights_->reload();
    mt_companies_->first();
    mt_rights_->first();
    fit(gr_companies_);
    fit(gr_rights_);
}

// Brings the boxes, buttons and program rights into agreement after a click. Box 0 first copies
// its state to the others; then all buttons are refreshed, not just the one of the clicked
// program.
void Tvf_user_pravice_v3::ProgramCheckClick(int p) {
    if (p == 0) {
        const bool on = ProgramBoxes[0]->isChecked();
        for (std::size_t k = 1; k < ProgramBoxes.size(); ++k) ProgramBoxes[k]->setChecked(on);
    }
    for (int k = 1; k < static_cast<int>(ProgramBoxes.size()); ++k) {
        const bool on = ProgramBoxes[static_cast<std::size_t>(k)]->isChecked();
        QPushButton* b = ProgramButtons[static_cast<std::size_t>(k)];
        b->setEnabled(on);
        QString summary = QStringLiteral("(brez pravic)");
        if (on) {
            const QString code = BufProgrami.at(k);
            if (const TUporabnikFirmaProg* r = EnUser.program_right(code))
                summary = RightsSummary(*r);
            else {
                // A program ticked without a right gets the basic right "+0" for company 0, so a
                // ticked program has a record to edit. Unticking leaves the record in place, and
                // ticking again before the form is confirmed brings the earlier right back.
                EnUser.ProgPravice.push_back({0, code, QStringLiteral("+0"), {}, 0, {}, false});
                summary = QStringLiteral("+0");
            }
        }
        b->setText(FitButtonCaption(k, summary));
    }
}

void Tvf_user_pravice_v3::ProgramButtonClick(int p) {
    // Entry 0 has no button and no right of its own, so it is refused along with numbers out of
    // range.
    if (p <= 0 || p >= static_cast<int>(ProgramBoxes.size())) return;
    if (!ProgramBoxes[static_cast<std::size_t>(p)]->isChecked()) return;
    const int pos = EditProgramRights(BufProgrami.at(p));
    // A negative position means that the entry form was cancelled; the caption then stays
    // unchanged.
    if (pos < 0) return;
    ProgramButtons[static_cast<std::size_t>(p)]->setText(
        FitButtonCaption(p, RightsSummary(EnUser.ProgPravice[static_cast<std::size_t>(pos)])));
}

namespace {

// Shows the rights entry form over the right; true when it was confirmed.
bool edit_in_entry_form(QWidget* parent, const QString& user, TUporabnikFirmaProg& right, const QString& company_name,
                        db::Connection* second, bool second_open) {
    // These two programs open the entry form with NovSistem set.
    const bool new_notes = right.ImeProg == QLatin1String("WYRN") || right.ImeProg == QLatin1String("CUQY");
    build_help_list(right.ImeProg);
    append_common_help();
    help_append({QString()});
    Tvf_skupna_gesla_vnos form(parent);
    form.ImeUser = user;
    form.ImeProg = right.ImeProg;
    form.Podjetje = right.Firma;
    form.FirmaNaziv = company_name;
    form.NovSistem = new_notes;
    // The form gets the connection's name, not the object, so the caller must keep the connection
    // alive until this function returns.
    form.Baza2 = second ? second->name() : QString();
    form.OkBaza2 = second_open;
    if (!right.Menuji.isEmpty()) form.set_menuji_lines(text_lines(right.Menuji));
    if (!right.Opombe.isEmpty()) form.set_opombe_lines(text_lines(right.Opombe));
    form.set_sql_stavek(right.SifraSqlStavka);
    form.DovoljeniIzpisi = right.DovoljeniIzpisi;
    // Set before the form runs, so that closing it without confirming counts as cancelled; only 0
    // is taken as confirmed.
    form.Izhod = -1;
    form.exec();
    if (form.Izhod != 0) return false;
    // The right is changed from here on, after confirmation, so a cancelled form leaves it
    // untouched. Lines are trimmed and blank ones dropped: " +12 ", "" and "-3" become "+12" and
    // "-3" joined by one line break.
    right.Menuji = joined_lines(form.menuji_lines());
    right.Opombe = joined_lines(form.opombe_lines());
    right.SifraSqlStavka = form.sql_stavek();
    right.DovoljeniIzpisi = form.DovoljeniIzpisi;
    right.SpremembaPravic = true;
    return true;
}

}  // namespace

// Edits the user's right for one program in all companies and gives its position in
// EnUser.ProgPravice, or -1 when cancelled. The form works on a copy; a missing right starts as
// "+0" and is added to the list only after confirmation.
int Tvf_user_pravice_v3::EditProgramRights(const QString& code) {
    auto it = std::find_if(EnUser.ProgPravice.begin(), EnUser.ProgPravice.end(),
                           [&](const TUporabnikFirmaProg& r) { return r.ImeProg == code; });
    TUporabnikFirmaProg right = it != EnUser.ProgPravice.end()
                                    ? *it
                                    : TUporabnikFirmaProg{0, code, QStringLiteral("+0"), {}, 0, {}, false};
    // The entry form's second connection: named for company 0 and not opened.
    auto second = std::make_unique<db::Connection>(QStringLiteral("BAZA2_000"));
    const bool ok = edit_in_entry_form(this, EnUser.Podatki.Naziv, right, QStringLiteral("(Vsa podjetja)"),
                                       second.get(), false);
    // Released after the entry form is gone, because the form was given this connection by name.
    second.reset();
    if (!ok) return -1;
    // Searched again, since the iterator from before the form ran would no longer be valid if the
    // list had changed meanwhile.
    it = std::find_if(EnUser.ProgPravice.begin(), EnUser.ProgPravice.end(),
                      [&](const TUporabnikFirmaProg& r) { return r.ImeProg == code; });
    if (it != EnUser.ProgPravice.end()) {
        *it = right;
        return static_cast<int>(it - EnUser.ProgPravice.begin());
    }
    EnUser.ProgPravice.push_back(right);
    return static_cast<int>(EnUser.ProgPravice.size()) - 1;
}

// Edits the right for one company and program, the pair that identifies a record in
// EnUser.FirmaProg, and gives its position there or -1 when cancelled. A new right starts with
// empty texts, unlike a program right, which starts with "+0".
int Tvf_user_pravice_v3::EditCompanyRights(int firma, const QString& code) {
    const auto find = [&] {
        return std::find_if(EnUser.FirmaProg.begin(), EnUser.FirmaProg.end(),
                            [&](const TUporabnikFirmaProg& r) { return r.Firma == firma && r.ImeProg == code; });
    };
    auto it = find();
    const bool is_new = it == EnUser.FirmaProg.end();
    TUporabnikFirmaProg right = is_new ? TUporabnikFirmaProg{firma, code, {}, {}, 0, {}, false} : *it;
    std::unique_ptr<db::Connection> second;
    // The result goes to the entry form, so the form opens even when the company's database could
    // not be opened.
    const bool open = OpenCompanyDatabase(second, firma);
    const bool ok = edit_in_entry_form(this, EnUser.Podatki.Naziv, right, company_name(firma), second.get(), open);
    // Closed before the result is examined, so a cancelled edit closes the connection too.
    CloseConnection(second);
    if (!ok) return -1;
    int pos;
    if (is_new) {
        EnUser.FirmaProg.push_back(right);
        pos = static_cast<int>(EnUser.FirmaProg.size()) - 1;
        append_right_row(right);
    } else {
        it = find();
        *it = right;
        pos = static_cast<int>(it - EnUser.FirmaProg.begin());
        // The row of that company and program, wherever the cursor stands.
        const int ix_firma = mt_rights_->field_index(QStringLiteral("FIRMA"));
        const int ix_prog = mt_rights_->field_index(QStringLiteral("PROGRAM"));
        // The full set of rows is rebuilt in its present order, with the matching one replaced,
        // and handed to the table in one call.
        std::vector<std::optional<db::Row>> rows;
        for (const db::Row& r : mt_rights_->rows()) {
            if (r[static_cast<std::size_t>(ix_firma)].toInt() == firma &&
                r[static_cast<std::size_t>(ix_prog)].toString() == code) {
                // The texts are cut by hand to the lengths the fields were declared with, 200 and
                // 70. The full texts remain in EnUser.
                db::Row updated = r;
                const auto set = [&](const char* f, const QVariant& v) {
                    updated[static_cast<std::size_t>(mt_rights_->field_index(QLatin1String(f)))] = v;
                };
                set("MENUJI", QString(right.Menuji).remove(users::kCrLf).left(200));
                set("OPOMBE", QString(right.Opombe).remove(users::kCrLf).left(200));
                set("SIFRASQL", right.SifraSqlStavka);
                set("FAIZPISI", right.DovoljeniIzpisi.left(70));
                rows.emplace_back(std::move(updated));
            } else
                rows.emplace_back(r);
        }
        mt_rights_->apply_changes(std::move(rows), {});
    }
    ds_rights_->reload();
    fit(gr_rights_);
    return pos;
}

// Adds forbidden companies on page 2 and passes the call to actDodajPraviceExecute on page 3. The
// two methods call each other, but each just for the other's page, so the call is passed on once
// at most.
void Tvf_user_pravice_v3::actDodajPodjetjeExecute() {
    const int page = PageControl1->currentIndex();
    if (page == 3) {
        actDodajPraviceExecute();
        return;
    }
    if (page != 2) return;
    TvMultiSifResult choice;
    choice.Tip = mstVec;
    paramdialog::TForm_ekran d(this, QStringLiteral("Dodajanje novih individualnih pravic"));
    d.dodaj_text(QStringLiteral("Uporabnik: ") + EnUser.Podatki.Naziv);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.add_multisif(QStringLiteral("Prepoved za Podjetje"), QStringLiteral("ZAVIZ"), choice, true, true, 0, {},
                   users::kCompanyFields, users::kCompanyCaptions, {}, false, QString::fromLatin1(kRightsConnection));
    int first = 0, last = 0;
    // The dialog comes back after an error message until the choice is valid or the user cancels.
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        choice.NastaviKatereSifre(false);
        first = choice.MinIntSifra();
        last = choice.MaxIntSifra();
        // A single company that is already forbidden is refused with a message, while in a wider
        // choice such companies are passed over silently below.
        const bool single = first == last;
        if (first <= 0)
            d.javi_napako(QStringLiteral("Izberi prepoved za Podjetje!"), &choice);
        else if (!BufFirme.count(first))
            d.javi_napako(QString::fromUtf8("Izberi prepoved za obstoječe Podjetje!"), &choice);
        else if (single && std::binary_search(EnUser.PrepovedFirma.begin(), EnUser.PrepovedFirma.end(), first))
            d.javi_napako(QString::fromUtf8("Podjetje je že med prepovedanimi podjetji!"), &choice);
        else
            break;
    }
    d.close();
    int added = 0;
    for (int firma = first; firma <= last; ++firma) {
        // The loop runs over all numbers from the lowest to the highest, so those not chosen and
        // those without a company are skipped here.
        if (!choice.OkKatereSifre(firma, false, false) || !BufFirme.count(firma)) continue;
        // The binary search relies on PrepovedFirma being in ascending order. With company 3
        // already forbidden, a choice of 2 to 4 adds 2 and 4.
        if (std::binary_search(EnUser.PrepovedFirma.begin(), EnUser.PrepovedFirma.end(), firma)) continue;
        dodaj_prepoved_firma(EnUser, firma);
        append_company_row(firma);
        // Keeps the last company added, which gets the focus afterwards; 0 means that none was
        // added.
        added = firma;
    }
    // The model must know the new rows before one of them can be made the current index.
    ds_companies_->reload();
    if (added > 0 && mt_companies_->locate(QStringLiteral("FIRMA"), {added}))
        gr_companies_->setCurrentIndex(gr_companies_->model()->index(mt_companies_->position(), 0));
    fit(gr_companies_);
    gr_companies_->setFocus();
}

// Asks for a program and a company and opens the entry form for that pair. On page 2 the call goes
// to actDodajPodjetjeExecute instead.
void Tvf_user_pravice_v3::actDodajPraviceExecute() {
    const int page = PageControl1->currentIndex();
    if (page == 2) {
        actDodajPodjetjeExecute();
        return;
    }
    if (page != 3) return;
    QStringList items{QStringLiteral("(program ni izbran)")};
    // The first entry of BufProgrami is replaced by the "not chosen" line, so a position in the
    // list is also the program's position in BufProgrami and 0 means no choice.
    items << BufProgrami.mid(1);
    int program = 0;
    int firma = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Dodajanje novih individualnih pravic"));
    d.dodaj_text(QStringLiteral("Uporabnik: ") + EnUser.Podatki.Naziv);
    d.dodaj_text(QString());
    d.dodaj_text(QStringLiteral("-"));
    d.dodaj_text(QString());
    d.add_combobox(QStringLiteral("Pravice za Program"), items, program, 0, true, false, true, {}, true);
    d.dodaj_text(QString());
    d.add_sifrant_i(QStringLiteral("Pravice za Podjetje"), QStringLiteral("ZAVIZ"), firma, 0, false, true, false, {},
                    false, false, 0, {}, false, false, false, QString::fromLatin1(kRightsConnection));
    for (;;) {
        if (d.ShowModal() == paramdialog::kPrekini) return;
        if (program <= 0)
            d.javi_napako(QStringLiteral("Izberi pravice za Program!"), &program);
        else if (firma <= 0)
            d.javi_napako(QStringLiteral("Izberi pravice za Podjetje!"), &firma);
        else if (!BufFirme.count(firma))
            d.javi_napako(QString::fromUtf8("Izberi pravice za obstoječe Podjetje!"), &firma);
        else
            break;
    }
    d.close();
    // When the user already has a right for this pair, the entry form opens with it and no second
    // record is made.
    EditCompanyRights(firma, BufProgrami.at(program));
    gr_rights_->setFocus();
}

// Removes the forbidden company under the cursor, on page 2 and when the table has a row there.
void Tvf_user_pravice_v3::actBrisiPodjetjeExecute() {
    if (PageControl1->currentIndex() != 2 || mt_companies_->eof()) return;
    const int firma = static_cast<int>(mt_companies_->field(QStringLiteral("FIRMA")).as_integer());
    if (!ask_confirmation(QString::fromUtf8("Ali zares brišem prepoved za podjetje ") +
                          company_text(firma, company_name(firma)) + QStringLiteral("?")))
        return;
    auto& list = EnUser.PrepovedFirma;
    // Removing keeps the order of the remaining numbers, which the binary searches in
    // actDodajPodjetjeExecute need.
    list.erase(std::remove(list.begin(), list.end(), firma), list.end());
    mt_companies_->delete_record();
    ds_companies_->reload();
}

// Removes the right under the cursor from both the table and EnUser.FirmaProg, on page 3 only.
void Tvf_user_pravice_v3::actBrisiPraviceExecute() {
    if (PageControl1->currentIndex() != 3 || mt_rights_->eof()) return;
    const int firma = static_cast<int>(mt_rights_->field(QStringLiteral("FIRMA")).as_integer());
    const QString code = mt_rights_->field(QStringLiteral("PROGRAM")).as_string();
    auto it = std::find_if(EnUser.FirmaProg.begin(), EnUser.FirmaProg.end(),
                           [&](const TUporabnikFirmaProg& r) { return r.Firma == firma && r.ImeProg == code; });
    // Without a matching record in EnUser nothing is asked and the row stays.
    if (it == EnUser.FirmaProg.end()) return;
    if (!ask_confirmation(QString::fromUtf8("Ali zares brišem pravice za program ") + code +
                          QStringLiteral(" za podjetje ") + company_text(firma, company_name(firma)) +
                          QStringLiteral("?")))
        return;
    mt_rights_->delete_record();
    EnUser.FirmaProg.erase(it);
    ds_rights_->reload();
}

// The flag must be set before close(), because FormCloseQuery checks and stores the entries only
// when it is on.
void Tvf_user_pravice_v3::actPotrdiExecute() {
    Izhod = 0;
    check_on_ = true;
    close();
}

// With the flag off, FormCloseQuery lets the window close without checks and leaves the fields of
// the first page out of EnUser.
void Tvf_user_pravice_v3::actPrekiniExecute() {
    Izhod = -1;
    check_on_ = false;
    close();
}

// Decides whether the form may close and, for a confirmed close, copies the entries into EnUser.
// The checks run in a fixed order and the first failure ends them; nothing is stored until all
// have passed and the user has agreed.
void Tvf_user_pravice_v3::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    if (!CanClose || !check_on_) {
        // A close that did not come from actPotrdi, such as the window's own close button, counts
        // as cancelled.
        if (!check_on_) Izhod = -1;
        return;
    }
    // Keeps the form open and turns the check off again, so that closing the window next time
    // cancels instead of repeating the check. The first page is opened before the message because
    // the fields to be focused are on it.
    const auto refuse = [&](const QString& text, QWidget* field) {
        CanClose = false;
        check_on_ = false;
        Izhod = -1;
        PageControl1->setCurrentIndex(0);
        show_error_and_focus(text, field);
    };
    const QString name = edNaziv->text().trimmed().toUpper();
    // Password and confirmation are compared and stored in capitals, so "Abc" and "aBC" count as
    // equal.
    const QString password = edGeslo->text().toUpper();
    const QString confirmation = edPotrditev->text().toUpper();
    // An existing user keeps his name, so these checks would be pointless for him; the name would
    // also be found as taken by himself.
    if (NewUser) {
        bool taken = false;
        for (const auto& [n, pos] : UserIndex)
            if (n.compare(name, Qt::CaseInsensitive) == 0) taken = true;
        if (name.isEmpty()) return refuse(QStringLiteral("Vnesi naziv novega uporabnika!"), edNaziv);
        if (const QString m = user_name_length_error(name); !m.isEmpty()) return refuse(m, edNaziv);
        if (taken) return refuse(QString::fromUtf8("Uporabnik s tem imenom že obstaja!"), edNaziv);
        if (password.trimmed().isEmpty()) return refuse(QStringLiteral("Nastavi geslo uporabnika!"), edGeslo);
    }
    // The confirmation is ignored when the password is empty, which for an existing user means no
    // change.
    if (!password.isEmpty() && password != confirmation)
        return refuse(QStringLiteral("Vnos gesla in potrditev gesla se razlikujeta!"), edPotrditev);
    if (!password.trimmed().isEmpty() && password_blanks_at_ends(password))
        return refuse(password_blanks_message(), edGeslo);
    // The Windows name is measured in the same trimmed, capital form in which it is stored below.
    UserColumns columns{edWinUser->text().trimmed().toUpper(), edIme->text(), edPriimek->text(), edGSM->text(),
                        edEMail->text(), {}, {}};
    if (const QString m = user_columns_length_error(columns); !m.isEmpty()) return refuse(m, edIme);
    if (const QString m = mobile_number_error(edGSM->text()); !m.isEmpty()) return refuse(m, edGSM);
    if (const QString m = email_address_error(edEMail->text()); !m.isEmpty()) return refuse(m, edEMail);
    // Asked last, when the entries have passed. A "no" leaves the form open with everything as
    // typed and the check turned off.
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) {
        CanClose = false;
        check_on_ = false;
        Izhod = -1;
        return;
    }
    TUporabnikPodatki& p = EnUser.Podatki;
    p.Naziv = name;
    p.WinUser = edWinUser->text().trimmed().toUpper();
    p.Ime = edIme->text();
    p.Priimek = edPriimek->text();
    p.GSM = edGSM->text();
    p.EMail = edEMail->text();
    p.Neaktiven = cbNeaktiven->isChecked();
    // The password data change only with a new password; a field of blanks alone counts as none.
    // The tick for a forced change therefore has no effect unless a password is entered as well.
    if (!password.trimmed().isEmpty()) {
        p.SprGeslo = password;
        // The hash is made from the same capital form that SprGeslo holds, so a typed password
        // must be put in capitals before it is compared with it.
        p.HashGeslo = password_hash(password);
        p.ObvSprGesla = cbObvezno->isChecked();
        p.DatSprGesla = QDateTime::currentDateTime();
    }
    // The list is made anew from the ticked boxes, leaving out box 0, and sorted by code.
    QStringList programs;
    for (int k = 1; k < static_cast<int>(ProgramBoxes.size()); ++k)
        if (ProgramBoxes[static_cast<std::size_t>(k)]->isChecked()) programs << BufProgrami.at(k);
    std::sort(programs.begin(), programs.end());
    EnUser.Programi = programs;
    // The right of an unticked program is set back to "+0" with no notes, reports or SQL number.
    // Its record stays in the list, and the individual rights in FirmaProg are not touched.
    for (TUporabnikFirmaProg& r : EnUser.ProgPravice)
        if (!programs.contains(r.ImeProg)) {
            r.Menuji = QStringLiteral("+0");
            r.Opombe.clear();
            r.DovoljeniIzpisi.clear();
            r.SifraSqlStavka = 0;
        }
    // The typed password is removed from the fields, so it does not stay in them for as long as
    // the closed form exists.
    edGeslo->clear();
    edPotrditev->clear();
    Izhod = 0;
}

}  // namespace zeter
