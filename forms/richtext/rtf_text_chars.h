#pragma once
// The characters that RTF text never carries here: controls other than the tab and the
// line break, and the placeholder of an embedded object. The writer leaves them out and
// the reader drops them too, so that a text read, saved and read again stays the same.

namespace zeter {

constexpr bool rtf_drops_character(char16_t c) {
    return (c < 0x20 && c != u'\t' && c != u'\n') || c == 0x7F || c == 0xFFFC;
}

}  // namespace zeter
