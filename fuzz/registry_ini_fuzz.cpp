// The settings file reader on any text: a text it accepts is written back, and what it
// writes reads back to the same tree.

#include "fuzz/fuzz_support.h"

#include "core/settings/registry_format.h"

namespace {

using namespace zeter::registry_detail;

// Compares the key lists first, so the lookups in b that follow find an entry for each key of a;
// the same is done for the value names inside a key.
bool same_tree(const Tree& a, const Tree& b) {
    if (a.keys.keys() != b.keys.keys()) return false;
    for (auto it = a.keys.cbegin(); it != a.keys.cend(); ++it) {
        const Key& other = b.keys.value(it.key());
        if (it->path != other.path || it->values.keys() != other.values.keys()) return false;
        for (auto v = it->values.cbegin(); v != it->values.cend(); ++v) {
            const Entry& e = other.values.value(v.key());
            if (v->name != e.name || !(v->value == e.value)) return false;
        }
    }
    return true;
}

}  // namespace

// Compares trees, not texts, so the writer may lay the text out differently from the input as long
// as names, paths and values survive. A refusal passes only with a reason and a line number of 1
// or more.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ParseResult parsed = parse_registry_text(zeter::fuzz::input_bytes(data, size));
    if (!parsed.ok) {
        if (parsed.error.isEmpty() || parsed.error_line < 1) zeter::fuzz::fault("a refusal without its line and reason");
        return 0;
    }
    const ParseResult again = parse_registry_text(format_registry_text(parsed.tree));
    if (!again.ok) zeter::fuzz::fault("the written text does not read back");
    if (!same_tree(parsed.tree, again.tree)) zeter::fuzz::fault("the written text reads back to another tree");
    return 0;
}
