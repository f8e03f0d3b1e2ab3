/*
 * Turns an SQL error report into a plain-text mail and submits it by SMTP from a detached thread.
 * Create builds the job on the caller's thread, where the constructor copies company state and
 * settings into members, and then hands sole ownership to the worker. Execute works from those
 * copies: it fetches a test file from the web server, picks the recipient by program name, builds
 * the message and submits it. A missing web server or sender address, a failed test and a failed
 * submission are each logged through fail.
 */
#include "core/net/error_report_mail.h"

#include "core/net/base64_lines.h"
#include "core/net/curl_transfer.h"
#include "core/net/mail_text.h"
#include "core/settings/settings.h"
#include "core/sql/db_error_log.h"
#include "core/sql/error_report_threads.h"
#include "core/state/company_state.h"
#include "core/settings/program_parameters.h"
#include "core/system/workstation.h"

#include <QDateTime>
#include <QUuid>

#include <memory>
#include <thread>

namespace zeter {

namespace {

const QString kSection = QStringLiteral("SQL napake po E-mailu");

QString text_setting(const QString& section, const char* name, const QString& def = {}) {
    return read_setting(section, QString::fromLatin1(name), def, false, RegistryRoot::Default, true).toString();
}

int int_setting(const QString& section, const char* name, int def) {
    // Stored text that is not a number becomes 0 here, not def, because toInt runs on whatever the
    // read returned.
    return read_setting(section, QString::fromLatin1(name), def, false, RegistryRoot::Default, true).toInt();
}

}  // namespace

ErrorReportMailSettings ErrorReportMailSettings::read() {
    ErrorReportMailSettings s;
    s.send = read_setting(QString(), QStringLiteral("SQL napake po E-mailu"), 0).toInt();
    s.server = text_setting(kSection, "Streznik");
    s.port = int_setting(kSection, "Vrata", 25);
    s.user = text_setting(kSection, "Uporabnik");
    s.password = text_setting(QStringLiteral("Gesla"), "sql_report_smtp_password");
    s.sender = text_setting(kSection, "Posiljatelj");
    s.recipients = text_setting(kSection, "Prejemniki");
    s.common_recipient = text_setting(kSection, "Prejemnik");
    s.web_server = text_setting(kSection, "Spletni streznik");
    s.timeout_seconds = int_setting(kSection, "Cas cakanja", 30);
    return s;
}

// The first entry that names the program and has an address wins, ignoring case and outer spaces.
// With the table "A, B=first;C=second" and program " b ", wanted is "B", the first entry splits
// into "A" and " B", and "first" is returned. A matching entry with an empty address is passed
// over and the search goes on.
QString error_report_recipient(const QString& table, const QString& common, const QString& program) {
    const QString wanted = program.trimmed().toUpper();
    for (const QString& entry : table.split(u';', Qt::SkipEmptyParts)) {
        const int eq = static_cast<int>(entry.indexOf(u'='));
        // Skips an entry without "=" (index -1) and one with no names before it (index 0).
        if (eq < 1) continue;
        const QString address = entry.mid(eq + 1).trimmed();
        for (const QString& name : entry.left(eq).split(u',', Qt::SkipEmptyParts))
            if (name.trimmed().toUpper() == wanted && !address.isEmpty()) return address;
    }
    return common.trimmed();
}

QString error_report_test_url(const QString& web_server) {
    QString base = web_server.trimmed();
    if (base.isEmpty()) return {};
    if (!base.contains(QLatin1String("://"))) base.prepend(QStringLiteral("http://"));
    if (!base.endsWith(u'/')) base += u'/';
    return base + QStringLiteral("datoteke/ne_pipaj.test");
}

TEObvestiloThread::TEObvestiloThread(const QString& report) {
    const TPodatkiPodjetja& cc = current_company();
    FNapaka = report;
    FImePrograma = cc.ime_programa;
    FIzbranMenu = cc.izbran_menu;
    FUser = cc.user;
    FMap = cc.map + " (" + cc.data_dir + ")";
    FIBserver = cc.IBInfo.Version;
    FNazivPodjetja = program_parameter_text(QStringLiteral("NAZIV_PODJETJA"));
    FNazivZaIzpise = cc.naziv_za_izpise;
    FVerzijaPrograma = cc.ver_programa + ", " + cc.datum_programa.toString(QStringLiteral("dd.MM.yyyy"));
    FVerzijaPodatkov = program_parameter_text(QStringLiteral("VERZIJA_PROGRAMA"));
    // The settings store belongs to the user-interface thread: read it here.
    settings = ErrorReportMailSettings::read();
    log_folder = cc.direktorij;
}

void TEObvestiloThread::Create(const QString& report) {
    auto job = std::make_unique<TEObvestiloThread>(report);
    if (job->settings.send == 0) return;  // nothing would happen on the thread either
    // Must come before the thread starts, otherwise a quick worker could call error_report_ended
    // first.
    error_report_started();
    try {
        std::thread([j = std::move(job)]() mutable {
            j->Execute();
            // The job is destroyed before the end is signalled, so none of its data outlives
            // error_report_ended. Resetting the captured pointer is why the lambda is mutable.
            j.reset();
            error_report_ended();
        }).detach();
    } catch (...) {
        // Reached when the thread could not be started: the lambda never ran, so the end that
        // pairs with error_report_started has to be signalled here.
        error_report_ended();
        throw;
    }
}

QString TEObvestiloThread::subject() const { return "Napaka - menu: " + FIzbranMenu; }

// The computer and Windows user names are read at the time of this call, on the worker when
// Execute runs there; the other values come from the copied members. The empty string leaves a
// blank line before the report text.
QString TEObvestiloThread::body() const {
    const QStringList lines{
        "Naziv podjetja: " + FNazivPodjetja,
        "Naziv za izpise: " + FNazivZaIzpise,
        "Verzija programa: " + FImePrograma + " (V-" + FVerzijaPrograma + ")",
        "Verzija podatkov programa: V-" + FVerzijaPodatkov,
        QStringLiteral("Ime računalnika: ") + station_name(),
        "Ime uporabnika: " + windows_user_name(),
        "Uporabnik programa: " + FUser,
        "Verzija streznika: " + FIBserver,
        "Mapiranje podatkov: " + FMap,
        QString(),
        FNapaka,
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QByteArray TEObvestiloThread::message() const {
    // The recipient is a blind copy: it stands in the envelope only.
    QByteArray m;
    m += folded_header("From", encoded_words(one_line(FImePrograma)) << "<" + one_line(settings.sender).toUtf8() + ">");
    m += "To: undisclosed-recipients:;\r\n";
    // "Subject: " takes 9 characters, which leaves 69 of a 78-character line for the text.
    m += folded_header("Subject", text_tokens(subject(), 78 - 9));
    m += "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toUtf8() + "\r\n";
    m += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + "@zeter>\r\n";
    m += "MIME-Version: 1.0\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n";
    // The blank line ends the headers; any header added after it would become part of the body.
    m += "\r\n";
    // The report text may bring its own line breaks, so they are converted before the encoding,
    // while they are still visible as text.
    m += base64_lines(crlf_line_breaks(body()).toUtf8());
    return m;
}

void TEObvestiloThread::fail(const QString& why) const {
    // Uses the folder copied at construction, so the worker need not read the current company's
    // state.
    log_error_to(log_folder, FImePrograma, QStringLiteral("TEObvestiloThread"), why);
}

void TEObvestiloThread::Execute() {
    // Create has already checked this; the test here covers a direct call of Execute.
    if (settings.send == 0) return;
    // A broken connection is a symptom of the network, not of the statement.
    if (FNapaka.contains(QLatin1String("Error reading data from the connection"))) return;

    const QString url = error_report_test_url(settings.web_server);
    if (url.isEmpty()) {
        fail(QStringLiteral("Poročilo o napaki ni poslano: ni naslova spletnega strežnika"));
        return;
    }
    // The test runs before any SMTP work, so an unreachable web server ends the job without
    // contacting the mail server.
    const TransferResult test = http_download(url, settings.timeout_seconds, nullptr);
    if (!test.ok) {
        fail("Poročilo o napaki ni poslano: " + url + ": " + test.error);
        return;
    }

    const QString recipient = error_report_recipient(settings.recipients, settings.common_recipient, FImePrograma);
    SmtpRequest request;
    request.server = settings.server;
    request.port = settings.port;
    request.user = settings.user;
    request.password = settings.password;
    request.sender = settings.sender;
    if (!recipient.isEmpty()) request.recipients << recipient;
    request.message = message();
    request.timeout_seconds = settings.timeout_seconds;
    if (request.sender.trimmed().isEmpty()) {
        fail(QStringLiteral("Poročilo o napaki ni poslano: ni naslova pošiljatelja"));
        return;
    }
    const TransferResult sent = smtp_send(request);
    if (!sent.ok) fail("Poročilo o napaki ni poslano: " + settings.server + ": " + sent.error);
}

}  // namespace zeter
