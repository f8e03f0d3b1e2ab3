/*
 * Sends one e-mail, from staging the attachments to writing the activity log. Callers add files
 * with DodajDatoteko and fill the F fields; PosljiEmail then signs, checks, asks, packs and hands
 * a Send record to one channel: SMTP (or a web API for OAuth2 logins), Outlook or Simple MAPI.
 * FPrenosUspel carries the outcome, and FObvestila decides whether errors are shown to the user.
 * send_email_direct wraps the whole sequence in one call without confirmation and throws when the
 * send leaves an error text.
 */
#include "mail/service/poslji_email.h"

#include "mail/service/desktop_mail.h"
#include "mail/service/mail_api.h"
#include "mail/service/mime_message.h"
#include "mail/service/pdf_attachment.h"
#include "mail/settings/mail_settings.h"

#include "core/crypto/crypto_error.h"
#include "core/files/temp_files.h"
#include "core/files/zip_files.h"
#include "core/net/curl_transfer.h"
#include "core/net/mail_address.h"
#include "core/net/mail_text.h"
#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/sql/activity_log.h"
#include "core/state/company_state.h"
#include "core/system/clock.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "core/ui/user_interaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>

namespace zeter {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QVariant mail_setting(const QString& key, const QVariant& fallback = {}) {
    // v starts as the fallback, which is returned when get_mail_setting leaves it untouched.
    QVariant v = fallback;
    get_mail_setting(key, v);
    return v;
}
QString mail_text(const QString& key) { return mail_setting(key, QString()).toString(); }
// Read through text, so " 25 " gives 25. Text that is no number gives 0, which PosljiEmail refuses
// as a port and takes as the SMTP channel for TIP_SMTP.
int mail_int(const QString& key) { return mail_setting(key, 0).toString().trimmed().toInt(); }
bool mail_bool(const QString& key) { return mail_setting(key, false).toBool(); }

QString parameter_text(const QString& name) { return program_parameter_text(name); }

// Runs a blocking network call on a thread of its own while the interface stays alive.
template <class F>
auto run_while_processing(F f, const std::function<void()>& tick = {}) {
    // The launch policy matters: a deferred task would never become ready and the loop below would
    // not end.
    auto future = std::async(std::launch::async, std::move(f));
    // tick runs on the calling thread between rounds of events, about every 20 ms, so it may touch
    // the interface while f must not.
    while (future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        user_interaction().process_events();
        if (tick) tick();
    }
    // get() rethrows here whatever f threw, so the caller's own try block catches it.
    return future.get();
}

// The mechanisms a login kind may use; PLAIN and LOGIN always remain.
QStringList mechanisms_of(int kind) {
    QStringList m;
    // For matMD5 the list is DIGEST-MD5, CRAM-MD5, PLAIN, LOGIN; a kind without a case of its own
    // gets the last two alone.
    switch (kind) {
    case matMD5: m << "DIGEST-MD5" << "CRAM-MD5"; break;
    case matNTLM: m << "NTLM"; break;
    case matGSSAPI: m << "GSSAPI"; break;
    default: break;
    }
    return m << "PLAIN" << "LOGIN";
}

// The socket time-out of a send in seconds (EPOSTA_CAS_CAKANJA, 20 when not set).
int timeout_seconds(int own) {
    // A positive value of the caller wins over the setting. A setting of 0, a negative one or text
    // that is no number ends as 20 too.
    if (own > 0) return own;
    const int t = read_setting(QString(), QStringLiteral("EPOSTA_CAS_CAKANJA"), 20).toInt();
    return t > 0 ? t : 20;
}

QString quoted_subject(const QString& subject) { return QStringLiteral("\"%1\"").arg(subject); }

QString html_wrapped(QString text) {
    // The body may already be wrapped when an opening is put before it, so the inner tags go and
    // one pair encloses the whole: "A<html>B</html>" becomes "<html>AB</html>".
    static const QRegularExpression tags(QStringLiteral("</?html>"), QRegularExpression::CaseInsensitiveOption);
    text.remove(tags);
    return "<html>" + text + "</html>";
}

QString with_folder(const QString& path) {
    // A bare name belongs to the company folder. The two are joined as they stand, so direktorij
    // has to end with a slash.
    if (path.contains(u'/')) return path;
    return current_company().direktorij + path;
}

bool ends_with_domain(const QString& host, const QString& domain) {
    const QString d = domain.trimmed();
    // An empty domain setting must match nothing: every host ends with an empty text, and every
    // OAuth2 login would be taken for that provider. With "gmail.com" the host "smtp.gmail.com"
    // matches.
    return !d.isEmpty() && host.trimmed().endsWith(d, Qt::CaseInsensitive);
}

}  // namespace

void AddAddresses(QStringList& list, const QString& text) {
    QString rest = text.trimmed();
    if (rest.isEmpty()) return;
    // A line break stays in its part, where the address check refuses it.
    rest.replace(u',', u';');
    for (const QString& part : rest.split(u';')) {
        const QString a = part.trimmed();
        if (a.contains(u'@')) list << a;
    }
}

// What one PosljiEmail call works out and passes from step to step. It lives on that call's stack;
// send_ points at it only while a channel runs, which is how Login reaches it.
struct TvPosljiEmail::Send {
    bool html = false;
    // Stands between the company's opening and the text; PosljiEmail changes it to an HTML line
    // break when it turns the text into HTML.
    QString separator = kCrLf;
    // 0 is SMTP, 1 Outlook, 2 Simple MAPI; another value is reported as unknown.
    int channel = 0;
    QString host;
    int port = 25;
    bool auth_on = false;
    QString user;
    QString password;
    int kind = matNone;
    // 0 is no encryption, 2 STARTTLS, any other value TLS from the first byte.
    int encryption = 0;
    QString sender;
    QStringList attachments;  // staged paths (or the archive)
    // Filled by add_recipients for the SMTP channel only; Outlook and MAPI split the F fields
    // themselves.
    QStringList to, cc, bcc;
    QString extra_bcc;        // the program parameter's address
    std::unique_ptr<SmtpSession> session;  // the connection of the SMTP channel
};

TvPosljiEmail::TvPosljiEmail() {
    // Every object stages into a folder of its own, which the destructor removes.
    FTempPath = create_temp_folder();
    // The additional blind copy is on by default whenever the parameter holds an address; a caller
    // switches it off after construction.
    PosljiNaBccNaslov = parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).contains(u'@');
}

