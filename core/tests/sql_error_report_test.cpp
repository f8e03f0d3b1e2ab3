// The SQL error report: its three display forms, the activity-log row, and the mail to
// support against loopback HTTP and SMTP peers, with every way the peers can fail.
#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/net/error_report_mail.h"
#include "core/sql/sql_error_report.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/workstation.h"
#include "core/text/date_text.h"

#include "testsupport/parameter_store.h"
#include "testsupport/qt_print.h"
#include "testsupport/recording_ui.h"
#include "testsupport/smtp_sink.h"
#include "testsupport/temp_database.h"
#include "testsupport/temp_settings.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace zeter {
namespace {

// Section of the mail settings. The same words, written with an empty section name, are the key of
// the on/off switch.
const QString kSection = QStringLiteral("SQL napake po E-mailu");

// One entry per window the report would have opened. A "file" entry fills file_text and file_path,
// a "help" entry fills lines; the other fields stay empty.
struct ShownReport {
    QString kind;  // "file" or "help"
    QString caption;
    QString file_text;
    QString file_path;
    std::vector<HelpTextLine> lines;
};

// Gives each test a fixed company state, so titles, menu codes and mail bodies can be compared
// literally, and a temporary directory in which the error log is looked up. Both report windows
// are replaced by recorders that append to shown_.
class ErrorReport : public ::testing::Test {
protected:
    void SetUp() override {
        reset_company_state();
        TPodatkiPodjetja& cc = current_company();
        cc.direktorij = dir_.path() + "/";
        cc.ime_programa = "ZETER";
        cc.ver_programa = "1.2";
        cc.datum_programa = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        cc.izbran_menu = "0102";
        cc.user = "JANEZ";
        cc.map = "srv:/data";
        cc.data_dir = "/data/";
        cc.naziv_za_izpise = "Podjetje d.o.o.";
        cc.IBInfo.Version = "LI-V6.3.11.33637 FIREBIRD 3.0";
        // Each window is its own point, filled here by a recorder.
        previous_file_view_ = set_sql_error_text_file_view([this](const QString& caption, const QString& path) {
            // The file has to be read inside the callback, because the report deletes it once the
            // view returns.
            QFile f(path);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            shown_.push_back({"file", caption, QString::fromUtf8(f.readAll()), path, {}});
        });
        previous_help_view_ =
            set_sql_error_help_text_view([this](const QString& caption, const std::vector<HelpTextLine>& lines) {
                shown_.push_back({"help", caption, {}, {}, lines});
            });
    }
    void TearDown() override {
        // The wait comes first: no background report may still be running when the views and the
        // company state are put back.
        EXPECT_TRUE(wait_for_error_reports(60000));
        set_sql_error_text_file_view(std::move(previous_file_view_));
        set_sql_error_help_text_view(std::move(previous_help_view_));
        // A test may have registered a local TDatoteke, which is gone by now, so the pointer must
        // not remain.
        set_table_definitions(nullptr);
        reset_company_state();
    }

