/*
 * Edits one user's rights in one program on a form with two ways of entering notes. With NovSistem
 * false the notes are typed into dbOpombe; with it true BuildParameterEditor turns the guidance in
 * mNavodila into rows of check boxes, and the hidden dbOpombe is the store the rows are read from
 * and written back to. FormShow fits the controls to the mode and to the tables present. Saving
 * goes through btnPotrdiClick, which sets Preverjam, to the checks in FormCloseQuery.
 */
#include "users/entry/vp_skupna_gesla_vnos.h"

#include "core/db/query.h"
#include "core/lookups/lookups.h"
#include "core/sql/open_helpers.h"
#include "core/state/table_definitions.h"
#include "core/text/text_helpers.h"
#include "core/ui/messages.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/interfaces/report_object.h"
#include "users/entry/menu_rights_choice.h"
#include "paramdialog/ekran/code_pick_dialog.h"
#include "paramdialog/ekran/form_ekran.h"
#include "users/help/help_lists.h"
#include "users/line_break.h"
#include "users/store/rights_store.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace zeter {

namespace {

// Rows are placed at multiples of this height, and the scrolled area is sized from it too.
constexpr int kRowHeight = 22;

QStringList lines_of(const QPlainTextEdit* memo) {
    const QString text = memo->toPlainText();
    if (text.isEmpty()) return {};
    return text_lines(text);
}

QStringList defined_table_names() {
    QStringList names;
    if (const TDatoteke* defs = table_definitions())
        for (const trec_datoteka& t : defs->tabele)
            if (!t.ime.isEmpty()) names << t.ime;
    return names;
}

// The marks must carry the names printouts_hint binds: a count of 3 gives ":K0, :K1, :K2". The
// count must be above 0, since an empty IN list is no valid SQL.
QString sql_text_for_codes(int count) {
    QStringList marks;
    for (int i = 0; i < count; ++i) marks << QStringLiteral(":K%1").arg(i);
    // The cast lets text and integer codes alike be compared with the listed texts.
    return QStringLiteral("SELECT SIFRA, NAZIV FROM QO_IZPISI WHERE CAST(SIFRA AS VARCHAR(40)) IN (") +
           marks.join(QStringLiteral(", ")) + QStringLiteral(") ORDER BY SIFRA");
}

}  // namespace

// Returns one "code - name" line for each row found. "1,3" is bound as the flat list K0, 1, K1, 3,
// so the codes reach the database as parameters and not as SQL text. The result is empty when the
// list holds no codes or the query cannot be opened, and a code absent from QO_IZPISI adds no
// line.
QString printouts_hint(const QString& allowed, const QString& connection_name) {
    const QStringList codes = printout_codes(allowed);
    if (codes.isEmpty()) return {};
    QStringList params;
    for (qsizetype i = 0; i < codes.size(); ++i) params << QStringLiteral("K%1").arg(i) << codes[i];
    std::unique_ptr<db::Query> q;
    if (!odpri_q_param(sql_text_for_codes(static_cast<int>(codes.size())), q, params, connection_name)) return {};
    QString hint;
    for (q->first(); !q->eof(); q->next())
        hint += q->field(0).as_string().trimmed() + QStringLiteral(" - ") + q->field(1).as_string().trimmed() + users::kCrLf;
    return hint;
}

