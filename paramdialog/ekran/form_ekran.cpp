/*
 * Builds a parameter dialog from rows added at run time, shows it modally and checks its entries
 * on confirmation. The constructor makes the button bars, the first page and the key bindings;
 * pages and rows then enter model_ together with their widgets, and must be there before
 * ShowModal. Each showing runs FormShow, which lays out all the rows and fills in saved and
 * remembered values. Confirming leads to ZakljuciVnos, which reads the controls through
 * read_control and closes the dialog only when all checks pass. model_ is the state shared
 * throughout: its entries count from 1, its pages from 0.
 */
#include "paramdialog/ekran/form_ekran.h"

#include "core/db/connection.h"
#include "core/db/connection_globals.h"
#include "core/db/connection_manager.h"
#include "core/files/folder_access.h"
#include "core/settings/settings.h"
#include "core/sql/explicit_transactions.h"
#include "core/state/company_state.h"
#include "core/ui/qt/center_form.h"
#include "core/ui/messages.h"
#include "core/ui/ui_text_hook.h"
#include "forms/combos/vcombo_box.h"
#include "forms/interfaces/form_hooks.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/base/window_frame.h"
#include "forms/lookup/vsif_edit.h"
#include "forms/typing/number_mask.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/layout/ekran_layout.h"
#include "paramdialog/layout/path_button.h"
#include "paramdialog/model/ekran_confirm.h"
#include "paramdialog/saved_sets/saved_sets_store.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace zeter::paramdialog {

namespace {

constexpr int kImageWidth = 16;  // the actions' images in the button width rule

// A click only triggers the action, so the work stays in one place. The caption is taken once,
// here: a later change of the action's text does not reach the button.
QPushButton* make_button(QWidget* parent, const char* name, QAction* action) {
    auto* b = new QPushButton(action->text(), parent);
    b->setObjectName(QLatin1String(name));
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, action, &QAction::trigger);
    return b;
}

// n of a control name with the prefix, 0 when it is not one.
int number_after(const QString& name, const QString& prefix) {
    // "VNOS_12" with the prefix "VNOS_" gives 12, while "VNOS2_12" gives 0 because the underscore
    // belongs to the prefix. As 0 means no match, a control numbered 0 would not be recognised.
    if (!name.startsWith(prefix)) return 0;
    bool ok = false;
    const int n = name.mid(prefix.size()).toInt(&ok);
    return ok ? n : 0;
}

// Caption panels: the frame's width and the margin on each side of the text, together the
// four pixels above and below the text that the row's height keeps.
constexpr int kPanelFrame = 1;
constexpr int kPanelMargin = 3;

// The text in lines broken at blanks, none wider than width where a word allows; a word
// wider than that stands whole on its own line. A text whose lines fit stays as it is.
QString wrapped_at_words(const QString& text, const QFontMetrics& fm, int width) {
    // Lines the caller broke stay broken. Once one line is too wide all of them are rebuilt from
    // their words, and runs of blanks shrink to one. Where two words fit, "aaa bbb ccc" becomes
    // "aaa bbb" and "ccc".
    const QStringList own_lines = text.split(u'\n');
    if (std::all_of(own_lines.begin(), own_lines.end(),
                    [&](const QString& l) { return fm.horizontalAdvance(l) <= width; }))
        return text;
    QStringList lines;
    for (const QString& own : own_lines) {
        QString line;
        for (const QString& word : own.split(u' ', Qt::SkipEmptyParts)) {
            const QString longer = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && fm.horizontalAdvance(longer) > width) {
                lines << line;
                line = word;
            } else {
                line = longer;
            }
        }
        // Also reached with nothing collected, so an empty line of the text survives as an empty
        // line.
        lines << line;
    }
    return lines.join(u'\n');
}

}  // namespace