    // Returns an empty string when the log does not exist, so an empty result also stands for
    // "nothing was logged".
    QString error_log() const {
        QFile f(dir_.path() + "/DBErr.log");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QTemporaryDir dir_;
    test::TempSettings settings_;
    test::RecordingUiGuard ui_;
    std::vector<ShownReport> shown_;
    SqlErrorTextFileView previous_file_view_;
    SqlErrorHelpTextView previous_help_view_;
};

// The first two characters each get a dot after them and the rest stays together, whatever its
// length: "12345" becomes 1.2.345.
TEST_F(ErrorReport, TitlesVersionLineAndMenuCode) {
    EXPECT_EQ(sql_error_version_line(), "ZETER V-1.2 05.03.2024");
    EXPECT_EQ(dotted_menu_code("1234"), "1.2.34");
    EXPECT_EQ(dotted_menu_code("0102"), "0.1.02");
    EXPECT_EQ(dotted_menu_code("12345"), "1.2.345");
    EXPECT_EQ(dotted_menu_code(""), "");
}

TEST_F(ErrorReport, ShortStatementsGoToTheErrorBox) {
    const QString sql = "SELECT " + QString(893, 'X');  // 900 characters
    show_sql_error("", sql, "Column unknown", "dodatno");
    EXPECT_TRUE(shown_.empty());
    ASSERT_EQ(ui_->messages().size(), 1u);
    const auto& m = ui_->last_message();
    EXPECT_EQ(m.kind, MessageKind::Error);
    EXPECT_EQ(m.caption, "ZETER V-1.2 05.03.2024");
    // An empty title is replaced by the standard sentence with the version line. The box keeps the
    // version line as its caption either way; a title of the caller's own goes only into the text.
    EXPECT_TRUE(m.text.startsWith("Napaka v SQL stavku ZETER V-1.2 05.03.2024: \r\n")) << m.text.toStdString();
    // The engine's English text stays below our sentence.
    EXPECT_TRUE(m.text.endsWith(QString::fromUtf8("\r\nPolje v podatkovni bazi ne obstaja.\r\nColumn unknown")))
        << m.text.toStdString();
    // The box text is wrapped with extra line breaks, so these are removed before counting. All
    // 893 characters must still be there: wrapping may split the statement but not shorten it.
    EXPECT_EQ(QString(m.text).remove("\r\n").count('X'), 893);

    // The password literal is masked before the statement is shown, while the rest of the
    // statement stays readable.
    show_sql_error("Moj naslov", "CREATE USER X PASSWORD 'geheim'", "napaka", "");
    EXPECT_EQ(ui_->last_message().caption, "ZETER V-1.2 05.03.2024");
    EXPECT_TRUE(ui_->last_message().text.startsWith("Moj naslov: \r\nCREATE USER X PASSWORD '***'"));
    EXPECT_FALSE(ui_->last_message().text.contains("geheim"));
}

// Above the length limit the line breaks decide: a statement on one line goes to the help window,
// one with breaks goes through a temporary file to the preview. The statements here have 1200 and
// 1201 characters.
TEST_F(ErrorReport, LongStatementsGoToTheHelpOrThePreviewWindow) {
    const QString one_line = "SELECT " + QString(1193, 'Y');
    show_sql_error("", one_line, "sporocilo", "");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, "help");
    EXPECT_EQ(shown_[0].caption, "Napaka v SQL stavku ZETER V-1.2 05.03.2024");
    // Heading, statement and message make three lines; the empty addition gets no line of its own.
    ASSERT_EQ(shown_[0].lines.size(), 3u);
    EXPECT_EQ(shown_[0].lines[0].font_size, 12);
    EXPECT_EQ(shown_[0].lines[0].text, "Napaka v SQL stavku ZETER V-1.2 05.03.2024 - ZETER (menu 0.1.02)");
    EXPECT_EQ(shown_[0].lines[1].font_size, 10);
    EXPECT_EQ(shown_[0].lines[1].text, one_line);
    EXPECT_EQ(shown_[0].lines[2].text, "sporocilo");

    const QString lines = "SELECT A,\r\n" + QString(1190, 'Z');
    show_sql_error("", lines, "sporocilo", "dodatek");
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].kind, "file");
    EXPECT_EQ(shown_[1].caption, "Napaka v SQL stavku ZETER V-1.2 05.03.2024");
    EXPECT_EQ(shown_[1].file_text, "Napaka v SQL stavku ZETER V-1.2 05.03.2024 - ZETER (menu 0.1.02)\r\n\r\n" + lines +
                                       "\r\n\r\nsporocilo\r\n\r\ndodatek");
    EXPECT_FALSE(QFile::exists(shown_[1].file_path)) << "the temporary file is deleted afterwards";

    current_company().driver = 'X';  // every statement takes the long form there
    show_sql_error("Naslov", "SELECT 1", "", "");
    ASSERT_EQ(shown_.size(), 3u);
    EXPECT_EQ(shown_[2].kind, "help");
    EXPECT_EQ(shown_[2].caption, "Naslov");
    // With the message empty too, only the heading and the statement remain.
    EXPECT_EQ(shown_[2].lines.size(), 2u);
    EXPECT_TRUE(ui_->messages().empty());
}

