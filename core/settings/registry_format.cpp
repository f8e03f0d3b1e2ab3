/*
 * Converts a registry tree to line-based UTF-8 text and back, and gives the tree its lookup and
 * removal operations. Keys sit in a sorted map under their folded full path, so a key's
 * descendants are found as a run sharing a prefix, while the original spelling is kept beside it
 * for output. Writing escapes the characters that the parser would treat as syntax or trim away,
 * so escape and unescape, and the line rules on both sides, must change together. Parsing is all
 * or nothing: the first bad line discards what was read.
 */
#include "core/settings/registry_format.h"

#include <QStringDecoder>

namespace zeter::registry_detail {

namespace {

constexpr char kHex[] = "0123456789abcdef";

bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }

// Gives -1 for a non-digit; callers must test for that before combining digits. Both cases are
// read, though only lower case is written.
int hex_digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// Writes one %xx group per UTF-8 byte, so a tab becomes %09. The casts to unsigned char keep bytes
// above 0x7F from shifting as negative numbers.
void append_escaped(QByteArray& out, QChar c) {
    const QByteArray utf8 = QString(c).toUtf8();
    for (const char b : utf8) {
        out.append('%');
        out.append(kHex[(static_cast<unsigned char>(b) >> 4) & 0xF]);
        out.append(kHex[static_cast<unsigned char>(b) & 0xF]);
    }
}

// specials: characters escaped anywhere; first: characters escaped at the start.
QByteArray escape(const QString& s, QStringView specials, QStringView first = {}) {
    // Blanks at either end are escaped because the parser trims lines: " a b " becomes "%20a
    // b%20". In an all-blank text lead reaches the end, so the whole text is escaped.
    qsizetype lead = 0;
    while (lead < s.size() && is_blank(s.at(lead)))
        ++lead;
    qsizetype trail = s.size();
    while (trail > lead && is_blank(s.at(trail - 1)))
        --trail;
    QByteArray out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        // A bare % would read as the start of an escape, and a raw newline would split the line.
        // Characters in first matter only at position 0.
        const bool escaped = c == u'%' || c.unicode() < 0x20 || c.unicode() == 0x7F || i < lead || i >= trail ||
                             specials.contains(c) || (i == 0 && first.contains(c));
        if (escaped) {
            append_escaped(out, c);
        } else if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
            // Both halves of a surrogate pair are encoded together, since half a pair has no UTF-8
            // form of its own.
            out.append(QStringView(s).mid(i, 2).toUtf8());
            ++i;
        } else {
            out.append(QString(c).toUtf8());
        }
    }
    return out;
}

// Collects bytes and decodes them only at the end, because one character may span several escapes:
// "%c4%8d" is two bytes but the single letter č. A malformed escape, a raw control character other
// than tab, or invalid UTF-8 gives nullopt.
std::optional<QString> unescape(QStringView s) {
    QByteArray utf8;
    utf8.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c != u'%') {
            if (c.unicode() < 0x20 && c != u'\t')
                return std::nullopt;
            if (c.isHighSurrogate() && i + 1 < s.size()) {
                utf8.append(s.mid(i, 2).toUtf8());
                ++i;
            } else {
                utf8.append(QString(c).toUtf8());
            }
            continue;
        }
        // Two digits must follow the percent sign, so "%" or "%4" at the end is refused before s
        // is read past its end.
        if (i + 2 >= s.size())
            return std::nullopt;
        const int hi = hex_digit(s.at(i + 1));
        const int lo = hex_digit(s.at(i + 2));
        if (hi < 0 || lo < 0)
            return std::nullopt;
        utf8.append(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Stateless makes a sequence cut off at the end an error instead of state kept for a next
    // call. The conversion to QString runs the decoder, so hasError is asked after it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder(utf8);
    if (decoder.hasError())
        return std::nullopt;
    return out;
}

std::optional<RegistryRoot> root_from_name(QStringView name) {
    for (const RegistryRoot r : {RegistryRoot::ClassesRoot, RegistryRoot::CurrentUser, RegistryRoot::LocalMachine,
                                 RegistryRoot::Users, RegistryRoot::CurrentConfig}) {
        if (name.compare(registry_root_name(r), Qt::CaseInsensitive) == 0)
            return r;
    }
    return std::nullopt;
}

