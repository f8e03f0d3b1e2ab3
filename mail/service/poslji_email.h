#pragma once
// TvPosljiEmail: the one object through which the system sends a mail. Its caller
// creates it, fills the message and its attachments, calls PosljiEmail once and frees
// it. The send checks the settings, stages the attachments in a private folder (or packs
// them into a ZIP archive), sends through the channel of the settings (0 the own SMTP
// client, or for OAuth2 accounts the Gmail API or Microsoft Graph; 1 Outlook; 2 Simple
// MAPI) and writes one LOGDAT row per message sent.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zeter {

class TSplash;
using PTSplash = TSplash*;
class MailApiSender;
struct MimeMessage;
class MimeStream;

enum TMailAuthType { matNone = 0, matMD5 = 1, matNTLM = 2, matGSSAPI = 3, matXOAUTH2 = 4, matPlain = 5 };

// Explicit server settings of a trial send; owned by the caller.
class TNastavitveServer {
public:
    QString Streznik;
    int Vrata = 0;
    int Sifriranje = 0;  // 0 none, 1 TLS from the first byte ("SSL"), 2 STARTTLS ("TLS")
    QString Uporabnik;
    QString Geslo;       // with XOAUTH2 the refresh token
    QString ENaslov;
    QString OAuthENaslov;
    TMailAuthType AuthType = matNone;
    QString PodpisEPoste;
    bool PrenosUspel = false;
};

// The problem send_email_direct reports ("Napak pri pošiljanju sporočila: ...").
class MailError : public std::runtime_error {
public:
    explicit MailError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

using TMailStatusEvent = std::function<void(const QString& status)>;
using TNotifyEvent = std::function<void()>;
using TMailWorkEvent = std::function<void(qint64 sent, qint64 total)>;
using TZipProgressEvent = std::function<void(double share)>;
using TZipItemFailureEvent = std::function<void(const QString& file, int error_class, const QString& reason)>;

// Error classes of a ZIP item failure: the file cannot be opened, anything else.
enum ZipItemErrorClass { zip_error_other = 0, zip_error_open = 4 };

class TvPosljiEmail {
public:
    TvPosljiEmail();
    ~TvPosljiEmail();
    TvPosljiEmail(const TvPosljiEmail&) = delete;
    TvPosljiEmail& operator=(const TvPosljiEmail&) = delete;

    // Adds one attachment: waits up to ten seconds for a file that is not there yet,
    // protects a PDF with PdfGeslo, copies it into the private folder.
    void DodajDatoteko(const QString& ime_dat);
    // The attachments' file names joined by ", ".
    QString ImenaDatotek() const;
    // Sends the message; true when it left (PrenosUspel).
    bool PosljiEmail();
    // The OAuth2 login of the current send (the API channels); see the SMTP channel.
    bool Login();
    // Keeps a new refresh token in the server object or the store in force.
    void StoreRefreshToken(const QString& token);