// Leaves an empty dialog with one page. When ADovoliStartTr is set and the main connection is
// open, a transaction starts here and lasts as long as the object.
TForm_ekran::TForm_ekran(QWidget* AOwner, const QString& Legenda, int help_cnt, bool ADovoliStartTr)
    : Tvf_n_prazna(AOwner), DovoliStartTr(ADovoliStartTr) {
    setObjectName(QStringLiteral("Form_ekran"));
    setWindowTitle(translate_ui_text(Legenda, 0));
    help_cnt_no = help_cnt;
    PrevediJezik = true;
    // The rows are placed by the dialog's own layout, never scaled from a design.
    zoom().switches().lahko_resize = false;
    zoom().switches().lahko_prilagodi_velikost = false;

    actPotrdi = new QAction(QStringLiteral("F9 Potrdi"), this);
    actIzpis = new QAction(QStringLiteral("F5 Izpis"), this);
    actNazaj = new QAction(QStringLiteral("F7 Nazaj"), this);
    actPrekini = new QAction(QStringLiteral("Esc Prekini"), this);
    actPomoc = new QAction(QString::fromUtf8("&Pomoč"), this);
    actNavodila = new QAction(QStringLiteral("Navodila"), this);
    actNastavitve = new QAction(QStringLiteral("&Nastavitve"), this);
    actIzpis->setShortcut(QKeySequence(Qt::Key_F5));
    actIzpis->setShortcutContext(Qt::WidgetShortcut);  // F5 reaches the dialog through vc_key
    actNazaj->setShortcut(QKeySequence(Qt::Key_F7));
    actNazaj->setShortcutContext(Qt::WidgetShortcut);
    connect(actPotrdi, &QAction::triggered, this, [this] { potrdi(false); });
    connect(actIzpis, &QAction::triggered, this, [this] {
        // The action exists in every dialog, so this test is what keeps it without effect where
        // the print button is not shown.
        if (Izpisi->isVisible()) potrdi(true);
    });
    connect(actNazaj, &QAction::triggered, this, [this] { nazaj(); });
    connect(actPrekini, &QAction::triggered, this, [this] { prekini(); });
    connect(actNastavitve, &QAction::triggered, this, [this] {
        if (shr_ime_procedure) shr_ime_procedure();
    });
    // The help topic of the dialog (the help button carries it as HelpContext).
    connect(actPomoc, &QAction::triggered, this, [this] {
        if (help_cnt_no > 0 && form_hooks().show_help_topic) form_hooks().show_help_topic(help_cnt_no);
    });
    connect(actNavodila, &QAction::triggered, this, [this] {
        if (shr_ime_proc_navodila) shr_ime_proc_navodila();
    });

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Btn_Help = make_button(Panel1, "Btn_Help", actPomoc);
    Btn_Navodila = make_button(Panel1, "Btn_Navodila", actNavodila);
    Nastavitve = make_button(Panel1, "Nastavitve", actNastavitve);
    for (QPushButton* b : {Btn_Help, Btn_Navodila, Nastavitve}) {
        // A click on these three leaves the focus in the field being edited. They start hidden,
        // and arrange_button_bars gives room only to those no longer hidden.
        b->setFocusPolicy(Qt::NoFocus);
        b->hide();
    }
    Panel1->hide();

    body_ = new QWidget(this);
    body_->setObjectName(QStringLiteral("body"));
    auto* body_layout = new QVBoxLayout(body_);
    body_layout->setContentsMargins(0, 0, 0, 0);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Potrdi = make_button(Panel2, "Potrdi", actPotrdi);
    Izpisi = make_button(Panel2, "Izpisi", actIzpis);
    Prekini = make_button(Panel2, "Prekini", actPrekini);
    Nazaj = make_button(Panel2, "Nazaj", actNazaj);
    Izpisi->hide();
    Nazaj->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel1);
    // The stretch gives the pages all the spare height, while the bars above and below keep the
    // fixed heights set in arrange_button_bars.
    layout->addWidget(body_, 1);
    layout->addWidget(Panel2);

    textwidth_c30 = width_of_x(30);
    // Page 0 is there from the start, so rows can be added without any call of dodaj_stran. It
    // stands directly in the body until tabs are made.
    model_.buf_stran[0].sb = make_scroll_box(0, body_);
    body_layout->addWidget(model_.buf_stran[0].sb);

    vc_key->bind(vk::F1, this, &TForm_ekran::vc_keyF1);
    vc_key->bind(vk::F5, this, &TForm_ekran::vc_keyF5);
    vc_key->bind(vk::F7, this, &TForm_ekran::vc_keyF7);
    vc_key->bind(vk::F9, this, &TForm_ekran::vc_keyF9);
    vc_key->bind(vk::F11, this, &TForm_ekran::vc_keyF11);
    vc_key->bind(vk::Escape, this, &TForm_ekran::vc_keyEscape);
    vc_key->bind(vk::Return, this, &TForm_ekran::vc_keyReturn);
    vc_key->bind(vk::PgUp, this, &TForm_ekran::vc_keyPgUp);
    vc_key->bind(vk::PgDn, this, &TForm_ekran::vc_keyPgDn);
    vc_key->bind(vk::Home, this, &TForm_ekran::vc_keyHome);
    vc_key->bind(vk::End, this, &TForm_ekran::vc_keyEnd);

    db::Connection* main = main_connection();
    OkStartTr = DovoliStartTr && main && main->connected();
    if (OkStartTr) {
        // The name is kept and not the pointer: the destructor looks the connection up again,
        // which finds none if it has been removed.
        transaction_connection_ = main->name();
        start_transaction(main);
    }

    centriraj_formo();
}

// The transaction is committed whatever the dialog's result was, so a cancel does not undo what
// was written while the dialog lived.
TForm_ekran::~TForm_ekran() {
    forget_remembered();
    // The connection may have gone meanwhile; a failed commit is reported by the helper.
    if (OkStartTr)
        if (db::Connection* c = db::find_connection(transaction_connection_)) commit_transaction(c);
}

QScrollArea* TForm_ekran::make_scroll_box(int page, QWidget* parent) {
    auto* sb = new QScrollArea(parent);
    sb->setObjectName(QStringLiteral("sb_%1").arg(page));
    sb->setFrameShape(QFrame::NoFrame);
    // With resizing off the rows area keeps the size lay_out computes, and scroll bars appear when
    // it is larger than the view.
    sb->setWidgetResizable(false);
    sb->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sb->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* content = new QWidget;
    // This name starts with "sb_" as well, which is why lay_out also checks for a scroll area when
    // it looks for the page of a control.
    content->setObjectName(QStringLiteral("sb_%1_rows").arg(page));
    content->resize(10, 10);
    sb->setWidget(content);
    return sb;
}

// Rows belong to the inner widget, not to the scroll area, or they would not scroll. The page must
// be a valid index; nothing is checked here.
QWidget* TForm_ekran::page_parent(int page) const {
    return static_cast<QScrollArea*>(model_.buf_stran[page].sb)->widget();
}

int TForm_ekran::page_y(int page) const { return model_.buf_stran[page].tmp_y; }

int TForm_ekran::text_width(const QString& text) const { return fontMetrics().horizontalAdvance(text); }

int TForm_ekran::xj_height() const { return fontMetrics().height(); }

