#include "webservices/datamodule/packet_json.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <utility>
#include <vector>

namespace zeter::webservices {

using json = nlohmann::json;

namespace {

// A number held as text is a binary value of this subtype: JSON text never gives one.
constexpr std::uint64_t kDigitsSubtype = 0x5a;

// A decimal number's value as its significant digits and the power of ten of the last of
// them ("-12.340e-5" -> "-", "1234", -7); zero is "0", 0.
constexpr std::size_t kMaxDigits = 800;
// A NUMERIC has at most 19 digits and 18 decimals: an exponent past this is no NUMERIC's,
// and the sums below stay far inside 64 bits.
constexpr long long kMaxExponent = 1000;

struct Decimal {
    bool negative = false;
    std::string digits;
    long long exponent = 0;
    bool operator==(const Decimal&) const = default;
};

std::optional<Decimal> decimal_of(std::string_view s) {
    Decimal d;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) d.negative = s[i++] == '-';
    long long decimals = 0;
    bool point = false;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            point = true;
            continue;
        }
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        if (!(d.digits.empty() && s[i] == '0')) d.digits += s[i];
        if (point) ++decimals;
        if (d.digits.size() > kMaxDigits) return std::nullopt;
    }
    long long exponent = 0;
    if (i < s.size()) {
        std::string_view e = s.substr(i + 1);
        if (!e.empty() && e[0] == '+') e.remove_prefix(1);
        const auto r = std::from_chars(e.data(), e.data() + e.size(), exponent);
        if (r.ec != std::errc() || r.ptr != e.data() + e.size()) return std::nullopt;
        if (exponent > kMaxExponent || exponent < -kMaxExponent) return std::nullopt;
    }
    d.exponent = exponent - decimals;
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
        ++d.exponent;
    }
    if (d.digits.empty()) return Decimal{false, "0", 0};
    return d;
}

// Whether the double is exactly the number the text writes (its shortest text is that number).
bool holds_every_digit(double value, const std::string& text) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (r.ec != std::errc()) return false;
    const auto a = decimal_of(std::string_view(buffer, std::size_t(r.ptr - buffer)));
    const auto b = decimal_of(text);
    return a && b && *a == *b;
}

// The library's own handler's work, but for numbers whose digits a double drops.
class PacketSax {
public:
    json root;
    bool failed = false;

    bool null() { return add(nullptr); }
    bool boolean(bool v) { return add(v); }
    bool number_integer(json::number_integer_t v) { return add(v); }
    bool number_unsigned(json::number_unsigned_t v) { return add(v); }
    bool number_float(json::number_float_t v, const std::string& text) {
        if (holds_every_digit(v, text)) return add(v);
        return add(json::binary(std::vector<std::uint8_t>(text.begin(), text.end()), kDigitsSubtype));
    }
    bool string(std::string& v) { return add(std::move(v)); }
    bool binary(json::binary_t& v) { return add(std::move(v)); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const json::exception&) {
        failed = true;
        return false;
    }

private:
    template <class V>
    json* place(V&& v) {
        if (stack_.empty()) {
            root = json(std::forward<V>(v));
            return &root;
        }
        json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(json(std::forward<V>(v)));
            return &top.back();
        }
        json& slot = top[key_];
        slot = json(std::forward<V>(v));
        return &slot;
    }
    template <class V>
    bool add(V&& v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(json container) {
        stack_.push_back(place(std::move(container)));
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
    std::vector<json*> stack_;
    std::string key_;
};

}  // namespace

json parse_packet_json(const QByteArray& text) {
    PacketSax sax;
    if (!json::sax_parse(text.begin(), text.end(), &sax) || sax.failed) return json(json::value_t::discarded);
    return std::move(sax.root);
}

std::optional<std::string> number_digits(const json& j) {
    if (!j.is_binary()) return std::nullopt;
    const json::binary_t& b = j.get_binary();
    if (!b.has_subtype() || b.subtype() != kDigitsSubtype) return std::nullopt;
    return std::string(b.begin(), b.end());
}

namespace {

// The digits of a count of units plus one (carried as a person counts).
void add_one(std::string& units) {
    for (auto it = units.rbegin(); it != units.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    units.insert(units.begin(), '1');
}

}  // namespace

std::optional<std::string> plain_number_text(const std::string& text, int max_decimals) {
    const auto d = decimal_of(text);
    if (!d || max_decimals < 0) return std::nullopt;
    const long long size = static_cast<long long>(d->digits.size());
    const long long whole = size + d->exponent;  // digits before the point
    if (whole > 40) return std::nullopt;
    // The value in units of 10^-max_decimals: the digits down to that place, rounded half
    // away from zero by the first digit dropped.
    const long long kept = whole + max_decimals;
    std::string units;
    if (kept <= 0) {
        units = kept == 0 && d->digits[0] >= '5' ? "1" : "0";
    } else {
        units = d->digits.substr(0, std::size_t(std::min(kept, size)));
        if (kept > size) units.append(std::size_t(kept - size), '0');
        if (kept < size && d->digits[std::size_t(kept)] >= '5') add_one(units);
    }
    if (units.size() <= std::size_t(max_decimals)) units.insert(0, std::size_t(max_decimals) + 1 - units.size(), '0');
    std::string integer = units.substr(0, units.size() - std::size_t(max_decimals));
    std::string fraction = units.substr(integer.size());
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    const bool zero = integer == "0" && fraction.empty();
    return (d->negative && !zero ? "-" : "") + integer + (fraction.empty() ? "" : "." + fraction);
}

std::optional<double> number_as_double(const json& j) {
    if (j.is_number()) return j.get<double>();
    const auto digits = number_digits(j);
    if (!digits) return std::nullopt;
    double v = 0;
    const auto r = std::from_chars(digits->data(), digits->data() + digits->size(), v);
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

}  // namespace zeter::webservices
