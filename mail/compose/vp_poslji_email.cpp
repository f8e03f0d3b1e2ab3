/*
 * Runs the window in which a document is mailed: the constructor builds the controls and one mail
 * service object, FormShow fills them, and b_posljiClick copies them back into that object and
 * sends. The string fields a caller sets (recipient, subject, text) reach the controls only in
 * FormShow, so they must be set before it runs. A direct send goes through the same FormShow and
 * b_posljiClick on a form that is not shown, so both test visibility before they show boxes or
 * close the window. The outcome is kept in MailPoslan and in the service's FPrenosUspel, which
 * show_compose_form reads to build its result and to decide about deleting files. A test message
 * skips the form and drives a service object of its own.
 */
#include "mail/compose/vp_poslji_email.h"

#include "core/db/query.h"
#include "core/settings/program_parameters.h"
#include "core/sql/open_helpers.h"
#include "core/state/company_state.h"
#include "core/ui/messages.h"
#include "core/ui/user_interaction.h"
#include "forms/base/modal_wait.h"
#include "forms/richtext/safe_text_document.h"
#include "mail/settings/mail_settings.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zeter {

namespace {

QPushButton* make_button(QWidget* parent, const QString& name, const QString& caption, const QString& hint = {}) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // In a dialog an auto-default button is pressed by Enter from another field, so Enter in an
    // address or the subject could start a send or open a picker.
    b->setAutoDefault(false);
    if (!hint.isEmpty()) b->setToolTip(hint);
    return b;
}

QLineEdit* make_edit(QWidget* parent, const QString& name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// A viewer of HTML text that fetches nothing: no image, style sheet or link target.
QTextBrowser* make_viewer(QWidget* parent, const QString& name) {
    auto* v = new QTextBrowser(parent);
    v->setObjectName(name);
    // The document has the viewer as its parent, so it is deleted together with it.
    v->setDocument(new SafeTextDocument(v));
    // A click on a link then leaves the viewer on its text and starts no browser.
    v->setOpenLinks(false);
    v->setOpenExternalLinks(false);
    return v;
}

// A value of the store that holds the settings in force (stores not open give the default).
QString option_text(int store, const QString& key) { return mail_store_text(store, key); }
// An option that is not set reads as 0, the same as a stored 0.
int option_int(int store, const QString& key) { return mail_store_int(store, key, 0); }

}  // namespace

