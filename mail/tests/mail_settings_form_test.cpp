// The mail settings form against loopback servers: the provider's presets tried in turn
// (the last that works is kept), the hand-entered server's fallback ports, the checks of
// F9 and what each store gets written and emptied.
#include "mail_fixture.h"

#include "mail/compose/vp_email_nast.h"
#include "mail/settings/mail_settings.h"

#include "core/crypto/aes_defaults.h"
#include "core/db/query.h"
#include "core/settings/settings.h"
#include "core/state/company_state.h"
#include "core/state/table_definitions.h"
#include "core/system/open_with_program.h"
#include "forms/controls/vnumeric_edit.h"
#include "paramdialog/ekran/radio_group.h"
#include "paramdialog/testing/ekran_script.h"
#include "testsupport/company_database.h"
#include "testsupport/temp_database.h"
#include "testsupport/window_check.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest/QTest>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace zeter {
namespace {

class MailSettingsForm : public test::MailFixture {
protected:
    void SetUp() override {
        test::MailFixture::SetUp();
        defs_.ime_programa = "FAKT";
        company_.emplace(db_, defs_);
        TPodatkiPodjetja& cc = current_company();
        cc.user = "JANEZ";
        cc.user_id = 3;
        cc.izbrano_podjetje = 7;
        cc.ime_programa = "FAKT";
        cc.izbran_menu = "0405";
        cc.IBInfo.ver_firebird = true;
        program_->values["verzija_skupne_tabele"] = "1.10";
        db_.exec("CREATE TABLE LOGDAT (IME_PROGRAMA VARCHAR(10), UPORABNIK VARCHAR(20), ID_UPORABNIK INTEGER, "
                 "KDAJ TIMESTAMP, OPRAVILO VARCHAR(10), PODOPRAVILO VARCHAR(10), SIFRA VARCHAR(20), "
                 "OPIS VARCHAR(80), POSTAJA VARCHAR(20), OPIS2 BLOB SUB_TYPE 1)");
    }
    void TearDown() override {
        set_mail_provider_presets({});
        set_mail_fallback_ports({});
        company_.reset();
        test::MailFixture::TearDown();
    }
    // Hand entry of a server the form's F9 accepts without a test.
    void hand_entry(Tvf_email_nast& f, int port) {
        f.rgPonudnik->set_item_index(0);
        f.rgPonudnikClick(2);
        f.edHost->setText("localhost");
        f.nedPort->setAsInteger(port);
        f.cbEncrypt->setCurrentIndex(0);
        f.edUser->setText("janez");
        f.edPass->setText("Geslo1");
        f.edMail->setText("janez@example.com");
        f.Spremenjen = false;
    }
    QString mail_rows() {
        auto q = db_.query("SELECT OPIS2 FROM LOGDAT WHERE OPRAVILO = 'MAIL' AND PODOPRAVILO = 'NAST_MAIL'");
        QStringList out;
        for (; !q->eof(); q->next()) out << q->field(0).as_string();
        return out.join('|');
    }

