#pragma once
// Tvf_sql_monitor "Sql-Monitor": the live view of the statements the program runs, one
// line per entry of the core library's monitor buffer, with the switches that choose
// what is recorded. One window at a time, modeless; closing it empties the buffer and
// switches the monitor off.

#include "forms/base/vf_prazna.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;

namespace zeter {

class Tvf_sql_monitor : public Tvf_prazna {
    Q_OBJECT

public:
    explicit Tvf_sql_monitor(QWidget* parent = nullptr);
    ~Tvf_sql_monitor() override;

    void FormShow() override;
    void FormClose() override;

    // Appends entry n (from 0) of the buffer.
    void show_entry(int n);
    void show_all();
    void refresh_caption();
    void refresh_status();
    void toggle_one_line();
    void copy_all();

    void vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF6(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);

    QLabel* heading = nullptr;
    QPushButton* btnVklop = nullptr;
    QPushButton* btnIzklop = nullptr;
    QPushButton* btnSqlVrstic = nullptr;
    QPushButton* btnBrisanje = nullptr;
    QPushButton* btnIzhod = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* panels[4] = {};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The open window; nullptr when none.
Tvf_sql_monitor* sql_monitor_window();

// F3: starts recording (every kind when the window is not open yet; with the window open
// the kinds are asked for) and opens the window.
void sql_monitor_switch_on();
// F4: stops recording every kind, or, when only the ticked kinds are left, the monitor.
void sql_monitor_switch_off();
// F7: empties the buffer.
void sql_monitor_clear();
// Opens the window or brings it up to date.
void sql_monitor_open();
// The state box, only while the window is not open.
void sql_monitor_notice();

}  // namespace zeter
