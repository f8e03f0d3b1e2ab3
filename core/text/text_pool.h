#pragma once
// Short strings made many at a time (the text values of fetched rows) share blocks of
// characters instead of an allocation each. Every string holds a reference to its
// block, as a copy of a QString holds one to its data: the block goes with the last
// string made from it (or with the pool, when no string is left). A pooled string is a
// shared string to Qt, so changing it copies it out first; a string that alone is left
// of its block may grow in place, as any string that owns its data.

#include <QString>

namespace zeter {

class TextPool {
public:
    // Longer strings get an allocation of their own.
    static constexpr qsizetype kLongestPooled = 255;

    TextPool() = default;
    ~TextPool();
    TextPool(const TextPool&) = delete;
    TextPool& operator=(const TextPool&) = delete;

    // A string of `size` characters, which fill(char16_t* where) writes before the
    // string exists.
    template <typename Fill>
    QString make(qsizetype size, Fill&& fill) {
        if (size <= 0) return QString(0, Qt::Uninitialized);
        if (size > kLongestPooled) {
            QString own(size, Qt::Uninitialized);
            fill(reinterpret_cast<char16_t*>(own.data()));
            return own;
        }
        char16_t* at = room(size + 1);
        fill(at);
        at[size] = u'\0';  // Qt's strings end in a zero past their size
        QTypedArrayData<char16_t>* block = block_.d_ptr();
        if (spare_refs_ > 0)
            --spare_refs_;
        else
            block->ref();
        return QString(QString::DataPointer(block, at, size));
    }

private:
    // The first block is small, so that a few values kept from a short result hold
    // little; each next one is twice as large, up to the largest.
    static constexpr qsizetype kFirstBlockChars = 128;
    static constexpr qsizetype kLargestBlockChars = 2048;
    char16_t* room(qsizetype chars) {
        if (used_ + chars > size_) start_block(chars);
        char16_t* at = block_.data() + used_;
        used_ += chars;
        return at;
    }
    void start_block(qsizetype chars);

    QString::DataPointer block_;  // the pool's own reference to the block it fills
    // References to the block taken at its start, one for each string it can hold, so that
    // making a string takes no atomic step; those left over are given back when the pool
    // moves on to the next block or goes.
    qsizetype spare_refs_ = 0;
    void give_back_spare_refs();
    qsizetype size_ = 0;
    qsizetype used_ = 0;
};

}  // namespace zeter
