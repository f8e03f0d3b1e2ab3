#pragma once
// Clear passwords are overwritten before their memory is given back.

#include <QString>

#include <openssl/crypto.h>

#include <initializer_list>
#include <vector>

namespace zeter {

// Overwrites the characters with zeros when this string is their only holder (a shared
// buffer is left to its last holder); the length stays.
inline void overwrite_password(QString& text) {
    if (!text.isEmpty() && text.isDetached()) OPENSSL_cleanse(text.data(), std::size_t(text.size()) * sizeof(QChar));
}

// Overwrites, then empties the string.
inline void wipe_password(QString& text) {
    overwrite_password(text);
    text.clear();
}

// Wipes the given strings when the scope ends (the typed passwords of a dialog).
class WipeOnExit {
public:
    WipeOnExit(std::initializer_list<QString*> texts) : texts_(texts) {}
    ~WipeOnExit() {
        for (QString* t : texts_) wipe_password(*t);
    }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

private:
    std::vector<QString*> texts_;
};

}  // namespace zeter
