/*
 * Turns typing in an address field into an inline proposal and a short suggestion list, and checks
 * finished address text. key_press rebuilds the list from the part after the last ";" and
 * remembers the typed text. key_down walks that list and builds the field anew from the remembered
 * text at each step. Enter and accept put a suggestion in place, while Esc cuts the proposal off.
 * The two free functions split a field into entries and find the first bad one.
 */
#include "mail/compose/address_completion.h"

#include "core/identity/email_check.h"
#include "core/net/mail_address.h"

namespace zeter {

QString AddressCompletion::ascii_upper(const QString& text) {
    QString r = text;
    for (QChar& c : r)
        if (c >= 'a' && c <= 'z') c = QChar(c.unicode() - 'a' + 'A');
    return r;
}

QString AddressCompletion::head_of(const AddressFieldState& f) {
    const QString before = f.text.left(f.caret);
    const int semi = int(before.lastIndexOf(';'));
    return semi >= 0 ? before.left(semi + 1) : QString();
}

void AddressCompletion::clear_and_close() {
    list_.clear();
    selected_ = -1;
    visible_ = false;
}

void AddressCompletion::update_visibility() { visible_ = !list_.isEmpty(); }

bool AddressCompletion::key_press(AddressFieldState& f, int key) {
    if (f.read_only) return false;
    bool consumed = false;
    if (key == key_enter) {
        if (visible_ && selected_ >= 0) {
            // head_of keeps the earlier addresses: key_down never leaves the caret before the last
            // ";" of the typed text.
            f.text = head_of(f) + list_[selected_];
            f.caret = int(f.text.size());
            f.sel_length = 0;
            consumed = true;
        }
        clear_and_close();
        return consumed;
    }
    if (key == key_escape) {
        if (!visible_) return false;
        f.text = f.text.left(f.caret);
        f.caret = int(f.text.size());
        f.sel_length = 0;
        clear_and_close();
        return true;
    }
    if (!((key > 27 && key < 129) || key == key_backspace)) return false;

    // Cutting at the caret drops the proposal selected behind it, so the search sees the text as
    // it will be after this key.
    QString typed = f.text.left(f.caret);
    if (key == key_backspace)
        typed.chop(1);
    else
        typed += QChar(key);
    const int semi = int(typed.lastIndexOf(';'));
    const QString search = ascii_upper(semi >= 0 ? typed.mid(semi + 1) : typed);
    if (search.isEmpty()) {
        clear_and_close();
        return false;
    }
    list_.clear();
    selected_ = -1;
    for (const QString& item : items) {
        if (list_.size() >= list_count) break;
        if (ascii_upper(item).startsWith(search)) list_ << item;
    }
    QString proposal;
    bool found = false;
    for (const QString& item : list_)
        if (item.toUpper().startsWith(search)) {
            proposal = item;
            found = true;
            break;
        }
    if (found) {
        // Typed letters keep their case: "a;ja" with Jana found becomes "a;jana", caret 4, 2
        // selected. After Backspace nothing is appended, or the deleted letter would come straight
        // back.
        f.text = key == key_backspace ? typed : typed + proposal.mid(search.size());
        f.caret = int(typed.size());
        f.sel_length = int(f.text.size()) - f.caret;
        consumed = true;
    }
    old_text_ = typed;
    update_visibility();
    return consumed;
}

bool AddressCompletion::key_down(AddressFieldState& f, Nav key) {
    if (key == Nav::Delete) {
        clear_and_close();
        return false;
    }
    if (!visible_) return false;
    const int n = int(list_.size());
    // Position -1 is the typed text itself: with three suggestions Down goes 0, 1, 2, -1, and Up
    // from -1 goes to 2.
    if (key == Nav::Up)
        selected_ = selected_ < 0 ? n - 1 : selected_ - 1;
    else
        selected_ = selected_ >= n - 1 ? -1 : selected_ + 1;
    if (selected_ < 0) {
        f.text = old_text_;
        f.caret = int(f.text.size());
        f.sel_length = 0;
    } else {
        // The head comes from old_text_, because f.text may already hold the previously selected
        // suggestion.
        const int semi = int(old_text_.lastIndexOf(';'));
        const QString head = semi >= 0 ? old_text_.left(semi + 1) : QString();
        f.text = head + list_[selected_];
        f.caret = std::min(int(old_text_.size()), int(f.text.size()));
        f.sel_length = int(f.text.size()) - f.caret;
    }
    return true;
}

void AddressCompletion::accept(AddressFieldState& f, int index) {
    if (index < 0 || index >= list_.size()) return;
    f.text = head_of(f) + list_[index];
    f.caret = int(f.text.size());
    f.sel_length = 0;
    clear_and_close();
}

void AddressCompletion::close(AddressFieldState* f) {
    if (f)
        for (const QString& item : list_)
            if (f->text.compare(item, Qt::CaseInsensitive) == 0) {
                f->text = item;
                break;
            }
    // The list and the selection stay; key_down ignores them while visible_ is false.
    visible_ = false;
}

QStringList address_entries(const QString& text) {
    QStringList out;
    for (const QString& part : QString(text).replace(',', ';').split(';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

QString first_invalid_address(const QString& text) {
    for (const QString& e : address_entries(text)) {
        // "Ime Priimek <naslov@...>" as RFC 5322 writes it; the address itself by the suite's rule.
        const std::optional<MailAddress> m = parse_mailbox(e);
        if (!m || !is_valid_email(m->address, true)) return e;
    }
    return {};
}

}  // namespace zeter