TvPosljiEmail::~TvPosljiEmail() {
    // The two lists run in parallel. Where staging failed, the entry is the original's own path,
    // and the comparison keeps that file from being deleted as if it were a copy.
    for (qsizetype i = 0; i < tmp_datoteke.size(); ++i)
        if (tmp_datoteke.at(i) != ime_datoteke.value(i)) QFile::remove(tmp_datoteke.at(i));
    if (!FTempPath.isEmpty()) QDir(FTempPath).removeRecursively();
    if (FBrisemDatoteko) {
        // Files the user added by hand are the last ones in the list and are kept: of 5 files with
        // 2 added by hand, the first 3 are removed.
        const qsizetype keep = std::max(0, stevilo_rocno_dodanih_datotek);
        for (qsizetype i = 0; i < ime_datoteke.size() - keep; ++i)
            if (QFileInfo(ime_datoteke.at(i)).isFile()) QFile::remove(ime_datoteke.at(i));
        if (!FZipDatoteka.trimmed().isEmpty() && QFileInfo(FZipDatoteka).isFile()) QFile::remove(FZipDatoteka);
    }
    // Puts the working directory back to the company folder, unless the send runs without the
    // program's parameters.
    if (!FNoParam) {
        const QString folder = current_company().direktorij;
        if (!folder.isEmpty() && QFileInfo(folder).isDir()) QDir::setCurrent(folder);
    }
}

// Always keeps the text and, with notices on, also shows it as an error.
void TvPosljiEmail::ReportError(const QString& text) {
    FErrorMessage = text;
    if (FObvestila) show_error(text);
}

// For failures of the SMTP and API channels. Unlike ReportError it does one or the other: with
// notices on the user gets a warning and FErrorMessage stays as it was.
void TvPosljiEmail::channel_failure(const QString& text) {
    if (FObvestila)
        show_warning(text);
    else
        FErrorMessage = text;
}

void TvPosljiEmail::status(const QString& text) {
    if (FOnMailStatus) FOnMailStatus(text);
}

// Handler of Outlook's synchronisation error. Setting FMailError is what ends the waiting loop in
// send_outlook; OutlookSyncEnd does the same through FMailSent.
void TvPosljiEmail::OutlookSyncError(int code, const QString& description) {
    FMailError = true;
    ReportError(QStringLiteral("Napaka pri pošiljanju sporočila:\r\n(%1) %2").arg(code).arg(description));
}

void TvPosljiEmail::OutlookSyncEnd() { FMailSent = true; }

MailApiSender* TvPosljiEmail::Gmail() {
    // Made at first use and kept, so the token that Login obtains is still held by the same sender
    // when send_through_api uses it. Where no sender is available, the next call tries the factory
    // again.
    if (!FGmailAPI) FGmailAPI = make_mail_api_sender(MailApiKind::Gmail);
    return FGmailAPI.get();
}

MailApiSender* TvPosljiEmail::Graph() {
    if (!FGraphAPI) FGraphAPI = make_mail_api_sender(MailApiKind::Graph);
    return FGraphAPI.get();
}

void TvPosljiEmail::DodajDatoteko(const QString& ime_dat) {
    if (ime_dat.isEmpty()) return;
    // Waits for a file that does not exist yet, up to 20 rounds of 500 ms, so ten seconds. After
    // that it goes into the lists anyway and the checks in PosljiEmail report it as missing.
    for (int i = 0; i < 20 && !QFileInfo::exists(ime_dat); ++i) {
        user_interaction().process_events();
        clock().wait_ms(500);
    }
    ime_datoteke << ime_dat;
    // The original is protected in place before it is staged, so that the staged file has the
    // password too. In the other order a copy would go out without it. Only the first failure is
    // kept, and PosljiEmail refuses to send while there is one.
    if (!FPdfGeslo.isEmpty() && QFileInfo(ime_dat).suffix().toUpper() == u"PDF" && QFileInfo(ime_dat).isFile()) {
        QString message;
        if (protect_pdf_attachment(ime_dat, FPdfGeslo, &message) != 1 && FPdfNapaka.isEmpty()) FPdfNapaka = message;
    }
    // mkpath also succeeds for a folder that exists, so a new one is made only when the staging
    // folder is gone and cannot be restored.
    if (FTempPath.isEmpty() || !QDir().mkpath(FTempPath)) FTempPath = create_temp_folder();
    const QString copy = QDir(FTempPath).filePath(QFileInfo(ime_dat).fileName());
    bool copied = false;
    if (QFileInfo(ime_dat).isFile() && !FTempPath.isEmpty()) {
        // Both linkat and QFile::copy refuse an existing target, so an earlier file of that name
        // has to go first.
        QFile::remove(copy);
        // A link is made at once where the file system allows it; the bytes of a large
        // attachment are not written (and later removed) again.
        copied = (stage_by_link && ::linkat(AT_FDCWD, QFile::encodeName(ime_dat).constData(), AT_FDCWD,
                                            QFile::encodeName(copy).constData(), AT_SYMLINK_FOLLOW) == 0) ||
                 QFile::copy(ime_dat, copy);
        copied = copied && QFileInfo(copy).isFile();
    }
    // Falls back to the original path, so that tmp_datoteke keeps one entry for each of
    // ime_datoteke; the destructor relies on equal positions.
    tmp_datoteke << (copied ? copy : ime_dat);
}

QString TvPosljiEmail::ImenaDatotek() const {
    QStringList names;
    for (const QString& f : ime_datoteke) names << QFileInfo(f).fileName();
    return names.join(QStringLiteral(", "));
}

QString TvPosljiEmail::sender_line(const QString& separator) const {
    const QString company = (parameter_text(QStringLiteral("NAZIV_PODJETJA")) + ' ' +
                             parameter_text(QStringLiteral("NAZIV_PODJETJA2"))).trimmed();
    // Without a company name nothing is returned, not even the separator, so the mail does not
    // open with blank lines.
    if (company.isEmpty()) return {};
    return "Pošiljatelj: " + company + separator;
}

// Optional delay in milliseconds, taken once before and once after the transfer of the SMTP and
// API channels.
void TvPosljiEmail::pause() {
    const int ms = mail_int(QStringLiteral("EPOSTA_ZAMIK"));
    if (ms > 0) clock().wait_ms(ms);
}

// Called only when the message is ready and the connection or token is there, so FOnMailWorkBegin
// does not fire for a send that failed its checks.
void TvPosljiEmail::BeforeSend() {
    status(QStringLiteral("Pošiljam..."));
    if (FOnMailWorkBegin) FOnMailWorkBegin();
    pause();
}

// The success path shared by SMTP and the APIs: it sets the outcome, writes the log, then fires
// the end event. Outlook and MAPI set FPrenosUspel and write the log themselves.
void TvPosljiEmail::AfterSend() {
    FPrenosUspel = true;
    if (!FNoParam) {
        QString r = FPrejemnik;
        if (!FCC.isEmpty()) r += ", CC: " + FCC;
        if (!FBCC.isEmpty()) r += ", BCC: " + FBCC;
        // The parameter's address is logged apart, after the @BCC@ mark, since it does not stand
        // in FBCC.
        const QString x = parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).trimmed();
        const QString c = PosljiNaBccNaslov ? QStringLiteral(" @CC@: ") : QString();
        const QString b = PosljiNaBccNaslov ? " @BCC@: " + x : QString();
        const QString sender = " SMTP pošiljatelja: " + mail_text(QStringLiteral("HOST_SMTP")) + kCrLf +
                               " E-pošta pošiljatelja: " + mail_text(QStringLiteral("NASLOV_SMTP")) + kCrLf + r;
        write_log(r, c + b + sender);
    }
    pause();
    if (FOnMailWorkEnd) FOnMailWorkEnd();
    status(QStringLiteral("Poslano"));
}

