/*
 * Shows, tests and stores the settings for sending mail. FormShow reads them from the store in
 * force into EmailNast and the controls; ReadControls brings typed values back before a test or a
 * save. Confirming sets Shrani and closes the form, and FormCloseQuery then checks the input,
 * tests the server if something changed and hands over to SaveSettings, which writes one of four
 * stores. Spremenjen records whether the settings differ from those last loaded or tested, and
 * in_show_ keeps the filling of controls from counting as a change. Providers appear as a position
 * in the radio group, where 0 is manual entry, but are stored by their ID.
 */
#include "mail/compose/vp_email_nast.h"

#include "core/crypto/crypto_error.h"
#include "core/settings/program_parameters.h"
#include "core/settings/settings.h"
#include "core/sql/activity_log.h"
#include "core/state/company_state.h"
#include "core/system/open_with_program.h"
#include "core/ui/messages.h"
#include "core/ui/splash.h"
#include "forms/base/window_frame.h"
#include "forms/controls/vnumeric_edit.h"
#include "forms/interfaces/param_dialog.h"
#include "mail/compose/current_page_tabs.h"
#include "mail/compose/mail_radio_group.h"
#include "mail/compose/vp_poslji_email.h"
#include "mail/oauth/gmail_api.h"
#include "mail/oauth/msid.h"
#include "mail/settings/mail_settings.h"
#include "paramdialog/ekran/radio_group.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zeter {

namespace {

// The function lives in a static local, so it exists at the first call whatever the order of
// start-up. While it is empty, the built-in list is used.
std::function<std::vector<TSmtpPonudnik>()>& presets_source() {
    static std::function<std::vector<TSmtpPonudnik>()> f;
    return f;
}
std::function<std::vector<TSmtpNastavitve>()>& ports_source() {
    static std::function<std::vector<TSmtpNastavitve>()> f;
    return f;
}

// The keys the stores hold, in the order they are emptied.
const char* const kKeys[] = {"NASLOV_SMTP",    "PROVIDER_SMTP", "PROVIDER_SMTP_SET", "HOST_SMTP",
                             "PORT_SMTP",      "SSL_SMTP",      "USER_SMTP",         "PASS_SMTP_NEW",
                             "PASS_SMTP",      "OAUTH_TOKEN_SMTP", "AUTHENTICATION_SMTP", "AUTH_TYPE_SMTP",
                             "TIP_SMTP",       "READREQUEST_SMTP", "OFFER_LAST_RECIPIENT_ADDRESS", "EPOSTA_CC",
                             "EPOSTA_BCC",     "EPOSTA_PODPIS", "IZBIRA_BESEDILA",   "ZACETEK_BESEDILA",
                             "EPOSTA_ZAMIK"};

// The position is the encryption number used in the presets, in cbEncrypt and in SSL_SMTP: 0 none,
// 1 SSL, 2 TLS. Reordering would change the meaning of stored settings.
const char* const kEncryption[] = {"Brez", "SSL", "TLS"};

// The database stores keep the signature as PODPIS_HTML.
QString database_key(const char* key) {
    const QString k = QString::fromLatin1(key);
    return k == QLatin1String("EPOSTA_PODPIS") ? QStringLiteral("PODPIS_HTML") : k;
}

bool shared_store_open() { return shared_parameters() && shared_parameters()->is_open(); }

// Stores 1 and 3 need their parameter store.
bool store_available(int store) {
    if (store == mail_store_shared) return shared_store_open();
    if (store == mail_store_database) return parameter_store_is_open();
    return true;
}

// Shared by FormCloseQuery and SaveSettings, which both encipher the password and can both fail at
// it.
QString cannot_encipher(const CryptoError& e) {
    return QString::fromUtf8("Gesla ni mogoče šifrirati, zato nastavitve niso shranjene.\r\n") + e.text();
}

TSmtpPonudnikNastavitev preset(const QString& server, int port, int encryption, bool login, TMailAuthType kind) {
    return {server, port, encryption, login, kind};
}

}  // namespace

// Gives the list set by set_mail_provider_presets, or else the built-in one. In the built-in list
// each server name can be replaced through the setting EPOSTA_STREZNIK_ with the provider's ID, so
// EPOSTA_STREZNIK_2 changes both Arnes presets at once.
std::vector<TSmtpPonudnik> mail_provider_presets() {
    if (presets_source()) return presets_source()();
    auto server = [](int id, const char* fallback) {
        return read_setting(QString(), QStringLiteral("EPOSTA_STREZNIK_%1").arg(id), QString::fromLatin1(fallback))
            .toString();
    };
    const QString amis = server(1, "smtp.amis.net"), arnes = server(2, "mail.arnes.si"),
                  gmail = server(3, "smtp.gmail.com"), hotmail = server(4, "smtp-mail.outlook.com"),
                  office = server(5, "smtp.office365.com"), siol = server(6, "mail.siol.net"),
                  t2 = server(7, "mail.t-2.net"), teletv = server(8, "smtp.tele-tv.si"),
                  telemach = server(9, "smtp.telemach.net");
    // The ID is what gets stored, so it must not be given to another provider; IDs 3 and 5 are
    // also tested by number in the form. The first preset of a provider is its default, and the
    // form indexes into the presets without asking whether there are some, so each provider needs
    // at least one.
    return {
        {1, "Amis", {preset(amis, 25, 0, false, matPlain)}},
        {2, "Arnes", {preset(arnes, 465, 1, true, matPlain), preset(arnes, 587, 2, true, matPlain)}},
        {3, "Gmail", {preset(gmail, 465, 1, true, matXOAUTH2), preset(gmail, 587, 2, true, matXOAUTH2)}},
        {4, "Hotmail", {preset(hotmail, 587, 2, true, matPlain)}},
        {5, "Office 365/Outlook.com", {preset(office, 587, 2, true, matXOAUTH2)}},
        {6, "Siol", {preset(siol, 465, 1, true, matPlain)}},
        {7, "T-2", {preset(t2, 465, 1, true, matPlain), preset(t2, 587, 2, true, matPlain), preset(t2, 25, 2, false, matPlain)}},
        {8, "TELE-TV", {preset(teletv, 25, 0, false, matPlain)}},
        {9, "Telemach", {preset(telemach, 587, 2, true, matPlain)}},
    };
}

// The ports that TestCustomServer tries in turn when the typed settings fail. The name is searched
// for within the typed server name, and the zeros are unused places that the test skips.
std::vector<TSmtpNastavitve> mail_fallback_ports() {
    if (ports_source()) return ports_source()();
    std::vector<TSmtpNastavitve> rows;
    for (const char* name : {"SIOL", "T-2", "AMIS", "TELEMACH;LJ_KABEL;TRIERA", "GMAIL"})
        rows.push_back({QString::fromLatin1(name), {465, 587, 25, 0, 0, 0}});
    return rows;
}

// The form copies the presets when it is made, so a change reaches forms opened afterwards.
void set_mail_provider_presets(std::function<std::vector<TSmtpPonudnik>()> presets) {
    presets_source() = std::move(presets);
}
void set_mail_fallback_ports(std::function<std::vector<TSmtpNastavitve>()> ports) { ports_source() = std::move(ports); }

