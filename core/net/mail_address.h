#pragma once
// One mailbox of an address field as RFC 5322 writes it: "naslov@domena.si",
// "<naslov@domena.si>" or "Ime Priimek <naslov@domena.si>" (the name as words or as a
// quoted string). Nothing with a control character passes, so an address can never
// carry a line of a header or a command of its own.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zeter {

struct MailAddress {
    QString display_name;  // empty when none was given
    QString address;       // the bare address: local part "@" domain, ASCII only
};

// The longest text of one mailbox that is read at all.
constexpr int kMaxMailboxText = 320;

// The mailbox, or nullopt with the reason (Slovenian, for the user) in reason.
std::optional<MailAddress> parse_mailbox(const QString& text, QString* reason = nullptr);

// True for the characters no address and no header value may hold: C0 and C1 controls,
// DEL and the Unicode line and paragraph separators.
bool is_mail_control_character(char32_t c);
bool has_mail_control_character(const QString& text);

// The mailbox as header tokens for folded_header: the name (plain words, a quoted string
// or encoded words), then "<address>"; without a name the address alone.
QList<QByteArray> mailbox_tokens(const MailAddress& mailbox);

}  // namespace zeter