// Writes the activity entry and keeps both texts in the FLogDat fields. PosljiEmail clears those
// before each send, so after a failed one they are empty.
void TvPosljiEmail::write_log(const QString& recipients, const QString& tail) {
    const QString long_text = "--Priloge: " + ImenaDatotek() + "--" + " Zadeva: " + FZadeva + " Opis: " + FOpis + tail;
    log_activity(QStringLiteral("007"), current_company().izbran_menu, QStringLiteral("E-posta"), recipients, long_text,
                 QString());
    FLogDatEMail = recipients;
    FLogDatOpis2 = long_text;
}

// Packs the staged files into one archive and leaves that as the only attachment. Failures are
// counted rather than thrown; PosljiEmail reads the counters next and stops the send if any is
// above zero.
void TvPosljiEmail::stage_zip(QStringList& staged) {
    if (FOnZipStart) FOnZipStart();
    // Without a name the archive takes that of the first file. Only the last extension is
    // replaced: "/p/racun.1.pdf" becomes "/p/racun.1.zip".
    if (FZipDatoteka.trimmed().isEmpty()) FZipDatoteka = ime_datoteke.value(0);
    QFileInfo zi(FZipDatoteka);
    FZipDatoteka = (FZipDatoteka.contains(u'/') ? zi.path() + '/' : QString()) + zi.completeBaseName() + ".zip";
    const QString archive = with_folder(FZipDatoteka);
    std::vector<ZipEntry> entries;
    // A file that cannot be opened is counted and skipped. The archive is still built from the
    // others, but the count keeps the mail from going out with part of its attachments.
    for (const QString& f : tmp_datoteke) {
        QFile probe(f);
        if (!QFileInfo(f).isFile() || !probe.open(QIODevice::ReadOnly)) {
            ++stevilo_napak_open;
            if (FOnZipItemFailure) FOnZipItemFailure(f, zip_error_open, probe.errorString());
            continue;
        }
        // The archive holds bare file names, without the staging folder.
        entries.push_back({f, QFileInfo(f).fileName()});
    }
    // Built beside under a name of its own and read back before it takes the place of a
    // file of the archive's name.
    const QString part = QFileInfo(archive).path() + "/." + QFileInfo(archive).fileName() + '.' +
                         QUuid::createUuid().toString(QUuid::Id128).left(12) + ".tmp";
    QString error;
    bool ok = !entries.empty() &&
              write_zip_archive(entries, part, FZipGeslo, &error, [this](double share) {
                  if (FOnZipProgress) FOnZipProgress(share);
              });
    // The temporary file lies in the archive's own folder, so the rename stays within one file
    // system and replaces an older archive in a single step.
    if (ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(archive).constData()) != 0) {
        ok = false;
        error = QStringLiteral("Arhiva %1 ni mogoče zapisati.").arg(archive);
    }
    if (!ok) {
        QFile::remove(part);
        // With no usable entry every file was already counted as an open failure above, so nothing
        // is counted twice.
        if (!entries.empty()) {
            ++stevilo_napak;
            if (FOnZipItemFailure) FOnZipItemFailure(archive, zip_error_other, error);
        }
    }
    // Set after a failure too; the counters, not this list, tell whether the archive is good.
    staged = {archive};
    if (FOnZipEnd) FOnZipEnd();
}

