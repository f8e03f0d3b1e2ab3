#include "webservices/cloud/bounded_json.h"

#include "webservices/cloud/cloud_records.h"

#include <nlohmann/json.hpp>

#include <istream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zeter::cloud {

namespace {

using json = nlohmann::json;

// Rough heap costs of the parsed tree (a node, a string, a container, an object member)
// and of what a record keeps of its texts and nested lists.
constexpr qsizetype kNode = sizeof(json);
constexpr qsizetype kString = 32;
constexpr qsizetype kContainer = 48;
constexpr qsizetype kMember = 80;
constexpr qsizetype kRecordText = 24;
constexpr qsizetype kRecordNested = 128;

enum class Refusal { None, Syntax, Depth, Memory, Count, Empty, NotArray };

qsizetype memory_budget(qsizetype text_bytes, bool list) {
    return text_bytes * (list ? kListMemoryFactor : kTreeMemoryFactor) + kAnswerMemoryFloor;
}

// Builds the tree (the whole answer, or one element of a top-level array at a time)
// while it counts nesting and memory; stops the parser at the first bound passed.
class BoundedBuilder {
public:
    // text_read: for a text read as it arrives, the bytes of it so far (the budget grows
    // with them); else text_bytes is the whole text's size.
    BoundedBuilder(qsizetype text_bytes, const std::function<void(json&)>* each, std::size_t record_bytes,
                   const qsizetype* text_read = nullptr)
        : text_bytes_(text_bytes),
          text_read_(text_read),
          each_(each),
          record_bytes_(static_cast<qsizetype>(record_bytes)) {}

    qsizetype text_bytes() const { return text_read_ ? *text_read_ : text_bytes_; }

    json root;
    Refusal refusal = Refusal::None;