    test::TempDatabase db_;
    TDatoteke defs_;
    std::optional<test::CompanyDatabaseGuard> company_;
};

TEST_F(MailSettingsForm, AFailingPresetIsReplacedByTheLastOneThatWorks) {
    auto a = server({}), b = server({});
    const int pa = a->port(), pb = b->port();
    set_mail_provider_presets([pa, pb] {
        return std::vector<TSmtpPonudnik>{
            {1, "Amis", {{"localhost", 25, 0, false, matPlain}}},
            {2, "Arnes", {{"localhost", 1, 0, false, matPlain}, {"localhost", pa, 0, false, matPlain},
                          {"localhost", pb, 0, false, matPlain}}}};
    });
    Tvf_email_nast form;
    form.FormShow();
    form.edMail->setText("janez@example.com");
    form.rgPonudnik->set_item_index(2);
    form.rgPonudnikClick(0);  // the user's click applies the first preset
    EXPECT_EQ(form.EmailNast.port, 1);
    EXPECT_TRUE(form.Spremenjen);
    form.btnProviderDefaultClick();
    EXPECT_EQ(form.EmailNast.PonudnikNastavitev, 2);
    EXPECT_EQ(form.EmailNast.port, pb);
    EXPECT_EQ(form.lblPort->text(), QString::number(pb));
    EXPECT_FALSE(form.Spremenjen);
    EXPECT_EQ(a->messages().size(), 1u);
    EXPECT_EQ(b->messages().size(), 1u);
    EXPECT_TRUE(box_texts().contains("Nastavitve so pravilne."));
}

TEST_F(MailSettingsForm, TheProviderTestChecksTheAccountFirst) {
    set_mail_provider_presets([] {
        return std::vector<TSmtpPonudnik>{{3, "Gmail", {{"smtp.gmail.com", 465, 1, true, matXOAUTH2}}},
                                          {4, "Hotmail", {{"localhost", 1, 2, true, matPlain}}}};
    });
    Tvf_email_nast form;
    form.FormShow();
    form.rgPonudnik->set_item_index(1);
    form.rgPonudnikClick(0);
    EXPECT_FALSE(form.btnClearToken->isHidden());  // Gmail offers the reset
    form.edUser->setText("janez@gmail.com");
    form.btnProviderDefaultClick();  // XOAUTH2 with no sender address
    EXPECT_EQ(box_texts(), QStringList{QString::fromUtf8("Napačen e-naslov pošiljatelja!")});
    form.rgPonudnik->set_item_index(2);
    form.rgPonudnikClick(0);
    EXPECT_TRUE(form.btnClearToken->isHidden());
    form.edUser->clear();
    form.btnProviderDefaultClick();
    EXPECT_EQ(box_texts(), QStringList{QString::fromUtf8("Ta ponudnik zahteva prijavo z uporabniškim imenom in geslom!")});
}

TEST_F(MailSettingsForm, AHandEnteredServerIsRetriedOnTheTablesPorts) {
    test::SmtpServerOptions tls;
    tls.tls = test::SmtpTls::StartTls;
    tls.mechanisms = {"PLAIN", "LOGIN"};
    tls.user = "janez";
    tls.password = "Geslo1";
    auto c = server(tls);
    const int pc = c->port();
    set_mail_fallback_ports([pc] {
        return std::vector<TSmtpNastavitve>{{"SIOL", {465, 587, 25, 0, 0, 0}}, {"LOCALHOST", {1, pc, 0, 0, 0, 0}}};
    });
    Tvf_email_nast form;
    form.FormShow();
    hand_entry(form, 2);
    form.cbAuth->setCurrentIndex(int(matPlain));
    test::EkranScript script;
    script.then([](test::EkranDriver& d) { d.f9(); });  // the sender as the test address
    form.btnProviderDefaultClick();
    EXPECT_EQ(script.played(), 1);
    EXPECT_EQ(form.nedPort->AsInteger(), pc);
    EXPECT_EQ(form.cbEncrypt->currentIndex(), 2);
    ASSERT_EQ(c->messages().size(), 1u);
    EXPECT_TRUE(c->messages()[0].tls);
    EXPECT_EQ(c->messages()[0].auth_login, "janez");
    EXPECT_TRUE(box_texts().contains(
        QString::fromUtf8("Nastavitve so popravljene. Testno sporočilo je bilo uspešno poslano.")));

    form.edHost->setText("127.0.0.1");  // no row of the table names it
    form.nedPort->setAsInteger(2);
    script.then([](test::EkranDriver& d) { d.f9(); });
    form.btnProviderDefaultClick();
    EXPECT_TRUE(box_texts().contains("Nastavitve niso pravilne"));
    EXPECT_EQ(c->messages().size(), 1u);
}

TEST_F(MailSettingsForm, EachStoreGetsItsKeysAndTheOthersAreEmptied) {
    for (int store : {0, 2, 1, 3}) {
        write_setting("Uporabniki", "HOST_SMTP", "staro-vse");
        write_setting("Uporabniki\\Baza", "HOST_SMTP", "staro-baza");
        program_->values["BAZA_HOST_SMTP"] = "staro-param";
        shared_->values["HOST_SMTP"] = "staro-skupna";
        Tvf_email_nast form;
        form.FormShow();
        hand_entry(form, 2525);
        form.rgKam->set_item_index(store);
        form.actPotrdiExecute();
        EXPECT_EQ(form.result(), QDialog::Accepted) << store;
        const QString all = read_setting("Uporabniki", "HOST_SMTP", "").toString();
        const QString base = read_setting("Uporabniki\\Baza", "HOST_SMTP", "").toString();
        const QString param = program_->values.value("BAZA_HOST_SMTP").toString();
        const QString shared = shared_->values.value("HOST_SMTP").toString();
        QString stored;
        switch (store) {
        case 0:
            EXPECT_EQ(all, "localhost");
            EXPECT_EQ(base, "");
            EXPECT_EQ(param, "staro-param");
            stored = read_setting("Uporabniki", "PASS_SMTP_NEW", "").toString();
            break;
        case 2:
            EXPECT_EQ(base, "localhost");
            EXPECT_EQ(all, "staro-vse");
            stored = read_setting("Uporabniki\\Baza", "PASS_SMTP_NEW", "").toString();
            break;
        case 1:
            EXPECT_EQ(shared, "localhost");
            EXPECT_EQ(param, "");
            EXPECT_EQ(all, "");
            EXPECT_EQ(base, "");
            EXPECT_EQ(shared_->values.value("PODPIS_HTML").toString(), "");
            stored = shared_->values.value("PASS_SMTP_NEW").toString();
            break;
        case 3:
            EXPECT_EQ(param, "localhost");
            EXPECT_EQ(all, "");
            EXPECT_EQ(base, "");
            EXPECT_EQ(program_->values.value("BAZA_PORT_SMTP").toInt(), 2525);
            stored = program_->values.value("BAZA_PASS_SMTP_NEW").toString();
            break;
        }
        QString plain;
        EXPECT_NE(stored, "Geslo1") << store;
        EXPECT_TRUE(decipher_mail_secret(stored, plain)) << store;
        EXPECT_EQ(plain, "Geslo1") << store;
        EXPECT_TRUE(mail_rows().contains(QString("Nastavitve maila shranjene v %1 popravljene na e-mail janez@example.com")
                                             .arg(store)))
            << store;
    }
}

TEST_F(MailSettingsForm, F9RefusesWhatCannotBeSaved) {
    struct Case {
        const char* name;
        std::function<void(Tvf_email_nast&)> change;
        QString message;
    } cases[] = {
        {"rights", [](Tvf_email_nast&) { current_company().menuji_opombe = "*pp_email_param"; },
         QString::fromUtf8("Prepoved spreminjanja parametrov in nastavitev za e-pošto.")},
        {"long password", [](Tvf_email_nast& f) { f.edPass->setText(QString(120, 'x')); },
         QString::fromUtf8("Vnešeno geslo je predolgo.")},
        {"sender", [](Tvf_email_nast& f) { f.edMail->setText("brez-afne.si"); },
         QString::fromUtf8("Napačen e-naslov pošiljatelja!")},
        {"port", [](Tvf_email_nast& f) { f.nedPort->setAsInteger(0); }, QStringLiteral("Vpiši SMTP Port!")},
        {"closed store", [this](Tvf_email_nast& f) {
             program_->open = false;
             f.rgKam->set_item_index(3);
         },
         QString::fromUtf8("Nastavitev ni mogoče shraniti v podatkovno bazo, ker njeni parametri niso odprti.")},
    };
    for (const Case& c : cases) {
        current_company().menuji_opombe.clear();
        program_->open = true;
        program_->written.clear();
        Tvf_email_nast form;
        form.FormShow();
        hand_entry(form, 2525);
        form.rgKam->set_item_index(2);
        c.change(form);
        form.actPotrdiExecute();
        EXPECT_NE(form.result(), QDialog::Accepted) << c.name;
        const QStringList shown = box_texts();
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_TRUE(shown[0].startsWith(c.message)) << c.name << ": " << shown[0].toStdString();
        EXPECT_EQ(read_setting("Uporabniki\\Baza", "HOST_SMTP", "").toString(), "") << c.name;
        EXPECT_TRUE(program_->written.isEmpty()) << c.name;
        EXPECT_TRUE(mail_rows().isEmpty()) << c.name;
    }
}

TEST_F(MailSettingsForm, WithoutParameterStoresTheRegistryIsPreselected) {
    shared_->open = false;
    program_->open = false;
    Tvf_email_nast form;
    form.FormShow();
    EXPECT_EQ(form.rgKam->item_index(), 0);
    EXPECT_EQ(form.rgPonudnik->item_index(), 0);
    EXPECT_EQ(form.nedPort->AsInteger(), 25);
    // The channels of Windows keep their names and say that this system has none of them.
    auto item = [&](int i) { return form.rgNacin->findChild<QAbstractButton*>(QString("item_%1").arg(i)); };
    ASSERT_TRUE(item(0) && item(1) && item(2));
    EXPECT_EQ(item(1)->text(), "Preko Microsoft Outlook");
    EXPECT_TRUE(item(1)->toolTip().startsWith("Na tem sistemu ni na voljo"));
    EXPECT_TRUE(item(2)->toolTip().startsWith("Na tem sistemu ni na voljo"));
    EXPECT_TRUE(item(0)->toolTip().isEmpty());
}


// A password typed into a form of an installation without a default key: F9 shows why
// it cannot be stored, keeps the form with what was typed and writes nothing; once the
// installation has a key, the same F9 saves.
TEST_F(MailSettingsForm, F9WithoutAnAesKeyExplainsAndSavesNothing) {
    for (const char* name : {"aes_default_key_256_a", "aes_default_key_256_b", "aes_default_iv_256"})
        write_setting("Gesla", name, QString(), RegistryRoot::Default, true);
    Tvf_email_nast form;
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    hand_entry(form, 2525);
    form.rgKam->set_item_index(2);
    const QString password = QString(1000, QChar(0x17e));  // a long one of Slovenian letters
    form.edPass->setText(password);
    form.edPass->setFocus();
    QTest::keyClick(form.edPass, Qt::Key_F9);  // pressed while typing the password
    const QStringList shown = box_texts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8("Gesla ni mogoče šifrirati"))) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains(QString::fromUtf8("morate podati ključ"))) << shown[0].toStdString();
    EXPECT_TRUE(form.isVisible());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(form.edPass->text(), password);
    EXPECT_EQ(form.edHost->text(), "localhost");
    EXPECT_EQ(read_setting("Uporabniki\\Baza", "HOST_SMTP", "").toString(), "");
    EXPECT_EQ(read_setting("Uporabniki\\Baza", "PASS_SMTP_NEW", "").toString(), "");
    EXPECT_TRUE(program_->written.isEmpty());
    EXPECT_TRUE(mail_rows().isEmpty());

    ASSERT_TRUE(install_aes_default_key());
    form.edHost->setFocus();
    form.edPass->setText("Geslo1");
    form.Spremenjen = false;  // no test message to the port nobody listens on
    QTest::keyClick(form.edHost, Qt::Key_F9);
    EXPECT_TRUE(box_texts().isEmpty());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    QString plain;
    EXPECT_TRUE(decipher_mail_secret(read_setting("Uporabniki\\Baza", "PASS_SMTP_NEW", "").toString(), plain));
    EXPECT_EQ(plain, "Geslo1");
    EXPECT_EQ(read_setting("Uporabniki\\Baza", "HOST_SMTP", "").toString(), "localhost");
}