    // Published properties.
    const QString& BCC() const { return FBCC; }
    void setBCC(const QString& v) { FBCC = v; }
    bool BrisemDatoteko() const { return FBrisemDatoteko; }
    void setBrisemDatoteko(bool v) { FBrisemDatoteko = v; }
    const QString& CC() const { return FCC; }
    void setCC(const QString& v) { FCC = v; }
    bool DodajPot() const { return FDodajPot; }
    void setDodajPot(bool v) { FDodajPot = v; }
    const QString& ErrorMessage() const { return FErrorMessage; }
    bool MaileError() const { return FMailError; }
    bool MailSent() const { return FMailSent; }
    bool Obvestila() const { return FObvestila; }
    void setObvestila(bool v) { FObvestila = v; }
    void setOnMailDisconnect(TNotifyEvent e) { FOnMailDisconnect = std::move(e); }
    void setOnMailStatus(TMailStatusEvent e) { FOnMailStatus = std::move(e); }
    void setOnMailWork(TMailWorkEvent e) { FOnMailWork = std::move(e); }
    void setOnMailWorkBegin(TNotifyEvent e) { FOnMailWorkBegin = std::move(e); }
    void setOnMailWorkEnd(TNotifyEvent e) { FOnMailWorkEnd = std::move(e); }
    void setOnZipStart(TNotifyEvent e) { FOnZipStart = std::move(e); }
    void setOnZipEnd(TNotifyEvent e) { FOnZipEnd = std::move(e); }
    void setOnZipItemProgress(TZipProgressEvent e) { FOnZipItemProgress = std::move(e); }
    void setOnZipProgress(TZipProgressEvent e) { FOnZipProgress = std::move(e); }
    void setOnZipItemFailure(TZipItemFailureEvent e) { FOnZipItemFailure = std::move(e); }
    const QString& Opis() const { return FOpis; }
    void setOpis(const QString& v) { FOpis = v; }
    const QString& OpisPoste() const { return FOpisPoste; }
    void setOpisPoste(const QString& v) { FOpisPoste = v; }
    const QString& PdfGeslo() const { return FPdfGeslo; }
    void setPdfGeslo(const QString& v) { FPdfGeslo = v; }
    const QString& PodjetjeZacTextBody() const { return FPodjetjeZacTextBody; }
    void setPodjetjeZacTextBody(const QString& v) { FPodjetjeZacTextBody = v; }
    const QString& Posiljatelj() const { return FPosiljatelj; }
    void setPosiljatelj(const QString& v) { FPosiljatelj = v; }
    bool PotrdiloBranja() const { return FPotrdiloBranja; }
    void setPotrdiloBranja(bool v) { FPotrdiloBranja = v; }
    const QString& Prejemnik() const { return FPrejemnik; }
    void setPrejemnik(const QString& v) { FPrejemnik = v; }
    bool PrenosPrekinjen() const { return FPrenosPrekinjen; }
    bool PrenosUspel() const { return FPrenosUspel; }
    PTSplash Splash() const { return FSplash; }
    void setSplash(PTSplash v) { FSplash = v; }
    const QString& TempPath() const { return FTempPath; }
    void setTempPath(const QString& v) { FTempPath = v; }
    const QString& Zadeva() const { return FZadeva; }
    void setZadeva(const QString& v) { FZadeva = v; }
    bool ZahtevajPotrditev() const { return FZahtevajPotrditev; }
    void setZahtevajPotrditev(bool v) { FZahtevajPotrditev = v; }
    bool Zip() const { return FZip; }
    void setZip(bool v) { FZip = v; }
    const QString& ZipDatoteka() const { return FZipDatoteka; }
    void setZipDatoteka(const QString& v) { FZipDatoteka = v; }
    const QString& ZipGeslo() const { return FZipGeslo; }
    void setZipGeslo(const QString& v) { FZipGeslo = v; }
    const QString& LogDatEMail() const { return FLogDatEMail; }
    const QString& LogDatOpis2() const { return FLogDatOpis2; }
    const QString& HtmlSignature() const { return FHtmlSignature; }
    void setHtmlSignature(const QString& v) { FHtmlSignature = v; }
    bool PodpisNastavljen() const { return FPodpisNastavljen; }
    void setPodpisNastavljen(bool v) { FPodpisNastavljen = v; }
    const QString& OAuthRefreshToken() const { return FOAuthRefreshToken; }
    void setOAuthRefreshToken(const QString& v) { FOAuthRefreshToken = v; }
    // The API senders, made on first use (nullptr while no login library installed one).
    MailApiSender* Gmail();
    MailApiSender* Graph();
    // The login name the send ended with and the From address of the last message sent.
    const QString& LoginUser() const { return login_user_; }
    const QString& SentFrom() const { return sent_from_; }
    bool UseGmail() const { return FUseGmailAPI; }
    bool UseGraph() const { return FUseGraphAPI; }
    TNastavitveServer* NastavitveServer() const { return FNastavitveServer; }
    void setNastavitveServer(TNastavitveServer* v) { FNastavitveServer = v; }