// Creates the controls for both modes at once, since NovSistem is not yet known here; FormShow
// later shows those the mode needs. Fields sit on the scrolled content, while the save and exit
// buttons belong to the form itself and stay in view when the content scrolls.
Tvf_skupna_gesla_vnos::Tvf_skupna_gesla_vnos(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("vf_skupna_gesla_vnos"));
    setWindowTitle(QString::fromUtf8("Urejanje pravic označenega uporabnika za označeni program"));

    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setWidgetResizable(true);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("ScrollBox1Content"));
    ScrollBox1->setWidget(content);

    const auto read_only = [content](const char* name) {
        auto* e = new QLineEdit(content);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        return e;
    };
    dbNaziv = read_only("dbNaziv");
    dbPodjetje = read_only("dbPodjetje");
    dbProgram = read_only("dbProgram");
    dbMenuji = new QPlainTextEdit(content);
    dbMenuji->setObjectName(QStringLiteral("dbMenuji"));
    dbMenuji->setFixedHeight(90);
    dbMenuji->setPlaceholderText(QString::fromUtf8("F1 - izbira pravic"));
    laOpombe = new QLabel(QStringLiteral("Opombe"), content);
    laOpombe->setObjectName(QStringLiteral("laOpombe"));
    dbOpombe = new QPlainTextEdit(content);
    dbOpombe->setObjectName(QStringLiteral("dbOpombe"));
    dbOpombe->setFixedHeight(110);
    laOpombe->hide();
    dbOpombe->hide();
    laSqlStavek = new QLabel(QString::fromUtf8("Šifra SQL stavka (F1)"), content);
    laSqlStavek->setObjectName(QStringLiteral("laSqlStavek"));
    dbSqlStavek = new TVNumericEdit(content);
    dbSqlStavek->setObjectName(QStringLiteral("dbSqlStavek"));
    dbSqlStavek->setNumericXMask(QStringLiteral("#####0"));
    dbSqlStavek->setMaximumWidth(90);
    laSqlStavek2 = new QLabel(QStringLiteral("SQL stavek"), content);
    laSqlStavek2->setObjectName(QStringLiteral("laSqlStavek2"));
    laNavodila = new QLabel(QStringLiteral("Navodila"), content);
    laNavodila->setObjectName(QStringLiteral("laNavodila"));
    mNavodila = new QPlainTextEdit(content);
    mNavodila->setObjectName(QStringLiteral("mNavodila"));
    mNavodila->setReadOnly(true);
    mNavodila->setLineWrapMode(QPlainTextEdit::NoWrap);
    sbNavodila = new QScrollArea(content);
    sbNavodila->setObjectName(QStringLiteral("sbNavodila"));
    // The inner widget gets no layout: BuildParameterEditor positions the rows by coordinates and
    // sets its size.
    sbNavodila->setWidget(new QWidget);
    sbNavodila->hide();

    const auto button = [this](QWidget* owner, const QString& caption, const char* name) {
        auto* b = new QPushButton(caption, owner);
        b->setObjectName(QLatin1String(name));
        // In a dialog Qt lets Enter press an auto-default button; without this, Enter in a field
        // could trigger one.
        b->setAutoDefault(false);
        (void)this;
        return b;
    };
    btnFiltriraj = button(content, QStringLiteral("Filtriraj"), "btnFiltriraj");
    btnPrikaziVse = button(content, QString::fromUtf8("Prikaži vse"), "btnPrikaziVse");
    btnTiskaj = button(content, QStringLiteral("Tiskaj"), "btnTiskaj");
    btnIzpisi = button(content, QStringLiteral("Dovoljeni izpisi"), "btnIzpisi");
    btnIzpisi->hide();
    btnPotrdi = button(this, QStringLiteral("F9 Shrani"), "btnPotrdi");
    btnPrekini = button(this, QStringLiteral("Esc Izhod"), "btnPrekini");
    connect(btnFiltriraj, &QPushButton::clicked, this, [this] { btnFiltrirajClick(); });
    connect(btnPrikaziVse, &QPushButton::clicked, this, [this] { btnPrikaziVseClick(); });
    connect(btnTiskaj, &QPushButton::clicked, this, [this] { btnTiskajClick(); });
    connect(btnIzpisi, &QPushButton::clicked, this, [this] { btnIzpisiClick(); });
    connect(btnPotrdi, &QPushButton::clicked, this, [this] { btnPotrdiClick(); });
    connect(btnPrekini, &QPushButton::clicked, this, [this] { btnPrekiniClick(); });
    connect(dbSqlStavek, &QLineEdit::editingFinished, this, [this] { dbSqlStavekExit(); });

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Uporabnik"), dbNaziv);
    fields->addRow(QStringLiteral("Podjetje"), dbPodjetje);
    fields->addRow(QStringLiteral("Program"), dbProgram);
    fields->addRow(QStringLiteral("Dovoljeni menuji"), dbMenuji);
    fields->addRow(laOpombe, dbOpombe);
    auto* sql = new QHBoxLayout;
    sql->addWidget(dbSqlStavek);
    sql->addWidget(laSqlStavek2, 1);
    fields->addRow(laSqlStavek, sql);
    auto* tools = new QHBoxLayout;
    for (QPushButton* b : {btnFiltriraj, btnPrikaziVse, btnTiskaj, btnIzpisi}) tools->addWidget(b);
    tools->addStretch();
    auto* column = new QVBoxLayout(content);
    column->addLayout(fields);
    column->addWidget(laNavodila);
    column->addWidget(mNavodila, 1);
    column->addWidget(sbNavodila, 1);
    column->addLayout(tools);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    footer->addWidget(btnPotrdi);
    footer->addWidget(btnPrekini);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScrollBox1, 1);
    layout->addLayout(footer);
    resize(900, 640);

    vc_key->bind(vk::F1, this, &Tvf_skupna_gesla_vnos::vc_keyF1);
    vc_key->bind(vk::F9, this, &Tvf_skupna_gesla_vnos::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tvf_skupna_gesla_vnos::vc_keyEscape);
    Prvic = true;
    NovSistem = false;
}

