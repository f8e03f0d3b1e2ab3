/*
 * Shows the SQL monitor's buffer in a window and switches the recording on, off and empty. The
 * window is a single one, reached through window_ref, and the buffer is shared with the code that
 * records. sql_monitor_open registers the window and installs a display callback, through which
 * new entries reach show_entry; closing or destroying the window removes the callback again.
 * Buttons and function keys lead to the same free functions, which also work without a window and
 * then report the state in a message.
 */
#include "schema/monitor/sql_monitor_window.h"

#include "core/db/query.h"
#include "core/registration/registration_points.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_monitor.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/monitor/sql_monitor_text.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <memory>

namespace zeter {

namespace {

// A QPointer turns null by itself when the window is deleted, so later callers see that there is
// none instead of a dangling pointer.
QPointer<Tvf_sql_monitor>& window_ref() {
    static QPointer<Tvf_sql_monitor> w;
    return w;
}

void empty_buffer() { sql_monitor_empty(); }

bool wraps(const QPlainTextEdit* memo) { return memo->lineWrapMode() != QPlainTextEdit::NoWrap; }

}  // namespace

Tvf_sql_monitor* sql_monitor_window() { return window_ref().data(); }

Tvf_sql_monitor::Tvf_sql_monitor(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName(QStringLiteral("vf_sql_monitor"));
    setWindowTitle(QStringLiteral("Sql-Monitor"));
    heading = new QLabel(QStringLiteral("Index; Začetek; Trajanje; Vmesni čas; Vrsta; Ime baze; Opis;"));
    btnVklop = new QPushButton(QStringLiteral("F3  Vklop monitorja"));
    btnIzklop = new QPushButton(QStringLiteral("F4  Izklop monitorja"));
    btnSqlVrstic = new QPushButton(QStringLiteral("F6  Sql-Ena vrstica"));
    btnBrisanje = new QPushButton(QStringLiteral("F7  Brisanje zapisov"));
    btnIzhod = new QPushButton(QStringLiteral("Esc  Izhod"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btnVklop, btnIzklop, btnSqlVrstic, btnBrisanje}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(btnIzhod);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
    // Key events go to the memo itself but mouse events to its viewport, so the filter has to be
    // installed on both.
    Memo1->installEventFilter(this);
    Memo1->viewport()->installEventFilter(this);
    connect(Memo1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Kopiraj vse"), this, &Tvf_sql_monitor::copy_all);
        menu.exec(Memo1->mapToGlobal(at));
    });
    connect(Memo1, &QPlainTextEdit::cursorPositionChanged, this, &Tvf_sql_monitor::refresh_status);

    StatusBar1 = new QStatusBar;
    StatusBar1->setSizeGripEnabled(false);
    // Taken by reference so that the new labels are stored in the array. refresh_status writes to
    // them, so the caret must not move before they exist.
    for (QLabel*& p : panels) {
        p = new QLabel;
        StatusBar1->addWidget(p, 1);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(buttons);
    layout->addWidget(Memo1, 1);
    layout->addWidget(StatusBar1);
    resize(900, 500);

    connect(btnVklop, &QPushButton::clicked, this, [this] {
        sql_monitor_switch_on();
        refresh_status();
    });
    connect(btnIzklop, &QPushButton::clicked, this, [this] {
        sql_monitor_switch_off();
        refresh_status();
    });
    connect(btnSqlVrstic, &QPushButton::clicked, this, [this] {
        toggle_one_line();
        refresh_status();
    });
    connect(btnBrisanje, &QPushButton::clicked, this, [this] {
        sql_monitor_clear();
        refresh_status();
    });
    connect(btnIzhod, &QPushButton::clicked, this, &QDialog::close);
    // The key handlers below click the buttons, so a key and the mouse share one path, and a
    // disabled button would ignore its key too.
    vc_key->bind(vk::F3, this, &Tvf_sql_monitor::vc_keyF3);
    vc_key->bind(vk::F4, this, &Tvf_sql_monitor::vc_keyF4);
    vc_key->bind(vk::F6, this, &Tvf_sql_monitor::vc_keyF6);
    vc_key->bind(vk::F7, this, &Tvf_sql_monitor::vc_keyF7);
    vc_key->bind(vk::Escape, this, &Tvf_sql_monitor::vc_keyEscape);
}

Tvf_sql_monitor::~Tvf_sql_monitor() {
    RecBufSqlMonitor& b = sql_monitor_buffer();
    // Another instance being destroyed must not take the callback away from the registered window.
    // The callback is also removed when no window is registered.
    if (window_ref() == this || window_ref().isNull()) {
        b.Prikazan = false;
        sql_monitor_set_display(nullptr);
    }
}

void Tvf_sql_monitor::FormShow() {
    Tvf_prazna::FormShow();
    const TPodatkiIBInfo& info = current_company().IBInfo;
    // RDB$CONFIG came with Firebird 4, so older servers are not asked. Errors are kept quiet
    // because the mode is mere information; on failure the panel is left as it was.
    if (info.ver_fb_4x || info.ver_fb_5x) {
        std::unique_ptr<db::Query> q;
        OdpriQOptions o;
        o.show_errors = false;
        if (odpri_q(QStringLiteral("SELECT RDB$CONFIG_VALUE AS SERVER_MODE FROM RDB$CONFIG WHERE RDB$CONFIG_NAME = "
                                   "'ServerMode'"),
                    q, o) &&
            !q->is_empty())
            panels[3]->setText("Server mode: " + q->field(0).as_string());
    }
    refresh_status();
}

void Tvf_sql_monitor::FormClose() {
    Tvf_prazna::FormClose();
    RecBufSqlMonitor& b = sql_monitor_buffer();
    // Closing the window also ends the recording and throws the entries away, so reopening it does
    // not bring them back.
    empty_buffer();
    b.Prikazan = false;
    b.Aktiviran = false;
    sql_monitor_set_display(nullptr);
}

void Tvf_sql_monitor::show_entry(int n) {
    QString line;
    {
        const RecBufSqlMonitor& b = sql_monitor_buffer();
        // The lock covers only the making of the text. The memo and the labels are updated after
        // its release, so that others waiting for the buffer are not held up by the drawing.
        std::lock_guard guard(b.lock);
        line = sql_monitor_line(b, n);
    }
    Memo1->appendPlainText(line);
    // With wrapping on, an entry may cover several screen lines, and a blank line sets it apart
    // from the next.
    if (wraps(Memo1)) Memo1->appendPlainText(QString());
    refresh_caption();
    refresh_status();
}

void Tvf_sql_monitor::show_all() {
    Memo1->clear();
    for (int i = 0; i < sql_monitor_buffer().MaxPos; ++i) show_entry(i);
    refresh_caption();
}

void Tvf_sql_monitor::refresh_caption() { setWindowTitle(sql_monitor_caption_text(sql_monitor_buffer())); }

void Tvf_sql_monitor::refresh_status() {
    const QTextCursor c = Memo1->textCursor();
    // Blocks are whole lines of text, not wrapped screen lines. An empty memo counts 1 block,
    // while the caret's line is numbered from 0.
    panels[0]->setText("Vseh vrstic: " + QString::number(Memo1->document()->blockCount()));
    panels[1]->setText("Trenutna vrstica: " + QString::number(c.blockNumber()));
    panels[2]->setText("Znakov pred kazalcem: " + QString::number(c.positionInBlock()));
}

void Tvf_sql_monitor::toggle_one_line() {
    // The memo's wrap mode is itself the state, with no flag beside it. The button names the mode
    // that the next press brings, not the present one.
    if (wraps(Memo1)) {
        Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        btnSqlVrstic->setText(QStringLiteral("F6  Sql-Več vrstic"));
    } else {
        Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        btnSqlVrstic->setText(QStringLiteral("F6  Sql-Ena vrstica"));
    }
    // Built anew because the blank lines between entries belong to the wrapped view alone.
    show_all();
}

void Tvf_sql_monitor::copy_all() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    // Takes the memo's text whatever is selected, together with the blank lines of the wrapped
    // view.
    clipboard->setText(Memo1->toPlainText());
}

bool Tvf_sql_monitor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyRelease:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Refreshes the caret panels and then passes the event on; nothing is swallowed here, so
        // the memo keeps its normal handling.
        refresh_status();
        break;
    default:
        break;
    }
    return Tvf_prazna::eventFilter(watched, event);
}