// Every visible control of a widget lies inside the window and has at least the room
// its size hint asks for (a memo its minimum); the failures, by object and class.
QStringList cramped_controls(QWidget* window) {
    QStringList out;
    const QRect inside = window->rect();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow()) continue;
        // Parts of compound controls are laid out by their owners.
        bool part = false;
        for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractSpinBox*>(p) || qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractScrollArea*>(p) ||
                qobject_cast<QTabBar*>(p) || qobject_cast<QLineEdit*>(p))
                part = true;
        if (part) continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w);
        const bool memo = qobject_cast<QAbstractScrollArea*>(w);
        if (!control && !memo) continue;
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // A control of a fixed width (the numeric edits) keeps the width it was given.
        const QSize need = (memo ? w->minimumSizeHint() : w->sizeHint()).boundedTo(w->maximumSize());
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) + " " +
                                                             (qobject_cast<QAbstractButton*>(w)
                                                                  ? qobject_cast<QAbstractButton*>(w)->text()
                                                                  : QString())
                                                       : w->objectName();
        if (!inside.contains(r))
            out << QString("%1 outside (%2,%3 %4x%5)").arg(name).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        else if (r.width() < need.width() || r.height() < need.height())
            out << QString("%1 %2x%3 < %4x%5").arg(name).arg(r.width()).arg(r.height()).arg(need.width()).arg(need.height());
    }
    return out;
}

