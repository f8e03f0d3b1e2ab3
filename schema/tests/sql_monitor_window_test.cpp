// The SQL monitor window over the core library's monitor buffer, offscreen: the
// statements the executor runs appear with their times, the switches and the caption
// follow F3/F4/F7, and closing empties the buffer.
#include "core/db/query.h"
#include "core/sql/executor.h"
#include "core/sql/open_helpers.h"
#include "core/sql/sql_monitor.h"
#include "core/state/table_definitions.h"
#include "forms/interfaces/param_dialog.h"
#include "schema/monitor/sql_monitor_text.h"
#include "schema/monitor/sql_monitor_window.h"
#include "testsupport/company_database.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/temp_database.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QSet>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace zeter {
namespace {

TEST(SqlMonitorText, SpansLoseTheirLeadingZeroHoursAndMinutes) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {{1500, "    01:500"}, {123000, " 02:03:000"}, {3900000, "1:05:00:000"}, {0, "    00:000"},
                 {59999, "    59:999"}, {-5, "    00:000"}};
    for (const auto& c : cases) EXPECT_EQ(sql_monitor_span(c.ms), c.text) << c.ms;
}

TEST(SqlMonitorText, LinesCaptionAndNotice) {
    RecBufSqlMonitor b;
    const QDateTime t0(QDate(2024, 3, 5), QTime(10, 0, 0));
    b.Pos.push_back({t0, t0.addMSecs(1500), "Q-Tmp", "update A set B = 1", "BAZA"});
    b.Pos.push_back({t0.addMSecs(2000), t0.addMSecs(2010), "Odpri-Q", "select 1", "BAZA"});
    b.MaxPos = 2;
    EXPECT_EQ(sql_monitor_line(b, 0), "001; 10:00:00:000;     01:500;           ; Q-Tmp; BAZA; update A set B = 1;");
    EXPECT_EQ(sql_monitor_line(b, 1), "002; 10:00:02:000;     00:010;     00:500; Odpri-Q; BAZA; select 1;");
    EXPECT_EQ(sql_monitor_line(b, 2), "");

    EXPECT_EQ(sql_monitor_caption_text(b), "Sql-Monitor (Izklopljen; Postavk=2)");
    EXPECT_EQ(sql_monitor_notice_text(b), "Sql-Monitor je izklopljen in vsebuje 2 postavk.");
    b.Aktiviran = true;
    EXPECT_EQ(sql_monitor_caption_text(b), "Sql-Monitor (Vklopljen-Filter; Postavk=2)");
    b.ZapisQry = b.ZapisPrepQry = true;
    EXPECT_EQ(sql_monitor_caption_text(b), "Sql-Monitor (Vklopljen: Qry; PrepQry; Postavk=2)");
    b.ZapisVsehDogodkov = true;
    EXPECT_EQ(sql_monitor_caption_text(b), "Sql-Monitor (Vklopljen: Vsi dogodki; Postavk=2)");
    RecBufSqlMonitor empty;
    empty.Aktiviran = true;
    EXPECT_EQ(sql_monitor_notice_text(empty), "Sql-Monitor je vklopljen in prazen.");
}

// Ticks the boxes named by `ticks` (in the order they are added) on each show; an empty
// script cancels. A refusal of the confirmation check is kept and the next script runs.
class CheckDialog : public TForm_ekran {
public:
    explicit CheckDialog(std::vector<std::vector<bool>>& scripts, QStringList& refusals)
        : scripts_(scripts), refusals_(refusals) {}
    void add_checkbox(const QString& caption, bool* value) override {
        captions << caption;
        values_.push_back(value);
    }
    void add_izhod(const QString&, int*) override {}
    void add_text(const QString&, QString*, int) override {}
    void add_label(const QString&) override {}
    void set_confirm_check(std::function<QString()> check) override { check_ = std::move(check); }
    int ShowModal() override {
        while (!scripts_.empty()) {
            const std::vector<bool> ticks = scripts_.front();
            scripts_.erase(scripts_.begin());
            for (size_t i = 0; i < values_.size(); ++i) *values_[i] = i < ticks.size() && ticks[i];
            const QString refusal = check_ ? check_() : QString();
            if (refusal.isEmpty()) return 1;
            refusals_ << refusal;
        }
        return kModalCancel;
    }
    QStringList captions;

private:
    std::vector<std::vector<bool>>& scripts_;
    QStringList& refusals_;
    std::vector<bool*> values_;
    std::function<QString()> check_;
};