Tvf_email_nast::Tvf_email_nast(QWidget* parent) : Tvf_n_prazna(parent) {
    setObjectName(QStringLiteral("vf_email_nast"));
    setWindowTitle(QString::fromUtf8("Nastavitve za elektronsko pošto"));
    // Loaded before the radio group is built, because its items are made from this list.
    SmtpPonudniki = mail_provider_presets();

    pc_nastavitve = new CurrentPageTabs(this);
    pc_nastavitve->setObjectName(QStringLiteral("pc_nastavitve"));
    auto* ts_osnovno = new QWidget;
    auto* ts_dodatno = new QWidget;
    pc_nastavitve->addTab(ts_osnovno, QStringLiteral("&1.Osnovno"));
    pc_nastavitve->addTab(ts_dodatno, QStringLiteral("&2.Dodatno"));

    rgNacin = new MailRadioGroup(QString::fromUtf8("Način pošiljanja elektronske pošte"),
                                  {"Preko programa Merko", "Preko Microsoft Outlook", "Preko MAPI (Thunderbird,...)"},
                                  1, ts_osnovno);
    rgNacin->setObjectName(QStringLiteral("rgNacin"));
    // The workstation's mail programs of Windows are not on this system.
    if (auto* outlook = rgNacin->findChild<QAbstractButton*>(QStringLiteral("item_1")))
        outlook->setToolTip(QString::fromUtf8("Na tem sistemu ni na voljo: Microsoft Outlook teče samo v Windows."));
    if (auto* mapi = rgNacin->findChild<QAbstractButton*>(QStringLiteral("item_2")))
        mapi->setToolTip(QString::fromUtf8("Na tem sistemu ni na voljo: MAPI obstaja samo v Windows."));
    cxButton1 = new QPushButton(QString::fromUtf8("Pomoč"), ts_osnovno);
    // Manual entry takes position 0, so the provider at index i of SmtpPonudniki stands at
    // position i + 1. ProviderId and ProviderIndex rest on this.
    QStringList providers{QString::fromUtf8("Ročni vnos")};
    for (const TSmtpPonudnik& p : SmtpPonudniki) providers << p.Ime;
    gpNast = new QWidget(ts_osnovno);
    rgPonudnik = new MailRadioGroup(QString::fromUtf8("Ponudnik e-pošte"), providers, 2, gpNast);
    rgPonudnik->setObjectName(QStringLiteral("rgPonudnik"));
    edHost = new QLineEdit(gpNast);
    lblHost = new QLabel(gpNast);
    nedPort = new TVNumericEdit(gpNast);
    nedPort->setNumericType(VNumericType::vntInteger);
    nedPort->setNumericXMask(QStringLiteral("#####0"));
    nedPort->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);  // never narrower than it asks
    lblPort = new QLabel(gpNast);
    cbEncrypt = new QComboBox(gpNast);
    for (const char* e : kEncryption) cbEncrypt->addItem(QString::fromLatin1(e));
    lblEncrypt = new QLabel(gpNast);
    edUser = new QLineEdit(gpNast);
    btnClearToken = new QPushButton(QStringLiteral("Reset"), gpNast);
    btnClearToken->setToolTip(QStringLiteral("Resetiraj sejo (token)"));
    edPass = new QLineEdit(gpNast);
    edPass->setEchoMode(QLineEdit::Password);
    btnProviderDefault = new QPushButton(QStringLiteral("Preveri/popravi nastavitve"), gpNast);
    cbAuth = new QComboBox(gpNast);
    // ReadControls casts the chosen index straight to TMailAuthType, so these six items must stay
    // in the order of its values.
    cbAuth->addItems({"[Ni izbrano]", "CRAM-MD5/DIGEST-MD5", "NTLM", "GSSAPI", "XOAUTH2", "PLAIN/LOGIN"});
    auto* host_row = new QHBoxLayout;
    host_row->addWidget(edHost);
    host_row->addWidget(lblHost);
    auto* port_row = new QHBoxLayout;
    port_row->addWidget(nedPort);
    port_row->addWidget(lblPort);
    port_row->addWidget(new QLabel(QString::fromUtf8("Šifriranje"), gpNast));
    port_row->addWidget(cbEncrypt);
    port_row->addWidget(lblEncrypt);
    auto* user_row = new QHBoxLayout;
    user_row->addWidget(edUser);
    user_row->addWidget(btnClearToken);
    auto* server = new QFormLayout;
    server->addRow(QString::fromUtf8("Strežnik"), host_row);
    server->addRow(QStringLiteral("Vrata"), port_row);
    server->addRow(QString::fromUtf8("Uporabniško ime za E-pošto"), user_row);
    server->addRow(QStringLiteral("Geslo za E-pošto"), edPass);
    server->addRow(QString::fromUtf8("Način avtentikacije"), cbAuth);
    server->addRow(QString(), btnProviderDefault);
    auto* np = new QVBoxLayout(gpNast);
    np->setContentsMargins(0, 0, 0, 0);
    np->addWidget(rgPonudnik);
    np->addLayout(server);

    chkReadRequest = new QCheckBox(QString::fromUtf8("Zahtevaj potrdilo o branju pošte"), ts_osnovno);
    chkLastAddress = new QCheckBox(QStringLiteral("Ponujaj zadnji naslov prejemnika"), ts_osnovno);
    edMail = new QLineEdit(ts_osnovno);
    lblMail = new QLabel(QString::fromUtf8("E-Naslov pošiljatelja (Vaš E-mail)"), ts_osnovno);
    // The index of the item is used directly as the number of the store, here and in SaveSettings,
    // so the four texts must keep their order.
    rgKam = new MailRadioGroup(
        QStringLiteral("Kam shranim nastavitve"),
        {QString::fromUtf8("v register windows uporabnika (ločeno za vsak računalnik vendar za vse baze)"),
         QString::fromUtf8("v podatkovno bazo skupna.fdb (nastavitve skupne vsem uporabnikom programa Merko)"),
         QStringLiteral("v register windows uporabnika samo za to bazo"),
         QString::fromUtf8("v podatkovno bazo samo za to bazo (nastavitve skupne vsem uporabnikom programa Merko "
                           "za to bazo)")},
        1, ts_osnovno);
    rgKam->setObjectName(QStringLiteral("rgKam"));
    auto* o = new QVBoxLayout(ts_osnovno);
    auto* top = new QHBoxLayout;
    top->addWidget(rgNacin, 1);
    top->addWidget(cxButton1, 0, Qt::AlignTop);
    o->addLayout(top);
    o->addWidget(gpNast);
    o->addWidget(chkReadRequest);
    o->addWidget(chkLastAddress);
    o->addWidget(lblMail);
    o->addWidget(edMail);
    o->addWidget(rgKam);
    o->addStretch(1);  // a taller window leaves its room below, not between a label and its field

    auto* signature = new QGroupBox(QStringLiteral("Podpis"), ts_dodatno);
    meSignature = new QPlainTextEdit(signature);
    meSignature->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(signature))->addWidget(meSignature);
    chkHTML = new QCheckBox(QStringLiteral("Elektronsko pošto pošiljam v HTML obliki"), ts_dodatno);
    auto* copies = new QGroupBox(QStringLiteral("Privzete vrednosti CC in BCC"), ts_dodatno);
    ed_eposta_CC = new QLineEdit(copies);
    ed_eposta_BCC = new QLineEdit(copies);
    auto* cl = new QFormLayout(copies);
    cl->addRow(QStringLiteral("CC"), ed_eposta_CC);
    cl->addRow(QStringLiteral("BCC"), ed_eposta_BCC);
    rgIzbiraBesedila = new MailRadioGroup(QStringLiteral(" Izbira \"F2 Izbira besedila\""),
                                           {"Besedilo dodam v Opis", QString::fromUtf8("Besedilo dodam pred obstoječ Opis")},
                                           1, ts_dodatno);
    rgZacetekBesedila = new MailRadioGroup(QString::fromUtf8(" V začetek opisa "),
                                            {"Dodam podjetje pošiljatelja", "Ne dodam podjetja pošiljatelja"}, 1,
                                            ts_dodatno);
    nedZamik = new TVNumericEdit(ts_dodatno);
    nedZamik->setNumericType(VNumericType::vntInteger);
    nedZamik->setNumericXMask(QStringLiteral("#####0"));
    nedZamik->setToolTip(QString::fromUtf8("Časovni zamik (milisekund) pri pošiljanju sporočila."));
    lblZamik = new QLabel(QString::fromUtf8("Časovni zamik pri pošiljanju sporočila"), ts_dodatno);
    auto* d = new QVBoxLayout(ts_dodatno);
    d->addWidget(signature, 1);
    d->addWidget(chkHTML);
    d->addWidget(copies);
    d->addWidget(rgIzbiraBesedila);
    d->addWidget(rgZacetekBesedila);
    auto* delay = new QHBoxLayout;
    delay->addWidget(lblZamik);
    delay->addWidget(nedZamik);
    d->addLayout(delay);

    btnPotrdi = new QPushButton(QStringLiteral("F9 Potrdi"), this);
    btnPreklici = new QPushButton(QString::fromUtf8("Esc Prekliči"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnPotrdi);
    buttons->addWidget(btnPreklici);
    auto* root = new QVBoxLayout(this);
    root->addWidget(pc_nastavitve, 1);
    root->addLayout(buttons);
    resize(640, 720);

    // Each tab as high as its own rows: the window follows the tab shown.
    connect(pc_nastavitve, &QTabWidget::currentChanged, this, [this] { refit_height(); });
    connect(rgNacin, &EkranRadioGroup::clicked_item, this, [this] { rgNacinClick(); });
    connect(rgIzbiraBesedila, &EkranRadioGroup::clicked_item, this, [this] { rgNacinClick(); });
    connect(rgZacetekBesedila, &EkranRadioGroup::clicked_item, this, [this] { rgNacinClick(); });
    // The argument of rgPonudnikClick names the caller: 0 for a click by the user, 1 for the test
    // button, 2 for filling the form.
    connect(rgPonudnik, &EkranRadioGroup::clicked_item, this, [this] { rgPonudnikClick(0); });
    // This signal also comes when code sets the index, which is why cbAuthChange asks in_show_
    // before it marks a change.
    connect(cbAuth, &QComboBox::currentIndexChanged, this, [this] { cbAuthChange(); });
    connect(btnClearToken, &QPushButton::clicked, this, [this] { btnClearTokenClick(); });
    connect(btnProviderDefault, &QPushButton::clicked, this, [this] { btnProviderDefaultClick(); });
    connect(cxButton1, &QPushButton::clicked, this, [this] { cxButton1Click(); });
    connect(btnPotrdi, &QPushButton::clicked, this, [this] { actPotrdiExecute(); });
    connect(btnPreklici, &QPushButton::clicked, this, [this] { actPrekliciExecute(); });
    // The edits whose change calls for a new test of the server. eventFilter compares their value
    // on entry with that on leaving.
    for (QWidget* w : {static_cast<QWidget*>(edHost), static_cast<QWidget*>(nedPort), static_cast<QWidget*>(cbEncrypt),
                       static_cast<QWidget*>(edUser), static_cast<QWidget*>(edPass), static_cast<QWidget*>(edMail),
                       static_cast<QWidget*>(nedZamik)})
        watch(w);
    vc_key->bind(vk::F9, this, &Tvf_email_nast::vc_keyF9);
    vc_key->bind(vk::Escape, this, &Tvf_email_nast::vc_keyEscape);
}