// Both tabs as shown; pictures of them go to the folder MAIL_SCREENSHOTS names.
// "Pomoč" opens the help page; without a page, or when it does not open, it says so.
TEST_F(MailSettingsForm, HelpSaysWhenThePageIsMissingOrDoesNotOpen) {
    int opened = 0;
    bool opens = false;
    DesktopOpener previous = set_desktop_opener([&](const QUrl&) {
        ++opened;
        return opens;
    });
    Tvf_email_nast f;
    struct Case {
        const char* page;
        bool opens;
        const char* told;  // the start of the box, empty for none
        int opened;
    } cases[] = {
        {"", false, "Stran s pomočjo za nastavitve e-pošte ni nastavljena.", 0},
        {"https://pomoc.example.com/eposta", true, "", 1},
        {"https://pomoc.example.com/eposta", false, "Strani s pomočjo \"https://pomoc.example.com/eposta\" ni mogoče odpreti.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        write_setting(QString(), "EPOSTA_POMOC_STRAN", QString::fromUtf8(c.page));
        opens = c.opens;
        opened = 0;
        f.cxButton1->click();
        EXPECT_EQ(opened, c.opened);
        const QStringList shown = box_texts();
        if (*c.told) {
            ASSERT_EQ(shown.size(), 1);
            EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.told))) << shown[0].toStdString();
        } else {
            EXPECT_TRUE(shown.isEmpty()) << shown.join('|').toStdString();
        }
    }
    set_desktop_opener(std::move(previous));
}