// At least what an edit box and a button of the dialog's font need in the style in use.
int TForm_ekran::edit_height() const {
    // Measured once and then kept, so that all rows get the same height. A font changed after the
    // first call has no influence.
    if (edit_height_ > 0) return edit_height_;
    // Measured inside the dialog, with its font and style sheet.
    auto* self = const_cast<TForm_ekran*>(this);
    QLineEdit edit(self);
    edit.hide();
    QPushButton button(QStringLiteral("X"), self);
    button.hide();
    // With a font height of 16, an edit box needing 22 and a button needing 26, the result is 26
    // (24 from the font is less).
    edit_height_ = std::max({xj_height() + 8, edit.minimumSizeHint().height(), button.minimumSizeHint().height()});
    return edit_height_;
}

int TForm_ekran::width_of_x(int count) const { return text_width(QString(count, QLatin1Char('X'))); }

QWidget* TForm_ekran::control(const QString& name) const {
    // Null as long as the dialog has no tabs. Other names are searched through all the levels, so
    // controls on every page are found.
    if (name == QLatin1String("pc")) return pc;
    return findChild<QWidget*>(name);
}

// ---------------------------------------------------------------------------------
// Pages and text rows

void TForm_ekran::dodaj_stran(const QString& naziv, bool aktivna) {
    // Read before the model takes the page in, since afterwards it can no longer tell the first
    // page from later ones.
    const bool first = !model_.ima_strani;
    if (!model_.dodaj_stran(naziv, aktivna)) return;
    auto* body_layout = static_cast<QVBoxLayout*>(body_->layout());
    if (first) {
        pc = new QTabWidget(body_);
        pc->setObjectName(QStringLiteral("pc"));
        pc->setFocusPolicy(Qt::NoFocus);
        auto* sb0 = static_cast<QScrollArea*>(model_.buf_stran[0].sb);
        // The first named page takes over the scroll box of page 0 with the rows already on it;
        // only later pages get a box of their own.
        body_layout->removeWidget(sb0);
        body_layout->addWidget(pc);
        pc->addTab(sb0, model_.buf_stran[0].naziv);
        model_.buf_stran[0].ts = sb0;
        connect(pc, &QTabWidget::currentChanged, this, [this](int index) {
            // Qt reports -1 when no tab is current; that counts as page 0, so the number is always
            // usable as an index.
            model_.trenutna_stran = std::max(0, index);
            if (pcOnChange) pcOnChange(this);
        });
        // Unlike currentChanged this also comes for a click on the tab already open. A click
        // beside the tabs gives -1 and leaves the page as it was.
        connect(pc, &QTabWidget::tabBarClicked, this, [this](int index) {
            if (index >= 0) model_.trenutna_stran = index;
            if (pcOnMouseDown) pcOnMouseDown(this);
        });
    } else {
        const int page = model_.max_stran;
        QScrollArea* sb = make_scroll_box(page, pc);
        model_.buf_stran[page].sb = sb;
        model_.buf_stran[page].ts = sb;
        pc->addTab(sb, model_.buf_stran[page].naziv);
    }
    // Opening the page from code must not run the caller's pcOnChange. The current page number is
    // brought up to date in lay_out.
    const QSignalBlocker block(pc);
    if (aktivna) pc->setCurrentIndex(model_.max_stran);
}

void TForm_ekran::dodaj_text(const QString& st, int stran, int visina, bool PanelText, bool FontBold,
                             Qt::Alignment PanelAlign, bool fiksna_sirina_znakov, bool Enabled, int zamik_desno) {
    // The font is settled first, because its metrics decide where the text breaks and how high the
    // row becomes.
    const int page = model_.normalise_page(stran);
    QFont font = this->font();
    font.setBold(FontBold);
    if (fiksna_sirina_znakov) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setBold(FontBold);
    }
    // A heading wider than the dialog may grow within the screen breaks at its words.
    const QString text =
        PanelText && !st.trimmed().isEmpty() ? wrapped_at_words(st, QFontMetrics(font), panel_text_room()) : st;
    // A single dot stands for an empty row: it is measured as empty text but still counts as one
    // line. A text of three lines in a font 15 high makes a label 45 high.
    const QString shown = text == QLatin1String(".") ? QString() : text;
    const int label_height = QFontMetrics(font).height() * std::max<qsizetype>(1, shown.count(QLatin1Char('\n')) + 1);
    // Taken before the model plans the row, as planning may move the page's next position down.
    const int y = page_y(page);
    const TextRowPlan plan =
        model_.dodaj_text(text, page, visina, PanelText, QFontMetrics(font).height(), label_height);
    const int n = model_.zaporedna;
    const int left = model_.levi_rob + zamik_desno;
    switch (plan.kind) {
    case TextRowPlan::Kind::Nothing:
        return;
    case TextRowPlan::Kind::Separator:
    case TextRowPlan::Kind::Panel: {
        auto* panel = new QLabel(page_parent(page));
        panel->setObjectName(QStringLiteral("PAN_%1").arg(n));
        panel->setFrameShape(plan.kind == TextRowPlan::Kind::Separator ? QFrame::HLine : QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setEnabled(false);
        panel->setFocusPolicy(Qt::NoFocus);
        if (plan.kind == TextRowPlan::Kind::Panel) {
            panel->setText(plan.text);
            panel->setAlignment(PanelAlign | Qt::AlignVCenter);
            panel->setFont(font);
            panel->setMargin(kPanelMargin);
        }
        // The width of 10 is only a start; lay_out sets the final one for all the panels together.
        // Top and height come from the plan.
        panel->setGeometry(left, plan.top, 10, plan.height);
        zadnji_dodal = panel;
        break;
    }
    case TextRowPlan::Kind::Label: {
        auto* label = new QLabel(plan.text, page_parent(page));
        label->setObjectName(QStringLiteral("STR_%1").arg(n));
        label->setFont(font);
        label->setEnabled(Enabled);
        label->adjustSize();
        // A blank text keeps its row's height but is a single pixel wide, so it takes no part in
        // how wide the dialog gets.
        label->setGeometry(left, y, plan.text.trimmed().isEmpty() ? 1 : label->width(), plan.height);
        zadnji_labela = label;
        break;
    }
    }
}

