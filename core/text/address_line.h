#pragma once
// The split of an address line "postal code town" into its two parts.

#include <QString>

namespace zeter {

struct PostalCodeAndTown {
    QString postal_code;
    QString town;
};

// "1000 Ljubljana" -> 1000, Ljubljana; "SI-1000 Ljubljana" -> SI-1000, Ljubljana; a line
// whose first word holds no digit is all town ("Nova Gorica").
PostalCodeAndTown split_address_line(const QString& line);

}  // namespace zeter
