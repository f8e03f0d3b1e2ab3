#pragma once
// QStrings for the many short texts of one document, made in shared blocks: a few
// allocations for a document's texts rather than one for each. Each string is an
// ordinary QString holding a reference to its block, which goes with the last string in
// it; a string that is changed while another shares its block first gets its own copy.
// A string kept alone keeps its block (at most k_block_chars characters) alive.

#include <QString>

#include <string_view>

namespace zeter::einvoice::xml {

class TextBlocks {
public:
    static constexpr qsizetype k_block_chars = 8192;
    // Texts of more bytes get a string of their own.
    static constexpr qsizetype k_longest_shared = 512;

    TextBlocks() = default;
    ~TextBlocks();
    TextBlocks(const TextBlocks&) = delete;
    TextBlocks& operator=(const TextBlocks&) = delete;

    // UTF-8 to a QString, equal to to_qstring(utf8) in every way but its storage.
    QString operator()(std::string_view utf8);
    // A copy of a string, which takes one of the references in hand when the string lies
    // in the block being filled (no shared count changes), and is an ordinary copy else.
    QString again(const QString& made) {
        const QString::DataPointer& d = made.data_ptr();
        if (d.d != block_.d || !d.d || unused_references_ == 0) return made;
        --unused_references_;
        return QString(QString::DataPointer(d.d, const_cast<char16_t*>(d.data()), d.size));
    }

private:
    void give_back_unused();

    QString::DataPointer block_;  // the block being filled; its own reference
    qsizetype used_ = 0;
    // References taken for the strings still to be made in the block, so that making one
    // changes no shared count.
    int unused_references_ = 0;
};

}  // namespace zeter::einvoice::xml
