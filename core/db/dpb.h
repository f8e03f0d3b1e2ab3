/*
 * Collects a version byte and the tagged items after it in one string, which data() and size()
 * hand to the API.
 */
#pragma once
// Private to core/db: parameter buffers of the Firebird C API.

#include <QByteArray>

#include <string>

namespace zeter::db::detail {

class ParamBuffer {
public:
    explicit ParamBuffer(char version) { buf_.push_back(version); }
    void add_flag(char tag) { buf_.push_back(tag); }
    void add_string(char tag, const QByteArray& value) {
        // The length is written as one byte, so a value of 300 bytes is cut to its first 255.
        const int n = static_cast<int>(value.size()) > 255 ? 255 : static_cast<int>(value.size());
        buf_.push_back(tag);
        buf_.push_back(static_cast<char>(n));
        buf_.append(value.constData(), static_cast<std::size_t>(n));
    }
    void add_int(char tag, int value) {
        buf_.push_back(tag);
        buf_.push_back(4);
        // Low byte first whatever the machine's own order: 258 is written as 2, 1, 0, 0.
        for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    // Valid only until the next add, which may move the string's storage.
    const char* data() const { return buf_.data(); }
    short size() const { return static_cast<short>(buf_.size()); }

private:
    std::string buf_;
};

}  // namespace zeter::db::detail