// Lays the rows out with a running counter: a label takes row, and the last item of that row takes
// row++. The service object and its events are set up here and not at the show, because
// show_compose_form fills the object before the window opens.
Tvf_poslji_email::Tvf_poslji_email(QWidget* parent) : Tvf_prazna(parent) {
    setObjectName("vf_poslji_email");
    setWindowTitle(QString::fromUtf8("Dokument po elektronski pošti"));

    auto* grid = new QGridLayout;
    int row = 0;
    auto label = [this](const QString& text) { return new QLabel(text, this); };

    db_posiljatelj = make_edit(this, "db_posiljatelj");
    // For display only: FormShow writes the sender's address here, and the send step does not read
    // it back.
    db_posiljatelj->setReadOnly(true);
    db_posiljatelj->setEnabled(false);
    grid->addWidget(label(QString::fromUtf8("Pošiljatelj")), row, 0);
    grid->addWidget(db_posiljatelj, row++, 1);

    db_email = make_edit(this, "db_email");
    btnIzbiraNaslova = make_button(this, "btnIzbiraNaslova", "F1 Izbira", "F1 Izbira prejemnika");
    btnIzbiraPartnerja = make_button(this, "btnIzbiraPartnerja", "Ctrl + F1 Izbira partnerja",
                                     QString::fromUtf8("F1 Izbira prejemnika iz šifranta partnerjev"));
    btnIzbiraKonOsebe =
        make_button(this, "btnIzbiraKonOsebe", "F4 Kontakti", "F4 Izbira prejemnika iz kontaktnih oseb");
    btnProdajalna = make_button(this, "btnProdajalna", "F7 Iz prodajal.", "Prejemnik iz prodajalne");
    btnIzbiraProdajalne =
        make_button(this, "btnIzbiraProdajalne", "F8 Izberi prod.", "Izberi prejemnika iz drugih prodajaln");
    btnBrisiENaslov = make_button(this, "btnBrisiENaslov", QString::fromUtf8("Briši in omogoči vnos"),
                                  "F1 Izbira prejemnika");
    grid->addWidget(label("Prejemnik"), row, 0);
    grid->addWidget(db_email, row++, 1);
    auto* pickers = new QHBoxLayout;
    for (QPushButton* b : {btnIzbiraNaslova, btnIzbiraPartnerja, btnIzbiraKonOsebe, btnProdajalna,
                           btnIzbiraProdajalne, btnBrisiENaslov})
        pickers->addWidget(b);
    pickers->addStretch();
    grid->addLayout(pickers, row++, 1);

    db_cc = make_edit(this, "db_cc");
    db_bcc = make_edit(this, "db_bcc");
    grid->addWidget(label("CC"), row, 0);
    grid->addWidget(db_cc, row++, 1);
    grid->addWidget(label("BCC"), row, 0);
    grid->addWidget(db_bcc, row++, 1);

    db_zadeva = make_edit(this, "db_zadeva");
    btnIzbiraZadeve = make_button(this, "btnIzbiraZadeve", "F12 Izbira zadeve", "F12 Izbira zadeve");
    btnIzbiraBesedila = make_button(this, "btnIzbiraBesedila", "F2 Izbira besedila", "F2 Izbira besedila");
    auto* subject = new QHBoxLayout;
    subject->addWidget(db_zadeva, 1);
    subject->addWidget(btnIzbiraZadeve);
    subject->addWidget(btnIzbiraBesedila);
    grid->addWidget(label("Zadeva"), row, 0);
    grid->addLayout(subject, row++, 1);

    db_opis = new QPlainTextEdit(this);
    db_opis->setObjectName("db_opis");
    // The plain editor and the HTML viewer share one grid cell. FormShow hides one of them, and
    // the layout gives its room to the other.
    db_opis_html = make_viewer(this, "db_opis_html");
    db_opis_html->hide();
    grid->addWidget(label("Opis"), row, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->addWidget(db_opis, 3);
    text->addWidget(db_opis_html, 3);
    grid->addLayout(text, row++, 1);
    // The counter has already moved on, so the row just filled is row - 1: the text is in row 6
    // while row is 7.
    grid->setRowStretch(row - 1, 3);

    HtmlView = make_viewer(this, "HtmlView");
    HtmlView->hide();
    lbl_podpis = label("Podpis");
    lbl_podpis->hide();
    grid->addWidget(lbl_podpis, row, 0, Qt::AlignTop);
    grid->addWidget(HtmlView, row++, 1);

    lbl_datoteke = label("Datoteke");
    datoteke_list = new QListWidget(this);
    datoteke_list->setObjectName("datoteke_list");
    datoteke_list->setMaximumHeight(110);
    grid->addWidget(lbl_datoteke, row, 0, Qt::AlignTop);
    grid->addWidget(datoteke_list, row++, 1);

    lbl_datoteka = label("Datoteka");
    lbl_datoteka->setObjectName("lbl_datoteka");
    lbl_datoteka->hide();
    btn_pregled = make_button(this, "btn_pregled", "Pregled datotek");
    btn_dodaj_priponke = make_button(this, "btn_dodaj_priponke", "Dodaj priponko");
    btn_odstrani_priponke = make_button(this, "btn_odstrani_priponke", "Odstrani priponko");
    btn_pdf_geslo = make_button(this, "btn_pdf_geslo", "PDF Geslo");
    bShraniPriloge = make_button(this, "bShraniPriloge", "F5  Shrani / Preimenuj");
    bShraniVArhiv = make_button(this, "bShraniVArhiv", "F6  Kopiraj v Arhiv", "F6  Shrani priloge v arhivsko mapo");
    auto* files = new QHBoxLayout;
    for (QPushButton* b : {btn_pregled, btn_dodaj_priponke, btn_odstrani_priponke, btn_pdf_geslo, bShraniPriloge,
                           bShraniVArhiv})
        files->addWidget(b);
    files->addStretch();
    grid->addLayout(files, row++, 1);
    bShraniPriloge->hide();
    bShraniVArhiv->hide();
    // FormShow shows this button again when some attachment is not a ZIP file.
    btn_pregled->hide();
    btn_pdf_geslo->hide();

    cb_zip = new QCheckBox("Datoteko zazipam (*.zip)", this);
    cb_zip->setObjectName("cb_zip");
    lblGeslo = label("Geslo za kriptiranje");
    dbGeslo = make_edit(this, "dbGeslo");
    dbGeslo->setEchoMode(QLineEdit::Password);
    auto* zip = new QHBoxLayout;
    zip->addWidget(cb_zip);
    zip->addWidget(lbl_datoteka, 1);
    zip->addWidget(lblGeslo);
    zip->addWidget(dbGeslo);
    grid->addLayout(zip, row++, 1);

    lbl_status = label(QString());
    lbl_status->setObjectName("lbl_status");
    meter = new QProgressBar(this);
    meter->setObjectName("meter");
    meter->hide();

    b_poslji = make_button(this, "b_poslji", QString::fromUtf8("F9  Pošlji E-mail"));
    b_pokazi = make_button(this, "b_pokazi", "Shift + F9  Odpri v Outlook-u",
                           "Odpri sporočilo v Microsoft Outlooku (če je nameščen)");
    b_konec = make_button(this, "b_konec", "ESC Izhod");
    b_pregled_poslane = make_button(this, "b_pregled_poslane", QString::fromUtf8("F3 Pregled poslane pošte"));
    b_nastavitve = make_button(this, "b_nastavitve", "&Nastavitve");
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {b_poslji, b_pokazi, b_pregled_poslane, b_nastavitve}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(b_konec);

    auto* root = new QVBoxLayout(this);
    root->addLayout(grid, 1);
    root->addWidget(lbl_status);
    root->addWidget(meter);
    root->addLayout(buttons);
    resize(760, 640);

    // The object must exist before setup_mail_events, which registers its handlers on it.
    FMail = std::make_unique<TvPosljiEmail>();
    setup_mail_events();

    // The list is in no layout and is created after the other controls, so it lies above them and
    // can be placed at an address field without moving the rest.
    fList = new QListWidget(this);
    fList->setObjectName("fList");
    // A click on a suggestion must not take the focus from the address field being typed in.
    fList->setFocusPolicy(Qt::NoFocus);
    fList->setFrameShape(QFrame::Box);
    fList->hide();
    connect(fList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        accept_address_suggestion(fList->row(item));
    });
    // The window gets the events of these fields before the fields do.
    for (QLineEdit* e : {db_email, db_cc, db_bcc}) e->installEventFilter(this);
    db_opis->installEventFilter(this);

    // Both send buttons run the same step; the button passed in tells a plain send from one that
    // opens the message in Outlook.
    connect(b_poslji, &QPushButton::clicked, this, [this] { b_posljiClick(b_poslji); });
    connect(b_pokazi, &QPushButton::clicked, this, [this] { b_posljiClick(b_pokazi); });
    connect(b_konec, &QPushButton::clicked, this, [this] { b_konecClick(); });
    connect(b_pregled_poslane, &QPushButton::clicked, this, [this] { b_pregled_poslaneClick(); });
    connect(b_nastavitve, &QPushButton::clicked, this, [this] { b_nastavitveClick(); });
    connect(btnIzbiraNaslova, &QPushButton::clicked, this, [this] { btnIzbiraNaslovaClick(); });
    connect(btnIzbiraPartnerja, &QPushButton::clicked, this, [this] {
        // click() called from code also works on a hidden button, so the handler itself refuses
        // when FormShow has hidden the picker for want of a PARTNER table.
        if (btnIzbiraPartnerja->isVisible()) choose_partner_recipient();
    });
    connect(btnIzbiraKonOsebe, &QPushButton::clicked, this, [this] { btnIzbiraKonOsebeClick(); });
    connect(btnProdajalna, &QPushButton::clicked, this, [this] { btnProdajalnaClick(); });
    connect(btnIzbiraProdajalne, &QPushButton::clicked, this, [this] { btnIzbiraProdajalneClick(); });
    connect(btnIzbiraZadeve, &QPushButton::clicked, this, [this] { btnIzbiraZadeveClick(); });
    connect(btnIzbiraBesedila, &QPushButton::clicked, this, [this] { btnIzbiraBesedilaClick(); });
    connect(btnBrisiENaslov, &QPushButton::clicked, this, [this] { btnBrisiENaslovClick(); });
    connect(btn_pregled, &QPushButton::clicked, this, [this] { btn_pregledClick(); });
    connect(btn_dodaj_priponke, &QPushButton::clicked, this, [this] { btn_dodaj_priponkeClick(); });
    connect(btn_odstrani_priponke, &QPushButton::clicked, this, [this] { btn_odstrani_priponkeClick(); });
    connect(bShraniPriloge, &QPushButton::clicked, this, [this] { bShraniPrilogeClick(); });
    connect(bShraniVArhiv, &QPushButton::clicked, this, [this] { bShraniVArhivClick(); });
    connect(datoteke_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int i = datoteke_list->row(item);
        // The row number serves as the index into ime_datoteke, so the list must keep the order of
        // that container. The range test covers a moment when the two differ in length.
        if (i >= 0 && i < FMail->ime_datoteke.size()) datoteke_list->setToolTip(FMail->ime_datoteke.at(i));
    });
    connect(datoteke_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { datoteke_listDblClick(datoteke_list->row(item)); });

    vc_key->bind(vk::Escape, this, &Tvf_poslji_email::vc_keyEscape);
    vc_key->bind(vk::F9, this, &Tvf_poslji_email::vc_keyF9);
    vc_key->bind(vk::F1, this, &Tvf_poslji_email::vc_keyF1);
    vc_key->bind(vk::F2, this, &Tvf_poslji_email::vc_keyF2);
    vc_key->bind(vk::F3, this, &Tvf_poslji_email::vc_keyF3);
    vc_key->bind(vk::F4, this, &Tvf_poslji_email::vc_keyF4);
    vc_key->bind(vk::F5, this, &Tvf_poslji_email::vc_keyF5);
    vc_key->bind(vk::F6, this, &Tvf_poslji_email::vc_keyF6);
    vc_key->bind(vk::F7, this, &Tvf_poslji_email::vc_keyF7);
    vc_key->bind(vk::F8, this, &Tvf_poslji_email::vc_keyF8);
    vc_key->bind(vk::F12, this, &Tvf_poslji_email::vc_keyF12own);
}

