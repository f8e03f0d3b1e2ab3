/*
 * Parses the text of one mailbox into a display name and a bare address, and turns such a mailbox
 * back into tokens for a mail header. parse_mailbox refuses overlong text and control characters
 * first, then finds the angle brackets and hands the part before them to valid_display_name and
 * the part inside to valid_bare_address. Without brackets the whole text is taken as the bare
 * address. The helpers report through fail, so the caller gets the reason of the first check that
 * failed. mailbox_tokens chooses the mildest spelling the name permits: plain words, a quoted
 * string or encoded words.
 */
#include "core/net/mail_address.h"

#include "core/net/mail_text.h"

#include <QUrl>

namespace zeter {

namespace {

// Letters, digits and marks that RFC 5322 allows in an unquoted word. The dot is not among them,
// so dot_atom and valid_display_name admit it themselves.
bool atext(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 0x80) return false;
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) return true;
    return QStringView(u"!#$%&'*+-/=?^_`{|}~").contains(c);
}

// Dots may only stand between atoms: "a.b" passes, while ".a", "a." and "a..b" fail.
bool dot_atom(QStringView s) {
    if (s.isEmpty() || s.startsWith(u'.') || s.endsWith(u'.') || s.contains(u"..")) return false;
    for (const QChar c : s)
        if (c != u'.' && !atext(c)) return false;
    return true;
}

// The inside of a quoted string: printable ASCII, with backslash pairs. False when it is none.
bool unquote(QStringView quoted, QString& out) {
    out.clear();
    for (qsizetype i = 0; i < quoted.size(); ++i) {
        QChar c = quoted[i];
        if (c == u'"') return false;
        if (c == u'\\') {
            // A backslash needs a character after it; one at the very end makes the string
            // invalid.
            if (++i >= quoted.size()) return false;
            c = quoted[i];
        }
        out += c;
    }
    return true;
}

// Returns false so that a bool check can set the reason and leave in one statement. The reason
// pointer may be null.
bool fail(QString* reason, const QString& text) {
    if (reason) *reason = text;
    return false;
}

// Gives the domain in ASCII. A literal in square brackets is kept as typed after a check of its
// characters; a name goes through the length and label rules below.
bool valid_domain(const QString& domain, QString& ascii, QString* reason) {
    if (domain.startsWith(u'[') && domain.endsWith(u']')) {
        for (const QChar c : QStringView(domain).mid(1, domain.size() - 2))
            if (c.unicode() < 0x21 || c.unicode() > 0x7e || c == u'[' || c == u']' || c == u'\\')
                return fail(reason, QStringLiteral("domena naslova ni pravilna"));
        ascii = domain;
        return true;
    }
    ascii = domain;
    for (const QChar c : domain)
        if (c.unicode() >= 0x80) {
            // The conversion comes before the length checks because they apply to the ASCII form,
            // which is longer: "bücher" has 6 characters, "xn--bcher-kva" 13. An empty result
            // means the name could not be converted.
            ascii = QString::fromLatin1(QUrl::toAce(domain, QUrl::AceTransitionalProcessing));
            if (ascii.isEmpty()) return fail(reason, QStringLiteral("domena naslova ni pravilna"));
            break;
        }
    if (ascii.isEmpty() || ascii.size() > 253) return fail(reason, QStringLiteral("domena naslova ni pravilna"));
    // The split yields an empty label for two dots in a row and for a dot at either end, so these
    // are refused too.
    for (const QString& label : ascii.split(u'.')) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(u'-') || label.endsWith(u'-'))
            return fail(reason, QStringLiteral("domena naslova ni pravilna"));
        for (const QChar c : label)
            if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'-')
                return fail(reason, QStringLiteral("domena naslova ni pravilna"));
    }
    return true;
}

bool valid_bare_address(const QString& bare, QString& out, QString* reason) {
    // The last "@" separates the parts, since a quoted local part may hold one itself: "a@b"@c.si
    // has the domain c.si.
    const qsizetype at = bare.lastIndexOf(u'@');
    // The first test covers both a missing "@" (-1) and an empty local part (0), the second an
    // empty domain.
    if (at <= 0 || at == bare.size() - 1) return fail(reason, QStringLiteral("naslov nima oblike ime@domena"));
    const QString local = bare.left(at);
    QString domain;
    if (!valid_domain(bare.mid(at + 1), domain, reason)) return false;
    // The size test keeps a single quote mark from counting as both the opening and the closing
    // one. The unquoted inside is only checked; the address keeps its quotes and backslashes.
    if (local.startsWith(u'"')) {
        QString inside;
        if (local.size() < 2 || !local.endsWith(u'"') || !unquote(QStringView(local).mid(1, local.size() - 2), inside))
            return fail(reason, QStringLiteral("prvi del naslova ni pravilen"));
        for (const QChar c : inside)
            if (c.unicode() < 0x20 || c.unicode() > 0x7e) return fail(reason, QStringLiteral("prvi del naslova ni pravilen"));
    } else if (!dot_atom(local)) {
        return fail(reason, QStringLiteral("prvi del naslova ni pravilen"));
    }
    if (local.size() > 64) return fail(reason, QStringLiteral("prvi del naslova je daljši od 64 znakov"));
    out = local + '@' + domain;
    // Measured after the domain became ASCII, so an address that was shorter as typed can still
    // fail here.
    if (out.size() > 254) return fail(reason, QStringLiteral("naslov je daljši od 254 znakov"));
    return true;
}