TEST_F(MailSettingsForm, BothTabsShowTheirOwnControls) {
    shared_->open = false;  // the registry store, preselected, holds the account
    program_->open = false;
    write_setting("Uporabniki", "NASLOV_SMTP", "janez@example.com");
    Tvf_email_nast form;
    form.resize(760, 620);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(form.pc_nastavitve->count(), 2);
    const QString shot = qEnvironmentVariable("MAIL_SCREENSHOTS");
    for (int tab : {0, 1}) {
        form.pc_nastavitve->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        EXPECT_EQ(form.edMail->isVisible(), tab == 0);
        EXPECT_EQ(form.chkHTML->isVisible(), tab == 1);
        EXPECT_EQ(cramped_controls(&form), QStringList()) << "tab " << tab + 1;
        if (tab == 0) {
            // The provider group holds its presets in two columns, each button whole.
            EXPECT_GE(form.rgPonudnik->height(), form.rgPonudnik->sizeHint().height());
            form.rgPonudnik->set_item_index(3);
            form.rgPonudnikClick(0);
            QCoreApplication::processEvents();
            EXPECT_EQ(cramped_controls(&form), QStringList()) << "a provider";
            EXPECT_TRUE(form.btnClearToken->isVisible());
            EXPECT_TRUE(form.lblHost->isVisible());
            EXPECT_FALSE(form.edHost->isVisible());
        }
        if (!shot.isEmpty()) {
            EXPECT_TRUE(form.grab().save(shot + QString("/mail_settings_tab%1.png").arg(tab + 1)));
        }
    }
    EXPECT_EQ(form.edMail->text(), "janez@example.com");
    // A taller window: the sender's label keeps its height right above its field (a
    // grown label shows its text in the middle, far from the field).
    form.pc_nastavitve->setCurrentIndex(0);
    form.resize(760, 1000);
    QCoreApplication::processEvents();
    EXPECT_LE(form.lblMail->height(), form.lblMail->sizeHint().height() + 2);
    EXPECT_LE(form.rgKam->height(), form.rgKam->sizeHint().height() + 2);
    const int gap = form.edMail->y() - (form.lblMail->y() + form.lblMail->height());
    EXPECT_LE(gap, form.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing) + 6) << gap;
    form.hide();
}