Tvf_email_nast::~Tvf_email_nast() = default;

// The address of the help page is a setting and has no default, so an empty one ends in a message.
void Tvf_email_nast::cxButton1Click() {
    const QString page = read_setting(QString(), QStringLiteral("EPOSTA_POMOC_STRAN"), QString()).toString().trimmed();
    if (page.isEmpty()) {
        show_info(QString::fromUtf8("Stran s pomočjo za nastavitve e-pošte ni nastavljena."));
        return;
    }
    const OpenResult opened = open_with_program(page);
    if (!opened.ok)
        show_error(QString::fromUtf8("Strani s pomočjo \"%1\" ni mogoče odpreti.\r\n%2").arg(page, opened.error));
}

void Tvf_email_nast::watch(QWidget* edit) {
    edit->installEventFilter(this);
    // The property tells the watched edits apart from other objects whose events pass through the
    // same filter.
    edit->setProperty("nast_watch", true);
}

// Marks the settings as changed when a watched edit is left with another value than it had on
// entry. Port 25 changed to 587 counts; a text typed and put back does not. One tmpValue is
// enough, as one edit has the focus at a time.
bool Tvf_email_nast::eventFilter(QObject* watched, QEvent* event) {
    if (watched->property("nast_watch").toBool() &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QString value;
        if (auto* e = qobject_cast<QLineEdit*>(watched)) value = e->text();
        if (auto* c = qobject_cast<QComboBox*>(watched)) value = QString::number(c->currentIndex());
        if (event->type() == QEvent::FocusIn)
            tmpValue = value;
        else if (value != tmpValue)
            Spremenjen = true;
    }
    return Tvf_n_prazna::eventFilter(watched, event);
}

// Turns a position in the radio group into the ID that is stored. Manual entry and a position
// beyond the list give 0.
int Tvf_email_nast::ProviderId(int position) const {
    if (position < 1 || position > int(SmtpPonudniki.size())) return 0;
    return SmtpPonudniki[std::size_t(position - 1)].ID;
}

// The reverse of ProviderId. An ID that is not in the list gives 0, so settings of a provider that
// has been dropped open as manual entry.
int Tvf_email_nast::ProviderIndex(int id) const {
    for (std::size_t i = 0; i < SmtpPonudniki.size(); ++i)
        if (SmtpPonudniki[i].ID == id) return int(i) + 1;
    return 0;
}

// True when each of the provider's presets needs a login. The built-in Arnes has two that do, so
// it is true; T-2 has a third, on port 25, that does not, so it is false. Manual entry gives
// false.
bool Tvf_email_nast::ProviderRequiresLogin() const {
    const int p = EmailNast.Ponudnik;
    if (p < 1 || p > int(SmtpPonudniki.size())) return false;
    for (const TSmtpPonudnikNastavitev& n : SmtpPonudniki[std::size_t(p - 1)].Nastavitve)
        if (!n.ObveznaAvtentikacija) return false;
    return true;
}

