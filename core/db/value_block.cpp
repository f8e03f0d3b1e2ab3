/*
 * Moves and frees the raw memory behind a block of values, where only the first size_ slots hold
 * constructed objects.
 */
#include "core/db/value_block.h"

#include <new>
#include <utility>

namespace zeter::db {

ValueBlock& ValueBlock::operator=(ValueBlock&& other) noexcept {
    if (this != &other) {
        release();
        values_ = std::exchange(other.values_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void ValueBlock::reserve(std::size_t n) {
    if (n <= capacity_) return;
    auto* room = static_cast<QVariant*>(::operator new(n * sizeof(QVariant)));
    for (std::size_t i = 0; i < size_; ++i) {
        new (room + i) QVariant(std::move(values_[i]));
        // A moved-from QVariant is still an object, so it is destroyed before its memory is freed;
        // slots past size_ were never constructed and are left alone.
        values_[i].~QVariant();
    }
    ::operator delete(values_);
    values_ = room;
    capacity_ = n;
}

void ValueBlock::release() {
    destroy(values_, values_ + size_);
    ::operator delete(values_);
    values_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace zeter::db