    bool null() { return value(json(nullptr)); }
    bool boolean(bool v) { return value(json(v)); }
    bool number_integer(json::number_integer_t v) { return value(json(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return value(json(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return value(json(v)); }
    bool string(std::string& v) {
        const auto size = static_cast<qsizetype>(v.size());
        // A record keeps a text as UTF-16; an empty one costs it nothing.
        if (!charge(kString + size, streaming() && size > 0 ? kRecordText + 2 * size : 0)) return false;
        return value(json(std::move(v)));
    }
    bool binary(json::binary_t&) { return refuse(Refusal::Syntax); }

    bool start_object(std::size_t) { return open(json::object(), true); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) {
        if (each_ && depth_ == 0) {
            // The list itself is never built: its elements go out one by one.
            depth_ = 1;
            in_list_ = true;
            return true;
        }
        return open(json::array(), false);
    }
    bool end_array() {
        if (each_ && in_list_ && stack_.empty()) {
            in_list_ = false;
            --depth_;
            return true;
        }
        return close();
    }
    bool key(std::string& k) {
        if (!charge(kMember + static_cast<qsizetype>(k.size()), 0)) return false;
        member_ = &(*stack_.back())[std::move(k)];
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return refuse(Refusal::Syntax);
    }

private:
    bool streaming() const { return each_ != nullptr; }

    bool refuse(Refusal r) {
        if (refusal == Refusal::None) refusal = r;
        return false;
    }

    // tree: memory of the tree being built (for a list, of the element in hand);
    // kept: what the record made of an element keeps.
    bool charge(qsizetype tree, qsizetype kept) {
        tree_ += tree;
        kept_ += kept;
        return tree_ + kept_ <= memory_budget(text_bytes(), streaming()) || refuse(Refusal::Memory);
    }

    // Where a new value goes; nullptr (refused) for a value outside the list when
    // elements are wanted.
    json* place(json&& v) {
        if (stack_.empty()) {
            if (!streaming()) {
                root = std::move(v);
                return &root;
            }
            if (!in_list_) {
                refuse(Refusal::NotArray);
                return nullptr;
            }
            element_ = std::move(v);
            return &element_;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return &top.back();
        }
        *member_ = std::move(v);
        return member_;
    }

    bool value(json&& v) {
        if (!charge(kNode, 0)) return false;
        if (!place(std::move(v))) return false;
        return stack_.empty() ? element_done() : true;
    }

    // A nested object becomes a record of a list inside the element's record.
    bool open(json&& container, bool object) {
        if (++depth_ > kMaxJsonDepth) return refuse(Refusal::Depth);
        const bool nested = streaming() && object && !stack_.empty();
        if (!charge(kNode + kContainer, nested ? kRecordNested : 0)) return false;
        json* p = place(std::move(container));
        if (!p) return false;
        stack_.push_back(p);
        return true;
    }

    bool close() {
        --depth_;
        stack_.pop_back();
        return stack_.empty() ? element_done() : true;
    }

    // An element of the list is complete: handed over, then its tree is let go.
    bool element_done() {
        if (!streaming()) return true;
        if (++count_ > kMaxAnswerRecords) return refuse(Refusal::Count);
        if (element_.is_object() && element_.empty() && ++empty_ > kMaxEmptyRecords) return refuse(Refusal::Empty);
        // Twice the record: the list of records grows by doubling.
        if (!charge(0, 2 * record_bytes_)) return false;
        (*each_)(element_);
        element_ = json();
        tree_ = 0;
        return true;
    }

    const qsizetype text_bytes_;
    const qsizetype* const text_read_;
    const std::function<void(json&)>* each_;
    const qsizetype record_bytes_;
    std::vector<json*> stack_;
    json* member_ = nullptr;
    json element_;
    bool in_list_ = false;
    int depth_ = 0;
    qsizetype count_ = 0;
    qsizetype empty_ = 0;
    qsizetype tree_ = 0;
    qsizetype kept_ = 0;
};

QString refusal_text(Refusal r, qsizetype text_bytes, bool list) {
    const QString prefix = QStringLiteral("Napaka v odgovoru strežnika: ");
    switch (r) {
    case Refusal::Depth:
        return prefix + QStringLiteral("gnezdenje JSON je globlje od %1 ravni.").arg(kMaxJsonDepth);
    case Refusal::Memory:
        return prefix + QStringLiteral("odgovor bi v pomnilniku zasedel več kot %1 MB.")
                            .arg(memory_budget(text_bytes, list) >> 20);
    case Refusal::Count: return prefix + QStringLiteral("seznam ima več kot %1 zapisov.").arg(kMaxAnswerRecords);
    case Refusal::Empty: return prefix + QStringLiteral("seznam ima več kot %1 praznih zapisov.").arg(kMaxEmptyRecords);
    case Refusal::NotArray: return prefix + QStringLiteral("odgovor ni seznam JSON.");
    default: return prefix + QStringLiteral("odgovor ni veljaven JSON.");
    }
}

// Runs the parser on the text (a range or a stream); the refusal when it stopped.
template <class... Text>
Refusal run(BoundedBuilder& builder, Text&&... text) {
    const bool ok = json::sax_parse(std::forward<Text>(text)..., &builder);
    if (builder.refusal != Refusal::None) return builder.refusal;
    return ok ? Refusal::None : Refusal::Syntax;
}

}  // namespace

json parse_bounded_json(const char* begin, const char* end) {
    BoundedBuilder builder(end - begin, nullptr, 0);
    const Refusal r = run(builder, begin, end);
    if (r != Refusal::None) throw CloudRecordError(refusal_text(r, end - begin, false));
    return std::move(builder.root);
}

json parse_bounded_json_or_discarded(const char* begin, const char* end) {
    BoundedBuilder builder(end - begin, nullptr, 0);
    if (run(builder, begin, end) != Refusal::None) return json(json::value_t::discarded);
    return std::move(builder.root);
}

void read_bounded_json_array(const char* begin, const char* end, std::size_t record_bytes,
                             const std::function<void(json& element)>& take) {
    BoundedBuilder builder(end - begin, &take, record_bytes);
    const Refusal r = run(builder, begin, end);
    if (r != Refusal::None) throw CloudRecordError(refusal_text(r, end - begin, true));
}

void read_bounded_json_array(std::istream& text, const qsizetype& text_read, std::size_t record_bytes,
                             const std::function<void(json& element)>& take) {
    BoundedBuilder builder(0, &take, record_bytes, &text_read);
    const Refusal r = run(builder, text);
    if (r != Refusal::None) throw CloudRecordError(refusal_text(r, text_read, true));
}

}  // namespace zeter::cloud
