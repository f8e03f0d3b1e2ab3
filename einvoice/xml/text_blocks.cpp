#include "einvoice/xml/text_blocks.h"

#include "einvoice/xml/xml_names.h"

#include <new>

namespace zeter::einvoice::xml {

TextBlocks::~TextBlocks() { give_back_unused(); }

void TextBlocks::give_back_unused() {
    if (block_.d && unused_references_) block_.d->ref_.fetchAndAddOrdered(-unused_references_);
    unused_references_ = 0;
}

QString TextBlocks::operator()(std::string_view utf8) {
    const auto n = qsizetype(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    // Empty texts, a byte-order mark at the start and long texts as to_qstring makes them.
    if (n == 0 || n > k_longest_shared || (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF))
        return to_qstring(utf8);
    // A text of n bytes has at most n characters, and each string ends with a null.
    if (!block_.d || k_block_chars - used_ < n + 1 || unused_references_ == 0) {
        auto [header, data] = QTypedArrayData<char16_t>::allocate(k_block_chars);
        if (!header) throw std::bad_alloc();
        give_back_unused();
        block_ = QString::DataPointer(header, data, 0);
        used_ = 0;
        // Every string takes two characters at least, its null included.
        unused_references_ = int(k_block_chars / 2);
        header->ref_.fetchAndAddOrdered(unused_references_);
    }
    char16_t* const out = block_.data() + used_;
    const qsizetype size = decode_utf8_bmp(utf8, out);
    // Other forms: Qt's replacement rules, in a string of its own.
    if (size < 0) return to_qstring(utf8);
    out[size] = u'\0';
    used_ += size + 1;
    --unused_references_;  // taken by this string
    return QString(QString::DataPointer(block_.d, out, size));
}

}  // namespace zeter::einvoice::xml