Tvf_skupna_gesla_vnos::~Tvf_skupna_gesla_vnos() = default;

QStringList Tvf_skupna_gesla_vnos::menuji_lines() const { return lines_of(dbMenuji); }
QStringList Tvf_skupna_gesla_vnos::opombe_lines() const { return lines_of(dbOpombe); }
QStringList Tvf_skupna_gesla_vnos::navodila_lines() const { return lines_of(mNavodila); }
void Tvf_skupna_gesla_vnos::set_menuji_lines(const QStringList& lines) { dbMenuji->setPlainText(lines.join('\n')); }
void Tvf_skupna_gesla_vnos::set_opombe_lines(const QStringList& lines) { dbOpombe->setPlainText(lines.join('\n')); }
int Tvf_skupna_gesla_vnos::sql_stavek() const { return dbSqlStavek->AsInteger(); }
void Tvf_skupna_gesla_vnos::set_sql_stavek(int code) { dbSqlStavek->setAsInteger(code); }

// The framework runs the creation steps when the form is first shown, after the caller
// has set NovSistem: only the constructor resets it.
void Tvf_skupna_gesla_vnos::FormCreate() {
    Tvf_n_prazna::FormCreate();
    // Prvic lets the report of unknown notes appear; BuildParameterEditor clears it once shown.
    Prvic = true;
}

// Reads a table of Baza2 that may not exist, so callers first test OkMxsSqlStavki.
QString Tvf_skupna_gesla_vnos::statement_name(int code) const {
    return table_value_by_key(QStringLiteral("MXS_SQL_STAVKI"), code, QStringLiteral("NAZIV"),
                              QStringLiteral("SIFRA"), false, Baza2);
}

// The caller's values must be in place by now: the user, company, program, connection, statement
// code and notes are read here, and the editor is built from them.
void Tvf_skupna_gesla_vnos::FormShow() {
    Tvf_n_prazna::FormShow();
    dbNaziv->setText(ImeUser);
    dbPodjetje->setText(QStringLiteral("(") + QString::number(Podjetje) + QStringLiteral(") ") + FirmaNaziv);
    dbProgram->setText(ImeProg);

    OkMxsSqlStavki = OkBaza2 && table_exists(QStringLiteral("MXS_SQL_STAVKI"), Baza2);
    if (OkMxsSqlStavki) {
        laSqlStavek2->setText(statement_name(sql_stavek()));
    } else {
        for (QWidget* w : std::initializer_list<QWidget*>{dbSqlStavek, laSqlStavek, laSqlStavek2}) w->hide();
    }
    // Hiding dbOpombe does not retire it: the editor still takes its ticks from its text.
    if (NovSistem) {
        dbOpombe->hide();
        laOpombe->hide();
        mNavodila->hide();
        laNavodila->hide();
        sbNavodila->show();
    } else {
        sbNavodila->hide();
        mNavodila->show();
        laNavodila->show();
        dbOpombe->show();
        laOpombe->show();
        dbOpombe->setEnabled(true);
    }
    OpombeNavodila();
    // The printouts belong to the program QO. For others, or without the table, DovoljeniIzpisi is
    // emptied, so the caller reads back an empty list.
    if (OkBaza2 && ImeProg == QLatin1String("QO") && table_exists(QStringLiteral("QO_IZPISI"), Baza2)) {
        btnIzpisi->show();
        FillPrintoutsHint();
    } else {
        DovoljeniIzpisi.clear();
        btnIzpisi->hide();
    }
}

// Reloads the full guidance into mNavodila, undoing a filter, and rebuilds the rows from it. The
// introductory lines do not begin with a star, so in the editor they become labels.
void Tvf_skupna_gesla_vnos::OpombeNavodila() {
    QStringList lines;
    if (NovSistem) {
        lines << QString::fromUtf8("V polja na desni strani se vpiše cel parameter, vključno z \"*\",")
              << QString::fromUtf8("spremenljivka v parametru pa se nadomesti z željeno vrednostjo!");
    } else {
        lines << QStringLiteral("Navodila za vnos v polje opombe:");
    }
    lines << help_lines();
    mNavodila->setPlainText(lines.join('\n'));
    BuildParameterEditor();
}