class SqlMonitorWindow : public ::testing::Test {
protected:
    void SetUp() override {
        company_.emplace(db_, defs_);
        reset_sql_monitor();
        sql_monitor_buffer().ZapisVsehDogodkov = false;
        db_.exec("CREATE TABLE T (A INTEGER)");
        previous_ = set_param_dialog_factory([this](const QString&, int) {
            auto d = std::make_unique<CheckDialog>(scripts_, refusals_);
            return d;
        });
    }
    void TearDown() override {
        if (Tvf_sql_monitor* w = sql_monitor_window()) {
            QPointer<Tvf_sql_monitor> p(w);
            w->close();
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        set_param_dialog_factory(previous_);
        reset_sql_monitor();
        company_.reset();
    }
    static QString memo() { return sql_monitor_window()->Memo1->toPlainText(); }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
    test::RecordingUiGuard ui_;
    std::vector<std::vector<bool>> scripts_;
    QStringList refusals_;
    ParamDialogFactory previous_;
};

TEST_F(SqlMonitorWindow, ShowsTheStatementsTheExecutorRanWithTheirTimes) {
    sql_monitor_switch_on();
    Tvf_sql_monitor* w = sql_monitor_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(sql_monitor_buffer().Aktiviran && sql_monitor_buffer().ZapisVsehDogodkov);
    EXPECT_TRUE(ui_->messages().empty());  // no notice while the window is open

    execute_sql("insert into T (A) values (7)", true, db_.connection_name());
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("select A from T", q, db_.connection_name()));
    execute_sql("update T set A = 8", true, db_.connection_name());

    const QString conn = db_.connection_name();
    const QString text = memo();
    const QRegularExpression line("^(\\d{3}); \\d\\d:\\d\\d:\\d\\d:\\d{3}; [ \\d:]{10}; [ \\d:]{10}; ([^;]+); ([^;]+); (.*);$");
    QStringList kinds, statements;
    for (const QString& l : text.split('\n')) {
        if (l.isEmpty()) continue;  // the wrapped display leaves an empty line after each entry
        const auto m = line.match(l);
        ASSERT_TRUE(m.hasMatch()) << l.toStdString();
        EXPECT_EQ(m.captured(3), conn);
        kinds << m.captured(2);
        statements << m.captured(4);
    }
    EXPECT_EQ(kinds, (QStringList{"Q-Tmp", "Odpri-Q", "Q-Tmp"}));
    EXPECT_EQ(statements, (QStringList{"insert into T (A) values (7)", "select A from T", "update T set A = 8"}));
    EXPECT_TRUE(text.startsWith("001; "));
    EXPECT_EQ(w->windowTitle(), "Sql-Monitor (Vklopljen: Vsi dogodki; Postavk=3)");

    // Entries with known times: duration and gap as the window shows them.
    const QDateTime t0 = QDateTime::currentDateTime();
    sql_monitor_add("Q-Tmp", "select 2", conn, t0, t0.addMSecs(1500));
    sql_monitor_add("Q-Tmp", "select 3", conn, t0.addMSecs(123000 + 1500), t0.addMSecs(123000 + 1500));
    EXPECT_TRUE(memo().contains(";     01:500; "));
    EXPECT_TRUE(memo().contains(";     00:000;  02:03:000; Q-Tmp; " + conn + "; select 3;"));

    // One line per entry: no empty lines between them.
    w->toggle_one_line();
    EXPECT_EQ(w->btnSqlVrstic->text(), "F6  Sql-Več vrstic");
    EXPECT_EQ(memo().split('\n').size(), 5);
}

