/*
 * Copies bound parameter values into one buffer laid out as a client message. gather() compares
 * the parameters' shapes with those of the last layout, calls lay_out() only when they differ,
 * then copies each value to its stored offset. shape_, offsets_ and null_offsets_ share the
 * parameter's index; metadata_ is an owned reference, and null means there is no layout.
 */
#include "core/db/input_message.h"

#include "core/db/client_status.h"

#include <cstring>

namespace zeter::db::detail {

namespace {

std::array<short, 4> shape_of(const XSQLVAR& v) {
    // The low bit of sqltype only says that NULL is allowed; with it masked, a change of
    // nullability keeps the layout.
    return {static_cast<short>(v.sqltype & ~1), v.sqllen, v.sqlscale, v.sqlsubtype};
}

// The bytes of a bound value: a VARCHAR's with its length word.
std::size_t value_size(const XSQLVAR& v) {
    const auto len = static_cast<std::size_t>(v.sqllen);
    // A VARCHAR of sqllen 10 takes 12 bytes.
    return (v.sqltype & ~1) == SQL_VARYING ? len + 2 : len;
}

}  // namespace

InputMessage::~InputMessage() { release(); }

void InputMessage::release() {
    if (metadata_) metadata_->release();
    metadata_ = nullptr;
}

void InputMessage::lay_out(const XSQLDA& da, Firebird::IMessageMetadata* described, ClientStatus& status) {
    release();
    Firebird::CheckStatusWrapper* st = status.get();
    Firebird::IMetadataBuilder* builder = described->getBuilder(st);
    status.check();
    const auto n = static_cast<unsigned>(da.sqld);
    for (unsigned i = 0; i < n && !status.failed(); ++i) {
        const XSQLVAR& v = da.sqlvar[i];
        const unsigned type = static_cast<unsigned>(v.sqltype & ~1);
        builder->setType(st, i, type);
        builder->setLength(st, i, static_cast<unsigned>(v.sqllen));
        if (type == SQL_TEXT || type == SQL_VARYING) {
            // For text, sqlsubtype carries the character set, so it goes there and the subtype is
            // 0.
            builder->setCharSet(st, i, static_cast<unsigned>(v.sqlsubtype));
            builder->setSubType(st, i, 0);
            builder->setScale(st, i, 0);
        } else if (type != SQL_BLOB) {
            // A blob keeps its described subtype and character set.
            const bool as_described = described->getType(st, i) == type;
            // A subtype described for another type does not apply to the bound one, so 0 is set.
            builder->setSubType(st, i, as_described ? described->getSubType(st, i) : 0);
            builder->setCharSet(st, i, 0);
            builder->setScale(st, i, v.sqlscale);
        }
    }
    if (!status.failed()) metadata_ = builder->getMetadata(st);
    // Released before the throw below, so a failure does not leak the builder.
    builder->release();
    if (status.failed()) {
        metadata_ = nullptr;
        throw status.take_error();
    }
    shape_.resize(n);
    offsets_.resize(n);
    null_offsets_.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        shape_[i] = shape_of(da.sqlvar[i]);
        offsets_[i] = metadata_->getOffset(st, i);
        null_offsets_[i] = metadata_->getNullOffset(st, i);
    }
    const unsigned length = metadata_->getMessageLength(st);
    if (status.failed()) {
        // With metadata_ null again, the next gather() lays out anew although shape_ is already
        // filled.
        release();
        throw status.take_error();
    }
    buffer_.assign(length, 0);
}

void InputMessage::gather(const XSQLDA& da, Firebird::IMessageMetadata* described, ClientStatus& status) {
    const auto n = static_cast<std::size_t>(da.sqld);
    bool same = metadata_ && shape_.size() == n;
    for (std::size_t i = 0; same && i < n; ++i) same = shape_[i] == shape_of(da.sqlvar[i]);
    if (!same) lay_out(da, described, status);
    for (std::size_t i = 0; i < n; ++i) {
        const XSQLVAR& v = da.sqlvar[i];
        const short null = v.sqlind && *v.sqlind < 0 ? -1 : 0;
        std::memcpy(buffer_.data() + null_offsets_[i], &null, sizeof null);
        // For a NULL only the flag is written: sqldata is not read and the value's old bytes stay.
        if (!null) std::memcpy(buffer_.data() + offsets_[i], v.sqldata, value_size(v));
    }
}

}  // namespace zeter::db::detail