Tvf_poslji_email::~Tvf_poslji_email() = default;

// Links the progress of the service to the status line and the meter. The handlers capture this
// form, which owns the service object.
void Tvf_poslji_email::setup_mail_events() {
    FMail->setOnMailWorkBegin([this] { postaStatus(QString::fromUtf8("Povezava uspela. Pošiljam podatke...")); });
    FMail->setOnMailWork([this](qint64 sent, qint64 total) {
        postaStatus(QStringLiteral("Poslano %1/%2 byte-ov").arg(sent).arg(total));
    });
    FMail->setOnMailStatus([this](const QString& text) { postaStatus(text); });
    FMail->setOnZipStart([this] { meter->show(); });
    // The progress may come as a fraction or as a percentage: 0.5 and 50 both set the meter to 50.
    // The value 1.0 counts as a fraction and gives 100.
    FMail->setOnZipProgress([this](double share) { meter->setValue(int(share <= 1.0 ? share * 100 : share)); });
    FMail->setOnZipEnd([this] {
        lbl_status->clear();
        meter->hide();
    });
}

void Tvf_poslji_email::postaStatus(const QString& text) {
    lbl_status->setText(text);
    // The send runs inside a call made from this form, so without handling events here the new
    // text would not be painted until it had ended.
    user_interaction().process_events();
}