void TForm_ekran::dodaj_text_zamik(const QString& st, int stran, int visina, int zamik_desno, bool FontBold,
                                   bool Enabled) {
    dodaj_text(st, stran, visina, false, FontBold, Qt::AlignCenter, false, Enabled, zamik_desno);
}

void TForm_ekran::dodaj_memo(const QString& st, int sirina, bool obvezna, int stran, int zamik_desno) {
    (void)obvezna;
    const int page = model_.normalise_page(stran);
    // This row does not pass through the model's text plan, so it takes its number and moves the
    // page on by itself.
    const int n = model_.next_number();
    auto* label = new QLabel(st, page_parent(page));
    label->setObjectName(QStringLiteral("STR_%1").arg(n));
    label->setWordWrap(true);
    // Widths below 400 are not used: 300 becomes 600, while 450 stays. The height then follows
    // from the text wrapped at that width.
    const int width = sirina >= 400 ? sirina : 600;
    label->setFixedWidth(width);
    label->setGeometry(model_.levi_rob + zamik_desno, page_y(page), width, label->heightForWidth(width));
    model_.buf_stran[page].max_buf_ix = model_.max_buf;
    model_.advance_page(page, label->height());
    zadnji_labela = label;
}

// ---------------------------------------------------------------------------------
// Showing and layout

int TForm_ekran::ShowModal() {
    // A dialog that its default saved set already answered is not shown.
    if (snp_auto_result_) return *snp_auto_result_;
    const int result = exec();
    // Any other code the dialog ended with counts as a cancel, so the caller sees only three
    // results.
    return result == kPotrdi || result == kNazaj ? result : kPrekini;
}

// Qt calls this for its own ways of closing a dialog. Passing it on to prekini gives them the same
// result as Esc and drops the remembered values too.
void TForm_ekran::reject() { prekini(); }

void TForm_ekran::FormShow() {
    Tvf_n_prazna::FormShow();
    if (DodajIskanjePolja && !search_added_) {
        // The dialog can be shown repeatedly, and the search row must be added just once. It has
        // to be there before lay_out measures the rows.
        search_added_ = true;
        dodaj_text(QStringLiteral("-"), -99);
        add_edit(QStringLiteral("Iskanje polja na maski: "), IskanjePolja, IskanjePolja, 0, false, false, true,
                 QChar(), [this](QObject*) { search_fields(); }, {}, false, false, -99);
        dodaj_text(QStringLiteral("-"), -99);
    }
    if (help_cnt_no > 0) {
        Btn_Help->show();
        Btn_Help->setProperty("HelpContext", help_cnt_no);
    }
    lay_out();
    // The current saved set fills the fields at the first showing only: a showing after
    // javi_napako keeps what the user corrected.
    if (!shown_once_) snp_show_current();
    // Runs after the saved set, so a remembered value wins where both have one. It runs at each
    // showing and so raises FblnPonavljaj again.
    restore_remembered();
    // Has to follow lay_out, which puts the focus on the first field.
    if (FokusirajGumbF9 && Potrdi->isEnabled()) Potrdi->setFocus(Qt::OtherFocusReason);
    shown_once_ = true;
}