void Tvf_sql_monitor::vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnVklop->click();
}
void Tvf_sql_monitor::vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnIzklop->click();
}
void Tvf_sql_monitor::vc_keyF6(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnSqlVrstic->click();
}
void Tvf_sql_monitor::vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    btnBrisanje->click();
}
void Tvf_sql_monitor::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    close();
}

void sql_monitor_notice() {
    // An existing window shows the state in its caption, so the message is for the case without
    // one.
    if (sql_monitor_window()) return;
    show_info(sql_monitor_notice_text(sql_monitor_buffer()));
}

void sql_monitor_open() {
    RecBufSqlMonitor& b = sql_monitor_buffer();
    if (Tvf_sql_monitor* w = sql_monitor_window()) {
        // The memo may still hold lines of a buffer that has since been emptied. Otherwise the
        // existing text is kept and the window is just brought to the front.
        if (b.MaxPos == 0) w->Memo1->clear();
        w->show();
        w->raise();
        return;
    }
    b.Prikazan = true;
    auto* w = new Tvf_sql_monitor;
    // Registered before the callback is installed, because the callback finds the window through
    // sql_monitor_window.
    window_ref() = w;
    // Entries arrive one by one while the window is open, each with its number (from 1);
    // one queued from a worker thread may arrive after a newer one.
    sql_monitor_set_display([](int n) {
        // The window is looked up at each call, not captured, since it may be gone when a queued
        // number arrives. The range test drops numbers from before a clearing: 5 is ignored when
        // the buffer now holds 2 entries.
        Tvf_sql_monitor* open = sql_monitor_window();
        if (open && n >= 1 && n <= sql_monitor_buffer().MaxPos) open->show_entry(n - 1);
    });
    w->Memo1->clear();
    w->show_all();
    w->show();
}