// The two windows are two points: with one empty its reports go to the error box while the
// other's still go to its window.
TEST_F(ErrorReport, EachWindowIsItsOwnPoint) {
    const QString with_lines = "SELECT A,\r\n" + QString(1190, 'Z');
    const QString one_line = "SELECT " + QString(1193, 'Y');
    // The setter hands back the view that was registered, here the fixture's recorder. It has to
    // be kept and put back for the second half of the test.
    SqlErrorTextFileView file_view = set_sql_error_text_file_view({});
    show_sql_error("", with_lines, "sporocilo", "");
    show_sql_error("", one_line, "sporocilo", "");
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].kind, "help");
    ASSERT_EQ(ui_->messages().size(), 1u);
    EXPECT_TRUE(ui_->last_message().text.contains("SELECT A,")) << ui_->last_message().text.toStdString();
    // In this fallback the box carries the title of the long report, not the bare version line
    // that short statements get.
    EXPECT_EQ(ui_->last_message().caption, "Napaka v SQL stavku ZETER V-1.2 05.03.2024");

    set_sql_error_text_file_view(std::move(file_view));
    SqlErrorHelpTextView help_view = set_sql_error_help_text_view({});
    show_sql_error("", with_lines, "sporocilo", "");
    show_sql_error("", one_line, "sporocilo", "");
    ASSERT_EQ(shown_.size(), 2u);
    EXPECT_EQ(shown_[1].kind, "file");
    ASSERT_EQ(ui_->messages().size(), 2u);
    // Wrapping can put a break between SELECT and the long run of letters, so the text is joined
    // again before the search.
    EXPECT_TRUE(test::unwrapped(ui_->last_message().text).contains("SELECT YYYY"))
        << ui_->last_message().text.left(200).toStdString();
    EXPECT_FALSE(ui_->last_message().text.contains("SELECT A,"));
    set_sql_error_help_text_view(std::move(help_view));
}

// A row is written only when a parameter store is present, its parameter asks for it and the
// program keeps an activity log. The test starts without a store, then adds one, then switches to
// a program without a log.
TEST_F(ErrorReport, ActivityLogRowWhenTheParameterAsks) {
    test::TempDatabase db;
    db.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
            "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), OPIS VARCHAR(80), "
            "POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
    TDatoteke defs;
    defs.ime_programa = "FAKT";
    defs.ime_baze = db.connection_name();
    // Registers the address of a local object; the change of defs.ime_programa further down takes
    // effect through it.
    set_table_definitions(&defs);
    current_company().ime_programa = "FAKT";
    current_company().IBInfo.ver_firebird = true;
    // Opens a new query on each call, so the count includes rows written since the last one.
    auto count = [&] {
        db::Query q;
        q.set_connection(&db.connection());
        q.set_sql("SELECT COUNT(*) FROM LOGDAT WHERE PODOPRAVILO = 'SQL_ERR'");
        q.open();
        return q.field(0).as_integer();
    };
    show_sql_error("", "SELECT * FROM NIKJER", "Table unknown", "");  // no store: no row
    EXPECT_EQ(count(), 0);
    {
        test::ParameterStoreGuard store;
        store->values["SQL_NAPAKA_V_LOG_DAT"] = true;
        store->values["verzija_skupne_tabele"] = QString("1.10");
        const QString sql = "SELECT '" + QString(60, 'a') + "' FROM NIKJER";
        show_sql_error("", sql, "Table unknown", "vec");
        EXPECT_EQ(count(), 1);
        db::Query q;
        q.set_connection(&db.connection());
        q.set_sql("SELECT OPIS, OPIS2 FROM LOGDAT");
        q.open();
        // OPIS gets only the first 50 characters of the statement, although the column would hold
        // 80.
        EXPECT_EQ(q.field(0).as_string(), sql.left(50));
        // The blob takes what OPIS cuts off: the whole statement, the engine's message and the
        // addition, each on a new line.
        EXPECT_EQ(q.field(1).as_string(), sql + "\r\nTable unknown\r\nvec");

        defs.ime_programa = "ZAVIZ";  // the activity log is off there
        show_sql_error("", sql, "Table unknown", "");
        EXPECT_EQ(count(), 1);
    }
}

// ---- mail -----------------------------------------------------------------------------

class HttpPeer {
public:
    // Ok serves the test file, NotFound answers 404, and Slow accepts the request but holds back
    // the answer.
    enum class Mode { Ok, NotFound, Slow };
    explicit HttpPeer(Mode mode) {
        server_.Get("/datoteke/ne_pipaj.test", [this, mode](const httplib::Request&, httplib::Response& res) {
            // Counted before the wait, so a request that never gets its answer is included.
            ++requests_;
            // Hangs until the peer is stopped (a minute at most): no answer within any limit.
            for (int i = 0; mode == Mode::Slow && !stopping_ && i < 6000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (mode == Mode::NotFound) {
                res.status = 404;
                return;
            }
            res.set_content("ok", "text/plain");
        });
        // Binding before the thread starts makes the port known at once; the constructor then
        // waits until the server runs, so address() is usable as soon as the object exists.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~HttpPeer() {
        // Has to come first: it releases a handler still waiting in Slow mode. Otherwise the join
        // could last until that handler's minute is over.
        stopping_ = true;
        server_.stop();
        thread_.join();
    }
    QString address() const { return "http://127.0.0.1:" + QString::number(port_) + "/"; }
    int requests() const { return requests_; }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    // Both atomics are shared between the server's handler threads and the test's thread.
    std::atomic<int> requests_{0};
    std::atomic<bool> stopping_{false};
};

// A port with a listening socket that never answers, and one that refuses.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, so the system picks a free one and
        // getsockname() reads it back. Nothing here calls accept(): a client can connect through
        // the listen queue but gets no greeting.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }
    int fd() const { return fd_; }

protected:
    // Protected because EarlyCloser accepts on the same socket. This class alone closes it.
    int fd_ = -1;
    int port_ = 0;
};