// Describes the row widgets by their name prefixes, has layout_controls compute the places, writes
// them back, then sizes the rows areas, the button bars and the dialog, in that order because each
// size depends on the one before. It runs at every showing and starts from the geometry the
// widgets have then.
void TForm_ekran::lay_out() {
    for (TEkranPage& p : model_.buf_stran) {
        auto* sb = static_cast<QScrollArea*>(p.sb);
        // Kept for FormActivate, which scrolls back to it; the layout itself works on pages
        // scrolled to the top.
        p.vert_scroll_pos = sb->verticalScrollBar()->value();
        sb->verticalScrollBar()->setValue(0);
    }

    // The rows' controls by their names, in the order they were made.
    std::vector<LayoutControl> controls;
    // Runs in step with controls: the same index means the same widget, so the two must be filled
    // together.
    std::vector<QWidget*> widgets;
    auto page_of = [this](QWidget* w) {
        // Without SirinaPoStraneh all controls count as page 0 and share their column widths over
        // the tabs. With it each page is measured by itself.
        if (!SirinaPoStraneh) return 0;
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget())
            if (p->objectName().startsWith(QLatin1String("sb_")) && qobject_cast<QScrollArea*>(p))
                return number_after(p->objectName(), QStringLiteral("sb_"));
        return 0;
    };
    const int page_count = int(model_.buf_stran.size());
    for (QWidget* w : row_widgets()) {
        const QString name = w->objectName();
        LayoutControl c;
        c.geometry = w->geometry();
        c.page = std::clamp(page_of(w), 0, page_count - 1);
        // On a match it fills in kind and number and returns true, otherwise it leaves c
        // untouched. The order of the calls does not matter, since no prefix begins another.
        auto take = [&](const char* prefix, LayoutKind kind) {
            const int n = number_after(name, QLatin1String(prefix));
            if (n == 0) return false;
            c.kind = kind;
            c.number = n;
            return true;
        };
        bool known = false;
        // A caption panel is as wide as its text needs, frame and margins included.
        if (auto* panel = qobject_cast<QLabel*>(w); panel && name.startsWith(QLatin1String("PAN_")))
            c.text_width = panel->text().isEmpty() ? 0 : panel->sizeHint().width();
        if (take("LAB2_", LayoutKind::NameLabel) || take("LAB_", LayoutKind::Caption) ||
            take("LCB_", LayoutKind::CheckCaption) || take("LCW_", LayoutKind::CheckCaptionWrap) ||
            take("L_MINUS_", LayoutKind::PairCaption) || take("VNOSF2_", LayoutKind::TableCode) ||
            take("STR_", LayoutKind::TextRow) || take("PAN_", LayoutKind::Panel) || take("MEMO_", LayoutKind::Memo) ||
            take("CLB_", LayoutKind::CheckList)) {
            known = true;
        } else if (take("VNOS2_", LayoutKind::Second)) {
            // The kind is refined by the class of the widget: a push button becomes a browse
            // button, a numeric or lookup field stays Second, and the rest is plain second text.
            known = true;
            if (qobject_cast<QPushButton*>(w)) {
                c.kind = LayoutKind::Browse;
                // A path button keeps the width its path was given.
                c.tag = shows_path(qobject_cast<QPushButton*>(w)) ? -99 : w->property("Tag").toInt();
            } else if (!qobject_cast<TVNumericEdit*>(w) && !qobject_cast<TVSifEdit*>(w)) {
                c.kind = LayoutKind::SecondText;
                auto* e = qobject_cast<QLineEdit*>(w);
                // 32767 is the limit a QLineEdit has by default, so only a smaller one was set on
                // purpose.
                c.has_max_length = e && e->maxLength() < 32767;
            }
        } else if (take("VNOS_", LayoutKind::Input)) {
            known = true;
            if (auto* radio = qobject_cast<EkranRadioGroup*>(w)) {
                c.kind = LayoutKind::RadioGroup;
                // The caption with the frame's margins, as the style draws it.
                c.radio_caption_width = std::max(text_width(radio->title()), radio->minimumSizeHint().width());
                c.radio_columns = radio->columns();
                for (const QString& item : radio->items())
                    c.radio_item_widths.push_back(text_width(item + QStringLiteral("XXX")));
            } else if (qobject_cast<QCheckBox*>(w)) {
                c.kind = LayoutKind::CheckBox;
                c.tag = w->property("Tag").toInt();
            } else if (qobject_cast<QPushButton*>(w)) {
                c.kind = LayoutKind::Button;
                if (const TEkranEntry* e = entry_of(w)) {
                    c.gumb_zamik_desno = e->gumb_zamik_desno;
                    c.postavi_gumb_levo = e->PostaviGumbLevo;
                }
            }
        }
        // Widgets with other names are not moved, yet they still count below when the rows area is
        // sized.
        if (!known) continue;
        controls.push_back(c);
        widgets.push_back(w);
    }

    LayoutMetrics m;
    m.levi_rob = model_.levi_rob;
    m.caption_text_width = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(windowTitle());
    m.caption_button_width = style()->pixelMetric(QStyle::PM_TitleBarButtonSize);
    // Some styles give no size for the title bar buttons; 20 pixels stand in for it then.
    if (m.caption_button_width <= 0) m.caption_button_width = 20;
    m.xxx_width = text_width(QStringLiteral("XXX"));
    {
        // As wide as the style lets a button with that caption be.
        QPushButton probe(QStringLiteral("Prebrskaj-XXX"), this);
        probe.hide();
        m.browse_width = std::max(text_width(QStringLiteral("Prebrskaj-XXX")), probe.minimumSizeHint().width());
    }
    m.min_form_sirina = MinFormSirina;
    const LayoutResult r = layout_controls(controls, page_count, m);
    // Errors are reported, but the computed places are applied all the same, so the dialog stays
    // usable.
    for (const QString& e : r.errors) show_error(e);
    for (size_t i = 0; i < controls.size(); ++i) {
        widgets[i]->setGeometry(controls[i].geometry);
        if (controls[i].kind == LayoutKind::CheckCaptionWrap) static_cast<QLabel*>(widgets[i])->setWordWrap(true);
    }
    for (int i = 0; i < page_count && i < int(r.pages.size()); ++i) {
        model_.buf_stran[i].max_lab = r.pages[i].max_lab;
        model_.buf_stran[i].max_lcb = r.pages[i].max_lcb;
        model_.buf_stran[i].levo_vnos2 = r.pages[i].levo_vnos2;
    }
    int W = r.content_width;

    // Every row widget inside its page's rows area.
    for (const TEkranPage& p : model_.buf_stran) {
        QWidget* rows = static_cast<QScrollArea*>(p.sb)->widget();
        // Starts from the planned content and grows to the outermost child. QRect::right is the
        // last pixel inside, hence the 1: a control at 10 that is 20 wide has right 29 and needs
        // 30.
        int right = W + model_.levi_rob, bottom = p.tmp_y + 4;
        for (QWidget* w : rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            right = std::max(right, w->geometry().right() + 1);
            bottom = std::max(bottom, w->geometry().bottom() + 1);
        }
        rows->resize(right, bottom);
    }

    chain_tab_order();
    focus_first();

    // Until now resize events left the bars alone, because there was no content width to arrange
    // them by.
    lahko_resize_ = true;
    // May raise W to what the buttons need, and sets the panel heights, so it has to precede the
    // computation of the dialog's size.
    arrange_button_bars(W);
    model_.trenutna_stran = pc ? std::max(0, pc->currentIndex()) : 0;

    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
    SizeInput s;
    s.content_width = W;
    s.non_client_height = window_frame_extra(this).height();
    s.tmp_y = model_.tmp_y;
    s.tab_height = pc ? pc->tabBar()->sizeHint().height() + 4 : 0;
    s.panel1_height = Panel1->isVisibleTo(this) ? Panel1->height() : 0;
    s.panel2_height = Panel2->height() + (gbNastavitve ? gbNastavitve->height() : 0);
    s.work_area_height = work.height();
    s.min_form_width = min_form_width;
    s.max_form_height = max_form_height;
    s.min_form_height = min_form_height;
    // Room for a scroll bar when the rows are taller than the dialog can be.
    const QSize size = dialog_size(s);
    // With 30 for the frame, 700 for the rows, 40 for the lower panel and the 10 spare the need is
    // 780; in a dialog limited to 700 the width of a scroll bar is added.
    const int scroll_room = s.non_client_height + s.tmp_y + s.tab_height + s.panel1_height + s.panel2_height + 10 >
                                    size.height()
                                ? style()->pixelMetric(QStyle::PM_ScrollBarExtent)
                                : 0;
    // The size is the window's with its frame; the client area is that less the frame, so
    // that a showing after the frame became known (javi_napako) keeps the dialog's size.
    resize(size.width() + scroll_room, size.height() - s.non_client_height);
    // Once more, as the bars are laid out by the dialog's real width, which is known only after
    // the resize.
    arrange_button_bars(W);
    content_width_ = W;
    // With more than 40 pixels of the screen left beside the dialog, no page gets a horizontal
    // scroll bar.
    if (work.width() > width() + 40)
        for (const TEkranPage& p : model_.buf_stran)
            static_cast<QScrollArea*>(p.sb)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    center_form(this);
    // Starts from the centred position, and a position asked for by the caller replaces it.
    if (const std::optional<QPoint> at = requested_position(pos(), size, PosLeft, PosTop, OdstejSirino, OdstejVisino))
        move(*at);
    if (!HintWindowText.trimmed().isEmpty()) PokaziHint(HintWindowText, HintWindowPos);
}