// Brings the typed values into EmailNast. A group or box with nothing chosen reports -1, which is
// taken as 0. PonudnikNastavitev has no control of its own and stays as it is.
void Tvf_email_nast::ReadControls() {
    EmailNast.Ponudnik = std::max(0, rgPonudnik->item_index());
    EmailNast.host = edHost->text().trimmed();
    EmailNast.port = nedPort->AsInteger();
    EmailNast.Encrypt = std::max(0, cbEncrypt->currentIndex());
    EmailNast.AuthType = TMailAuthType(std::max(0, cbAuth->currentIndex()));
    EmailNast.racun = edUser->text();
    EmailNast.geslo = edPass->text();
    EmailNast.email = edMail->text();
}

// The account edits are filled first, since rgPonudnikClick reads them back into EmailNast and
// would otherwise overwrite the loaded account with old text.
void Tvf_email_nast::ShowAccount() {
    edUser->setText(EmailNast.racun);
    edPass->setText(EmailNast.geslo);
    edMail->setText(EmailNast.email);
    rgPonudnik->set_item_index(EmailNast.Ponudnik);
    rgPonudnikClick(2);
}

// Writes the server values both to the edits and to the labels. rgPonudnikClick shows the edits
// for manual entry and the labels for a provider, so both must hold the same values.
void Tvf_email_nast::ShowServer() {
    edHost->setText(EmailNast.host);
    lblHost->setText(EmailNast.host);
    nedPort->setAsInteger(EmailNast.port);
    lblPort->setText(QString::number(EmailNast.port));
    // A stored number outside 0 to 2 would reach past the end of kEncryption.
    const int e = std::clamp(EmailNast.Encrypt, 0, 2);
    lblEncrypt->setText(QString::fromLatin1(kEncryption[e]));
    cbEncrypt->setCurrentIndex(e);
    if (cbAuth->currentIndex() != int(EmailNast.AuthType)) {
        cbAuth->setCurrentIndex(int(EmailNast.AuthType));
        cbAuthChange();
    }
    // Has to stay behind the change of cbAuth: through cbAuthChange that can empty edPass, and
    // here the account and the token held in EmailNast are put back.
    if (EmailNast.AuthType == matXOAUTH2) {
        edUser->setText(EmailNast.racun);
        edPass->setText(EmailNast.geslo);
        edMail->setText(EmailNast.email);
    }
}

// Loads the settings from the store in force. in_show_ is set throughout, so the signals of the
// controls neither mark a change nor clear the password.
void Tvf_email_nast::FormShow() {
    in_show_ = true;
    Tvf_n_prazna::FormShow();
    int store = mail_store_in_force();
    // Without its parameter store a database store can be neither read nor written.
    if (!store_available(store)) store = mail_store_registry;
    rgKam->set_item_index(store);
    const bool registry = store == mail_store_registry || store == mail_store_registry_database;
    auto text = [store](const char* key) { return mail_store_text(store, QString::fromLatin1(key)); };
    auto number = [store](const char* key, int def) { return mail_store_int(store, QString::fromLatin1(key), def); };
    EmailNast.Ponudnik = ProviderIndex(number("PROVIDER_SMTP", 0));
    EmailNast.PonudnikNastavitev = number("PROVIDER_SMTP_SET", 0);
    EmailNast.host = text("HOST_SMTP");
    // A registry store without a port starts with 25, a database store with 0.
    EmailNast.port = number("PORT_SMTP", registry ? 25 : 0);
    EmailNast.racun = text("USER_SMTP");
    QString password;
    // A password that cannot be read must not keep the form from opening; it is shown as empty and
    // can be typed again.
    try {
        read_mail_password(password, store);
    } catch (const std::exception&) {
        password.clear();
    }
    EmailNast.geslo = password;
    EmailNast.email = text("NASLOV_SMTP");
    chkReadRequest->setChecked(number("READREQUEST_SMTP", 0) != 0);
    chkLastAddress->setChecked(number("OFFER_LAST_RECIPIENT_ADDRESS", 0) != 0);
    const int channel = number("TIP_SMTP", 0);
    // The clamps keep a damaged number within the items of the group. With three channels, a
    // stored 7 becomes 2.
    rgNacin->set_item_index(std::clamp(channel, 0, 2));
    EmailNast.Encrypt = number("SSL_SMTP", 0);
    EmailNast.AuthType = TMailAuthType(std::clamp(number("AUTH_TYPE_SMTP", 0), 0, 5));
    ed_eposta_CC->setText(text("EPOSTA_CC"));
    ed_eposta_BCC->setText(text("EPOSTA_BCC"));
    chkHTML->setChecked(channel == 2 ? number("TIP_HTML_MAPI", registry ? 1 : 0) != 0 : number("TIP_HTML", 0) != 0);
    // The signature has one key in the registry and another in the databases; database_key makes
    // the same change when saving.
    meSignature->setPlainText(registry ? text("EPOSTA_PODPIS") : text("PODPIS_HTML"));
    rgIzbiraBesedila->set_item_index(number("IZBIRA_BESEDILA", 0));
    rgZacetekBesedila->set_item_index(number("ZACETEK_BESEDILA", 0));
    nedZamik->setAsInteger(number("EPOSTA_ZAMIK", 0));
    ShowServer();
    // Runs after ShowServer and ends in rgPonudnikClick(2), which sets what is visible for the
    // provider and keeps the loaded server values.
    ShowAccount();
    rgNacinClick();
    // Reset after all controls are filled, so the form starts as unchanged whatever the steps
    // above have set.
    Shrani = false;
    Spremenjen = false;
    in_show_ = false;
}

void Tvf_email_nast::FormResize() {
    Tvf_n_prazna::FormResize();
    // The base form's scaler moves the buttons of the radio groups to where they stood
    // when the form was made (a hidden tab's never placed); the groups place them again
    // for their size.
    for (EkranRadioGroup* group : findChildren<EkranRadioGroup*>()) group->arrange();
}

// Shows the rows that belong to the chosen channel: 0 sends from the program itself, 1 through
// Outlook, 2 through MAPI. The HTML box is set again from the store, because MAPI keeps its choice
// under a key of its own, with HTML as the default.
void Tvf_email_nast::rgNacinClick() {
    const int channel = std::max(0, rgNacin->item_index());
    gpNast->setVisible(channel == 0);
    chkHTML->setVisible(channel != 1);
    edMail->setVisible(channel != 2);
    lblMail->setVisible(channel != 2);
    lblZamik->setVisible(channel == 0);
    nedZamik->setVisible(channel == 0);
    const int store = mail_store_in_force();
    if (channel == 0)
        chkHTML->setChecked(mail_store_int(store, QStringLiteral("TIP_HTML"), 0) != 0);
    else if (channel == 1)
        chkHTML->setChecked(false);
    else
        chkHTML->setChecked(mail_store_int(store, QStringLiteral("TIP_HTML_MAPI"), 1) != 0);
    // Hidden rows change the height the form needs.
    refit_height();
}