// Prepares the controls from the public fields, the settings and the tables. send_direct calls it
// on a hidden form, so the steps must also work when nothing is on the screen.
void Tvf_poslji_email::FormShow() {
    Tvf_prazna::FormShow();
    // 2.
    if (FMail->ime_datoteke.isEmpty()) {
        FMail->ime_datoteke.clear();
        FMail->tmp_datoteke.clear();
    }
    // 3. The last recipient.
    QVariant offer = false;
    get_mail_setting(QStringLiteral("OFFER_LAST_RECIPIENT_ADDRESS"), offer);
    // The remembered address is offered only when the setting is on and the caller wants a
    // confirmation before sending, so an unattended send does not pick up an old recipient.
    const bool offer_last = offer.toBool() && FMail->FZahtevajPotrditev;
    if (e_naslov.isEmpty()) {
        // Set only when the caller gave no recipient. It lets b_posljiClick remember the address
        // after the send, so an address fixed by the caller does not replace the remembered one.
        // It is set even when the old address is not offered.
        email_iz_parametra = parameter_store_is_open();
        const QString doc = dokument.toUpper();
        if (parameter_store_is_open() && offer_last && doc != "QO_PREVZEMNICA" && doc != "QO_INTERNI")
            e_naslov = program_parameter_text(QStringLiteral("DODATNI_EMAIL_SMTP"));
    }
    // 4.
    db_email->setText(e_naslov.trimmed());
    db_zadeva->setText(naslov);
    db_opis->setPlainText(opis_poste);
    // The test is exact: "<HTML>" in capitals or a leading space leaves the text in the plain
    // editor. The editor holds the source in either case, as the send step reads both opis_poste
    // and db_opis.
    if (opis_poste.left(6) == QLatin1String("<html>")) {
        db_opis_html->setHtml(opis_poste);
        db_opis_html->show();
        db_opis->hide();
    }
    // 5.
    if (!isVisible()) upostevaj_cc_bcc = false;
    if (vedno_upostevaj_cc_bcc) upostevaj_cc_bcc = true;
    // 6.
    if (onemogoci_druge_emaile && !db_email->text().isEmpty()) {
        if (db_zadeva->isEnabled()) db_zadeva->setFocus();
        db_email->setEnabled(false);
    }
    // 7. The attachments.
    const QString folder = current_company().direktorij;
    bool any_other = false;
    for (QString& name : FMail->ime_datoteke) {
        // Rewrites the stored name in place: "racun.pdf" with the folder "/podatki" becomes
        // "/podatki/racun.pdf". A name that holds a slash is left alone, so a second run does not
        // add the folder again.
        if (FMail->FDodajPot && !name.contains('/') && !folder.isEmpty()) name = QDir(folder).filePath(name);
        if (QFileInfo(name).suffix().toUpper() != "ZIP") any_other = true;
    }
    refresh_attachment_list();
    btn_pregled->setVisible(any_other);
    // 8.
    QVariant sender;
    get_mail_setting(QStringLiteral("NASLOV_SMTP"), sender);
    db_posiljatelj->setText(sender.toString());
    // 9. Contacts and shops.
    btnIzbiraKonOsebe->setVisible(partner_za_kontaktne_osebe != 0);
    btnProdajalna->hide();
    btnIzbiraProdajalne->hide();
    if (partner_za_kontaktne_osebe > 0 && table_exists(QStringLiteral("QO_PRODAJALNA"))) {
        // Both shop buttons appear when the partner has at least one shop with an address. Each is
        // then enabled only if it has something to offer: with shop 3 on the document, a row for 3
        // enables the first button and a row for 5 the second.
        std::unique_ptr<db::Query> q;
        if (odpri_q("SELECT SIFRA, E_POSTA FROM QO_PRODAJALNA WHERE E_POSTA <> '' AND KUPEC = " +
                        QString::number(partner_za_kontaktne_osebe),
                    q, QString()) &&
            q && !q->is_empty()) {
            btnProdajalna->show();
            btnIzbiraProdajalne->show();
            btnProdajalna->setEnabled(false);
            btnIzbiraProdajalne->setEnabled(false);
            for (q->first(); !q->eof(); q->next()) {
                if (q->field("SIFRA").as_integer() == prodajalna_za_prejemnike)
                    btnProdajalna->setEnabled(true);
                else
                    btnIzbiraProdajalne->setEnabled(true);
            }
        }
    }
    // 10. The signature.
    if (!FMail->BrezPodpisaEPoste) {
        show_mail_signature(db_opis, HtmlView);
        FMail->FPodpisNastavljen = true;
    }
    // isHidden tells whether the viewer itself was hidden. isVisible would also be false while the
    // window is not yet shown, and the label would be missing.
    lbl_podpis->setVisible(!HtmlView->isHidden());
    // 11. Pickers.
    btnIzbiraPartnerja->setVisible(table_exists(QStringLiteral("PARTNER")));
    btnIzbiraZadeve->setVisible(current_company().DatotekeImeProg == QLatin1String("QO"));
    btnIzbiraNaslova->setVisible(table_exists(QStringLiteral("ENASLOV")));
    btnIzbiraBesedila->setVisible(table_exists(QStringLiteral("EBESEDILO")));
    // 12: the layout gives a hidden signature's room to the text and the attachments.
    // 13.-15. Options of the store in force.
    const int store = mail_store_in_force();
    // Only empty fields are filled, so the CC and BCC that show_compose_form wrote into the
    // controls win over the stored ones.
    if (upostevaj_cc_bcc && db_cc->text().isEmpty()) db_cc->setText(option_text(store, QStringLiteral("EPOSTA_CC")));
    if (upostevaj_cc_bcc && db_bcc->text().isEmpty())
        db_bcc->setText(option_text(store, QStringLiteral("EPOSTA_BCC")));
    FIzbiraBesedila = option_int(store, QStringLiteral("IZBIRA_BESEDILA"));
    // The same mark that show_compose_form sets for a message without the sender line.
    if (option_int(store, QStringLiteral("ZACETEK_BESEDILA")) > 0) FMail->FPodjetjeZacTextBody = QStringLiteral(".");
    // 16: the save dialog asks folder_block_on() when it opens.
    // 17.
    fill_completion_source();
}