int TForm_ekran::panel_text_room() const {
    const QScreen* shown_on = screen() ? screen() : QGuiApplication::primaryScreen();
    const int work = shown_on ? shown_on->availableGeometry().width() : 1024;
    // The widest dialog (the frame, the sides beside the rows, a scroll bar) less the
    // panel's own frame and margins.
    const int content = work - window_frame_extra(this).width() - 40 - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    return content - 2 * model_.levi_rob + 10 - 2 * (kPanelFrame + kPanelMargin);
}

int TForm_ekran::button_width(QPushButton* button) const {
    // Room for an image is counted on both sides although the buttons show none: a text of 60
    // gives 60 + 32 + 10 = 102.
    return button->fontMetrics().horizontalAdvance(button->text()) + 2 * kImageWidth + 10;
}

// content_width goes in and out: it is raised when the visible buttons need more than the rows.
// Calling this repeatedly is harmless, as each place is computed from the current state.
void TForm_ekran::arrange_button_bars(int& content_width) {
    ButtonBarInput in;
    in.xj_height = xj_height();
    // isHidden and not isVisible, because before the dialog is on screen no child is visible,
    // while the hidden flag already tells which buttons are wanted.
    in.nastavitve = !Nastavitve->isHidden();
    in.navodila = !Btn_Navodila->isHidden();
    in.help = !Btn_Help->isHidden();
    in.izpisi = !Izpisi->isHidden();
    in.nazaj = !Nazaj->isHidden();
    in.potrdi_width = button_width(Potrdi);
    in.prekini_width = button_width(Prekini);
    in.izpisi_width = button_width(Izpisi);
    in.nazaj_width = button_width(Nazaj);
    in.nastavitve_width = button_width(Nastavitve);
    in.navodila_width = button_width(Btn_Navodila);
    in.help_width = button_width(Btn_Help);
    content_width = std::max(content_width, button_bar_width(in));
    const ButtonBars b = layout_button_bars(in, std::max(width(), content_width + 40));
    Panel1->setFixedHeight(b.panel1_height);
    Panel1->setVisible(b.panel1_visible);
    Panel2->setFixedHeight(b.panel2_height);
    if (in.nastavitve) Nastavitve->setGeometry(b.nastavitve);
    if (in.navodila) Btn_Navodila->setGeometry(b.navodila);
    if (in.help) Btn_Help->setGeometry(b.help);
    Potrdi->setGeometry(b.potrdi);
    if (btnBrisiVrednosti) {
        // The saved sets' buttons start under "F9 Potrdi".
        const int dx = Potrdi->x() - btnBrisiVrednosti->x();
        for (QPushButton* sb : {btnBrisiVrednosti, btnNastavitveIzberi, btnNastavitveShrani, btnNastavitveShraniKot,
                                btnNastavitveBrisi})
            sb->move(sb->x() + dx, sb->y());
    }
    Prekini->setGeometry(b.prekini);
    if (in.izpisi) Izpisi->setGeometry(b.izpisi);
    if (in.nazaj) Nazaj->setGeometry(b.nazaj);
}

void TForm_ekran::nastavi_gumbe() {
    if (!lahko_resize_) return;
    // A copy, so that arranging for a resize cannot change the content width found by lay_out.
    int W = content_width_;
    arrange_button_bars(W);
}

void TForm_ekran::FormResize() {
    Tvf_n_prazna::FormResize();
    nastavi_gumbe();
}