// Also strips the carriage return, so files with CRLF line ends read the same. The result is a
// view and must not outlive the text behind it.
QStringView trim_blanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && (is_blank(s.at(b)) || s.at(b) == u'\r'))
        ++b;
    while (e > b && (is_blank(s.at(e - 1)) || s.at(e - 1) == u'\r'))
        --e;
    return s.mid(b, e - b);
}

// Splits at the first colon only, so "sz:C:\x" has the tag sz and the text "C:\x". Tags are
// case-sensitive, and an unknown one gives nullopt.
std::optional<RegistryValue> parse_value(QStringView typed) {
    const qsizetype colon = typed.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const QStringView tag = typed.left(colon);
    const QStringView payload = typed.mid(colon + 1);
    if (tag == u"sz") {
        auto text = unescape(payload);
        if (!text)
            return std::nullopt;
        return RegistryValue::string(*text);
    }
    if (tag == u"dword") {
        // At most eight digits keep the sum within 32 bits; "1f" gives 1 * 16 + 15 = 31.
        if (payload.isEmpty() || payload.size() > 8)
            return std::nullopt;
        std::uint32_t v = 0;
        for (const QChar c : payload) {
            const int d = hex_digit(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return RegistryValue::from_dword(v);
    }
    if (tag == u"hex") {
        // Each byte takes two digits, so an odd count is refused; an empty payload is a valid
        // empty binary value.
        if (payload.size() % 2 != 0)
            return std::nullopt;
        QByteArray bytes;
        bytes.reserve(payload.size() / 2);
        for (qsizetype i = 0; i < payload.size(); i += 2) {
            const int hi = hex_digit(payload.at(i));
            const int lo = hex_digit(payload.at(i + 1));
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes.append(static_cast<char>(hi * 16 + lo));
        }
        return RegistryValue::binary(bytes);
    }
    return std::nullopt;
}

}  // namespace

// Empty parts are dropped, so leading, trailing or doubled backslashes lead to the same path,
// matching how the parser builds it.
QString Tree::full_path(RegistryRoot root, const QString& key) {
    QString full = registry_root_name(root);
    for (const QStringView seg : QStringView(key).split(u'\\', Qt::SkipEmptyParts)) {
        full += u'\\';
        full += seg;
    }
    return full;
}

// A key also exists when only a descendant is stored, since parents get no entry of their own. The
// backslash in the prefix keeps "App2" from counting as a child of "App".
bool Tree::key_exists(const QString& full) const {
    const QString folded = fold(full);
    if (keys.contains(folded))
        return true;
    const QString prefix = folded + u'\\';
    const auto it = keys.lowerBound(prefix);
    return it != keys.end() && it.key().startsWith(prefix);
}

// The pointer leads into the tree, so it must not be kept across a change to the tree. Null means
// the key or the value is absent.
const Entry* Tree::find(const QString& full, const QString& name) const {
    const auto k = keys.constFind(fold(full));
    if (k == keys.constEnd())
        return nullptr;
    const auto v = k->values.constFind(fold(name));
    return v == k->values.constEnd() ? nullptr : &v.value();
}

// The path is set only on a new entry, so the first spelling stays when the key is created again
// in another case.
Key& Tree::create(const QString& full) {
    Key& key = keys[fold(full)];
    if (key.path.isEmpty())
        key.path = full;
    return key;
}

// The key stays even when its last value goes.
bool Tree::remove_value(const QString& full, const QString& name) {
    const auto k = keys.find(fold(full));
    return k != keys.end() && k->values.remove(fold(name)) > 0;
}

// Removes the key and its whole subtree. The two steps are separate because others may sort
// between them: "App 2" comes after "App" but before "App\X", as a space sorts below a backslash.
bool Tree::remove_key(const QString& full) {
    const QString folded = fold(full);
    bool removed = keys.remove(folded) > 0;
    const QString prefix = folded + u'\\';
    auto it = keys.lowerBound(prefix);
    while (it != keys.end() && it.key().startsWith(prefix)) {
        it = keys.erase(it);
        removed = true;
    }
    return removed;
}

ParseResult parse_registry_text(const QByteArray& text) {
    ParseResult result;
    QByteArrayView rest(text);
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    Key* current = nullptr;
    int line_no = 0;
    // Empties the tree so that a caller cannot use a half-read one; current is dangling
    // afterwards, so each use must return at once.
    auto fail = [&](const char* why) {
        result.ok = false;
        result.error_line = line_no;
        result.error = QString::fromLatin1(why);
        result.tree = Tree{};
        return result;
    };
    while (!rest.isEmpty() || line_no == 0) {
        ++line_no;
        const qsizetype nl = rest.indexOf('\n');
        const QByteArrayView raw = nl < 0 ? rest : rest.first(nl);
        rest = nl < 0 ? QByteArrayView() : rest.sliced(nl + 1);
        // Decoding line by line ties an encoding error to its line number. Cutting at newline
        // bytes first is sound, as that byte never occurs inside a multi-byte UTF-8 sequence.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = decoder(raw);
        if (decoder.hasError())
            return fail("not UTF-8 text");
        const QStringView line = trim_blanks(decoded);
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            if (nl < 0)
                break;
            continue;
        }
        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                return fail("unterminated key name");
            // The path is split before unescaping, so an escaped backslash ends up inside a
            // segment, where it is refused below; accepted, it would pass for another level.
            const auto segments = line.mid(1, line.size() - 2).split(u'\\');
            const auto root = root_from_name(segments.value(0));
            if (!root)
                return fail("unknown root key");
            QString full = registry_root_name(*root);
            for (qsizetype i = 1; i < segments.size(); ++i) {
                if (segments[i].isEmpty())
                    continue;
                const auto seg = unescape(segments[i]);
                if (!seg || seg->isEmpty() || seg->contains(u'\\'))
                    return fail("bad key name");
                full += u'\\' + *seg;
            }
            // A repeated header returns the existing key, so its values are merged into those
            // already read.
            current = &result.tree.create(full);
        } else {
            if (!current)
                return fail("value outside a key");
            // The first equals sign divides the line; one inside a name must be written %3d.
            // Blanks around it are not trimmed: "a = sz:x" fails, because the tag would be " sz".
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                return fail("line is neither a key nor a value");
            std::optional<QString> name;
            // An unescaped @ stands for the default value, stored under the empty name; a value
            // really named "@" is written %40.
            if (line.left(eq) == u"@")
                name = QString();
            else
                name = unescape(line.left(eq));
            if (!name)
                return fail("bad value name");
            auto value = parse_value(line.mid(eq + 1));
            if (!value)
                return fail("bad value");
            // For names that fold alike the last value wins, but the first spelling is kept.
            Entry& entry = current->values[Tree::fold(*name)];
            if (entry.name.isEmpty())
                entry.name = *name;
            entry.value = *value;
        }
        if (nl < 0)
            break;
    }
    result.ok = true;
    return result;
}