bool TvPosljiEmail::PosljiEmail() {
    Send s;
    s.html = FPosljiKotHTML;
    TNastavitveServer* server = FNastavitveServer;
    // 2. Signature.
    if (!FPodpisNastavljen && !BrezPodpisaEPoste)
        apply_mail_signature(FOpis, FHtmlSignature, s.html, server ? server->PodpisEPoste : QString());
    // 3. Checks.
    s.channel = server ? 0 : mail_int(QStringLiteral("TIP_SMTP"));
    // With a chosen server only its own fields are checked and the mail settings are not
    // consulted. Recipients are not checked in this branch; add_recipients refuses an empty list
    // later.
    if (server) {
        if (server->Streznik.trimmed().isEmpty()) return ReportError(QStringLiteral("V nastavitvah vpiši SMTP Host")), false;
        if (server->Vrata < 1) return ReportError(QStringLiteral("V nastavitvah vpiši SMTP Port")), false;
        if (server->ENaslov.trimmed().isEmpty())
            return ReportError(QStringLiteral("V nastavitvah vpiši e-naslov pošiljatelja")), false;
    } else {
        // A preview in Outlook needs neither server nor recipient, because the user can still
        // complete the mail in its window.
        if (s.channel == 0 && !OutlookPreview) {
            if (mail_text(QStringLiteral("HOST_SMTP")).trimmed().isEmpty())
                return ReportError(QStringLiteral("V nastavitvah vpiši SMTP Host")), false;
            if (mail_int(QStringLiteral("PORT_SMTP")) < 1)
                return ReportError(QStringLiteral("V nastavitvah vpiši SMTP Port")), false;
            if (mail_text(QStringLiteral("NASLOV_SMTP")).trimmed().isEmpty())
                return ReportError(QStringLiteral("V nastavitvah vpiši e-naslov pošiljatelja")), false;
        }
        if (FPrejemnik.trimmed().isEmpty() && FCC.trimmed().isEmpty() && FBCC.trimmed().isEmpty() && !OutlookPreview)
            return ReportError(QStringLiteral("Vpiši E-naslov prejemnika")), false;
    }
    // A PDF that could not be protected stops the send here, before the user is asked and before
    // anything is packed.
    if (!FPdfNapaka.isEmpty()) return ReportError(FPdfNapaka), false;
    // 4.
    FPrenosUspel = false;
    // Tells a refusal by the user from a failure, since PosljiEmail returns false for both.
    FPrenosPrekinjen = false;
    FLogDatEMail.clear();
    FLogDatOpis2.clear();
    // 5. Confirmation.
    if (FZahtevajPotrditev && !OutlookPreview) {
        QString list = FPrejemnik.trimmed().replace(u';', kCrLf);
        for (const QString& more : {FCC.trimmed(), FBCC.trimmed()}) {
            if (more.isEmpty()) continue;
            if (!list.isEmpty()) list += kCrLf;
            list += QString(more).replace(u';', kCrLf);
        }
        QString question = "Vaše sporočilo bo poslano naslednjim prejemnikom:\r\n" + list + kCrLf + kCrLf +
                           "Nadaljujem s pošiljanjem sporočila?";
        // The mail's text is put before the question only when it is not HTML, which would show as
        // tags.
        if (!FOpisPoste.isEmpty() && !FOpisPoste.contains(u"<html>")) question = FOpisPoste + kCrLf + kCrLf + question;
        if (!ask_confirmation(question, QString(), true)) {
            FPrenosPrekinjen = true;
            return false;
        }
    }
    // 6. Staging; without any attachment nothing is packed.
    if (FZip && !ime_datoteke.isEmpty())
        stage_zip(s.attachments);
    else
        s.attachments = tmp_datoteke;
    // 7. Completeness.
    QStringList missing;
    for (const QString& f : s.attachments)
        if (!QFileInfo(f).isFile()) missing << f;
    // Only one message is given, and the counters of stage_zip come first: an archive that could
    // not be built is also missing, and the reason for that says more than its absence.
    if (stevilo_napak_open >= 1) {
        ReportError(QStringLiteral("Kopiranje NI BILO USPEŠNO!\r\nVerjetno nekdo v mreži uporablja to datoteko!"));
    } else if (stevilo_napak > 0) {
        ReportError(QStringLiteral("Kopiranje NI BILO USPEŠNO!\r\nVerjetno je pokvarjena disketa !"));
    } else if (!missing.isEmpty()) {
        QString text = QStringLiteral("Kopiranje NI BILO USPEŠNO!\r\nVerjetno je nekdo zbrisal datoteko !\r\n");
        for (const QString& f : missing) text += f + kCrLf;
        ReportError(text);
    }
    if (missing.size() + stevilo_napak + stevilo_napak_open > 0) return false;
    // 8. Busy window.
    FCloseSplash = false;
    if (FSplash) {
        // A window the caller has already opened only gets a new text. FCloseSplash remembers that
        // this call opened it, and only then is it closed at the end.
        if (!FSplash->Active) {
            FSplash->Init(QStringLiteral("Trenutek ..."), false);
            FCloseSplash = true;
        }
        FSplash->SetText(QStringLiteral("Pošiljanje po e-pošti..."), true);
    }
    // 9.
    if (PosljiNaBccNaslov)
        PosljiNaBccNaslov = parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).contains(u'@');
    // 10. HTML decision.
    if (!FOpis.contains(u"<html ") && !FOpis.contains(u"<html>")) {
        // Text that already holds an html tag keeps the caller's FPosljiKotHTML; for other text
        // the stored settings decide, and a preview is always HTML.
        s.html = mail_html_by_store(server ? server->PodpisEPoste : QString(), server != nullptr);
        if (OutlookPreview) s.html = true;
        if (s.html) {
            if (!FOpis.startsWith(u"<html>")) {
                // CR LF comes first in the pattern so that it counts as one break, not two.
                QStringList lines = FOpis.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
                // A plain text gets visible line breaks this way: "a" and "b" on two lines become
                // "a&nbsp;<br>" and "b&nbsp;<br>".
                for (QString& l : lines) l += QStringLiteral("&nbsp;<br>");
                if (!FHtmlSignature.isEmpty()) lines << QStringLiteral("&nbsp;<br>") << QStringLiteral("&nbsp;<br>") << FHtmlSignature;
                FOpis = lines.join(kCrLf);
            }
            s.separator = QStringLiteral("\r\n&nbsp;<br>");
        }
    }
    // 11-12. Channel.
    send_ = &s;
    // An exception of any channel that derives from std::exception ends here as a reported error,
    // so the clean-up below runs and FPrenosUspel stays false unless the send had already
    // succeeded.
    try {
        if (server || (s.channel == 0 && !OutlookPreview))
            send_smtp(s);
        else if (s.channel == 1 || OutlookPreview)
            send_outlook(s);
        else if (s.channel == 2)
            send_mapi(s);
        else
            ReportError(QStringLiteral("Način pošiljanja e-pošte %1 ni znan (nastavitev TIP_SMTP); sporočilo ni bilo "
                                       "poslano.").arg(s.channel));
    } catch (const std::exception& e) {
        ReportError(QString::fromStdString(e.what()));
    }
    // s ends with this call, so the pointer must not outlive it; Login tests it for null.
    send_ = nullptr;
    // 13.
    if (FCloseSplash && FSplash && FSplash->Active) FSplash->Done();
    return FPrenosUspel;
}

bool TvPosljiEmail::Login() {
    // Gets an OAuth2 token for the running send. False means there was nothing to do here, while a
    // refused login throws. It works only inside PosljiEmail, where send_ is set.
    if (!send_ || !send_->auth_on) return false;
    const bool xoauth = send_->kind == matXOAUTH2;
    if (!xoauth && send_->password.isEmpty()) return false;
    if (!xoauth) return false;  // the SMTP login runs with the transfer
    // A host of neither provider leaves both flags false and ends in the first throw; a provider
    // whose factory returned nothing ends in the second.
    MailApiSender* api = FUseGmailAPI ? Gmail() : FUseGraphAPI ? Graph() : nullptr;
    if (!FUseGmailAPI && !FUseGraphAPI)
        throw MailError(QStringLiteral("Za tega ponudnika ni mogoča OAuth2 avtentikacija."));
    if (!api)
        throw MailError(FUseGmailAPI ? QStringLiteral("Pošiljanje prek Gmail API v tem programu ni na voljo.")
                                     : QStringLiteral("Pošiljanje prek Microsoft Graph v tem programu ni na voljo."));
    // get_tokens may overwrite its argument, so it gets a copy and the old token stays for
    // comparison.
    QString refresh = FOAuthRefreshToken;
    if (!api->get_tokens(send_->user, refresh)) throw MailError(QStringLiteral("Avtorizacija ni bila uspešna."));
    // A replaced token has to be stored at once, as the provider may not accept the old one next
    // time. An empty one is ignored so that it cannot wipe out a working login.
    if (refresh != FOAuthRefreshToken && !refresh.isEmpty()) StoreRefreshToken(refresh);
    // The address the provider reports replaces the configured user name; send_email_direct hands
    // it back to the caller's server record.
    login_user_ = api->user_email();
    return true;
}

void TvPosljiEmail::StoreRefreshToken(const QString& token) {
    FOAuthRefreshToken = token;
    // With a chosen server the token goes back into its record, where the OAuth2 login took it
    // from; saving that record is left to its owner.
    if (FNastavitveServer) {
        FNastavitveServer->Geslo = token;
        return;
    }
    // Otherwise the token goes enciphered to the store in force, and both password entries of that
    // store are emptied, so no password remains beside the token.
    const QString enciphered = encipher_mail_secret(token);
    const int store = mail_store_in_force();
    if (store == mail_store_registry || store == mail_store_registry_database) {
        const bool this_database = store == mail_store_registry_database;
        write_mail_registry_setting(QStringLiteral("OAUTH_TOKEN_SMTP"), enciphered, this_database);
        const bool signed_in = current_company().user_id >= 0;
        // The entries outside a section are emptied too when the plain registry store is used or
        // nobody is signed in. With the per-database store and a signed-in user only that
        // database's section is touched.
        if (store == mail_store_registry || !signed_in) {
            write_mail_setting_at(QString(), QStringLiteral("PASS_SMTP_NEW"), QString());
            write_mail_setting_at(QString(), QStringLiteral("PASS_SMTP"), QString());
        }
        const QString location = mail_registry_section(this_database && signed_in);
        write_mail_setting_at(location, QStringLiteral("PASS_SMTP_NEW"), QString());
        write_mail_setting_at(location, QStringLiteral("PASS_SMTP"), QString());
    } else if (store == mail_store_database) {
        // The database store uses the same names with a BAZA_ prefix.
        set_program_parameter(QStringLiteral("BAZA_OAUTH_TOKEN_SMTP"), enciphered);
        set_program_parameter(QStringLiteral("BAZA_PASS_SMTP_NEW"), QString());
        set_program_parameter(QStringLiteral("BAZA_PASS_SMTP"), QString());
    } else {
        set_shared_parameter(QStringLiteral("OAUTH_TOKEN_SMTP"), enciphered);
        set_shared_parameter(QStringLiteral("PASS_SMTP_NEW"), QString());
        set_shared_parameter(QStringLiteral("PASS_SMTP"), QString());
    }
}