void TForm_ekran::chain_tab_order() {
    QWidget* previous = nullptr;
    // Controls that take no focus are skipped without breaking the chain: the one before them is
    // linked to the next that does.
    auto link = [&](QWidget* w) {
        if (!w || w->focusPolicy() == Qt::NoFocus) return;
        if (previous) setTabOrder(previous, w);
        previous = w;
    };
    for (int i = 1; i <= model_.max_buf; ++i) {
        link(model_.buf[i].obj1);
        link(model_.buf[i].obj2);
    }
    // The bottom buttons follow the last entry, in the order they are listed here.
    for (QPushButton* b : {Potrdi, Izpisi, Nazaj, Prekini}) link(b);
}

// Takes the first usable entry on the open tab, or the confirm button when there is none. An entry
// marked active in the model overrides this and opens its own tab.
void TForm_ekran::focus_first() {
    QWidget* first = nullptr;
    const int page = pc ? std::max(0, pc->currentIndex()) : 0;
    for (int i = 1; i <= model_.max_buf && !first; ++i) {
        const TEkranEntry& e = model_.buf[i];
        if (e.stran == page && e.obj1 && e.obj1->isEnabled() && e.obj1->focusPolicy() != Qt::NoFocus) first = e.obj1;
    }
    if (!first) first = Potrdi;
    if (model_.aktivna_buf > 0 && model_.aktivna_buf <= model_.max_buf) {
        const TEkranEntry& e = model_.buf[model_.aktivna_buf];
        if (pc) {
            // The tab changes without the caller's pcOnChange. lay_out reads the tab's index after
            // this call, so the page number still comes out right.
            const QSignalBlocker block(pc);
            pc->setCurrentIndex(e.stran);
        }
        if (e.obj1) first = e.obj1;
    }
    first->setFocus(Qt::OtherFocusReason);
}

void TForm_ekran::changeEvent(QEvent* event) { Tvf_n_prazna::changeEvent(event); }

