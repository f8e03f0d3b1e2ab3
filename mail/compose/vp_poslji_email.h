#pragma once
// Tvf_poslji_email: the compose-and-send window ("Dokument po elektronski pošti"). It owns
// one mail service object, fills it from its controls and lets it send. Reached through
// show_compose_form, which fills the mail-compose point (modal, or direct: sent at once
// from the hidden form), or by a caller that creates it, adds attachments, sets the
// public fields and shows it.

#include "core/text/date_text.h"
#include "core/ui/splash.h"
#include "forms/base/vf_prazna.h"
#include "forms/interfaces/mail_compose.h"
#include "mail/compose/address_completion.h"
#include "mail/compose/template_codes.h"
#include "mail/service/poslji_email.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCheckBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace zeter {

class Tvf_poslji_email : public Tvf_prazna {
    Q_OBJECT

public:
    explicit Tvf_poslji_email(QWidget* parent = nullptr);
    ~Tvf_poslji_email() override;

    std::unique_ptr<TvPosljiEmail> FMail;
    bool FPreklici = false;
    TSplash splash;
    bool email_iz_parametra = false;
    int FIzbiraBesedila = 0;
    bool datoteka_shranjena = false;
    QString opis_poste;
    QString naslov;
    QString e_naslov;
    bool prikaz_obv_uspesen_prenos = true;
    bool onemogoci_splash = false;
    bool onemogoci_druge_emaile = false;
    int partner_za_kontaktne_osebe = 0;
    int prodajalna_za_prejemnike = 0;
    bool PotrdiloBranja = false;
    QString stevilka_dok;
    int leto_dok = 0;
    DateValue datum_dok = 0;
    QString dokument;
    bool lahko_odstranim_priponko = false;
    bool outlook_preview = false;
    bool upostevaj_cc_bcc = true;
    bool vedno_upostevaj_cc_bcc = false;
    bool MailPoslan = false;
    QString PoslanoPrejemnikom;

    // Controls.
    QLineEdit* db_posiljatelj;
    QLineEdit* db_email;
    QLineEdit* db_cc;
    QLineEdit* db_bcc;
    QLineEdit* db_zadeva;
    QPlainTextEdit* db_opis;
    QTextBrowser* db_opis_html;
    QTextBrowser* HtmlView;
    QLabel* lbl_podpis;
    QLabel* lbl_datoteke;
    QListWidget* datoteke_list;
    QLabel* lbl_datoteka;
    QCheckBox* cb_zip;
    QLineEdit* dbGeslo;
    QLabel* lblGeslo;
    QLabel* lbl_status;
    QProgressBar* meter;
    QPushButton* b_poslji;
    QPushButton* b_pokazi;
    QPushButton* b_konec;
    QPushButton* b_pregled_poslane;
    QPushButton* b_nastavitve;
    QPushButton* btnIzbiraNaslova;
    QPushButton* btnIzbiraPartnerja;
    QPushButton* btnIzbiraBesedila;
    QPushButton* btnIzbiraKonOsebe;
    QPushButton* btnProdajalna;
    QPushButton* btnIzbiraProdajalne;
    QPushButton* btnIzbiraZadeve;
    QPushButton* btnBrisiENaslov;
    QPushButton* btn_pregled;
    QPushButton* btn_dodaj_priponke;
    QPushButton* btn_odstrani_priponke;
    QPushButton* btn_pdf_geslo;
    QPushButton* bShraniPriloge;
    QPushButton* bShraniVArhiv;
    QListWidget* fList;  // the address suggestions

    // Completion state of the address fields.
    AddressCompletion completion;
    QLineEdit* TmpSender = nullptr;

    void FormShow() override;
    void FormCloseQuery(bool& CanClose) override;
    void FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) override;

    // Send step, for b_poslji and b_pokazi.
    void b_posljiClick(QPushButton* sender);
    void b_konecClick();
    void b_pregled_poslaneClick();
    void b_nastavitveClick();

    // Pickers.
    void btnIzbiraNaslovaClick();
    void choose_partner_recipient();
    void btnIzbiraKonOsebeClick();
    void btnProdajalnaClick();
    void btnIzbiraProdajalneClick();
    void btnIzbiraZadeveClick();
    void btnIzbiraBesedilaClick();
    void btnBrisiENaslovClick();
    // Appends a picked address to the active address field (db_email by default).
    void insert_picked_address(const QString& address);
    // The document the templates read.
    TemplateDocument template_document() const;
    // Refills the completion source.
    void fill_completion_source();
    void show_address_suggestions(QLineEdit* field);
    void close_address_suggestions(QLineEdit* field);
    void accept_address_suggestion(int row);
    // Leaving an address field: the address check.
    void db_ccExit(QLineEdit* field);

    // Attachments.
    void dodaj_datoteko(const QString& file);
    void refresh_attachment_list();
    void btn_dodaj_priponkeClick();
    void btn_odstrani_priponkeClick();
    void btn_pregledClick();
    void datoteke_listDblClick(int row);
    void bShraniPrilogeClick();
    void bShraniVArhivClick();
    // The password rule of the send step; false when the send must stop.
    bool apply_attachment_password();

    // The send without showing the form (the printing dialog's direct use): the show step
    // on the hidden form, no progress window, no stored CC/BCC unless always_cc_bcc, the
    // extra blind copy only with always_cc_bcc, then the send step. True when sent.
    bool send_direct(bool always_cc_bcc);

    // Runs the save dialog of an attachment and gives the chosen file (empty: cancelled);
    // tests replace it.
    using SaveDialogRunner = std::function<QString(QFileDialog& dialog)>;
    static SaveDialogRunner set_save_dialog_runner(SaveDialogRunner runner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF1(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF2(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF4(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF5(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF6(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF7(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF8(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    void vc_keyF12own(QObject*, quint16& key, Qt::KeyboardModifiers shift);
    bool address_key(QLineEdit* field, QKeyEvent* event);
    bool locked_recipient(const QString& message);
    int chosen_code(const QString& code_list);
    bool check_addresses();
    void postaStatus(const QString& text);
    void setup_mail_events();

    QLineEdit* last_address_field_ = nullptr;  // the address field that had the focus last
};

// What the form takes: the mail-compose point's request.
using SendEmailFormOptions = SendEmailRequest;

// Creates the form, prefills it and shows it or sends at once. Empty unless sent: the
// addresses (To " ; " CC " ; " BCC) or the attachment paths joined by "#".
QString show_compose_form(const SendEmailFormOptions& o);

// A test message with explicit server settings; true when it left. With XOAUTH2 the
// account's user, refresh token and display address come back.
bool send_test_email(const QString& server, int port, QString& user, QString& password, int encryption,
                     QString& address, TMailAuthType kind, const QString& sender);

}  // namespace zeter