int refusing_port() {
    SilentListener l;
    return l.port();  // closed when l goes: connections are refused
}

// Greets, reads the client's first command, and hangs up.
class EarlyCloser : public SilentListener {
public:
    EarlyCloser() {
        // The base constructor has already bound the socket and is listening, so the thread can
        // accept at once. It serves a single client and then ends.
        thread_ = std::thread([this] {
            const int c = ::accept(fd_, nullptr, nullptr);
            // Reached when the destructor shuts the socket down before a client has come.
            if (c < 0) return;
            // The array includes a terminating zero, which must not go out on the wire; hence the
            // size less one below.
            const char greeting[] = "220 localhost ESMTP\r\n";
            (void)::send(c, greeting, sizeof greeting - 1, 0);
            char buf[256];
            (void)::recv(c, buf, sizeof buf, 0);
            ::close(c);
        });
    }
    ~EarlyCloser() {
        ::shutdown(fd_, SHUT_RDWR);
        // The shutdown above wakes a waiting accept(), so this join returns even without a client.
        // It has to happen here, before the base destructor closes the descriptor the thread uses.
        thread_.join();
    }

private:
    std::thread thread_;
};

// Adds a loopback SMTP server and the registered mail sender to the report fixture. The tests
// either run a job directly with Execute(), which has finished on return, or go through the
// background start and then have to wait for it.
class ErrorMail : public ErrorReport {
protected:
    // The program's start-up registers the mail; here the fixture does.
    ErrorMail() : previous_sender_(set_error_report_sender(&TEObvestiloThread::Create)) {}
    // Runs after TearDown(), so the wait for background reports is over before the sender is
    // changed back.
    ~ErrorMail() override { set_error_report_sender(previous_sender_); }

    void configure(int smtp_port, const QString& web_server, int timeout_seconds = 10) {
        ASSERT_TRUE(write_setting(QString(), "SQL napake po E-mailu", 1));
        // ASSERT_TRUE inside the lambda leaves only the lambda: after a failed write the test is
        // marked as failed, but configure() goes on with the next setting.
        auto w = [](const char* name, const QVariant& v) {
            ASSERT_TRUE(write_setting(kSection, name, v, RegistryRoot::Default, true));
        };
        w("Streznik", "127.0.0.1");
        w("Vrata", smtp_port);
        w("Posiljatelj", "napake@zeter.test");
        // Entries are separated by semicolons, and one entry may name several programs. ZETER, the
        // fixture's program, finds the second entry; a program not listed falls back to
        // "Prejemnik" below.
        w("Prejemniki", "FAKT,ZAVIZ=fakt@support.test;ZETER=zeter@support.test");
        w("Prejemnik", "razvoj@support.test");
        w("Spletni streznik", web_server);
        // Seconds; the failure cases pass 1 so that a silent peer does not hold up the run.
        w("Cas cakanja", timeout_seconds);
    }
    // Spells out the whole body in its fixed order. Company name and data version stay empty
    // unless the program reads them from its parameters. Computer and user names come from the
    // program's own functions, so the text matches on whichever machine runs the test.
    QString expected_body(const QString& report, const QString& company = {}, const QString& data_version = {}) const {
        return "Naziv podjetja: " + company + "\nNaziv za izpise: Podjetje d.o.o.\nVerzija programa: " +
               current_company().ime_programa + " (V-1.2, 05.03.2024)\nVerzija podatkov programa: V-" +
               data_version + QString::fromUtf8("\nIme računalnika: ") + station_name() +
               "\nIme uporabnika: " + windows_user_name() +
               "\nUporabnik programa: JANEZ\nVerzija streznika: LI-V6.3.11.33637 FIREBIRD 3.0\n"
               "Mapiranje podatkov: srv:/data (/data/)\n\n" + report + "\n";
    }
    // Mail bodies may arrive with CRLF line ends; comparing them with LF only keeps the line
    // ending out of the test.
    static QString lf(QString s) { return s.replace("\r\n", "\n"); }

