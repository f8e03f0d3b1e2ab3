#pragma once
// A packet's text read into JSON with every digit of its numbers kept: a number whose
// digits a double does not hold (the double's shortest text is another number) is held
// as its text, so that a NUMERIC reads it exactly.
#include <nlohmann/json.hpp>

#include <QByteArray>

#include <optional>
#include <string>

namespace zeter::webservices {

// Discarded (is_discarded()) for a text that is not JSON.
nlohmann::json parse_packet_json(const QByteArray& text);
// A number held as its text: that text; none for any other value.
std::optional<std::string> number_digits(const nlohmann::json& j);
// A number's text (JSON's forms, an exponent too) as a plain decimal text of at most
// max_decimals decimals, rounded half away from zero; none when it has more than 40 whole
// digits or an exponent beyond any NUMERIC's.
std::optional<std::string> plain_number_text(const std::string& text, int max_decimals);
// A number of the packet as a double (the nearest one for a number held as its text).
std::optional<double> number_as_double(const nlohmann::json& j);

}  // namespace zeter::webservices
