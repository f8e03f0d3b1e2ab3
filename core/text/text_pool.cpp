#include "core/text/text_pool.h"

namespace zeter {

void TextPool::start_block() {
    auto [header, data] = QTypedArrayData<char16_t>::allocate(kBlockChars);
    if (!header) throw std::bad_alloc();
    // The old block stays for the strings made from it.
    block_ = QString::DataPointer(header, data, 0);
    used_ = 0;
}

}  // namespace zeter