void TForm_ekran::FormActivate() {
    Tvf_n_prazna::FormActivate();
    for (TEkranPage& p : model_.buf_stran) {
        auto* sb = static_cast<QScrollArea*>(p.sb);
        // lay_out scrolled the pages to the top; here each returns to where it was.
        if (sb->verticalScrollBar()->value() != p.vert_scroll_pos) sb->verticalScrollBar()->setValue(p.vert_scroll_pos);
    }
    show_pending_error();
    // Comes after the pending error, so the control the caller asked for wins the focus. The
    // pointer is only compared with the first controls of the entries and never followed itself,
    // so one that matches no entry has no effect.
    if (FokusirajObjekt && isVisible()) {
        for (int i = 1; i <= model_.max_buf; ++i) {
            QWidget* w = model_.buf[i].obj1;
            if (w == FokusirajObjekt && w->isVisible() && w->isEnabled()) {
                w->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
    }
}

void TForm_ekran::show_pending_error() {
    if (!model_.besedilo_napake.isEmpty()) {
        // Copied and cleared before the box opens: closing the box activates the dialog again, and
        // that would show the same error a second time.
        const QString text = model_.besedilo_napake;
        model_.besedilo_napake.clear();
        show_error(text);
    }
    if (const std::optional<ErrorFocus> f = model_.error_focus()) {
        const TEkranEntry& e = model_.buf[f->entry];
        if (pc) pc->setCurrentIndex(e.stran);
        // An error on a second control falls back to the first when the entry has no second one.
        QWidget* w = f->control == 2 && e.obj2 ? e.obj2 : e.obj1;
        if (w) w->setFocus(Qt::OtherFocusReason);
    }
    // Forgotten once used, or each later activation would pull the focus back to the same field.
    model_.addr_spremenljivke = nullptr;
}

void TForm_ekran::FormClose() {
    Tvf_n_prazna::FormClose();
    // Empties only the list in memory; the stored file is left to forget_remembered.
    Ponavljaj.clear();
}

// ---------------------------------------------------------------------------------
// Confirmation

void TForm_ekran::javi_napako(const QString& st, const void* spr_addr) {
    // Shows nothing by itself: the text waits in the model until show_pending_error runs at the
    // next activation. The caller therefore shows the dialog again after this call.
    model_.javi_napako(translate_ui_text(st, 0), spr_addr);
}

// Gives the current value of the first control, or of the second when c is 2, in a type that
// depends on the kind. An empty variant means there is no control or no value to read. The casts
// rely on each kind always being made with its own widget class.
QVariant TForm_ekran::read_control(const TEkranEntry& e, int c) const {
    using namespace ekran_kind;
    QWidget* w = c == 2 ? e.obj2 : e.obj1;
    if (!w) return {};
    switch (e.tip) {
    case radio:
        return static_cast<EkranRadioGroup*>(w)->item_index();
    case sifrant_i:
    case sifrant_c:
    case sifrant_od_do_i:
    case sifrant_od_do_c: {
        const QVariant v = static_cast<TVSifEdit*>(w)->vrednost;
        // An empty lookup reads as an empty text, so the receiver never gets a null from these
        // kinds.
        return v.isNull() ? QVariant(QString()) : QVariant(v.toString());
    }
    case potrditev:
        return static_cast<QCheckBox*>(w)->isChecked();
    case direktorij:
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        // A folder row that is no line edit carries its path in this property.
        return w->property("folder").toString();
    case seznam: {
        auto* combo = static_cast<QComboBox*>(w);
        // Kind 1 yields the chosen text, or the placeholder when nothing is chosen; the others
        // yield the index, which is -1 then.
        if (e.pod_tip == 1) return combo->currentIndex() < 0 ? combo->placeholderText() : combo->currentText();
        return combo->currentIndex();
    }
    case memo: {
        const QString text = static_cast<QPlainTextEdit*>(w)->toPlainText();
        // Splitting an empty text would give a list with one empty line, so that case returns an
        // empty list.
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    case memo_besedilo:
        return static_cast<QPlainTextEdit*>(w)->toPlainText();
    case znesek:
    case dva_zneska:
    case realno:
        // Read as the edit's mask writes it ("1.234.567,5"): the dot groups thousands.
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            // A blank amount counts as 0. Text that is no number goes back as text, and by the
            // type the receiver can tell it from a value.
            if (edit->text().trimmed().isEmpty()) return 0.0;
            if (const std::optional<double> v = read_number_text(edit->text())) return *v;
            return edit->text();
        }
        return {};
    case check_list:
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            // One character per item in list order: of three items with the first and last ticked
            // the result is "101".
            QString marks;
            for (int i = 0; i < list->count(); ++i)
                marks += list->item(i)->checkState() == Qt::Checked ? QLatin1Char('1') : QLatin1Char('0');
            return marks;
        }
        return {};
    case gumb:
    case multisif:
        return {};
    default:
        if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
        return {};
    }
}

// Reads and checks the entries, and returns true only when the dialog was closed with kPotrdi. On
// false it stays open for a correction. It also works before any showing, as the default saved set
// uses it.
bool TForm_ekran::ZakljuciVnos() {
    setResult(0);
    ConfirmInput in;
    in.ask_confirmation = [](const QString& q) { return ask_confirmation(q, QStringLiteral("Potrdi"), true); };
    in.read_control = [this](const TEkranEntry& e, int c) { return read_control(e, c); };
    // -1 says that the slot has no printer name in the settings. With a name the port is returned,
    // and 0 when none is set.
    in.printer_port = [](int slot) {
        const QString section = QStringLiteral("TISKALNIK%1").arg(slot);
        if (read_setting(section, QStringLiteral("NAZIV"), QString()).toString().trimmed().isEmpty()) return -1;
        return read_setting(section, QStringLiteral("VRATA"), 0).toInt();
    };
    if (folder_block_on()) in.locked_folder = current_company().direktorij;
    const ConfirmResult r = zakljuci_vnos(model_, in);
    if (!r.ok) {
        // A refusal without a text or an entry just leaves the dialog open, with no message from
        // here.
        if (!r.error.isEmpty() && r.entry > 0) {
            const TEkranEntry& e = model_.buf[r.entry];
            show_error_and_focus(r.error, r.control == 2 && e.obj2 ? e.obj2 : e.obj1);
        }
        return false;
    }
    for (const QString& notice : r.notices) show_info(notice);
    // Saved before the caller's own check, so the entered values are remembered even when that
    // check then refuses them.
    if (FblnPonavljaj) save_remembered();
    if (confirm_check_) {
        const QString error = confirm_check_();
        if (!error.isEmpty()) {
            show_error(error, QStringLiteral("Napaka"));
            return false;
        }
    }
    done(kPotrdi);
    return true;
}

void TForm_ekran::potrdi(bool f5) {
    // Set before the confirmation, so that the model already knows which of the two buttons was
    // used while the entries are checked.
    model_.f5_izpis = f5;
    QPushButton* button = f5 ? Izpisi : Potrdi;
    // Moving the focus to the button makes the field being edited finish its entry before it is
    // read, also when a key and not a click confirmed. A refused entry stops here. A dialog not on
    // screen skips the step.
    if (isVisible() && button->isVisible() && !focus_button(button)) return;
    ZakljuciVnos();
}

bool TForm_ekran::focus_button(QPushButton* button) {
    // Looked up before the focus moves, since afterwards the focused widget is the button.
    auto* left = qobject_cast<TVNumericEdit*>(QApplication::focusWidget());
    button->setFocus(Qt::OtherFocusReason);
    // A field that refused its text on leaving has said why in its box and keeps the
    // focus: one box for one wrong value.
    return !(left && left->entry_refused());
}

void TForm_ekran::prekini() {
    // With the flag down the destructor removes the file of remembered values.
    FblnPonavljaj = false;
    done(kPrekini);
}

void TForm_ekran::nazaj() {
    // The key can arrive in dialogs without a way back, where the button is hidden; it does
    // nothing there.
    if (Nazaj->isHidden()) return;
    model_.f5_izpis = false;
    Nazaj->setFocus(Qt::OtherFocusReason);
    // Leaves without reading or checking the entries. FblnPonavljaj is not touched, so values
    // remembered earlier stay.
    done(kNazaj);
}

// ---------------------------------------------------------------------------------
// The framework's interface

void TForm_ekran::add_checkbox(const QString& caption, bool* value) { add_checkbox(caption, *value, *value); }

void TForm_ekran::add_izhod(const QString& caption, int* value) { add_izhod(caption, *value, {}, {}, *value); }

void TForm_ekran::add_text(const QString& caption, QString* value, int max_length) {
    // The variable is passed twice, the second time for the start value, so the field opens with
    // what it holds now. The pointer must not be null; the other short forms here work alike.
    add_edit(caption, *value, *value, max_length);
}

void TForm_ekran::add_secret_text(const QString& caption, QString* value, int max_length) {
    add_password(caption, *value, *value, max_length);
}

void TForm_ekran::add_choice(const QString& caption, const QStringList& items, int* value) {
    add_radiogroup(caption, items, *value, *value);
}

void TForm_ekran::add_company(const QString& caption, int* value) { add_sif_firma(caption, *value, *value); }

void TForm_ekran::add_label(const QString& text) {
    // A single blank becomes the dot that dodaj_text draws as an empty row.
    dodaj_text(text == QLatin1String(" ") ? QStringLiteral(".") : text, 0, 0, false, false, Qt::AlignCenter);
}

}  // namespace zeter::paramdialog
