#pragma once
// Tvf_email_nast ("Nastavitve za elektronsko pošto"): the channel, the provider with its
// presets, the account, the sender, the signature and default copies, and which of the
// four stores keeps them. A test message checks a configuration; when it fails, the
// provider's other presets or a table of common ports are tried until one works.

#include "forms/newgen/vf_n_prazna.h"
#include "mail/service/poslji_email.h"

#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QWidget;

namespace zeter {

class EkranRadioGroup;
class TVNumericEdit;

struct TSmtpPonudnikNastavitev {
    QString Streznik;
    int Port = 0;
    int Enkripcija = 0;  // 0 none, 1 SSL, 2 TLS
    bool ObveznaAvtentikacija = false;
    TMailAuthType AuthType = matPlain;
};
struct TSmtpPonudnik {
    int ID = 0;
    QString Ime;
    std::vector<TSmtpPonudnikNastavitev> Nastavitve;
};
struct TSmtpNastavitve {
    QString Streznik;
    int port[6] = {0, 0, 0, 0, 0, 0};
};
struct TEmailNastavitve {
    QString host, email, racun, geslo;
    int port = 0;
    int Encrypt = 0;
    int Ponudnik = 0;            // 1-based position in the provider list, 0 hand entry
    int PonudnikNastavitev = 0;  // the provider's preset in use
    TMailAuthType AuthType = matNone;
};

// The nine providers; each server name is the setting "EPOSTA_STREZNIK_<ID>".
std::vector<TSmtpPonudnik> mail_provider_presets();
// The fallback ports of the hand-entered-server test.
std::vector<TSmtpNastavitve> mail_fallback_ports();
// Tests replace the presets and the port table; empty functions put the defaults back.
void set_mail_provider_presets(std::function<std::vector<TSmtpPonudnik>()> presets);
void set_mail_fallback_ports(std::function<std::vector<TSmtpNastavitve>()> ports);

class Tvf_email_nast : public Tvf_n_prazna {
    Q_OBJECT

public:
    explicit Tvf_email_nast(QWidget* parent = nullptr);
    ~Tvf_email_nast() override;

    TEmailNastavitve EmailNast;
    std::vector<TSmtpNastavitve> Ponudniki;
    std::vector<TSmtpPonudnik> SmtpPonudniki;
    bool Shrani = false;
    bool Spremenjen = false;
    QString tmpValue;

    QTabWidget* pc_nastavitve;
    EkranRadioGroup* rgNacin;
    QPushButton* cxButton1;
    QWidget* gpNast;
    EkranRadioGroup* rgPonudnik;
    QLineEdit* edHost;
    QLabel* lblHost;
    TVNumericEdit* nedPort;
    QLabel* lblPort;
    QComboBox* cbEncrypt;
    QLabel* lblEncrypt;
    QLineEdit* edUser;
    QPushButton* btnClearToken;
    QLineEdit* edPass;
    QPushButton* btnProviderDefault;
    QComboBox* cbAuth;
    QCheckBox* chkReadRequest;
    QCheckBox* chkLastAddress;
    QLineEdit* edMail;
    QLabel* lblMail;
    EkranRadioGroup* rgKam;
    QPlainTextEdit* meSignature;
    QCheckBox* chkHTML;
    QLineEdit* ed_eposta_CC;
    QLineEdit* ed_eposta_BCC;
    EkranRadioGroup* rgIzbiraBesedila;
    EkranRadioGroup* rgZacetekBesedila;
    TVNumericEdit* nedZamik;
    QLabel* lblZamik;
    QPushButton* btnPotrdi;
    QPushButton* btnPreklici;

    void FormShow() override;
    void FormResize() override;
    void FormCloseQuery(bool& CanClose) override;

    void rgNacinClick();
    // The window as high as its content (each channel shows other rows), within the work area.
    void fit_height_to_content();
    // That now and once more when the pending layout has run.
    void refit_height();
    // "Pomoč": the help page in the browser; no page or a failed open is told.
    void cxButton1Click();
    // sender: 0 the radio group (a user's click), 1 the test button, 2 none (code).
    void rgPonudnikClick(int sender);
    void cbAuthChange();
    void btnClearTokenClick();
    void btnProviderDefaultClick();
    void actPotrdiExecute();
    void actPrekliciExecute();

    void ReadControls();
    void ShowAccount();
    void ShowServer();
    int ProviderId(int position) const;
    int ProviderIndex(int id) const;
    bool ProviderRequiresLogin() const;
    bool CheckSettings(bool force);
    void TestCustomServer();
    // False when a store cannot be written (shown).
    bool SaveSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers);
    void vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers);
    // A test message with these values to the address; true when it left. XOAUTH2 gives
    // back the account's user and token.
    bool test_send(const QString& host, int port, int encryption, TMailAuthType kind, QString& user,
                   QString& password, QString& address, const QString& sender);
    void watch(QWidget* edit);
    bool in_show_ = false;
};

// Shows the mail settings modally.
void show_mail_settings();

}  // namespace zeter