// Brings the channel to the point where a message can be sent: an API sender with a valid token,
// or an open SMTP session in s.session. Every failure is reported here, so the caller only has to
// stop on false.
bool TvPosljiEmail::connect_and_login(Send& s) {
    const QString head = "Prišlo je do napake pri povezavi na E-poštni strežnik.\r\nSporočilo " + quoted_subject(FZadeva) +
                         " ni bilo poslano." + kCrLf + "Preverite nastavitve." + kCrLf;
    try {
        if (FUseGmailAPI || FUseGraphAPI) {
            // A missing sender goes into Login as well, which throws the reason the user should
            // see. The API path opens no SMTP session, so s.session stays empty.
            MailApiSender* api = FUseGmailAPI ? Gmail() : Graph();
            if (!api || !api->has_valid_token()) {
                status(QStringLiteral("Prijava..."));
                Login();
                status(QStringLiteral("Povezan"));
            }
            return true;
        }
        if (s.auth_on && s.kind == matXOAUTH2) Login();  // no other provider: refused there
        // Authentication switched on without a password means connecting without a login.
        const bool login = s.auth_on && !s.password.isEmpty();
        // Only a login needs encryption: a server that takes mail without one may still be used
        // with encryption 0.
        if (login && s.encryption == 0)
            throw MailError(QStringLiteral("Prijava brez šifrirane povezave ni dovoljena: geslo bi šlo po omrežju "
                                           "nešifrirano. Izberite šifriranje SSL ali TLS."));
        // One connection for the whole send: it connects and logs in here, and the
        // message goes over it below.
        SmtpRequest connection;
        connection.server = s.host;
        connection.port = s.port;
        connection.encryption = s.encryption == 0   ? SmtpEncryption::None
                                : s.encryption == 2 ? SmtpEncryption::StartTls
                                                    : SmtpEncryption::Implicit;
        if (login) {
            connection.user = s.user;
            connection.password = s.password;
            connection.mechanisms = mechanisms_of(s.kind);
        }
        connection.ca_file = read_setting(QString(), QStringLiteral("EPOSTA_CA_DATOTEKA"), QString()).toString();
        connection.timeout_seconds = timeout_seconds(FCasCakanja);
        s.session = std::make_unique<SmtpSession>(connection);
        // The worker thread gets a plain pointer. s.session keeps the object alive, because
        // run_while_processing returns only after the thread has finished.
        SmtpSession* session = s.session.get();
        const SmtpProbe answer = run_while_processing([session] { return session->open(); });
        status(QStringLiteral("Prijava..."));
        // The server offers none of the kind's mechanisms: no login was tried.
        if (answer.no_login_offered)
            throw MailError(QStringLiteral("Strežnik ne podpira tipa prijave, ki je bil izbran v nastavitvah."));
        if (!answer.ok) throw MailError(answer.error);
        status(QStringLiteral("Povezan"));
        return true;
    } catch (const std::exception& e) {
        // These two carry their text for the user as a QString in text(); other exceptions have
        // only what().
        const auto* mail = dynamic_cast<const MailError*>(&e);
        const auto* crypto = dynamic_cast<const CryptoError*>(&e);
        s.session.reset();  // the connection is closed
        channel_failure(head + (mail ? mail->text() : crypto ? crypto->text() : QString::fromStdString(e.what())));
        return false;
    }
}

// The SMTP channel in order: settings, choice between SMTP and an API, connection and login,
// recipients, message, transfer. Each step reports its own failure, so a plain return is enough.
void TvPosljiEmail::send_smtp(Send& s) {
    // The settings come first because choose_smtp_channel takes the refresh token from the
    // password read here. A password error is held back until it is clear that a login is wanted;
    // without one it does not matter.
    const QString password_error = read_smtp_settings(s);
    choose_smtp_channel(s);
    // 5-6.
    status(QStringLiteral("Povezujem..."));
    if (s.auth_on && !password_error.isEmpty()) {
        channel_failure("Prišlo je do napake pri povezavi na E-poštni strežnik.\r\nSporočilo " + quoted_subject(FZadeva) +
                        " ni bilo poslano." + kCrLf + "Preverite nastavitve." + kCrLf + password_error);
        return;
    }
    if (!connect_and_login(s)) return;
    // 7-9.
    if (!add_recipients(s)) return;
    QStringList envelope;
    QString sender_address;
    if (!check_addresses(s, envelope, sender_address)) return;
    const MimeMessage m = compose_message(s);
    // The SMTP channel reads the message as it goes out (never whole in memory); the API
    // senders take it whole.
    QString error;
    const QString failed_head = "Prišlo je do napake pri pošiljanju sporočila na E-poštni strežnik.\r\nSporočilo " +
                                quoted_subject(FZadeva) + " ni bilo poslano." + kCrLf;
    MimeStream stream;
    QByteArray bytes;
    const bool api_channel = FUseGmailAPI || FUseGraphAPI;
    // Composing checks the header addresses and opens the attachments, so a bad one is reported
    // before BeforeSend announces the work.
    if (api_channel ? !write_mime_message(m, bytes, &error) : !stream.open(m, &error)) {
        channel_failure(failed_head + "Preverite nastavitve." + kCrLf + error);
        status(QStringLiteral("Napaka"));
        return;
    }
    // 12. Transfer.
    BeforeSend();
    if (api_channel)
        send_through_api(bytes, s.sender, failed_head);
    else
        send_through_smtp(s, stream, envelope, sender_address, failed_head);
}