void Tvf_email_nast::refit_height() {
    // The height follows the rows now shown, once more after the pending layout (and a
    // showing's zoom) has run.
    pc_nastavitve->updateGeometry();
    fit_height_to_content();
    QTimer::singleShot(0, this, [this] { fit_height_to_content(); });
}

// Gives the window the height of its visible rows and keeps its width. The layout is activated
// first so that the hints count rows just shown or hidden.
void Tvf_email_nast::fit_height_to_content() {
    if (QLayout* l = layout()) l->activate();
    int wanted = std::max(minimumSizeHint().height(), sizeHint().height());
    if (const QScreen* s = screen()) {
        const QRect area = s->availableGeometry();
        // The frame counts too: on a screen with 1040 usable pixels and a frame of 40, the form
        // gets 1000 at most.
        wanted = std::min(wanted, area.height() - window_frame_extra(this).height());
    }
    // Leaves the size alone when it already fits, which spares a needless resize and the arranging
    // that FormResize does.
    if (wanted > 0 && wanted != height()) resize(width(), wanted);
}

// Switches the form between manual entry and a provider. A user's click (0) loads the provider's
// preset and marks a change, the test button (1) loads it and runs the test, and filling the form
// (2) keeps the stored server values.
void Tvf_email_nast::rgPonudnikClick(int sender) {
    const int position = std::max(0, rgPonudnik->item_index());
    const bool hand = position == 0;
    for (QWidget* w : {static_cast<QWidget*>(edHost), static_cast<QWidget*>(nedPort),
                       static_cast<QWidget*>(cbEncrypt)})
        w->setVisible(hand);
    for (QWidget* w : {lblHost, lblPort, lblEncrypt}) w->setVisible(!hand);
    const int id = ProviderId(position);
    // IDs 3 and 5 are the providers whose built-in presets use XOAUTH2, so only they have a token
    // to reset.
    btnClearToken->setVisible(id == 3 || id == 5);
    // ShowServer at the end can write the account from EmailNast into the edits, so what the user
    // has typed is first taken over.
    EmailNast.racun = edUser->text();
    EmailNast.geslo = edPass->text();
    EmailNast.email = edMail->text();
    bool tested = false;
    if (hand) {
        btnProviderDefault->setText(QStringLiteral("Preveri/popravi nastavitve"));
        EmailNast.PonudnikNastavitev = 0;
    } else {
        btnProviderDefault->setText(QStringLiteral("Privzete nastavitve ponudnika in test"));
        const auto& presets = SmtpPonudniki[std::size_t(position - 1)].Nastavitve;
        // A preset number means something only within its provider. After a change of provider, or
        // when the number is past the end, the first preset is taken: number 1 with a provider
        // that has a single preset becomes 0.
        if (position != EmailNast.Ponudnik || EmailNast.PonudnikNastavitev < 0 ||
            EmailNast.PonudnikNastavitev >= int(presets.size()))
            EmailNast.PonudnikNastavitev = 0;
        if (sender != 2 && !in_show_) {
            const TSmtpPonudnikNastavitev& p = presets[std::size_t(EmailNast.PonudnikNastavitev)];
            EmailNast.host = p.Streznik;
            EmailNast.port = p.Port;
            EmailNast.Encrypt = p.Enkripcija;
            EmailNast.AuthType = p.AuthType;
        }
        if (sender == 1) {
            // Set before the login checks, because ProviderRequiresLogin looks the provider up
            // through EmailNast.Ponudnik.
            EmailNast.Ponudnik = position;
            tested = true;
            const bool oauth = EmailNast.AuthType == matXOAUTH2;
            const QString login = QString::fromUtf8("Ta ponudnik zahteva prijavo z uporabniškim imenom in geslom!");
            if (ProviderRequiresLogin() && EmailNast.racun.trimmed().isEmpty()) return show_error_and_focus(login, edUser);
            // With XOAUTH2 no password is typed, so an empty one does not stop the test.
            if (ProviderRequiresLogin() && EmailNast.geslo.trimmed().isEmpty() && !oauth)
                return show_error_and_focus(login, edPass);
            if (EmailNast.email.trimmed().isEmpty() && !oauth)
                return show_error_and_focus(QString::fromUtf8("Vpiši e-naslov pošiljatelja"), edMail);
            if (!EmailNast.email.contains('@') || !EmailNast.email.contains('.'))
                return show_error_and_focus(QString::fromUtf8("Napačen e-naslov pošiljatelja"), edMail);
            // Forced, because the user asked for a test even if nothing has changed.
            if (CheckSettings(true))
                show_info(QStringLiteral("Nastavitve so pravilne."));
            else
                show_error_and_focus(
                    EmailNast.racun.trimmed().isEmpty()
                        ? QString::fromUtf8("Pošiljane preko tega ponudnika ni mogoče ali pa zahteva prijavo z "
                                            "uporabniškim imenom in geslom!")
                        : QString::fromUtf8("Pošiljane preko tega ponudnika ni mogoče ali pa je napačno uporabniško "
                                            "ime ali geslo!"),
                    edUser);
        }
    }
    // After a test the fields are left alone here: CheckSettings has already shown the values that
    // work, and after a failure the typed ones stay for correction.
    if (!tested) ShowServer();
    if (sender == 0) Spremenjen = true;
}

// XOAUTH2 works with a token, so the password cannot be typed. Outside FormShow a password left
// over from another method is cleared as well; during FormShow the loaded one must stay.
void Tvf_email_nast::cbAuthChange() {
    const bool oauth = cbAuth->currentIndex() == int(matXOAUTH2);
    edPass->setEnabled(!oauth);
    if (!in_show_) {
        Spremenjen = true;
        if (!edPass->isEnabled()) edPass->clear();
    }
}

void Tvf_email_nast::btnClearTokenClick() {
    if (edUser->text().trimmed().isEmpty()) show_info(QString::fromUtf8("Vnesi uporabniško ime."));
    TVGmailAPI::ClearToken(edUser->text().trimmed());
    TVMSID::ClearToken(edUser->text().trimmed());
    // With XOAUTH2 this field holds a copy of the token, which would otherwise be saved again with
    // the settings.
    edPass->clear();
}

// One button serves two tests: manual entry goes to TestCustomServer, a provider to its presets.
void Tvf_email_nast::btnProviderDefaultClick() {
    if (std::max(0, rgPonudnik->item_index()) == 0)
        TestCustomServer();
    else
        rgPonudnikClick(1);
}

// The one place through which this form sends test messages. User, password and address are taken
// by reference and may come back changed, so the callers hand in copies and decide for themselves
// what to keep.
bool Tvf_email_nast::test_send(const QString& host, int port, int encryption, TMailAuthType kind, QString& user,
                               QString& password, QString& address, const QString& sender) {
    return send_test_email(host, port, user, password, encryption, address, kind, sender);
}