// Drops the row widgets and the model together, because editor_state pairs them by index. Rows
// leave some pointers unset; deleting a null pointer does nothing, so each must start as null.
// st_polj is the last index, hence -1 for no rows.
void Tvf_skupna_gesla_vnos::clear_editor() {
    sbNavodila->hide();
    for (Polje& p : polja) {
        delete p.opis;
        delete p.objekt;
        delete p.objekt2;
    }
    polja.clear();
    st_polj = -1;
    model_ = {};
}

// Does nothing outside NovSistem. Otherwise the old rows are removed, the model is computed from
// the guidance now in mNavodila and the notes in dbOpombe, and each model row gets a label or a
// check box, with an edit where it takes a value.
void Tvf_skupna_gesla_vnos::BuildParameterEditor() {
    if (!NovSistem) return;
    clear_editor();
    const QStringList guidance = navodila_lines();
    QWidget* area = sbNavodila->widget();
    // The floor of 600 covers a viewport that is still narrow. At 600 the check boxes get 420, the
    // edits run from 440 to 620, and the area becomes 640 wide.
    const int width = std::max(sbNavodila->viewport()->width(), 600);
    const int check_width = static_cast<int>(std::lround(width * 0.7));
    model_ = build_parameter_editor(guidance, opombe_lines(), defined_table_names());
    int row_number = 0;
    for (const ParameterRow& row : model_.rows) {
        ++row_number;
        Polje p;
        // Object names use the guidance index, counted from 0, while row_number starts at 1 and so
        // leaves about a row's height free at the top.
        const QString index = QString::number(row.line);
        if (!row.parameter) {
            p.opis = new QLabel(row.caption, area);
            p.opis->setObjectName(QStringLiteral("L_opis_") + index);
            p.opis->setGeometry(28, row_number * kRowHeight - 4, check_width + 20, kRowHeight);
            p.opis->show();
        } else {
            p.objekt = new QCheckBox(row.caption, area);
            p.objekt->setObjectName(QStringLiteral("db_cb_opis_") + index);
            p.objekt->setToolTip(row.caption);
            p.objekt->setGeometry(8, row_number * kRowHeight, check_width, kRowHeight);
            p.objekt->setChecked(row.checked);
            if (row.bold) {
                QFont f = p.objekt->font();
                f.setBold(true);
                p.objekt->setFont(f);
            }
            p.objekt->show();
            if (row.has_edit) {
                p.objekt2 = new QLineEdit(area);
                p.objekt2->setObjectName(QStringLiteral("db_edit_") + index);
                p.objekt2->setGeometry(check_width + 20, row_number * kRowHeight - 4, 180, kRowHeight);
                p.objekt2->setMaxLength(250);
                p.objekt2->setToolTip(parameter_edit_hint());
                p.objekt2->setText(row.edit_text);
                p.objekt2->show();
            }
        }
        // Labels are stored as well, which keeps polja[i] and model_.rows[i] the same row.
        polja.push_back(p);
    }
    st_polj = static_cast<int>(polja.size()) - 1;
    // Ten rows give 12 * 22 = 264, which leaves a free row below the last one, ending at 242.
    area->resize(check_width + 220, (row_number + 2) * kRowHeight);
    sbNavodila->show();
    // The flag falls only when the message was shown, so later rebuilds, such as after a filter
    // that leaves out rows, do not repeat it.
    if (!model_.unknown.isEmpty() && Prvic) {
        show_info(QStringLiteral("Spodnjih prepovedi ne najdem na seznamu ") + users::kCrLf + model_.unknown.join(users::kCrLf) + users::kCrLf);
        Prvic = false;
    }
}

// Lays the widgets' current ticks and texts over a copy of the model, leaving model_ as built.
// Captions and unmatched notes come from the model, so rebuild_notes gets everything it needs.
ParameterEditorModel Tvf_skupna_gesla_vnos::editor_state() const {
    ParameterEditorModel m = model_;
    for (std::size_t i = 0; i < m.rows.size() && i < polja.size(); ++i) {
        if (polja[i].objekt) m.rows[i].checked = polja[i].objekt->isChecked();
        if (polja[i].objekt2) m.rows[i].edit_text = polja[i].objekt2->text();
    }
    return m;
}