    test::LoopbackSmtpServer smtp_;
    ErrorReportSender previous_sender_;
};

TEST_F(ErrorMail, ReportReachesTheServerAsABlindCopy) {
    HttpPeer web(HttpPeer::Mode::Ok);
    configure(smtp_.port(), web.address());
    TEObvestiloThread job("SELECT 1\r\nnapaka\r\n");
    job.Execute();
    // The test file is fetched once before the mail goes out; it is the check that the network can
    // be reached.
    EXPECT_EQ(web.requests(), 1);
    const auto mails = smtp_.messages();
    ASSERT_EQ(mails.size(), 1u) << error_log().toStdString();
    const test::ReceivedMail& m = mails[0];
    EXPECT_EQ(m.subject, "Napaka - menu: 0102");
    EXPECT_EQ(m.from_name, "ZETER");
    EXPECT_EQ(m.from_addr, "napake@zeter.test");
    EXPECT_EQ(m.mail_from, "napake@zeter.test");
    // The recipient appears in the SMTP envelope alone: neither the To header nor a Bcc header may
    // show the support address.
    EXPECT_EQ(m.rcpt_tos, QStringList{"zeter@support.test"});
    EXPECT_FALSE(m.to.contains("support.test"));
    EXPECT_TRUE(m.bcc.isEmpty());
    EXPECT_EQ(lf(m.body), expected_body("SELECT 1\nnapaka\n"));
    EXPECT_TRUE(error_log().isEmpty());
    EXPECT_TRUE(ui_->messages().empty());
}

// Takes the whole path from a shown error to the received mail. FAKT reads its parameters, so here
// the company name and the data version 7.01 are filled in, and the first entry of the recipient
// table applies.
TEST_F(ErrorMail, ShownErrorIsMailedInTheBackgroundWithTheProgramsMailbox) {
    HttpPeer web(HttpPeer::Mode::Ok);
    configure(smtp_.port(), web.address());
    current_company().ime_programa = "FAKT";  // reads its parameters
    test::ParameterStoreGuard store;
    store->values["NAZIV_PODJETJA"] = QString::fromUtf8("Čebelarstvo Žan s.p.");
    store->values["VERZIJA_PROGRAMA"] = "7.01";
    show_sql_error("", "UPDATE T SET A = 'x'", "lock conflict", "opis");
    // show_sql_error() returns before the mail is sent, so reading the mailbox without this wait
    // would be a race.
    ASSERT_TRUE(wait_for_error_reports(60000));
    const auto mails = smtp_.messages();
    ASSERT_EQ(mails.size(), 1u) << error_log().toStdString();
    EXPECT_EQ(mails[0].rcpt_tos, QStringList{"fakt@support.test"});
    EXPECT_EQ(mails[0].from_name, "FAKT");
    EXPECT_EQ(lf(mails[0].body), expected_body("UPDATE T SET A = 'x'\nlock conflict\nopis",
                                               QString::fromUtf8("Čebelarstvo Žan s.p."), "7.01"));
}

// Four reports must leave no trace: a direct job and a background start with the switch off, one
// whose text tells of a broken connection, and one with no sender registered.
TEST_F(ErrorMail, NothingHappensWhenTheSettingIsOffOrTheConnectionBroke) {
    HttpPeer web(HttpPeer::Mode::Ok);
    configure(smtp_.port(), web.address());
    ASSERT_TRUE(write_setting(QString(), "SQL napake po E-mailu", 0));
    TEObvestiloThread off("SELECT 1");
    off.Execute();
    start_error_report("SELECT 2");
    ASSERT_TRUE(wait_for_error_reports(60000));
    // Back on, so that for the next report the text about the lost connection is the only reason
    // to stay quiet.
    ASSERT_TRUE(write_setting(QString(), "SQL napake po E-mailu", 1));
    TEObvestiloThread broken("SELECT 1\r\nError reading data from the connection.\r\n");
    broken.Execute();
    // A program that registers no mail (a tool without windows) sends none.
    const ErrorReportSender registered = set_error_report_sender(nullptr);
    start_error_report("SELECT 3");
    set_error_report_sender(registered);
    ASSERT_TRUE(wait_for_error_reports(60000));
    // Not even the test file was requested, so each report stopped before touching the network.
    EXPECT_EQ(web.requests(), 0);
    EXPECT_TRUE(smtp_.messages().empty());
    EXPECT_TRUE(error_log().isEmpty());
}

