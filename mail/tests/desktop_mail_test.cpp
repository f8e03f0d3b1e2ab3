// The Outlook and Simple MAPI channels against recording fakes of the two interfaces,
// and the clear errors of the ones this system has.
#include "mail_fixture.h"

#include "mail/service/desktop_mail.h"
#include "mail/service/poslji_email.h"

#include "core/settings/registry_store.h"
#include "core/settings/settings.h"
#include "core/ui/splash.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace zeter {
namespace {

// The tests drive TvPosljiEmail through the two desktop channels without either program being
// present. For Outlook, the fixture installs a FakeAutomation whose application, namespace, item
// and recipients all share two structures: they read their behaviour from OutlookScript and write
// what they were asked to do into OutlookRecord. A test sets the script, sends, and then compares
// the record, the boxes and the log texts. Simple MAPI has a single recording fake, which the one
// test that needs it installs and later replaces. The fakes hold bare pointers, so the record and
// the script must outlive the installed automation.
struct OutlookRecord {
    std::vector<std::pair<QString, int>> recipients;  // address, type (1 To unless set)
    QString subject, body, html_body;
    QStringList attachments;
    bool receipt = false;
    int account = 0;
    bool displayed = false, resolved = false, sent = false, sync_started = false;
    int default_folder = 0;
    QString namespace_kind;
    bool session = false;
    bool created = false;
};

// The defaults describe a send that succeeds: Outlook already runs, one synchronisation object
// ends well, and the second account matches the sender. The fakes read these values at the moment
// of each call, so a test may change them between two sends without installing anything again.
struct OutlookScript {
    bool running = true;
    QString version = "16.0.0.1";
    QStringList accounts{"prvi@example.com", "Posiljatelj@Example.com"};
    int syncs = 1;
    int sync_error = 0;  // 0: the synchronisation ends well
    bool never_ends = false;
    bool create_fails = false;
};

// Keeps the position in the record's list instead of a pointer to the entry, because a later
// recipients_add may make the vector move its entries. The position stays right as long as the
// list only grows.
class FakeRecipient : public OutlookRecipient {
public:
    FakeRecipient(OutlookRecord* r, std::size_t i) : record_(r), index_(i) {}
    void set_type(int type) override { record_->recipients[index_].second = type; }

private:
    OutlookRecord* record_;
    std::size_t index_;
};

class FakeItem : public OutlookMailItem {
public:
    explicit FakeItem(OutlookRecord* r) : r_(r) {}
    // Each address starts as type 1, so a recipient whose set_type is not called ends up as To in
    // the record. The returned reference stays valid while the item lives: holders_ may move its
    // pointers as it grows, but not the recipients they own.
    OutlookRecipient& recipients_add(const QString& address) override {
        r_->recipients.emplace_back(address, 1);
        holders_.push_back(std::make_unique<FakeRecipient>(r_, r_->recipients.size() - 1));
        return *holders_.back();
    }
    void recipients_resolve_all() override { r_->resolved = true; }
    void set_subject(const QString& s) override { r_->subject = s; }
    void set_body(const QString& t) override { r_->body = t; }
    void set_html_body(const QString& h) override { r_->html_body = h; }
    void attachments_add(const QString& p) override { r_->attachments << p; }
    void set_read_receipt_requested(bool on) override { r_->receipt = on; }
    void set_send_using_account(int a) override { r_->account = a; }
    void display(bool) override { r_->displayed = true; }
    void send() override { r_->sent = true; }

private:
    OutlookRecord* r_;
    std::vector<std::unique_ptr<FakeRecipient>> holders_;
};

class FakeNamespace : public OutlookNamespace {
public:
    FakeNamespace(OutlookRecord* r, const OutlookScript* s) : r_(r), s_(s) {}
    void get_default_folder(int folder) override { r_->default_folder = folder; }
    int accounts_count() override { return static_cast<int>(s_->accounts.size()); }
    // Item numbers start at 1, as in Outlook's collections, hence the minus one.
    // QStringList::value gives an empty string for a number out of range instead of failing.
    QString account_smtp_address(int item) override { return s_->accounts.value(item - 1); }
    int sync_objects_count() override { return s_->syncs; }
    // Keeps one set of events whatever the object's number. It has to be called before
    // sync_object_start, which calls back into these events.
    void connect_sync_events(int, const OutlookSyncEvents& events) override { events_ = events; }
    // Reports the end or the error from inside this very call, so the sending code must cope with
    // an event that arrives before the start has returned. With never_ends set there is no event
    // at all, and the sender's wait can then end only from outside, by a cancel.
    void sync_object_start(int) override {
        r_->sync_started = true;
        if (s_->never_ends) return;
        if (s_->sync_error)
            events_.error(s_->sync_error, "Strežnik ni dosegljiv");
        else
            events_.sync_end();
    }

private:
    OutlookRecord* r_;
    const OutlookScript* s_;
    OutlookSyncEvents events_;
};

class FakeApplication : public OutlookApplication {
public:
    FakeApplication(OutlookRecord* r, const OutlookScript* s) : r_(r), s_(s), ns_(r, s) {}
    QString version() override { return s_->version; }
    // Gives the same namespace object as get_namespace; only the record shows which of the two
    // ways was taken. An empty namespace_kind therefore means that get_namespace was not called,
    // or was called with an empty kind.
    OutlookNamespace& session() override {
        r_->session = true;
        return ns_;
    }
    OutlookNamespace& get_namespace(const QString& kind) override {
        r_->namespace_kind = kind;
        return ns_;
    }
    // The item points to the record and not to this application, so it stays usable even if the
    // application object is released first.
    std::unique_ptr<OutlookMailItem> create_item(int) override { return std::make_unique<FakeItem>(r_); }

private:
    OutlookRecord* r_;
    const OutlookScript* s_;
    FakeNamespace ns_;
};

class FakeAutomation : public OutlookAutomation {
public:
    FakeAutomation(OutlookRecord* r, const OutlookScript* s) : r_(r), s_(s) {}
    // A null pointer stands for Outlook not running. The sender then falls back to create_object,
    // which the record's created flag makes visible.
    std::unique_ptr<OutlookApplication> active_object() override {
        return s_->running ? std::make_unique<FakeApplication>(r_, s_) : nullptr;
    }
    // The scripted failure is thrown before created is set, so a failed start leaves no trace in
    // the record.
    std::unique_ptr<OutlookApplication> create_object() override {
        if (s_->create_fails) throw OutlookError("Razred ni registriran");
        r_->created = true;
        return std::make_unique<FakeApplication>(r_, s_);
    }

private:
    OutlookRecord* r_;
    const OutlookScript* s_;
};

class DesktopMail : public test::MailFixture {
protected:
    void SetUp() override {
        MailFixture::SetUp();
        write_setting("Uporabniki", "TIP_SMTP", 1);
        write_setting("Uporabniki", "NASLOV_SMTP", "posiljatelj@example.com");
        write_setting("Uporabniki", "HOST_SMTP", "smtp.example.com");
        // The automation in force before is kept so that TearDown can put it back. The fake
        // receives the addresses of record_ and script_, which is why tests assign to these
        // members and never replace the objects.
        previous_ = set_outlook_automation(std::make_unique<FakeAutomation>(&record_, &script_));
    }
    void TearDown() override {
        // Takes the fake out while record_ and script_ still exist, so that nothing installed is
        // left pointing into a destroyed fixture.
        set_outlook_automation(std::move(previous_));
        MailFixture::TearDown();
    }
    // Covers the separators on purpose: two addresses joined by a semicolon and a blank, and a
    // blind copy with a semicolon at its end, which must not produce an empty recipient. Turning
    // the signature off keeps the expected bodies short and exact.
    void prepare(TvPosljiEmail& mail) {
        mail.FZahtevajPotrditev = false;
        mail.FPrejemnik = "a@example.com; b@example.com";
        mail.FCC = "c@example.com";
        mail.FBCC = "d@example.com;";
        mail.FZadeva = "Zadeva";
        mail.FOpis = "Besedilo";
        mail.BrezPodpisaEPoste = true;
    }
    OutlookRecord record_;
    OutlookScript script_;
    std::unique_ptr<OutlookAutomation> previous_;
};

TEST_F(DesktopMail, OutlookGetsRecipientTypesTheExtraBlindCopyAndTheAccount) {
    program_->values["E_MAIL_POSLIJI_TUDI_NA_BCC_NASLOV"] = "arhiv@example.com";
    const QString attachment = file("a.txt", "a");
    TvPosljiEmail mail;
    prepare(mail);
    mail.DodajDatoteko(attachment);
    EXPECT_TRUE(mail.PosljiEmail());
    EXPECT_EQ(box_texts(), QStringList());
    // The order matters in this comparison: To, then CC, then BCC, and the address from the
    // program's setting last. The semicolon at the end of FBCC adds no sixth entry.
    EXPECT_EQ(record_.recipients, (std::vector<std::pair<QString, int>>{{"a@example.com", 1},
                                                                      {"b@example.com", 1},
                                                                      {"c@example.com", olCC},
                                                                      {"d@example.com", olBCC},
                                                                      {"arhiv@example.com", olBCC}}));
    // The sender's address is found at the second place of the scripted accounts although the
    // letter case differs, and numbers start at 1.
    EXPECT_EQ(record_.account, 2);
    EXPECT_TRUE(record_.session);
    EXPECT_TRUE(record_.resolved);
    EXPECT_TRUE(record_.sent);
    EXPECT_TRUE(record_.sync_started);
    EXPECT_EQ(record_.subject, "Zadeva");
    EXPECT_EQ(record_.html_body, "Besedilo&nbsp;<br>");  // Outlook's channel is HTML
    EXPECT_TRUE(record_.body.isEmpty());
    ASSERT_EQ(record_.attachments.size(), 1);
    EXPECT_EQ(QFileInfo(record_.attachments[0]).fileName(), "a.txt");
    EXPECT_EQ(mail.LogDatEMail(), "a@example.com; b@example.com");
    EXPECT_EQ(mail.LogDatOpis2(), "--Priloge: a.txt-- Zadeva: Zadeva Opis: Besedilo&nbsp;<br> @CC@: c@example.com @BCC@: "
                                  "d@example.com;; arhiv@example.com SMTP pošiljatelja: Outlook\r\n E-pošta "
                                  "pošiljatelja: posiljatelj@example.com");
}

TEST_F(DesktopMail, OutlookStartedAnewOpensTheInboxAndAnOldOneNeedsNoNamespace) {
    script_.running = false;
    script_.accounts = {"drugi@example.com"};
    {
        TvPosljiEmail mail;
        prepare(mail);
        EXPECT_TRUE(mail.PosljiEmail());
    }
    EXPECT_TRUE(record_.created);
    EXPECT_EQ(record_.namespace_kind, "MAPI");
    EXPECT_EQ(record_.default_folder, 6);
    EXPECT_EQ(record_.account, 0);  // no match: Outlook's default account

    // Assigning a fresh value clears the record in place, so the fakes' pointers to it stay good.
    // Without it, the flags of the first send would satisfy or spoil the checks below.
    record_ = {};
    // Outlook is still not running here, so only the version differs from the first send. With
    // 11.0 the mail goes out with neither a namespace nor a synchronisation.
    script_.version = "11.0";
    TvPosljiEmail mail;
    prepare(mail);
    EXPECT_TRUE(mail.PosljiEmail());
    EXPECT_TRUE(record_.sent);
    EXPECT_FALSE(record_.sync_started);
    EXPECT_TRUE(record_.namespace_kind.isEmpty());
}

TEST_F(DesktopMail, OutlookPreviewShowsTheItemWithoutRecipients) {
    // prepare is left out so that the mail has no addresses. The preview must still open the item
    // and report success, although nothing is sent.
    TvPosljiEmail mail;
    mail.FZahtevajPotrditev = false;
    mail.OutlookPreview = true;
    mail.FOpis = "Predogled";
    EXPECT_TRUE(mail.PosljiEmail());
    EXPECT_TRUE(record_.displayed);
    EXPECT_FALSE(record_.sent);
    EXPECT_TRUE(record_.recipients.empty());
    EXPECT_TRUE(record_.html_body.contains("Predogled"));  // a preview is always HTML
}

TEST_F(DesktopMail, OutlookErrorsAndCancel) {
    script_.sync_error = 17;
    {
        TvPosljiEmail mail;
        prepare(mail);
        EXPECT_FALSE(mail.PosljiEmail());
        EXPECT_TRUE(mail.MaileError());
        // The number in brackets is the scripted error code and the text after it is what the
        // event delivered, so both must pass from the event to the box unchanged.
        EXPECT_EQ(box_texts(), QStringList{"Napaka pri pošiljanju sporočila:\r\n(17) Strežnik ni dosegljiv"});
    }
    script_.sync_error = 0;
    script_.never_ends = true;
    {
        // Declared before the mail, which is given its address, so that it is destroyed after the
        // mail.
        TSplash splash;
        TvPosljiEmail mail;
        prepare(mail);
        mail.setSplash(&splash);
        // No event will end this synchronisation, so the cancel is what brings PosljiEmail back.
        // Without it the test would hang.
        ui_->click_cancel_on_events(true);
        EXPECT_FALSE(mail.PosljiEmail());
        EXPECT_TRUE(splash.Cancelled);
        EXPECT_FALSE(mail.MailSent());
    }
    // Reading the boxes also empties the list. This drops whatever the cancelled send showed, so
    // that the last comparison sees only its own box.
    box_texts();
    // Both values are needed: create_object, which throws here, is reached only when active_object
    // has found nothing.
    script_.running = false;
    script_.create_fails = true;
    TvPosljiEmail mail;
    prepare(mail);
    EXPECT_FALSE(mail.PosljiEmail());
    EXPECT_EQ(box_texts(), QStringList{"Napaka pri pošiljanju preko Outlook-a!\r\nRazred ni registriran"});
}

TEST_F(DesktopMail, OnThisSystemOutlookAndMapiGiveClearErrors) {
    // Removes the fake, so the send meets the system's own lack of automation. TearDown restores
    // the earlier object as usual.
    set_outlook_automation(nullptr);
    {
        TvPosljiEmail mail;
        prepare(mail);
        EXPECT_FALSE(mail.PosljiEmail());
        EXPECT_EQ(box_texts(), QStringList{"Napaka pri pošiljanju preko Outlook-a!\r\nMicrosoft Outlook na tem sistemu ni "
                                           "na voljo (avtomatizacija COM ne obstaja)."});
    }
    // Type 1 from SetUp led to Outlook; type 2 leads to Simple MAPI. No fake is installed for it,
    // so the failure code in the box comes from the program's own implementation.
    write_setting("Uporabniki", "TIP_SMTP", 2);
    TvPosljiEmail mail;
    prepare(mail);
    EXPECT_FALSE(mail.PosljiEmail());
    EXPECT_EQ(box_texts(), QStringList{"Pošiljanje prek programa za e-pošto (Simple MAPI) ni uspelo (koda 2). Simple "
                                       "MAPI na tem sistemu ni na voljo."});
}

class RecordingMapi : public SimpleMapi {
public:
    std::vector<MapiMessage> sent;
    std::vector<int> flags;
    QStringList logons;
    int logoffs = 0;
    bool installed() override { return true; }
    // Only the profile is kept. Returning 0 reports success, and the session must be filled in as
    // well because the caller goes on with it.
    int logon(const QString& profile, int, quintptr* session) override {
        logons << profile;
        *session = 42;
        return 0;
    }
    // The comma operator counts the call and then returns 0 for success.
    int logoff(quintptr) override { return ++logoffs, 0; }
    int send_mail(quintptr, const MapiMessage& m, int f) override {
        sent.push_back(m);
        flags.push_back(f);
        return 0;
    }
};

TEST_F(DesktopMail, MapiRecipientClassesAttachmentsAndProfile) {
    write_setting("Uporabniki", "TIP_SMTP", 2);
    write_setting("Uporabniki", "TIP_HTML_MAPI", 0);
    auto fake = std::make_unique<RecordingMapi>();
    // The program takes over the fake, so this bare pointer is the test's only way to read it. It
    // may be used only until set_simple_mapi replaces the fake at the end.
    RecordingMapi* mapi = fake.get();
    auto previous = set_simple_mapi(std::move(fake));
    const SettingsKey profiles{RegistryRoot::CurrentUser, "\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles"};
    // The profile for the logon is looked up under this key, so the name written here is the one
    // expected in logons.
    ASSERT_TRUE(registry_write(profiles.root, profiles.path, "DefaultProfile", RegistryValue::string("Pošta")));
    program_->values["NAZIV_PODJETJA"] = "Podjetje";
    const QString attachment = file("b.txt", "b");
    {
        TvPosljiEmail mail;
        prepare(mail);
        mail.DodajDatoteko(attachment);
        EXPECT_TRUE(mail.PosljiEmail());
        EXPECT_EQ(mail.LogDatOpis2(), "--Priloge: b.txt-- Zadeva: Zadeva Opis: Besedilo SMTP pošiljatelja: "
                                      "smtp.example.com\r\n E-pošta pošiljatelja: posiljatelj@example.com");
    }
    EXPECT_EQ(mapi->logons, QStringList{"Pošta"});
    EXPECT_EQ(mapi->logoffs, 1);
    ASSERT_EQ(mapi->sent.size(), 1u);
    const MapiMessage& m = mapi->sent[0];
    // Only the logon flag is expected, because the session opened with the profile is used. The
    // second send below, without a profile, adds the new-session flag.
    EXPECT_EQ(mapi->flags[0], mapi_logon_ui);
    // The sender line with the company's name is put before the text only in the message; the log
    // checked above holds the bare text.
    EXPECT_EQ(m.note_text, "Pošiljatelj: Podjetje\r\n\r\nBesedilo");
    EXPECT_TRUE(m.has_originator);
    EXPECT_EQ(m.originator.address, "posiljatelj@example.com");
    std::vector<std::pair<int, QString>> recipients;
    for (const MapiRecipient& r : m.recipients) recipients.emplace_back(r.recipient_class, r.address);
    EXPECT_EQ(recipients, (std::vector<std::pair<int, QString>>{
                              {1, "a@example.com"}, {1, "b@example.com"}, {2, "c@example.com"}, {3, "d@example.com"}}));
    ASSERT_EQ(m.files.size(), 1u);
    EXPECT_EQ(m.files[0].name, "b.txt");
    // In Simple MAPI, -1 means that the file has no place of its own within the text.
    EXPECT_EQ(m.files[0].position, -1);

    // A lower-case prefix is a copy too; no profile means a new session of MAPISendMail.
    registry_delete_key(profiles.root, profiles.path);
    // The prefix decides the class and is cut off without trimming: "cc: Ana" becomes class 2 with
    // the name " Ana", blank included. An entry without a prefix stays class 1.
    EXPECT_EQ(mapi_send_mail("", "S", "T", {"cc: Ana", "BCC:b@x.si", "c@x.si"}, {}, {}, true), 0);
    const MapiMessage& n = mapi->sent.back();
    EXPECT_EQ(mapi->flags.back(), mapi_logon_ui | mapi_new_session);
    EXPECT_FALSE(n.has_originator);
    EXPECT_TRUE(n.receipt_requested);
    ASSERT_EQ(n.recipients.size(), 3u);
    EXPECT_EQ(n.recipients[0].recipient_class, 2);
    EXPECT_EQ(n.recipients[0].name, " Ana");
    EXPECT_EQ(n.recipients[1].recipient_class, 3);
    EXPECT_EQ(n.recipients[2].recipient_class, 1);
    set_simple_mapi(std::move(previous));
}

TEST(DesktopRecipients, SplitAtSemicolons) {
    EXPECT_EQ(split_desktop_recipients(" a@x.si; b@x.si ;; c@x.si; "), (QStringList{"a@x.si", "b@x.si ", "c@x.si"}));
    // A comma does not separate, so the whole text stays one recipient.
    EXPECT_EQ(split_desktop_recipients("a@x.si, b@x.si"), QStringList{"a@x.si, b@x.si"});
    EXPECT_TRUE(split_desktop_recipients("  ").isEmpty());
}

}  // namespace
}  // namespace zeter