// The server, login and sender: of the chosen server, else of the mail settings.
QString TvPosljiEmail::read_smtp_settings(Send& s) {
    // Stays empty unless a stored password could not be read; the text is returned rather than
    // reported, as it counts only for a login.
    QString password_error;
    if (TNastavitveServer* server = FNastavitveServer) {
        s.host = server->Streznik.trimmed();
        s.port = server->Vrata;
        // A server record has no switch for the login: a password or the OAuth2 kind turns it on.
        s.auth_on = !server->Geslo.isEmpty() || server->AuthType == matXOAUTH2;
        s.user = server->Uporabnik;
        s.password = server->Geslo;
        s.kind = server->AuthType;
        s.encryption = server->Sifriranje;
        s.sender = server->ENaslov.trimmed();
        return password_error;
    }
    s.host = mail_text(QStringLiteral("HOST_SMTP")).trimmed();
    s.port = mail_int(QStringLiteral("PORT_SMTP"));
    s.kind = mail_int(QStringLiteral("AUTH_TYPE_SMTP"));
    s.auth_on = mail_bool(QStringLiteral("AUTHENTICATION_SMTP")) || s.kind == matXOAUTH2;
    s.user = mail_text(QStringLiteral("USER_SMTP"));
    try {
        // A failure can come back as text or as a CryptoError; both end in password_error.
        read_mail_password(s.password, -1, &password_error);
    } catch (const CryptoError& e) {
        password_error = e.text();
    }
    s.encryption = mail_int(QStringLiteral("SSL_SMTP"));
    s.sender = mail_text(QStringLiteral("NASLOV_SMTP")).trimmed();
    return password_error;
}

// The login kind, and an OAuth login's channel: Gmail's or Microsoft Graph's API by the
// server's domain, else SMTP.
void TvPosljiEmail::choose_smtp_channel(Send& s) {
    // 2.
    if (!s.auth_on) s.kind = matNone;
    // For an OAuth2 login the password field holds the refresh token.
    if (s.kind == matXOAUTH2) FOAuthRefreshToken = s.password;
    // 3.
    FUseGmailAPI = s.kind == matXOAUTH2 &&
                   ends_with_domain(s.host, read_setting(QString(), QStringLiteral("EPOSTA_GMAIL_DOMENA"),
                                                         QStringLiteral("gmail.com")).toString());
    // At most one of the two flags is set, Gmail first. With both false an OAuth2 login is refused
    // in Login.
    FUseGraphAPI = s.kind == matXOAUTH2 && !FUseGmailAPI &&
                   ends_with_domain(s.host, read_setting(QString(), QStringLiteral("EPOSTA_OFFICE365_DOMENA"),
                                                         QStringLiteral("office365.com")).toString());
    // Holds until Login replaces it with the address the provider reports.
    login_user_ = s.user;
}

// To, Cc and Bcc (with the program parameter's Bcc address); false when there is none.
bool TvPosljiEmail::add_recipients(Send& s) {
    AddAddresses(s.to, FPrejemnik);
    if (!FCC.trimmed().isEmpty()) AddAddresses(s.cc, FCC);
    if (!FBCC.trimmed().isEmpty()) AddAddresses(s.bcc, FBCC);
    // The caller's FNoParam leaves the parameter's address out even when the flag is on. The
    // address skips the @ test of AddAddresses, but check_addresses still has to accept it.
    if (!FNoParam && PosljiNaBccNaslov) {
        const QString x = parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).trimmed();
        if (!x.isEmpty()) s.bcc << x;
    }
    if (s.to.isEmpty() && s.cc.isEmpty() && s.bcc.isEmpty()) {
        ReportError(QStringLiteral("Sporočilo nima nobenega prejemnika."));
        return false;
    }
    return true;
}

// Every address must be a mailbox: one with a line break or another control character
// would add recipients or header lines of its own. The envelope gets each address once.
bool TvPosljiEmail::check_addresses(const Send& s, QStringList& envelope, QString& sender_address) {
    for (const QString& a : s.to + s.cc + s.bcc) {
        QString reason;
        const std::optional<MailAddress> m = parse_mailbox(a, &reason);
        if (!m) {
            ReportError(QStringLiteral("Naslov %1 ni veljaven: %2.").arg(one_line(a), reason));
            return false;
        }
        if (!envelope.contains(m->address, Qt::CaseInsensitive)) envelope << m->address;
    }
    QString sender_reason;
    const std::optional<MailAddress> sender = parse_mailbox(s.sender, &sender_reason);
    if (!sender) {
        ReportError(QStringLiteral("Naslov pošiljatelja %1 ni veljaven: %2.").arg(one_line(s.sender), sender_reason));
        return false;
    }
    // The envelope takes the bare address, while the From field keeps the sender as written, with
    // a name if there is one.
    sender_address = sender->address;
    return true;
}

// The message: its text with the company's opening, the read receipt and the attachments.
MimeMessage TvPosljiEmail::compose_message(const Send& s) {
    MimeMessage m;
    m.from = s.sender;
    m.to = s.to;
    m.cc = s.cc;
    m.subject = FZadeva;
    m.html = s.html;
    const QString S = s.separator;
    // An HTML text goes out as it is; the company's opening is put only before plain text.
    if (s.html) {
        m.text = FOpis;
    } else if (FNoParam || !FPodjetjeZacTextBody.isEmpty()) {
        // A single "." stands for no opening at all, here and in the parameter below.
        m.text = FPodjetjeZacTextBody == u"." ? FOpis : FPodjetjeZacTextBody + S + S + FOpis;
    } else {
        const QString opening = parameter_text(QStringLiteral("E_MAIL_ZAC_TEXT_PODJETJE"));
        // With an empty parameter the company's name opens the mail: for the company Vzorec that
        // is "Pošiljatelj: Vzorec", an empty line, then the text.
        if (opening.isEmpty())
            m.text = sender_line(S + S) + FOpis;
        else if (opening == u".")
            m.text = FOpis;
        else
            m.text = opening + S + S + FOpis;
    }
    // 10. Read receipt.
    if (!FPotrdiloBranja && !FNoParam) FPotrdiloBranja = mail_bool(QStringLiteral("READREQUEST_SMTP"));
    // The receipt goes to the sender. FPotrdiloBranja keeps the value taken from the settings, so
    // it stays set on the object afterwards.
    if (FPotrdiloBranja) m.notification_to = s.sender;
    // 11. Attachments.
    const QStringList files = FZip && !ime_datoteke.isEmpty() ? QStringList{s.attachments.value(0)} : s.attachments;
    // A file that vanished since the completeness check is left out here.
    for (const QString& f : files)
        if (QFileInfo(f).isFile()) m.attachments.push_back({f, QFileInfo(f).fileName()});
    return m;
}

void TvPosljiEmail::send_through_api(const QByteArray& message, const QString& sender, const QString& failed_head) {
    // The same sender that connect_and_login checked or logged in, as Gmail() and Graph() keep
    // theirs.
    MailApiSender* api = FUseGmailAPI ? Gmail() : Graph();
    QString api_status;
    if (api && api->send_mail(message, api_status)) {
        // Set before AfterSend; SentFrom gives the caller the address the mail went out from.
        sent_from_ = sender;
        AfterSend();
    } else {
        channel_failure(failed_head + api_status);
        status(QStringLiteral("Napaka"));
    }
}