// Tests the settings and, with a provider, looks for another preset if they fail. Without a change
// since the last load or successful test it returns true at once, unless forced. A success clears
// Spremenjen, so the check on closing does not send a second message.
bool Tvf_email_nast::CheckSettings(bool force) {
    if (!Spremenjen && !force) return true;
    ReadControls();
    TSplash busy;
    busy.Init(QStringLiteral("Preverjam trenutno nastavitev..."));
    bool ok = false;
    QString user = EmailNast.racun, password = EmailNast.geslo, address = EmailNast.email;
    if (EmailNast.Ponudnik == 0) {
        ok = test_send(EmailNast.host, EmailNast.port, EmailNast.Encrypt, EmailNast.AuthType, user, password, address,
                       EmailNast.email);
    } else {
        const TSmtpPonudnik& provider = SmtpPonudniki[std::size_t(EmailNast.Ponudnik - 1)];
        int current = EmailNast.PonudnikNastavitev;
        // An index outside the presets falls back to the first one, so the comparison below has a
        // valid row.
        if (current < 0 || current >= int(provider.Nastavitve.size())) current = 0;
        const TSmtpPonudnikNastavitev& cp = provider.Nastavitve[std::size_t(current)];
        if (cp.Streznik != EmailNast.host || cp.Port != EmailNast.port || cp.Enkripcija != EmailNast.Encrypt ||
            cp.AuthType != EmailNast.AuthType) {
            Spremenjen = true;
            // The values shown do not match the preset they are said to come from, so no preset
            // has been tested yet and the loop below must leave none out. If the preset says 465
            // with SSL and the form holds 25 without encryption, the preset itself is tried too.
            current = -1;
        }
        const bool oauth = EmailNast.AuthType == matXOAUTH2;
        const bool no_login = (EmailNast.geslo.trimmed().isEmpty() && !oauth) || EmailNast.racun.trimmed().isEmpty();
        const bool needs_login =
            provider.Nastavitve[std::size_t(std::clamp(EmailNast.PonudnikNastavitev, 0,
                                                       int(provider.Nastavitve.size()) - 1))]
                .ObveznaAvtentikacija;
        // If the preset needs a login and none is given, the send is skipped and ok stays false,
        // which leads on to the presets that work without one.
        if (!(no_login && needs_login))
            ok = test_send(EmailNast.host, EmailNast.port, EmailNast.Encrypt, EmailNast.AuthType, user, password,
                           address, EmailNast.email);
        // With XOAUTH2 at providers 3 and 5 the search through the other presets is left out, and
        // the result of the first test stands.
        if (!ok && !(oauth && (provider.ID == 3 || provider.ID == 5))) {
            busy.SetText(QStringLiteral("Trenutna nastavitev ne deluje.\r\nPreverjam druge nastavitve tega ponudnika..."));
            Spremenjen = true;
            // Every other preset is tried: the last one that works is kept.
            for (int i = 0; i < int(provider.Nastavitve.size()); ++i) {
                if (i == current) continue;
                const TSmtpPonudnikNastavitev& p = provider.Nastavitve[std::size_t(i)];
                // Without a user name or password a preset that needs a login is not worth the
                // wait for a failed connection.
                if (p.ObveznaAvtentikacija && (EmailNast.geslo.trimmed().isEmpty() || EmailNast.racun.trimmed().isEmpty()))
                    continue;
                // Fresh copies for each try, so values changed by a failed one do not get into the
                // next.
                QString u = EmailNast.racun, pw = EmailNast.geslo, a = EmailNast.email;
                if (!test_send(p.Streznik, p.Port, p.Enkripcija, p.AuthType, u, pw, a, EmailNast.email)) continue;
                // The working preset goes into EmailNast alone; the controls follow through
                // ShowServer below. FormCloseQuery then saves these values and not those that
                // failed.
                EmailNast.PonudnikNastavitev = i;
                EmailNast.host = p.Streznik;
                EmailNast.port = p.Port;
                EmailNast.Encrypt = p.Enkripcija;
                EmailNast.AuthType = p.AuthType;
                ok = true;
            }
        }
    }
    busy.Done();
    if (ok) {
        // Signing in with XOAUTH2 can return another user name and a token. For the other methods
        // the typed account is kept.
        if (EmailNast.AuthType == matXOAUTH2) {
            EmailNast.racun = user;
            EmailNast.geslo = password;
        }
        Spremenjen = false;
        ShowServer();
    }
    return ok;
}

// Tests a server entered by hand by sending to an address the user confirms. If that fails, it
// tries the usual ports of a known provider whose name occurs in the server's name, and writes a
// combination that works into the form.
void Tvf_email_nast::TestCustomServer() {
    ReadControls();
    const bool oauth = EmailNast.AuthType == matXOAUTH2;
    if (EmailNast.host.isEmpty()) return show_info(QString::fromUtf8("Vpišite strežnik za odhodno pošto!"));
    // Port 25 may work without an account, and XOAUTH2 finds the user while signing in, so neither
    // needs a name here.
    if (EmailNast.racun.trimmed().isEmpty() && EmailNast.port != 25 && !oauth)
        return show_info(QString::fromUtf8("Vpišite ime pošiljateljevega računa!"));
    // The sender's own address is offered as the recipient, and the user may replace it in the
    // dialog.
    QString recipient = EmailNast.email;
    auto dialog = create_param_dialog(QStringLiteral("Testni naslov za e-pošto"));
    if (!dialog) return;
    dialog->add_edit(QString::fromUtf8("Vpišite naslov za e-pošto na katerega pošljem testno sporočilo"), recipient,
                     recipient);
    if (dialog->ShowModal() == kModalCancel) return;
    if (recipient.trimmed().isEmpty())
        return show_info(QString::fromUtf8("Nimam naslova e-pošte na katerega pošljem testno sporočilo!"));
    TSplash busy;
    busy.Init(QString::fromUtf8("Pošiljam testno e-pošto ..."));
    QString user = EmailNast.racun, password = EmailNast.geslo, address = recipient.trimmed();
    if (test_send(EmailNast.host, EmailNast.port, EmailNast.Encrypt, EmailNast.AuthType, user, password, address,
                  EmailNast.email)) {
        busy.Done();
        show_info(QString::fromUtf8("Testno sporočilo je bilo uspešno poslano. Vpisane nastavitve so pravilne!"));
        // A passed test clears the mark of a change. Fields that are rewritten below for XOAUTH2
        // set it again, so the altered account is tested once more when saving.
        Spremenjen = false;
        if (oauth) {
            if (edUser->text() != user) edUser->setText(user), Spremenjen = true;
            if (edMail->text() != address) edMail->setText(address), Spremenjen = true;
            if (edPass->text() != password) edPass->setText(password), Spremenjen = true;
        }
        return;
    }
    busy.SetText(QStringLiteral("Vpisane nastavitve niso pravilne! Testiram privzete nastavitve ..."));
    Ponudniki = mail_fallback_ports();
    const QString host = EmailNast.host.toUpper();
    const bool has_login = !EmailNast.racun.trimmed().isEmpty() && !EmailNast.geslo.isEmpty();
    bool fixed = false;
    for (const TSmtpNastavitve& row : Ponudniki) {
        // Upper case on both sides makes the search ignore case: "mail.siol.net" contains "SIOL",
        // so that row's ports are tried.
        if (!host.contains(row.Streznik.toUpper())) continue;
        bool row_done = false;
        // Without a login the SIOL row is tried as 465 with SSL and TLS, then 587 with both, then
        // 25 with SSL, TLS and no encryption. The first success sets row_done, which passes over
        // the row's remaining ports.
        for (int port : row.port) {
            if (port <= 0 || row_done) continue;
            std::vector<int> tries{1, 2};
            // Port 25 without encryption only when no login would go over it in clear.
            if (port == 25 && !has_login) tries.push_back(0);
            for (int enc : tries) {
                QString u = EmailNast.racun, pw = EmailNast.geslo, a = recipient.trimmed();
                if (!test_send(EmailNast.host, port, enc, EmailNast.AuthType, u, pw, a, EmailNast.email)) continue;
                // Both the controls and EmailNast get the new values, because ReadControls runs
                // again before saving and takes what the controls show.
                nedPort->setAsInteger(port);
                cbEncrypt->setCurrentIndex(enc);
                EmailNast.port = port;
                EmailNast.Encrypt = enc;
                if (oauth) {
                    edUser->setText(u);
                    edPass->setText(pw);
                }
                show_info(QString::fromUtf8("Nastavitve so popravljene. Testno sporočilo je bilo uspešno poslano."));
                row_done = fixed = true;
                // Ends the tries of encryption for this port; row_done then ends those of the
                // other ports.
                break;
            }
        }
    }
    busy.Done();
    if (fixed)
        Spremenjen = false;
    else
        show_info(QStringLiteral("Nastavitve niso pravilne"));
}

