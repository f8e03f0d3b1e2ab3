#pragma once
// Unique names for components, connections and files: a count made of
// the moment (day of month down to the millisecond) and a random number, in base 35
// ("0"-"9", "A"-"Y"; never "Z").

#include <QString>

#include <cstdint>

class QDateTime;

namespace zeter {

// ((((day * 24 + hour) * 60 + minute) * 60 + second) * 1000 + ms) * 23 + random (0..22).
std::uint64_t unique_name_number(const QDateTime& moment, int random);
QString to_base35(std::uint64_t n);

QString random_unique_name();

}  // namespace zeter
