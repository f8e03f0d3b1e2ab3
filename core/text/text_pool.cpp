#include "core/text/text_pool.h"

#include <algorithm>
#include <new>

namespace zeter {

TextPool::~TextPool() { give_back_spare_refs(); }

void TextPool::give_back_spare_refs() {
    // The pool's own reference stays: the count does not reach zero here.
    if (spare_refs_ > 0) block_.d_ptr()->ref_.fetchAndSubOrdered(static_cast<int>(spare_refs_));
    spare_refs_ = 0;
}

void TextPool::start_block(qsizetype chars) {
    const qsizetype size =
        std::max(chars, size_ == 0 ? kFirstBlockChars : std::min(size_ * 2, kLargestBlockChars));
    auto [header, data] = QTypedArrayData<char16_t>::allocate(size);
    if (!header) throw std::bad_alloc();
    give_back_spare_refs();
    // The old block stays for the strings made from it.
    block_ = QString::DataPointer(header, data, 0);
    // A string takes at least two characters (one and the zero after it).
    spare_refs_ = size / 2;
    header->ref_.fetchAndAddOrdered(static_cast<int>(spare_refs_));
    size_ = size;
    used_ = 0;
}

}  // namespace zeter