bool Tvf_poslji_email::check_addresses() {
    for (QLineEdit* e : {db_email, db_cc, db_bcc}) e->setText(QString(e->text()).replace(',', ';'));
    for (QLineEdit* e : {db_email, db_cc, db_bcc}) {
        const QString wrong = first_invalid_address(e->text());
        if (!wrong.isEmpty()) {
            show_error_and_focus(QString::fromUtf8("Preveri vpisan e-poštni naslov ") + wrong, db_email);
            return false;
        }
    }
    return true;
}

// Returns early, with the window still open, when an address, the attachment password or the send
// itself fails. The caller sees success only in MailPoslan.
void Tvf_poslji_email::b_posljiClick(QPushButton* sender) {
    // Shift + F9 reaches this step without the button, so a hidden Outlook button must be refused
    // here as well.
    if (sender == b_pokazi && b_pokazi->isHidden()) return;
    if (!check_addresses()) return;
    if (!apply_attachment_password()) return;
    // Read once, before the send. A hidden form gets no messages from the service, no splash, no
    // success box and no accept.
    const bool visible = isVisible();
    FMail->OutlookPreview = outlook_preview || sender == b_pokazi;
    FMail->FObvestila = visible;
    FMail->FPrejemnik = db_email->text();
    FMail->FCC = db_cc->text();
    FMail->FBCC = db_bcc->text();
    FMail->FZadeva = db_zadeva->text();
    // Both texts are handed over: the caller's original and what the editor holds now, with the
    // user's changes.
    FMail->FOpisPoste = opis_poste;
    FMail->FOpis = db_opis->toPlainText();
    FMail->FPotrdiloBranja = PotrdiloBranja;
    FMail->FZip = cb_zip->isChecked();
    // A hidden signature viewer stands for no signature; toHtml on an empty viewer would still
    // return an HTML skeleton.
    FMail->FHtmlSignature = HtmlView->isHidden() ? QString() : HtmlView->toHtml();
    FMail->FSplash = (onemogoci_splash || !visible) ? nullptr : &splash;
    // Both are needed: the call must succeed and the transfer itself must be marked as done.
    if (!FMail->PosljiEmail() || !FMail->FPrenosUspel) return;
    // Remembered only once it was sent to: a failed send keeps the address remembered before.
    if (parameter_store_is_open() && email_iz_parametra)
        set_program_parameter(QStringLiteral("DODATNI_EMAIL_SMTP"), db_email->text());
    MailPoslan = true;
    // The parts are joined with spaces even when CC or BCC is empty, so the text can end in
    // blanks.
    PoslanoPrejemnikom = FMail->FPrejemnik + " " + FMail->FCC + " " + FMail->FBCC;
    // One success box for every channel (the own client's comes after its disconnect).
    if (prikaz_obv_uspesen_prenos && visible && !FMail->OutlookPreview)
        show_info(QString::fromUtf8("Sporočilo je bilo uspešno poslano!"));
    if (visible) accept();
}