// Each case breaks one link of the chain: the web check, the mail server or the login. The result
// must be the same each time: one more line in the log, no mail and no message to the user.
TEST_F(ErrorMail, EveryPeerFailureIsSilentButLogged) {
    struct Case {
        const char* name;
        HttpPeer::Mode web;  // Ok unless the test file fails
        bool web_absent;
        int smtp;            // 0: the real sink
        bool account;
    };
    // Both listeners have to outlive the loop, because the cases hold only their port numbers.
    SilentListener hanging;
    EarlyCloser closing;
    const Case cases[] = {
        {"test file missing", HttpPeer::Mode::NotFound, false, 0, false},
        {"web server refuses", HttpPeer::Mode::Ok, true, 0, false},
        {"web server hangs", HttpPeer::Mode::Slow, false, 0, false},
        {"mail server refuses", HttpPeer::Mode::Ok, false, refusing_port(), false},
        {"mail server hangs", HttpPeer::Mode::Ok, false, hanging.port(), false},
        {"mail server closes early", HttpPeer::Mode::Ok, false, closing.port(), false},
        {"login without TLS", HttpPeer::Mode::Ok, false, 0, true},
    };
    // The log grows over all the cases, so the expected number of lines is carried along: 1 after
    // the first case, 7 after the last.
    int lines = 0;
    for (const Case& c : cases) {
        HttpPeer web(c.web);
        configure(c.smtp ? c.smtp : smtp_.port(), c.web_absent ? "http://127.0.0.1:" + QString::number(refusing_port()) : web.address(), 1);
        // Only the last case has an account. Settings persist between cases and configure() does
        // not remove these two, so a case added after it would also try to log in.
        if (c.account) {
            ASSERT_TRUE(write_setting(kSection, "Uporabnik", "podpora", RegistryRoot::Default, true));
            ASSERT_TRUE(write_setting("Gesla", "sql_report_smtp_password", "skrivnost", RegistryRoot::Default, true));
        }
        TEObvestiloThread job("SELECT 1");
        job.Execute();
        const QString log = error_log();
        EXPECT_EQ(log.count("\r\n"), ++lines) << c.name;
        EXPECT_TRUE(log.contains(QString::fromUtf8("TEObvestiloThread: Poročilo o napaki ni poslano"))) << c.name;
        // The stored password must not find its way into the log line that explains the failure.
        EXPECT_FALSE(log.contains("skrivnost")) << c.name;
    }
    // Four of the cases point at the working SMTP server, so an empty mailbox shows that the web
    // check and the refused login really kept the mail back.
    EXPECT_TRUE(smtp_.messages().empty());
    EXPECT_TRUE(ui_->messages().empty());
}

// Needs no fixture, since both functions work on their arguments alone.
TEST(ErrorMailRules, RecipientByProgramAndTestFileAddress) {
    // Includes awkward entries on purpose: spaces around names and addresses, an entry without a
    // program, and BREZ without an address.
    const QString table = "FAKT, ZAVIZ = fakt@support.test;ZETER=zeter@support.test;=x@y;BREZ=";
    // Program names match regardless of case, and the surrounding spaces are dropped.
    EXPECT_EQ(error_report_recipient(table, "razvoj@support.test", "zaviz"), "fakt@support.test");
    EXPECT_EQ(error_report_recipient(table, "razvoj@support.test", "ZETER"), "zeter@support.test");
    EXPECT_EQ(error_report_recipient(table, "razvoj@support.test", "PLACE"), "razvoj@support.test");
    // A listed program with an empty address is treated like an unlisted one and gets the default
    // recipient.
    EXPECT_EQ(error_report_recipient(table, "razvoj@support.test", "BREZ"), "razvoj@support.test");
    EXPECT_EQ(error_report_recipient("", "", "X"), "");
    EXPECT_EQ(error_report_test_url("www.example.si"), "http://www.example.si/datoteke/ne_pipaj.test");
    EXPECT_EQ(error_report_test_url("https://example.si/"), "https://example.si/datoteke/ne_pipaj.test");
    EXPECT_EQ(error_report_test_url(" "), "");
}

}  // namespace
}  // namespace zeter