// The message read from the stream as it goes out over the open connection, its progress
// reported while the window keeps answering.
void TvPosljiEmail::send_through_smtp(Send& s, MimeStream& stream, const QStringList& envelope,
                                      const QString& sender_address, const QString& failed_head) {
    SmtpRequest request;
    request.sender = sender_address;
    request.recipients = envelope;
    // Runs on the transfer's thread. Capturing the stream by reference works because this function
    // waits for that thread and does not touch the stream meanwhile.
    request.message_source = [&stream](char* buffer, qint64 max, QString* reason) {
        return stream.read(buffer, max, reason);
    };
    request.message_size = stream.size();
    // Written by the transfer's thread and read by the tick on the calling thread, hence atomic.
    std::atomic<qint64> sent{0};
    std::atomic<qint64> total{0};
    request.progress = [&sent, &total](qint64 now, qint64 all) {
        sent = now;
        total = all;
        return true;
    };
    // Starts at -1 so that the first tick reports even 0 bytes; after that FOnMailWork is called
    // only when the number has changed.
    qint64 reported = -1;
    SmtpSession* session = s.session.get();
    const TransferResult result = run_while_processing([&request, session] { return session->send(request); },
                                                       [&] {
                                                           if (FOnMailWork && sent != reported) {
                                                               reported = sent;
                                                               FOnMailWork(sent, total);
                                                           }
                                                       });
    if (FOnMailDisconnect) FOnMailDisconnect();  // the transfer's connection is closed
    if (result.ok) {
        sent_from_ = s.sender;
        AfterSend();
        return;
    }
    // A failure before the message began is told as a connection error, a later one as a sending
    // error.
    if (!result.in_transfer) {
        channel_failure("Prišlo je do napake pri povezavi na E-poštni strežnik.\r\nSporočilo " + quoted_subject(FZadeva) +
                        " ni bilo poslano." + kCrLf + "Preverite nastavitve." + kCrLf + result.error);
    } else {
        channel_failure(failed_head + "Preverite nastavitve." + kCrLf + result.error);
    }
    status(QStringLiteral("Napaka"));
}

namespace {

QString bcc_with_extra(const QString& bcc_text, bool extra, const QString& x) {
    QString bcc = bcc_text;
    if (bcc.endsWith(u';')) bcc.chop(1);
    if (extra) bcc = bcc.isEmpty() ? x : bcc + "; " + x;
    return bcc;
}

}  // namespace

// Hands the mail to Outlook, using a running instance or starting one, and either shows it or
// sends it. With synchronisation objects present it waits for their end event, without them the
// hand-over itself counts as success. Unlike SMTP it skips BeforeSend and AfterSend, so it logs by
// itself.
void TvPosljiEmail::send_outlook(Send& s) {
    const QString x = parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).trimmed();
    const bool extra = !FNoParam && PosljiNaBccNaslov;
    const QString naslov = mail_text(QStringLiteral("NASLOV_SMTP"));
    bool opened_splash = false;
    try {
        OutlookAutomation& automation = outlook_automation();
        std::unique_ptr<OutlookApplication> app = automation.active_object();
        const bool running = app != nullptr;
        if (!app) app = automation.create_object();
        if (!app) throw OutlookError(QStringLiteral("Outlook ni dosegljiv."));
        // The version text is cut at its first dot, so "16.0" gives 16. Below 12 ns stays null,
        // and then no account is chosen and no synchronisation is awaited.
        const int major = app->version().section(u'.', 0, 0).toInt();
        OutlookNamespace* ns = nullptr;
        if (major >= 12) {
            if (running) {
                ns = &app->session();
            } else {
                ns = &app->get_namespace(QStringLiteral("MAPI"));
                ns->get_default_folder(6);
            }
        }
        std::unique_ptr<OutlookMailItem> item = app->create_item(0);
        for (const QString& r : split_desktop_recipients(FPrejemnik)) item->recipients_add(r);
        for (const QString& r : split_desktop_recipients(FCC)) item->recipients_add(r).set_type(olCC);
        for (const QString& r : split_desktop_recipients(bcc_with_extra(FBCC, extra, x)))
            item->recipients_add(r).set_type(olBCC);
        item->set_subject(FZadeva);
        QString text;
        if (BrezPosiljatelja || FNoParam || !FPodjetjeZacTextBody.isEmpty()) {
            text = FPodjetjeZacTextBody == u"." ? FOpis : FPodjetjeZacTextBody + kCrLf + FOpis;
        } else {
            const QString opening = parameter_text(QStringLiteral("E_MAIL_ZAC_TEXT_PODJETJE"));
            // A signature in HTML suppresses both the company line and the parameter's opening.
            if (opening.isEmpty() && FHtmlSignature.isEmpty())
                text = sender_line(s.separator) + FOpis;
            else if (opening == u"." || !FHtmlSignature.isEmpty())
                text = FOpis;
            else
                text = opening + s.separator + FOpis;
        }
        // FOpis without an opening is passed as it stands; only a text with something put before
        // it is wrapped anew.
        if (s.html)
            item->set_html_body(text != FOpis ? html_wrapped(text) : FOpis);
        else
            item->set_body(text);
        const QStringList files = FZip && !ime_datoteke.isEmpty() ? QStringList{s.attachments.value(0)} : s.attachments;
        for (const QString& f : files) {
            const QString path = with_folder(f);
            if (QFileInfo(path).isFile()) item->attachments_add(path);
        }
        item->set_read_receipt_requested(mail_bool(QStringLiteral("READREQUEST_SMTP")) || FPotrdiloBranja);
        const int syncs = ns ? ns->sync_objects_count() : 0;
        // The handlers are connected before the mail is sent, so that an early end or error is not
        // missed.
        if (syncs > 0)
            ns->connect_sync_events(1, {[this] { OutlookSyncEnd(); },
                                        [this](int code, const QString& d) { OutlookSyncError(code, d); }});
        // Cleared before sending, so a result left from an earlier mail cannot end the wait.
        FMailSent = false;
        FMailError = false;
        if (FSplash) {
            // A window that is already open only gets a cancel button; one opened here is closed
            // here, which opened_splash remembers.
            if (splash_open()) {
                FSplash->AllowCancel(QStringLiteral("&Prekinitev"));
                FSplash->SetText(QStringLiteral("Pošiljam..."), true);
            } else {
                FSplash->Init(QStringLiteral("Pošiljam..."), true);
                opened_splash = true;
            }
        }
        if (ns) {
            // Accounts are counted from 1. The first whose address equals the configured sender,
            // whatever the case, is used; without a match the account is not set.
            for (int i = 1; i <= ns->accounts_count(); ++i) {
                if (ns->account_smtp_address(i).toUpper() == naslov.toUpper()) {
                    item->set_send_using_account(i);
                    break;
                }
            }
        }
        if (OutlookPreview) {
            item->display(false);
            // For a preview, success means that the window was shown, not that the user sent the
            // mail.
            FPrenosUspel = true;
        } else {
            item->recipients_resolve_all();
            item->send();
            if (syncs > 0) {
                ns->sync_object_start(1);
                // Ends with the end event, an error or the user's cancel. A cancel leaves
                // FMailSent false, so the send counts as failed. Handling events inside the loop
                // is what lets the cancel button work.
                while (!FMailSent && !FMailError && !(FSplash && FSplash->Cancelled)) {
                    clock().wait_ms(200);
                    user_interaction().process_events();
                }
                FPrenosUspel = FMailSent && !FMailError;
            } else {
                FPrenosUspel = true;
            }
        }
    } catch (const OutlookError& e) {
        ReportError("Napaka pri pošiljanju preko Outlook-a!\r\n" + e.text());
    } catch (const std::exception& e) {
        ReportError("Napaka pri pošiljanju preko Outlook-a!\r\n" + QString::fromStdString(e.what()));
    }
    // opened_splash is true only when FSplash exists, so no further test for null is needed.
    if (opened_splash && FSplash->Active) FSplash->Done();
    if (!FPrenosUspel) return;
    const bool copies = !FCC.isEmpty() || !FBCC.isEmpty() || extra;
    // Here the whole CC and BCC lists stand in the long text after their marks, and FPrejemnik
    // alone is the logged recipient.
    const QString c = copies ? " @CC@: " + FCC : QString();
    QString b;
    if (copies) {
        b = " @BCC@: " + FBCC;
        if (extra) b += (FBCC.isEmpty() ? QString() : QStringLiteral("; ")) + x;
    }
    write_log(FPrejemnik, c + b + " SMTP pošiljatelja: Outlook" + kCrLf + " E-pošta pošiljatelja: " + naslov);
}

