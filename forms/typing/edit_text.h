#pragma once
// What the typing rules read and change on an edit box: the text, the caret (characters
// before it) and the length of the selection that follows the caret.

#include <QString>

namespace zeter {

struct EditText {
    QString text;
    int caret = 0;
    int selection = 0;

    int size() const { return static_cast<int>(text.size()); }
    bool operator==(const EditText&) const = default;
};

// What a key handler did with a key.
enum class KeyResult {
    Passed,    // not handled: the edit box types or handles it as usual
    Consumed,  // handled (or dropped) here
};

}  // namespace zeter