void sql_monitor_switch_on() {
    RecBufSqlMonitor& b = sql_monitor_buffer();
    if (!b.Aktiviran) {
        // A start without a window begins with an empty buffer and records all kinds of events.
        // With a window open, the entries and the chosen kinds are kept.
        if (!sql_monitor_window()) {
            empty_buffer();
            b.ZapisVsehDogodkov = true;
        }
        b.Aktiviran = true;
    }
    if (sql_monitor_window()) {
        std::unique_ptr<TForm_ekran> dialog = create_param_dialog(QStringLiteral("Vklop Sql-Monitorja"));
        if (!dialog) {
            show_error(point_unavailable("param_dialog"));
            return;
        }
        // The dialog works on copies, so cancelling leaves the kinds in the buffer as they were;
        // they are written back together after the confirmation.
        bool all = b.ZapisVsehDogodkov, qry = b.ZapisQry, tbl = b.ZapisTbl, xqry = b.ZapisXQry, prep = b.ZapisPrepQry;
        dialog->add_checkbox(QStringLiteral("Zapis vseh dogodkov"), &all);
        dialog->add_checkbox(QStringLiteral("Zapis dogodkov za Query"), &qry);
        dialog->add_checkbox(QStringLiteral("Zapis dogodkov za Table"), &tbl);
        dialog->add_checkbox(QStringLiteral("Zapis dogodkov za XQuery"), &xqry);
        dialog->add_checkbox(QStringLiteral("Zapis dogodkov za Prepared-Query"), &prep);
        // Refuses a choice with no kind ticked, as nothing would then be recorded.
        dialog->set_confirm_check([&] {
            return all || qry || tbl || xqry || prep ? QString() : QStringLiteral("Sql monitor (zapis dohodkov) ni vklopljen!");
        });
        if (dialog->ShowModal() == kModalCancel) return;
        b.ZapisVsehDogodkov = all;
        b.ZapisQry = qry;
        b.ZapisTbl = tbl;
        b.ZapisXQry = xqry;
        b.ZapisPrepQry = prep;
    }
    // Creates the window if there is none, so the pointer used in the next line is not null.
    sql_monitor_open();
    sql_monitor_window()->refresh_caption();
    sql_monitor_notice();
}

void sql_monitor_switch_off() {
    RecBufSqlMonitor& b = sql_monitor_buffer();
    // Switching off goes in two steps. While all events are recorded, the first call removes just
    // that flag and leaves the single kinds in force: with Qry set, the caption changes to
    // "Vklopljen: Qry;". The next call stops the monitor.
    if (b.ZapisVsehDogodkov) b.ZapisVsehDogodkov = false;
    else b.Aktiviran = false;
    if (Tvf_sql_monitor* w = sql_monitor_window()) w->refresh_caption();
    sql_monitor_notice();
}

void sql_monitor_clear() {
    // The buffer is emptied before the caption is refreshed, because the caption reads its count
    // from there.
    empty_buffer();
    if (Tvf_sql_monitor* w = sql_monitor_window()) {
        w->Memo1->clear();
        w->refresh_caption();
    }
    sql_monitor_notice();
}

}  // namespace zeter