// Hands the mail to the desktop's mail program through Simple MAPI in one blocking call. Like
// Outlook's channel it writes its own log entry.
void TvPosljiEmail::send_mapi(Send& s) {
    const QString x = parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).trimmed();
    const bool extra = !FNoParam && PosljiNaBccNaslov;
    // One list carries all the recipients; a "CC:" or "BCC:" prefix marks the copies and an entry
    // without a prefix is a To.
    QStringList recipients = split_desktop_recipients(FPrejemnik);
    for (const QString& r : split_desktop_recipients(FCC)) recipients << "CC:" + r;
    for (const QString& r : split_desktop_recipients(bcc_with_extra(FBCC, extra, x))) recipients << "BCC:" + r;
    QStringList paths;
    QStringList names;
    const QStringList files = FZip && !ime_datoteke.isEmpty() ? QStringList{s.attachments.value(0)} : s.attachments;
    for (const QString& f : files) {
        const QString path = with_folder(f);
        // A missing file is skipped before either list grows, so paths and names stay in step.
        if (!QFileInfo(path).isFile()) continue;
        paths << path;
        names << QFileInfo(path).fileName();
    }
    QString text = FNoParam ? "Opis: " + FOpis : sender_line(s.separator + s.separator) + FOpis;
    if (s.html && text != FOpis) text = html_wrapped(text);
    const QString naslov = mail_text(QStringLiteral("NASLOV_SMTP"));
    const int result = mapi_send_mail(naslov, FZadeva, text, recipients, paths, names,
                                      mail_bool(QStringLiteral("READREQUEST_SMTP")) || FPotrdiloBranja);
    // Zero is the only success; any other code goes into the error text.
    FPrenosUspel = result == 0;
    if (!FPrenosUspel) {
        QString reason = QStringLiteral("Pošiljanje prek programa za e-pošto (Simple MAPI) ni uspelo (koda %1).").arg(result);
        // Adds the likelier cause when the system has no Simple MAPI at all.
        if (!simple_mapi().installed()) reason += QStringLiteral(" Simple MAPI na tem sistemu ni na voljo.");
        ReportError(reason);
        return;
    }
    const QString c = extra ? QStringLiteral(" @CC@: ") : QString();
    const QString b = extra ? " @BCC@: " + x : QString();
    write_log(FPrejemnik, c + b + " SMTP pošiljatelja: " + mail_text(QStringLiteral("HOST_SMTP")) + kCrLf +
                              " E-pošta pošiljatelja: " + naslov);
}

QString send_email_direct(const SendEmailDirect& o) {
    QString result;
    QString error;
    {
        // The object lives in an inner block so that its destructor has removed the staged files
        // before the function returns or throws; the results needed later are copied out first.
        TvPosljiEmail mail;
        mail.FNastavitveServer = o.Server;
        mail.FDodajPot = o.DodajPot;
        mail.FBrisemDatoteko = o.BrisemDatoteko;
        mail.FZahtevajPotrditev = false;
        // Has to be set before the files are added, since DodajDatoteko stages each one at once.
        mail.stage_by_link = true;
        // Missing files are left out here, so DodajDatoteko does not wait for them.
        for (const QString& f : o.Files)
            if (!f.isEmpty() && QFileInfo::exists(f)) mail.DodajDatoteko(f);
        mail.FZadeva = o.Zadeva;
        mail.FPrejemnik = o.Prejemnik;
        mail.FOpisPoste = o.Opis;
        mail.FOpis = o.Opis;
        mail.FZip = o.Zip;
        mail.FZipDatoteka = o.ZipDatoteka;
        mail.FPotrdiloBranja = o.PotrdiloBranja;
        mail.FCC = o.CC;
        mail.FBCC = o.BCC;
        mail.BrezPosiljatelja = o.BrezPosiljatelja;
        mail.BrezPodpisaEPoste = o.BrezPodpisa;
        mail.FNoParam = o.NoParam;
        // With notices off, failures are kept in FErrorMessage, from which the exception below is
        // made.
        mail.FObvestila = false;
        // The "." means no opening, which compose_message also understands although it does not
        // read BrezPosiljatelja.
        if (o.BrezPosiljatelja) mail.FPodjetjeZacTextBody = QStringLiteral(".");
        // The constructor may have switched the extra copy on, so this has to come after it.
        if (o.BrezBccParametra || o.NoParam) mail.PosljiNaBccNaslov = false;
        mail.FCasCakanja = o.CasCakanja;
        const bool sent = mail.PosljiEmail();
        // Set before the throw below, so the caller learns the outcome even when the exception
        // comes.
        if (o.Poslano) *o.Poslano = sent;
        if (sent) {
            // The sent files as one text, such as "/p/a.pdf#/p/b.pdf".
            result = mail.ime_datoteke.join(u'#');
            if (o.BrisemDatoteko) {
                const qsizetype keep = std::max(0, mail.stevilo_rocno_dodanih_datotek);
                for (qsizetype i = 0; i < mail.ime_datoteke.size() - keep; ++i) QFile::remove(mail.ime_datoteke.at(i));
            }
        }
        if (o.Server) {
            o.Server->PrenosUspel = sent;
            // Hands the login's user and the possibly replaced refresh token back, so that the
            // caller can save them for the next send.
            if (sent && o.Server->AuthType == matXOAUTH2) {
                o.Server->Uporabnik = mail.LoginUser();
                o.Server->Geslo = mail.FOAuthRefreshToken;
                if (mail.UseGmail() || mail.UseGraph()) o.Server->OAuthENaslov = mail.SentFrom();
            }
        }
        if (!sent) error = mail.ErrorMessage();
    }
    // Thrown only when there is a text; a failed send without one returns an empty result, and
    // Poslano tells the difference.
    if (!error.isEmpty()) throw MailError("Napak pri pošiljanju sporočila: " + error);
    return result;
}

}  // namespace zeter