// The form's height follows its content for each channel: every choice of "Kam shranim
// nastavitve" and every channel's caption shows whole, nothing below its size, the window
// inside the screen's work area and no taller than its content needs.
TEST_F(MailSettingsForm, TheHeightFollowsTheContentOfEachChannel) {
    Tvf_email_nast form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    for (int channel : {0, 1, 2, 0}) {
        SCOPED_TRACE(channel);
        form.rgNacin->set_item_index(channel);
        form.rgNacinClick();
        QCoreApplication::processEvents();
        const QStringList faults = test::texts_cut(&form) + test::controls_too_small(&form) +
                                   test::controls_outside(&form) + test::window_off_screen(&form);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
        EXPECT_TRUE(area.contains(form.frameGeometry())) << form.height();
        // No taller than what the content asks (within a few pixels of rounding).
        EXPECT_LE(form.height(), std::max(form.minimumSizeHint().height(), form.sizeHint().height()) + 4)
            << form.height() << " for " << form.sizeHint().height();
        // The last store choice is inside the window.
        const QRect kam(form.rgKam->mapTo(&form, QPoint(0, 0)), form.rgKam->size());
        EXPECT_TRUE(form.rect().contains(kam)) << kam.bottom() << " in " << form.height();
    }
}

// Under the last control of a page no more room than its layout keeps there (the bottom
// margin and a spacing): the window is no higher than the page shown needs.
int room_below_last_control(const QWidget* page) {
    int bottom = 0;
    for (const QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisibleTo(page)) bottom = std::max(bottom, w->geometry().bottom() + 1);
    return page->height() - page->layout()->contentsMargins().bottom() - bottom;
}

// For each channel and each tab the window is as high as the tab shown needs, each of its
// controls whole: the Outlook and MAPI channels leave no band of empty room where the
// server block would be, nor does a tab keep the height of the other.
TEST_F(MailSettingsForm, TheWindowIsAsHighAsTheTabShownNeeds) {
    Tvf_email_nast form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const QRect area = form.screen()->availableGeometry();
    const int spacing = form.style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing);
    for (int channel : {1, 2, 0, 1}) {
        form.rgNacin->set_item_index(channel);
        form.rgNacinClick();
        for (int tab : {0, 1, 0}) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << " tab " << tab + 1);
            form.pc_nastavitve->setCurrentIndex(tab);
            QCoreApplication::processEvents();
            const QStringList faults = test::texts_cut(&form) + test::controls_too_small(&form) +
                                       test::controls_outside(&form) + test::window_off_screen(&form);
            EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
            EXPECT_TRUE(area.contains(form.frameGeometry())) << form.height();
            const QWidget* page = form.pc_nastavitve->currentWidget();
            EXPECT_LE(room_below_last_control(page), spacing + 2) << form.height();
            // The signature's memo, which takes a higher page's room, gets no more than it asks.
            if (tab == 1) {
                EXPECT_LE(form.meSignature->height(), form.meSignature->sizeHint().height() + spacing) << form.height();
            }
        }
    }
}

}  // namespace
}  // namespace zeter
