#include "core/text/text_pool.h"

#include <algorithm>
#include <new>

namespace zeter {

void TextPool::start_block(qsizetype chars) {
    const qsizetype size =
        std::max(chars, size_ == 0 ? kFirstBlockChars : std::min(size_ * 2, kLargestBlockChars));
    auto [header, data] = QTypedArrayData<char16_t>::allocate(size);
    if (!header) throw std::bad_alloc();
    // The old block stays for the strings made from it.
    block_ = QString::DataPointer(header, data, 0);
    size_ = size;
    used_ = 0;
}

}  // namespace zeter