    // Fields.
    QString FBCC;
    bool FBrisemDatoteko = true;
    QString FCC;
    bool FDodajPot = true;
    QString FErrorMessage;
    bool FMailSent = false;
    bool FMailError = false;
    bool FObvestila = true;
    TNotifyEvent FOnMailDisconnect;
    TMailStatusEvent FOnMailStatus;
    TMailWorkEvent FOnMailWork;
    TNotifyEvent FOnMailWorkBegin;
    TNotifyEvent FOnMailWorkEnd;
    TNotifyEvent FOnZipStart;
    TNotifyEvent FOnZipEnd;
    TZipProgressEvent FOnZipItemProgress;
    TZipProgressEvent FOnZipProgress;
    TZipItemFailureEvent FOnZipItemFailure;
    QString FOpis;
    QString FOpisPoste;
    QString FPdfGeslo;
    QString FPodjetjeZacTextBody;
    QString FPosiljatelj;
    bool FPotrdiloBranja = false;
    QString FPrejemnik;
    bool FPrenosPrekinjen = false;
    bool FPrenosUspel = false;
    PTSplash FSplash = nullptr;
    bool FCloseSplash = false;
    QString FTempPath;
    QString FZadeva;
    bool FZahtevajPotrditev = true;
    bool FZip = false;
    QString FZipDatoteka;
    QString FZipGeslo;
    int stevilo_napak = 0;
    int stevilo_napak_open = 0;
    QString FLogDatEMail;
    QString FLogDatOpis2;
    QString FHtmlSignature;
    bool FPodpisNastavljen = false;
    TNastavitveServer* FNastavitveServer = nullptr;
    QString FOAuthToken;
    QString FOAuthRefreshToken;
    bool FUseGmailAPI = false;
    bool FUseGraphAPI = false;
    QStringList ime_datoteke;
    QStringList tmp_datoteke;
    int stevilo_rocno_dodanih_datotek = 0;
    bool FPosljiKotHTML = false;
    bool FNoParam = false;
    bool BrezPodpisaEPoste = false;
    bool BrezPosiljatelja = false;
    bool OutlookPreview = false;
    bool PosljiNaBccNaslov = false;
    int FCasCakanja = 0;  // the socket time-out in seconds; 0: EPOSTA_CAS_CAKANJA
    // The staged copy may be a hard link to the file: set by a form-less send, which only
    // reads its staged files and removes them at the end (no preview edits a copy there).
    bool stage_by_link = false;
    // PDF attachments that could not be protected: the send stops with this reason.
    QString FPdfNapaka;

    // Every reported problem: kept in ErrorMessage, shown when Obvestila.
    void ReportError(const QString& text);
    // Outlook's synchronisation events.
    void OutlookSyncError(int code, const QString& description);
    void OutlookSyncEnd();

private:
    struct Send;
    void send_smtp(Send& s);
    // The steps of send_smtp.
    QString read_smtp_settings(Send& s);  // the reason the password cannot be read, if any
    void choose_smtp_channel(Send& s);
    bool add_recipients(Send& s);
    bool check_addresses(const Send& s, QStringList& envelope, QString& sender_address);
    MimeMessage compose_message(const Send& s);
    void send_through_api(const QByteArray& message, const QString& sender, const QString& failed_head);
    void send_through_smtp(Send& s, MimeStream& stream, const QStringList& envelope, const QString& sender_address,
                           const QString& failed_head);
    void send_outlook(Send& s);
    void send_mapi(Send& s);
    bool connect_and_login(Send& s);
    void stage_zip(QStringList& staged);
    void BeforeSend();
    void AfterSend();
    void pause();
    void status(const QString& text);
    // A channel's connection or transfer failure: a warning box, or in unattended
    // sends (Obvestila off) the reason the caller gets.
    void channel_failure(const QString& text);
    QString sender_line(const QString& separator) const;
    void write_log(const QString& recipients, const QString& long_text);

    std::unique_ptr<MailApiSender> FGmailAPI;
    std::unique_ptr<MailApiSender> FGraphAPI;
    Send* send_ = nullptr;  // the send under way
    QString login_user_;    // the login name the client ended with
    QString sent_from_;     // the From address of the last message sent
};

// Sends one message without a form (arguments in the order of the callers). The
// attachment paths joined by "#" after a send, else empty; a problem the mail service
// reports throws MailError "Napak pri pošiljanju sporočila: ...".
struct SendEmailDirect {
    bool DodajPot = true;
    bool BrisemDatoteko = false;
    QString Zadeva;
    QStringList Files;
    QString Prejemnik;
    bool Zip = false;
    QString ZipDatoteka;
    bool BrezBccParametra = false;
    QString Opis;
    bool unused1 = false;
    bool PotrdiloBranja = false;
    QString CC;
    QString BCC;
    bool unused2 = false;
    TNastavitveServer* Server = nullptr;
    bool BrezPodpisa = false;
    bool NoParam = false;
    bool BrezPosiljatelja = false;
    int CasCakanja = 0;       // the socket time-out in seconds; 0: EPOSTA_CAS_CAKANJA
    bool* Poslano = nullptr;  // set to whether the message left (the result is empty without attachments)
};
QString send_email_direct(const SendEmailDirect& options);

// Adds the addresses of a text to the list: "," counts as ";", every part is trimmed,
// parts without "@" are dropped. A part is added as it stands ("Ime <naslov@...>" too);
// the send checks each as a mailbox.
void AddAddresses(QStringList& list, const QString& text);

}  // namespace zeter