bool Tvf_poslji_email::send_direct(bool always_cc_bcc) {
    onemogoci_splash = true;
    upostevaj_cc_bcc = false;
    // The three flags must be set before FormShow, which decides from them whether the stored CC
    // and BCC go in. A value of true set earlier by the caller is kept.
    vedno_upostevaj_cc_bcc = vedno_upostevaj_cc_bcc || always_cc_bcc;
    FormShow();
    FMail->PosljiNaBccNaslov = false;
    if (always_cc_bcc)
        FMail->PosljiNaBccNaslov =
            program_parameter_text(QStringLiteral("E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV")).contains('@');
    b_posljiClick(b_poslji);
    return MailPoslan;
}

void Tvf_poslji_email::b_konecClick() {
    // Set before the close, because show_compose_form reads it afterwards to tell a cancelled
    // window from a finished one.
    FPreklici = true;
    reject();
}

// The base class may refuse first. The question comes last in the chain, so it is asked only when
// FBrisemDatoteko is set and the files were neither sent nor saved.
void Tvf_poslji_email::FormCloseQuery(bool& CanClose) {
    Tvf_prazna::FormCloseQuery(CanClose);
    if (!CanClose) return;
    // A close request closes without saving, as the answer "yes" does.
    CanClose = MailPoslan || !FMail->FBrisemDatoteko || datoteka_shranjena || closing_on_request() ||
               ask_confirmation(QString::fromUtf8("Datotek(e) niste niti shranili, niti poslali po e-pošti.\r\n"
                                                  "Ali vseeno želite zapreti okno za pošiljanje datoteke po e-pošti?"),
                                QString(), false);
}