QByteArray format_registry_text(const Tree& tree) {
    QByteArray out = "; Zeter settings. Values: sz:<text>, dword:<hexadecimal>, hex:<bytes>; @ is a key's default value.\n";
    // Output follows the map's folded order, so equal content gives the same order whatever the
    // order of insertion. A key without values still gets its header and survives a reload.
    for (const Key& key : tree.keys) {
        out += "\n[";
        const auto segments = QStringView(key.path).split(u'\\');
        for (qsizetype i = 0; i < segments.size(); ++i) {
            if (i > 0)
                out += '\\';
            // The root is written plain because the parser compares it without unescaping.
            out += i == 0 ? segments[i].toUtf8() : escape(segments[i].toString(), u"]");
        }
        out += "]\n";
        for (const Entry& e : key.values) {
            // An equals sign is escaped anywhere, the other marks only where they would start the
            // line: "#a=b" becomes "%23a%3db".
            out += e.name.isEmpty() ? QByteArray("@") : escape(e.name, u"=", u"@[;#");
            switch (e.value.type) {
            case RegistryType::String:
                out += "=sz:";
                // No extra specials are needed, as the parser has already split at the first
                // equals sign and colon before it reaches the text.
                out += escape(e.value.text, {});
                break;
            case RegistryType::Dword:
                out += "=dword:";
                // Padded to the full eight digits, so 31 is written 0000001f.
                out += QByteArray::number(e.value.dword, 16).rightJustified(8, '0');
                break;
            case RegistryType::Binary:
                out += "=hex:";
                out += e.value.bytes.toHex();
                break;
            }
            out += '\n';
        }
    }
    return out;
}

}  // namespace zeter::registry_detail
