#pragma once
// The workstation's mail programs: Microsoft Outlook through automation and Simple MAPI.
// Neither exists on this system: the interfaces carry exactly the calls the mail service
// makes, and the installed defaults answer with a clear error; tests install fakes.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

namespace zeter {

// A failing automation call; the text is the reason shown after the channel's message.
class OutlookError : public std::runtime_error {
public:
    explicit OutlookError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

enum OutlookRecipientType { olTo = 1, olCC = 2, olBCC = 3 };

// The events of Outlook's synchronisation object (SyncEnd, OnError).
struct OutlookSyncEvents {
    std::function<void()> sync_end;
    std::function<void(int code, const QString& description)> error;
};

class OutlookRecipient {
public:
    virtual ~OutlookRecipient() = default;
    virtual void set_type(int type) = 0;
};

class OutlookMailItem {
public:
    virtual ~OutlookMailItem() = default;
    virtual OutlookRecipient& recipients_add(const QString& address) = 0;  // Recipients.Add
    virtual void recipients_resolve_all() = 0;                              // Recipients.ResolveAll
    virtual void set_subject(const QString& subject) = 0;
    virtual void set_body(const QString& text) = 0;
    virtual void set_html_body(const QString& html) = 0;
    virtual void attachments_add(const QString& path) = 0;
    virtual void set_read_receipt_requested(bool on) = 0;
    virtual void set_send_using_account(int account) = 0;  // an index of Accounts.Item
    virtual void display(bool modal) = 0;
    virtual void send() = 0;
};

class OutlookNamespace {
public:
    virtual ~OutlookNamespace() = default;
    virtual void get_default_folder(int folder) = 0;      // 6: the inbox (logs the profile on)
    virtual int accounts_count() = 0;
    virtual QString account_smtp_address(int item) = 0;   // Accounts.Item(item).SmtpAddress, 1-based
    virtual int sync_objects_count() = 0;
    // Connects the sink to SyncObjects.Item(item) (1-based).
    virtual void connect_sync_events(int item, const OutlookSyncEvents& events) = 0;
    virtual void sync_object_start(int item) = 0;
};

class OutlookApplication {
public:
    virtual ~OutlookApplication() = default;
    virtual QString version() = 0;
    virtual OutlookNamespace& session() = 0;                              // of a running instance
    virtual OutlookNamespace& get_namespace(const QString& kind) = 0;     // "MAPI"
    virtual std::unique_ptr<OutlookMailItem> create_item(int kind) = 0;   // 0: a mail item
};

class OutlookAutomation {
public:
    virtual ~OutlookAutomation() = default;
    // "Outlook.Application" as the running instance, or nullptr when none runs.
    virtual std::unique_ptr<OutlookApplication> active_object() = 0;
    // A new instance (throws OutlookError when it cannot be made).
    virtual std::unique_ptr<OutlookApplication> create_object() = 0;
};

// The installed automation; by default one that cannot reach Outlook on this system.
OutlookAutomation& outlook_automation();
std::unique_ptr<OutlookAutomation> set_outlook_automation(std::unique_ptr<OutlookAutomation> automation);

// Simple MAPI as the mail service uses it. Recipient classes 0 originator, 1 To, 2 CC,
// 3 BCC.
struct MapiRecipient {
    int recipient_class = 1;
    QString name;
    QString address;
};
struct MapiFile {
    int position = -1;
    QString path;
    QString name;
};
struct MapiMessage {
    QString subject;
    QString note_text;
    bool receipt_requested = false;
    bool has_originator = false;
    MapiRecipient originator;
    std::vector<MapiRecipient> recipients;
    std::vector<MapiFile> files;
};

enum MapiFlags { mapi_logon_ui = 0x1, mapi_new_session = 0x2 };
constexpr int mapi_e_failure = 2;

class SimpleMapi {
public:
    virtual ~SimpleMapi() = default;
    virtual bool installed() = 0;
    // 0 on success.
    virtual int logon(const QString& profile, int flags, quintptr* session) = 0;
    virtual int logoff(quintptr session) = 0;
    virtual int send_mail(quintptr session, const MapiMessage& message, int flags) = 0;
};

// The installed Simple MAPI; by default none is installed and every call fails.
SimpleMapi& simple_mapi();
std::unique_ptr<SimpleMapi> set_simple_mapi(std::unique_ptr<SimpleMapi> mapi);

// Sends through Simple MAPI: recipients one address a line, "CC:" and "BCC:" (any case)
// in front for copies; names pair with paths by index. 0 = success.
int mapi_send_mail(const QString& sender, const QString& subject, const QString& text, const QStringList& recipients,
                   const QStringList& paths, const QStringList& names, bool request_receipt);
// The default mail profile of the current user from the settings store.
bool mapi_default_profile(QString& name);

// Splits a recipient text at ";" the way both channels do: every part before a ";"
// as it stands, the rest trimmed before the next split, a non-empty last part.
QStringList split_desktop_recipients(const QString& text);

}  // namespace zeter
