#pragma once
// TEObvestiloThread: the background mail of an SQL error report to the maker's support.
// It copies everything it sends when it is created (the user-interface thread), then
// works on its own thread: the reachability test, the recipient by program, the SMTP
// submission. Every failure ends it silently, with a line in DBErr.log.
//
// Settings (program-independent):
//   section empty, "SQL napake po E-mailu" (integer, default 0; not 0 = send)
//   section "SQL napake po E-mailu":
//     "Streznik" (mail server), "Vrata" (25), "Uporabnik" (account), "Posiljatelj"
//     (sender address), "Prejemniki" (PROGRAM,PROGRAM=address;... by program name),
//     "Prejemnik" (the common mailbox of all other programs), "Spletni streznik" (the
//     web server of the test file "datoteke/ne_pipaj.test"), "Cas cakanja" (seconds, 30)
//   section "Gesla", "sql_report_smtp_password" (the account's password)

#include "core/sql/error_report_threads.h"

#include <QString>

namespace zeter {

struct ErrorReportMailSettings {
    int send = 0;
    QString server;
    int port = 25;
    QString user;
    QString password;
    QString sender;
    QString recipients;
    QString common_recipient;
    QString web_server;
    int timeout_seconds = 30;

    static ErrorReportMailSettings read();
};

// The mailbox of a program in a "A,B=address;C=address" table, else the common one.
QString error_report_recipient(const QString& table, const QString& common, const QString& program);

// The address of the reachability test file on a web server.
QString error_report_test_url(const QString& web_server);

class TEObvestiloThread {
public:
    // Copies the report and the program's state; starts nothing.
    explicit TEObvestiloThread(const QString& report);

    // A report on a thread of its own that frees itself when it ends.
    static void Create(const QString& report);

    // Sends the report (on the calling thread).
    void Execute();

    // The mail as sent: headers and the plain-text body, lines ending in CR LF.
    QByteArray message() const;
    QString subject() const;
    QString body() const;

    QString FNapaka;
    QString FImePrograma;
    QString FIzbranMenu;
    QString FUser;
    QString FMap;
    QString FIBserver;
    QString FNazivPodjetja;
    QString FNazivZaIzpise;
    QString FVerzijaPrograma;
    QString FVerzijaPodatkov;

    ErrorReportMailSettings settings;
    QString log_folder;  // where DBErr.log goes

private:
    void fail(const QString& why) const;
};

}  // namespace zeter