void Tvf_skupna_gesla_vnos::rebuild_notes_from_editor() { set_opombe_lines(rebuild_notes(editor_state())); }

void Tvf_skupna_gesla_vnos::FillPrintoutsHint() { btnIzpisi->setToolTip(printouts_hint(DovoljeniIzpisi, Baza2)); }

void Tvf_skupna_gesla_vnos::btnPotrdiClick() {
    // Tells FormCloseQuery that this close is a save; btnPrekiniClick leaves it unset and so
    // closes without the checks.
    Preverjam = true;
    // Moving the focus makes the field being edited finish first, so its editingFinished handler
    // runs before the checks.
    btnPotrdi->setFocus(Qt::OtherFocusReason);
    accept();
}

void Tvf_skupna_gesla_vnos::btnPrekiniClick() { reject(); }

void Tvf_skupna_gesla_vnos::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    if (!CanClose || !Preverjam) return;
    // Cleared at once, so that a refused save followed by Esc closes without checks.
    Preverjam = false;
    // From here each early return refuses the close; only the last line allows it.
    CanClose = false;
    QStringList menus;
    for (const QString& l : menuji_lines())
        if (!l.trimmed().isEmpty()) menus << l.trimmed();
    if (menus.join(QString()).isEmpty()) {
        show_error_and_focus(QStringLiteral("Vnesi pravice uporabnika!"), dbMenuji);
        return;
    }
    // The administration reads the first 2000 characters of the menus and the first 6000
    // of the notes: longer texts would be cut when they are next read.
    if (const QString long_menus = menus_length_error(menus.join(users::kCrLf)); !long_menus.isEmpty()) {
        show_error_and_focus(long_menus, dbMenuji);
        return;
    }
    // The length is taken with the line breaks included, as for the menus above. In the editor
    // mode the notes are computed from the ticks for this test, while dbOpombe stays unchanged.
    const QString notes = NovSistem ? rebuild_notes(editor_state()).join(users::kCrLf) : opombe_lines().join(users::kCrLf);
    if (notes.size() > kNotesReadLength) {
        // The cast gives both branches a common pointer type, as the two widget classes do not
        // convert to each other.
        show_error_and_focus(QStringLiteral("Opombe so predolge (največ 6000 znakov)!"),
                             NovSistem ? static_cast<QWidget*>(sbNavodila) : dbOpombe);
        return;
    }
    if (!ask_confirmation(QStringLiteral("Ali je vnos pravilen?"))) return;
    // Written only after the confirmation, so answering no leaves dbOpombe as it was.
    if (NovSistem) rebuild_notes_from_editor();
    Izhod = 0;
    CanClose = true;
}

void Tvf_skupna_gesla_vnos::btnFiltrirajClick() {
    mNavodila->hide();
    // The search must start from the full guidance, not from the result of an earlier filter.
    // Cancelling the dialog therefore leaves all of it in place.
    OpombeNavodila();
    if (!NovSistem) mNavodila->show();
    QString first;
    QString second;
    QString third;
    int mode = 0;
    paramdialog::TForm_ekran d(this, QStringLiteral("Iskanje po navodilih."));
    d.add_edit(QStringLiteral("Prvi iskani tekst "), first, QString());
    d.add_edit(QStringLiteral("Drugi iskani tekst "), second, QString());
    d.add_edit(QStringLiteral("Tretji iskani tekst "), third, QString());
    d.add_radiogroup(QString::fromUtf8("Način iskanja"),
                     {QStringLiteral("Prikažem zadetke, ki imajo katerikoli od zgornjih tekstov"),
                      QString::fromUtf8("Prikažem zadetke, ki imajo vse zgoraj vnešene tekste")},
                     mode, 0);
    if (d.ShowModal() == 2) return;
    const QStringList found = search_guidance(navodila_lines(), {first, second, third}, mode == 1);
    mNavodila->setPlainText(found.join('\n'));
    // With fewer entries some notes may fit no row in the rebuilt editor; they stay in the model
    // as unmatched, and rebuild_notes writes them out again.
    BuildParameterEditor();
}

void Tvf_skupna_gesla_vnos::btnPrikaziVseClick() { OpombeNavodila(); }

