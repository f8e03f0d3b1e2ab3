#pragma once
// Private to core/db: a statement's parameters as the message of the client's object
// interface, in the types their values were bound with (XSQLVARs of SqlDa::bind_input).

#include <ibase.h>

#include <array>
#include <vector>

namespace Firebird {
class IMessageMetadata;
}

namespace zeter::db::detail {

class ClientStatus;

class InputMessage {
public:
    InputMessage() = default;
    ~InputMessage();
    InputMessage(const InputMessage&) = delete;
    InputMessage& operator=(const InputMessage&) = delete;

    // The bound values of `da` copied into the message; `described` is the statement's own
    // description of its parameters. The layout is made again only when a type changed.
    void gather(const XSQLDA& da, Firebird::IMessageMetadata* described, ClientStatus& status);
    // None while no parameter is bound.
    Firebird::IMessageMetadata* metadata() const { return metadata_; }
    void* buffer() { return metadata_ ? buffer_.data() : nullptr; }

private:
    void lay_out(const XSQLDA& da, Firebird::IMessageMetadata* described, ClientStatus& status);
    void release();

    Firebird::IMessageMetadata* metadata_ = nullptr;
    std::vector<std::array<short, 4>> shape_;  // type, length, scale, subtype of each
    std::vector<unsigned> offsets_;
    std::vector<unsigned> null_offsets_;
    std::vector<unsigned char> buffer_;
};

}  // namespace zeter::db::detail
