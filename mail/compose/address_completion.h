#pragma once
// Inline completion of the address fields of the compose form, without widgets: the
// field's text, caret and selection go in, the suggestion list and the field's new state
// come out. A thin adapter puts it on a line edit and a list widget. Matching compares
// the letters a to z without case; at most `list_count` suggestions are listed.

#include <QString>
#include <QStringList>

namespace zeter {

// The state of an address field as the completion sees and changes it.
struct AddressFieldState {
    QString text;
    int caret = 0;       // where typing goes: the start of the selection when there is one
    int sel_length = 0;  // selected characters from the caret on
    bool read_only = false;
};

class AddressCompletion {
public:
    // Keys of key_press: Enter, Esc, Backspace, or a character's code.
    static constexpr int key_enter = 13, key_escape = 27, key_backspace = 8;
    // Keys of key_down.
    enum class Nav { Delete, Up, Down };

    QStringList items;    // every known address, in source order (duplicates kept)
    int list_count = 5;

    // The suggestions shown and the selected one (-1: none).
    const QStringList& list() const { return list_; }
    int selected() const { return selected_; }
    void set_selected(int index) { selected_ = index >= 0 && index < list_.size() ? index : -1; }
    bool visible() const { return visible_; }
    const QString& old_text() const { return old_text_; }

    // A key pressed in the field; true when it is consumed (the field must not process it).
    bool key_press(AddressFieldState& f, int key);
    // Delete, Up or Down in the field; true when consumed.
    bool key_down(AddressFieldState& f, Nav key);
    // A click on a suggestion.
    void accept(AddressFieldState& f, int index);
    // Leaving the field or closing the list: a text equal to a suggestion but for case
    // takes the suggestion's case.
    void close(AddressFieldState* f);

    // The ASCII upper case of the matching (other characters unchanged).
    static QString ascii_upper(const QString& text);

private:
    void clear_and_close();
    void update_visibility();
    // The text before the caret up to and including its last ";".
    static QString head_of(const AddressFieldState& f);

    QStringList list_;
    int selected_ = -1;
    bool visible_ = false;
    QString old_text_;
};

// The entries of an address field's text: "," counts as ";", parts trimmed, empty ones dropped.
QStringList address_entries(const QString& text);
// The first entry that is no address (is_valid_email), or empty when all are.
QString first_invalid_address(const QString& text);

}  // namespace zeter