void Tvf_skupna_gesla_vnos::btnTiskajClick() {
    int output = 0;
    {
        // The inner block ends the dialog before the report is created; only output is kept from
        // it.
        paramdialog::TForm_ekran d(this, QStringLiteral("Tiskanje navodil"));
        d.dodaj_text(QString());
        d.dodaj_text(QString());
        d.add_izhod(QString::fromUtf8("Kam pišem"), output);
        if (d.ShowModal() == 2) return;
    }
    std::unique_ptr<PForm> report = create_report_object();
    if (!report) {
        show_error(QStringLiteral("Tiskanje ni na voljo."));
        return;
    }
    if (!report->Init(output, 0, NovSistem ? QStringLiteral("Izpis prepovedi") : QStringLiteral("Navodila za vnos opomb"),
                      QString(), true))
        return;
    // Prints what mNavodila holds now, so after a filter just the entries found. Lines are
    // numbered from 1 and their text is cut at 150 characters.
    const QStringList lines = navodila_lines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        report->PrintLeftLine(pad_left(QString::number(i + 1), 8) + QLatin1Char(' ') + lines[i].left(150));
    report->EndListing();
    report->Finish();
}

// Lets the user tick printouts and stores their codes, comma-separated, in DovoljeniIzpisi. codes
// and items are filled together, so a list row and its code share an index.
void Tvf_skupna_gesla_vnos::btnIzpisiClick() {
    std::unique_ptr<db::Query> q;
    OdpriQOptions options;
    options.connection_name = Baza2;
    if (!odpri_q(QStringLiteral("SELECT SIFRA, NAZIV FROM QO_IZPISI ORDER BY SIFRA"), q, options)) return;
    QStringList codes;
    QStringList items;
    for (q->first(); !q->eof(); q->next()) {
        codes << q->field(0).as_string().trimmed();
        items << codes.last() + QStringLiteral(" - ") + q->field(1).as_string().trimmed();
    }
    q.reset();
    const QStringList chosen = printout_codes(DovoljeniIzpisi);
    paramdialog::TForm_ekran d(this, QStringLiteral("Dovoljeni izpisi"));
    d.add_checklistbox(QStringLiteral("Dovoljeni izpisi"), items, 420, 300);
    auto* list = qobject_cast<QListWidget*>(d.zadnji_dodal);
    if (list)
        for (int i = 0; i < list->count() && i < codes.size(); ++i)
            list->item(i)->setCheckState(chosen.contains(codes[i]) ? Qt::Checked : Qt::Unchecked);
    if (d.ShowModal() == 2 || !list) return;
    QStringList result;
    // The result follows the table's order and holds only codes found there: "3,1,9" over a table
    // of 1, 2, 3 becomes "1,3".
    for (int i = 0; i < list->count() && i < codes.size(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) result << codes[i];
    DovoljeniIzpisi = result.join(QLatin1Char(','));
    FillPrintoutsHint();
}

void Tvf_skupna_gesla_vnos::dbSqlStavekExit() {
    if (OkMxsSqlStavki) laSqlStavek2->setText(statement_name(sql_stavek()));
}

// F1 depends on the field with the focus: the rights memo or the statement code. Only then is key
// set to 0; elsewhere it stays as it came.
void Tvf_skupna_gesla_vnos::vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers) {
    if (dbMenuji->hasFocus()) {
        key = 0;
        QString menus = dbMenuji->toPlainText();
        if (choose_menu_rights(menus)) dbMenuji->setPlainText(menus);
        dbMenuji->setFocus();
        return;
    }
    if (!OkMxsSqlStavki || !dbSqlStavek->hasFocus()) return;
    key = 0;
    std::unique_ptr<db::Query> q;
    OdpriQOptions options;
    options.connection_name = Baza2;
    if (!odpri_q(QStringLiteral("select SIFRA, NAZIV from MXS_SQL_STAVKI order by sifra"), q, options)) return;
    std::vector<paramdialog::CodeRow> rows;
    for (q->first(); !q->eof(); q->next())
        rows.push_back({static_cast<int>(q->field(0).as_integer()), q->field(1).as_string().trimmed()});
    q.reset();
    const std::optional<int> code = paramdialog::pick_code(this, QStringLiteral("Izbira SQL stavka"),
                                                           {QString::fromUtf8("Šifra"), QStringLiteral("Naziv")},
                                                           rows, sql_stavek());
    if (!code) return;
    set_sql_stavek(*code);
    // Setting the code from the program is no editing by the user and raises no editingFinished,
    // so the name is refreshed by a direct call.
    dbSqlStavekExit();
}

void Tvf_skupna_gesla_vnos::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnPotrdiClick();
}

void Tvf_skupna_gesla_vnos::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnPrekiniClick();
}

}  // namespace zeter