// A statement on a worker thread and one on the application's thread right after it:
// the open window shows each entry once, the worker's included.
TEST_F(SqlMonitorWindow, AWorkersEntryIsShownItselfWhenANewerOneArrivedFirst) {
    sql_monitor_switch_on();
    ASSERT_NE(sql_monitor_window(), nullptr);
    const QString conn = db_.connection_name();
    const QDateTime t0 = QDateTime::currentDateTime();
    std::thread worker([&] { sql_monitor_add("Q-Tmp", "select 11 from worker", conn, t0, t0); });
    worker.join();
    sql_monitor_add("Q-Tmp", "select 22 from ui", conn, t0, t0);  // shown at once; the worker's is queued
    for (int i = 0; i < 1000 && !memo().contains("select 11 from worker"); ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(memo().count("select 11 from worker;"), 1) << memo().toStdString();
    EXPECT_EQ(memo().count("select 22 from ui;"), 1) << memo().toStdString();
}

// A worker and the application's thread record at the same time while the window shows
// every entry: none is lost or doubled, in the buffer or in the window.
TEST_F(SqlMonitorWindow, AWorkerAndTheUiThreadRecordAtOnce) {
    // The buffer alone first: both threads append as fast as they can.
    {
        sql_monitor_buffer().Aktiviran = true;
        constexpr int kFast = 20000;
        const QDateTime t = QDateTime::currentDateTime();
        std::atomic<bool> start = false;
        std::thread worker([&] {
            while (!start) std::this_thread::yield();
            for (int i = 0; i < kFast; ++i) sql_monitor_add("Q-Tmp", "w", "BAZA", t, t);
        });
        start = true;
        for (int i = 0; i < kFast; ++i) sql_monitor_add("Q-Tmp", "u", "BAZA", t, t);
        worker.join();
        ASSERT_EQ(sql_monitor_buffer().MaxPos, 2 * kFast);
        int worker_entries = 0;
        for (const SqlMonitorEntry& e : sql_monitor_entries()) worker_entries += e.SqlText == "w";
        EXPECT_EQ(worker_entries, kFast);
        sql_monitor_empty();
        sql_monitor_buffer().Aktiviran = false;
    }
    // Then with the window showing every entry.
    sql_monitor_switch_on();
    ASSERT_NE(sql_monitor_window(), nullptr);
    const QString conn = db_.connection_name();
    const QDateTime t0 = QDateTime::currentDateTime();
    constexpr int kEach = 1500;
    std::atomic<bool> go = false;
    std::thread worker([&] {
        while (!go) std::this_thread::yield();
        for (int i = 0; i < kEach; ++i) sql_monitor_add("Q-Tmp", QString("select %1 from worker").arg(i), conn, t0, t0);
    });
    go = true;
    for (int i = 0; i < kEach; ++i) {
        sql_monitor_add("Q-Tmp", QString("select %1 from ui").arg(i), conn, t0, t0);
        if (i % 50 == 0) QCoreApplication::processEvents();
    }
    worker.join();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    ASSERT_EQ(sql_monitor_buffer().MaxPos, 2 * kEach);
    const std::vector<SqlMonitorEntry> entries = sql_monitor_entries();
    ASSERT_EQ(entries.size(), std::size_t{2 * kEach});
    QSet<QString> texts;
    for (const SqlMonitorEntry& e : entries) texts.insert(e.SqlText);
    EXPECT_EQ(texts.size(), 2 * kEach);
    const QString shown = memo();
    for (int i : {0, kEach / 2, kEach - 1}) {
        EXPECT_EQ(shown.count(QString("; select %1 from worker;").arg(i)), 1) << i;
        EXPECT_EQ(shown.count(QString("; select %1 from ui;").arg(i)), 1) << i;
    }
    EXPECT_EQ(shown.count(" from worker;") + shown.count(" from ui;"), 2 * kEach);
}

TEST_F(SqlMonitorWindow, SwitchesCaptionAndClosing) {
    sql_monitor_switch_on();
    Tvf_sql_monitor* w = sql_monitor_window();
    ASSERT_NE(w, nullptr);
    execute_sql("insert into T (A) values (1)", true, db_.connection_name());

    // F4 with every kind recorded and none ticked: the filter alone is left, nothing is recorded.
    w->btnIzklop->click();
    EXPECT_EQ(w->windowTitle(), "Sql-Monitor (Vklopljen-Filter; Postavk=1)");
    execute_sql("insert into T (A) values (2)", true, db_.connection_name());
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 1);
    w->btnIzklop->click();
    EXPECT_EQ(w->windowTitle(), "Sql-Monitor (Izklopljen; Postavk=1)");

    // F3 with the window open asks for the kinds; none ticked is refused in the dialog.
    scripts_ = {{false, false, false, false, false}, {false, true, false, false, false}};
    w->btnVklop->click();
    EXPECT_EQ(refusals_, QStringList{"Sql monitor (zapis dohodkov) ni vklopljen!"});
    EXPECT_TRUE(sql_monitor_buffer().Aktiviran);
    EXPECT_TRUE(sql_monitor_buffer().ZapisQry);
    EXPECT_FALSE(sql_monitor_buffer().ZapisVsehDogodkov);
    EXPECT_EQ(w->windowTitle(), "Sql-Monitor (Vklopljen: Qry; Postavk=1)");
    std::unique_ptr<db::Query> q;
    ASSERT_TRUE(odpri_q("select A from T", q, db_.connection_name()));
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 2);

    // F7 empties buffer and window.
    w->btnBrisanje->click();
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 0);
    EXPECT_TRUE(memo().isEmpty());
    EXPECT_EQ(w->windowTitle(), "Sql-Monitor (Vklopljen: Qry; Postavk=0)");

    // Closing empties the buffer and switches the monitor off; the next start is empty.
    execute_sql("insert into T (A) values (3)", true, db_.connection_name());
    QPointer<Tvf_sql_monitor> p(w);
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(p.isNull());
    EXPECT_EQ(sql_monitor_window(), nullptr);
    EXPECT_FALSE(sql_monitor_buffer().Aktiviran);
    EXPECT_FALSE(sql_monitor_buffer().Prikazan);
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 0);
    execute_sql("insert into T (A) values (4)", true, db_.connection_name());
    EXPECT_EQ(sql_monitor_buffer().MaxPos, 0);

    // Without the window the state is told in a box.
    sql_monitor_clear();
    EXPECT_EQ(ui_->last_message().text.trimmed(), "Sql-Monitor je izklopljen in prazen.");
    sql_monitor_switch_on();
    ASSERT_NE(sql_monitor_window(), nullptr);
    EXPECT_TRUE(memo().isEmpty());
    EXPECT_TRUE(sql_monitor_buffer().ZapisVsehDogodkov);
}

}  // namespace
}  // namespace zeter