void Tvf_poslji_email::FormKeyDown(quint16& key, Qt::KeyboardModifiers shift) {
    if (fList->isVisible()) return;  // the suggestion list has the keys
    Tvf_prazna::FormKeyDown(key, shift);
}

void Tvf_poslji_email::vc_keyEscape(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    b_konecClick();
}

void Tvf_poslji_email::vc_keyF9(QObject*, quint16& key, Qt::KeyboardModifiers shift) {
    key = 0;
    // Shift + F9 takes the Outlook route; b_posljiClick itself checks whether that button is
    // hidden.
    b_posljiClick(shift.testFlag(Qt::ShiftModifier) ? b_pokazi : b_poslji);
}

void Tvf_poslji_email::vc_keyF3(QObject*, quint16& key, Qt::KeyboardModifiers) {
    key = 0;
    b_pregled_poslaneClick();
}

// Copies the request into the form and its service object, runs the form, then reads the outcome
// from the same objects, so the form must live until the result is built.
QString show_compose_form(const SendEmailFormOptions& o) {
    QString result;
    auto form = std::make_unique<Tvf_poslji_email>();
    TvPosljiEmail& mail = *form->FMail;
    mail.FDodajPot = o.add_data_folder;
    mail.FBrisemDatoteko = o.delete_files;
    mail.FZahtevajPotrditev = o.ask_before_sending;
    mail.BrezPodpisaEPoste = o.no_signature;
    mail.BrezPosiljatelja = o.no_sender_line;
    if (o.no_sender_line) mail.FPodjetjeZacTextBody = QStringLiteral(".");
    for (const QString& f : o.attachments) {
        if (f.isEmpty()) continue;
        QString path = f;
        if (o.add_data_folder && !f.contains('/') && !current_company().direktorij.isEmpty())
            path = QDir(current_company().direktorij).filePath(f);
        // A file that does not exist is left out without a message. The test uses the full path,
        // but the name is passed on as given, since FormShow adds the folder to the stored names
        // when FDodajPot is set.
        if (QFileInfo(path).isFile()) form->dodaj_datoteko(f);
    }
    form->naslov = o.subject;
    form->e_naslov = o.recipient;
    form->cb_zip->setChecked(o.zip);
    mail.FZipDatoteka = o.zip_file_name;
    form->opis_poste = o.text;
    form->PotrdiloBranja = o.read_receipt;
    // CC and BCC go straight into the controls, where FormShow finds them filled and leaves them
    // alone.
    form->db_cc->setText(o.cc);
    form->db_bcc->setText(o.bcc);
    mail.FPosljiKotHTML = o.html;
    form->outlook_preview = o.outlook_preview;
    form->partner_za_kontaktne_osebe = o.partner;
    form->prodajalna_za_prejemnike = o.shop;
    form->dokument = o.document_table;
    form->vedno_upostevaj_cc_bcc = o.always_cc_bcc;
    form->stevilka_dok = o.document_number;
    form->leto_dok = o.document_year;
    // An invalid date is stored as 0.
    form->datum_dok = o.document_date.isValid() ? encode_date_time(o.document_date) : 0;
    form->lahko_odstranim_priponko = o.removable_attachments;
    if (o.direct) {
        form->send_direct(o.always_cc_bcc);
    } else {
        form->upostevaj_cc_bcc = true;
        form->exec();
    }
    // A direct send deletes the files even when delete_files is not set; keep_files overrules
    // both. The deletion happens only after a successful transfer and only when the result is the
    // paths, not the addresses.
    const bool delete_files = (o.direct || o.delete_files) && !o.keep_files;
    if (mail.FPrenosUspel && (!form->FPreklici || o.result_when_cancelled)) {
        if (o.return_addresses) {
            result = mail.FPrejemnik;
            if (!mail.FCC.isEmpty()) result += " ; " + mail.FCC;
            if (!mail.FBCC.isEmpty()) result += " ; " + mail.FBCC;
        } else {
            // The paths are collected before the deletion, so the result can name files that no
            // longer exist.
            result = mail.ime_datoteke.join('#');
            if (delete_files) {
                // Files added by hand are counted from the end of the list and are not deleted:
                // with 5 names, 2 of them added by hand, only the first 3 are removed. The max
                // keeps a negative counter from raising the limit above the list's size.
                const qsizetype callers = mail.ime_datoteke.size() - std::max(0, mail.stevilo_rocno_dodanih_datotek);
                for (qsizetype i = 0; i < callers; ++i) QFile::remove(mail.ime_datoteke.at(i));
            }
        }
    }
    // After this the reference mail points to a destroyed object and must not be used.
    form.reset();
    const QString folder = current_company().direktorij;
    // Puts the working directory back on the company folder, as file dialogs can change it.
    // Without an existing folder it stays as it is.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) QDir::setCurrent(folder);
    return result;
}