// Checks and saves before the form may close after a confirmation. Closing without Shrani, as on
// cancel, passes straight through after the base form's own check. The checks go from the account
// to the server test to the permissions, and each failure puts the focus on the field concerned.
void Tvf_email_nast::FormCloseQuery(bool& CanClose) {
    Tvf_n_prazna::FormCloseQuery(CanClose);
    if (!CanClose || !Shrani) return;
    // Set at the start, so each early return below keeps the form open with what was typed. Only
    // SaveSettings at the end can turn it back to true.
    CanClose = false;
    ReadControls();
    // The checks of account and server concern mail sent by the program itself; for Outlook and
    // MAPI they are passed over.
    const bool own = std::max(0, rgNacin->item_index()) == 0;
    const bool provider = EmailNast.Ponudnik > 0;
    const bool oauth = EmailNast.AuthType == matXOAUTH2;
    const int store = std::max(0, rgKam->item_index());
    const QString login = QString::fromUtf8("Ta ponudnik zahteva prijavo z uporabniškim imenom in geslom!");
    const QString remarks = current_company().menuji_opombe.toUpper();
    if (own && provider && EmailNast.racun.trimmed().isEmpty() && ProviderRequiresLogin())
        return show_error_and_focus(login, edUser);
    if (own && provider && EmailNast.geslo.trimmed().isEmpty() && ProviderRequiresLogin())
        return show_error_and_focus(login, edPass);
    // The password as it would be stored; without the installation's key nothing can be.
    QString stored_password;
    try {
        stored_password = encipher_mail_secret(EmailNast.geslo);
    } catch (const CryptoError& e) {
        return show_error_and_focus(cannot_encipher(e), edPass);
    }
    // The limit applies to the enciphered text, which can be longer than the password typed. An
    // XOAUTH2 token is exempt.
    if (own && !oauth && stored_password.size() > 150)
        return show_error_and_focus(QString::fromUtf8("Vnešeno geslo je predolgo."), edPass);
    if (own && EmailNast.email.trimmed().isEmpty())
        return show_error_and_focus(QString::fromUtf8("Vpiši e-naslov pošiljatelja"), edMail);
    if (own && (!EmailNast.email.contains('@') || !EmailNast.email.contains('.')))
        return show_error_and_focus(QString::fromUtf8("Napačen e-naslov pošiljatelja"), edMail);
    // Sends a test only if something has changed. It may also switch EmailNast to another preset
    // of the provider, and that one is then saved.
    if (own && provider && !CheckSettings(false))
        return show_error_and_focus(
            EmailNast.racun.trimmed().isEmpty()
                ? QString::fromUtf8("Pošiljane preko tega ponudnika ni mogoče ali pa zahteva prijavo z uporabniškim "
                                    "imenom in geslom!")
                : QString::fromUtf8("Pošiljane preko tega ponudnika ni mogoče ali pa je napačno uporabniško ime ali "
                                    "geslo!"),
            edUser);
    // A provider brings its server and port from the preset, so these are asked for only with
    // manual entry.
    if (own && !provider && EmailNast.host.isEmpty()) return show_error_and_focus(QStringLiteral("Vpiši SMTP Host"), edHost);
    if (own && !provider && EmailNast.port <= 0) return show_error_and_focus(QStringLiteral("Vpiši SMTP Port"), nedPort);
    // Marks in the company's remarks can forbid changes: this one blocks all saving, the next one
    // just the two stores that are shared with other users.
    if (remarks.contains(QLatin1String("*PP_EMAIL_PARAM")))
        return show_error_and_focus(QString::fromUtf8("Prepoved spreminjanja parametrov in nastavitev za e-pošto."), rgKam);
    if ((store == 1 || store == 3) && remarks.contains(QLatin1String("*PP_EMAIL_SKUPNA")))
        return show_error_and_focus(QString::fromUtf8("Spreminjanje skupnih nastavitev za e-pošto ni dovoljeno.\r\n"
                                                      "Nastavitve lahko shranite v register windows uporabnika."),
                                    rgKam);
    // The store chosen in the form may be a database whose parameters are not open. It is refused
    // here, before SaveSettings begins to empty the other stores.
    if (!store_available(store))
        return show_error_and_focus(QString::fromUtf8("Nastavitev ni mogoče shraniti v podatkovno bazo, ker njeni "
                                                      "parametri niso odprti.\r\nNastavitve lahko shranite v "
                                                      "register windows uporabnika."),
                                    rgKam);
    // Stands last, as the one failure the user may override: a server entered by hand can be saved
    // although its test failed, for instance while there is no connection.
    if (own && !provider && !CheckSettings(false) &&
        !ask_confirmation(QStringLiteral("Test povezave na strežnik ni uspel.\r\nAli želite vseeno shraniti nastavitve?"),
                          QStringLiteral("Napaka pri povezavi na strežnik")))
        return;
    CanClose = SaveSettings();
}

