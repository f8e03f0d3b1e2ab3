#include "mail/service/desktop_mail.h"

#include "core/settings/registry_store.h"
#include "core/settings/settings.h"

#include <QFileInfo>

namespace zeter {

namespace {

// Reports that no instance is running, so a caller goes on to create_object and gets the reason as
// an exception.
class NoOutlook : public OutlookAutomation {
public:
    std::unique_ptr<OutlookApplication> active_object() override { return nullptr; }
    std::unique_ptr<OutlookApplication> create_object() override {
        throw OutlookError(QStringLiteral("Microsoft Outlook na tem sistemu ni na voljo (avtomatizacija COM ne obstaja)."));
    }
};

class NoSimpleMapi : public SimpleMapi {
public:
    bool installed() override { return false; }
    int logon(const QString&, int, quintptr*) override { return mapi_e_failure; }
    int logoff(quintptr) override { return mapi_e_failure; }
    int send_mail(quintptr, const MapiMessage&, int) override { return mapi_e_failure; }
};

std::unique_ptr<OutlookAutomation>& outlook_slot() {
    // Made at the first use, so code running during static initialisation finds a filled slot as
    // well.
    static std::unique_ptr<OutlookAutomation> slot = std::make_unique<NoOutlook>();
    return slot;
}

std::unique_ptr<SimpleMapi>& mapi_slot() {
    static std::unique_ptr<SimpleMapi> slot = std::make_unique<NoSimpleMapi>();
    return slot;
}

// "Outlook" of a 64-bit Office logs on through MAPISendMail's own dialog.
bool outlook_64_bit() {
    // The first version key that exists decides: if 14.0 is there without "x64", the answer is
    // false even when 16.0 has it.
    for (const char* version : {"14.0", "15.0", "16.0"}) {
        const QString key = QStringLiteral("\\Software\\Microsoft\\Office\\%1\\Outlook").arg(QLatin1String(version));
        if (!registry_key_exists(RegistryRoot::LocalMachine, key)) continue;
        return read_registry_value(key, QStringLiteral("Bitness"), QString(), RegistryRoot::LocalMachine).toString() ==
               u"x64";
    }
    return false;
}

}  // namespace

OutlookAutomation& outlook_automation() { return *outlook_slot(); }

std::unique_ptr<OutlookAutomation> set_outlook_automation(std::unique_ptr<OutlookAutomation> automation) {
    std::unique_ptr<OutlookAutomation> previous = std::move(outlook_slot());
    // A null argument puts the default back, so the slot stays filled. References from
    // outlook_automation() refer to the previous object, which lives as long as the caller keeps
    // the returned pointer.
    outlook_slot() = automation ? std::move(automation) : std::make_unique<NoOutlook>();
    return previous;
}

SimpleMapi& simple_mapi() { return *mapi_slot(); }

std::unique_ptr<SimpleMapi> set_simple_mapi(std::unique_ptr<SimpleMapi> mapi) {
    std::unique_ptr<SimpleMapi> previous = std::move(mapi_slot());
    mapi_slot() = mapi ? std::move(mapi) : std::make_unique<NoSimpleMapi>();
    return previous;
}

QStringList split_desktop_recipients(const QString& text) {
    QStringList out;
    QString rest = text.trimmed();
    // "a ; b;;c" gives "a ", "b" and "c": the part before a separator keeps its trailing blank,
    // the rest is trimmed, and the empty part is left out.
    for (qsizetype i = rest.indexOf(u';'); i >= 0; i = rest.indexOf(u';')) {
        const QString part = rest.left(i);
        if (!part.trimmed().isEmpty()) out << part;
        rest = rest.mid(i + 1).trimmed();
    }
    if (!rest.isEmpty()) out << rest;
    return out;
}

bool mapi_default_profile(QString& name) {
    for (const char* key : {"\\Software\\Microsoft\\Windows Messaging Subsystem\\Profiles",
                            "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles"}) {
        const QString path = QString::fromLatin1(key);
        // The first key that exists decides, even if it has no DefaultProfile; name is then empty
        // and the result still true.
        if (!registry_key_exists(RegistryRoot::CurrentUser, path)) continue;
        const QVariant v = read_registry_value(path, QStringLiteral("DefaultProfile"), QString(), RegistryRoot::CurrentUser);
        name = v.toString();
        return true;
    }
    return false;
}

int mapi_send_mail(const QString& sender, const QString& subject, const QString& text, const QStringList& recipients,
                   const QStringList& paths, const QStringList& names, bool request_receipt) {
    SimpleMapi& mapi = simple_mapi();
    QString profile;
    bool logged_on = false;
    quintptr session = 0;
    // A missing profile, a 64-bit "Outlook" or a failed logon is no error here: logged_on stays
    // false and the send opens its own session.
    if (mapi_default_profile(profile)) {
        if (!(profile == u"Outlook" && outlook_64_bit()))
            logged_on = mapi.logon(profile, 0, &session) == 0;
    }
    MapiMessage message;
    if (!sender.isEmpty()) {
        message.has_originator = true;
        message.originator = {0, sender, sender};
    }
    message.subject = subject;
    message.note_text = text;
    for (qsizetype i = 0; i < paths.size(); ++i)
        message.files.push_back({-1, paths.at(i), i < names.size() ? names.at(i) : QFileInfo(paths.at(i)).fileName()});
    for (const QString& line : recipients) {
        MapiRecipient r;
        // The prefix is cut off by its length alone, so "CC: ana" is class 2 with the name " ana",
        // blank included. A line without a prefix keeps the default class 1.
        QString rest = line;
        if (line.startsWith(u"CC:", Qt::CaseInsensitive)) {
            r.recipient_class = 2;
            rest = line.mid(3);
        } else if (line.startsWith(u"BCC:", Qt::CaseInsensitive)) {
            r.recipient_class = 3;
            rest = line.mid(4);
        }
        r.name = rest;
        r.address = rest;
        message.recipients.push_back(r);
    }
    message.receipt_requested = request_receipt;
    // With a session the flags are 1; without one they are 1 | 2 = 3, which lets the send call
    // show the logon dialog and start a new session.
    const int flags = mapi_logon_ui | (logged_on ? 0 : mapi_new_session);
    const int result = mapi.send_mail(logged_on ? session : 0, message, flags);
    // Closes just the session opened above. The logoff's own result is ignored, so the caller gets
    // the outcome of the send.
    if (logged_on) mapi.logoff(session);
    return result;
}

}  // namespace zeter
