#pragma once
// Values of many fetched rows in one piece of memory: room for a number of values, the
// first size() of them made. A new value is made invalid (NULL) in place and filled in
// there; the values go with the block, those of kinds without a destructor (numbers)
// without a call.

#include <QString>
#include <QVariant>

#include <cstddef>
#include <new>

namespace zeter::db {

class ValueBlock {
public:
    ValueBlock() = default;
    ~ValueBlock() { release(); }
    ValueBlock(ValueBlock&& other) noexcept
        : values_(other.values_), size_(other.size_), capacity_(other.capacity_) {
        other.values_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    ValueBlock& operator=(ValueBlock&& other) noexcept;
    ValueBlock(const ValueBlock&) = delete;
    ValueBlock& operator=(const ValueBlock&) = delete;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    QVariant* data() { return values_; }
    const QVariant* data() const { return values_; }
    QVariant& operator[](std::size_t i) { return values_[i]; }
    const QVariant& operator[](std::size_t i) const { return values_[i]; }

    // Room for n values in all; the values made move along.
    void reserve(std::size_t n);
    // n invalid values made at the end, within the room reserved.
    QVariant* add(std::size_t n) {
        QVariant* first = values_ + size_;
        for (std::size_t i = 0; i < n; ++i) new (first + i) QVariant();
        size_ += n;
        return first;
    }
    // The values from `n` on destroyed.
    void shrink_to(std::size_t n) {
        destroy(values_ + n, values_ + size_);
        size_ = n;
    }
    // Every value destroyed and the room let go.
    void release();

private:
    static void destroy(QVariant* first, QVariant* last) {
        for (QVariant* v = first; v != last; ++v) {
            QVariant::Private& d = v->data_ptr();
            // As QVariant's destructor: a value held in place with a type of no destructor
            // needs nothing, a text is let go inline, the rest take the library call.
            if (!d.is_shared) {
                const QtPrivate::QMetaTypeInterface* type = d.typeInterface();
                if (!type || !type->dtor) continue;
                if (type == QMetaType::fromType<QString>().iface()) {
                    reinterpret_cast<QString*>(&d.data.data)->~QString();
                    continue;
                }
            }
            v->~QVariant();
        }
    }

    QVariant* values_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace zeter::db