// Gathers the settings into one map and writes it to the chosen store. It relies on FormCloseQuery
// having filled EmailNast through ReadControls and checked it. False means nothing may close yet.
bool Tvf_email_nast::SaveSettings() {
    const int channel = std::max(0, rgNacin->item_index());
    const int store = std::max(0, rgKam->item_index());
    // Outlook, channel 1, has no HTML choice in this form, so the value is off there whatever the
    // hidden box holds.
    bool html = channel != 1 && chkHTML->isChecked();
    const bool oauth = EmailNast.AuthType == matXOAUTH2;
    // Enciphered before anything is written: a missing key leaves every store as it was.
    QString secret;
    try {
        secret = encipher_mail_secret(EmailNast.geslo);
    } catch (const CryptoError& e) {
        show_error_and_focus(cannot_encipher(e), edPass);
        return false;
    }
    // A signature typed as plain text gets line ends that HTML shows: "Lep pozdrav" becomes "Lep
    // pozdrav&nbsp;<br>". Lines that already end in <br> are left alone, so saving twice does not
    // add a second one. A text that contains the word HTML is taken as finished.
    if (html && !meSignature->toPlainText().toUpper().contains(QLatin1String("HTML"))) {
        QStringList lines = meSignature->toPlainText().split('\n');
        for (QString& line : lines)
            if (!line.endsWith(QLatin1String("<br>"))) line += QStringLiteral("&nbsp;<br>");
        // The field is rewritten because the map below takes the signature from it.
        meSignature->setPlainText(lines.join('\n'));
    }
    QMap<QString, QVariant> v;
    v["NASLOV_SMTP"] = EmailNast.email;
    // EmailNast holds the position in the group; the ID is stored, so it stays right if the list
    // is put in another order.
    v["PROVIDER_SMTP"] = ProviderId(EmailNast.Ponudnik);
    v["PROVIDER_SMTP_SET"] = EmailNast.PonudnikNastavitev;
    v["HOST_SMTP"] = EmailNast.host;
    v["PORT_SMTP"] = EmailNast.port;
    v["SSL_SMTP"] = EmailNast.Encrypt;
    v["USER_SMTP"] = EmailNast.racun;
    v["AUTHENTICATION_SMTP"] = EmailNast.geslo.trimmed().isEmpty() ? 0 : 1;
    v["AUTH_TYPE_SMTP"] = int(EmailNast.AuthType);
    const bool database_store = store == mail_store_shared || store == mail_store_database;
    if (oauth) {
        // In a database store an empty token is not written, so one already stored there remains.
        // A registry store takes the empty value too.
        if (!database_store || !EmailNast.geslo.trimmed().isEmpty()) v["OAUTH_TOKEN_SMTP"] = secret;
        v["PASS_SMTP_NEW"] = QString();
        v["PASS_SMTP"] = QString();
    } else {
        // The secret goes into the key of the method in use and the keys of the other method are
        // emptied, so no password or token of an earlier choice stays behind. PASS_SMTP is emptied
        // in both cases.
        v["PASS_SMTP_NEW"] = secret;
        v["PASS_SMTP"] = QString();
        v["OAUTH_TOKEN_SMTP"] = QString();
    }
    v["TIP_SMTP"] = channel;
    v["READREQUEST_SMTP"] = chkReadRequest->isChecked() ? 1 : 0;
    v["OFFER_LAST_RECIPIENT_ADDRESS"] = chkLastAddress->isChecked() ? 1 : 0;
    v["EPOSTA_CC"] = ed_eposta_CC->text();
    v["EPOSTA_BCC"] = ed_eposta_BCC->text();
    // Writes the key of the current channel alone; the HTML choice of the other one is kept.
    // rgNacinClick reads them in the same way.
    v[channel == 2 ? "TIP_HTML_MAPI" : "TIP_HTML"] = html ? 1 : 0;
    v["EPOSTA_PODPIS"] = meSignature->toPlainText();
    v["IZBIRA_BESEDILA"] = std::max(0, rgIzbiraBesedila->item_index());
    v["ZACETEK_BESEDILA"] = std::max(0, rgZacetekBesedila->item_index());
    v["EPOSTA_ZAMIK"] = nedZamik->AsInteger();

    // Empties the listed keys in one of the two registry sections: the one for this database or
    // the one common to all databases.
    auto clear_registry = [](bool this_database) {
        const QString section = mail_registry_section(this_database);
        for (const char* key : kKeys) write_mail_setting_at(section, QString::fromLatin1(key), QString());
    };
    // Uses the map by reference, so it has to be complete before the first call.
    auto write_registry = [&v](bool this_database) {
        const QString section = mail_registry_section(this_database);
        for (auto it = v.cbegin(); it != v.cend(); ++it) write_mail_setting_at(section, it.key(), it.value());
    };
    // Besides writing its own store, a case can empty others so that old values do not remain
    // beside the new ones. The database store empties both registry sections, the shared store
    // also this database's parameters, and the registry store the section of this database.
    switch (store) {
    case mail_store_database:
        clear_registry(true);
        clear_registry(false);
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            set_program_parameter("BAZA_" + database_key(it.key().toLatin1().constData()), it.value());
        break;
    case mail_store_shared:
        clear_registry(true);
        clear_registry(false);
        // Parameters of this database can be emptied only while their store is open; the shared
        // store can be saved without it.
        if (parameter_store_is_open())
            for (const char* key : kKeys) set_program_parameter("BAZA_" + database_key(key), QString());
        for (auto it = v.cbegin(); it != v.cend(); ++it)
            if (!set_shared_parameter(database_key(it.key().toLatin1().constData()), it.value())) {
                show_error(QString::fromUtf8("Nastavitev ni bilo mogoče shraniti v skupna.fdb."));
                // False goes back through CanClose, so the form stays open and another store can
                // be chosen.
                return false;
            }
        break;
    case mail_store_registry:
        clear_registry(true);
        write_registry(false);
        if (current_company().user_id >= 0)
            for (const char* key : {"PASS_SMTP_NEW", "PASS_SMTP"}) write_mail_setting_at(QString(), key, QString());
        break;
    // The remaining store is the registry section for this database; the other stores are left as
    // they are.
    default:
        write_registry(true);
        break;
    }
    // The log gets the number of the store and the sender's address, but no password or token.
    log_activity(QStringLiteral("MAIL"), QStringLiteral("NAST_MAIL"), QStringLiteral("1"),
                 QStringLiteral("MAIL nastavitve"),
                 "Nastavitve maila shranjene v " + QString::number(store) + " popravljene na e-mail " + EmailNast.email,
                 QString());
    return true;
}

// Confirms the form by closing it with Shrani set, which makes FormCloseQuery check and save.
void Tvf_email_nast::actPotrdiExecute() {
    // F9 leaves the focus in the edit being typed in. Moving it to the button makes that edit lose
    // the focus, so eventFilter sees the new value and sets Spremenjen before the close check asks
    // for it.
    btnPotrdi->setFocus();
    Shrani = true;
    try {
        accept();
    } catch (const std::exception& e) {
        // Nothing unforeseen leaves the key handler: the form stays with what was typed.
        show_error(QString::fromUtf8("Nastavitve niso shranjene.\r\n") + QString::fromUtf8(e.what()));
    }
    // If a check has kept the form open, the wish to save is withdrawn; otherwise closing the
    // window later would save as well.
    if (isVisible() || result() != QDialog::Accepted) Shrani = false;
}

void Tvf_email_nast::actPrekliciExecute() {
    // Cleared before closing, so FormCloseQuery lets the form go without checks or writing.
    Shrani = false;
    reject();
}

void Tvf_email_nast::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actPotrdiExecute();
}

void Tvf_email_nast::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    actPrekliciExecute();
}

// Returns when the form has been closed, by saving or by cancelling, and does not say which. A
// caller that needs the settings reads them again afterwards.
void show_mail_settings() {
    Tvf_email_nast form;
    form.exec();
}

}  // namespace zeter