// A display name: words (atoms, letters beyond ASCII, dots) and quoted strings.
bool valid_display_name(const QString& phrase, QString& out, QString* reason) {
    out.clear();
    qsizetype i = 0;
    while (i < phrase.size()) {
        const QChar c = phrase[i];
        if (c == u'"') {
            // The loop steps over a backslash together with the character after it, so an escaped
            // quote does not end the string. A backslash at the end moves i past the text, which
            // the next test reports as an unclosed quote.
            const qsizetype start = ++i;
            while (i < phrase.size() && phrase[i] != u'"') i += phrase[i] == u'\\' ? 2 : 1;
            if (i >= phrase.size()) return fail(reason, QStringLiteral("narekovaj imena ni zaprt"));
            QString inside;
            if (!unquote(QStringView(phrase).mid(start, i - start), inside))
                return fail(reason, QStringLiteral("ime ni pravilno"));
            out += inside;
            ++i;
        } else if (c == u' ' || c == u'\t') {
            out += u' ';
            ++i;
        } else if (atext(c) || c == u'.' || c.unicode() >= 0x80) {
            out += c;
            ++i;
        } else {
            return fail(reason, QStringLiteral("ime vsebuje znak %1, ki mora biti v narekovajih").arg(c));
        }
    }
    out = out.simplified();
    return true;
}

}  // namespace

bool is_mail_control_character(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029;
}

// Looking at single UTF-16 units is enough: the characters sought all fit in one unit, and no half
// of a surrogate pair equals one of them.
bool has_mail_control_character(const QString& text) {
    for (const QChar c : text)
        if (is_mail_control_character(c.unicode())) return true;
    return false;
}

std::optional<MailAddress> parse_mailbox(const QString& text_in, QString* reason) {
    if (text_in.size() > kMaxMailboxText) {
        fail(reason, QStringLiteral("naslov je daljši od %1 znakov").arg(kMaxMailboxText));
        return std::nullopt;
    }
    // Must run before trimmed(), which would strip a line break at either end and let the text
    // pass.
    if (has_mail_control_character(text_in)) {
        fail(reason, QStringLiteral("naslov vsebuje kontrolni znak (npr. prelom vrstice)"));
        return std::nullopt;
    }
    const QString text = text_in.trimmed();
    MailAddress m;
    // The angle brackets outside quoted strings.
    qsizetype open = -1, close = -1;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes a backslash hides the next character, so an escaped quote does not end the
        // quoted part and brackets in it are not counted.
        if (quoted && c == u'\\') {
            ++i;
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && c == u'<') {
            if (open >= 0) return fail(reason, QStringLiteral("naslov ima več znakov <")), std::nullopt;
            open = i;
        } else if (!quoted && c == u'>') {
            if (close >= 0 || open < 0) return fail(reason, QStringLiteral("znaka < in > nista v paru")), std::nullopt;
            close = i;
        }
    }
    QString bare = text;
    if (open >= 0 || close >= 0) {
        // The text is trimmed, so a closing bracket must be its last character. An opening bracket
        // without a closing one ends here as well, because close is still -1.
        if (open < 0 || close != text.size() - 1)
            return fail(reason, QStringLiteral("za znakom > ne sme biti ničesar")), std::nullopt;
        if (!valid_display_name(text.left(open).trimmed(), m.display_name, reason)) return std::nullopt;
        bare = text.mid(open + 1, close - open - 1).trimmed();
    }
    if (bare.isEmpty()) return fail(reason, QStringLiteral("naslov je prazen")), std::nullopt;
    if (!valid_bare_address(bare, m.address, reason)) return std::nullopt;
    return m;
}

// Expects an address as parse_mailbox leaves it: it is written with toLatin1, so it has to be
// ASCII already.
QList<QByteArray> mailbox_tokens(const MailAddress& m) {
    QList<QByteArray> out;
    const QString name = one_line(m.display_name);
    if (!name.isEmpty()) {
        // words stays true for atoms and blanks only. A dot clears it, so "J. Novak" is sent as a
        // quoted string.
        bool words = true, ascii = true;
        for (const QChar c : name) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e) ascii = false;
            if (!(atext(c) || c == u' ')) words = false;
        }
        if (words && ascii) {
            // Each word is a token of its own, which lets folded_header break the line between
            // them.
            for (const QString& w : name.split(u' ', Qt::SkipEmptyParts)) out << w.toLatin1();
        } else if (ascii && name.size() <= 70) {
            // A quoted string is one token that cannot be folded, hence the limit of 70
            // characters; a longer name goes out as encoded words.
            QString q = name;
            // Backslashes are doubled first; the other way round, those added before the quotes
            // would be doubled too.
            q.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            out << '"' + q.toLatin1() + '"';
        } else {
            out << encoded_words(name);
        }
    }
    // An empty list means there was no name, and the address then stands without brackets.
    out << (out.isEmpty() ? m.address.toLatin1() : '<' + m.address.toLatin1() + '>');
    return out;
}

}  // namespace zeter