// Sends without a form and without questions, so it can be called repeatedly with different
// settings. The user, password and address are changed only after a successful XOAUTH2 send.
bool send_test_email(const QString& server, int port, QString& user, QString& password, int encryption,
                     QString& address, TMailAuthType kind, const QString& sender) {
    TvPosljiEmail mail;
    TNastavitveServer settings;
    settings.Streznik = server;
    settings.Vrata = port;
    settings.Uporabnik = user;
    settings.Geslo = password;
    settings.Sifriranje = encryption;
    settings.AuthType = kind;
    // With no sender given, the message goes from the tested address to itself.
    settings.ENaslov = sender.isEmpty() ? address : sender;
    // The service gets a pointer to a local variable, so the settings must stay in scope until
    // PosljiEmail returns.
    mail.FNastavitveServer = &settings;
    mail.FZahtevajPotrditev = false;
    mail.FZadeva = QStringLiteral("Testno sporočilo");
    mail.FPrejemnik = address;
    mail.FOpis = QStringLiteral("Testno e-mail sporočilo Merko programa");
    mail.FObvestila = false;
    mail.FNoParam = true;
    mail.FPodjetjeZacTextBody = QStringLiteral(".");
    const bool ok = mail.PosljiEmail() && mail.FPrenosUspel;
    if (ok && kind == matXOAUTH2) {
        // An empty login keeps the user that was passed in. The password comes back as the refresh
        // token, which the caller can store in its place.
        if (!mail.LoginUser().isEmpty()) user = mail.LoginUser();
        password = mail.FOAuthRefreshToken;
        // The account's display name and address ("Ime <naslov>", or the bare address).
        if ((mail.UseGmail() || mail.UseGraph()) && !mail.SentFrom().isEmpty()) address = mail.SentFrom();
    }
    return ok;
}

}  // namespace zeter
